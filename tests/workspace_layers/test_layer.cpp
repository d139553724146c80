// The picture model and the layer entity: pictures, links, undo, cut pieces,
// coordinates and the text form.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "tests/workspace_layers/LayerTestSupport.h"

#include <gtest/gtest.h>

using namespace layertest;

namespace {

// Checks the picture model, the image layer and the contour entity on small made-up pictures and
// point lists. A CImageObject holds a source picture and an edit picture that carries tint and
// strokes; SetContourObject gives a layer its own view of both, and the model must be handed over
// again before later changes to it show. Calls on a linked layer such as SetTint or
// RestoreSnapshot also change the model. Pixels are compared through Near, with tolerance 0 for
// copied values and 1 where a tint was computed.
TEST(ImageObject, PalettePicturesWithATransparentIndexBecomeTrueColourWithAlpha) {
  CxImage pal;
  pal.Create(4, 2, 8);
  pal.SetPaletteColor(0, 10, 20, 30);
  pal.SetPaletteColor(1, 200, 100, 50);
  for (long x = 0; x < 4; ++x) {
    pal.SetPixelIndex(x, 0, BYTE(x % 2));
    pal.SetPixelIndex(x, 1, 1);
  }
  pal.SetTransIndex(0);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(pal));
  const CxImage& src = *model.GetCxImage();
  EXPECT_EQ(src.GetBpp(), 24);
  ASSERT_TRUE(src.AlphaIsValid());
  EXPECT_EQ(src.AlphaGet(0, 0), 0);    // index 0: transparent
  EXPECT_EQ(src.AlphaGet(1, 0), 255);  // index 1: opaque
  const RGBQUAD c = src.GetPixelColor(1, 0, false);
  EXPECT_EQ(c.rgbRed, 200);
  EXPECT_EQ(c.rgbGreen, 100);
  EXPECT_EQ(c.rgbBlue, 50);
  EXPECT_EQ(model.GetWidth(), 4u);
  EXPECT_EQ(model.GetHeight(), 2u);
}

TEST(ImageObject, AnInvalidPictureChangesNothing) {
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Flat(3, 3, Rgb{1, 2, 3})));
  // A default-constructed CxImage holds no pixels, so the call must fail before it touches the 3x3
  // picture already held.
  EXPECT_FALSE(model.SetCxImage(CxImage()));
  EXPECT_EQ(model.GetWidth(), 3u);
  ASSERT_NE(model.GetEditCxImage(), nullptr);
}

// Undo of a hair stroke brings back the untinted source; the current tint is
// applied for display and "Original" still gives the untinted hair.
TEST(ImageObject, UndoOfAStrokeKeepsTheSourceUntinted) {
  const CxImage hair = Hair(12, 6);
  const COLORREF tint = RGB(180, 60, 30);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(hair));
  model.SetTint(tint);
  // Taken after the tint and before the stroke, so the edit picture is already tinted at this
  // moment. Restoring must not turn that tinted picture into the new source.
  const auto before = model.TakeSnapshot();
  Put(*model.GetEditCxImage(), 8, 2, Rgb{0, 0, 255});  // the stroke
  model.EditImageChanged();
  const auto generation = model.GetEditGeneration();

  ASSERT_TRUE(model.RestoreSnapshot(before));
  // The generation has to move on undo as well, or a holder of the old number would take the
  // restored picture for the one with the stroke.
  EXPECT_NE(model.GetEditGeneration(), generation);
  EXPECT_EQ(model.GetTint(), tint);
  for (long y = 0; y < 6; ++y)
    for (long x = 0; x < 12; ++x) {
      // Tolerance 0, because the source never passes through the tint. A tinted source would show
      // up here, and again after ShowOriginal below.
      ASSERT_TRUE(Near(At(*model.GetCxImage(), x, y), At(hair, x, y), 0)) << "source " << x << "," << y;
      ASSERT_TRUE(Near(At(*model.GetEditCxImage(), x, y), Tinted(At(hair, x, y), ToRgb(tint)), 1));
    }
  model.ShowOriginal();
  for (long y = 0; y < 6; ++y)
    for (long x = 0; x < 12; ++x) ASSERT_TRUE(Near(At(*model.GetEditCxImage(), x, y), At(hair, x, y), 0));
}

TEST(ImageObject, UndoKeepsEarlierStrokesAndFollowsATintChangedSince) {
  const CxImage hair = Hair(12, 6);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(hair));
  model.SetTint(RGB(180, 60, 30));
  Put(*model.GetEditCxImage(), 9, 1, Rgb{1, 2, 3});  // first stroke
  // Sits between the two strokes, so it holds the pixel at (9, 1) but not the one at (9, 4).
  const auto afterFirst = model.TakeSnapshot();
  Put(*model.GetEditCxImage(), 9, 4, Rgb{4, 5, 6});  // second stroke
  ASSERT_TRUE(model.RestoreSnapshot(afterFirst));
  // The stroke's colour returns exactly. Tinting the whole source afresh would lose it, so with an
  // unchanged tint the painted pixels themselves must come back.
  EXPECT_TRUE(Near(At(*model.GetEditCxImage(), 9, 1), Rgb{1, 2, 3}, 0));  // kept
  EXPECT_FALSE(Near(At(*model.GetEditCxImage(), 9, 4), Rgb{4, 5, 6}, 0));  // undone

  // A snapshot of another hairstyle under another tint: its source comes back,
  // shown with the current tint.
  const CxImage other = Flat(5, 5, Rgb{120, 100, 80});
  CImageObject second;
  ASSERT_TRUE(second.SetCxImage(other));
  second.SetTint(RGB(10, 200, 10));
  const auto foreign = second.TakeSnapshot();
  ASSERT_TRUE(model.RestoreSnapshot(foreign));
  EXPECT_EQ(model.GetWidth(), 5u);
  // The expected value uses the tint of the restoring model, (180, 60, 30), not the (10, 200, 10)
  // that was set when the snapshot was taken.
  EXPECT_TRUE(Near(At(*model.GetEditCxImage(), 2, 2), Tinted(Rgb{120, 100, 80}, Rgb{180, 60, 30}), 1));
  // A default-made snapshot holds no picture. It is refused and the 5x5 picture stays.
  EXPECT_FALSE(model.RestoreSnapshot(CImageObject::Snapshot{}));
  EXPECT_EQ(model.GetWidth(), 5u);
}

TEST(DiagramImage, LinkingCopiesTheModelAndSizesANewLayerOnly) {
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Hair(40, 30)));
  CDiagramImage layer;
  EXPECT_EQ(layer.GetType(), "Image");
  EXPECT_FALSE(layer.IsDrawable());
  // SetRect takes left, top, right and bottom, while QRectF takes a width and height. This
  // rectangle is therefore empty at (5, 6), and linking keeps that corner and adds the picture's
  // 40x30.
  layer.SetRect(5, 6, 5, 6);
  layer.SetContourObject(&model, 1);
  EXPECT_EQ(layer.GetRect(), QRectF(5, 6, 40, 30));
  EXPECT_TRUE(layer.IsDrawable());
  // The entity draws its own copy: painting on it leaves the model alone.
  Put(*layer.GetEditImage(), 20, 10, Rgb{9, 9, 9});
  EXPECT_FALSE(Near(At(*model.GetEditCxImage(), 20, 10), Rgb{9, 9, 9}, 0));

  // A new picture for the placed layer keeps the user's rectangle.
  layer.SetRect(0, 0, 80, 90);
  ASSERT_TRUE(model.SetCxImage(Hair(10, 10)));
  layer.SetContourObject(&model, 0);
  EXPECT_EQ(layer.GetRect(), QRectF(0, 0, 80, 90));
  EXPECT_EQ(layer.GetImage()->GetWidth(), 10u);
}

// The angle turns the copy by angle x 28.662420382165603 degrees: 3.14 is a
// quarter turn, which swaps the picture's sides.
TEST(DiagramImage, TheAngleTurnsTheCopyBy28Point66DegreesAUnit) {
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Hair(40, 30)));
  CDiagramImage layer;
  layer.SetContourObject(&model, 1);
  // The expected picture is turned afresh from the unturned source each time, so the angle is
  // absolute. If turns added up, 0.5 after 1.57 would give about 59.3 degrees instead of 14.3.
  for (double angle : {1.57, 0.5, 3.14}) {
    SCOPED_TRACE(angle);
    layer.SetRotate(angle);
    CxImage expected(*model.GetCxImage());
    ASSERT_TRUE(expected.Rotate(float(angle * 28.662420382165603)));
    EXPECT_EQ(layer.GetImage()->GetWidth(), expected.GetWidth());
    EXPECT_EQ(layer.GetImage()->GetHeight(), expected.GetHeight());
  }
  // The loop already ended on 3.14. Setting it again must not turn the picture further, since a
  // half turn would show the sides as 40x30 again.
  layer.SetRotate(3.14);
  EXPECT_EQ(layer.GetImage()->GetWidth(), 30u);
  EXPECT_EQ(layer.GetImage()->GetHeight(), 40u);
}

TEST(DiagramImage, TintAndSourceCallsReachTheLinkedModel) {
  CImageObject model;
  const CxImage hair = Hair(8, 8);
  ASSERT_TRUE(model.SetCxImage(hair));
  CDiagramImage layer;
  layer.SetContourObject(&model, 1);
  layer.SetTint(RGB(30, 90, 200));
  EXPECT_EQ(model.GetTint(), RGB(30, 90, 200));
  EXPECT_TRUE(Near(At(*layer.GetEditImage(), 6, 6), Tinted(At(hair, 6, 6), Rgb{30, 90, 200}), 1));
  // Holds the 8x8 hair under the current tint. The source is then replaced through the layer, and
  // the restore has to bring the width back from 3 to 8 in the model too.
  const auto snap = layer.TakeSnapshot();
  ASSERT_TRUE(layer.SetSourceImage(Flat(3, 3, Rgb{50, 50, 50})));
  EXPECT_EQ(model.GetWidth(), 3u);
  ASSERT_TRUE(layer.RestoreSnapshot(snap));
  EXPECT_EQ(model.GetWidth(), 8u);
  // A later re-link (as after a tint change in the view) shows the restored hair.
  layer.SetContourObject(&model, 0);
  EXPECT_EQ(layer.GetSourceImage()->GetWidth(), 8u);
  layer.ShowOriginal();
  EXPECT_TRUE(Near(At(*layer.GetEditImage(), 6, 6), At(hair, 6, 6), 0));
}

TEST(DiagramImage, CloneCopiesThePictureButNotTheLink) {
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Hair(8, 4)));
  CDiagramImage layer;
  layer.SetType(CDiagramImage::kHairType);
  layer.SetContourObject(&model, 1);
  auto clone = layer.Clone();
  auto* image = dynamic_cast<CDiagramImage*>(clone.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetType(), "Hair Image");
  EXPECT_EQ(image->GetRect(), layer.GetRect());
  ASSERT_NE(image->GetImage(), nullptr);
  EXPECT_EQ(image->GetImage()->GetWidth(), 8u);
  // The clone has a picture, as the width above shows, and still does not count as drawable. It
  // needs its own SetContourObject call first.
  EXPECT_FALSE(image->IsDrawable());
}

// Cut to layer: a visible layer over the place it came from, owning its
// picture; nothing for a box that misses the photo.
TEST(DiagramImage, CutToLayerGivesAVisiblePlacedLayer) {
  CxImage photo;
  photo.Create(50, 40, 24);
  // Gives every pixel of the photo its own colour without leaving the byte range (at most 49 * 5 =
  // 245 and 39 * 6 = 234), so a piece cut one pixel off is noticed.
  for (long y = 0; y < 40; ++y)
    for (long x = 0; x < 50; ++x) Put(photo, x, y, Rgb{int(x * 5), int(y * 6), 77});
  const CxImage before(photo);

  struct Case {
    QRect box;
    QRectF expected;
  } cases[] = {{QRect(10, 5, 20, 15), QRectF(10, 5, 20, 15)},
               {QRect(40, 30, 30, 30), QRectF(40, 30, 10, 10)},  // clipped to the photo
               {QRect(-5, -5, 10, 8), QRectF(0, 0, 5, 3)}};
  // The box is clipped before the layer is placed. The third one spans -5 to 5 across and -5 to 3
  // down, which leaves 5x3 pixels at (0, 0).
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.x() << "," << c.box.y());
    auto layer = CDiagramImage::CreateCutLayer(photo, c.box);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetType(), "Image");
    EXPECT_EQ(layer->GetRect(), c.expected);
    EXPECT_TRUE(layer->IsDrawable());
    const int l = int(c.expected.left()), t = int(c.expected.top());
    EXPECT_TRUE(Near(At(*layer->GetEditImage(), 0, 0), At(photo, l, t), 0));
    // The last pixel is compared as well as the first, which catches a piece that starts correctly
    // but is flipped or has the wrong row length.
    EXPECT_TRUE(Near(At(*layer->GetEditImage(), int(c.expected.width()) - 1, int(c.expected.height()) - 1),
                     At(photo, l + int(c.expected.width()) - 1, t + int(c.expected.height()) - 1), 0));
  }
  // Three ways to end up with nothing to cut: a box beginning at x = 60 beside a photo 50 wide, a
  // box of width 0, and a picture without pixels. The result is null, not an empty layer.
  EXPECT_EQ(CDiagramImage::CreateCutLayer(photo, QRect(60, 0, 10, 10)), nullptr);
  EXPECT_EQ(CDiagramImage::CreateCutLayer(photo, QRect(5, 5, 0, 10)), nullptr);
  CxImage empty;
  EXPECT_EQ(CDiagramImage::CreateCutLayer(empty, QRect(0, 0, 4, 4)), nullptr);
  for (long y = 0; y < 40; ++y)
    for (long x = 0; x < 50; ++x) ASSERT_TRUE(Near(At(photo, x, y), At(before, x, y), 0));

  // The editor owns the entity, the entity its model: freeing the editor frees
  // both (checked by the sanitizer build).
  CChartEditor editor;
  editor.AddObject(CDiagramImage::CreateCutLayer(photo, QRect(1, 1, 5, 5)));
  EXPECT_EQ(editor.GetObjectCount(), 1);
}

TEST(DiagramImage, DispToImageMapsTheLayersCornersToThePicturesCorners) {
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Hair(40, 20)));
  CDiagramImage layer;
  layer.SetContourObject(&model, 1);
  layer.SetRect(10, 20, 90, 60);  // stretched twice in both directions
  for (double zoom : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    // Takes a point in layer coordinates to the display, so DispToImage has to undo the zoom
    // first, then subtract the rectangle's corner and scale to the picture.
    auto disp = [&](double x, double y) { return QPoint(int(std::lround(x * zoom)), int(std::lround(y * zoom))); };
    EXPECT_EQ(layer.DispToImage(disp(10, 20), zoom), QPoint(0, 0));
    // The far corner maps to (40, 20), one past the last pixel in both directions, so a caller
    // that indexes pixels with the result must check the range.
    EXPECT_EQ(layer.DispToImage(disp(90, 60), zoom), QPoint(40, 20));
    // The middle point: (50 - 10) * 40 / 80 = 20 and (40 - 20) * 20 / 40 = 10.
    EXPECT_EQ(layer.DispToImage(disp(50, 40), zoom), QPoint(20, 10));
  }
  CDiagramImage flat;
  flat.SetContourObject(&model, 1);
  // Left equals right, so the width is 0 and there is no scale to divide by. The point then comes
  // back unchanged.
  flat.SetRect(3, 3, 3, 9);
  EXPECT_EQ(flat.DispToImage(QPoint(7, 8), 1.0), QPoint(7, 8));
}

TEST(DiagramImage, TextFormRoundTripsAndRefusesDamagedText) {
  CDiagramImage layer;
  layer.SetType(CDiagramImage::kHairType);
  // A fraction and a negative coordinate, so the text has to keep both for the rectangle to
  // compare equal after reading.
  layer.SetRect(12.5, -7, 312, 405);
  const QString text = layer.GetString();
  auto back = CDiagramImage::CreateFromString(text);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetString(), text);
  EXPECT_EQ(back->GetType(), "Hair Image");
  EXPECT_EQ(back->GetRect(), layer.GetRect());
  EXPECT_FALSE(back->IsDrawable());
  for (const char* bad : {"", "1;2;3", "a;2;3;4;-1;-1;Image", "1;2;3;4;0.5;-1;Image", "nan;2;3;4;-1;-1;Image"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CDiagramImage::CreateFromString(QString::fromLatin1(bad)), nullptr);
    EXPECT_EQ(CDiagramContour::CreateFromString(QString::fromLatin1(bad)), nullptr);
  }
  auto contour = CDiagramContour::CreateFromString("0;0;4;4;-1;-1;Contour");
  ASSERT_NE(contour, nullptr);
  EXPECT_EQ(contour->GetType(), "Contour");
}

TEST(DiagramContour, LinkingMovesThePointsToTheOriginAndSizesTheEntity) {
  CContourObject model;
  model.X() = {10, 30, 20};
  model.Y() = {5, 5, 25};
  CDiagramContour entity;
  entity.SetRect(100, 100, 100, 100);
  // The smallest x (10) and y (5) are subtracted from the points, so x becomes 0, 20, 10. The
  // 20x20 extent then sizes the empty rectangle from its corner at (100, 100).
  entity.SetContourObject(&model);
  EXPECT_EQ(entity.GetContour().X(), (std::vector<int16_t>{0, 20, 10}));
  EXPECT_EQ(entity.GetContour().Y(), (std::vector<int16_t>{0, 0, 20}));
  EXPECT_EQ(entity.GetRect(), QRectF(100, 100, 20, 20));
  // The zoom doubles the points and the size, while the corner stays at (100, 100).
  entity.SetZoomRatio(2.0);
  EXPECT_EQ(entity.GetContour().X(), (std::vector<int16_t>{0, 40, 20}));
  EXPECT_EQ(entity.GetRect(), QRectF(100, 100, 40, 40));
  // The model keeps its own coordinates after linking and zooming: (29, 6) is within 2 of the
  // point (30, 5).
  EXPECT_TRUE(model.IsClick(29, 6, 2));
  // This is 3 away from (30, 5) across but just 1 below the straight line from (10, 5) to (30, 5),
  // so nearness to a line does not count as a click.
  EXPECT_FALSE(model.IsClick(27, 6, 2));
}

}  // namespace

namespace {

// The entity shares the model's edit picture until one of them writes: a new
// tint of the model shows only once the entity is given the model again, and
// painting on the entity never reaches the model.
TEST(DiagramImage, SharedEditPicturesStaySeparateWhenWritten) {
  const CxImage hair = Hair(16, 8);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(hair));
  CDiagramImage layer;
  layer.SetContourObject(&model, 1);
  const COLORREF tints[] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200), RGB(120, 90, 60)};
  // What the layer must still show before the next link: the untinted hair at first, then the
  // colour of the previous round.
  Rgb shown = At(hair, 12, 4);
  for (COLORREF tint : tints) {
    SCOPED_TRACE(tint);
    model.SetTint(tint);
    EXPECT_TRUE(Near(At(*layer.GetImageObject().GetEditCxImage(), 12, 4), shown, 0));  // not yet re-linked
    layer.SetContourObject(&model, 0);
    // Computed from the original hair in each round, so tints replace one another and do not pile
    // up.
    shown = Tinted(At(hair, 12, 4), ToRgb(tint));
    EXPECT_TRUE(Near(At(*layer.GetImageObject().GetEditCxImage(), 12, 4), shown, 1));
    EXPECT_TRUE(Near(At(*model.GetEditCxImage(), 12, 4), shown, 1));
  }
  Put(*layer.GetEditImage(), 12, 4, Rgb{1, 1, 1});
  EXPECT_TRUE(Near(At(*model.GetEditCxImage(), 12, 4), shown, 1));
  // The opposite direction, at a neighbouring pixel so that the layer's own write at (12, 4)
  // cannot affect the result.
  Put(*model.GetEditCxImage(), 13, 4, Rgb{2, 2, 2});
  EXPECT_FALSE(Near(At(*layer.GetImageObject().GetEditCxImage(), 13, 4), Rgb{2, 2, 2}, 0));
}

}  // namespace

namespace {

TEST(DiagramImage, MarkersWinOverTheBodyAndStayGrabbableWhenSmall) {
  CDiagramImage layer;
  layer.SetRect(0, 0, 100, 80);
  // Hits are tested against this drawn rectangle, not the layer's own one at (0, 0). The point
  // (11, 11) lies inside the body too, yet the corner marker has to win.
  const QRectF drawn(10, 10, 100, 80);
  EXPECT_EQ(layer.GetHitCode(QPointF(11, 11), drawn, 1.0), CGelChartEntity::kHitTopLeft);
  EXPECT_EQ(layer.GetHitCode(QPointF(60, 50), drawn, 1.0), CGelChartEntity::kHitBody);
  EXPECT_EQ(layer.GetHitCode(QPointF(5, 50), drawn, 1.0), CGelChartEntity::kHitNone);
  // At zoom 0.5 the zone grows by trunc(7 * 2 - 7) = 7 on every side.
  EXPECT_EQ(layer.GetHitCode(QPointF(0, 0), drawn, 0.5), CGelChartEntity::kHitTopLeft);
  EXPECT_EQ(layer.GetHitCode(QPointF(0, 0), drawn, 2.0), CGelChartEntity::kHitNone);
  // The cursor is optional, and reading an empty optional is undefined, so the test stops here if
  // there is none.
  ASSERT_TRUE(layer.GetCursor(CGelChartEntity::kHitBottomRight).has_value());
  EXPECT_EQ(layer.GetCursor(CGelChartEntity::kHitBottomRight)->shape(), Qt::SizeFDiagCursor);
}

}  // namespace
