#pragma once
// The program's folders. Every file of the program lies beside its executable:
// the program folder is the executable's folder (the environment variable
// PELMONT_PROGRAM_DIR replaces it, for tests and for installs whose program
// folder is not writable). The video folder comes from the configuration file
// "config/config.ini" (section "AppConfig", key "VideoDir"), else "Video".
#include <QString>

class CAppConfig {
public:
  // Program and data folders, then the video folder.
  CAppConfig();
  // The same for a given program folder (tests).
  explicit CAppConfig(const QString& programDir);
  virtual ~CAppConfig() = default;

  void InitFolders();
  void LoadVideoDir();
  // Sets the video folder and writes it to the configuration file (when that can be read).
  void SetVideoDir(const QString& folder);

  QString GetHairLibDir() const;         // P/HairLib
  QString GetHairLibraryPath() const;    // P/HairLib/internal.mdb
  QString GetCustomerLibraryPath() const;// P/HairLib/Customer.mdb
  QString GetHairResultDir() const;      // P/HairResult
  QString GetConfigFilePath() const;     // P/config/config.ini

  QString m_strProgramDir;  // no trailing '/'
  QString m_strVideoDir;
  QString m_strDataDir;     // P/Data
};

extern CAppConfig g_appConfig;
