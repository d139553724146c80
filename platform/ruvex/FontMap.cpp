/*
 * Turns the font a template names into a QFont by looking the family up in a fixed table of
 * substitutes and then setting size, weight and slant on the result.
 */
#include "ruvex/FontMap.h"

#include <algorithm>

namespace ruvex {

QString MapFontFamily(const QString& family, bool* forceBold) {
  struct Entry { const char* from; const char* to; bool bold; };
  static const Entry kMap[] = {
      {"Arial", "Liberation Sans", false},
      {"Helvetica", "Liberation Sans", false},
      {"Times New Roman", "Liberation Serif", false},
      {"Times", "Liberation Serif", false},
      {"Courier New", "Liberation Mono", false},
      {"Courier", "Liberation Mono", false},
      {"Impact", "DejaVu Sans Condensed", true},
      {"SimSun", "WenQuanYi Micro Hei", false},
      {"SimHei", "WenQuanYi Micro Hei", false},
      {"NSimSun", "WenQuanYi Micro Hei", false},
      {"Microsoft YaHei", "WenQuanYi Micro Hei", false},
      {"\xE5\xAE\x8B\xE4\xBD\x93", "WenQuanYi Micro Hei", false},              // Song
      {"\xE6\x96\xB0\xE5\xAE\x8B\xE4\xBD\x93", "WenQuanYi Micro Hei", false},  // New Song
      {"\xE9\xBB\x91\xE4\xBD\x93", "WenQuanYi Micro Hei", false},              // Hei
      {"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", "WenQuanYi Micro Hei", false},
  };
  // Cleared before the search, so a family outside the table also leaves a defined value.
  if (forceBold) *forceBold = false;
  for (const Entry& e : kMap) {
    // The whole name has to match, ignoring case: "ARIAL" is mapped, "Arial Narrow" passes
    // unchanged.
    if (family.compare(QString::fromUtf8(e.from), Qt::CaseInsensitive) == 0) {
      if (forceBold) *forceBold = e.bold;
      return QString::fromUtf8(e.to);
    }
  }
  return family;
}

QFont MakeFont(const CEntityFont& font, int pixelSize) {
  bool bold = false;
  QFont result(MapFontFamily(font.family, &bold));
  result.setPixelSize(std::max(1, pixelSize));
  // A forced bold replaces the template's weight altogether, so Impact at 400 is drawn at 700.
  // Other weights are clamped to the range QFont accepts.
  result.setWeight(bold ? QFont::Bold : static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
  result.setItalic(font.italic);
  return result;
}

}  // namespace ruvex
