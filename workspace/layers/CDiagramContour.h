#pragma once
// A layer-editor entity that shows a contour model (a point list). The
// picture layers (CDiagramImage) derive from it.
//
// ASSUMPTION: the operations declared after the base's virtual operations keep
// this order; CDiagramImage overrides them and appends its own after them.
#include "workspace/layers/CContourObject.h"
#include "tavolin/CGelChartEntity.h"

#include <QString>

#include <memory>

class CDiagramContour : public CGelChartEntity {
 public:
  // The type of contour entities.
  static const QString kType;  // "Contour"

  CDiagramContour();
  ~CDiagramContour() override = default;

  // --- base operations ---

  // A new entity with this one's state; the link to the caller's model is not
  // copied, so the clone paints nothing until it is given a model.
  std::unique_ptr<CGelChartEntity> Clone() const override;
  // Copies the base state, the own model copy, angle, zoom ratio and
  // transparency (never the link).
  void Copy(const CGelChartEntity& other) override;
  // The copy's contour at the rectangle's corner, at the zoom the rectangle
  // shows (its width over the entity's width), in black.
  void Draw(QPainter& painter, const QRectF& rect) override;
  // Markers as plain black squares.
  void DrawSelectionMarkers(QPainter& painter, const QRectF& rect) const override;

  // --- contour operations (order matters, see above) ---

  // Links the caller's model (not owned) and copies it; the copy's points are
  // moved so that their smallest x and y are 0, and right and bottom are set
  // from the largest.
  virtual void SetContourObject(CContourObject* model);
  virtual void SetZoomRatio(double ratio);
  virtual void SetRotate(double angle);
  virtual void SetTransparent(double transparency);
  virtual double GetZoomRatio() const { return m_zoomRatio; }
  virtual double GetRotate() const { return m_angle; }
  virtual double GetTransparent() const { return m_transparency; }
  // Right and bottom from the model's extent (only with a link).
  virtual void UpdateRect();
  // Copy := the linked model, scaled by the zoom ratio, turned by the angle
  // (radians) and moved back to (0, 0).
  virtual void UpdateContour();

  CContourObject* GetLinkedObject() const { return m_link; }
  const CContourObject& GetContour() const { return m_contour; }

  // An entity from the editor's text form (CGelChartEntity::GetString); null
  // when the text is refused.
  static std::unique_ptr<CDiagramContour> CreateFromString(const QString& text);

 protected:
  // The zoom at which the editor shows the entity when it draws it at `rect`.
  double DrawnZoom(const QRectF& rect) const;

  double m_angle = 0.0;
  double m_zoomRatio = 1.0;
  double m_transparency = 255.0;

 private:
  CContourObject* m_link = nullptr;  // the caller's model, not owned
  CContourObject m_contour;          // own copy, what is drawn
};
