/*
 * Keeps an in-memory list of one folder's bitmap files in step with the disk: a scan appends what
 * it finds, a save appends the new file, a delete drops the path once the file is gone. Disk work
 * is done without the mutex, which is held just while the path array is read or changed, so a
 * reader on another thread does not wait for a slow disk. Scan has to run before a save, because
 * it sets the folder and a save with an empty folder is refused. Indexes are positions in the
 * array and shift down after a deletion.
 */
#include "panels/result/HairResultFolder.h"

#include "common/TimeStampName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "imagekit/CxImage.h"
#include "imagekit/RowSource.h"

CHairResultFolder::CHairResultFolder() : m_clock([] { return QDateTime::currentDateTime(); }) {}

void CHairResultFolder::Scan(const QString& folder) {
  // "a/b//" becomes "a/b"; the size test keeps the root "/" from being chopped to nothing.
  QString path = folder;
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  QStringList found;
  const QDir dir(path);
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    // Case as written: "x.Bmp" is not a result.
    if (!name.contains(QStringLiteral(".BMP")) && !name.contains(QStringLiteral(".bmp"))) continue;
    QFile file(entry.filePath());
    // isFile is tested before open: the System filter also lets in FIFOs, and opening one for
    // reading can block.
    if (!entry.isFile() || !file.open(QIODevice::ReadOnly)) continue;
    found << entry.filePath();
  }
  std::lock_guard lock(m_mutex);
  m_folder = path;
  // Scanning the same folder twice lists its files twice.
  m_paths << found;
}

int CHairResultFolder::GetCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_paths.size());
}

QStringList CHairResultFolder::GetPaths() const {
  std::lock_guard lock(m_mutex);
  return m_paths;
}

bool CHairResultFolder::GetPath(int index, QString& path) const {
  std::lock_guard lock(m_mutex);
  if (index < 0 || index >= m_paths.size()) return false;
  path = m_paths[index];
  return true;
}

bool CHairResultFolder::LoadImage(CxImage& image, int index) const {
  QString path;
  if (!GetPath(index, path)) return false;
  image.Load(QFile::encodeName(path).toStdString(), CXIMAGE_TYPE_UNKNOWN);
  return true;
}

QString CHairResultFolder::MakeFileName(int n) const {
  return TimeStampedFileName(m_folder, m_clock(), QStringLiteral(".bmp"), n);
}

bool CHairResultFolder::AddImage(const CxImage& image, QString* error) { return AddRows(CxImageRows(image), error); }

bool CHairResultFolder::AddRows(const CxRowSource& rows, QString* error) {
  QString dummy;
  QString& err = error ? *error : dummy;
  if (rows.GetWidth() == 0 || rows.GetHeight() == 0) {
    err = QStringLiteral("there is no picture to keep");
    return false;
  }
  // mkpath also succeeds when the folder already exists.
  if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
    err = QStringLiteral("the folder %1 cannot be created").arg(m_folder);
    return false;
  }
  // The clock is read once, so the names tried differ in their number alone even if the second
  // changes meanwhile.
  const QDateTime when = m_clock();
  // Past kMaxTimeStampedNames the callback gives an empty name instead of a further candidate.
  const auto name = [&](int n) {
    return n > kMaxTimeStampedNames
               ? std::string()
               : QFile::encodeName(TimeStampedFileName(m_folder, when, QStringLiteral(".bmp"), n)).toStdString();
  };
  std::string saved;
  if (!rows.SaveNew(name, CXIMAGE_TYPE_BMP, &saved)) {
    // The kit's text names the file and the reason; only "every name taken" names none.
    const std::string& error = rows.GetAttributes().GetLastError();
    const QString why = QString::fromStdString(error);
    err = error == CxImage::kFileExistsError
              ? QStringLiteral("%1 cannot be written: %2")
                    .arg(TimeStampedFileName(m_folder, when, QStringLiteral(".bmp")), why)
              : why;
    return false;
  }
  const QString path = QFile::decodeName(QByteArray::fromStdString(saved));
  std::lock_guard lock(m_mutex);
  m_paths << path;
  return true;
}

bool CHairResultFolder::RemoveFile(const QString& path) {
  // The result of remove is ignored: a file that was already gone counts as removed. isSymLink is
  // asked too because exists() follows links and is false for a dangling one.
  QFile::remove(path);
  const QFileInfo info(path);
  return !info.exists() && !info.isSymLink();
}

bool CHairResultFolder::Delete(int index, QString* error) {
  QString path;
  if (!GetPath(index, path)) {
    if (error) *error = QStringLiteral("no result %1").arg(index);
    return false;
  }
  if (!RemoveFile(path)) {
    // The error is the bare path; the caller adds the wording.
    if (error) *error = path;
    return false;
  }
  // Locked only now, since GetPath takes the same non-recursive mutex itself.
  std::lock_guard lock(m_mutex);
  // The UI thread alone changes the array, so index still names path.
  m_paths.removeAt(index);
  return true;
}

bool CHairResultFolder::DeleteAll(QString* error) {
  QStringList kept;
  // Walks a copy, so the mutex is free during the deletions.
  for (const QString& path : GetPaths())
    if (!RemoveFile(path)) kept << path;
  {
    std::lock_guard lock(m_mutex);
    m_paths = kept;
  }
  if (kept.isEmpty()) return true;
  if (error) *error = kept.first();
  return false;
}
