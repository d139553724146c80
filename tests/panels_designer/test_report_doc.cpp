// The designer's document: the template text in and out, all or nothing.
#include "panels/designer/ReportCreatorDoc.h"

#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"
#include "ruvex/DiagramClipboardHandler.h"
#include "ruvex/ReportEntities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One object of every kind, each with values other than its defaults.
void AddEveryKind(CDiagramEntityContainer& data) {
  ruvex::CEntityPen pen;
  pen.color = QColor(10, 20, 30);
  pen.width = 3;
  auto box = std::make_unique<CReportEntityBox>();
  box->SetName(QStringLiteral("frame"));
  box->SetRect(QRect(20, 30, 400, 200));
  box->SetPen(pen);
  box->SetFill(QColor(200, 210, 220));
  // Add takes ownership, and box is null after the move, so an object has to be set up completely
  // before this call.
  data.Add(std::move(box));

  auto ellipse = std::make_unique<CReportEntityEllipse>();
  ellipse->SetName(QStringLiteral("round"));
  ellipse->SetRect(QRect(50, 60, 80, 40));
  // A pen with none set covers the object without an outline, next to the coloured pen that the
  // other shapes share.
  ruvex::CEntityPen none;
  none.none = true;
  ellipse->SetPen(none);
  data.Add(std::move(ellipse));

  auto line = std::make_unique<CReportEntityLine>();
  line->SetName(QStringLiteral("rule"));
  line->SetRect(QRect(QPoint(300, 500), QPoint(20, 480)));  // drawn right to left
  line->SetPen(pen);
  data.Add(std::move(line));

  auto label = std::make_unique<CReportEntityLabel>();
  label->SetName(QStringLiteral("title"));
  label->SetRect(QRect(30, 10, 500, 30));
  // The text holds what could upset a line of space-separated key=value pairs: spaces, an equals
  // sign, a percent sign and characters outside ASCII.
  label->SetText(QString::fromUtf8("发型 = 100% done"));
  ruvex::CEntityFont font;
  font.family = QStringLiteral("Times New Roman");
  font.pointSize = 18;
  font.weight = 700;
  font.italic = true;
  label->SetFont(font);
  label->SetAlignment(Qt::AlignRight | Qt::AlignBottom);
  label->SetColor(QColor(128, 0, 64));
  data.Add(std::move(label));

  auto field = std::make_unique<CReportEntityField>();
  field->SetName(QStringLiteral("customer"));
  field->SetRect(QRect(30, 50, 300, 20));
  field->SetText(QStringLiteral("Name"));
  data.Add(std::move(field));

  auto picture = std::make_unique<CReportEntityPicture>();
  picture->SetName(QStringLiteral("photo"));
  picture->SetRect(QRect(40, 100, 360, 480));
  picture->SetKeepAspect(false);
  picture->SetPen(pen);
  picture->SetPage(1);
  data.Add(std::move(picture));

  auto grid = std::make_unique<CReportEntityGrid>();
  grid->SetName(QStringLiteral("history"));
  grid->SetRect(QRect(40, 700, 600, 200));
  // A failed ASSERT only returns from this helper, and the calling test goes on. The grid is then
  // missing, which the first test notices by its count of 7 objects.
  ASSERT_TRUE(grid->SetColumnWidths({100, 250, 250}));
  grid->SetRowHeight(24);
  data.Add(std::move(grid));
}

// A snapshot of the whole document as text, header first and then the objects in order; GetAt
// returning null ends the loop. Comparing two snapshots compares all that the template format
// stores, without a check per property.
QStringList Lines(const CDiagramEntityContainer& data) {
  QStringList lines{data.GetHeaderLine()};
  for (int i = 0; data.GetAt(i); ++i) lines << data.GetEntityString(i);
  return lines;
}

// Messages and questions go to m_prompts, where a test can queue answers and count what was asked.
// Documents are locals of the test bodies, so they are gone before the m_clipboard they point to.
class ReportDocTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    pel::setPrompts(&m_prompts);
  }
  // The prompts are a member of this fixture, so the global pointer to them must be dropped before
  // the fixture is destroyed.
  void TearDown() override { pel::setPrompts(nullptr); }
  // The file is opened without text mode, so line ends reach the disk exactly as given. It is
  // closed when f goes out of scope, before the caller uses the path.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir m_dir;
  pel::ScriptedPrompts m_prompts;
  CDiagramClipboardHandler m_clipboard;
};

TEST_F(ReportDocTest, EveryKindOfObjectSurvivesWritingAndReading) {
  CReportCreatorDoc doc(&m_clipboard);
  EXPECT_EQ(doc.GetData()->GetClipboardHandler(), &m_clipboard);
  AddEveryKind(*doc.GetData());
  ASSERT_EQ(doc.GetData()->GetSize(), 7);
  const QStringList before = Lines(*doc.GetData());
  const QByteArray text = doc.WriteTemplate();
  // Producing the text is enough to clear the modified flag; no file has to be written.
  EXPECT_FALSE(doc.GetData()->IsModified());

  // Header, then the objects in order, each line ended by CR LF.
  EXPECT_TRUE(text.startsWith("RVXTPL "));
  EXPECT_TRUE(text.endsWith("\r\n"));
  // One header and seven objects make eight lines. The equal count of plain LF on the next line
  // shows that no line ends without its CR.
  EXPECT_EQ(text.count("\r\n"), 8);
  EXPECT_EQ(text.count('\n'), 8);
  EXPECT_EQ(QString::fromUtf8(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), before);

  CReportCreatorDoc back;
  QString error;
  ASSERT_TRUE(back.ReadTemplate(text, &error)) << error.toStdString();
  EXPECT_EQ(Lines(*back.GetData()), before);
  EXPECT_FALSE(back.GetData()->IsModified());
  const char* kinds[] = {"box", "ellipse", "line", "label", "field", "picture", "grid"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(back.GetData()->GetAt(i)->GetKind(), QLatin1String(kinds[i]));
  // Writing what was read gives the same bytes, so repeated loading and saving does not change a
  // template.
  EXPECT_EQ(back.WriteTemplate(), text);
}

TEST_F(ReportDocTest, AFileWithoutAHeaderStillLoadsItsObjects) {
  CReportCreatorDoc doc;
  QString error;
  // The input mixes a bare LF with CR LF and ends in a blank line: both line ends are accepted and
  // the blank line adds no object.
  ASSERT_TRUE(doc.ReadTemplate("box name=b1 rect=1,2,30,40\nlabel name=l1 rect=5,6,70,80 text=hi\r\n\r\n", &error))
      << error.toStdString();
  ASSERT_EQ(doc.GetData()->GetSize(), 2);
  EXPECT_EQ(doc.GetData()->GetAt(1)->GetName(), QStringLiteral("l1"));
  EXPECT_EQ(doc.GetData()->GetHeader().size, ruvex::CTemplateHeader().size);
  // Written back, the default header comes first.
  EXPECT_TRUE(doc.WriteTemplate().startsWith(ruvex::CTemplateHeader().GetString().toUtf8() + "\r\n"));
}

TEST_F(ReportDocTest, AHeaderFurtherDownIsTakenAsTheHeader) {
  CReportCreatorDoc doc;
  QString error;
  ASSERT_TRUE(doc.ReadTemplate("box name=b1 rect=1,2,30,40\r\nRVXTPL 1 size=500,600 dpi=96 margins=1,2,3,4 pages=1\r\n",
                               &error))
      << error.toStdString();
  // The header line is used up as the header and does not count as an object, whatever its
  // position.
  EXPECT_EQ(doc.GetData()->GetSize(), 1);
  EXPECT_EQ(doc.GetData()->GetHeader().size, QSize(500, 600));
}

TEST_F(ReportDocTest, ATemplateThatCannotBeReadLeavesTheDocumentAsItWas) {
  const QByteArray good = "RVXTPL 1 size=794,1123 dpi=96 margins=0,0,0,0 pages=1\r\nbox name=keep rect=1,2,30,40\r\n";
  struct Case {
    const char* name;
    QByteArray bytes;  // null: no such file
    const char* reason;
  };
  // Line numbers in the reasons count from 1 and include the header. In badline.rpt a good line
  // comes before the bad one, so a reader that kept partial results would be caught. The length 29
  // (25 bytes of text and 4 binary ones) is given because the bytes contain a NUL. The large file
  // is one byte over the limit.
  const Case cases[] = {
      {"missing.rpt", QByteArray(), nullptr},
      {"badline.rpt", "box name=a rect=1,2,3,4\r\nbox name=b rect=oops\r\n", "line 2: "},
      {"unknown.rpt", "RVXTPL 1 size=794,1123 dpi=96 margins=0,0,0,0 pages=1\r\nstar name=s rect=1,2,3,4\r\n", "line 2: "},
      {"version.rpt", "RVXTPL 9 size=794,1123 dpi=96 margins=0,0,0,0 pages=1\r\n", "line 1: "},
      {"binary.rpt", QByteArray("box name=a rect=1,2,3,4\r\n\xff\xfe\x00\x01", 29), "not UTF-8"},
      {"large.rpt", QByteArray(ruvex::kMaxTemplateBytes + 1, ' '), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReportCreatorDoc doc;
    QString error;
    ASSERT_TRUE(doc.ReadTemplate(good, &error));
    // The object is moved after loading so that the document differs from the text it came from; a
    // failed open that emptied or reloaded it would show in the snapshot.
    doc.GetData()->GetAt(0)->MoveBy(5, 5);
    doc.GetData()->SetModified(true);
    const QStringList before = Lines(*doc.GetData());
    // Only a default-constructed QByteArray is null, so the missing file is never created and its
    // path leads nowhere.
    const QString path = c.bytes.isNull() ? m_dir.filePath(QLatin1String(c.name)) : Write(QLatin1String(c.name), c.bytes);
    m_prompts.clear();
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(Lines(*doc.GetData()), before);
    EXPECT_TRUE(doc.GetData()->IsModified());
    const auto records = m_prompts.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "message");
    const std::string lead = "The page template " + std::string(c.name) + " cannot be read: ";
    // rfind with position 0 can only match at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(records[0].text.rfind(lead, 0), 0u) << records[0].text;
    if (c.reason) {
      EXPECT_NE(records[0].text.find(c.reason), std::string::npos) << records[0].text;
    }
  }
}

TEST_F(ReportDocTest, SavingReplacesTheFileWholeAndAFailedSaveKeepsTheChanges) {
  const QString target = m_dir.filePath(QStringLiteral("page.rpt"));
  CReportCreatorDoc doc;
  AddEveryKind(*doc.GetData());
  ASSERT_TRUE(doc.OnSaveDocument(target));
  EXPECT_FALSE(doc.GetData()->IsModified());
  const QByteArray saved = ReadAll(target);
  CReportCreatorDoc copy;
  ASSERT_TRUE(copy.OnOpenDocument(target));
  EXPECT_EQ(copy.WriteTemplate(), saved);
  // Nothing but the template is left in the folder (no temporary file).
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.rpt")});

  // A target that cannot be replaced (a folder of that name): a message, the
  // folder untouched and the document still holding unsaved changes.
  const QString folder = m_dir.filePath(QStringLiteral("taken.rpt"));
  // The inner folder makes the target non-empty and shows afterwards whether anything in it was
  // removed.
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
  doc.GetData()->GetAt(0)->MoveBy(1, 1);
  doc.GetData()->SetModified(true);
  m_prompts.clear();
  EXPECT_FALSE(doc.OnSaveDocument(folder));
  // WriteTemplate by itself clears the flag, so a failed save must still end with it set, or
  // closing would drop the changes without a question.
  EXPECT_TRUE(doc.GetData()->IsModified());
  EXPECT_TRUE(QDir(folder + QStringLiteral("/inside")).exists());
  ASSERT_EQ(m_prompts.records().size(), 1u);
  EXPECT_EQ(m_prompts.records()[0].text.rfind("The page template taken.rpt cannot be saved: ", 0), 0u);
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.rpt")});
}

TEST_F(ReportDocTest, TheModifiedFlagFollowsTheContainer) {
  CReportCreatorDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_FALSE(doc.IsModified());
  // Unchanged: no question.
  m_prompts.clear();
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_TRUE(m_prompts.records().empty());

  // The document has no path yet, so the question can only name the title.
  doc.SetTitle(QStringLiteral("page.rpt"));
  doc.GetData()->Add(std::make_unique<CReportEntityBox>());
  struct Case {
    int answer;
    bool closes;
  };
  // Cancel returns false, which keeps the document open. No returns true and lets it close, but
  // nothing was saved, so the flag stays set in both cases.
  for (const Case& c : {Case{pel::IDCANCEL, false}, Case{pel::IDNO, true}}) {
    SCOPED_TRACE(c.answer);
    m_prompts.clear();
    m_prompts.push({c.answer});
    EXPECT_EQ(doc.SaveModified(), c.closes);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_prompts.records().size(), 1u);
    EXPECT_EQ(m_prompts.records()[0].text, "Save changes to page.rpt?");
  }
  // Yes saves under the path the document has.
  const QString path = m_dir.filePath(QStringLiteral("page.rpt"));
  doc.SetPathName(path);
  m_prompts.clear();
  // One answer is enough here: with a path already set, Yes saves without asking for a file name.
  m_prompts.push({pel::IDYES});
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_FALSE(doc.GetData()->IsModified());
  EXPECT_TRUE(ReadAll(path).contains("box "));
  // A new document empties the container.
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.GetData()->GetSize(), 0);
}

}  // namespace
