/*
 * Keeps a LOGFONT-like description beside the QFont it derives from. Each setter changes one part
 * of the description, or all of it, and calls Recreate, which builds a fresh QFont from the whole.
 * Changes made directly through QFont's own setters are therefore lost at the next Recreate.
 */
#include "common/AutoFont.h"

#include "common/FontFaces.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdlib>

CAutoFont::CAutoFont() { Recreate(); }

CAutoFont::CAutoFont(const QString& faceName) {
  m_lf.lfFaceName = faceName;
  Recreate();
}

LONG CAutoFont::SetHeight(LONG height) {
  const LONG old = m_lf.lfHeight;
  m_lf.lfHeight = height;
  Recreate();
  return old;
}

BOOL CAutoFont::SetBold(BOOL bold) {
  const BOOL wasBold = m_lf.lfWeight >= 500 ? TRUE : FALSE;
  m_lf.lfWeight = bold ? 700 : 400;
  Recreate();
  return wasBold;
}

LONG CAutoFont::SetWeight(LONG weight) {
  const LONG old = m_lf.lfWeight;
  m_lf.lfWeight = weight;
  Recreate();
  return old;
}

BOOL CAutoFont::SetFlag(BYTE& field, BOOL on) {
  const BOOL old = field ? TRUE : FALSE;
  field = on ? 1 : 0;
  Recreate();
  return old;
}

BOOL CAutoFont::SetItalic(BOOL italic) { return SetFlag(m_lf.lfItalic, italic); }
BOOL CAutoFont::SetUnderline(BOOL underline) { return SetFlag(m_lf.lfUnderline, underline); }
BOOL CAutoFont::SetStrikeOut(BOOL strikeOut) { return SetFlag(m_lf.lfStrikeOut, strikeOut); }

QString CAutoFont::SetFaceName(const QString& faceName) {
  QString old = m_lf.lfFaceName;
  m_lf.lfFaceName = faceName;
  Recreate();
  return old;
}

void CAutoFont::SetLogFont(const LogFont& lf) {
  m_lf = lf;
  Recreate();
}

void CAutoFont::Recreate() {
  QFont f;
  ApplyFontFace(f, m_lf.lfFaceName);
  // Weights map linearly: 400 normal, 700 bold (Qt's scale is the same since Qt 6).
  f.setWeight(QFont::Weight(std::clamp<int>(m_lf.lfWeight == 0 ? 400 : m_lf.lfWeight, 1, 1000)));
  // Must follow the general setWeight, since it overrides it: Impact is bold whatever weight was
  // asked for, while the description keeps the requested one.
  if (m_lf.lfFaceName.compare(QLatin1String("Impact"), Qt::CaseInsensitive) == 0) f.setWeight(QFont::Bold);
  f.setItalic(m_lf.lfItalic != 0);
  f.setUnderline(m_lf.lfUnderline != 0);
  f.setStrikeOut(m_lf.lfStrikeOut != 0);
  if (m_lf.lfHeight < 0) {
    f.setPixelSize(int(-m_lf.lfHeight));
  } else if (m_lf.lfHeight > 0) {
    // A cell height: the size whose ascent + descent comes nearest to it.
    f.setPixelSize(int(m_lf.lfHeight));
    const int cell = QFontMetrics(f).height();
    // Scales the trial size by wanted over measured height: for 20, if the 20-pixel font measures
    // 23, 20 * 20 / 23 = 17.4 gives 17 pixels.
    if (cell > 0) f.setPixelSize(std::max(1, int(std::lround(double(m_lf.lfHeight) * m_lf.lfHeight / cell))));
  }
  // Replaces the QFont part alone; m_lf stays as it is.
  QFont::operator=(f);
}
