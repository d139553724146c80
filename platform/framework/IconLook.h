#pragma once
// The states of the icons that the program draws in code: a disabled look that
// reads as unavailable at a glance (grey, faded), and the icon that carries the
// normal, hot (mouse over) and disabled pixmaps. Header-only, so that every
// library with Qt GUI can use it whatever it links.
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace pel {

// The disabled look of a pixmap: every pixel turned to a light grey of its own
// brightness and drawn at 40 % of its opacity.
inline QPixmap DisabledLook(const QPixmap& normal) {
  if (normal.isNull()) return {};
  QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = line[x];
      const int grey = 128 + qGray(c) / 2;
      line[x] = qRgba(grey, grey, grey, qAlpha(c) * 2 / 5);
    }
  }
  QPixmap out = QPixmap::fromImage(image);
  out.setDevicePixelRatio(normal.devicePixelRatio());
  return out;
}

// A size x size pixmap drawn by draw(painter) on a grid x grid square
// (antialiased); hot lays the light highlight of a button under the mouse
// beneath it. Null when draw returns false.
template <class Draw>
QPixmap DrawnIconPixmap(int size, double grid, bool hot, Draw&& draw) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / grid, size / grid);
  if (hot) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 150, 110));
    p.drawRoundedRect(QRectF(grid / 48, grid / 48, grid - grid / 24, grid - grid / 24), grid / 8, grid / 8);
  }
  if (!draw(p)) return {};
  return pm;
}

// An icon with the normal pixmap, the hot one (when given) for the Active mode
// and the disabled look of each for the Disabled mode.
inline QIcon IconWithStates(const QPixmap& normal, const QPixmap& hot = {}) {
  if (normal.isNull()) return {};
  QIcon icon(normal);
  icon.addPixmap(DisabledLook(normal), QIcon::Disabled);
  if (!hot.isNull()) icon.addPixmap(hot, QIcon::Active);
  return icon;
}

}  // namespace pel
