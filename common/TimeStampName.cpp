/*
 * Builds file names from a time stamp and claims the first free one by creating the file. The
 * reserving function asks the naming function for each candidate in turn.
 */
#include "common/TimeStampName.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

QString TimeStampedFileName(const QString& folder, const QDateTime& when, const QString& extension, int n) {
  const QDate d = when.date();
  const QTime t = when.time();
  QString stem = folder;
  // An empty folder adds no slash, so the name stays relative.
  if (!stem.isEmpty() && !stem.endsWith(u'/')) stem += u'/';
  stem += QString::asprintf("%04d_%02d_%02d_%02d_%02d_%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                            t.second());
  if (n >= 2) stem += QStringLiteral("_%1").arg(n);
  return stem + extension;
}

QString ReserveTimeStampedFileName(const QString& folder, const QDateTime& when, const QString& extension,
                                   QString* error) {
  // Starting with EEXIST lets the loop begin; only that error leads to the next number. Any other,
  // such as a missing folder, stops it at once and is reported.
  int err = EEXIST;
  for (int n = 1; n <= kMaxTimeStampedNames && err == EEXIST; ++n) {
    const QString name = TimeStampedFileName(folder, when, extension, n);
    // O_EXCL also refuses a name that is a link, dangling or not.
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    err = errno;
  }
  if (error) *error = QString::fromLocal8Bit(std::strerror(err));
  return QString();
}
