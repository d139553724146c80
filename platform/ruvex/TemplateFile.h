#pragma once
// Template files on disk: bounded reads, writes through a temporary file that
// is renamed over the target, and the import/export of a template file.
#include <QByteArray>
#include <QString>

namespace ruvex {

// Reads a whole file of at most maxBytes. False with a reason otherwise.
bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray* out, QString* error);
// Writes bytes to a temporary file in the target's folder and renames it over
// the target; on failure the old target is left as it was.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// Replaces the template at target with the template file at source. The source
// is read whole and parsed first; only a valid template is written (through a
// temporary file), byte for byte as it was read. On any failure the target is
// left byte-identical.
bool ImportTemplate(const QString& source, const QString& target, QString* error);
// Copies the template at source to target (through a temporary file there).
bool ExportTemplate(const QString& source, const QString& target, QString* error);

}  // namespace ruvex
