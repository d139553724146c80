#include "common/TimeStampName.h"

#include <QFileInfo>

QString MakeTimeStampedFileName(const QString& folder, const QDateTime& when, const QString& extension) {
  const QDate d = when.date();
  const QTime t = when.time();
  QString stem = folder;
  if (!stem.isEmpty() && !stem.endsWith(u'/')) stem += u'/';
  stem += QString::asprintf("%04d_%02d_%02d_%02d_%02d_%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                            t.second());
  QString name = stem + extension;
  for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
    name = stem + QStringLiteral("_%1").arg(n) + extension;
  return name;
}
