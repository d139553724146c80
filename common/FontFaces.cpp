#include "common/FontFaces.h"

namespace {
bool isImpact(const QString& face) { return face.compare(QLatin1String("Impact"), Qt::CaseInsensitive) == 0; }
}  // namespace

QString SubstituteFontFace(const QString& face) {
  if (face.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Serif");
  if (face.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Sans");
  if (isImpact(face)) return QStringLiteral("DejaVu Sans");
  return face;
}

void ApplyFontFace(QFont& font, const QString& face) {
  font.setFamily(SubstituteFontFace(face));
  if (isImpact(face)) {
    font.setStretch(QFont::Condensed);
    font.setWeight(QFont::Bold);
  } else {
    // Clears a condensed stretch left by an earlier Impact call; the weight is left unchanged.
    font.setStretch(QFont::AnyStretch);
  }
}
