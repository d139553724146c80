// The container: whole-file loading (strict, all or nothing), the line-by-line
// way a document reads a file, saving, selection, undo and the shared clipboard.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "ruvex/DiagramClipboardHandler.h"
#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/ReportEntities.h"
#include "ruvex/TemplateFile.h"

namespace {

// Written in the exact form that saving produces, CRLF line ends included, so tests can compare
// SaveToBytes with it directly. The extra header field future=yes has to survive that round trip,
// and pages=2 is needed because the box sits on page 2.
const QByteArray kGood =
    "RVXTPL 1 size=794,1123 dpi=96 margins=30,30,30,30 pages=2 future=yes\r\n"
    "label name=title rect=30,24,764,64 text=Hello font=Arial,18,700,0 align=center valign=middle color=#000000\r\n"
    "picture name=p1 rect=30,76,400,500 pen=#969696,1 fit=aspect\r\n"
    "box name=b rect=10,10,20,20 page=2 pen=#000000,1 fill=#FF0000\r\n";

TEST(RuvexContainer, SavesWhatItLoadedByteForByte) {
  CDiagramEntityContainer c;
  QString error;
  // ASSERT rather than EXPECT: the checks below mean nothing if the load failed.
  ASSERT_TRUE(c.LoadFromBytes(kGood, &error)) << error.toStdString();
  EXPECT_EQ(c.GetSize(), 3);
  EXPECT_EQ(c.GetHeader().pages, 2);
  EXPECT_FALSE(c.IsModified());
  EXPECT_EQ(c.SaveToBytes(), kGood);
  EXPECT_EQ(c.GetAt(3), nullptr);  // none past the last
  EXPECT_EQ(c.GetAt(-1), nullptr);
  EXPECT_EQ(c.GetEntityString(3), QString());
}

TEST(RuvexContainer, LenientLineEndingsAreRead) {
  QByteArray lf = kGood;
  lf.replace("\r\n", "\n");
  lf.chop(1);  // last line without a line end
  CDiagramEntityContainer c;
  QString error;
  // The input begins with a UTF-8 byte order mark, uses bare LF and ends in a blank line. Saving
  // must bring back the CRLF form without the mark or the blank line.
  ASSERT_TRUE(c.LoadFromBytes("\xEF\xBB\xBF" + lf + "\n\n", &error)) << error.toStdString();
  EXPECT_EQ(c.SaveToBytes(), kGood);
}

TEST(RuvexContainer, ABadFileLoadsNothingAndSaysWhy) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"empty", QByteArray(), "empty"},
      {"blank lines only", "\r\n \r\n", "empty"},
      {"bad object on line 3", kGood + "picture rect=1,2\r\n", "line 5: bad rect"},
      {"unknown kind", "RVXTPL 1 size=10,10 dpi=96 margins=0,0,0,0 pages=1\r\nstar name=s\r\n", "line 2: unknown object"},
      {"newer version", "RVXTPL 2 size=10,10\r\n", "version"},
      {"bad header value", "RVXTPL 1 size=0,10\r\n", "bad header value"},
      {"dpi out of range", "RVXTPL 1 dpi=5000\r\n", "bad header value"},
      {"header not first", "box name=a\r\nRVXTPL 1 size=10,10\r\n", "first line"},
      {"object on a missing page", "RVXTPL 1 pages=1\r\nbox name=a page=2\r\n", "page 2 of a 1-page"},
      {"not UTF-8", "box name=\xFF\xFE\r\n", "not UTF-8"},
      {"NUL byte", QByteArray("box name=a\0\r\n", 13), "not UTF-8"},
      {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not UTF-8"},
      {"too large", QByteArray(ruvex::kMaxTemplateBytes + 1, 'a'), "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDiagramEntityContainer container;
    QString error;
    // Each case starts from a filled container, so that a refused load can be seen to leave the
    // old content alone.
    ASSERT_TRUE(container.LoadFromBytes(kGood, &error));
    EXPECT_FALSE(container.LoadFromBytes(c.bytes, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    EXPECT_EQ(container.SaveToBytes(), kGood);  // what it held is kept
  }
}

TEST(RuvexContainer, ObjectCountIsBounded) {
  QByteArray many;
  // The <= makes one object more than kMaxEntities, the smallest count that must be refused.
  for (int i = 0; i <= ruvex::kMaxEntities; ++i) many += "box name=b\n";
  CDiagramEntityContainer c;
  QString error;
  EXPECT_FALSE(c.LoadFromBytes(many, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("more than"))) << error.toStdString();
  // The objects up to the limit are not kept either.
  EXPECT_EQ(c.GetSize(), 0);
}

TEST(RuvexContainer, DocumentReadsLineByLineHeaderFirst) {
  // The document's way: each line is offered as the header first, refused
  // lines are added as objects. A file whose first line is not a header still
  // loads its object lines.
  CDiagramEntityContainer c;
  const QList<QByteArray> lines = kGood.split('\n');
  // Splitting at LF leaves a CR at the end of the line, which trimmed() takes off.
  EXPECT_TRUE(c.FromHeaderLine(QString::fromUtf8(lines[0]).trimmed()));
  EXPECT_EQ(c.GetHeader().pages, 2);
  EXPECT_FALSE(c.FromHeaderLine(u"RVXTPL 2 size=1,1"));    // unknown version
  EXPECT_FALSE(c.FromHeaderLine(u"RVXTPLX 1 size=1,1"));   // not the exact word
  EXPECT_FALSE(c.FromHeaderLine(u"label name=RVXTPL"));
  EXPECT_EQ(c.GetHeader().pages, 2);  // refused lines change nothing

  CDiagramEntityContainer headless;
  for (const char* line : {"box name=a rect=0,0,5,5", "garbage here", "line name=l rect=0,0,9,9"}) {
    // The garbage line is refused both as header and as object, so three lines leave two objects
    // and reading goes on after it.
    if (!headless.FromHeaderLine(QString::fromUtf8(line))) headless.AddFromString(QString::fromUtf8(line));
  }
  EXPECT_EQ(headless.GetSize(), 2);
  // No header was accepted, so the default page size still stands.
  EXPECT_EQ(headless.GetHeader().size, QSize(794, 1123));
  // Adding lines one at a time marks the container as modified, unlike LoadFromBytes, so a caller
  // reading a file this way resets the flag itself.
  EXPECT_TRUE(headless.IsModified());
  headless.SetModified(false);
  EXPECT_FALSE(headless.IsModified());
}

TEST(RuvexContainer, SaveFileReplacesThroughATemporaryFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("t.rpt"));
  CDiagramEntityContainer c;
  QString error;
  ASSERT_TRUE(c.LoadFromBytes(kGood, &error));
  // Set by hand because loading leaves the flag clear; otherwise the check after the save would
  // prove nothing.
  c.SetModified(true);
  ASSERT_TRUE(c.SaveFile(path, &error)) << error.toStdString();
  EXPECT_FALSE(c.IsModified());
  // The target must be the only file in the folder, so no temporary file may stay behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.rpt")});

  CDiagramEntityContainer back;
  ASSERT_TRUE(back.LoadFile(path, &error)) << error.toStdString();
  EXPECT_EQ(back.SaveToBytes(), kGood);

  // A folder that does not exist: an error, and nothing claimed.
  c.SetModified(true);
  EXPECT_FALSE(c.SaveFile(dir.filePath(QStringLiteral("no/such/t.rpt")), &error));
  // A failed save keeps the modified flag, since the changes are still not on disk.
  EXPECT_TRUE(c.IsModified());
  EXPECT_FALSE(back.LoadFile(dir.filePath(QStringLiteral("missing.rpt")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("cannot open"))) << error.toStdString();
}

TEST(RuvexContainer, ClipboardIsSharedBetweenDocuments) {
  CDiagramClipboardHandler clipboard;
  CDiagramEntityContainer a, b;
  EXPECT_FALSE(a.CopyAllSelected());  // no handler yet
  a.SetClipboardHandler(&clipboard);
  b.SetClipboardHandler(&clipboard);
  QString error;
  ASSERT_TRUE(a.LoadFromBytes(kGood, &error));
  EXPECT_FALSE(a.CopyAllSelected());  // nothing selected
  EXPECT_FALSE(b.IsPasteAvailable());

  // Index 1 is the picture p1 with its top left at (30, 76). Cutting it from a leaves two objects
  // there, and b can paste it because both use the same handler. Successive pastes add 10 to each
  // coordinate: (40, 86), then (50, 96).
  a.GetAt(1)->Select(true);
  ASSERT_TRUE(a.CutAllSelected());
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_TRUE(b.IsPasteAvailable());
  ASSERT_TRUE(b.Paste());
  ASSERT_TRUE(b.Paste());
  ASSERT_EQ(b.GetSize(), 2);
  EXPECT_EQ(b.GetAt(0)->GetName(), QStringLiteral("p1"));
  EXPECT_EQ(b.GetAt(0)->GetRect().topLeft(), QPoint(40, 86));  // each paste a little further
  EXPECT_EQ(b.GetAt(1)->GetRect().topLeft(), QPoint(50, 96));
  EXPECT_EQ(b.GetSelectCount(), 1);  // the last paste is the selection
  EXPECT_TRUE(b.GetAt(1)->IsSelected());
}

TEST(RuvexContainer, UndoReturnsToTheSnapshot) {
  CDiagramEntityContainer c;
  QString error;
  ASSERT_TRUE(c.LoadFromBytes(kGood, &error));
  EXPECT_FALSE(c.IsUndoPossible());
  // The snapshot has to come before the change, as Undo goes back to the state held at this point.
  c.Snapshot();
  c.SelectAll();
  c.RemoveAllSelected();
  EXPECT_EQ(c.GetSize(), 0);
  EXPECT_TRUE(c.IsModified());
  ASSERT_TRUE(c.Undo());
  EXPECT_EQ(c.SaveToBytes(), kGood);
  // The only snapshot was used up by the first Undo.
  EXPECT_FALSE(c.Undo());

  // Takes five snapshots more than the limit; the loop below then counts how many can really be
  // undone.
  for (int i = 0; i < CDiagramEntityContainer::kMaxUndo + 5; ++i) c.Snapshot();
  int steps = 0;
  while (c.Undo()) ++steps;
  EXPECT_EQ(steps, CDiagramEntityContainer::kMaxUndo);
}

TEST(RuvexContainer, AlignAndDuplicateWorkOnTheSelection) {
  CDiagramEntityContainer c;
  c.AddFromString(u"box name=a rect=10,10,50,50");
  c.AddFromString(u"box name=b rect=30,5,90,40");
  c.AddFromString(u"line name=l rect=200,60,100,80");  // its left edge is 100
  c.AddFromString(u"box name=z rect=0,0,5,5");         // not selected
  for (int i = 0; i < 3; ++i) c.GetAt(i)->Select(true);

  // The left edges are 10, 30 and 100, so 10 is the target. The box b moves by -20, from 30..90 to
  // 10..70, and the line by -90, from 200..100 to 110..10. The box z at 0 is not selected, so it
  // neither moves nor sets the target.
  c.AlignSelected(ruvex::Align::Left);
  EXPECT_EQ(c.GetAt(0)->GetRect().left(), 10);
  EXPECT_EQ(c.GetAt(1)->GetRect(), QRect(QPoint(10, 5), QPoint(70, 40)));
  EXPECT_EQ(c.GetAt(2)->GetRect(), QRect(QPoint(110, 60), QPoint(10, 80)));  // moved, direction kept
  EXPECT_EQ(c.GetAt(3)->GetRect().left(), 0);

  // The bottoms of the selected objects are 50, 40 and 80, so the lowest edge on the page, 80, is
  // the target.
  c.AlignSelected(ruvex::Align::Bottom);
  EXPECT_EQ(c.GetAt(0)->GetRect().bottom(), 80);
  EXPECT_EQ(c.GetAt(1)->GetRect().bottom(), 80);
  EXPECT_EQ(c.GetAt(3)->GetRect().bottom(), 5);

  // The three copies go to the end, at indexes 4 to 6, and take over the selection from their
  // originals. Each lies 10 further right and down.
  c.Duplicate();
  EXPECT_EQ(c.GetSize(), 7);
  EXPECT_EQ(c.GetSelectCount(), 3);
  EXPECT_TRUE(c.GetAt(4)->IsSelected());
  EXPECT_EQ(c.GetAt(4)->GetRect().topLeft(), c.GetAt(0)->GetRect().topLeft() + QPoint(10, 10));

  // Only z covers (2, 2), and the hit is given as its index; -1 means that no object was hit.
  EXPECT_EQ(c.HitTest(QPointF(2, 2)), 3);
  EXPECT_EQ(c.HitTest(QPointF(500, 500)), -1);
}

TEST(RuvexContainer, HeaderTakesOnlyValuesAFileMayHold) {
  CDiagramEntityContainer c;
  ruvex::CTemplateHeader header;
  header.size = QSize(1000, 500);
  header.pages = 3;
  EXPECT_TRUE(c.SetHeader(header));
  EXPECT_TRUE(c.IsModified());
  // Fields not set above appear with their defaults, dpi 96 and zero margins.
  EXPECT_EQ(c.GetHeaderLine(), QStringLiteral("RVXTPL 1 size=1000,500 dpi=96 margins=0,0,0,0 pages=3"));
  auto make = [](QSize size, int dpi, QMargins margins, int pages) {
    ruvex::CTemplateHeader h;
    h.size = size;
    h.dpi = dpi;
    h.margins = margins;
    h.pages = pages;
    return h;
  };
  // Each header has one value out of range and the rest valid, so a refusal can only come from
  // that value: a zero width, a dpi of 5, a negative margin, 101 pages.
  for (const auto& bad : {make(QSize(0, 10), 96, QMargins(), 1), make(QSize(10, 10), 5, QMargins(), 1),
                          make(QSize(10, 10), 96, QMargins(-1, 0, 0, 0), 1), make(QSize(10, 10), 96, QMargins(), 101)}) {
    SCOPED_TRACE(bad.GetString().toStdString());
    EXPECT_FALSE(c.SetHeader(bad));
    // Still the 3 pages of the header accepted earlier.
    EXPECT_EQ(c.GetHeader().pages, 3);
  }
}

TEST(RuvexContainer, ClearRestoresAFreshDocument) {
  CDiagramEntityContainer c;
  QString error;
  ASSERT_TRUE(c.LoadFromBytes(kGood, &error));
  // The undo step and the modified flag are set up first, so that Clear has something to reset.
  // The page count likewise goes from 2 in kGood to the default 1.
  c.Snapshot();
  c.SetModified(true);
  c.Clear();
  EXPECT_EQ(c.GetSize(), 0);
  EXPECT_FALSE(c.IsModified());
  EXPECT_FALSE(c.IsUndoPossible());
  EXPECT_EQ(c.GetHeader().pages, 1);
}

TEST(RuvexContainer, DamagedTemplatesNeverHalfLoad) {
  // Bytes of a good template flipped, cut and repeated at random places: each
  // result either loads whole (and then saves to text that loads again) or is
  // refused with the old content kept.
  uint32_t seed = 12345;
  // A generator of its own with a fixed seed gives the same damage on every run, so a failing
  // round can be repeated. The low 8 bits are dropped because they repeat after short periods in
  // this kind of generator; the unsigned overflow simply wraps.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int refused = 0;
  for (int round = 0; round < 1500; ++round) {
    QByteArray bytes = kGood;
    const int edits = 1 + int(next() % 4);
    // Edits can remove every byte, and the modulo below would then divide by zero, so the loop
    // stops on empty data.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
      const int at = int(next() % uint32_t(bytes.size()));
      switch (next() % 4) {
        case 0: bytes[at] = char(next() & 0xFF); break;
        // Keeps at least one byte, as at starts from 0.
        case 1: bytes.truncate(at + 1); break;
        // Repeats up to 39 bytes in place; a length of 0 changes nothing.
        case 2: bytes.insert(at, bytes.mid(at, int(next() % 40))); break;
        default: bytes.remove(at, int(next() % 8)); break;
      }
    }
    CDiagramEntityContainer c;
    // Stands for the old content that a refused load must leave in place.
    c.AddFromString(u"box name=keep rect=1,2,3,4");
    const QByteArray before = c.SaveToBytes();
    QString error;
    if (c.LoadFromBytes(bytes, &error)) {
      CDiagramEntityContainer again;
      // What was saved must load again and save to the same bytes. The damaged input itself is no
      // measure here, since a load may accept forms that saving writes differently, such as bare
      // LF.
      EXPECT_TRUE(again.LoadFromBytes(c.SaveToBytes(), &error)) << error.toStdString();
      EXPECT_EQ(again.SaveToBytes(), c.SaveToBytes());
    } else {
      ++refused;
      EXPECT_FALSE(error.isEmpty());
      EXPECT_EQ(c.SaveToBytes(), before);
    }
  }
  // Guards the test itself: if the damage were too mild, the refusal branch would hardly be tried.
  EXPECT_GT(refused, 100);
}

TEST(RuvexTemplateFile, AFailedImportLeavesTheOldTemplateByteIdentical) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("Quarlen.rpt"));
  QString error;
  ASSERT_TRUE(ruvex::WriteFileAtomically(target, kGood, &error));

  // A null array and an empty one differ here: QByteArray() leaves the source file out, while
  // QByteArray("") makes a file of zero bytes.
  const struct {
    const char* name;
    QByteArray bytes;  // null: the source does not exist
  } bad[] = {
      {"missing", QByteArray()},
      {"empty", QByteArray("")},
      {"one bad line at the end", "RVXTPL 1 size=10,10\r\nbox name=a\r\nbox rect=x\r\n"},
      {"a picture", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
      {"too large", QByteArray(ruvex::kMaxTemplateBytes + 10, '\n')},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    const QString source = dir.filePath(QStringLiteral("source.rpt"));
    // Removes the source of the previous case, so that a case without bytes really has no file to
    // read.
    QFile::remove(source);
    if (!c.bytes.isNull()) {
      ASSERT_TRUE(ruvex::WriteFileAtomically(source, c.bytes, &error));
    }
    EXPECT_FALSE(ruvex::ImportTemplate(source, target, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // Read from disk after each attempt, so a target touched by one failed import shows up under
    // that case's name.
    EXPECT_EQ(check.readAll(), kGood);
  }

  // A good template replaces it, byte for byte as it was read; export copies it out.
  const QByteArray other = "RVXTPL 1 size=100,100 dpi=96 margins=0,0,0,0 pages=1\nbox name=x rect=1,1,9,9\n";
  const QString source = dir.filePath(QStringLiteral("good.rpt"));
  ASSERT_TRUE(ruvex::WriteFileAtomically(source, other, &error));
  // The new template has bare LF line ends, which SaveToBytes would turn into CRLF. The comparison
  // at the end thus shows that import and export pass the bytes through instead of saving the
  // template anew.
  ASSERT_TRUE(ruvex::ImportTemplate(source, target, &error)) << error.toStdString();
  const QString exported = dir.filePath(QStringLiteral("exported.rpt"));
  ASSERT_TRUE(ruvex::ExportTemplate(target, exported, &error)) << error.toStdString();
  QFile check(exported);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), other);
  // Exporting a template that does not exist must report failure.
  EXPECT_FALSE(ruvex::ExportTemplate(dir.filePath(QStringLiteral("none.rpt")), exported, &error));
}

}  // namespace

TEST(RuvexContainer, UndoKeepsWhatTheLineFormDoesNot) {
  CDiagramEntityContainer c;
  auto picture = std::make_unique<CReportEntityPicture>();
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The image is set in memory only and has no place in the object's text line, so an undo built
  // on the text lines would lose it.
  picture->SetImage(image);
  picture->Select(true);
  c.Add(std::move(picture));
  c.Snapshot();
  // Position and selection both change after the snapshot, so Undo has to bring back each of them.
  c.GetAt(0)->MoveBy(10, 10);
  c.GetAt(0)->Select(false);
  ASSERT_TRUE(c.Undo());
  // The cast gives null for any other kind of object, and the assertion then ends the test before
  // back is used.
  const auto* back = dynamic_cast<const CReportEntityPicture*>(c.GetAt(0));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->HasImage()) << "a picture set for printing survives an undo";
  EXPECT_TRUE(back->IsSelected()) << "the selection comes back with the step";
  // The picture was never given a rectangle, so its default corner (0, 0) shows that the move by
  // (10, 10) was undone.
  EXPECT_EQ(back->GetRect().topLeft(), QPoint(0, 0));
}
