// Trying a hairstyle on in the design view: the hair layer placed, tinted,
// replaced, moved with the mouse (and undone), and the photo rendered with it.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "framework/ScriptedPrompts.h"
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace wstest;

namespace {

// The library placement that puts a new hair layer at `r` (photo pixels, zoom
// 1): the layer lands at 0.67 of the placement, truncated.
tagHAIR_IMAGE_INFOR PlacementFor(const QRect& r) {
  const auto up = [](int v) {
    int n = int(std::ceil(v / 0.67));
    while (int(std::trunc(n * 0.67)) < v) ++n;
    return n;
  };
  return tagHAIR_IMAGE_INFOR{up(r.left()), up(r.top()), up(r.left() + r.width()), up(r.top() + r.height()), 1.0};
}

double Luma(RGBQUAD c) { return 0.299 * c.rgbRed + 0.587 * c.rgbGreen + 0.114 * c.rgbBlue; }

class TryOnTest : public DesignViewTest {
protected:
  // Checks the rendering: kHair (or `hair`) inside `placement` less the border,
  // the photo everywhere else.
  void ExpectComposition(const QRect& placement, RGBQUAD hair = kHair) {
    CxImage out;
    ASSERT_TRUE(view->RenderToImage(out));
    ASSERT_EQ(out.GetWidth(), photo.GetWidth());
    ASSERT_EQ(out.GetHeight(), photo.GetHeight());
    const QRect opaque = placement.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    int wrong = 0;
    for (long y = 0; y < long(photo.GetHeight()); ++y)
      for (long x = 0; x < long(photo.GetWidth()); ++x) {
        const RGBQUAD want = opaque.contains(int(x), int(y)) ? hair : TopDown(photo, x, y);
        if (!Same(TopDown(out, x, y), want) && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }

  int HairLayers() const {
    int n = 0;
    for (int i = 0; i < view->GetEditor().GetObjectCount(); ++i)
      n += view->GetEditor().GetObjectA(i)->GetType() == CDiagramImage::kHairType;
    return n;
  }

  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), view->GetCanvas()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view->GetCanvas(), &e);
  }
  void Drag(QPoint from, QPoint to) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

};

TEST_F(TryOnTest, PlacementPutsTheHairOverThePhotoAndRendersBoth) {
  CxImage hair = HairPicture(20, 10);
  view->SetHairImageWithPlacement(&hair, PlacementFor(QRect(30, 10, 20, 10)));
  ASSERT_NE(view->GetHairLayer(), nullptr);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(30, 10, 20, 10));
  ExpectComposition(QRect(30, 10, 20, 10));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(TryOnTest, SavingWritesThePhotoWithTheHair) {
  CxImage hair = HairPicture(20, 10);
  view->SetHairImageWithPlacement(&hair, PlacementFor(QRect(30, 10, 20, 10)));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("tried.bmp"));
  ASSERT_TRUE(doc->OnSaveDocument(path));
  CxImage saved;
  ASSERT_TRUE(saved.Load(path.toStdString(), CXIMAGE_TYPE_BMP));
  EXPECT_TRUE(Same(TopDown(saved, 40, 15), kHair));
  EXPECT_TRUE(Same(TopDown(saved, 5, 5), TopDown(photo, 5, 5)));
  // The document's photo itself stays without the hair.
  EXPECT_TRUE(SamePixels(*doc->GetImage(), photo));
}

// Save As writes the composition row by row: the file is the one the whole
// rendered picture gives with the photo's save options, for a tinted hair
// layer that is scaled and a further picture layer.
TEST_F(TryOnTest, SaveAsWritesTheFileOfTheWholeComposition) {
  CxImage hair = HairPicture(20, 10);
  view->SetHairImageWithPlacement(&hair, PlacementFor(QRect(30, 10, 20, 10)));
  view->GetHairLayer()->SetRect(25, 5, 70, 31);  // stretched
  view->SetHairColor(RGB(170, 80, 40));
  CxImage piece = HairPicture(12, 12);
  view->AddImageLayer(&piece);
  doc->GetImage()->SetJpegQuality(63);
  doc->GetImage()->SetXDPI(240);
  CxImage whole;
  ASSERT_TRUE(view->RenderToImage(whole));
  whole.SetJpegQuality(63);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"saved.jpg", "saved.bmp"}) {
    SCOPED_TRACE(name);
    const QString path = dir.filePath(QString::fromLatin1(name));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    const std::string expected = dir.filePath(QStringLiteral("expected")).toStdString();
    ASSERT_TRUE(whole.Save(expected, CProcessDoc::TypeFromExtension(QFileInfo(path).suffix())));
    QFile a(path), b(QString::fromStdString(expected));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
  }
}

TEST_F(TryOnTest, TheViewDrawsTheLayerOverThePhotoAtTheZoom) {
  CxImage hair = HairPicture(40, 20);
  view->SetHairImageWithPlacement(&hair, PlacementFor(QRect(40, 40, 40, 20)));
  for (float zoom : {1.0f, 0.5f}) {
    SCOPED_TRACE(zoom);
    doc->SetZoom(zoom);
    doc->UpdateAllViews(nullptr, 0);
    const QImage drawn = view->GetCanvas()->grab().toImage();
    ASSERT_EQ(drawn.size(), QSize(int(160 * zoom), int(120 * zoom)));
    // The hair's middle, and a photo pixel well away from it.
    EXPECT_EQ(drawn.pixelColor(int(60 * zoom), int(50 * zoom)), QColor(kHair.rgbRed, kHair.rgbGreen, kHair.rgbBlue));
    EXPECT_NE(drawn.pixelColor(int(140 * zoom), int(100 * zoom)), QColor(kHair.rgbRed, kHair.rgbGreen, kHair.rgbBlue));
  }
}

TEST_F(TryOnTest, AShrunkPhotoShowsANewPictureOfTheSameSizeAtOnce) {
  // The view keeps the photo scaled to the drawn size; a new picture of the
  // same size must be scaled again, not drawn from the old copy.
  doc->SetZoom(0.5f);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  const QImage before = view->GetCanvas()->grab().toImage();
  ASSERT_EQ(before.size(), QSize(80, 60));
  CxImage red;
  red.Create(160, 120, 24);
  for (long y = 0; y < 120; ++y)
    for (long x = 0; x < 160; ++x) red.SetPixelColor(x, y, RGBQUAD{0, 0, 255, 0});
  doc->SetImage(std::make_unique<CxImage>(red));
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  const QImage after = view->GetCanvas()->grab().toImage();
  ASSERT_EQ(after.size(), QSize(80, 60));
  for (const QPoint p : {QPoint(1, 1), QPoint(40, 30), QPoint(78, 58)}) {
    SCOPED_TRACE(p.x());
    EXPECT_EQ(after.pixelColor(p), QColor(255, 0, 0));
  }
  // Back at natural size the picture is drawn unscaled.
  doc->SetZoom(1.0f);
  doc->UpdateAllViews(nullptr, 0);
  EXPECT_EQ(view->GetCanvas()->grab().toImage().pixelColor(100, 100), QColor(255, 0, 0));
}

TEST_F(TryOnTest, TheWindowFitsAroundThePictureOnceItShows) {
  CMDIChildWnd* frame = view->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  frame->resize(120, 90);  // far too small: the picture needs scroll bars
  frame->show();
  for (float zoom : {1.0f, 2.0f}) {
    SCOPED_TRACE(zoom);
    doc->SetZoom(zoom);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    QCoreApplication::processEvents();
    // The whole picture shows, with a small margin and no scroll bars.
    const QSize client = view->GetClientSize(), drawn = view->GetDrawSize();
    EXPECT_GE(client.width(), drawn.width());
    EXPECT_GE(client.height(), drawn.height());
    EXPECT_LE(client.width(), drawn.width() + 8);
    EXPECT_LE(client.height(), drawn.height() + 8);
  }
}

TEST_F(TryOnTest, EmptyPlacementGivesTheDefaultHairRectangle) {
  CxImage hair = HairPicture(20, 10);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{});
  ASSERT_NE(view->GetHairLayer(), nullptr);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(44, -7, 312, 412));
  CxImage out;
  ASSERT_TRUE(view->RenderToImage(out));
  // The middle of source pixel (3, 2), clear of the transparent border.
  EXPECT_TRUE(Same(TopDown(out, 98, 96), kHair));
  EXPECT_TRUE(Same(TopDown(out, 20, 60), TopDown(photo, 20, 60)));
}

TEST_F(TryOnTest, ASecondHairstyleReplacesTheLayerAndANewPictureKeepsItsPlace) {
  CxImage first = HairPicture(20, 10), second = HairPicture(17, 13);
  const tagHAIR_IMAGE_INFOR p1 = PlacementFor(QRect(30, 10, 20, 10));
  ASSERT_EQ(p1.right - p1.left, 30);
  ASSERT_EQ(p1.bottom - p1.top, 15);
  view->SetHairImageWithPlacement(&first, p1);
  // Moved by (16, 46) against the first placement and sized 25 x 19, at the
  // layer's scale of 2/3 to it.
  view->SetHairImageWithPlacement(&second,
                                  tagHAIR_IMAGE_INFOR{p1.left + 16, p1.top + 46, p1.left + 41, p1.top + 65, 1.0});
  EXPECT_EQ(HairLayers(), 1);
  EXPECT_EQ(view->GetEditor().GetObjectCount(), 1);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(41, 41, 17, 13));
  ExpectComposition(QRect(41, 41, 17, 13));
  // Undo brings the first hairstyle back where it was; redo the second.
  doc->OnEditUndo();
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(30, 10, 20, 10));
  ExpectComposition(QRect(30, 10, 20, 10));
  doc->OnEditRedo();
  ExpectComposition(QRect(41, 41, 17, 13));

  // A hair picture without placement: the rectangle stays, the picture changes.
  CxImage third = HairPicture(8, 8);
  view->SetHairImage(&third);
  EXPECT_EQ(HairLayers(), 1);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(41, 41, 17, 13));
}

TEST_F(TryOnTest, HairColourKeepsLumaTakesTheTintsChromaAndZeroGivesTheOriginal) {
  CxImage hair = HairPicture(20, 10);
  view->SetHairImageWithPlacement(&hair, PlacementFor(QRect(30, 10, 20, 10)));
  const COLORREF tint = RGB(40, 160, 60);
  view->SetHairColor(tint);
  CxImage expected = HairPicture(20, 10);
  ASSERT_TRUE(expected.TintChroma(RGBQUAD{60, 160, 40, 0}));
  const RGBQUAD tinted = TopDown(expected, 10, 5);
  EXPECT_NEAR(Luma(tinted), Luma(kHair), 2.0);
  EXPECT_GT(tinted.rgbGreen, tinted.rgbRed);  // green chroma, where the hair was red
  ExpectComposition(QRect(30, 10, 20, 10), tinted);

  view->SetHairColor(0);
  ExpectComposition(QRect(30, 10, 20, 10));
}

TEST_F(TryOnTest, DragInMoveModeMovesTheLayerByPhotoPixelsAndUndoPutsItBack) {
  // Large enough that its middle is clear of the sizing markers at zoom 0.5.
  const QRectF placed(40, 30, 80, 60);
  for (float zoom : {1.0f, 0.5f}) {
    SCOPED_TRACE(zoom);
    CxImage hair = HairPicture(80, 60);
    // The second time round the same placement replaces the hairstyle in place.
    view->SetHairImageWithPlacement(&hair, PlacementFor(placed.toRect()));
    ASSERT_EQ(view->GetHairLayer()->GetRect(), placed);
    doc->SetZoom(zoom);
    doc->UpdateAllViews(nullptr, 0);
    ASSERT_DOUBLE_EQ(view->GetDrawZoom(), zoom);
    ASSERT_EQ(doc->GetToolMode(), TOOL_MOVE);
    // From the layer's middle, 12 x 6 window pixels.
    const QPoint from(int(80 * zoom), int(60 * zoom));
    Drag(from, from + QPoint(12, 6));
    const QPointF way(std::round(12 / zoom), std::round(6 / zoom));
    EXPECT_EQ(view->GetHairLayer()->GetRect(), placed.translated(way));
    ExpectComposition(placed.translated(way).toRect());

    doc->OnEditUndo();
    EXPECT_EQ(view->GetHairLayer()->GetRect(), placed);
    doc->OnEditRedo();
    EXPECT_EQ(view->GetHairLayer()->GetRect(), placed.translated(way));
    doc->OnEditUndo();
  }
}

TEST_F(TryOnTest, OtherToolModesLeaveTheLayerWhereItIs) {
  CxImage hair = HairPicture(20, 10);
  view->SetHairImageWithPlacement(&hair, PlacementFor(QRect(30, 10, 20, 10)));
  doc->SetToolMode(TOOL_BRUSH);
  Drag(QPoint(40, 15), QPoint(52, 21));  // the layer's middle
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(30, 10, 20, 10));
  // The undo steps are the first hairstyle's and the brush stroke's on the layer.
  EXPECT_TRUE(doc->GetActionManager().CanUndo(2));
  EXPECT_FALSE(doc->GetActionManager().CanUndo(3));
}

}  // namespace
