#pragma once
// Files named by the time they were made: folder + "/" +
// "%04d_%02d_%02d_%02d_%02d_%02d" (year, month, day, hour, minute, second) +
// extension. A name that already exists is never reused: "_2", "_3", ... go
// before the extension, so two files made in one second both survive, also
// when two programs make them in one folder at once.
#include <QDateTime>
#include <QString>

// The n-th name for `when` (n = 1 the plain time stamp, n >= 2 with "_n"),
// whether or not it exists. extension includes its dot (".bmp").
QString TimeStampedFileName(const QString& folder, const QDateTime& when, const QString& extension, int n = 1);

// Takes the first of those names that does not exist yet by creating it empty
// (the check and the creation are one step, O_EXCL), for a writer that fills
// the file afterwards. Empty, with the reason in *error, when no file can be
// created in the folder.
QString ReserveTimeStampedFileName(const QString& folder, const QDateTime& when, const QString& extension,
                                   QString* error = nullptr);

// The number of names tried before giving up.
constexpr int kMaxTimeStampedNames = 10000;
