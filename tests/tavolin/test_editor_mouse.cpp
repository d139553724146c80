// The editor inside a real widget, driven by QTest mouse and key events the
// way the design view forwards them: select the layer, move it, size it.
#include "tests/tavolin/TavolinTestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

namespace {

// A host as the design view is one: it paints its background, lets the
// editor draw over it, and forwards the left button, moves and keys.
class HostWidget : public QWidget {
 public:
  HostWidget() {
    resize(300, 200);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    editor.Create(0, rect(), this);
    editor.SetZoom(2.0);
    editor.SetOrigin(QPoint(10, 10));
  }
  CChartEditor editor;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
    editor.Draw(painter, rect());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      editor.OnLButtonDown(event->modifiers(), event->position().toPoint());
    }
    UpdateCursor();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    editor.OnMouseMove(event->modifiers(), event->position().toPoint(), event->buttons());
    UpdateCursor();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      editor.OnLButtonUp(event->modifiers(), event->position().toPoint());
    }
    UpdateCursor();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!editor.OnKeyDown(event->key(), event->count(), event->modifiers())) {
      QWidget::keyPressEvent(event);
    }
  }

 private:
  void UpdateCursor() {
    if (!editor.GetSelectedObject() || !editor.OnSetCursor(this)) {
      unsetCursor();
    }
  }
};

TEST(ChartEditorMouse, SelectMoveAndSizeALayerWithTheMouse) {
  HostWidget host;
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  int ends = 0;
  host.editor.SetDragEndHandler([&](const CChartDrag&) { ++ends; });
  // Photo (20,20)-(60,50) at zoom 2 from (10,10): window (50,50)-(130,110).
  const int id = AddSolid(host.editor, kRed, 20, 20, 60, 50);
  CGelChartEntity* layer = host.editor.GetObjectById(id);

  QTest::mouseClick(&host, Qt::LeftButton, Qt::NoModifier, QPoint(90, 80));
  ASSERT_EQ(host.editor.GetSelectedObject(), layer);
  EXPECT_EQ(ends, 0);

  // Move: drag the body by (+20, +10) window pixels, (+10, +5) photo pixels.
  QTest::mousePress(&host, Qt::LeftButton, Qt::NoModifier, QPoint(90, 80));
  QTest::mouseMove(&host, QPoint(100, 85));
  QTest::mouseMove(&host, QPoint(110, 90));
  EXPECT_EQ(host.cursor().shape(), Qt::SizeAllCursor);
  QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, QPoint(110, 90));
  EXPECT_EQ(layer->GetRect(), QRectF(QPointF(30, 25), QPointF(70, 55)));
  EXPECT_EQ(ends, 1);

  // Size: the bottom-right marker now sits at window (150,120).
  QTest::mouseMove(&host, QPoint(150, 120));
  EXPECT_EQ(host.cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mousePress(&host, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
  QTest::mouseMove(&host, QPoint(170, 140));
  QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, QPoint(170, 140));
  EXPECT_EQ(layer->GetRect(), QRectF(QPointF(30, 25), QPointF(80, 65)));
  EXPECT_EQ(ends, 2);

  // The keys the host forwards move it by photo pixels.
  QTest::keyClick(&host, Qt::Key_Left);
  EXPECT_EQ(layer->GetRect(), QRectF(QPointF(29, 25), QPointF(79, 65)));

  // What the window shows: the layer at origin + rect * zoom, markers on it.
  const QImage shown = host.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shown.pixel(80, 70), kRed);         // inside (window 68..168 x 60..140)
  EXPECT_EQ(shown.pixel(66, 75), kBackground);   // left of it, clear of the markers
  EXPECT_EQ(shown.pixel(100, 145), kBackground);  // below it
  EXPECT_EQ(shown.pixel(168, 140), 0xFF0080FFu);  // bottom-right marker

  // A click beside it clears the selection, and the cursor is the host's again.
  QTest::mouseClick(&host, Qt::LeftButton, Qt::NoModifier, QPoint(280, 20));
  EXPECT_EQ(host.editor.GetSelectedObject(), nullptr);
  EXPECT_EQ(host.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
