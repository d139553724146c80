#pragma once
// The entity kinds of a page-layout template.
//
//   box      name rect [page] pen fill
//   ellipse  name rect [page] pen fill
//   line     name rect(x1,y1,x2,y2) [page] pen
//   label    name rect [page] text font align valign color
//   field    name rect [page] text font align valign color   (text set when printing)
//   picture  name rect [page] pen fit                        (picture set when printing)
//   grid     name rect [page] cols widths rowh font pen color (rows set when printing)
//
// Text, pictures and grid rows set by the generator belong to the printing
// run and are not part of the line form; a label's and a field's text is.
#include <QImage>
#include <QStringList>

#include "ruvex/DiagramEntity.h"
#include "ruvex/FontMap.h"

class CReportEntityBox : public CDiagramEntity {
public:
  CReportEntityBox() = default;
  int GetType() const override { return ruvex::TYPE_BOX; }
  QString GetKind() const override { return QStringLiteral("box"); }
  std::unique_ptr<CDiagramEntity> Clone() const override { return std::make_unique<CReportEntityBox>(*this); }

  ruvex::CEntityPen GetPen() const { return m_pen; }
  void SetPen(const ruvex::CEntityPen& pen) { m_pen = pen; }
  // An invalid colour means no fill.
  QColor GetFill() const { return m_fill; }
  void SetFill(const QColor& fill) { m_fill = fill; }

protected:
  KeyResult ReadKey(const ruvex::CLineToken& token) override;
  void WriteKeys(QString& line) const override;
  void DrawSelf(QPainter& painter, const ruvex::CDrawContext& ctx) const override;

  ruvex::CEntityPen m_pen;
  QColor m_fill;  // invalid: no fill
};

class CReportEntityEllipse : public CReportEntityBox {
public:
  int GetType() const override { return ruvex::TYPE_ELLIPSE; }
  QString GetKind() const override { return QStringLiteral("ellipse"); }
  std::unique_ptr<CDiagramEntity> Clone() const override { return std::make_unique<CReportEntityEllipse>(*this); }

protected:
  void DrawSelf(QPainter& painter, const ruvex::CDrawContext& ctx) const override;
};

class CReportEntityLine : public CDiagramEntity {
public:
  int GetType() const override { return ruvex::TYPE_LINE; }
  QString GetKind() const override { return QStringLiteral("line"); }
  std::unique_ptr<CDiagramEntity> Clone() const override { return std::make_unique<CReportEntityLine>(*this); }

  ruvex::CEntityPen GetPen() const { return m_pen; }
  void SetPen(const ruvex::CEntityPen& pen) { m_pen = pen; }

protected:
  KeyResult ReadKey(const ruvex::CLineToken& token) override;
  void WriteKeys(QString& line) const override;
  bool KeepsDirection() const override { return true; }
  void DrawSelf(QPainter& painter, const ruvex::CDrawContext& ctx) const override;

private:
  ruvex::CEntityPen m_pen;
};

class CReportEntityLabel : public CDiagramEntity {
public:
  int GetType() const override { return ruvex::TYPE_LABEL; }
  QString GetKind() const override { return QStringLiteral("label"); }
  std::unique_ptr<CDiagramEntity> Clone() const override { return std::make_unique<CReportEntityLabel>(*this); }

  QString GetText() const { return m_text; }
  // Longer texts are cut at ruvex::kMaxTextChars.
  void SetText(const QString& text);
  ruvex::CEntityFont GetFont() const { return m_font; }
  void SetFont(const ruvex::CEntityFont& font) { m_font = font; }
  // Qt::AlignLeft, AlignHCenter or AlignRight combined with AlignTop, AlignVCenter or AlignBottom.
  Qt::Alignment GetAlignment() const { return m_align; }
  void SetAlignment(Qt::Alignment align) { m_align = align; }
  QColor GetColor() const { return m_color; }
  void SetColor(const QColor& color) { m_color = color; }

protected:
  KeyResult ReadKey(const ruvex::CLineToken& token) override;
  void WriteKeys(QString& line) const override;
  void DrawSelf(QPainter& painter, const ruvex::CDrawContext& ctx) const override;

private:
  QString m_text;
  ruvex::CEntityFont m_font;
  Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
  QColor m_color = QColor(0, 0, 0);
};

class CReportEntityField : public CReportEntityLabel {
public:
  int GetType() const override { return ruvex::TYPE_FIELD; }
  QString GetKind() const override { return QStringLiteral("field"); }
  std::unique_ptr<CDiagramEntity> Clone() const override { return std::make_unique<CReportEntityField>(*this); }
};

class CReportEntityPicture : public CDiagramEntity {
public:
  CReportEntityPicture();
  int GetType() const override { return ruvex::TYPE_PICTURE; }
  QString GetKind() const override { return QStringLiteral("picture"); }
  std::unique_ptr<CDiagramEntity> Clone() const override { return std::make_unique<CReportEntityPicture>(*this); }

  // The picture shown in the field. Held by value (implicitly shared): a new
  // picture replaces the old one, nothing is left for the caller to free.
  void SetImage(const QImage& image) { m_image = image; }
  // Loads a picture file (format from its contents, turned as its EXIF data
  // says). A picture whose longer side exceeds maxSide pixels is read reduced
  // to that size, keeping its proportions. On failure the field is left empty
  // and false is returned.
  static constexpr int kDefaultMaxSide = 4096;
  bool SetImageFile(const QString& path, int maxSide = kDefaultMaxSide);
  void ClearImage() { m_image = QImage(); }
  bool HasImage() const { return !m_image.isNull(); }
  const QImage& GetImage() const { return m_image; }

  ruvex::CEntityPen GetPen() const { return m_pen; }
  void SetPen(const ruvex::CEntityPen& pen) { m_pen = pen; }
  // True: the picture keeps its proportions and is centred; false: stretched.
  bool GetKeepAspect() const { return m_keepAspect; }
  void SetKeepAspect(bool keep) { m_keepAspect = keep; }

protected:
  KeyResult ReadKey(const ruvex::CLineToken& token) override;
  void WriteKeys(QString& line) const override;
  void DrawSelf(QPainter& painter, const ruvex::CDrawContext& ctx) const override;

private:
  QImage m_image;
  ruvex::CEntityPen m_pen;
  bool m_keepAspect = true;
};

class CReportEntityGrid : public CDiagramEntity {
public:
  static constexpr int kMaxColumns = 64;
  static constexpr int kMaxRows = 1000;

  int GetType() const override { return ruvex::TYPE_GRID; }
  QString GetKind() const override { return QStringLiteral("grid"); }
  std::unique_ptr<CDiagramEntity> Clone() const override { return std::make_unique<CReportEntityGrid>(*this); }

  int GetColumnCount() const { return static_cast<int>(m_widths.size()); }
  // Column widths in template pixels (1..64 columns, each 1..kMaxCoordinate).
  QList<int> GetColumnWidths() const { return m_widths; }
  bool SetColumnWidths(const QList<int>& widths);
  int GetRowHeight() const { return m_rowHeight; }
  void SetRowHeight(int height) { m_rowHeight = height < 1 ? 1 : height; }
  ruvex::CEntityFont GetFont() const { return m_font; }
  void SetFont(const ruvex::CEntityFont& font) { m_font = font; }
  // The pen of the cell lines and the colour of the cell text.
  ruvex::CEntityPen GetPen() const { return m_pen; }
  void SetPen(const ruvex::CEntityPen& pen) { m_pen = pen; }
  QColor GetColor() const { return m_color; }
  void SetColor(const QColor& color) { m_color = color; }

  // Rows to print; a row's cells are separated by '|' ("a|b|c|"). At most
  // kMaxRows rows are kept; rows that do not fit the rectangle are not drawn.
  void SetRows(const QStringList& rows);
  QStringList GetRows() const { return m_rows; }

protected:
  KeyResult ReadKey(const ruvex::CLineToken& token) override;
  void WriteKeys(QString& line) const override;
  bool Check(QString* error) const override;
  void DrawSelf(QPainter& painter, const ruvex::CDrawContext& ctx) const override;

private:
  QList<int> m_widths{100};
  int m_rowHeight = 20;
  ruvex::CEntityFont m_font;
  ruvex::CEntityPen m_pen;
  QColor m_color = QColor(0, 0, 0);
  QStringList m_rows;
  int m_colsRead = 0;  // "cols" as read from a line, checked against "widths"; 0 when absent
};

// Names the generator's callers use for its objects.
using CDrawObject = CDiagramEntity;
using CDrawLabel = CReportEntityLabel;
using CDrawPicture = CReportEntityPicture;
using CDrawGrid = CReportEntityGrid;
