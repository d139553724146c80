#pragma once
// One entity of the layer editor: a rectangle in photo pixels (y downwards)
// that the editor draws over the photo, hit-tests, selects, moves and sizes.
// Layers (hair pictures, cut pieces) derive from it and override Draw and,
// where they need to, the other virtual operations.
//
// ASSUMPTION: the virtual operations keep this declaration order; derived
// classes (the picture layers) override them in that order and append their
// own after them.
//
// Two operations come as overload pairs (SetRect, GetHitCode). A derived class
// that overrides one member of a pair hides the other: add
// `using CGelChartEntity::SetRect;` (or GetHitCode) to the derived class.
#include <QCursor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class CChartEditor;

class CGelChartEntity {
 public:
  // Hit codes of GetHitCode: 0 outside, 1 on the body, 2..9 on a marker.
  static constexpr int kHitNone = 0;
  static constexpr int kHitBody = 1;
  static constexpr int kHitTopLeft = 2;
  static constexpr int kHitTop = 3;
  static constexpr int kHitTopRight = 4;
  static constexpr int kHitBottomLeft = 5;
  static constexpr int kHitBottom = 6;
  static constexpr int kHitBottomRight = 7;
  static constexpr int kHitLeft = 8;
  static constexpr int kHitRight = 9;
  // Side of a selection marker in window pixels, whatever the zoom.
  static constexpr int kMarkerSize = 7;

  CGelChartEntity() = default;
  virtual ~CGelChartEntity() = default;
  CGelChartEntity(const CGelChartEntity&) = delete;
  CGelChartEntity& operator=(const CGelChartEntity&) = delete;

  // --- virtual operations (order matters, see above) ---

  // A new, unselected entity with this one's state (Copy); its id is 0 until an
  // editor takes it.
  virtual std::unique_ptr<CGelChartEntity> Clone() const;
  // Copies type, rectangle and minimum size; never the id or the selection.
  virtual void Copy(const CGelChartEntity& other);
  // Sets the rectangle in photo pixels; a reversed rectangle is normalised.
  virtual void SetRect(const QRectF& rect);
  // True when some point of the diagonal from (left, top) to (right, bottom)
  // lies inside `rect` (photo pixels); selection by a dragged rectangle.
  virtual bool BodyInRect(const QRectF& rect) const;
  // Hit code of `point` against the entity drawn at `rect` (both in the same
  // coordinates, normally window pixels) at `zoom`: 1 inside the rectangle,
  // then each marker 2..9 in turn, the last marker containing the point wins.
  // A marker's zone is its drawn square inflated on every side by
  // trunc(size * m - size), m = max(1, 1 / zoom) (m = 1 when zoom <= 0.0001),
  // so markers stay grabbable when the photo is shown small.
  virtual int GetHitCode(const QPointF& point, const QRectF& rect, double zoom) const;
  // The same against the entity's own rectangle (photo pixels).
  virtual int GetHitCode(const QPointF& point, double zoom) const;
  // Paints the entity into `rect`, its place in the painter's coordinates. The
  // editor saves and restores the painter state around the call. The base
  // entity has no content and paints nothing.
  virtual void Draw(QPainter& painter, const QRectF& rect);
  // Cursor for a hit code: 1 size-all, 2/7 and 4/5 the diagonals, 3/6
  // vertical, 8/9 horizontal; none for other codes.
  virtual std::optional<QCursor> GetCursor(int hitCode) const;
  // Selection look at `rect` (window pixels): a dotted outline, then the eight
  // markers.
  virtual void DrawSelectionMarkers(QPainter& painter, const QRectF& rect) const;

  // --- plain state ---

  // Tells entity kinds apart; callers compare the text exactly.
  void SetType(const QString& type) { m_type = type; }
  QString GetType() const { return m_type; }

  // Left, top, right, bottom in photo pixels; right and bottom are exclusive
  // (width = right - left). Always normalised.
  QRectF GetRect() const;
  void SetRect(double left, double top, double right, double bottom);
  double GetLeft() const { return m_left; }
  double GetTop() const { return m_top; }
  double GetRight() const { return m_right; }
  double GetBottom() const { return m_bottom; }

  // Smallest size a resize with the mouse may give, in photo pixels; a
  // negative width or height means no minimum in that direction (the editor
  // still keeps at least one pixel).
  void SetMinimumSize(const QSize& size) { m_minimumSize = size; }
  QSize GetMinimumSize() const { return m_minimumSize; }

  bool IsSelected() const { return m_selected; }
  // Identity within the editor that holds the entity (1, 2, ...), 0 while it is
  // in no editor. Commands keep ids, never pointers.
  int GetId() const { return m_id; }

  // Drawn square of marker 2..9 for an entity drawn at `rect`: kMarkerSize
  // wide, centred on the corner or edge middle; empty for other numbers.
  QRectF GetSelectionMarkerRect(int marker, const QRectF& rect) const;

  // Text form of the plain state, one line:
  //   "<left>;<top>;<right>;<bottom>;<minimum width>;<minimum height>;<type>"
  // (the type is the rest of the line and may hold ';'). FromString accepts
  // only that form with finite coordinates within +-kStringLimit and integer
  // minimum sizes; anything else is refused (false) and changes nothing.
  // Derived classes that have a text form of their own build on these.
  static constexpr double kStringLimit = 1e7;
  QString GetString() const;
  bool FromString(const QString& text);

  // Half-open containment (left <= x < right, top <= y < bottom): a window
  // pixel belongs to the square that covers it, never to two neighbours.
  static bool RectContains(const QRectF& rect, const QPointF& point);

 private:
  friend class CChartEditor;

  QString m_type;
  double m_left = 0;
  double m_top = 0;
  double m_right = 0;
  double m_bottom = 0;
  QSize m_minimumSize{-1, -1};
  bool m_selected = false;
  int m_id = 0;
};
