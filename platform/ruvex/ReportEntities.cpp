/*
 * Reads, writes and paints the object kinds of a page-layout template. Each ReadKey takes one key
 * of a template line and answers Taken, Bad or Unknown, and WriteKeys puts out the same keys in
 * the syntax ReadKey understands. DrawSelf maps the object's rectangle through the CDrawContext
 * and paints it with the members those keys filled; on the design screen it also marks labels,
 * pictures and grids that have nothing to show. The grid depends on key order, since "cols" resets
 * the column widths that "widths" sets.
 */
#include "ruvex/ReportEntities.h"

#include <QImageReader>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

using ruvex::CDrawContext;
using ruvex::CEntityPen;
using ruvex::CEntityFont;
using ruvex::CLineToken;

namespace {

// Uses the edge coordinates themselves. QRect counts its right and bottom edges as inside, so
// corners (10,10) and (50,30) have a QRect width of 41, while the QRectF made here is 40 wide and
// 20 high.
QRectF RectF(const QRect& r) { return QRectF(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom())); }

// "family,points,weight,italic"; the family may itself hold commas.
bool ParseFont(const QString& text, CEntityFont* out) {
  const QStringList parts = text.split(u',');
  if (parts.size() < 4) return false;
  // Filled locally, so a bad part leaves *out as it was.
  CEntityFont font;
  // The numbers are counted from the end, which is what lets the family hold commas:
  // "A,B,10,400,0" gives five parts, the last three are numbers, and "A" and "B" are joined again
  // to "A,B".
  const qsizetype n = parts.size();
  int italic = 0;
  if (!ruvex::ParseInt(parts[n - 3], 1, 500, &font.pointSize) || !ruvex::ParseInt(parts[n - 2], 1, 1000, &font.weight) ||
      !ruvex::ParseInt(parts[n - 1], 0, 1, &italic))
    return false;
  font.family = parts.mid(0, n - 3).join(u',');
  if (font.family.isEmpty() || font.family.size() > 100) return false;
  font.italic = italic != 0;
  *out = font;
  return true;
}

// Writes the parts in the order ParseFont reads them; the default font gives "Arial,10,400,0".
QString FormatFont(const CEntityFont& font) {
  return QStringLiteral("%1,%2,%3,%4").arg(font.family).arg(font.pointSize).arg(font.weight).arg(font.italic ? 1 : 0);
}

// A point is 1/72 inch: 10 points at a templateDpi of 96 and a scale of 2 give 26.67, rounded to
// 27 pixels.
int FontPixels(const CEntityFont& font, const CDrawContext& ctx) {
  return static_cast<int>(std::lround(font.pointSize * ctx.templateDpi / 72.0 * ctx.scale));
}

// A colour key or "none" (invalid colour).
bool ParseOptionalColor(const QString& text, QColor* out) {
  if (text == u"none") {
    *out = QColor();
    return true;
  }
  return ruvex::ParseColor(text, out);
}

QString FormatOptionalColor(const QColor& color) {
  return color.isValid() ? ruvex::FormatColor(color) : QStringLiteral("none");
}

// The name of an empty field, pale, for the editor's screen.
void DrawDesignName(QPainter& painter, const QRectF& r, const QString& name, const CDrawContext& ctx) {
  if (name.isEmpty()) return;
  CEntityFont font;
  font.pointSize = 8;
  painter.setFont(ruvex::MakeFont(font, FontPixels(font, ctx)));
  painter.setPen(QColor(150, 150, 150));
  painter.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, name);
}

void DrawDesignFrame(QPainter& painter, const QRectF& r) {
  QPen pen(QColor(160, 160, 160));
  pen.setStyle(Qt::DotLine);
  // A cosmetic pen keeps its width under any painter transform, so the frame does not thicken when
  // the painter is scaled.
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
}

}  // namespace

// ---------------------------------------------------------------- box, ellipse

CDiagramEntity::KeyResult CReportEntityBox::ReadKey(const CLineToken& token) {
  // Bad means the key belongs to this kind but its value does not parse; Unknown means the key is
  // not one of this kind's. The ellipse inherits both this method and WriteKeys.
  if (token.key == u"pen") return CEntityPen::Parse(token.value, &m_pen) ? KeyResult::Taken : KeyResult::Bad;
  if (token.key == u"fill") return ParseOptionalColor(token.value, &m_fill) ? KeyResult::Taken : KeyResult::Bad;
  return KeyResult::Unknown;
}

void CReportEntityBox::WriteKeys(QString& line) const {
  AppendKey(line, "pen", m_pen.Format());
  AppendKey(line, "fill", FormatOptionalColor(m_fill));
}

void CReportEntityBox::DrawSelf(QPainter& painter, const CDrawContext& ctx) const {
  m_pen.Apply(painter, ctx);
  // "No fill" has to be asked for with NoBrush, because a QBrush made from an invalid colour still
  // has the solid style.
  painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
  painter.drawRect(ctx.Map(RectF(GetRect())));
}

void CReportEntityEllipse::DrawSelf(QPainter& painter, const CDrawContext& ctx) const {
  m_pen.Apply(painter, ctx);
  painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
  painter.drawEllipse(ctx.Map(RectF(GetRect())));
}

// ------------------------------------------------------------------------ line

CDiagramEntity::KeyResult CReportEntityLine::ReadKey(const CLineToken& token) {
  if (token.key == u"pen") return CEntityPen::Parse(token.value, &m_pen) ? KeyResult::Taken : KeyResult::Bad;
  return KeyResult::Unknown;
}

void CReportEntityLine::WriteKeys(QString& line) const { AppendKey(line, "pen", m_pen.Format()); }

void CReportEntityLine::DrawSelf(QPainter& painter, const CDrawContext& ctx) const {
  m_pen.Apply(painter, ctx);
  const QRect r = GetRect();
  // The corners are the line's two end points and must not be normalised: (10,50) to (90,20) rises
  // to the right, and swapping top and bottom would make it fall.
  painter.drawLine(ctx.Map(QPointF(r.left(), r.top())), ctx.Map(QPointF(r.right(), r.bottom())));
}

// ---------------------------------------------------------------- label, field

void CReportEntityLabel::SetText(const QString& text) { m_text = text.left(ruvex::kMaxTextChars); }

CDiagramEntity::KeyResult CReportEntityLabel::ReadKey(const CLineToken& token) {
  if (token.key == u"text") {
    m_text = token.value;
    return KeyResult::Taken;
  }
  if (token.key == u"font") return ParseFont(token.value, &m_font) ? KeyResult::Taken : KeyResult::Bad;
  if (token.key == u"color") return ruvex::ParseColor(token.value, &m_color) ? KeyResult::Taken : KeyResult::Bad;
  if (token.key == u"align" || token.key == u"valign") {
    const bool horizontal = token.key == u"align";
    // The horizontal flag ties each word to its key, so "align" with the value "top" finds no
    // match and is Bad.
    static const struct { const char16_t* word; Qt::Alignment flag; bool horizontal; } kWords[] = {
        {u"left", Qt::AlignLeft, true},   {u"center", Qt::AlignHCenter, true}, {u"right", Qt::AlignRight, true},
        {u"top", Qt::AlignTop, false},    {u"middle", Qt::AlignVCenter, false}, {u"bottom", Qt::AlignBottom, false},
    };
    for (const auto& w : kWords) {
      if (w.horizontal == horizontal && token.value == QStringView(w.word)) {
        // The mask keeps the other axis, so the two keys may come in either order: "valign" with
        // "top" turns the default AlignLeft | AlignVCenter into AlignLeft | AlignTop.
        m_align = (m_align & (horizontal ? Qt::AlignVertical_Mask : Qt::AlignHorizontal_Mask)) | w.flag;
        return KeyResult::Taken;
      }
    }
    return KeyResult::Bad;
  }
  return KeyResult::Unknown;
}

void CReportEntityLabel::WriteKeys(QString& line) const {
  AppendKey(line, "text", m_text);
  AppendKey(line, "font", FormatFont(m_font));
  // A flag without a word of its own, such as AlignJustify, is written as "left" or "middle", so
  // ReadKey can read the line back.
  const Qt::Alignment h = m_align & Qt::AlignHorizontal_Mask, v = m_align & Qt::AlignVertical_Mask;
  AppendKey(line, "align", h == Qt::AlignHCenter ? QStringLiteral("center")
                           : h == Qt::AlignRight ? QStringLiteral("right") : QStringLiteral("left"));
  AppendKey(line, "valign", v == Qt::AlignTop ? QStringLiteral("top")
                            : v == Qt::AlignBottom ? QStringLiteral("bottom") : QStringLiteral("middle"));
  AppendKey(line, "color", ruvex::FormatColor(m_color));
}

void CReportEntityLabel::DrawSelf(QPainter& painter, const CDrawContext& ctx) const {
  const QRectF r = ctx.Map(RectF(GetRect()));
  if (!m_text.isEmpty()) {
    // Save and restore confine the clip to the text; the design frame below is drawn without it.
    // IntersectClip narrows a clip the painter already has instead of replacing it.
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.setFont(ruvex::MakeFont(m_font, FontPixels(m_font, ctx)));
    painter.setPen(m_color);
    painter.drawText(r, static_cast<int>(m_align) | Qt::TextWordWrap, m_text);
    painter.restore();
  }
  // On the editor's screen a field always shows its place, an empty label too.
  if (!ctx.design || (GetType() != ruvex::TYPE_FIELD && !m_text.isEmpty())) return;
  DrawDesignFrame(painter, r);
  if (m_text.isEmpty()) DrawDesignName(painter, r, GetName(), ctx);
}

// --------------------------------------------------------------------- picture

CReportEntityPicture::CReportEntityPicture() { m_pen = CEntityPen{false, QColor(150, 150, 150), 1}; }

bool CReportEntityPicture::SetImageFile(const QString& path, int maxSide) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // Camera photographs are let through; a file claiming more is refused by the reader.
  reader.setAllocationLimit(1024);  // MiB
  const QSize size = reader.size();  // from the file's header, when the format tells it
  // The limit is a square because the reader scales before it applies the EXIF turn, so either
  // orientation stays inside it. With 4096, a picture of 8192 x 4096 is read as 4096 x 2048. When
  // the header gives no size, the picture is read unreduced.
  if (maxSide > 0 && size.isValid() && (size.width() > maxSide || size.height() > maxSide))
    reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
  m_image = reader.read();
  return !m_image.isNull();
}

CDiagramEntity::KeyResult CReportEntityPicture::ReadKey(const CLineToken& token) {
  if (token.key == u"pen") return CEntityPen::Parse(token.value, &m_pen) ? KeyResult::Taken : KeyResult::Bad;
  if (token.key == u"fit") {
    // Wrong words are refused before the assignment, so m_keepAspect keeps its value and the next
    // line only has to tell two words apart.
    if (token.value != u"aspect" && token.value != u"stretch") return KeyResult::Bad;
    m_keepAspect = token.value == u"aspect";
    return KeyResult::Taken;
  }
  return KeyResult::Unknown;
}

void CReportEntityPicture::WriteKeys(QString& line) const {
  AppendKey(line, "pen", m_pen.Format());
  AppendKey(line, "fit", m_keepAspect ? QStringLiteral("aspect") : QStringLiteral("stretch"));
}

void CReportEntityPicture::DrawSelf(QPainter& painter, const CDrawContext& ctx) const {
  const QRectF r = ctx.Map(RectF(GetRect()));
  if (!m_image.isNull() && r.width() > 0 && r.height() > 0) {
    QRectF target = r;
    if (m_keepAspect) {
      // The largest size with the picture's proportions that fits: a 400 x 200 picture in a 100 x
      // 100 place becomes 100 x 50, and centring puts it 25 below the top.
      const QSizeF fitted = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatio);
      target = QRectF(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2, fitted.width(),
                      fitted.height());
    }
    // A picture far larger than its place is reduced first, so a printed page
    // does not carry every camera pixel of every result.
    const QSize want(std::max(1, static_cast<int>(std::ceil(target.width()))),
                     std::max(1, static_cast<int>(std::ceil(target.height()))));
    // Up to twice the target size is left to the painter: for a target 100 wide, a width of 200
    // does not trigger the reduction, while 201 does. IgnoreAspectRatio gives exactly the wanted
    // size, as target has already settled the proportions.
    if (m_image.width() > want.width() * 2 || m_image.height() > want.height() * 2)
      painter.drawImage(target, m_image.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
      painter.drawImage(target, m_image);
  } else if (ctx.design) {
    // Also reached when a picture is set but its place has no width or height. Pen width 0 is
    // cosmetic, one pixel at any scale.
    painter.setPen(QPen(QColor(200, 200, 200), 0));
    painter.drawLine(r.topLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomLeft());
    DrawDesignName(painter, r, GetName(), ctx);
  }
  // The border comes last so that it lies over the picture's edges, and without a brush so that it
  // does not cover the picture.
  m_pen.Apply(painter, ctx);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
}

// ------------------------------------------------------------------------ grid

bool CReportEntityGrid::SetColumnWidths(const QList<int>& widths) {
  // The whole list is checked before the assignment, so a refused one leaves the old columns and
  // m_widths cannot become empty here.
  if (widths.isEmpty() || widths.size() > kMaxColumns) return false;
  if (std::any_of(widths.begin(), widths.end(), [](int w) { return w < 1 || w > ruvex::kMaxCoordinate; }))
    return false;
  m_widths = widths;
  return true;
}

void CReportEntityGrid::SetRows(const QStringList& rows) {
  m_rows = rows.mid(0, kMaxRows);
  for (QString& row : m_rows) row.truncate(ruvex::kMaxTextChars);
}

CDiagramEntity::KeyResult CReportEntityGrid::ReadKey(const CLineToken& token) {
  if (token.key == u"cols") {
    int cols = 0;
    if (!ruvex::ParseInt(token.value, 1, kMaxColumns, &cols)) return KeyResult::Bad;
    // Kept for Check, which compares it with the number of widths.
    m_colsRead = cols;
    // Shares the rectangle evenly, so the rectangle has to be set by now: from 100 to 400 with 4
    // columns, each gets 300 / 4 = 75. A grid narrower than its column count still gets widths of
    // 1.
    const int width = GetRect().right() - GetRect().left();
    m_widths = QList<int>(cols, std::max(1, width / cols));  // "widths" may follow and replace these
    return KeyResult::Taken;
  }
  if (token.key == u"widths") {
    // SetColumnWidths adds the limit on the number of columns. A count that differs from "cols" is
    // accepted here and caught by Check.
    QList<int> widths;
    if (!ruvex::ParseIntList(token.value, -1, 1, ruvex::kMaxCoordinate, &widths) || !SetColumnWidths(widths))
      return KeyResult::Bad;
    return KeyResult::Taken;
  }
  if (token.key == u"rowh") return ruvex::ParseInt(token.value, 1, ruvex::kMaxCoordinate, &m_rowHeight) ? KeyResult::Taken : KeyResult::Bad;
  if (token.key == u"font") return ParseFont(token.value, &m_font) ? KeyResult::Taken : KeyResult::Bad;
  if (token.key == u"pen") return CEntityPen::Parse(token.value, &m_pen) ? KeyResult::Taken : KeyResult::Bad;
  if (token.key == u"color") return ruvex::ParseColor(token.value, &m_color) ? KeyResult::Taken : KeyResult::Bad;
  return KeyResult::Unknown;
}

void CReportEntityGrid::WriteKeys(QString& line) const {
  // "cols" has to precede "widths": ReadKey resets the widths when it meets "cols", so the reverse
  // order would lose unequal columns on reading back.
  AppendKey(line, "cols", QString::number(m_widths.size()));
  AppendKey(line, "widths", ruvex::FormatIntList(m_widths));
  AppendKey(line, "rowh", QString::number(m_rowHeight));
  AppendKey(line, "font", FormatFont(m_font));
  AppendKey(line, "pen", m_pen.Format());
  AppendKey(line, "color", ruvex::FormatColor(m_color));
}

bool CReportEntityGrid::Check(QString* error) const {
  // Zero lets a line with "widths" alone pass. With cols=3, two widths fail, while leaving
  // "widths" out passes because ReadKey made three equal columns.
  if (m_colsRead != 0 && m_colsRead != m_widths.size()) {
    *error = QStringLiteral("grid has cols=%1 but %2 column widths").arg(m_colsRead).arg(m_widths.size());
    return false;
  }
  return true;
}

void CReportEntityGrid::DrawSelf(QPainter& painter, const CDrawContext& ctx) const {
  const QRectF area = RectF(GetRect());
  const QRectF r = ctx.Map(area);
  // Widened by the pen's width on each side, since the outer cell lines are centred on the
  // rectangle's edge and would lose their outer half.
  painter.setClipRect(r.adjusted(-ctx.Length(m_pen.width), -ctx.Length(m_pen.width), ctx.Length(m_pen.width),
                                 ctx.Length(m_pen.width)),
                      Qt::IntersectClip);
  painter.setBrush(Qt::NoBrush);
  // Only whole rows count: a height of 110 with rows of 25 gives 4.4, so four are drawn and the
  // last 10 stay blank. ReadKey and SetRowHeight keep the divisor at 1 or more.
  const int fitting = static_cast<int>(area.height() / m_rowHeight);
  const int rows = std::min<int>(static_cast<int>(m_rows.size()), fitting);
  // Either no rows were set or not even one fits. Outside the design screen nothing is drawn then,
  // not even the cell lines.
  if (rows == 0) {
    if (!ctx.design) return;
    DrawDesignFrame(painter, r);
    // The column lines use the dotted pen that DrawDesignFrame leaves on the painter.
    double x = area.left();
    for (int w : m_widths) {
      x += w;
      painter.drawLine(ctx.Map(QPointF(x, area.top())), ctx.Map(QPointF(x, area.bottom())));
    }
    DrawDesignName(painter, r, GetName(), ctx);
    return;
  }
  const QFont font = ruvex::MakeFont(m_font, FontPixels(m_font, ctx));
  const double pad = ctx.Length(2);
  for (int row = 0; row < rows; ++row) {
    // "a|b|c|" splits into four cells, the last one empty. Columns without a cell keep their frame
    // but get no text, and cells beyond the last column are ignored.
    const QStringList cells = m_rows[row].split(u'|');
    double x = area.left();
    for (qsizetype col = 0; col < m_widths.size(); ++col) {
      // Computed in template units from the running x and mapped afterwards, so neighbouring cells
      // share the same edge at any scale.
      const QRectF cell = ctx.Map(QRectF(x, area.top() + row * m_rowHeight, m_widths[col], m_rowHeight));
      x += m_widths[col];
      // Set again for each cell, because drawing a cell's text replaces the pen with the text
      // colour.
      m_pen.Apply(painter, ctx);
      painter.drawRect(cell);
      if (col < cells.size() && !cells[col].isEmpty()) {
        painter.setFont(font);
        painter.setPen(m_color);
        painter.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter, cells[col]);
      }
    }
  }
}
