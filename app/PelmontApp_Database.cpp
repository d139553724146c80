// CPelmontApp: the commands on the two databases: backup and restore of the
// hair library and of the customer database, and adding a hairstyle from
// pictures.
//
// Backup writes a consistent copy through a temporary file renamed over the
// chosen file, and never over the live file. Restore checks the chosen file
// (SQLite header, tables and columns, integrity) before it replaces the live
// database in one step, with the store closed and the hairstyle loader
// stopped; a foreign or damaged file leaves the live database as it was.
#include "app/PelmontApp.h"

#include "app/AppConfig.h"
#include "app/CustomerPages.h"
#include "app/HairLibraryPage.h"
#include "app/MainFrm.h"
#include "common/Resource.h"
#include "framework/Prompt.h"
#include "imagekit/CxImage.h"
#include "panels/customer/CustomerDialogs.h"
#include "panels/customer/CustomerWnd.h"
#include "panels/hairlib/HairLibWnd.h"
#include "panels/hairlib/HairThumbView.h"
#include "store/DbFiles.h"
#include "store/LibraryCollection.h"
#include "store/LibraryStore.h"
#include "workspace/HandOverHost.h"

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

void RefreshHairList() {
  if (CHairLibWnd* page = GetHairLibraryPage()) page->RefreshHairList();
}

void RefreshCustomerPage() {
  if (CCustomerWnd* page = GetCustomerPage()) page->RefreshCustomers();
}

std::string LivePath(bool hair) {
  return (hair ? g_appConfig.GetHairLibraryPath() : g_appConfig.GetCustomerLibraryPath()).toStdString();
}
}  // namespace

// private
void CPelmontApp::RegisterDatabaseCommands() {
  OnCommand(ID_BACKUP_HAIR_LIBRARY, [this] { OnBackupHairLibrary(); });
  OnCommand(ID_RESTORE_HAIR_LIBRARY, [this] { OnRestoreHairLibrary(); });
  OnCommand(ID_BACKUP_DATABASE, [this] { OnBackupDatabase(); });
  OnCommand(ID_RESTORE_DATABASE, [this] { OnRestoreDatabase(); });
  OnCommand(ID_ADD_HAIR, [this] { OnAddHair(); });
}

void CPelmontApp::OnBackupHairLibrary() { BackupStore(true); }
void CPelmontApp::OnBackupDatabase() { BackupStore(false); }
void CPelmontApp::OnRestoreHairLibrary() { RestoreStore(true); }
void CPelmontApp::OnRestoreDatabase() { RestoreStore(false); }

// private
void CPelmontApp::BackupStore(bool hair) {
  pel::FileDialogRequest req;
  req.open = false;
  req.title = "Save As";
  req.filter = DatabaseFilter();
  req.defaultExt = "mdb";
  if (!pel::prompts().fileDialog(req) || req.path.empty()) return;
  StopAutoHair();
  // The copy is a consistent snapshot of the open database: the store stays open.
  std::string error;
  const bool ok = pel::BackupDatabase(LivePath(hair), req.path, &error);
  pel::MessageBox(ok ? kBackupOk : kBackupFailed);
}

// private
void CPelmontApp::RestoreStore(bool hair) {
  if (pel::MessageBox(kAskRestore, pel::MB_YESNO) != pel::IDYES) return;
  pel::FileDialogRequest req;
  req.open = true;
  req.title = "Open";
  req.filter = DatabaseFilter();
  if (!pel::prompts().fileDialog(req) || req.path.empty()) return;
  StopAutoHair();
  const std::string live = LivePath(hair);
  std::string error;
  bool ok = false;
  if (hair) {
    // The loader reads the library from its own thread: it ends before the store goes.
    StopHairLoader();
    CLibraryCollection::Clear();
    m_pHairLibrary = nullptr;
    ok = pel::RestoreDatabase(live, req.path, pel::DbKind::HairLibrary, &error);
    pel::MessageBox(ok ? kRestoreOk : kRestoreFailed);
    OpenHairLibrary();
    RefreshHairList();
  } else {
    CCustomerLibCollection::Clear();
    m_pCustomerLibrary = nullptr;
    ok = pel::RestoreDatabase(live, req.path, pel::DbKind::Customers, &error);
    OpenCustomerLibrary();
    RefreshCustomerPage();
    pel::MessageBox(ok ? kRestoreOk : kRestoreFailed);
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
  if (!StoreHairImageWithSideAndBack(&set, &front, &dialog.m_imageSide, &dialog.m_imageBack)) {
    pel::MessageBox("The hairstyle could not be stored.");
    return;
  }
  pel::MessageBox(kAddHairOk);
  RefreshHairList();
}
