// The program driven by a test script: open, save, undo and print in design windows.
#include "tools/demo_hairlib/DemoHair.h"
#include "tests/ruvex/RuvexTestUtil.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

using namespace wstest;

namespace {

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("prog"));
    QDir(dir.path()).mkpath(QStringLiteral("cfg"));
  }
  QString Path(const QString& name) const { return dir.filePath(name); }

  // Runs the program with the script lines; returns the trace lines.
  QStringList Run(const QStringList& lines, int expectedExitCode = 0) {
    const QString script = Path(QStringLiteral("script.txt")), trace = Path(QStringLiteral("trace.txt"));
    QFile::remove(trace);
    {
      QFile f(script);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QTextStream(&f) << lines.join(QLatin1Char('\n')) << '\n';
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PELMONT_PROGRAM_DIR"), Path(QStringLiteral("prog")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("cfg")));
    env.insert(QStringLiteral("PELMONT_SCRIPT"), script);
    env.insert(QStringLiteral("PELMONT_TRACE"), trace);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELMONT_EXE), {});
    EXPECT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), expectedExitCode) << program.readAllStandardError().toStdString();
    QStringList out;
    QFile f(trace);
    if (f.open(QIODevice::ReadOnly)) out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    return out;
  }

  QTemporaryDir dir;
};

// The record ids of the "hair" lines that follow each "hairlist" line.
std::vector<std::set<int>> HairLists(const QStringList& trace) {
  std::vector<std::set<int>> lists;
  for (const QString& line : trace) {
    if (line.startsWith(QLatin1String("hairlist\t"))) lists.emplace_back();
    if (line.startsWith(QLatin1String("hair\t")) && !lists.empty())
      lists.back().insert(line.section(QLatin1Char('\t'), 2, 2).toInt());
  }
  return lists;
}

bool IsSubset(const std::set<int>& part, const std::set<int>& whole) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

TEST_F(ProgramTest, TheHairFilterShowsOnlyTheMatchingHairstyles) {
  QDir(Path(QStringLiteral("prog"))).mkpath(QStringLiteral("HairLib"));
  std::string error;
  ASSERT_EQ(pel::demo::FillDemoHairLibrary(Path(QStringLiteral("prog/HairLib/internal.mdb")).toStdString(), &error),
            pel::demo::DemoHairstyleCount())
      << error;
  const QStringList trace = Run({QStringLiteral("hairlist"), QStringLiteral("hairfilter gender All"),
                                 QStringLiteral("hairfilter length All"), QStringLiteral("hairfilter type All"),
                                 QStringLiteral("hairlist"), QStringLiteral("hairfilter type Smooth"),
                                 QStringLiteral("hairlist"), QStringLiteral("hairfilter face Ellipse"),
                                 QStringLiteral("hairlist")});
  const auto lists = HairLists(trace);
  ASSERT_EQ(lists.size(), 4u);
  const std::set<int>&first = lists[0], &all = lists[1], &smooth = lists[2], &ellipse = lists[3];
  // Every hairstyle with every list at "All"; the start-up filter and Smooth
  // each keep some of them, never the same ones (Curly is not Smooth).
  EXPECT_EQ(int(all.size()), pel::demo::DemoHairstyleCount());
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(smooth.empty());
  EXPECT_LT(first.size(), all.size());
  EXPECT_LT(smooth.size(), all.size());
  EXPECT_TRUE(IsSubset(first, all));
  EXPECT_TRUE(IsSubset(smooth, all));
  for (int id : first) EXPECT_EQ(smooth.count(id), 0u) << id;
  // A second list narrows what the first left.
  EXPECT_TRUE(IsSubset(ellipse, smooth));
  EXPECT_LT(ellipse.size(), smooth.size());
}

// Quick filter changes, each followed by the wait for the list: every load
// of the hair list ends, with the hairstyles of its filter.
TEST_F(ProgramTest, EveryHairListLoadAfterQuickFilterChangesEnds) {
  QDir(Path(QStringLiteral("prog"))).mkpath(QStringLiteral("HairLib"));
  std::string error;
  ASSERT_GT(pel::demo::FillDemoHairLibrary(Path(QStringLiteral("prog/HairLib/internal.mdb")).toStdString(), &error), 0)
      << error;
  constexpr int kRounds = 30;
  QStringList lines = {QStringLiteral("hairfilter gender All"), QStringLiteral("hairfilter length All")};
  for (int i = 0; i < kRounds; ++i)
    lines << QStringLiteral("hairfilter type All") << QStringLiteral("hairfilter type Curly") << QStringLiteral("hairlist");
  const QStringList trace = Run(lines);
  const QStringList failed = trace.filter(QStringLiteral("script\t"));
  EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
  const auto lists = HairLists(trace);
  ASSERT_EQ(lists.size(), size_t(kRounds));
  for (const std::set<int>& list : lists) EXPECT_EQ(list, lists.front());
  EXPECT_FALSE(lists.front().empty());
}

TEST_F(ProgramTest, AHairFilterItemThatDoesNotExistStopsTheScript) {
  const QStringList trace = Run({QStringLiteral("hairfilter type Wavy")}, 3);
  EXPECT_TRUE(trace.contains(QStringLiteral("script\tline 1: no item \"Wavy\" in the type list"))) << trace.join('|').toStdString();
}

TEST_F(ProgramTest, SeveralFrameGifOpensAsTitledWindows) {
  const QString gif = Path(QStringLiteral("three.gif"));
  ASSERT_TRUE(WriteMultiFrameGif(gif.toStdString(), 6, 5, 3));
  const QStringList trace = Run({QStringLiteral("open ") + gif, QStringLiteral("dump")});
  EXPECT_TRUE(trace.contains(QStringLiteral("prompt\tmessage\tPelmont\tFile with 3 images. Read all?")));
  EXPECT_TRUE(trace.contains(QStringLiteral("window\tthree.gif\tcurrent")));
  EXPECT_TRUE(trace.contains(QStringLiteral("window\tthree.gif (2)")));
  EXPECT_TRUE(trace.contains(QStringLiteral("window\tthree.gif (3)")));
}

// "dump" lists the current window's menu items (popup path, id, text as the
// menu shows it), so that a check outside the program can read them.
TEST_F(ProgramTest, DumpListsTheCurrentWindowsMenuItems) {
  const QString in = Path(QStringLiteral("in.bmp"));
  ASSERT_TRUE(Gradient(16, 12).Save(in.toStdString(), CXIMAGE_TYPE_BMP));
  const QStringList trace = Run({QStringLiteral("open ") + in, QStringLiteral("dump")});
  const QStringList menu = trace.filter(QRegularExpression(QStringLiteral("^menu\t")));
  for (const char* line : {"menu\tImage Filter/Histogram\t32891\tNormalize",
                           "menu\tImage Filter/Histogram\t32890\tEqualize",
                           "menu\tProcess/Alpha Channel\t32850\tRemove",
                           "menu\tProcess\t32887\tSplit to CMYK",
                           "menu\t&Edit\t57643\tUndo (0)\tCtrl+Z",
                           "menu\t&File\t57604\tSave As...",
                           "menu\t&Window\t32841\tNew Video Capture"})
    EXPECT_TRUE(menu.contains(QString::fromUtf8(line))) << line << "\n" << menu.join(u'\n').toStdString();
  // The design window shows no video command.
  EXPECT_TRUE(menu.filter(QStringLiteral("Add Label")).isEmpty());
  EXPECT_TRUE(menu.filter(QStringLiteral("Capture to BMP")).isEmpty());
}

TEST_F(ProgramTest, AllFramesOfAGifThatWouldNotFitInMemoryAreRefused) {
  // 3,000 frames on a 4000 x 4000 canvas, the first 2000 x 2000 pixels of one
  // colour, the others a pixel each: a small file, 192 GB as whole frames.
  const QString gif = Path(QStringLiteral("many.gif"));
  {
    int error = 0;
    GifFileType* g = EGifOpenFileName(gif.toStdString().c_str(), false, &error);
    ASSERT_NE(g, nullptr);
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    bool ok = EGifPutScreenDesc(g, 4000, 4000, 1, 0, map) != GIF_ERROR;
    std::vector<GifPixelType> row(2000, 1);
    ok = ok && EGifPutImageDesc(g, 0, 0, 2000, 2000, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < 2000; ++y) ok = EGifPutLine(g, row.data(), 2000) != GIF_ERROR;
    for (int f = 1; ok && f < 3000; ++f)
      ok = EGifPutImageDesc(g, f % 4000, f % 4000, 1, 1, false, nullptr) != GIF_ERROR && EGifPutLine(g, row.data(), 1) != GIF_ERROR;
    GifFreeMapObject(map);
    EGifCloseFile(g, &error);
    ASSERT_TRUE(ok);
  }
  ASSERT_LT(QFileInfo(gif).size(), 100000);
  const QStringList trace = Run({QStringLiteral("open ") + gif, QStringLiteral("dump")});
  EXPECT_TRUE(trace.contains(QStringLiteral("prompt\tmessage\tPelmont\tFile with 3000 images. Read all?")));
  const QStringList refused = trace.filter(QStringLiteral("The 3000 images of this file, 4000 x 4000 pixels each, need 183105 MB"));
  EXPECT_EQ(refused.size(), 1) << trace.join('|').toStdString();
  EXPECT_TRUE(trace.contains(QStringLiteral("window\tmany.gif\tcurrent")));
  EXPECT_TRUE(trace.filter(QStringLiteral("window\tmany.gif (")).isEmpty());
}

TEST_F(ProgramTest, APictureThatCameFromNoFileAsksBeforeItsWindowCloses) {
  QImage picture(12, 9, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString png = Path(QStringLiteral("p.png"));
  ASSERT_TRUE(picture.save(png));
  struct Case {
    const char* label;
    QStringList lines;  // "answer no" is queued before the closing line
    const char* asks;   // the start of the window's title in the question
  };
  const Case cases[] = {
      {"a scanner's or camera's picture, its window closed",
       {QStringLiteral("capture ") + png, QStringLiteral("answer no"), QStringLiteral("cmd 57602")}, "Captured Image"},
      {"a pasted picture, Close all", {QStringLiteral("clipboard ") + png, QStringLiteral("cmd 57637"),
                                       QStringLiteral("answer no"), QStringLiteral("cmd 32840")},
       "Pasted Image"},
      {"a new-picture command's picture, the program quit",
       {QStringLiteral("open ") + png, QStringLiteral("cmd 32776"), QStringLiteral("answer no"), QStringLiteral("quit")},
       "Copy 1 of p.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QStringList lines = c.lines;
    lines << QStringLiteral("dump");
    const QStringList trace = Run(lines);
    const QStringList asked = trace.filter(QStringLiteral("prompt\tmessage\tPelmont\tSave changes to "));
    ASSERT_EQ(asked.size(), 1) << trace.join('|').toStdString();
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("prompt\tmessage\tPelmont\tSave changes to ") + QLatin1String(c.asks)))
        << asked[0].toStdString();
  }
  // A picture opened from its file and closed unchanged asks nothing.
  const QStringList trace = Run({QStringLiteral("open ") + png, QStringLiteral("cmd 57602"), QStringLiteral("dump")});
  EXPECT_TRUE(trace.filter(QStringLiteral("Save changes to")).isEmpty()) << trace.join('|').toStdString();
}

// Page Down in a window opened from the folder browser opens the picture after
// the window's own, in its own folder: not the one after the picture the
// browser opened last, nor one of the folder the browser shows now. The keys
// reach the photo as soon as its window is current (no click on it).
TEST_F(ProgramTest, PageDownOpensThePictureAfterTheWindowsOwnInItsFolder) {
  const QDir folder(Path(QStringLiteral("pictures"))), other(Path(QStringLiteral("other")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")) && other.mkpath(QStringLiteral(".")));
  for (int i = 1; i <= 13; ++i) {
    QImage picture(10 + i, 8, QImage::Format_RGB32);
    picture.fill(QColor(i * 10, 0, 0));
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("pic%1.png").arg(i, 3, 10, QLatin1Char('0')))));
  }
  QImage green(5, 5, QImage::Format_RGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(other.filePath(QStringLiteral("other.png"))));
  const QStringList trace = Run({QStringLiteral("browse ") + folder.path(), QStringLiteral("browseopen pic003.png"),
                                 QStringLiteral("browseopen pic012.png"),
                                 QStringLiteral("key Ctrl+Tab"),  // back to the pic003 window
                                 QStringLiteral("dump"), QStringLiteral("key PgDown"), QStringLiteral("dump"),
                                 QStringLiteral("browse ") + other.path(), QStringLiteral("key PgDown"),
                                 QStringLiteral("key PgUp PgUp"), QStringLiteral("dump")});
  const QStringList windows = trace.filter(QRegularExpression(QStringLiteral("^window\tpic")));
  EXPECT_EQ(windows, (QStringList{QStringLiteral("window\tpic003.png\tcurrent"), QStringLiteral("window\tpic012.png"),
                                  QStringLiteral("window\tpic004.png\tcurrent"), QStringLiteral("window\tpic012.png"),
                                  QStringLiteral("window\tpic003.png\tcurrent"), QStringLiteral("window\tpic012.png")}))
      << trace.join('|').toStdString();
  EXPECT_TRUE(trace.filter(QStringLiteral("script\t")).isEmpty()) << trace.join('|').toStdString();
}

// Every writable type through "saveas"; each file reopens equal to the photo.
TEST_F(ProgramTest, PictureSavedInEachWritableTypeReopensEqual) {
  const CxImage source = Gradient(16, 12);
  const QString in = Path(QStringLiteral("in.bmp"));
  ASSERT_TRUE(source.Save(in.toStdString(), CXIMAGE_TYPE_BMP));
  struct Case {
    const char* ext;
    int tolerance;  // largest channel difference allowed; -1: size only (1-bit and grey types)
  };
  const Case cases[] = {{"bmp", 0}, {"png", 0}, {"tif", 0}, {"tga", 0}, {"pcx", 0}, {"ppm", 0},
                        {"ras", 0}, {"ico", 0}, {"gif", 0}, {"jpg", 64}, {"jp2", 64}, {"j2c", 64},
                        {"wbmp", -1}, {"pgx", -1}};
  QStringList script{QStringLiteral("open ") + in};
  for (const Case& c : cases) script << QStringLiteral("saveas ") + Path(QStringLiteral("out.") + QLatin1String(c.ext));
  const QStringList trace = Run(script);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const QString out = Path(QStringLiteral("out.") + QLatin1String(c.ext));
    EXPECT_TRUE(trace.contains(QStringLiteral("file\t") + out));
    CxImage back(out.toStdString(), CXIMAGE_TYPE_UNKNOWN);
    ASSERT_TRUE(back.IsValid()) << back.GetLastError();
    ASSERT_EQ(back.GetWidth(), source.GetWidth());
    ASSERT_EQ(back.GetHeight(), source.GetHeight());
    if (c.tolerance == 0) {
      EXPECT_TRUE(SamePixels(back, source));
    } else if (c.tolerance > 0) {
      int worst = 0;
      for (long y = 0; y < 12; ++y)
        for (long x = 0; x < 16; ++x) {
          const RGBQUAD a = back.GetPixelColor(x, y, false), b = source.GetPixelColor(x, y, false);
          worst = std::max({worst, std::abs(a.rgbRed - b.rgbRed), std::abs(a.rgbGreen - b.rgbGreen),
                            std::abs(a.rgbBlue - b.rgbBlue)});
        }
      EXPECT_LE(worst, c.tolerance);
    }
  }
}

// 21 changes, then 20 undos (the 21st is refused): the picture after the first change.
TEST_F(ProgramTest, TwentyOneChangesThenTwentyUndosGiveThePictureAfterTheFirst) {
  CxImage source;
  source.Create(8, 6, 24);
  for (long y = 0; y < 6; ++y)
    for (long x = 0; x < 8; ++x) source.SetPixelColor(x, y, RGBQUAD{BYTE(x * 3), BYTE(y * 4), BYTE(x + y), 0});
  const QString in = Path(QStringLiteral("dark.bmp")), out = Path(QStringLiteral("undone.bmp"));
  ASSERT_TRUE(source.Save(in.toStdString(), CXIMAGE_TYPE_BMP));
  QStringList script{QStringLiteral("open ") + in};
  for (int i = 0; i < 21; ++i) script << QStringLiteral("cmd 32809") << QStringLiteral("wait");
  for (int i = 0; i < 21; ++i) script << QStringLiteral("cmd 57643");
  script << QStringLiteral("saveas ") + out;
  const QStringList trace = Run(script);
  EXPECT_EQ(trace.count(QStringLiteral("cmd\t57643\trefused")), 1);
  EXPECT_EQ(trace.count(QStringLiteral("cmd\t32809\trefused")), 0);
  CxImage expected = source;
  ASSERT_TRUE(expected.Light(20, 0));
  CxImage back(out.toStdString(), CXIMAGE_TYPE_BMP);
  ASSERT_TRUE(back.IsValid());
  EXPECT_TRUE(SamePixels(back, expected));
  EXPECT_FALSE(SamePixels(back, source));
}

// Keys typed by the script go through the program's shortcuts: Ctrl+Z undoes.
TEST_F(ProgramTest, CtrlZTypedUndoesTheLastChange) {
  CxImage source;
  source.Create(8, 6, 24);
  for (long y = 0; y < 6; ++y)
    for (long x = 0; x < 8; ++x) source.SetPixelColor(x, y, RGBQUAD{BYTE(40), BYTE(50), BYTE(60), 0});
  const QString in = Path(QStringLiteral("plain.bmp"));
  ASSERT_TRUE(source.Save(in.toStdString(), CXIMAGE_TYPE_BMP));
  const QStringList trace = Run({QStringLiteral("open ") + in, QStringLiteral("cmd 32809"), QStringLiteral("wait"),
                                 QStringLiteral("pixel 1,1"), QStringLiteral("key Ctrl+Z"), QStringLiteral("pixel 1,1")});
  const QStringList pixels = trace.filter(QRegularExpression(QStringLiteral("^pixel\t")));
  ASSERT_EQ(pixels.size(), 2) << trace.join('|').toStdString();
  EXPECT_NE(pixels[0], pixels[1]);
  EXPECT_EQ(pixels[1], QStringLiteral("pixel\t1\t1\t60\t50\t40"));
}

// A drag with the paint tool and one with the pencil paint on the portrait
// (the pencil in the Setup bar's red), and the undo command Ctrl+Z runs takes
// the last stroke away, then the first.
TEST_F(ProgramTest, ADragPaintsOnThePortraitAndUndoRemovesIt) {
  CxImage source;
  source.Create(200, 150, 24);
  for (long y = 0; y < 150; ++y)
    for (long x = 0; x < 200; ++x) source.SetPixelColor(x, y, RGBQUAD{BYTE(100 + x / 4), BYTE(120), BYTE(90 + y / 4), 0});
  const QString in = Path(QStringLiteral("portrait.bmp"));
  ASSERT_TRUE(source.Save(in.toStdString(), CXIMAGE_TYPE_BMP));
  const QStringList trace =
      Run({QStringLiteral("open ") + in, QStringLiteral("cmd 33003"), QStringLiteral("drag 60,60 100,60"),
           QStringLiteral("pixel 80,60"), QStringLiteral("pixel 150,120"), QStringLiteral("cmd 33001"),
           QStringLiteral("drag 20,20 50,30"), QStringLiteral("pixel 20,20"), QStringLiteral("cmd 57643"),
           QStringLiteral("pixel 20,20"), QStringLiteral("pixel 80,60"), QStringLiteral("cmd 57643"),
           QStringLiteral("pixel 80,60"), QStringLiteral("quit")});
  auto pixel = [&](long x, long y) {
    const RGBQUAD c = TopDown(source, x, y);
    return QStringLiteral("pixel\t%1\t%2\t%3\t%4\t%5").arg(x).arg(y).arg(c.rgbRed).arg(c.rgbGreen).arg(c.rgbBlue);
  };
  QStringList pixels;
  for (const QString& line : trace)
    if (line.startsWith(QStringLiteral("pixel\t"))) pixels << line;
  for (const QString& line : trace) EXPECT_FALSE(line.endsWith(QStringLiteral("refused"))) << line.toStdString();
  ASSERT_EQ(pixels.size(), 6);
  EXPECT_NE(pixels[0], pixel(80, 60));  // tinted by the brush
  EXPECT_EQ(pixels[1], pixel(150, 120));  // far from the stroke
  EXPECT_EQ(pixels[2], QStringLiteral("pixel\t20\t20\t255\t0\t0"));  // the pencil, red
  EXPECT_EQ(pixels[3], pixel(20, 20));  // the pencil's stroke undone
  EXPECT_EQ(pixels[4], pixels[0]);  // the brush's stroke still there
  EXPECT_EQ(pixels[5], pixel(80, 60));  // and undone
}

}  // namespace

namespace {

// Two kept results printed from the result bar into a PDF file through the
// sixteen-picture list template, then File Print of the design window: each
// result in its own field, the composition in the one-picture template.
TEST_F(ProgramTest, TwoResultsPrintIntoTheirFieldsAndFilePrintPrintsTheComposition) {
  constexpr int kDpi = 20;
  const QString config = Path(QStringLiteral("prog/config"));
  ASSERT_TRUE(QDir().mkpath(config));
  for (const char* name : {"Quarlen.rpt", "Quarlen16.rpt"})
    ASSERT_TRUE(QFile::copy(ruvextest::TemplatesDir() + u'/' + QLatin1String(name), config + u'/' + QLatin1String(name)));
  const QColor red(220, 30, 30), blue(30, 30, 220);
  const QString redFile = ruvextest::WriteSolidPicture(dir.path(), QStringLiteral("red.bmp"), red, 160, 120);
  const QString blueFile = ruvextest::WriteSolidPicture(dir.path(), QStringLiteral("blue.bmp"), blue, 160, 120);
  const QString list = Path(QStringLiteral("list.pdf")), single = Path(QStringLiteral("single.pdf"));
  const QStringList trace = Run({QStringLiteral("open ") + redFile, QStringLiteral("cmd 33016"),
                                 QStringLiteral("open ") + blueFile, QStringLiteral("cmd 33016"),
                                 QStringLiteral("printpdf ") + list, QStringLiteral("resultbar 854"),
                                 QStringLiteral("printpdf ") + single, QStringLiteral("cmd 57607")});
  EXPECT_TRUE(trace.contains(QStringLiteral("file\t") + list));
  EXPECT_TRUE(trace.contains(QStringLiteral("file\t") + single));

  ASSERT_EQ(ruvextest::PdfPageCount(list), 1);
  const QImage page = ruvextest::RenderPdfPage(list, 1, kDpi);
  ASSERT_FALSE(page.isNull());
  const QString sixteen = config + QStringLiteral("/Quarlen16.rpt");
  EXPECT_TRUE(ruvextest::NearColor(ruvextest::PictureFieldColor(sixteen, page, kDpi, 0), red));
  EXPECT_TRUE(ruvextest::NearColor(ruvextest::PictureFieldColor(sixteen, page, kDpi, 1), blue));
  for (int f = 2; f < 16; ++f)
    EXPECT_TRUE(ruvextest::NearColor(ruvextest::PictureFieldColor(sixteen, page, kDpi, f), Qt::white)) << f;

  ASSERT_EQ(ruvextest::PdfPageCount(single), 1);
  const QImage composition = ruvextest::RenderPdfPage(single, 1, kDpi);
  EXPECT_TRUE(ruvextest::NearColor(
      ruvextest::PictureFieldColor(config + QStringLiteral("/Quarlen.rpt"), composition, kDpi, 0), blue));
}

// The cut-away road from the menus: a polygon round the "hair", whitened
// inside, a hairstyle over it, saved; and a hair colour picked for the
// colour-range dialog, kept with OK.
TEST_F(ProgramTest, HairIsCutAwayAlongThePolygonAndAHairstyleLaidOver) {
  QDir(Path(QStringLiteral("prog"))).mkpath(QStringLiteral("HairLib"));
  std::string error;
  ASSERT_GT(pel::demo::FillDemoHairLibrary(Path(QStringLiteral("prog/HairLib/internal.mdb")).toStdString(), &error), 0)
      << error;
  const CxImage photo = Gradient(160, 120);
  const QString in = Path(QStringLiteral("portrait.png"));
  ASSERT_TRUE(photo.Save(in.toStdString(), CXIMAGE_TYPE_PNG));
  const QString removed = Path(QStringLiteral("removed.png")), styled = Path(QStringLiteral("styled.png"));
  const QString polygon = QStringLiteral("polygon 20,10 100,10 100,60 20,60");
  const QStringList trace = Run({QStringLiteral("open ") + in, polygon, QStringLiteral("cmd 33039"),
                                 QStringLiteral("saveas ") + removed, QStringLiteral("cmd 57643"), polygon,
                                 QStringLiteral("cmd 33012"), QStringLiteral("cmd 33012"), QStringLiteral("cmd 33039"),
                                 QStringLiteral("hairlist"), QStringLiteral("tryon 0"),
                                 QStringLiteral("saveas ") + styled});
  for (const QString& line : trace) EXPECT_FALSE(line.endsWith(QLatin1String("refused"))) << line.toStdString();
  // No message from the extraction (the start-up's own, about the customer
  // library this folder lacks, come before).
  const qsizetype from = trace.indexOf(QRegularExpression(QStringLiteral("polygon\t.*")));
  ASSERT_GE(from, 0);
  EXPECT_TRUE(trace.mid(from).filter(QRegularExpression(QStringLiteral("^prompt"))).isEmpty())
      << trace.mid(from).join(QLatin1Char(0x0A)).toStdString();
  CxImage out;
  ASSERT_TRUE(out.Load(removed.toStdString(), CXIMAGE_TYPE_PNG));
  EXPECT_TRUE(Same(TopDown(out, 60, 35), RGBQUAD{255, 255, 255, 0}));
  EXPECT_TRUE(Same(TopDown(out, 10, 90), TopDown(photo, 10, 90)));
  EXPECT_TRUE(Same(TopDown(out, 130, 20), TopDown(photo, 130, 20)));
  CxImage last;
  ASSERT_TRUE(last.Load(styled.toStdString(), CXIMAGE_TYPE_PNG));
  EXPECT_EQ(last.GetWidth(), 160u);
  EXPECT_FALSE(SamePixels(last, photo));
}

TEST_F(ProgramTest, AHairColourPickedOpensTheColourRangeAndOkKeepsItsResult) {
  CxImage photo = Gradient(60, 40);
  photo.SetPixelColor(5, 40 - 1 - 7, RGBQUAD{100, 10, 250, 0});
  const QString in = Path(QStringLiteral("portrait.png")), kept = Path(QStringLiteral("kept.png"));
  ASSERT_TRUE(photo.Save(in.toStdString(), CXIMAGE_TYPE_PNG));
  const QStringList trace =
      Run({QStringLiteral("open ") + in, QStringLiteral("pickcolor 5,7"), QStringLiteral("colorrange ok"),
           QStringLiteral("saveas ") + kept});
  EXPECT_TRUE(trace.contains(QStringLiteral("colorrange\t210,255\t0,50\t60,140")));
  CxImage out;
  ASSERT_TRUE(out.Load(kept.toStdString(), CXIMAGE_TYPE_PNG));
  EXPECT_TRUE(Same(TopDown(out, 5, 7), RGBQUAD{100, 10, 250, 0}));
  EXPECT_TRUE(Same(TopDown(out, 0, 0), RGBQUAD{255, 255, 255, 0}));
}

}  // namespace
