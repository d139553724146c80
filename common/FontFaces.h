#pragma once
// Font faces the program names and the faces that stand in for them here:
// Times New Roman -> Liberation Serif, Arial -> Liberation Sans (same metrics),
// Impact -> DejaVu Sans Condensed Bold (a bold condensed face).
#include <QFont>
#include <QString>

// The family actually installed for a face the program names; other faces unchanged.
QString SubstituteFontFace(const QString& face);

// Sets the font's family for a named face, with the stretch and weight the
// stand-in needs (Impact's stand-in is always bold and condensed).
void ApplyFontFace(QFont& font, const QString& face);
