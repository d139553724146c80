#pragma once
// CDiagramEntity: the common base of every object on a page-layout template
// (box, ellipse, line, label, field, picture, grid).
//
// An entity has a name, a rectangle in template pixels, the template page it
// sits on (1-based) and the keys of its kind. It knows its one-line text form
// (GetString / FromString, see TemplateText.h) and draws itself with Draw,
// the one routine used for the editor's screen, the print preview and the
// printer alike; CDrawContext says where the template's origin lies on the
// device and how many device pixels make one template pixel.
//
// Keys a line carries that this version does not know are kept, in order, and
// written back after the known ones, so a template made by a newer editor
// survives being saved by this one.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <memory>

#include "ruvex/TemplateText.h"

class QPainter;

namespace ruvex {

// Type codes as the generator reports them (1 grid, 2 field, 3 label, 7 picture
// are fixed by the callers; box, ellipse and line take the free codes).
enum : int {
  TYPE_GRID = 1, TYPE_FIELD = 2, TYPE_LABEL = 3, TYPE_BOX = 4, TYPE_ELLIPSE = 5, TYPE_LINE = 6, TYPE_PICTURE = 7,
};

// Where and how large a template is drawn.
struct CDrawContext {
  QPointF origin;          // device position of template point (0, 0)
  double scale = 1.0;      // device pixels per template pixel (> 0)
  int templateDpi = 96;    // template pixels per inch: turns font points into pixels
  bool design = false;     // editor screen: outline and name empty fields, pictures and grids

  QRectF Map(const QRectF& r) const {
    return QRectF(origin.x() + r.x() * scale, origin.y() + r.y() * scale, r.width() * scale, r.height() * scale);
  }
  QPointF Map(const QPointF& p) const { return origin + p * scale; }
  double Length(double templatePixels) const { return templatePixels * scale; }
};

// A pen of the template: a colour and a width in template pixels, or none.
struct CEntityPen {
  bool none = false;
  QColor color = QColor(0, 0, 0);
  int width = 1;  // 1..100

  static bool Parse(QStringView text, CEntityPen* out);
  QString Format() const;
  // Pen and brush-free set-up of the painter for this pen at ctx's scale.
  void Apply(QPainter& painter, const CDrawContext& ctx) const;
  bool operator==(const CEntityPen&) const = default;
};

}  // namespace ruvex

class CDiagramEntity {
public:
  virtual ~CDiagramEntity() = default;

  // Fixed per kind.
  virtual int GetType() const = 0;
  virtual QString GetKind() const = 0;  // first word of the line: "box", "label", ...
  virtual std::unique_ptr<CDiagramEntity> Clone() const = 0;
  // Draws the entity; the painter's state is saved and restored around it.
  void Draw(QPainter& painter, const ruvex::CDrawContext& ctx) const;

  // A default entity of a kind word, or null for a kind this library does not know.
  static std::unique_ptr<CDiagramEntity> Create(QStringView kind);
  // The entity a line describes, or null with a reason in *error.
  static std::unique_ptr<CDiagramEntity> FromString(QStringView line, QString* error);
  // The line form (no line end). FromString(GetString()) gives an equal entity.
  QString GetString() const;

  QString GetName() const { return m_name; }
  void SetName(const QString& name) { m_name = name; }
  // For a line, left/top is its first point and right/bottom its second and the
  // rectangle is kept as given; every other kind keeps it normalised.
  QRect GetRect() const { return m_rect; }
  void SetRect(const QRect& rect);
  void MoveBy(int dx, int dy) { m_rect.translate(dx, dy); }
  int GetPage() const { return m_page; }
  void SetPage(int page) { m_page = page < 1 ? 1 : page; }
  bool IsSelected() const { return m_selected; }
  void Select(bool selected) { m_selected = selected; }
  // Keys of the line this version does not know, in file order.
  const QList<ruvex::CLineToken>& GetExtraKeys() const { return m_extra; }

protected:
  CDiagramEntity() = default;
  CDiagramEntity(const CDiagramEntity&) = default;
  CDiagramEntity& operator=(const CDiagramEntity&) = default;

  enum class KeyResult { Taken, Unknown, Bad };
  // Reads one key of the kind; Unknown keeps it as an extra key.
  virtual KeyResult ReadKey(const ruvex::CLineToken& token) = 0;
  // Appends " key=value" for every key of the kind, in a fixed order.
  virtual void WriteKeys(QString& line) const = 0;
  // Checks the entity after all keys were read.
  virtual bool Check(QString* error) const;
  // True for kinds whose rectangle is two points in order (a line).
  virtual bool KeepsDirection() const { return false; }
  virtual void DrawSelf(QPainter& painter, const ruvex::CDrawContext& ctx) const = 0;

  static void AppendKey(QString& line, const char* key, const QString& value);

private:
  QString m_name;
  // topLeft() and bottomRight() are the file's left, top, right, bottom as they stand.
  QRect m_rect{QPoint(0, 0), QPoint(100, 30)};
  int m_page = 1;
  bool m_selected = false;
  QList<ruvex::CLineToken> m_extra;
};
