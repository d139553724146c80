#pragma once
// CPelmontApp: the application object (the one instance is theApp). It runs
// the start-up sequence, owns the five document templates, reads the profile
// settings that several windows share, and offers the services other parts
// call to open pictures and ask for picture file names.
#include "framework/WinApp.h"
#include "base/WinTypes.h"
#include "imagekit/CxImage.h"
#include "ruvex/DiagramClipboardHandler.h"
#include "store/DbFiles.h"

#include <QString>

class CMultiDocTemplate;
class CDocument;
class CxImage;
class CLibraryDb;
class CCustomerStoreDB;
class CLibraryStoreNameSet;
class CCustomerStoreNameSet;

// The text tool's settings, one record for every design window: the image
// kit's text record (text of at most kMaxText characters, font face, height,
// weight, italic and underline, text colour, alignment, background flag,
// colour and opacity 0..1, outline width, round radius in percent) and the
// font's character set, which the profile keeps but drawing does not use.
struct CTextToolInfo : CxImage::tagCxTextInfo {
  static constexpr int kMaxText = 4095;
  BYTE charSet = 238;
};

class CPelmontApp : public CWinApp {
public:
  CPelmontApp();

  bool InitInstance() override;
  int ExitInstance() override;
  // Command-line files and "open" lines of the test script open in a design window.
  CDocument* OpenDocumentFile(const QString& path) override;

  // --- services
  // Opens path in a design window when its ending names a picture type
  // (neither unknown nor video); repaints the main window in every case.
  void OpenImageFile(const QString& path);
  // The picture file dialog over the file-type table. fileName is the start
  // name in and the chosen path out; type (may be null) is the start type in
  // and the chosen filter row's type out (-1 for all types). True on OK.
  bool PromptForImageFileName(QString& fileName, UINT nIDSTitle, DWORD flags, bool bOpenFileDialog, int* type);

  // --- hair-library and customer-store services
  // Stores the main picture (in its own type; PNG when that type cannot be
  // written) and an 80-pixel-wide PNG thumbnail of a hairstyle. False when
  // nothing was stored (no library open, encoding or database failure).
  bool StoreHairImage(CLibraryStoreNameSet* set, CxImage* image);
  // A new hairstyle with its thumbnail (stored as JPEG; made as StoreHairImage
  // does when null or empty) and its side and back pictures (each when valid),
  // all in one store operation: it lands whole or not at all. With error the
  // reason for nothing stored goes there; without it a database failure is shown.
  bool StoreNewHairstyle(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb, CxImage* side, CxImage* back,
                         std::string* error = nullptr);
  // Deletes the hairstyle and refreshes the hair-library list; false when it could not be deleted.
  bool DeleteHairRecord(const CLibraryStoreNameSet* set);
  int AddCustomerImage(CCustomerStoreNameSet* set, CxImage* image);
  int AddHistoryImage(CCustomerStoreNameSet* set, CxImage* image);
  void StoreCustomer(CCustomerStoreNameSet* set);

  // --- the file-type table (the first row with the type wins)
  static BOOL CanWriteType(int type);
  static QString GetExtFromType(int type);
  static QString GetDescFromType(int type);
  // Dialog filter: "desc\0wildcard\0" per readable (open) or writable row, then a closing "\0".
  static std::string GetFileTypes(bool bOpen);
  static int GetIndexFromType(int type, bool bOpen);
  static int GetTypeFromIndex(int index, bool bOpen);

  // --- start-up steps that later parts fill in
  // Shows a start-up step's text (on the splash once it exists; traced as "status").
  void ShowStartupStatus(const char* text);
  // Reads the profile sections "TextTool", "Options" and "Screen".
  void LoadProfileSettings();
  // Keeps the text tool's settings (what the text dialog confirmed) in the
  // profile section "TextTool", under the keys LoadProfileSettings reads.
  void WriteTextToolProfile();

  // Activates the first child window titled title, starting at the current
  // child and going down the window stack; opens a new document of tmpl when
  // it has none open. Nothing happens when no window has the title.
  void ActivateByTitle(CMultiDocTemplate* tmpl, const QString& title);

  CMultiDocTemplate* m_pProcessTemplate = nullptr;
  CMultiDocTemplate* m_pThumbTemplate = nullptr;
  CMultiDocTemplate* m_pVideoTemplate = nullptr;
  CMultiDocTemplate* m_pReportTemplate = nullptr;
  CMultiDocTemplate* m_pCustomerTemplate = nullptr;
  // The one clipboard of every page-layout document.
  CDiagramClipboardHandler m_clipboardHandler;
  int m_nNewImageCount = 1;
  int m_nJpegQuality = 90;
  CTextToolInfo m_textInfo;
  // The open stores (also listed in the store collections, which own them).
  // Replaced only by the database commands; never null after start-up.
  CLibraryDb* m_pHairLibrary = nullptr;
  CCustomerStoreDB* m_pCustomerLibrary = nullptr;

  // --- the database commands (PelmontApp_Database.cpp)
  void OnBackupHairLibrary();
  void OnRestoreHairLibrary();
  void OnBackupDatabase();
  void OnRestoreDatabase();
  void OnAddHair();
  // Adds every hairstyle of another hair-library file to the open library,
  // under a modal progress window.
  void OnImportHairLibrary();
  // Opens the store over its file as at start-up (m_pHairLibrary, m_pCustomerLibrary).
  void OpenHairLibrary() { OpenStores(pel::DbKind::HairLibrary); }
  void OpenCustomerLibrary() { OpenStores(pel::DbKind::Customers); }

private:
  void RegisterDatabaseCommands();
  void BackupStore(pel::DbKind kind);
  void RestoreStore(pel::DbKind kind);
  void CreateDocTemplates();
  void OpenStores(pel::DbKind kind);
  void CreateSplash();
  void RemoveSplash();
  bool ProcessShellCommand();
  void OnFileNew();
  void OnFileOpen();
  void OnAppAbout();

  bool m_bFirstNew = true;
};

extern CPelmontApp theApp;

// Title of the image-explorer window.
inline constexpr const char* kImagePreviewTitle = "Image Preview";
