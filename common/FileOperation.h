#pragma once
// Copying a file or a whole folder tree with explicit error texts (the backup
// and restore commands copy database files with it). Errors inside travel as a
// CFExeption; the public Copy catches them and keeps the text and code.
// Widget-free; paths and texts are UTF-8.
#include "base/WinTypes.h"

#include <string>
#include <system_error>

class CFExeption {
public:
  // From a system error: the system's text for it, and its code.
  explicit CFExeption(const std::error_code& ec);
  // From a text; the code is 0.
  explicit CFExeption(std::string message);

  const std::string& GetErrorText() const { return m_sError; }
  DWORD GetErrorCode() const { return m_dwError; }

private:
  std::string m_sError;
  DWORD m_dwError = 0;
};

class CFileOperation {
public:
  CFileOperation() = default;

  // Copies source (a file or a folder) to destination and returns true when
  // the copy was done or had nothing to do:
  //  - file onto an existing file: replaced (see SetOverwriteMode);
  //  - file into a folder: copied there under its own name;
  //  - folder into a folder: the folder with its files and subfolders is
  //    recreated inside the destination.
  // A missing destination fails with destination + " not found"; a missing
  // source with source + " not found"; a folder onto a file with
  // "Wrong operation"; a file onto itself (under any name) fails and changes
  // nothing. Files are written through a temporary file and renamed into place.
  // On failure the text and code are kept (GetErrorString, GetErrorCode).
  bool Copy(const std::string& source, const std::string& destination);

  // 0: the path does not exist; 1: a file; 2: a folder; -1: the query failed.
  int CheckPath(const std::string& path) const;

  const std::string& GetErrorString() const { return m_sError; }
  DWORD GetErrorCode() const { return m_dwError; }

  void SetAskIfReadOnly(bool ask = true) { m_bAskIfReadOnly = ask; }
  bool GetAskIfReadOnly() const { return m_bAskIfReadOnly; }
  // With overwrite off, an existing destination file is kept and Copy fails.
  void SetOverwriteMode(bool overwrite = false) { m_bOverwriteMode = overwrite; }
  bool GetOverwriteMode() const { return m_bOverwriteMode; }
  bool IsAborted() const { return m_bAborted; }

private:
  void DoCopy(const std::string& source, const std::string& destination);
  void DoFileCopy(const std::string& source, const std::string& destination);
  void DoFolderCopy(const std::string& source, const std::string& destinationParent, int depthLimit);

  std::string m_sError = "No error";
  DWORD m_dwError = 0;
  bool m_bAskIfReadOnly = true;
  bool m_bOverwriteMode = true;
  bool m_bAborted = false;
  // Levels of subfolders still copied below the current one; -1: no limit.
  // Set only while a copy runs.
  int m_iRecursionLimit = -1;
};
