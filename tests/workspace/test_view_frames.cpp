// The design view's kept frames: after every change of what is drawn, the
// next paint shows the change and equals a frame composed afresh, whether the
// hair layer is selected (the background below it kept) or not (the whole
// frame kept).
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/layers/LayerBlit.h"
#include "workspace/layers/LayerPixels.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace wstest;

namespace {

class ViewFramesTest : public DesignViewTest {
protected:
  // The canvas as a paint event draws it (`part`: the whole canvas when empty).
  QImage Frame(const QRect& part = {}) {
    QCoreApplication::processEvents();
    QWidget* canvas = view->GetCanvas();
    return canvas->grab(part.isEmpty() ? canvas->rect() : part).toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The same composed afresh, without the kept frames.
  QImage FreshFrame(const QRect& part = {}) {
    view->DropFrameCache();
    return Frame(part);
  }
  void PlaceHair(RGBQUAD colour = kHair) {
    CxImage hair = HairPicture(60, 40);
    for (long y = kBorder; y < 40 - kBorder; ++y)
      for (long x = kBorder; x < 60 - kBorder; ++x) hair.SetPixelColor(x, y, colour);
    view->SetHairImage(&hair);
    view->GetHairLayer()->SetRect(QRectF(50, 40, 60, 40));
  }
  void SelectHair(bool select) {
    if (select)
      view->GetEditor().SelectObject(view->GetHairLayer()->GetId());
    else
      view->GetEditor().UnselectAll();
  }
};

TEST_F(ViewFramesTest, EveryChangeOfWhatIsDrawnShowsAtTheNextPaint) {
  struct Change {
    const char* what;
    std::function<void()> run;
  };
  const Change changes[] = {
      {"layer moved", [&] { view->GetHairLayer()->SetRect(QRectF(58, 44, 60, 40)); }},
      {"layer sized", [&] { view->GetHairLayer()->SetRect(QRectF(50, 40, 90, 70)); }},
      {"tint", [&] { view->SetHairColor(RGB(40, 200, 90)); }},
      {"hairstyle replaced", [&] { PlaceHair(RGBQUAD{200, 30, 30, 0}); }},
      {"layer move undone",
       [&] {
         view->PushHairEditHistory();
         view->GetHairLayer()->SetRect(QRectF(10, 10, 60, 40));
         Frame();
         view->PushHairEditHistory();
         view->GetHairLayer()->SetRect(QRectF(90, 70, 60, 40));
         Frame();
         doc->OnEditUndo();
       }},
      {"first hairstyle undone", [&] { doc->OnEditUndo(); }},
      {"tint undone then redone",
       [&] {
         view->SetHairColor(RGB(250, 250, 20));
         Frame();
         doc->OnEditUndo();
         Frame();
         doc->OnEditRedo();
       }},
      {"zoom",
       [&] {
         doc->SetZoom(0.5f);
         doc->UpdateAllViews(nullptr, 0);
       }},
      {"stretch", [&] { doc->OnCmdMsg(ID_VIEW_STRETCH, CmdCode::Execute, nullptr); }},
      {"photo replaced",
       [&] {
         doc->SetImage(std::make_unique<CxImage>(Gradient(160, 120, 90)));
         doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
       }},
      {"paint step on the photo",
       [&] {
         ASSERT_TRUE(doc->SubmitUndo());
         for (long y = 0; y < 20; ++y)
           for (long x = 0; x < 30; ++x) doc->GetImage()->SetPixelColor(x, 119 - y, RGBQUAD{0, 255, 0, 0});
         view->RefreshPhotoRect(QRect(0, 0, 30, 20));
       }},
      {"paint step on the hair layer",
       [&] {
         CxImage* hair = view->GetHairEditImage();
         for (long y = 10; y < 20; ++y)
           for (long x = 10; x < 30; ++x) hair->SetPixelColor(x, y, RGBQUAD{255, 255, 255, 0});
         view->GetCanvas()->update();
       }},
      {"worker command",
       [&] {
         ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_NEGATIVE));
         ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
       }},
      {"layer added and taken off by undo",
       [&] {
         CxImage piece = Gradient(30, 30, 200);
         view->AddImageLayer(&piece);
         Frame();
         doc->OnEditUndo();
         view->GetHairLayer()->SetRect(QRectF(0, 0, 60, 40));
       }},
  };
  for (bool selected : {false, true}) {
    for (const Change& c : changes) {
      SCOPED_TRACE(testing::Message() << c.what << (selected ? ", hair layer selected" : ""));
      design.tmpl.CloseAllDocuments(false);
      SetUp();
      PlaceHair();
      SelectHair(selected);
      Frame();
      const QImage before = Frame();  // from the kept frame
      ASSERT_EQ(before, FreshFrame());
      c.run();
      SelectHair(selected && view->GetHairLayer());
      // A small part first (drawn as it is), then the whole (composed again).
      const QRect part = QRect(40, 30, 30, 25) & view->GetCanvas()->rect();
      const QImage small = Frame(part);
      const QImage after = Frame();
      EXPECT_NE(after, before);
      // (The selection's dotted outline starts its dots where a clip cuts it.)
      if (!selected) EXPECT_EQ(small, after.copy(part));
      EXPECT_EQ(after, FreshFrame());
      EXPECT_EQ(Frame(), after);  // and kept again
    }
  }
}

// A drag frame drawn straight into the image a painter paints on (the
// layer over the kept background in one pass, and the kept frame at the
// next paint) has the pixels QPainter gives, which draws into an image of
// another format (rendered with its own blend).
TEST_F(ViewFramesTest, ADragFrameWrittenStraightIntoTheImageHasQPaintersPixels) {
  CxImage hair = HairPicture(60, 40);
  for (long y = 0; y < 40; ++y)
    for (long x = 30; x < 60; ++x) hair.AlphaSet(x, y, BYTE((x * 13 + y * 7) % 256));  // soft right half
  view->SetHairImage(&hair);
  view->GetHairLayer()->SetRect(QRectF(50, 40, 60, 40));
  SelectHair(true);
  QWidget* canvas = view->GetCanvas();
  const auto rendered = [&](QImage::Format format) {
    QImage image(canvas->size(), format);
    image.fill(Qt::white);
    canvas->render(&image);
    return image.convertToFormat(QImage::Format_RGB32);
  };
  for (const QPointF at : {QPointF(50, 40), QPointF(53, 41), QPointF(-20, 90), QPointF(130, -15)}) {
    SCOPED_TRACE(QString("layer at %1, %2").arg(at.x()).arg(at.y()).toStdString());
    view->GetHairLayer()->SetRect(QRectF(at, QSizeF(60, 40)));
    QCoreApplication::processEvents();
    const QImage moving = rendered(QImage::Format_ARGB32_Premultiplied);  // the one-pass drawing
    const QImage kept = rendered(QImage::Format_ARGB32_Premultiplied);    // the kept frame
    view->DropFrameCache();
    const QImage byQPainter = rendered(QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(moving, byQPainter);
    EXPECT_EQ(kept, byQPainter);
  }
}

// A frame made afresh with no layer selected writes the photo and the bottom
// layer in one pass: it has the pixels of the photo with each layer then
// drawn over it by QPainter, at natural size and shrunk, with the layers
// inside the photo or partly beyond its edges, alone or under another layer.
TEST_F(ViewFramesTest, AFrameMadeAfreshHasThePixelsOfThePhotoWithTheLayersDrawnOverIt) {
  CxImage hair = HairPicture(60, 40);
  for (long y = 0; y < 40; ++y)
    for (long x = 30; x < 60; ++x) hair.AlphaSet(x, y, BYTE((x * 13 + y * 7) % 256));  // soft right half
  view->SetHairImage(&hair);
  CxImage piece = Gradient(30, 24, 200);
  piece.AlphaCreate();
  for (long y = 0; y < 24; ++y)
    for (long x = 0; x < 30; ++x) piece.AlphaSet(x, y, BYTE(x < 10 ? 255 : x * 9 + y));
  CChartEditor& editor = view->GetEditor();
  const auto layers = [&] {
    std::vector<CDiagramImage*> all;
    for (int i = 0; i < editor.GetObjectCount(); ++i) all.push_back(dynamic_cast<CDiagramImage*>(editor.GetObjectA(i)));
    return all;
  };
  const auto byQPainter = [&] {
    // The photo alone (every layer moved away), then the layers drawn over it.
    std::vector<QRectF> places;
    for (CDiagramImage* layer : layers()) {
      places.push_back(layer->GetRect());
      layer->SetRect(QRectF(-5000, -5000, 10, 10));
    }
    QImage expected = FreshFrame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&expected);
    for (size_t i = 0; i < places.size(); ++i) {
      CDiagramImage* layer = layers()[i];
      layer->SetRect(places[i]);
      const QRect pixels = layers::PixelRect(editor.PhotoToWindow(places[i]));
      p.drawImage(pixels.topLeft(), layer->RenderImage(pixels.size()));
    }
    p.end();
    return expected.convertToFormat(QImage::Format_RGB32);
  };
  struct Case {
    float zoom;
    QRectF hair;
    bool second;  // another layer over the hair
  };
  const Case cases[] = {
      {1.0f, QRectF(50, 40, 60, 40), false}, {1.0f, QRectF(-20, 90, 60, 40), false},
      {1.0f, QRectF(130, -15, 60, 40), true}, {0.5f, QRectF(50, 40, 60, 40), false},
      {0.5f, QRectF(-21, 87, 62, 44), true},  {0.5f, QRectF(111, 5, 80, 50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", hair at " << c.hair.x() << ", " << c.hair.y()
                                    << (c.second ? ", under another layer" : ""));
    while (layers().size() > 1) ASSERT_TRUE(editor.RemoveObject(editor.GetObjectA(editor.GetObjectCount() - 1)->GetId()));
    if (c.second) {
      view->AddImageLayer(&piece);
      ASSERT_EQ(layers().size(), 2u);
      layers()[1]->SetRect(QRectF(c.hair.x() + 20, c.hair.y() + 10, 30, 24));
    }
    doc->SetZoom(c.zoom);
    doc->UpdateAllViews(nullptr, 0);
    view->GetHairLayer()->SetRect(c.hair);
    editor.UnselectAll();
    const QImage frame = FreshFrame();
    EXPECT_EQ(frame.size(), QSize(int(160 * c.zoom), int(120 * c.zoom)));
    EXPECT_EQ(frame, byQPainter());
    EXPECT_EQ(Frame(), frame);  // and kept
  }
}

// A widget drawing a layer picture at (4, 5) over a plain background,
// directly or through QPainter.
class LayerWidget : public QWidget {
public:
  using QWidget::QWidget;
  QImage picture;
  bool direct = true;
  bool wasDirect = false;  // the last paint could write into the image itself
  QPoint offset;           // the device pixel of the widget's (0, 0) at the last paint
  layers::PictureRuns runs;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(30, 90, 150));
    layers::DirectTarget target;
    wasDirect = layers::FindDirectTarget(p, target);
    offset = target.offset;
    if (direct)
      layers::DrawPremultiplied(p, picture, runs, QPoint(4, 5));
    else
      p.drawImage(QPoint(4, 5), picture);
  }
};

// A widget inside a shown window is painted into the window's backing
// store, at the widget's place in it: the direct drawing finds that offset
// and gives what QPainter gives on the screen.
TEST(LayerBlitWindow, AWidgetInAShownWindowIsDrawnAtItsPlaceInTheBackingStore) {
  QImage picture(50, 30, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) {
      const int a = x < 10 ? 0 : x < 30 ? (x * 19 + y * 5) % 256 : 255;
      picture.setPixel(x, y, qPremultiply(qRgba(200, (y * 8) & 255, (x * 5) & 255, a)));
    }
  QWidget window;
  window.resize(120, 80);
  auto* child = new LayerWidget(&window);
  child->setGeometry(13, 7, 70, 40);
  child->picture = picture;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto screen = [&](bool direct) {
    child->direct = direct;
    child->repaint();
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage byQPainter = screen(false);
  const QImage direct = screen(true);
  EXPECT_TRUE(child->wasDirect);
  EXPECT_EQ(child->offset, QPoint(13, 7));
  EXPECT_TRUE(child->runs.IsFor(picture));
  ASSERT_EQ(direct.size(), QSize(120, 80));
  EXPECT_EQ(direct, byQPainter);
  EXPECT_NE(direct.pixel(13 + 40, 7 + 10), direct.pixel(13 + 5, 7 + 10));  // the picture is there
}

TEST_F(ViewFramesTest, ADragShowsTheLayerWhereTheMouseIsAtEveryStep) {
  PlaceHair();
  doc->SetToolMode(TOOL_MOVE);
  QWidget* canvas = view->GetCanvas();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &e);
  };
  send(QEvent::MouseButtonPress, QPoint(80, 60), Qt::LeftButton);
  QImage last = Frame();
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    send(QEvent::MouseMove, QPoint(80 + 3 * step, 60 + step), Qt::LeftButton);
    const QImage now = Frame();
    EXPECT_NE(now, last);
    EXPECT_EQ(now, FreshFrame());
    last = now;
  }
  send(QEvent::MouseButtonRelease, QPoint(98, 66), Qt::NoButton);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(68, 46, 60, 40));
  EXPECT_EQ(Frame(), FreshFrame());
}

// A photo too large to keep whole: the visible part is kept, and a scroll
// shows the part scrolled to.
TEST_F(ViewFramesTest, ALargeCanvasKeepsTheVisiblePartAndFollowsTheScroll) {
  doc->SetImage(std::make_unique<CxImage>(Gradient(3000, 2000)));
  doc->SetZoom(1.0f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  view->GetParentFrame()->show();
  PlaceHair();
  view->GetHairLayer()->SetRect(QRectF(100, 100, 600, 400));
  QCoreApplication::processEvents();  // the window first fits itself to the picture
  view->GetParentFrame()->resize(500, 400);
  QCoreApplication::processEvents();
  const QRect first = view->GetVisibleCanvasRect();
  ASSERT_FALSE(first.isEmpty());
  ASSERT_LT(first.width(), 3000);
  const QImage before = Frame(first);
  EXPECT_EQ(Frame(first), before);
  EXPECT_EQ(before, FreshFrame(first));
  auto* scroll = view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  scroll->horizontalScrollBar()->setValue(150);
  scroll->verticalScrollBar()->setValue(120);
  QCoreApplication::processEvents();
  const QRect second = view->GetVisibleCanvasRect();
  ASSERT_NE(second, first);
  const QImage after = Frame(second);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, FreshFrame(second));
}

}  // namespace
