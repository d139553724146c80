/*
 * Turns template objects into one-line text and back, and wraps their drawing. FromString splits a
 * line, lets Create pick the class from the kind word, reads name, rect and page itself and hands
 * other keys to the class's ReadKey; Check then accepts or refuses the whole. GetString goes the
 * other way, with WriteKeys adding the kind's own keys. Draw puts a saved painter state around
 * DrawSelf, and CEntityPen holds the text form and painter set-up of a pen.
 */
#include "ruvex/DiagramEntity.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "ruvex/ReportEntities.h"

namespace ruvex {

// Splits at the first comma into colour and width. The result is built in a local pen, so *out
// keeps its old value when false is returned.
bool CEntityPen::Parse(QStringView text, CEntityPen* out) {
  if (text == u"none") {
    *out = CEntityPen{true, QColor(0, 0, 0), 1};
    return true;
  }
  const qsizetype comma = text.indexOf(u',');
  CEntityPen pen;
  if (comma < 0 || !ParseColor(text.left(comma), &pen.color) || !ParseInt(text.mid(comma + 1), 1, 100, &pen.width))
    return false;
  *out = pen;
  return true;
}

QString CEntityPen::Format() const {
  return none ? QStringLiteral("none") : FormatColor(color) + u',' + QString::number(width);
}

void CEntityPen::Apply(QPainter& painter, const CDrawContext& ctx) const {
  if (none) {
    painter.setPen(Qt::NoPen);
    return;
  }
  QPen pen(color);
  // The width follows the scale but stops at one device pixel: width 2 at scale 0.25 gives 0.5 and
  // is drawn as 1.
  pen.setWidthF(std::max(1.0, ctx.Length(width)));
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
}

}  // namespace ruvex

using ruvex::CLineToken;

std::unique_ptr<CDiagramEntity> CDiagramEntity::Create(QStringView kind) {
  if (kind == u"box") return std::make_unique<CReportEntityBox>();
  if (kind == u"ellipse") return std::make_unique<CReportEntityEllipse>();
  if (kind == u"line") return std::make_unique<CReportEntityLine>();
  if (kind == u"label") return std::make_unique<CReportEntityLabel>();
  if (kind == u"field") return std::make_unique<CReportEntityField>();
  if (kind == u"picture") return std::make_unique<CReportEntityPicture>();
  if (kind == u"grid") return std::make_unique<CReportEntityGrid>();
  return nullptr;
}

// Writes *error without a null check, so callers must pass a string. A key given twice is not
// refused: for name, rect and page the later value wins.
std::unique_ptr<CDiagramEntity> CDiagramEntity::FromString(QStringView line, QString* error) {
  ruvex::CSplitLine split;
  if (!ruvex::SplitLine(line, &split, error)) return nullptr;
  std::unique_ptr<CDiagramEntity> entity = Create(split.kind);
  if (!entity) {
    *error = QStringLiteral("unknown object kind \"%1\"").arg(split.kind.left(40));
    return nullptr;
  }
  if (!split.words.isEmpty()) {
    *error = QStringLiteral("\"%1\" is not of the form key=value").arg(split.words.first().left(40));
    return nullptr;
  }
  for (const CLineToken& token : split.tokens) {
    if (token.key == u"name") {
      entity->m_name = token.value;
    } else if (token.key == u"rect") {
      QList<int> v;
      if (!ruvex::ParseIntList(token.value, 4, -ruvex::kMaxCoordinate, ruvex::kMaxCoordinate, &v)) {
        *error = QStringLiteral("bad rect \"%1\" (four whole numbers within %2)")
                     .arg(token.value.left(60)).arg(ruvex::kMaxCoordinate);
        return nullptr;
      }
      entity->SetRect(QRect(QPoint(v[0], v[1]), QPoint(v[2], v[3])));
    } else if (token.key == u"page") {
      if (!ruvex::ParseInt(token.value, 1, ruvex::kMaxPages, &entity->m_page)) {
        *error = QStringLiteral("bad page \"%1\" (1 to %2)").arg(token.value.left(20)).arg(ruvex::kMaxPages);
        return nullptr;
      }
    } else {
      switch (entity->ReadKey(token)) {
        case KeyResult::Taken: break;
        case KeyResult::Unknown: entity->m_extra.append(token); break;
        case KeyResult::Bad:
          *error = QStringLiteral("bad value for %1 \"%2\"").arg(token.key, token.value.left(60));
          return nullptr;
      }
    }
  }
  // Waits for the end of the loop because keys may come in any order, so a rule that spans several
  // keys can only be tested here.
  if (!entity->Check(error)) return nullptr;
  return entity;
}

QString CDiagramEntity::GetString() const {
  QString line = GetKind();
  AppendKey(line, "name", m_name);
  AppendKey(line, "rect", QStringLiteral("%1,%2,%3,%4").arg(m_rect.left()).arg(m_rect.top())
                              .arg(m_rect.right()).arg(m_rect.bottom()));
  // Page 1 is the value a new entity starts with, so leaving it out reads back the same.
  if (m_page != 1) AppendKey(line, "page", QString::number(m_page));
  WriteKeys(line);
  for (const CLineToken& token : m_extra) {
    line += u' ';
    line += token.key;
    line += u'=';
    line += ruvex::EncodeValue(token.value);
  }
  return line;
}

// Orders the corners unless the kind needs their direction: 100,50,20,10 becomes 20,10,100,50 for
// a box but stays as given for a line.
void CDiagramEntity::SetRect(const QRect& rect) {
  if (KeepsDirection()) {
    m_rect = rect;
    return;
  }
  // Normalised by hand: QRect::normalized() shifts edges by one pixel.
  const int l = std::min(rect.left(), rect.right()), r = std::max(rect.left(), rect.right());
  const int t = std::min(rect.top(), rect.bottom()), b = std::max(rect.top(), rect.bottom());
  m_rect = QRect(QPoint(l, t), QPoint(r, b));
}

bool CDiagramEntity::Check(QString*) const { return true; }

void CDiagramEntity::Draw(QPainter& painter, const ruvex::CDrawContext& ctx) const {
  // Pens, brushes and hints set by DrawSelf end at the restore, so one object cannot change how
  // the next is drawn.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  DrawSelf(painter, ctx);
  painter.restore();
}

void CDiagramEntity::AppendKey(QString& line, const char* key, const QString& value) {
  line += u' ';
  line += QLatin1String(key);
  line += u'=';
  line += ruvex::EncodeValue(value);
}
