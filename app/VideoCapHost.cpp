#include "app/VideoCapHost.h"

#include "app/AppConfig.h"
#include "app/PelmontApp.h"

QString CAppVideoCapHost::GetVideoDir() const { return g_appConfig.m_strVideoDir; }

void CAppVideoCapHost::SetVideoDir(const QString& folder) {
  g_appConfig.SetVideoDir(folder);
  // An empty choice falls back to the default video folder, as at start-up.
  if (g_appConfig.m_strVideoDir.isEmpty()) g_appConfig.LoadVideoDir();
}

QString CAppVideoCapHost::GetDataDir() const { return g_appConfig.m_strDataDir; }

void CAppVideoCapHost::OpenImageFile(const QString& path) { theApp.OpenImageFile(path); }
