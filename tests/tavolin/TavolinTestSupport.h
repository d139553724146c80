#pragma once
// Small fixtures for the layer-editor tests: an entity that fills its place
// with one colour, and helpers to read a drawing back.
#include "tavolin/CChartEditor.h"
#include "tavolin/CGelChartEntity.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <memory>
#include <ostream>

class SolidEntity : public CGelChartEntity {
 public:
  explicit SolidEntity(QRgb colour, QRectF rect = {}) : m_colour(colour) {
    SetType("Solid");
    SetRect(rect);
  }
  using CGelChartEntity::SetRect;
  void Draw(QPainter& painter, const QRectF& rect) override { painter.fillRect(rect, QColor::fromRgba(m_colour)); }
  std::unique_ptr<CGelChartEntity> Clone() const override {
    auto clone = std::make_unique<SolidEntity>(m_colour);
    clone->Copy(*this);
    return clone;
  }
  QRgb colour() const { return m_colour; }

 private:
  QRgb m_colour;
};

inline int AddSolid(CChartEditor& editor, QRgb colour, double l, double t, double r, double b) {
  return editor.AddObject(std::make_unique<SolidEntity>(colour, QRectF(QPointF(l, t), QPointF(r, b))));
}

constexpr QRgb kBackground = 0xFF323232;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;

// The editor drawn into a fresh image of the given size filled with kBackground.
inline QImage Render(CChartEditor& editor, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(kBackground);
  QPainter painter(&image);
  editor.Draw(painter, image.rect());
  return image;
}

inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.left() << "," << r.top() << ")-(" << r.right() << "," << r.bottom() << ")";
}
