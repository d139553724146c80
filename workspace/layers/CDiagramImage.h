#pragma once
// A picture layer of the design view: the hair layer ("Hair Image") and the
// pieces cut out of the photo ("Image", the default type). The entity keeps
// its own copy of the caller's picture model (CImageObject); the copy is what
// is drawn and what the paint tools draw on (GetEditImage).
//
// Drawing: the layer always fills the rectangle the editor gives it. It draws
// from a premultiplied QImage cached at the size it was last drawn in device
// pixels, rebuilt only when the edit picture or that size changes, so a frame
// costs one blend of the on-screen pixels.
//
// SYNC: whoever changes the edit picture's pixels through GetEditImage (the
// paint tools) calls EditImageChanged afterwards, or the screen keeps showing
// the cached picture.
#include "workspace/layers/CDiagramContour.h"
#include "workspace/layers/CImageObject.h"
#include "workspace/layers/LayerBlit.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>

class CDiagramImage : public CDiagramContour {
 public:
  // Degrees per unit of the entity's angle (SetRotate).
  static constexpr double kDegreesPerAngleUnit = 28.662420382165603;
  static const QString kType;      // "Image": a piece cut out of the photo
  static const QString kHairType;  // "Hair Image": the hair layer

  CDiagramImage();
  ~CDiagramImage() override;

  // --- base operations ---

  // A new entity with the base state, the own model copy, angle and zoom ratio;
  // not the link, so the clone paints nothing until it is given a model.
  std::unique_ptr<CGelChartEntity> Clone() const override;
  void Copy(const CGelChartEntity& other) override;
  // The edit picture, stretched and smoothed into `rect` (window pixels, as
  // the editor gives it). Nothing without a linked model. Edges land on the
  // device pixels nearest to the rectangle's edges.
  void Draw(QPainter& painter, const QRectF& rect) override;
  // The base look (dotted outline, filled markers), not the contour's.
  void DrawSelectionMarkers(QPainter& painter, const QRectF& rect) const override;

  // --- contour operations ---

  // Links the model with update 1 (see below).
  void SetContourObject(CContourObject* model) override;
  // Right := left + trunc(source width * zoom ratio), bottom likewise; only
  // with a link.
  void UpdateRect() override;
  // Copy := the linked model again, its source turned by the angle (times
  // kDegreesPerAngleUnit degrees) and given the transparency.
  void UpdateContour() override;

  // Links the caller's model (not owned). When it is a CImageObject the own
  // copy is assigned from it (pictures and tint). With `update` non-zero the
  // rectangle is sized from the picture (UpdateRect); with 0 it stays (a new
  // picture or tint for a layer the user has placed).
  virtual void SetContourObject(CContourObject* model, int update);

  // Takes the model over (the entity owns it from then on) and links it: for
  // layers whose model has no other owner, such as cut pieces.
  void AdoptContourObject(std::unique_ptr<CImageObject> model, int update);

  // --- pictures ---

  // The copy's source (untinted) and edit (shown) pictures; null without one.
  const CxImage* GetImage() const { return m_image.GetCxImage(); }
  CxImage* GetEditImage() { return m_image.GetEditCxImage(); }
  const CImageObject& GetImageObject() const { return m_image; }
  // The paint tools changed the edit picture's pixels.
  void EditImageChanged();

  // The layer's picture and tint, applied to the linked model (when it is a
  // picture model) and to the own copy alike, so a later re-link shows the
  // same. Each rebuilds the edit picture (painting is replaced).
  bool SetSourceImage(const CxImage& picture);
  const CxImage* GetSourceImage() const { return GetImage(); }
  void SetTint(COLORREF tint);
  COLORREF GetTint() const { return m_image.GetTint(); }
  // "Original": the untinted picture.
  void ShowOriginal() { SetTint(0); }
  // Undo of the layer's paint strokes: see CImageObject::RestoreSnapshot.
  CImageObject::Snapshot TakeSnapshot() const { return m_image.TakeSnapshot(); }
  bool RestoreSnapshot(const CImageObject::Snapshot& snapshot);

  // True when the layer paints (a model is linked and it has a picture).
  bool IsDrawable() const { return m_imageLink != nullptr && GetImage() != nullptr; }

  // A window point relative to the editor's origin (as the editor shows the
  // layer at `zoom`) to a pixel of the source picture, y downwards. The point
  // stays when the rectangle has no width or height or there is no picture.
  QPoint DispToImage(const QPoint& point, double zoom) const;

  // The edit picture as premultiplied ARGB at `size` (smoothed when scaled);
  // from the drawing cache when it has that size. Null without a picture.
  QImage RenderImage(const QSize& size) const;

  // The picture the layer draws for `rect` on an untransformed painter at
  // one device pixel per pixel: premultiplied, unscaled at `pixels`, with its
  // runs (see layers::PictureRuns), from the drawing cache. Null where the
  // layer draws otherwise (nothing to draw, or too large to scale whole).
  const QImage* DirectPicture(const QRectF& rect, QRect& pixels, const layers::PictureRuns*& runs);
  // Draws the opaque `under` (RGB32, its top-left at `underAt` in the
  // painter's coordinates) in `area` and the layer at `rect` over it in one
  // pass, straight into the painter's image: each pixel is written once and
  // ends as drawing `under` and then the layer gives. False, with nothing
  // drawn, where the painter or the layer's picture do not allow it.
  bool DrawOverOpaque(QPainter& painter, const QRectF& rect, const QRect& area, const QImage& under, QPoint underAt);

  // --- creation ---

  // A layer of `type` showing `picture` at `placement` (photo pixels); it owns
  // its model. Null (nothing created) for an invalid picture or an empty
  // placement.
  static std::unique_ptr<CDiagramImage> CreateLayer(CxImage&& picture, const QRectF& placement,
                                                    const QString& type = kType);
  // "Cut to layer": the part of `photo` inside `box` (photo pixels, y
  // downwards, right and bottom exclusive; clipped to the photo) as a visible
  // "Image" layer placed over the place it came from. The photo is not
  // changed. Null when the box misses the photo.
  static std::unique_ptr<CDiagramImage> CreateCutLayer(CxImage& photo, const QRect& box);
  // An entity from the editor's text form (no picture: it draws nothing until
  // given a model); null when the text is refused.
  static std::unique_ptr<CDiagramImage> CreateFromString(const QString& text);

 private:
  CImageObject* LinkedImageModel() const;
  const QImage& FullImage() const;
  // m_scaled at `size`, made again when the picture or the size changed.
  const QImage& ScaledPicture(const QSize& size);

  CContourObject* m_imageLink = nullptr;            // caller's model, or m_ownedModel
  std::unique_ptr<CImageObject> m_ownedModel;       // set by AdoptContourObject
  CImageObject m_image;                             // own copy: drawn, painted on

  // Drawing caches, keyed by the copy's edit generation.
  mutable QImage m_full;  // premultiplied, picture size
  mutable std::uint64_t m_fullGeneration = 0;
  mutable QImage m_scaled;  // premultiplied, size last drawn
  mutable std::uint64_t m_scaledGeneration = 0;
  layers::PictureRuns m_scaledRuns;  // m_scaled's runs, made when first drawn directly
};
