// The image-folder browser: picture types, listing, cells, paging, the loader
// and the folder import into the hair library.
#include "panels/browser/DlgDirSelect.h"
#include "panels/browser/FoldersTree.h"
#include "panels/browser/ThumbCells.h"
#include "panels/browser/ThumbViewer.h"

#include "framework/ScriptedPrompts.h"
#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves only this helper: the test is marked as failed, but its next lines still
// run. With a null format the suffix of the path chooses the encoder.
void WritePicture(const QString& path, int w, int h, QColor colour = Qt::red, const char* format = nullptr) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

// Writes the bytes whatever the name says, so a .png or .jpg made here is a picture that cannot be
// decoded. The file is closed when f goes out of scope, before the caller reads it.
void WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(Browser, FindTypeByTheEndOfTheName) {
  // Three rows fix how the end is matched: a.WBMP also ends in bmp yet must give 9, so the longer
  // ending wins; xjpg gives 3, so no dot is needed; a.jpg.bak gives 0, so an ending inside the
  // name does not count.
  const std::pair<const char*, int> cases[] = {
      {"a.bmp", 1},  {"a.WBMP", 9}, {"a.gif", 2},  {"a.jpg", 3},   {"a.JPEG", 3}, {"a.png", 4}, {"a.ico", 5},
      {"a.tif", 6},  {"a.tiff", 6}, {"a.tga", 7},  {"a.pcx", 8},   {"a.wmf", 10}, {"a.emf", 10}, {"a.j2k", 11},
      {"a.jp2", 11}, {"a.j2c", 12}, {"a.jpc", 12}, {"a.pgx", 13},  {"a.pnm", 14}, {"a.pgm", 14}, {"a.ppm", 14},
      {"a.ras", 15}, {"xjpg", 3},   {"a.txt", 0},  {"", 0},        {"a.jpg.bak", 0},
  };
  for (auto [name, type] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindType(QString::fromLatin1(name)), type);
  }
}

TEST(Browser, ListsPicturesLowerCasedAndSortedButKeepsTheRealNames) {
  QTemporaryDir dir;
  // The one-byte contents show that listing goes by name alone. In raw byte order PHOTO.JPG would
  // come before b.jpg; lower-cased it comes last.
  for (const char* name : {"PHOTO.JPG", "b.jpg", "A.png", "notes.txt"}) WriteText(dir.filePath(name), "x");
  QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
  const std::vector<BrowserFile> files = ListPictures(dir.path());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].shown, QStringLiteral("a.png"));
  EXPECT_EQ(files[0].name, QStringLiteral("A.png"));
  EXPECT_EQ(files[1].shown, QStringLiteral("b.jpg"));
  EXPECT_EQ(files[2].shown, QStringLiteral("photo.jpg"));
  EXPECT_EQ(files[2].name, QStringLiteral("PHOTO.JPG"));
  EXPECT_TRUE(ListPictures(dir.filePath("missing")).empty());
}

TEST(Browser, CellPlacement) {
  struct Case {
    int w, h;
    QRect expected;
  };
  // The picture area is 76 x 66 at (2,2). 100 x 100 is limited by the height: 66 x 66, left = 2 +
  // (76 - 66) / 2 = 7. 200 x 100 is limited by the width: 76 x 38, top = 2 + (66 - 38) / 2 = 16.
  // For 10 x 1000 the width 0.66 is cut to 0 and left is 2 + 76 / 2 = 40. A zero width gives the
  // default rectangle.
  const Case cases[] = {
      {100, 100, {7, 2, 66, 66}},    // relatively taller than 66:76
      {200, 100, {2, 16, 76, 38}},
      {76, 66, {2, 2, 76, 66}},      // exactly 66:76 is not taller
      {10, 1000, {40, 2, 0, 66}},
      {0, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w * 10000 + c.h);
    EXPECT_EQ(FitCell(c.w, c.h), c.expected);
  }
  QImage picture(100, 100, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const QImage cell = MakeCell(picture);
  ASSERT_EQ(cell.size(), QSize(80, 70));
  // The square picture covers x from 7 to 72, so the three probes hit the grey edge, the white
  // area left of the picture, and the picture itself.
  EXPECT_EQ(cell.pixelColor(0, 0), QColor(150, 150, 150));
  EXPECT_EQ(cell.pixelColor(3, 3), QColor(Qt::white));
  EXPECT_EQ(cell.pixelColor(40, 35), QColor(Qt::blue));
}

TEST(Browser, CompanionsAreFoundWithoutRegardToCase) {
  QTemporaryDir dir;
  WriteText(dir.filePath("Hair1.TXT"), "1,2,3,4");
  // Two names that differ only in case need a file system that tells them apart; there the exact
  // spelling has to win over the other match.
  WriteText(dir.filePath("exact.txt"), "x");
  WriteText(dir.filePath("EXACT.txt"), "y");
  EXPECT_EQ(FindCompanion(dir.path(), QStringLiteral("hair1.txt")), dir.filePath("Hair1.TXT"));
  EXPECT_EQ(FindCompanion(dir.path(), QStringLiteral("EXACT.txt")), dir.filePath("EXACT.txt"));
  EXPECT_TRUE(FindCompanion(dir.path(), QStringLiteral("none.txt")).isEmpty());
}

// The application's side, recorded.
class FakeHost : public IThumbViewerHost {
public:
  // What one StoreHairstyle call received. Only the sizes of the pictures are kept, and an invalid
  // size means that the browser passed null for that picture.
  struct Stored {
    CSymbolInfo info;
    QSize main, thumb, side, back;
  };
  std::vector<Stored> stored;
  QStringList opened;
  IImageFolderBrowser* lastBrowser = nullptr;
  std::string failStores;  // the store's error text: every store fails

  QString GetDataDir() const override { return QDir::tempPath(); }
  bool OpenBrowsedImage(const QString& path, IImageFolderBrowser* browser) override {
    opened << path;
    lastBrowser = browser;
    return true;
  }
  void OpenImageFile(const QString& path) override { opened << path; }
  CSymbolInfo GetLibraryFilter() const override {
    CSymbolInfo info;
    info.HairGender = 1;
    info.HairLength = 2;
    return info;
  }
  static QSize SizeOf(const CxImage* image) {
    return image ? QSize(int(image->GetWidth()), int(image->GetHeight())) : QSize();
  }
  bool StoreHairstyle(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb, CxImage* side, CxImage* back,
                      std::string& error) override {
    if (!failStores.empty()) {
      error = failStores;
      return false;
    }
    stored.push_back({set->GetRecord(0).Info, SizeOf(image), SizeOf(thumb), SizeOf(side), SizeOf(back)});
    return true;
  }
  int refreshed = 0;
  // The number of records at the latest refresh; it equals the final count only if the refresh
  // came after the last store.
  std::size_t storedAtRefresh = 0;
  void RefreshHairLibraryList() override {
    ++refreshed;
    storedAtRefresh = stored.size();
  }
};

// Drives a document that has no frame or view by calling its commands directly. The prompts are
// installed globally, so a test pushes its answer before the command that asks the question.
class BrowserDocTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    doc = new CThumbViewerDoc(&host);
    // The fixture frees the document in TearDown, so the document must not delete itself as well.
    doc->m_bAutoDelete = false;
  }
  void TearDown() override {
    delete doc;
    pel::setPrompts(nullptr);
  }
  pel::ScriptedPrompts prompts;
  FakeHost host;
  CThumbViewerDoc* doc = nullptr;
  QTemporaryDir dir;
};

// Paging goes from the window's own file through that file's folder, in the
// list's order and by its rule of what a picture is, whatever folder the
// browser shows and whichever picture it opened last.
TEST_F(BrowserDocTest, PagingGoesFromTheWindowsOwnFileInItsFolder) {
  const QDir own(dir.filePath("own")), shown(dir.filePath("shown"));
  ASSERT_TRUE(own.mkpath(".") && shown.mkpath("."));
  // c.txt sorts between c.png and d.jpg, so paging on from c.png has to step over it. In raw byte
  // order D.JPG would come first instead of last.
  for (const char* name : {"a.png", "b.png", "c.png", "D.JPG"}) WritePicture(own.filePath(name), 4, 4);
  WriteText(own.filePath("c.txt"), "not a picture");
  for (const char* name : {"x.png", "y.png"}) WritePicture(shown.filePath(name), 4, 4);
  doc->SetFolder(shown.path());
  doc->OpenImage(0);
  ASSERT_EQ(host.opened, QStringList{shown.filePath("x.png")});
  EXPECT_EQ(host.lastBrowser, doc);
  struct Case {
    const char* from;
    bool next;
    const char* to;  // "" none
  };
  // At either end a file that exists gives itself back, while a missing one gives an empty path:
  // next of D.JPG is D.JPG, but next of zz.png is nothing. bb.png would sort between b.png and
  // c.png, so these are its neighbours.
  const Case cases[] = {
      {"b.png", true, "c.png"},   {"c.png", true, "D.JPG"},  // the text file is no picture; case is ignored
      {"b.png", false, "a.png"},  {"D.JPG", true, "D.JPG"},  // the last stays the last
      {"a.png", false, "a.png"},                             // the first stays the first
      {"bb.png", true, "c.png"},  {"bb.png", false, "b.png"},  // a file gone stands where its name sorts
      {"zz.png", true, ""},       {"0.png", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + (c.next ? " next" : " previous"));
    const QString from = own.filePath(QString::fromLatin1(c.from));
    const QString to = *c.to ? own.filePath(QString::fromLatin1(c.to)) : QString();
    EXPECT_EQ(c.next ? doc->GetNextImagePath(from) : doc->GetPrevImagePath(from), to);
  }
  doc->OpenImage(7);  // outside the list: nothing opens
  EXPECT_EQ(host.opened.size(), 1);
  doc->ClearFiles();  // the browser's list is not the window's folder
  EXPECT_EQ(doc->GetNextImagePath(own.filePath("a.png")), own.filePath("b.png"));
}

TEST_F(BrowserDocTest, ImportsPngHairstylesWithTheirCompanions) {
  // Companion names come from the main picture's stem: for X正面 the text file keeps the stem, the
  // result picture adds 结果, and the side and back pictures put 侧面 and 背面 in place of 正面. The
  // endings TXT and JPG and the small x check that case is ignored.
  WritePicture(dir.filePath("X正面.png"), 50, 60, Qt::black);
  WriteText(dir.filePath("X正面.TXT"), "10,20,300,400\nsecond line\n");
  WritePicture(dir.filePath("X正面结果.jpg"), 600, 700, Qt::green, "JPG");
  WritePicture(dir.filePath("X侧面.jpg"), 30, 40, Qt::blue, "JPG");
  WritePicture(dir.filePath("x背面.JPG"), 31, 41, Qt::blue, "JPG");
  WritePicture(dir.filePath("Plain.PNG"), 20, 20, Qt::black);
  WriteText(dir.filePath("broken.png"), "not a picture");
  WritePicture(dir.filePath("photo.jpg"), 20, 20);  // not a PNG: not imported
  doc->SetFolder(dir.path());

  prompts.push({pel::IDYES});
  doc->OnAddToHairLibrary();
  ASSERT_EQ(host.stored.size(), 2u);
  // Sorted by lower-cased name: plain.png, then x正面.png.
  const FakeHost::Stored& plain = host.stored[0];
  EXPECT_EQ(plain.info.ImageType, 4);
  EXPECT_EQ(plain.info.HairGender, 1);
  EXPECT_TRUE(plain.info.OtherText2.empty());
  EXPECT_FALSE(plain.thumb.isValid());
  const FakeHost::Stored& x = host.stored[1];
  EXPECT_EQ(x.info.ImageType, 4);
  EXPECT_EQ(x.info.HairLength, 2);
  // Only the first line of the text file is taken; without a text file the field stays empty, as
  // for plain above.
  EXPECT_EQ(x.info.OtherText2, "10,20,300,400");
  EXPECT_EQ(x.main, QSize(50, 60));
  // The 600 x 700 result picture becomes the thumbnail. Keeping its proportions at width 120 would
  // give a height of 140, so this is not a plain proportional reduction.
  EXPECT_EQ(x.thumb, QSize(120, 136));
  EXPECT_EQ(x.side, QSize(30, 40));
  EXPECT_EQ(x.back, QSize(31, 41));
  // The damaged picture is named, not hidden behind a success message.
  const auto records = prompts.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "真的要把所有图片文件都加入发型库吗?");
  EXPECT_NE(records[1].text.find("broken.png"), std::string::npos);
}

TEST_F(BrowserDocTest, ImportSaysSoOnlyWhenEverythingWasStored) {
  WritePicture(dir.filePath("a.png"), 8, 8);
  doc->SetFolder(dir.path());
  // The runs share one host and one list of prompt records, so back() is the report of the latest
  // run. A refusal must end the import before the first store.
  prompts.push({pel::IDNO});
  doc->OnAddToHairLibrary();
  EXPECT_TRUE(host.stored.empty());
  prompts.push({pel::IDYES});
  doc->OnAddToHairLibrary();
  EXPECT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(prompts.records().back().text, "加入成功");
  host.failStores = "database or disk is full";
  prompts.push({pel::IDYES});
  doc->OnAddToHairLibrary();
  EXPECT_NE(prompts.records().back().text, "加入成功");
  // The report names the hairstyle and the store's reason.
  EXPECT_NE(prompts.records().back().text.find("a.png: database or disk is full"), std::string::npos)
      << prompts.records().back().text;
}

TEST_F(BrowserDocTest, AHairstyleWithACompanionThatCannotBeReadIsStoredWithoutItAndItIsNamed) {
  // Each damaged file plays a different part: back for Y, side for W, result for Z. W and Z lack
  // 正面, so their companions are the stem with the ending added. The sizes all differ, so a record
  // shows which picture went where.
  WritePicture(dir.filePath("Y正面.png"), 50, 60, Qt::black);
  WritePicture(dir.filePath("Y侧面.jpg"), 30, 40, Qt::blue, "JPG");
  WriteText(dir.filePath("Y背面.jpg"), "a damaged back picture");
  WritePicture(dir.filePath("W.png"), 21, 21, Qt::black);
  WriteText(dir.filePath("W侧面.jpg"), "a damaged side picture");
  WritePicture(dir.filePath("W背面.jpg"), 32, 42, Qt::blue, "JPG");
  WritePicture(dir.filePath("Z.png"), 20, 20, Qt::black);
  WriteText(dir.filePath("Z结果.jpg"), "a damaged result picture");
  WritePicture(dir.filePath("ok.png"), 22, 22, Qt::black);
  doc->SetFolder(dir.path());
  prompts.push({pel::IDYES});
  doc->OnAddToHairLibrary();
  // Every main picture is stored; side, back and result pictures only where they can be read.
  ASSERT_EQ(host.stored.size(), 4u);  // ok, w, y正面, z
  const FakeHost::Stored &ok = host.stored[0], &w = host.stored[1], &y = host.stored[2], &z = host.stored[3];
  EXPECT_EQ(ok.main, QSize(22, 22));
  EXPECT_EQ(w.main, QSize(21, 21));
  EXPECT_FALSE(w.side.isValid());
  EXPECT_EQ(w.back, QSize(32, 42));
  EXPECT_EQ(y.main, QSize(50, 60));
  EXPECT_EQ(y.side, QSize(30, 40));
  EXPECT_FALSE(y.back.isValid());
  EXPECT_EQ(z.main, QSize(20, 20));
  EXPECT_FALSE(z.thumb.isValid());  // the thumbnail is then made from the main picture
  // The report says it was added and names each picture left out.
  const std::string report = prompts.records().back().text;
  // rfind from position 0 can match only at the start, so this tests for a prefix: the report
  // opens with the success text and the warnings follow.
  EXPECT_EQ(report.rfind("加入成功", 0), 0u) << report;
  EXPECT_NE(report.find("Y正面.png: Y背面.jpg: the picture cannot be read"), std::string::npos) << report;
  EXPECT_NE(report.find("W.png: W侧面.jpg: the picture cannot be read"), std::string::npos) << report;
  EXPECT_NE(report.find("Z.png: Z结果.jpg: the picture cannot be read"), std::string::npos) << report;
}

TEST_F(BrowserDocTest, TheHairListIsRefreshedOnceAfterHairstylesWereAdded) {
  WritePicture(dir.filePath("a.png"), 8, 8);
  WritePicture(dir.filePath("b.png"), 9, 9);
  doc->SetFolder(dir.path());
  prompts.push({pel::IDYES});
  doc->OnAddToHairLibrary();
  EXPECT_EQ(host.refreshed, 1);
  EXPECT_EQ(host.storedAtRefresh, 2u);
  // Nothing stored: nothing to show.
  host.failStores = "database or disk is full";
  prompts.push({pel::IDYES});
  doc->OnAddToHairLibrary();
  EXPECT_EQ(host.refreshed, 1);
}

// A browser window as the template makes it.
struct Window {
  explicit Window(IThumbViewerHost* host) : doc(new CThumbViewerDoc(host)), frame(new CThumbChildFrame) {
    view = new CThumbViewerView;
    frame->SetView(view);
    doc->AddView(view);
    view->OnInitialUpdate();
  }
  // Nothing here deletes the three objects directly; closing the document is the whole teardown,
  // and the pointers must not be used after it.
  ~Window() { doc->OnCloseDocument(); }
  // Turns the event loop until loading ends, for at most 20 s, and then 100 ms more so that
  // results still queued for the UI thread can arrive. On a timeout && skips the extra wait and
  // the result is false; otherwise the comma expression yields true.
  bool WaitLoaded() {
    return QTest::qWaitFor([&] { return !view->IsLoading(); }, 20000) && (QTest::qWait(100), true);
  }
  CThumbViewerDoc* doc;
  CThumbChildFrame* frame;
  CThumbViewerView* view;
};

TEST(BrowserWindow, FillsCellsAndASecondFolderReplacesTheFirstMidLoad) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  FakeHost host;
  QTemporaryDir first, second;
  // Sixty large pictures give the loader enough work to be still busy when the second folder is
  // chosen. They are red, so a late one landing in row 0 would fail the check for blue below.
  for (int i = 0; i < 60; ++i) WritePicture(first.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QChar('0'))), 900, 700);
  WritePicture(second.filePath("one.jpg"), 100, 100, Qt::blue, "JPG");
  WriteText(second.filePath("two.png"), "hostile bytes");  // stays an empty cell
  {
    // The inner block closes the window before the prompts are taken away and the folders are
    // deleted.
    Window w(&host);
    w.doc->SetFolder(first.path());
    w.doc->SetFolder(second.path());  // while the first still loads
    ASSERT_TRUE(w.WaitLoaded());
    CThumbModel* model = w.view->Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0), Qt::DisplayRole).toString(), QStringLiteral("one.jpg"));
    EXPECT_TRUE(model->HasPicture(0));
    EXPECT_FALSE(model->HasPicture(1));
    const QImage cell = model->data(model->index(0), Qt::DecorationRole).value<QImage>();
    EXPECT_GT(cell.pixelColor(40, 35).blue(), 200);

    // The user cannot close the browser.
    QCloseEvent close;
    QCoreApplication::sendEvent(w.frame, &close);
    EXPECT_FALSE(close.isAccepted());

    w.view->OnClear();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(w.doc->GetFiles().empty());
  }
  pel::setPrompts(nullptr);
}

TEST(BrowserWindow, OpensOnTheFirstRootAClickReadsAFolderAndTheTreeTakesDrops) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  FakeHost host;
  QTemporaryDir inData;  // the data folder (the temporary folder) holds at least this subfolder
  QTemporaryDir pictures;
  WritePicture(pictures.filePath("dropped.png"), 8, 8);
  {
    Window w(&host);
    // The clicks below aim at item rectangles, which need a tree that is shown and laid out.
    w.frame->resize(800, 600);
    w.frame->show();
    CFoldersTreeCtrl* tree = w.view->TreePane()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // The data folder (here the temporary folder) comes first and is shown.
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(w.doc->GetFolder(), QDir::cleanPath(QDir::tempPath()));

    QTreeWidgetItem* data = tree->topLevelItem(0);
    ASSERT_EQ(data->childCount(), 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(data).center());
    EXPECT_GT(data->childCount(), 0);
    QTreeWidgetItem* root = tree->topLevelItem(2);
    ASSERT_EQ(CFoldersTreeCtrl::PathOf(root), QStringLiteral("/"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
    EXPECT_EQ(tree->currentItem(), root);
    EXPECT_GT(root->childCount(), 0);
    EXPECT_EQ(w.doc->GetFolder(), QStringLiteral("/"));

    // The events hold only a pointer to mime, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pictures.filePath("dropped.png"))});
    const QPointF at = tree->viewport()->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    EXPECT_EQ(host.opened, QStringList{pictures.filePath("dropped.png")});
  }
  pel::setPrompts(nullptr);
}

TEST(DirSelect, DefaultAndTreeChoices) {
  QTemporaryDir data;
  QDir(data.path()).mkpath(QStringLiteral("inner/deeper"));
  CDlgDirSelect dialog(data.path());
  // The second path is set on the member alone; the edit box has to show it at the end, after the
  // default and the tree choice have changed the first path.
  dialog.m_strSecondPath = QStringLiteral("/video");
  dialog.OnDefault();
  EXPECT_EQ(dialog.m_strPath, data.path());
  ASSERT_TRUE(dialog.Tree()->SelectPath(data.filePath("inner/deeper")));
  EXPECT_EQ(dialog.m_strPath, data.filePath("inner/deeper"));
  EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("secondPath"))->text(), QStringLiteral("/video"));
  EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 3);
}

}  // namespace
