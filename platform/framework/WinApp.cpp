/*
 * Holds the application object and carries the program from start-up to its exit code. The
 * constructor makes the object reachable through AfxGetApp and binds the recent-file and exit
 * commands. AfxWinMain installs a prompt service before InitInstance, so start-up can already
 * prompt, then runs the event loop and takes everything down. Profile methods open the settings
 * under m_strRegistryKey and m_strAppName on each call, so SetRegistryKey has to come before them.
 */
#include "framework/WinApp.h"

#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FrameworkIds.h"
#include "framework/MDIFrameWnd.h"
#include "framework/QtPrompts.h"
#include "framework/Script.h"
#include "framework/ScriptedPrompts.h"

#include <QApplication>
#include <QSettings>

#include <cstdlib>

namespace {
CWinApp* g_pApp = nullptr;
QStringList g_args;
constexpr const char* kRecentGroup = "Recent File List";
}  // namespace

CWinApp* AfxGetApp() { return g_pApp; }
QStringList AfxGetCommandLineArgs() { return g_args; }

CWinApp::CWinApp(const QString& appName) : m_strAppName(appName) {
  g_pApp = this;
  // The id's distance from ID_FILE_MRU_FILE1 is the list index: the first id plus 2 opens the
  // third entry. Ids past the end of the list are disabled.
  OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) {
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (index < m_recentFiles.size()) OpenDocumentFile(m_recentFiles[index]);
  }, [this](CCmdUI* ui) { ui->Enable(static_cast<int>(ui->m_nID - ID_FILE_MRU_FILE1) < m_recentFiles.size()); });
  OnCommand(ID_APP_EXIT, [this] {
    if (m_pMainWnd) m_pMainWnd->close();
  });
}

CWinApp::~CWinApp() {
  // Cleared by hand while AfxGetApp still returns this object; as a member it would be destroyed
  // only after the pointer is reset.
  m_templates.clear();
  if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::AddDocTemplate(CMultiDocTemplate* tmpl) { m_templates.emplace_back(tmpl); }

std::vector<CMultiDocTemplate*> CWinApp::GetDocTemplates() const {
  std::vector<CMultiDocTemplate*> out;
  for (const auto& t : m_templates) out.push_back(t.get());
  return out;
}

CDocument* CWinApp::OpenDocumentFile(const QString& path) {
  return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(path);
}

void CWinApp::CloseAllDocuments(bool bEndSession) {
  for (const auto& t : m_templates) t->CloseAllDocuments(bEndSession);
}

void CWinApp::OnFileNew() {
  if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(QString());
}

// ------------------------------------------------------------------ profile

void CWinApp::SetRegistryKey(const QString& key) {
  m_strRegistryKey = key;
  QCoreApplication::setOrganizationName(key);
  QCoreApplication::setApplicationName(m_strAppName);
}

void CWinApp::LoadStdProfileSettings(int nMaxMRU) {
  // Capped at the number of recent-file command ids, so each entry has a command. A negative count
  // becomes 0, which turns the list off.
  m_nMaxMRU = std::clamp(nMaxMRU, 0, static_cast<int>(ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1));
  m_recentFiles.clear();
  QSettings s(m_strRegistryKey, m_strAppName);
  s.beginGroup(QLatin1String(kRecentGroup));
  for (int i = 1; i <= m_nMaxMRU; ++i) {
    const QString f = s.value(QStringLiteral("File%1").arg(i)).toString();
    // Gaps and repeats are dropped: File1 "a", File2 empty, File3 "a", File4 "b" load as "a", "b".
    if (!f.isEmpty() && !m_recentFiles.contains(f)) m_recentFiles << f;
  }
}

int CWinApp::GetProfileInt(const QString& section, const QString& entry, int nDefault) const {
  QSettings s(m_strRegistryKey, m_strAppName);
  bool ok = false;
  const int v = s.value(section + QLatin1Char('/') + entry).toInt(&ok);
  // A missing entry and one that is not a number both give nDefault.
  return ok ? v : nDefault;
}

QString CWinApp::GetProfileString(const QString& section, const QString& entry, const QString& def) const {
  QSettings s(m_strRegistryKey, m_strAppName);
  return s.value(section + QLatin1Char('/') + entry, def).toString();
}

void CWinApp::WriteProfileInt(const QString& section, const QString& entry, int value) const {
  QSettings s(m_strRegistryKey, m_strAppName);
  s.setValue(section + QLatin1Char('/') + entry, value);
}

void CWinApp::WriteProfileString(const QString& section, const QString& entry, const QString& value) const {
  QSettings s(m_strRegistryKey, m_strAppName);
  s.setValue(section + QLatin1Char('/') + entry, value);
}

void CWinApp::AddToRecentFileList(const QString& path) {
  // m_nMaxMRU is 0 until LoadStdProfileSettings runs, so paths added earlier are ignored.
  if (m_nMaxMRU <= 0 || path.isEmpty()) return;
  // Removing first moves a known path to the front instead of listing it twice. With a maximum of
  // 2, adding "b" to "a", "b" gives "b", "a", and adding "c" then gives "c", "b".
  m_recentFiles.removeAll(path);
  m_recentFiles.prepend(path);
  while (m_recentFiles.size() > m_nMaxMRU) m_recentFiles.removeLast();
  saveRecentFiles();
}

void CWinApp::saveRecentFiles() const {
  QSettings s(m_strRegistryKey, m_strAppName);
  s.beginGroup(QLatin1String(kRecentGroup));
  // Runs over all slots, not just the filled ones, so that keys left from a longer list are
  // removed.
  for (int i = 1; i <= m_nMaxMRU; ++i) {
    const QString key = QStringLiteral("File%1").arg(i);
    if (i <= m_recentFiles.size())
      s.setValue(key, m_recentFiles[i - 1]);
    else
      s.remove(key);
  }
}

// ------------------------------------------------------------------ running

int AfxWinMain(CWinApp& app, int argc, char** argv) {
  QApplication qapp(argc, argv);
  g_args = QApplication::arguments();
  if (!g_args.isEmpty()) g_args.removeFirst();

  // A scripted run never waits for a person: its prompts answer from the script.
  const char* script = std::getenv("PELMONT_SCRIPT");
  // A variable that is set but empty counts as no script.
  const bool scripted = script && *script;
  pel::QtPrompts qtPrompts;
  pel::ScriptedPrompts scriptPrompts;
  pel::setPrompts(scripted ? static_cast<pel::IPromptService*>(&scriptPrompts) : &qtPrompts);

  int code;
  if (!app.InitInstance()) {
    app.ExitInstance();
    // A failure code of 0 is replaced by 2, so a failed start never looks like success.
    code = app.m_nInitFailureCode != 0 ? app.m_nInitFailureCode : 2;
  } else {
    if (scripted) pel::StartScript(QString::fromLocal8Bit(script), scriptPrompts);
    const int loop = qapp.exec();
    // A nonzero loop result wins and is stored before ExitInstance, whose default returns this
    // field.
    app.m_nExitCode = loop != 0 ? loop : app.m_nExitCode;
    code = app.ExitInstance();
  }
  // Windows and documents go while the QApplication still exists.
  delete app.m_pMainWnd;
  // Reset before the documents close, so code run by their closing finds no main window instead of
  // a deleted one.
  app.m_pMainWnd = nullptr;
  app.CloseAllDocuments(true);
  pel::setPrompts(nullptr);
  return code;
}
