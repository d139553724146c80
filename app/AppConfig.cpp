/*
 * Derives the program's folders from one root, m_strProgramDir, and reads the video folder from
 * the ini file below it. The root has to be set first, because the ini path and the other paths
 * are built from it; both constructors keep that order. Only the video folder is written back,
 * through CConfigIniFile.
 */
#include "app/AppConfig.h"

#include "app/ConfigIniFile.h"

#include <cstdlib>
#include <filesystem>

namespace {
constexpr const char* kSection = "AppConfig";
constexpr const char* kVideoKey = "VideoDir";

QString executableDir() {
  std::error_code ec;
  // On Linux this link names the running executable, whatever the working directory is. If it
  // cannot be read, the working directory stands in as ".".
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return QStringLiteral(".");
  return QString::fromStdString(exe.parent_path().string());
}

// The size test keeps the root folder: "/opt/app//" becomes "/opt/app", but "/" stays "/".
QString withoutTrailingSlash(QString dir) {
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  return dir;
}
}  // namespace

CAppConfig g_appConfig;

CAppConfig::CAppConfig() {
  InitFolders();
  LoadVideoDir();
}

CAppConfig::CAppConfig(const QString& programDir) {
  m_strProgramDir = withoutTrailingSlash(programDir);
  m_strDataDir = m_strProgramDir + QStringLiteral("/Data");
  LoadVideoDir();
}

void CAppConfig::InitFolders() {
  // Runs during static initialisation: no Qt application exists yet.
  const char* over = std::getenv("PELMONT_PROGRAM_DIR");
  // A variable that is set but empty counts as unset.
  m_strProgramDir = withoutTrailingSlash(over && *over ? QString::fromLocal8Bit(over) : executableDir());
  m_strDataDir = m_strProgramDir + QStringLiteral("/Data");
}

void CAppConfig::LoadVideoDir() {
  // GetValue gives an empty string for a missing file, a missing key and an empty value alike, so
  // all three lead to the default folder.
  const std::string v = CConfigIniFile::GetValue(kVideoKey, kSection, GetConfigFilePath().toStdString());
  m_strVideoDir = v.empty() ? m_strProgramDir + QStringLiteral("/Video") : QString::fromStdString(v);
}

void CAppConfig::SetVideoDir(const QString& folder) {
  m_strVideoDir = folder;
  CConfigIniFile::SetValue(kVideoKey, folder.toStdString(), kSection, GetConfigFilePath().toStdString());
}

QString CAppConfig::GetHairLibDir() const { return m_strProgramDir + QStringLiteral("/HairLib"); }
QString CAppConfig::GetHairLibraryPath() const { return GetHairLibDir() + QStringLiteral("/internal.mdb"); }
QString CAppConfig::GetCustomerLibraryPath() const { return GetHairLibDir() + QStringLiteral("/Customer.mdb"); }
QString CAppConfig::GetHairResultDir() const { return m_strProgramDir + QStringLiteral("/HairResult"); }
QString CAppConfig::GetConfigFilePath() const { return m_strProgramDir + QStringLiteral("/config/config.ini"); }
