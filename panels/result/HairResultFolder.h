#pragma once
// CHairResultFolder: the result pictures the operator kept, the BMP files of
// one folder, in a path array that the thumbnail list shows item by item.
//
// SYNC: the array is changed on the user-interface thread only; the thumbnail
// loader reads it through GetPaths(), a copy taken under the mutex.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class CxImage;
class CxRowSource;

class CHairResultFolder {
public:
  using Clock = std::function<QDateTime()>;

  CHairResultFolder();

  // The local time used for new file names (tests fix it).
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  // Sets the folder and appends, in name order, every regular file whose
  // name contains ".BMP" or ".bmp" and which opens for reading. The array is
  // not emptied first.
  void Scan(const QString& folder);
  QString GetFolder() const { return m_folder; }

  int GetCount() const;
  QStringList GetPaths() const;
  // False for an index outside the array.
  bool GetPath(int index, QString& path) const;
  // False for an index outside the array; true otherwise, even when the file
  // could not be read (the picture is then invalid).
  bool LoadImage(CxImage& image, int index) const;

  // folder + "/" + the clock's time as "%04d_%02d_%02d_%02d_%02d_%02d.bmp"
  // (n = 1), or with "_n" before the extension (n >= 2).
  QString MakeFileName(int n = 1) const;
  // Saves the picture as BMP under the first of MakeFileName(1), (2), ... that
  // does not exist (taken in one step with the writing, so an existing result
  // is never overwritten, also by another program saving into the folder at
  // once; the folder is created when missing) and appends its path. False,
  // with the array unchanged, when the picture is invalid or the file could
  // not be written.
  bool AddImage(const CxImage& image, QString* error = nullptr);
  // The same for a picture handed over row by row: the BMP file is written
  // as the rows are made.
  bool AddRows(const CxRowSource& rows, QString* error = nullptr);
  // Deletes the file of an index inside the array and removes its path. A file
  // that is already gone counts as deleted; one that cannot be deleted keeps
  // its path and makes the call fail.
  bool Delete(int index, QString* error = nullptr);
  // Deletes every file of the array. Paths of files that are gone are removed;
  // files that could not be deleted keep their paths, in order, and the call
  // fails naming the first of them.
  bool DeleteAll(QString* error = nullptr);

private:
  // True when path no longer names a file after trying to delete it.
  static bool RemoveFile(const QString& path);

  mutable std::mutex m_mutex;
  QString m_folder;
  QStringList m_paths;
  Clock m_clock;
};
