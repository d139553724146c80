#pragma once
// Font names of templates mapped onto the fonts installed with the program:
// Arial -> Liberation Sans, Times New Roman -> Liberation Serif, Courier New ->
// Liberation Mono, Impact -> DejaVu Sans Condensed (bold), the common Chinese
// faces -> WenQuanYi Micro Hei. Other names pass unchanged.
#include <QFont>
#include <QString>

namespace ruvex {

struct CEntityFont {
  QString family = QStringLiteral("Arial");
  int pointSize = 10;   // 1..500
  int weight = 400;     // 1..1000, CSS-like (400 normal, 700 bold)
  bool italic = false;
};

// The installed family drawn for a template family; *forceBold is set for faces
// whose stand-in needs bold to look alike (Impact).
QString MapFontFamily(const QString& family, bool* forceBold = nullptr);

// The QFont that draws a template font at pixelSize device pixels (at least 1).
QFont MakeFont(const CEntityFont& font, int pixelSize);

}  // namespace ruvex
