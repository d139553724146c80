/*
 * Moves template files between disk and memory with a size limit on reading and a temporary file
 * on writing. Import and export both read the whole source before the target is touched; import
 * also parses the bytes in between.
 */
#include "ruvex/TemplateFile.h"

#include <QFile>
#include <QSaveFile>

#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/TemplateText.h"

namespace ruvex {

bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray* out, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot open \"%1\": %2").arg(path, file.errorString());
    return false;
  }
  // Read one byte more than allowed, so a file that grows while read is still caught.
  QByteArray bytes = file.read(maxBytes + 1);
  // A failed read returns an empty array, just as an empty file does; only the error state tells
  // them apart.
  if (file.error() != QFileDevice::NoError) {
    *error = QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
    return false;
  }
  if (bytes.size() > maxBytes) {
    *error = QStringLiteral("\"%1\" is larger than %2 bytes").arg(path).arg(maxBytes);
    return false;
  }
  *out = std::move(bytes);
  return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
    return false;
  }
  // The target is replaced only in commit(), so a short write must not reach it. The message is
  // built before cancelWriting() drops the temporary file.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    *error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
    file.cancelWriting();
    return false;
  }
  return true;
}

bool ImportTemplate(const QString& source, const QString& target, QString* error) {
  QByteArray bytes;
  if (!ReadWholeFile(source, kMaxTemplateBytes, &bytes, error)) return false;
  // Serves only as a parser and is then thrown away. The bytes as read are written, not a
  // re-formatted template.
  CDiagramEntityContainer check;
  QString reason;
  if (!check.LoadFromBytes(bytes, &reason)) {
    *error = QStringLiteral("\"%1\" is not a page template: %2").arg(source, reason);
    return false;
  }
  return WriteFileAtomically(target, bytes, error);
}

bool ExportTemplate(const QString& source, const QString& target, QString* error) {
  QByteArray bytes;
  // Nothing is parsed here, so only opening, reading and size can refuse the source.
  if (!ReadWholeFile(source, kMaxTemplateBytes, &bytes, error)) return false;
  return WriteFileAtomically(target, bytes, error);
}

}  // namespace ruvex
