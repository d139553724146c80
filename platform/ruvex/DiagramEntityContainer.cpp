/*
 * Keeps one template in memory: its header, its objects in drawing order, an undo history and a
 * modified flag. Loading has two phases: Parse builds a complete Parsed value from the bytes and
 * Take moves it in, so refused input leaves the container as it was. The methods that add, remove
 * or align objects set the modified flag but record no undo step, so a caller runs Snapshot before
 * the change if Undo is to bring the old state back. Copy, cut and paste go through a clipboard
 * handler, which may be null.
 */
#include "ruvex/DiagramEntityContainer.h"

#include <QByteArrayView>
#include <QPainter>

#include <algorithm>
#include <climits>

#include "ruvex/DiagramClipboardHandler.h"
#include "ruvex/TemplateFile.h"

using ruvex::CLineToken;
using ruvex::CTemplateHeader;

namespace {
const QString kHeaderWord = QStringLiteral("RVXTPL");

// The rectangle with its corners in order. A line keeps its two points as given, so left can
// exceed right; hit tests and alignment need true outer edges.
QRect Bounds(const CDiagramEntity& e) {
  const QRect r = e.GetRect();
  return QRect(QPoint(std::min(r.left(), r.right()), std::min(r.top(), r.bottom())),
               QPoint(std::max(r.left(), r.right()), std::max(r.top(), r.bottom())));
}
}  // namespace

// ---------------------------------------------------------------------- header

CTemplateHeader::Parse CTemplateHeader::FromString(QStringView line, CTemplateHeader* out, QString* error) {
  // Without a space indexOf gives -1 and left then returns the whole line, so the bare header word
  // still counts as a header and fails below for lack of a version.
  const QStringView first = line.left(line.indexOf(u' '));
  if (first != kHeaderWord) return Parse::NotHeader;
  ruvex::CSplitLine split;
  if (!ruvex::SplitLine(line, &split, error)) return Parse::Bad;
  if (split.words.size() != 1 || split.words[0] != QString::number(kVersion)) {
    *error = QStringLiteral("template version \"%1\" is not one this program reads (%2)")
                 .arg(split.words.value(0).left(20)).arg(kVersion);
    return Parse::Bad;
  }
  // Values are collected in a local header, and *out is written only on Ok. Parse depends on this:
  // it passes the same header for every line, and object lines must not disturb what the header
  // line set.
  CTemplateHeader header;
  for (const CLineToken& token : split.tokens) {
    QList<int> v;
    bool ok = true;
    if (token.key == u"size") {
      ok = ruvex::ParseIntList(token.value, 2, 1, ruvex::kMaxCoordinate, &v);
      if (ok) header.size = QSize(v[0], v[1]);
    } else if (token.key == u"dpi") {
      ok = ruvex::ParseInt(token.value, 24, 2400, &header.dpi);
    } else if (token.key == u"margins") {
      ok = ruvex::ParseIntList(token.value, 4, 0, ruvex::kMaxCoordinate, &v);
      if (ok) header.margins = QMargins(v[0], v[1], v[2], v[3]);
    } else if (token.key == u"pages") {
      ok = ruvex::ParseInt(token.value, 1, ruvex::kMaxPages, &header.pages);
    } else {
      // Unknown keys are kept in order, and GetString writes them back after the known ones.
      header.extra.append(token);
    }
    if (!ok) {
      *error = QStringLiteral("bad header value %1=\"%2\"").arg(token.key, token.value.left(40));
      return Parse::Bad;
    }
  }
  *out = std::move(header);
  return Parse::Ok;
}

QString CTemplateHeader::GetString() const {
  QString line = QStringLiteral("%1 %2 size=%3,%4 dpi=%5 margins=%6,%7,%8,%9")
                     .arg(kHeaderWord).arg(kVersion).arg(size.width()).arg(size.height()).arg(dpi)
                     .arg(margins.left()).arg(margins.top()).arg(margins.right()).arg(margins.bottom());
  line += QStringLiteral(" pages=%1").arg(pages);
  for (const CLineToken& token : extra) line += u' ' + token.key + u'=' + ruvex::EncodeValue(token.value);
  return line;
}

// Compares the text forms, so the extra keys and their order count as well.
bool CTemplateHeader::operator==(const CTemplateHeader& o) const { return GetString() == o.GetString(); }

// ------------------------------------------------------------------- container

CDiagramEntityContainer::CDiagramEntityContainer(CDiagramClipboardHandler* clipboard) : m_clipboard(clipboard) {}
CDiagramEntityContainer::~CDiagramEntityContainer() = default;

void CDiagramEntityContainer::Clear() {
  m_objects.clear();
  m_undo.clear();
  m_header = CTemplateHeader();
  m_modified = false;
}

// Replaces the header only if the line is a valid one, and leaves the modified flag alone, unlike
// SetHeader.
bool CDiagramEntityContainer::FromHeaderLine(QStringView line) {
  CTemplateHeader header;
  QString error;
  if (CTemplateHeader::FromString(line, &header, &error) != CTemplateHeader::Parse::Ok) return false;
  m_header = std::move(header);
  return true;
}

bool CDiagramEntityContainer::SetHeader(const CTemplateHeader& header) {
  // Round through the line form so that only values a file could hold get in.
  CTemplateHeader checked;
  QString error;
  // A dpi of 10, for example, is written out without complaint but refused on reading, where 24 is
  // the least, so the old header stays.
  if (CTemplateHeader::FromString(header.GetString(), &checked, &error) != CTemplateHeader::Parse::Ok) return false;
  // Must come before the move below, which empties checked and overwrites the header it is
  // compared with.
  if (!(checked == m_header)) m_modified = true;
  m_header = std::move(checked);
  return true;
}

bool CDiagramEntityContainer::AddFromString(QStringView line, QString* error) {
  // The caller may pass a null error, but CDiagramEntity::FromString writes through its pointer,
  // so the reason goes to a local string first.
  QString reason;
  std::unique_ptr<CDiagramEntity> entity = CDiagramEntity::FromString(line, &reason);
  if (!entity) {
    if (error) *error = reason;
    return false;
  }
  // The entity is not null here, so a full container is the only way Add can fail.
  if (!Add(std::move(entity))) {
    if (error) *error = QStringLiteral("more than %1 objects").arg(ruvex::kMaxEntities);
    return false;
  }
  return true;
}

// Takes ownership in any case: when it returns false, the entity is destroyed with the parameter.
bool CDiagramEntityContainer::Add(std::unique_ptr<CDiagramEntity> entity) {
  if (!entity || GetSize() >= ruvex::kMaxEntities) return false;
  m_objects.push_back(std::move(entity));
  m_modified = true;
  return true;
}

CDiagramEntity* CDiagramEntityContainer::GetAt(int index) const {
  return index >= 0 && index < GetSize() ? m_objects[static_cast<size_t>(index)].get() : nullptr;
}

QString CDiagramEntityContainer::GetEntityString(int index) const {
  const CDiagramEntity* e = GetAt(index);
  return e ? e->GetString() : QString();
}

int CDiagramEntityContainer::Find(const CDiagramEntity* entity) const {
  for (int i = 0; i < GetSize(); ++i)
    if (m_objects[static_cast<size_t>(i)].get() == entity) return i;
  return -1;
}

// Hands ownership to the caller, or returns null for a bad index. Objects behind the removed one
// move down by one index.
std::unique_ptr<CDiagramEntity> CDiagramEntityContainer::RemoveAt(int index) {
  if (!GetAt(index)) return nullptr;
  auto it = m_objects.begin() + index;
  std::unique_ptr<CDiagramEntity> entity = std::move(*it);
  m_objects.erase(it);
  m_modified = true;
  return entity;
}

int CDiagramEntityContainer::HitTest(const QPointF& point, int page) const {
  // Runs from the last object to the first because DrawPage paints in index order, so the last
  // match is the one seen on top. All four edges count as inside.
  for (int i = GetSize() - 1; i >= 0; --i) {
    const CDiagramEntity& e = *m_objects[static_cast<size_t>(i)];
    const QRect b = Bounds(e);
    if (e.GetPage() == page && point.x() >= b.left() && point.x() <= b.right() && point.y() >= b.top() &&
        point.y() <= b.bottom())
      return i;
  }
  return -1;
}

int CDiagramEntityContainer::GetSelectCount() const {
  return static_cast<int>(std::count_if(m_objects.begin(), m_objects.end(), [](const auto& e) { return e->IsSelected(); }));
}

void CDiagramEntityContainer::SelectAll() {
  for (auto& e : m_objects) e->Select(true);
}

void CDiagramEntityContainer::UnselectAll() {
  for (auto& e : m_objects) e->Select(false);
}

void CDiagramEntityContainer::RemoveAllSelected() {
  const auto removed = std::erase_if(m_objects, [](const auto& e) { return e->IsSelected(); });
  if (removed) m_modified = true;
}

void CDiagramEntityContainer::Duplicate(int dx, int dy) {
  // Copies are gathered apart from m_objects because Add appends to that vector, which could
  // invalidate the loop over it. The old selection is cleared only once all copies exist.
  std::vector<std::unique_ptr<CDiagramEntity>> copies;
  for (const auto& e : m_objects) {
    if (!e->IsSelected()) continue;
    copies.push_back(e->Clone());
    copies.back()->MoveBy(dx, dy);
  }
  if (copies.empty()) return;
  UnselectAll();
  for (auto& copy : copies) {
    copy->Select(true);
    // When the container is full, the copies already added stay and the rest are dropped.
    if (!Add(std::move(copy))) break;
  }
}

// Two passes: the first finds the outermost edge of the selection, the second moves each object to
// it without resizing. Left edges 40, 10 and 25 give edge 10 and shifts of -30, 0 and -15.
void CDiagramEntityContainer::AlignSelected(ruvex::Align side) {
  int edge = 0;
  bool first = true;
  auto edgeOf = [side](const QRect& b) {
    switch (side) {
      case ruvex::Align::Left: return b.left();
      case ruvex::Align::Right: return b.right();
      case ruvex::Align::Top: return b.top();
      case ruvex::Align::Bottom: return b.bottom();
    }
    return 0;
  };
  for (const auto& e : m_objects) {
    if (!e->IsSelected()) continue;
    const int v = edgeOf(Bounds(*e));
    const bool outer = side == ruvex::Align::Left || side == ruvex::Align::Top ? v < edge : v > edge;
    // The first selected object sets the edge whatever its value; otherwise the starting 0 would
    // win over left edges such as 40 and 10.
    if (first || outer) edge = v;
    first = false;
  }
  for (auto& e : m_objects) {
    if (!e->IsSelected()) continue;
    const int delta = edge - edgeOf(Bounds(*e));
    // Objects already on the edge are skipped, so aligning an aligned selection does not mark the
    // template modified.
    if (delta == 0) continue;
    const bool horizontal = side == ruvex::Align::Left || side == ruvex::Align::Right;
    e->MoveBy(horizontal ? delta : 0, horizontal ? 0 : delta);
    m_modified = true;
  }
}

// Clones every object, since later edits change the objects in place and would alter a shared copy
// too. Call it before the change. Beyond kMaxUndo steps the oldest is dropped.
void CDiagramEntityContainer::Snapshot() {
  UndoStep step;
  step.header = m_header;
  step.objects.reserve(m_objects.size());
  for (const auto& e : m_objects) step.objects.push_back(e->Clone());
  m_undo.push_back(std::move(step));
  if (m_undo.size() > static_cast<size_t>(kMaxUndo)) m_undo.pop_front();
}

bool CDiagramEntityContainer::Undo() {
  if (m_undo.empty()) return false;
  UndoStep step = std::move(m_undo.back());
  m_undo.pop_back();
  m_header = std::move(step.header);
  // The current objects are destroyed here, so pointers obtained from GetAt before an Undo must
  // not be used after it.
  m_objects = std::move(step.objects);
  m_modified = true;
  return true;
}

bool CDiagramEntityContainer::CopyAllSelected() {
  if (!m_clipboard || GetSelectCount() == 0) return false;
  m_clipboard->CopyAllSelected(*this);
  return true;
}

bool CDiagramEntityContainer::CutAllSelected() {
  // Nothing is removed unless the copy went ahead, so without a clipboard handler the selection
  // stays in place.
  if (!CopyAllSelected()) return false;
  RemoveAllSelected();
  return true;
}

bool CDiagramEntityContainer::Paste() {
  if (!m_clipboard || !m_clipboard->IsPasteAvailable()) return false;
  return m_clipboard->Paste(*this) > 0;
}

bool CDiagramEntityContainer::IsPasteAvailable() const { return m_clipboard && m_clipboard->IsPasteAvailable(); }

void CDiagramEntityContainer::DrawPage(QPainter& painter, const ruvex::CDrawContext& ctx, int page) const {
  for (const auto& e : m_objects)
    if (e->GetPage() == page) e->Draw(painter, ctx);
}

// ---------------------------------------------------------- whole template text

struct CDiagramEntityContainer::Parsed {
  CTemplateHeader header;
  std::vector<std::unique_ptr<CDiagramEntity>> objects;
};

bool CDiagramEntityContainer::Parse(const QByteArray& input, Parsed* out, QString* error) {
  QByteArray bytes = input;
  // Removed first, because otherwise the mark would stick to the first word and the header would
  // not be recognised.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // a byte-order mark some editors add
  if (bytes.size() > ruvex::kMaxTemplateBytes) {
    *error = QStringLiteral("the template is larger than %1 bytes").arg(ruvex::kMaxTemplateBytes);
    return false;
  }
  // Checked before decoding, since QString::fromUtf8 replaces invalid bytes silently instead of
  // reporting them.
  if (!ruvex::IsCleanUtf8(bytes)) {
    *error = QStringLiteral("the template is not UTF-8 text");
    return false;
  }
  Parsed parsed;
  bool haveContent = false;  // a file without a header is read with the default page
  // Walked line by line rather than split up front: a file of nothing but
  // line ends must not become millions of list entries.
  qsizetype lineNumber = 0;
  for (qsizetype start = 0; start < bytes.size();) {
    qsizetype end = bytes.indexOf('\n', start);
    // A last line without a line end runs to the end of the data; start then lies past the size
    // and the loop stops.
    if (end < 0) end = bytes.size();
    QByteArrayView raw(bytes.constData() + start, end - start);
    start = end + 1;
    // Blank lines are counted before they are skipped, so the number in an error message matches
    // the line in a text editor.
    ++lineNumber;
    if (raw.endsWith('\r')) raw.chop(1);
    if (raw.trimmed().isEmpty()) continue;
    const QString line = QString::fromUtf8(raw);
    const QString where = QStringLiteral("line %1: ").arg(lineNumber);
    QString reason;
    switch (CTemplateHeader::FromString(line, &parsed.header, &reason)) {
      case CTemplateHeader::Parse::Ok:
        // Set by a header as well as by an object, so this refuses both a second header and one
        // that follows an object. Blank lines before the header are allowed.
        if (haveContent) {
          *error = where + QStringLiteral("the header must be the first line");
          return false;
        }
        haveContent = true;
        continue;
      case CTemplateHeader::Parse::Bad:
        *error = where + reason;
        return false;
      case CTemplateHeader::Parse::NotHeader:
        break;
    }
    haveContent = true;
    if (parsed.objects.size() >= static_cast<size_t>(ruvex::kMaxEntities)) {
      *error = where + QStringLiteral("more than %1 objects").arg(ruvex::kMaxEntities);
      return false;
    }
    std::unique_ptr<CDiagramEntity> entity = CDiagramEntity::FromString(line, &reason);
    if (!entity) {
      *error = where + reason;
      return false;
    }
    parsed.objects.push_back(std::move(entity));
  }
  if (!haveContent) {
    *error = QStringLiteral("the template is empty");
    return false;
  }
  // Runs after the loop, when the page count is settled, be it from the header or the default. An
  // object with page=3 in a template of 2 pages refuses the whole input.
  for (const auto& e : parsed.objects) {
    if (e->GetPage() > parsed.header.pages) {
      *error = QStringLiteral("object \"%1\" is on page %2 of a %3-page template")
                   .arg(e->GetName().left(40)).arg(e->GetPage()).arg(parsed.header.pages);
      return false;
    }
  }
  *out = std::move(parsed);
  return true;
}

void CDiagramEntityContainer::Take(Parsed&& parsed) {
  m_header = std::move(parsed.header);
  m_objects = std::move(parsed.objects);
  // The old steps belong to the previous template, and undoing into them would bring its objects
  // back.
  m_undo.clear();
  m_modified = false;
}

bool CDiagramEntityContainer::LoadFromBytes(const QByteArray& bytes, QString* error) {
  Parsed parsed;
  if (!Parse(bytes, &parsed, error)) return false;
  Take(std::move(parsed));
  return true;
}

// Writes the header first, as Parse demands, then the objects in index order, which keeps their
// stacking. The "\r\n" ends are handled by Parse, which cuts at '\n' and drops the '\r'.
QByteArray CDiagramEntityContainer::SaveToBytes() const {
  QByteArray out = GetHeaderLine().toUtf8() + "\r\n";
  for (const auto& e : m_objects) out += e->GetString().toUtf8() + "\r\n";
  return out;
}

bool CDiagramEntityContainer::LoadFile(const QString& path, QString* error) {
  QByteArray bytes;
  if (!ruvex::ReadWholeFile(path, ruvex::kMaxTemplateBytes, &bytes, error)) return false;
  // Both texts go into one arg call below, so a "%2" within the path is not taken for a
  // placeholder.
  QString reason;
  if (!LoadFromBytes(bytes, &reason)) {
    *error = QStringLiteral("\"%1\": %2").arg(path, reason);
    return false;
  }
  return true;
}

bool CDiagramEntityContainer::SaveFile(const QString& path, QString* error) {
  if (!ruvex::WriteFileAtomically(path, SaveToBytes(), error)) return false;
  // Reached only after a successful write, so a failed save still leaves the template marked
  // modified. The undo history is kept.
  m_modified = false;
  return true;
}
