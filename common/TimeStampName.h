#pragma once
// Files named by the time they were made: folder + "/" +
// "%04d_%02d_%02d_%02d_%02d_%02d" (year, month, day, hour, minute, second) +
// extension. A name that already exists is never reused: "_2", "_3", ... go
// before the extension, so two files made in one second both survive.
#include <QDateTime>
#include <QString>

// extension includes its dot (".bmp").
QString MakeTimeStampedFileName(const QString& folder, const QDateTime& when, const QString& extension);
