#pragma once
// CWinApp: the application object. It owns the document templates, knows the
// main window, keeps the profile (a QSettings store) with the recent-file list,
// and is the last target of the command route.
//
// AfxWinMain runs the program: QApplication, prompt service, InitInstance, the
// event loop (and the test script when PELMONT_SCRIPT is set), ExitInstance.
#include "framework/CmdTarget.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class CMultiDocTemplate;
class CMDIFrameWnd;
class CDocument;

class CWinApp : public CCmdTarget {
public:
  // appName: the application part of the profile's name ("Velmora").
  explicit CWinApp(const QString& appName);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start-up; false ends the program with m_nInitFailureCode.
  virtual bool InitInstance() { return true; }
  // After the event loop (or a failed start-up); returns the exit code.
  virtual int ExitInstance() { return m_nExitCode; }

  // --- templates and documents
  // Takes ownership; templates keep the order in which they were added.
  void AddDocTemplate(CMultiDocTemplate* tmpl);
  std::vector<CMultiDocTemplate*> GetDocTemplates() const;
  // Opens path in the first template (programs override to pick one).
  virtual CDocument* OpenDocumentFile(const QString& path);
  // Closes every document of every template without asking.
  void CloseAllDocuments(bool bEndSession);
  // The framework's New: a new document of the first template.
  void OnFileNew();

  // --- profile
  // Organisation part of the profile ("Pelmont200607").
  void SetRegistryKey(const QString& key);
  // Loads the recent-file list (nMaxMRU entries).
  void LoadStdProfileSettings(int nMaxMRU = 4);
  int GetProfileInt(const QString& section, const QString& entry, int nDefault) const;
  QString GetProfileString(const QString& section, const QString& entry, const QString& def = {}) const;
  void WriteProfileInt(const QString& section, const QString& entry, int value) const;
  void WriteProfileString(const QString& section, const QString& entry, const QString& value) const;
  QString GetRegistryKey() const { return m_strRegistryKey; }
  QString GetAppName() const { return m_strAppName; }

  // --- recent files (group "Recent File List", keys File1..FileN)
  void AddToRecentFileList(const QString& path);
  const QStringList& GetRecentFiles() const { return m_recentFiles; }
  int GetMaxRecentFiles() const { return m_nMaxMRU; }

  // The main window (not owned until AfxWinMain takes it over at the end).
  CMDIFrameWnd* m_pMainWnd = nullptr;
  // Exit code when InitInstance fails (1: the COM library did not start; 2: other failures).
  int m_nInitFailureCode = 2;
  // Exit code of a normal run.
  int m_nExitCode = 0;
  // How the main window is first shown: 1 normal, 3 maximised.
  int m_nCmdShow = 1;

private:
  void saveRecentFiles() const;

  QString m_strAppName;
  QString m_strRegistryKey;
  std::vector<std::unique_ptr<CMultiDocTemplate>> m_templates;
  QStringList m_recentFiles;
  int m_nMaxMRU = 0;
};

// The one application object, or null before it exists.
CWinApp* AfxGetApp();

// Runs the program around app; returns the process exit code.
int AfxWinMain(CWinApp& app, int argc, char** argv);

// Command-line arguments after Qt took its own (valid inside AfxWinMain).
QStringList AfxGetCommandLineArgs();
