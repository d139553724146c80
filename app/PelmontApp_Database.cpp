// CPelmontApp: the commands on the two databases: backup and restore of the
// hair library and of the customer database, and adding a hairstyle from
// pictures.
//
// Backup writes a consistent copy through a temporary file renamed over the
// chosen file, and never over the live file. Restore checks the chosen file
// (SQLite header, schema, integrity, ids, and that every stored picture can be
// read) before it replaces the live database in one step, with the store
// closed and the hairstyle loader stopped; a foreign or damaged file leaves
// the live database as it was.
#include "app/PelmontApp.h"

#include "app/AppConfig.h"
#include "app/CustomerPages.h"
#include "app/HairLibraryPage.h"
#include "app/LibraryImport.h"
#include "app/MainFrm.h"
#include "common/ProgressWnd.h"
#include "common/Resource.h"
#include "framework/Prompt.h"
#include "framework/Script.h"
#include "imagekit/CxImage.h"
#include "panels/customer/CustomerDialogs.h"
#include "panels/customer/CustomerWnd.h"
#include "panels/hairlib/HairLibWnd.h"
#include "panels/hairlib/HairThumbView.h"
#include "store/DbFiles.h"
#include "store/LibraryCollection.h"
#include "store/LibraryStore.h"
#include "store/Stream.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QStandardPaths>

#include <set>
#include <vector>
#include "workspace/HandOverHost.h"
#include "store/StoreError.h"

namespace {
enum : UINT {
  ID_IMPORT_HAIR_LIBRARY = 33032,
  ID_ADD_HAIR = 33036,
  ID_BACKUP_HAIR_LIBRARY = 33048,
  ID_RESTORE_HAIR_LIBRARY = 33049,
  ID_BACKUP_DATABASE = 33071,
  ID_RESTORE_DATABASE = 33072,
};

constexpr const char* kBackupOk = "Backup successfully";
constexpr const char* kBackupFailed = "Backup failed";
constexpr const char* kRestoreOk = "Restore successfully";
constexpr const char* kRestoreFailed = "Restore failed";
constexpr const char* kAskRestore =
    "Current database will be replaced if you restore the database.It's strongly recommended that backup the "
    "database firstly.Do you really want to restore the database?";
constexpr const char* kAddHairOk = "Import successfully";

// "Database file(*.mdb) |*.mdb||" as the prompt service takes a filter.
std::string DatabaseFilter() {
  static constexpr char kFilter[] = "Database file(*.mdb) \0*.mdb\0";
  return std::string(kFilter, sizeof kFilter);  // with the closing NUL of the list
}

// Automatic browsing reads the hair library: it stops before a database is copied.
void StopAutoHair() {
  if (CMainFrame* frame = GetMainFrame()) frame->m_bAutoHair = FALSE;
}

void StopHairLoader() {
  if (CHairLibWnd* page = GetHairLibraryPage()) page->Thumbnails()->StopLoadThread();
}

// The customer pictures' loader reads the customer database from its own
// thread, and its cells show the pictures of the file it read.
void StopCustomerLoader() {
  if (CCustomerWnd* page = GetCustomerPage()) page->Thumbnails()->StopLoadThread();
}

void RefreshHairList() {
  if (CHairLibWnd* page = GetHairLibraryPage()) page->RefreshHairList();
}

void RefreshCustomerPage() {
  if (CCustomerWnd* page = GetCustomerPage()) page->RefreshCustomers();
}

// The script's hand on the next progress window: see "progressclose".
class CloseNextProgress : public QObject {
public:
  explicit CloseNextProgress(QWidget* main) : m_main(main) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_main && event->type() == QEvent::Paint && !m_painted && m_progress && m_progress->HasWindow()) {
      m_painted = true;
      pel::trace("progress", "painted");
    }
    return false;
  }

private:
  void Tick() {
    if (!m_main) return deleteLater();
    if (!m_progress) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<CProgressWnd*>(w); progress && progress->isVisible() && progress->HasWindow()) {
          m_progress = progress;
          m_main->installEventFilter(this);
          progress->GetCancelButton()->click();
          pel::trace("progress", "closed");
          break;
        }
      return;
    }
    if (m_progress->HasWindow()) {
      if (!m_shownAgain && m_progress->isVisible()) {
        m_shownAgain = true;
        pel::trace("progress", "shown");
      }
      m_main->update();
      return;
    }
    m_timer.stop();
    m_main->removeEventFilter(this);
    deleteLater();
  }

  QPointer<QWidget> m_main;
  QPointer<CProgressWnd> m_progress;
  QTimer m_timer;
  bool m_painted = false;
  bool m_shownAgain = false;
};

std::string LivePath(pel::DbKind kind) {
  return (kind == pel::DbKind::HairLibrary ? g_appConfig.GetHairLibraryPath() : g_appConfig.GetCustomerLibraryPath())
      .toStdString();
}
}  // namespace

// private
void CPelmontApp::RegisterDatabaseCommands() {
  OnCommand(ID_BACKUP_HAIR_LIBRARY, [this] { OnBackupHairLibrary(); });
  OnCommand(ID_RESTORE_HAIR_LIBRARY, [this] { OnRestoreHairLibrary(); });
  OnCommand(ID_BACKUP_DATABASE, [this] { OnBackupDatabase(); });
  OnCommand(ID_RESTORE_DATABASE, [this] { OnRestoreDatabase(); });
  OnCommand(ID_ADD_HAIR, [this] { OnAddHair(); });
  OnCommand(ID_IMPORT_HAIR_LIBRARY, [this] { OnImportHairLibrary(); });
  // "progressclose": presses "Close" on the next progress window as soon as it
  // shows (traced "progress\tclosed"), then traces "progress\tpainted" once the
  // main window has been painted while that window's work went on, and
  // "progress\tshown" once the window shows again.
  pel::AddScriptAction(QStringLiteral("progressclose"), [this](const QString&, QString&) {
    new CloseNextProgress(m_pMainWnd);
    return true;
  });
}

void CPelmontApp::OnBackupHairLibrary() { BackupStore(pel::DbKind::HairLibrary); }
void CPelmontApp::OnBackupDatabase() { BackupStore(pel::DbKind::Customers); }
void CPelmontApp::OnRestoreHairLibrary() { RestoreStore(pel::DbKind::HairLibrary); }
void CPelmontApp::OnRestoreDatabase() { RestoreStore(pel::DbKind::Customers); }

// private
void CPelmontApp::BackupStore(pel::DbKind kind) {
  pel::FileDialogRequest req;
  req.open = false;
  req.title = "Save As";
  req.filter = DatabaseFilter();
  req.defaultExt = "mdb";
  if (!pel::prompts().fileDialog(req) || req.path.empty()) return;
  StopAutoHair();
  // The copy is a consistent snapshot of the open database: the store stays open.
  // Neither live database (nor its journals, nor a link to one) may become the copy.
  const pel::DbKind other = kind == pel::DbKind::HairLibrary ? pel::DbKind::Customers : pel::DbKind::HairLibrary;
  std::string error;
  const bool ok = pel::BackupDatabase(LivePath(kind), req.path, &error, {LivePath(other)});
  pel::MessageBox(ok ? kBackupOk : std::string(kBackupFailed) + ": " + error);
}

// private
void CPelmontApp::RestoreStore(pel::DbKind kind) {
  if (pel::MessageBox(kAskRestore, pel::MB_YESNO) != pel::IDYES) return;
  pel::FileDialogRequest req;
  req.open = true;
  req.title = "Open";
  req.filter = DatabaseFilter();
  if (!pel::prompts().fileDialog(req) || req.path.empty()) return;
  StopAutoHair();
  const std::string live = LivePath(kind);
  std::string error;
  bool ok = false;
  if (kind == pel::DbKind::HairLibrary) {
    // The loader reads the library from its own thread: it ends before the store goes.
    StopHairLoader();
    CLibraryCollection::Clear();
    m_pHairLibrary = nullptr;
    ok = pel::RestoreDatabase(live, req.path, pel::DbKind::HairLibrary, &error, pel::IsStoredPictureReadable);
    pel::MessageBox(ok ? kRestoreOk : std::string(kRestoreFailed) + ": " + error);
    OpenHairLibrary();
    RefreshHairList();
  } else {
    StopCustomerLoader();
    CCustomerLibCollection::Clear();
    m_pCustomerLibrary = nullptr;
    ok = pel::RestoreDatabase(live, req.path, pel::DbKind::Customers, &error, pel::IsStoredPictureReadable);
    OpenCustomerLibrary();
    RefreshCustomerPage();
    pel::MessageBox(ok ? kRestoreOk : std::string(kRestoreFailed) + ": " + error);
  }
}

void CPelmontApp::OnAddHair() {
  CDlgAddHairToLib dialog(m_pMainWnd, [this](QString& path) {
    int type = -1;
    return PromptForImageFileName(path, 0, 0, true, &type);
  });
  if (dialog.exec() != QDialog::Accepted || !dialog.m_imageFront.IsValid()) return;
  CSymbolInfo info;
  if (CMainFrame* frame = GetMainFrame()) frame->GetLibraryFilter(info);
  CxImage front(dialog.m_imageFront);
  info.ImageType = pel::HairRecordImageType(front);
  front.SetType(info.ImageType);  // the stored picture is of the type the record names
  CLibraryStoreNameSet set;
  CLibraryStoreSymbol record;
  record.Info = info;
  set.PushBackRecord(record);
  if (!StoreNewHairstyle(&set, &front, nullptr, &dialog.m_imageSide, &dialog.m_imageBack)) {
    pel::MessageBox("The hairstyle could not be stored.");
    return;
  }
  pel::MessageBox(kAddHairOk);
  RefreshHairList();
}

namespace {
constexpr const char* kAskImport = "Do you really want to import new hair library?";
constexpr const char* kNoLibraryToImportInto =
    "No hair library is open, so the hairstyles cannot be imported. Restore or restart the program with its "
    "hair library, then import again.";
constexpr const char* kNoHair = "No hair image is found in the hair library!";

// "数据库 文件 (*.mdb) |*.mdb||" as the prompt service takes a filter.
std::string ImportFilter() {
  static constexpr char kFilter[] = "数据库 文件 (*.mdb) \0*.mdb\0";
  return std::string(kFilter, sizeof kFilter);
}

// An Access database file (the Jet or ACE engine's signature at byte 4).
bool IsAccessFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(20);
  return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

}  // namespace

void CPelmontApp::OnImportHairLibrary() {
  if (pel::MessageBox(kAskImport, pel::MB_YESNO) != pel::IDYES) return;
  pel::FileDialogRequest req;
  req.open = true;
  req.title = "Open";
  req.filter = ImportFilter();
  if (!pel::prompts().fileDialog(req) || req.path.empty()) return;
  if (!m_pHairLibrary) {
    pel::MessageBox(kNoLibraryToImportInto);
    return;
  }
  StopAutoHair();
  const std::string path = req.path;
  if (IsAccessFile(path)) {
    // The hairstyle pictures of such a file are kept in a form this program cannot read.
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
      pel::MessageBox("The file " + path + " is an Access database. Reading it needs the mdbtools package, "
                      "which is not installed.");
    else
      pel::MessageBox("The file " + path + " is an Access database; its hairstyle pictures cannot be imported. "
                      "Import a hair library of this program instead.");
    return;
  }
  // The store appends ".mdb" itself: only a name that ends in it can be opened.
  const std::string suffix = ".mdb";
  const bool named = path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (!named) {
    pel::MessageBox("Cannot open library " + path + ".\r\nThe name of a hair library ends in .mdb.");
    pel::MessageBox(kNoHair);
    return;
  }
  // A damaged or foreign file is refused before anything of it is read, by the
  // same check as a restore's.
  if (std::string error; !pel::CheckSourceDatabase(path, pel::DbKind::HairLibrary, &error)) {
    pel::MessageBox("The file " + path + " cannot be imported: " + error);
    return;
  }
  CLibraryDb source;
  std::vector<pel::LibrarySetPtr> entries;
  if (source.AttachReadOnly(path.substr(0, path.size() - suffix.size()))) source.Find(CSymbolInfo{}, entries);
  if (entries.empty()) {
    pel::MessageBox(kNoHair);
    return;
  }
  StopHairLoader();
  pel::ImportOutcome outcome;
  {
    // Modal: no other command (a restore, quitting) runs while the pump keeps the screen up to date.
    CProgressWnd progress(m_pMainWnd, QStringLiteral("Hairstyle Softare"), QStringLiteral("Importing,Please waiting..."),
                          QString(), 36, true);
    progress.SetRange(0, 100, 1);
    progress.PeekAndPump();
    // The import runs on a worker; this thread repaints the window every
    // kRepaint, also while a commit waits for the disk. "Close" hides the
    // progress window only: the import goes on to its end, the window shows
    // again at the next position, and the other windows go on being painted
    // until the import has ended (input stays with the progress window).
    constexpr int kRepaint = 30;
    int shown = -1;
    outcome = pel::ImportHairstylesReporting(*m_pHairLibrary, entries, kRepaint, [&](int done, int total) {
      if (done != shown) {
        shown = done;
        progress.SetPos(done * 100 / total);
      }
      // A cancelled window no longer pumps: the events go on here.
      if (progress.Cancelled())
        QCoreApplication::processEvents();
      else
        progress.PeekAndPump();
    });
    progress.DestroyWindow();
  }
  m_pHairLibrary->ReRead();
  RefreshHairList();
  if (!outcome.error.empty())
    pel::MessageBox(outcome.error);
  else if (outcome.leftOut.empty())
    pel::MessageBox("Import successfully,import" + std::to_string(outcome.stored) + "Hairs");
  else
    pel::MessageBox("Import successfully,import" + std::to_string(outcome.stored) + "Hairs\r\n" +
                    pel::LeftOutText(outcome.leftOut));
}
