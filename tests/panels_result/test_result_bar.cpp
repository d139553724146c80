// The result bar: adding results from the design view, the thumbnails, the
// print requests, the strip, and the messages of save, add and delete.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include "panels/result/HairResultExplorer.h"
#include "panels/result/HairResultThumbView.h"
#include "framework/Prompt.h"
#include "tests/panels_result/ResultTestUtil.h"
#include "framework/ScriptedPrompts.h"

namespace {

using resulttest::FakeHost;
using resulttest::SolidPicture;

// Installs a scripted prompt service for one test.
class PromptScope {
public:
  // The constructor body runs after the member it points to is built, and the destructor body runs
  // before that member goes, so the installed pointer refers to a live object for the whole scope.
  PromptScope() { pel::setPrompts(&prompts); }
  ~PromptScope() { pel::setPrompts(nullptr); }
  // Keeps the order in which the boxes were shown, so index 0 is the first one; records of other
  // kinds are skipped.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& r : prompts.records())
      if (r.kind == "message") out.push_back(r.text);
    return out;
  }
  bool Shown(const std::string& prefix) const {
    // rfind with position 0 can match at the very start only, so a text with a reason after it,
    // such as "保存失败\r\n...", still counts as "保存失败".
    for (const auto& m : Messages())
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
  pel::ScriptedPrompts prompts;
};

// Each test gets its own folder, host and prompt service. A bar holds a pointer to m_host, so
// tests keep it in a local variable, which dies before the fixture does.
class ResultBar : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_tmp.isValid());
    // Names the folder without making it: one test puts a plain file there, another fills it
    // before the first bar exists.
    m_dir = m_tmp.filePath(QStringLiteral("HairResult"));
  }
  std::unique_ptr<CHairResultExplorer> MakeBar() {
    // Bars made in one test share the folder, so a second one stands for the next program start.
    // The fixed size gives the widgets a geometry even while they are hidden.
    auto bar = std::make_unique<CHairResultExplorer>(&m_host, m_dir);
    bar->resize(CHairResultExplorer::kBarWidth, 600);
    return bar;
  }

  QTemporaryDir m_tmp;
  QString m_dir;
  FakeHost m_host;
  PromptScope m_prompts;
};

TEST_F(ResultBar, AddedResultsAreSavedListedAndDrawn) {
  m_host.colors = {QColor(255, 0, 0), QColor(0, 0, 255)};
  auto bar = MakeBar();
  bar->show();  // as in the program: shown before results are added
  CHairResultThumbView* list = bar->GetThumbView();
  EXPECT_EQ(list->GetItemCount(), 0);
  ASSERT_TRUE(bar->AddActiveComposition());
  ASSERT_TRUE(bar->AddActiveComposition());
  // Cells and counts are read only after the loader has finished; a successful add does not mean
  // that its thumbnail is already in the list.
  ASSERT_TRUE(list->WaitForLoader(10000));
  ASSERT_EQ(list->GetItemCount(), 2);
  const QStringList paths = list->Folder().GetPaths();
  ASSERT_EQ(paths.size(), 2);
  // Two adds in quick succession must not get the same name, or the second result would replace
  // the first.
  EXPECT_NE(paths[0], paths[1]);
  for (const QString& p : paths) EXPECT_TRUE(QFileInfo(p).isFile()) << p.toStdString();
  // (45, 40) is the middle of the 90 x 80 cell, which the scaled picture covers whatever its
  // proportions, so the solid colour shows there unmixed.
  EXPECT_EQ(list->GetCellImage(0).pixelColor(45, 40), QColor(255, 0, 0));
  EXPECT_EQ(list->GetCellImage(1).pixelColor(45, 40), QColor(0, 0, 255));
  EXPECT_TRUE(m_prompts.Messages().empty());
  // The list shows the cells on screen, not only in its model.
  QCoreApplication::processEvents();
  const QImage shot = list->viewport()->grab().toImage();
  for (int i = 0; i < 2; ++i) {
    const QRect r = list->visualRect(list->model()->index(i, 0));
    ASSERT_FALSE(r.isEmpty()) << i;
    // Measured from the item's top, not its middle: row 40 of the cell lies 40 below the top even
    // if the item is taller than the cell, while across the cell sits centred.
    EXPECT_EQ(shot.pixelColor(r.center().x(), r.top() + 40), list->GetCellImage(i).pixelColor(45, 40)) << i;
  }

  // A new bar (the next program start) finds both, loaded on the UI thread.
  auto again = MakeBar();
  // No wait here: the constructor itself must have loaded the folder by the time it returns.
  EXPECT_EQ(again->GetThumbView()->Folder().GetPaths(), paths);
  EXPECT_EQ(again->GetThumbView()->GetCellImage(1).pixelColor(45, 40), QColor(0, 0, 255));

  // Printing hands the frame every path, mode 1; so does the preview.
  bar->OnPrintResults();
  bar->OnPrintPreviewResults();
  ASSERT_EQ(m_host.printed.size(), 1u);
  ASSERT_EQ(m_host.previewed.size(), 1u);
  EXPECT_EQ(m_host.printed[0].mode, 1);
  EXPECT_EQ(m_host.printed[0].paths, paths);
  EXPECT_EQ(m_host.previewed[0].paths, paths);
}

TEST_F(ResultBar, EmptyFolderPrintsARequestWithModeOneAndNoPath) {
  auto bar = MakeBar();
  // The folder does not even exist here, yet the host must still get one request, with an empty
  // list.
  bar->OnPrintResults();
  ASSERT_EQ(m_host.printed.size(), 1u);
  EXPECT_EQ(m_host.printed[0].mode, 1);
  EXPECT_TRUE(m_host.printed[0].paths.isEmpty());
}

TEST_F(ResultBar, FailedWriteShowsNoSuccessAndListsNothing) {
  QFile blocker(m_dir);  // "HairResult" is a file, not a folder
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // With a colour set the host renders successfully, so the add can fail only at the write.
  m_host.colors = {Qt::red};
  auto bar = MakeBar();
  EXPECT_FALSE(bar->AddActiveComposition());
  ASSERT_TRUE(bar->GetThumbView()->WaitForLoader(10000));
  EXPECT_EQ(bar->GetThumbView()->GetItemCount(), 0);
  EXPECT_TRUE(m_prompts.Shown("保存失败"));
  EXPECT_FALSE(m_prompts.Shown("保存成功"));
}

TEST_F(ResultBar, SaveCopyReportsSuccessOnlyWhenWritten) {
  m_host.colors = {Qt::red};
  auto bar = MakeBar();
  ASSERT_TRUE(bar->AddActiveComposition());
  CHairResultThumbView* list = bar->GetThumbView();
  ASSERT_TRUE(list->WaitForLoader(10000));
  struct Case {
    const char* label;
    QString target;
    int type;
    bool written;
    QString why;  // after "保存失败" when not written: the file and the reason
  };
  const Case cases[] = {
      {"png", m_tmp.filePath("copy.png"), CXIMAGE_TYPE_PNG, true, {}},
      {"missing folder", m_tmp.filePath("no/such/dir/copy.png"), CXIMAGE_TYPE_PNG, false,
       "Cannot create the file " + m_tmp.filePath("no/such/dir/copy.png") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Drops the earlier records, so the count of one below belongs to this case alone.
    m_prompts.prompts.clear();
    m_host.savePath = c.target;
    m_host.saveType = c.type;
    list->SetClickedItem(0);
    bar->OnSaveResult();
    EXPECT_EQ(QFileInfo(c.target).isFile(), c.written);
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_EQ(m_prompts.Messages()[0], c.written ? std::string("保存成功") : "保存失败\r\n" + c.why.toStdString());
  }
  // No clicked item: nothing asked, nothing shown.
  m_prompts.prompts.clear();
  // The host still holds the last case's path and would answer the file dialog, so a save that
  // went ahead without a clicked item would end in a message and be noticed.
  list->SetClickedItem(-1);
  bar->OnSaveResult();
  EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_F(ResultBar, SaveShowsTheWaitCursorOnlyWhileWriting) {
  // Notes whether the wait cursor is up when a message shows.
  class CursorPrompts : public pel::ScriptedPrompts {
  public:
    // Notes the cursor before handing over to the base class, which still records the message and
    // answers it.
    int messageBox(const std::string& text, const std::string& caption, unsigned type) override {
      waitCursor = QGuiApplication::overrideCursor() != nullptr;
      return pel::ScriptedPrompts::messageBox(text, caption, type);
    }
    // Starts as true, so the check for false below also proves that a message was shown at all.
    bool waitCursor = true;
  } prompts;
  pel::setPrompts(&prompts);
  m_host.colors = {Qt::red};
  auto bar = MakeBar();
  ASSERT_TRUE(bar->AddActiveComposition());
  ASSERT_TRUE(bar->GetThumbView()->WaitForLoader(10000));
  m_host.savePath = m_tmp.filePath("copy.png");
  m_host.saveType = CXIMAGE_TYPE_PNG;
  // Set to true beforehand for the same reason: only a call of the host's file dialog can turn it
  // false.
  m_host.waitCursorAtPrompt = true;
  bar->GetThumbView()->SetClickedItem(0);
  bar->OnSaveResult();
  EXPECT_TRUE(QFileInfo(m_tmp.filePath("copy.png")).isFile());
  EXPECT_FALSE(m_host.waitCursorAtPrompt);
  EXPECT_FALSE(prompts.waitCursor);
  // Qt keeps override cursors on a stack; null means that each one set during the save was also
  // restored.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The local service dies with this test, so the fixture's goes back in first; the bar, destroyed
  // after this line, then finds a live one.
  pel::setPrompts(&m_prompts.prompts);
}

TEST_F(ResultBar, ClearAllAsksAndKeepsTheListTrueWhenAFileStays) {
  m_host.colors = {Qt::red, Qt::green, Qt::blue};
  auto bar = MakeBar();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bar->AddActiveComposition());
  CHairResultThumbView* list = bar->GetThumbView();
  ASSERT_TRUE(list->WaitForLoader(10000));
  const QStringList paths = list->Folder().GetPaths();
  // A folder with something in it takes the file's place under the same name. Removing it as a
  // file fails whatever rights the test runs with, which a read-only file would not ensure.
  ASSERT_TRUE(QFile::remove(paths[2]));
  ASSERT_TRUE(QDir().mkpath(paths[2] + "/inside"));

  // "No" keeps everything.
  m_prompts.prompts.push({pel::IDNO});
  bar->OnClearAllResults();
  EXPECT_EQ(list->Folder().GetCount(), 3);
  ASSERT_FALSE(m_prompts.Messages().empty());
  EXPECT_EQ(m_prompts.Messages()[0], "真的要删除所有发型结果图片吗?");

  m_prompts.prompts.clear();
  m_prompts.prompts.push({pel::IDYES});
  bar->OnClearAllResults();
  ASSERT_TRUE(list->WaitForLoader(10000));
  // The list must follow what is left on the disk: the two deleted results go, and the path that
  // could not be removed stays listed.
  EXPECT_EQ(list->Folder().GetPaths(), QStringList{paths[2]});
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_FALSE(QFileInfo::exists(paths[0]));
  EXPECT_FALSE(QFileInfo::exists(paths[1]));
  EXPECT_EQ(m_prompts.Messages().size(), 2u);  // the question, then the file that stayed
}

TEST_F(ResultBar, DeleteRemovesTheClickedResultWithoutAsking) {
  m_host.colors = {Qt::red, Qt::blue};
  auto bar = MakeBar();
  ASSERT_TRUE(bar->AddActiveComposition());
  ASSERT_TRUE(bar->AddActiveComposition());
  CHairResultThumbView* list = bar->GetThumbView();
  ASSERT_TRUE(list->WaitForLoader(10000));
  const QStringList paths = list->Folder().GetPaths();
  // Delete and open act on the clicked item, so it is set by hand in place of a mouse click.
  list->SetClickedItem(0);
  list->OnDelete();
  ASSERT_TRUE(list->WaitForLoader(10000));
  EXPECT_TRUE(m_prompts.Messages().empty());
  EXPECT_FALSE(QFileInfo::exists(paths[0]));
  EXPECT_EQ(list->Folder().GetPaths(), QStringList{paths[1]});
  // The indexes move up after a delete: the former second result is now cell 0.
  EXPECT_EQ(list->GetCellImage(0).pixelColor(45, 40), QColor(Qt::blue));
  // Open goes to the design template with the clicked result's path.
  list->SetClickedItem(0);
  bar->OnOpenResult();
  EXPECT_EQ(m_host.opened, QStringList{paths[1]});
}

TEST_F(ResultBar, RestartsDuringALoadEndWithOneCompleteList) {
  m_host.colors = {Qt::red, Qt::blue, Qt::green};
  auto bar = MakeBar();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(bar->AddActiveComposition());
  CHairResultThumbView* list = bar->GetThumbView();
  // Restarts with no wait between them, so a load may still be running when the next begins. Cells
  // left over from an abandoned load would push the count above 6.
  for (int i = 0; i < 5; ++i) list->StartLoadThread();
  ASSERT_TRUE(list->WaitForLoader(10000));
  ASSERT_EQ(list->GetItemCount(), 6);
  const QColor expected[] = {Qt::red, Qt::blue, Qt::green};
  // The host goes round its three colours, so results 0 to 5 are red, blue, green, red, blue,
  // green; a cell in the wrong place shows up as a wrong colour.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list->GetCellImage(i).pixelColor(45, 40), expected[i % 3]) << i;
}

TEST(ResultCell, FitsTallAndWidePictures) {
  struct Case {
    int w, h;
    QRect box;  // where the picture lies in the 90 x 80 cell
  };
  // The picture keeps its proportions inside a margin of 2. For 50 x 100 the height becomes 76 and
  // the width 38, so left is (90 - 38) / 2 = 26. For 200 x 100 the width becomes 86 and the height
  // 43, so top is (80 - 43) / 2 = 18, rounded down.
  const Case cases[] = {
      {50, 100, QRect(26, 2, 38, 76)},   // tall: 76 high, centred across
      {200, 100, QRect(2, 18, 86, 43)},  // wide: 86 wide, centred down
      {100, 100, QRect(7, 2, 76, 76)},   // square: the tall rule
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    QImage picture(c.w, c.h, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The cell of a picture, and the cell read from a result file of it.
    const QString file = dir.filePath(QStringLiteral("%1x%2.bmp").arg(c.w).arg(c.h));
    ASSERT_TRUE(SolidPicture(Qt::red, c.w, c.h).Save(QFile::encodeName(file).toStdString(), CXIMAGE_TYPE_BMP));
    // Both ways to a cell must give the same picture box; BMP stores the colours without loss, so
    // the file's cell can be held to exact red too.
    const std::pair<const char*, QImage> cells[] = {{"picture", resultbar::MakeResultCell(picture)},
                                                    {"file", resultbar::LoadResultCell(file)}};
    for (const auto& [from, cell] : cells) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " from the " << from);
      ASSERT_EQ(cell.size(), QSize(90, 80));
      EXPECT_EQ(cell.pixelColor(0, 0), QColor(150, 150, 150));
      EXPECT_EQ(cell.pixelColor(1, 40), QColor(150, 150, 150));
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 90; ++x) {
          const bool inside = c.box.contains(x, y);
          const QColor px = cell.pixelColor(x, y);
          // ASSERT ends the test at the first wrong pixel, where EXPECT could report up to 7200 of
          // them for one cell.
          if (inside) ASSERT_EQ(px, QColor(Qt::red)) << x << "," << y;
          else ASSERT_NE(px, QColor(Qt::red)) << x << "," << y;
        }
    }
  }
  // A null image is the answer for input that gives no picture; the list's blank cells are
  // recognised by it.
  EXPECT_TRUE(resultbar::MakeResultCell(QImage()).isNull());
  EXPECT_TRUE(resultbar::LoadResultCell(dir.filePath(QStringLiteral("missing.bmp"))).isNull());
}

TEST_F(ResultBar, StripSplitsAtHalfWidthAndOpensOnlyValidHalves) {
  auto bar = MakeBar();
  bar->show();  // a hidden widget gets its resize events only when shown
  COtherHairThumbView* strip = bar->GetOtherView();
  // Integer halves: 139 gives two of 69 and leaves the last column to neither, 140 gives two of
  // 70, and 1 gives two of width 0.
  for (int w : {139, 140, 1}) {
    SCOPED_TRACE(w);
    strip->resize(w, 90);
    EXPECT_EQ(strip->GetFrameRect(0), QRect(0, 0, w / 2, 90));
    EXPECT_EQ(strip->GetFrameRect(1), QRect(w / 2, 0, w / 2, 90));
  }
  // The loop left the strip 1 wide, so the width is set again before the hit tests.
  strip->resize(140, 90);
  EXPECT_EQ(strip->HitTest(QPoint(10, 40)), -1);  // no side picture yet
  const CxImage back = SolidPicture(Qt::blue);
  // Only the back picture is given, so the right half (x from 70) can be hit while the left still
  // answers -1.
  bar->SetSideBackImages(nullptr, &back);
  EXPECT_EQ(strip->HitTest(QPoint(10, 40)), -1);
  EXPECT_EQ(strip->HitTest(QPoint(100, 40)), 1);
  const CxImage side = SolidPicture(Qt::red);
  bar->SetSideImage(side);
  bar->SetBackImage(back);
  EXPECT_EQ(strip->HitTest(QPoint(10, 40)), 0);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 40), QPointF(10, 40), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  // sendEvent delivers before it returns, so the host's count can be checked at once.
  QCoreApplication::sendEvent(strip, &dbl);
  EXPECT_EQ(m_host.previews, 1);
  // The strip draws both pictures.
  const QImage shot = strip->grab().toImage();
  // The centres of the two halves, 0 to 69 and 70 to 139.
  EXPECT_EQ(shot.pixelColor(35, 45), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(105, 45), QColor(Qt::blue));
}

TEST_F(ResultBar, EscapeInTheListReachesTheFrameAndDroppedFilesOpen) {
  auto bar = MakeBar();
  CHairResultThumbView* list = bar->GetThumbView();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &esc);
  EXPECT_EQ(m_host.escapes, 1);

  QMimeData data;
  // The files need not exist: the paths must reach the host unchanged and in order, and the fake
  // only notes them.
  data.setUrls({QUrl::fromLocalFile("/tmp/a.jpg"), QUrl::fromLocalFile("/tmp/b.png")});
  list->OpenDroppedFiles(data);
  EXPECT_EQ(m_host.openedImages, (QStringList{"/tmp/a.jpg", "/tmp/b.png"}));
}

TEST_F(ResultBar, ToolbarHasTheFiveCommands) {
  auto bar = MakeBar();
  QStringList tips;
  // Every action of the toolbar is compared, so an added, missing or moved one breaks the test.
  for (QAction* a : bar->GetToolBar()->actions()) tips << a->toolTip();
  EXPECT_EQ(tips, (QStringList{"打开", "保存", "打印", "打印预览", "清除所有图片"}));
}

}  // namespace

namespace {

// The names of the files opened in a folder from now on (inotify), the save's
// own temporary files left out.
class OpenedFiles {
public:
  explicit OpenedFiles(const QString& folder) {
    // Without IN_NONBLOCK the read in Take would wait for ever once the queue is empty; with it
    // the read fails and the loop ends.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch covers the folder's direct entries and reports openings for writing as well as
    // reading, hence the calls of Take that throw away a test's own writes.
    if (m_fd >= 0) m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
  }
  ~OpenedFiles() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool IsValid() const { return m_fd >= 0 && m_watch >= 0; }
  // The names opened since the last call, each once, in name order, joined by ", ".
  std::string Take() {
    QStringList names;
    // The events are used in place through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event without a name concerns the folder itself, for instance when it is listed, and
        // is left out.
        const QString name = e->len ? QFile::decodeName(e->name) : QString();
        if (!name.isEmpty() && !name.startsWith(QLatin1String(".~save-")) && !names.contains(name)) names << name;
        // Events vary in length: a 16-byte header, then the name padded with zeros. A name of 23
        // characters takes 32 bytes, so the next event starts 48 further on.
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    names.sort();
    return names.join(QLatin1String(", ")).toStdString();
  }

private:
  int m_fd = -1;
  int m_watch = -1;
};

std::string NameOf(const QString& path) { return QFileInfo(path).fileName().toStdString(); }

// A result file replaced by another picture under the same name.
void Rewrite(const QString& path, const QColor& color) {
  // 64 x 48 differs from the host's 120 x 90, so a rewritten result changes in file size as well
  // as in colour.
  const CxImage picture = SolidPicture(color, 64, 48);
  // A failed ASSERT leaves only this function; the calling test goes on and fails through its own
  // checks.
  ASSERT_TRUE(picture.Save(QFile::encodeName(path).toStdString(), CXIMAGE_TYPE_BMP));
}

TEST_F(ResultBar, AReloadReadsOnlyTheResultsThatAreNewOrChanged) {
  m_host.colors = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
  auto bar = MakeBar();
  CHairResultThumbView* list = bar->GetThumbView();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bar->AddActiveComposition());
  ASSERT_TRUE(list->WaitForLoader(10000));
  // Made only after the first three results are loaded, so their openings are not in the queue.
  OpenedFiles opened(m_dir);
  ASSERT_TRUE(opened.IsValid());

  // Adding a result reads the new file alone.
  ASSERT_TRUE(bar->AddActiveComposition());
  ASSERT_TRUE(list->WaitForLoader(10000));
  QStringList paths = list->Folder().GetPaths();
  ASSERT_EQ(paths.size(), 4);
  // The save's temporary name is filtered out, so the one name left is the new result's; any older
  // result read again would appear beside it.
  EXPECT_EQ(opened.Take(), NameOf(paths[3]));
  const QColor added[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->GetCellImage(i).pixelColor(45, 40), added[i]) << i;

  // A result changed since is read again, and shows its new picture.
  Rewrite(paths[1], Qt::magenta);
  opened.Take();  // the rewrite's own opening
  list->StartLoadThread();
  ASSERT_TRUE(list->WaitForLoader(10000));
  EXPECT_EQ(opened.Take(), NameOf(paths[1]));
  EXPECT_EQ(list->GetCellImage(1).pixelColor(45, 40), QColor(Qt::magenta));

  // A result damaged since becomes a blank cell in its place, and the others
  // keep theirs, in order; a deleted one takes its cell away.
  ASSERT_TRUE(QFile::resize(paths[2], 100));
  // Empties the queue, so the next Take tells only what the reload after the delete opened.
  opened.Take();
  list->SetClickedItem(0);
  list->OnDelete();
  ASSERT_TRUE(list->WaitForLoader(10000));
  EXPECT_EQ(opened.Take(), NameOf(paths[2]));
  // Former results 1, 2 and 3 are now cells 0, 1 and 2. The first and last keep their pictures
  // without being read again, although their indexes changed.
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetCellImage(0).pixelColor(45, 40), QColor(Qt::magenta));
  EXPECT_TRUE(list->GetCellImage(1).isNull());
  EXPECT_EQ(list->GetCellImage(2).pixelColor(45, 40), QColor(Qt::yellow));
}

TEST_F(ResultBar, TheFirstLoadShowsEveryResultInOrderAndADamagedOneBlank) {
  ASSERT_TRUE(QDir().mkpath(m_dir));
  const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
  QStringList names = {"2020_01_01_00_00_01.bmp", "2020_01_01_00_00_02.bmp", "2020_01_01_00_00_03.bmp",
                       "2020_01_01_00_00_04.bmp"};
  // Colours 0, 1 and 2 go to names 0, 1 and 3, which leaves the third name for the damaged file.
  for (int i = 0; i < 3; ++i) Rewrite(m_dir + u'/' + names[i == 2 ? 3 : i], colors[i]);
  // The third is a picture file cut short.
  Rewrite(m_dir + u'/' + names[2], Qt::black);
  // At three bytes a pixel the picture needs 64 x 48 x 3 = 9216 bytes, so 4000 keeps the header
  // but loses more than half of the rows.
  ASSERT_TRUE(QFile::resize(m_dir + u'/' + names[2], 4000));
  auto bar = MakeBar();
  CHairResultThumbView* list = bar->GetThumbView();
  // Checked without waiting, as the first load is done when the constructor returns; the damaged
  // file still counts as an item, so the one after it keeps its place.
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetCellImage(0).pixelColor(45, 40), QColor(Qt::red));
  EXPECT_EQ(list->GetCellImage(1).pixelColor(45, 40), QColor(Qt::green));
  EXPECT_TRUE(list->GetCellImage(2).isNull());
  EXPECT_EQ(list->GetCellImage(3).pixelColor(45, 40), QColor(Qt::blue));
  // The damaged file's cell is the blank frame on screen too.
  bar->show();
  QCoreApplication::processEvents();
  const QImage shot = list->viewport()->grab().toImage();
  const QRect r = list->visualRect(list->model()->index(2, 0));
  EXPECT_EQ(shot.pixelColor(r.center().x(), r.top() + 40), QColor(Qt::white));
}

}  // namespace
