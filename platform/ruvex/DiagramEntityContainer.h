#pragma once
// CDiagramEntityContainer: the objects of one page-layout template, in drawing
// order, with the template's header (page size, dots per inch, margins, pages),
// selection, undo and cut/copy/paste through the program's shared clipboard.
//
// Two ways in:
// - line by line, for a document that reads a file itself: offer each line to
//   FromHeaderLine, and hand the lines it refuses to AddFromString;
// - a whole file, strictly: LoadFromBytes/LoadFile check every line and load
//   nothing when one is bad (the container keeps what it had).
// The text written by SaveToBytes/SaveFile is the header line and one line per
// object, each ended by "\r\n"; reading it back and saving again gives the
// same bytes.
//
// The container owns its entities. Pointers from GetAt stay valid until that
// entity is removed, the container is cleared or an undo restores a snapshot.
#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <memory>
#include <vector>

#include "ruvex/DiagramEntity.h"

class CDiagramClipboardHandler;
class QPainter;

namespace ruvex {

// The template's first line: "RVXTPL 1 size=W,H dpi=D margins=L,T,R,B pages=N".
struct CTemplateHeader {
  static constexpr int kVersion = 1;
  QSize size{794, 1123};  // template pixels (A4 portrait at 96 dpi)
  int dpi = 96;           // template pixels per inch, 24..2400
  QMargins margins;       // template pixels from the paper edge
  int pages = 1;          // 1..kMaxPages
  QList<CLineToken> extra;  // keys of a newer version, kept and written back

  enum class Parse { NotHeader, Ok, Bad };
  // NotHeader unless the line starts with the word "RVXTPL"; Bad (with a reason)
  // for a header of an unknown version or with a bad value.
  static Parse FromString(QStringView line, CTemplateHeader* out, QString* error);
  QString GetString() const;
  bool operator==(const CTemplateHeader&) const;
};

enum class Align { Left, Right, Top, Bottom };

}  // namespace ruvex

class CDiagramEntityContainer {
public:
  explicit CDiagramEntityContainer(CDiagramClipboardHandler* clipboard = nullptr);
  ~CDiagramEntityContainer();
  CDiagramEntityContainer(const CDiagramEntityContainer&) = delete;
  CDiagramEntityContainer& operator=(const CDiagramEntityContainer&) = delete;

  // The shared clipboard (not owned; it must outlive the container's use of it).
  void SetClipboardHandler(CDiagramClipboardHandler* clipboard) { m_clipboard = clipboard; }
  CDiagramClipboardHandler* GetClipboardHandler() const { return m_clipboard; }

  // Removes every object and the undo history, restores the default header and
  // marks the container unmodified.
  void Clear();
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }

  // ---- header
  QString GetHeaderLine() const { return m_header.GetString(); }
  // True when the line is a valid header of a version this library reads; the
  // header is then taken over. Any other line leaves the container unchanged.
  bool FromHeaderLine(QStringView line);
  const ruvex::CTemplateHeader& GetHeader() const { return m_header; }
  // False (header unchanged) when a value is outside what a template file may hold.
  bool SetHeader(const ruvex::CTemplateHeader& header);

  // ---- objects
  // Builds and appends the entity a (non-header) line describes. False, with a
  // reason in *error when given, for a bad line or a full container.
  bool AddFromString(QStringView line, QString* error = nullptr);
  // Appends an entity and takes ownership. False (entity dropped) when the
  // container already holds ruvex::kMaxEntities objects.
  bool Add(std::unique_ptr<CDiagramEntity> entity);
  int GetSize() const { return static_cast<int>(m_objects.size()); }
  // Entity i, or null outside 0..GetSize()-1.
  CDiagramEntity* GetAt(int index) const;
  // The line of entity i, or an empty string outside the range.
  QString GetEntityString(int index) const;
  int Find(const CDiagramEntity* entity) const;
  std::unique_ptr<CDiagramEntity> RemoveAt(int index);
  // Topmost entity of the page whose rectangle holds the point (template pixels), or -1.
  int HitTest(const QPointF& point, int page = 1) const;

  // ---- selection and editing (each marks the container modified when it changes something)
  int GetSelectCount() const;
  void SelectAll();
  void UnselectAll();
  void RemoveAllSelected();
  // Copies of the selected objects, offset by (dx, dy), become the selection.
  void Duplicate(int dx = 10, int dy = 10);
  // Aligns the selected objects with the outermost edge of the selection.
  void AlignSelected(ruvex::Align side);

  // ---- undo: Snapshot before a change, Undo returns to the last snapshot.
  static constexpr int kMaxUndo = 100;
  void Snapshot();
  bool IsUndoPossible() const { return !m_undo.empty(); }
  bool Undo();
  void ClearUndo() { m_undo.clear(); }

  // ---- clipboard (each false without a clipboard handler or with nothing to do)
  bool CopyAllSelected();
  bool CutAllSelected();
  bool Paste();
  bool IsPasteAvailable() const;

  // ---- drawing: the objects of a template page in order, with one routine per kind.
  void DrawPage(QPainter& painter, const ruvex::CDrawContext& ctx, int page = 1) const;

  // ---- whole template text (strict: see the comment at the top)
  bool LoadFromBytes(const QByteArray& bytes, QString* error);
  QByteArray SaveToBytes() const;
  // Reads at most ruvex::kMaxTemplateBytes; a larger or unreadable file is refused.
  bool LoadFile(const QString& path, QString* error);
  // Written to a temporary file in the same folder and renamed over the target;
  // marks the container unmodified on success.
  bool SaveFile(const QString& path, QString* error);

private:
  struct Parsed;
  static bool Parse(const QByteArray& bytes, Parsed* out, QString* error);
  void Take(Parsed&& parsed);

  CDiagramClipboardHandler* m_clipboard = nullptr;
  ruvex::CTemplateHeader m_header;
  std::vector<std::unique_ptr<CDiagramEntity>> m_objects;
  // An undo step: the header and copies of the objects as they were. Copies,
  // not lines: taking one must be quick enough for the first frame of a drag.
  struct UndoStep {
    ruvex::CTemplateHeader header;
    std::vector<std::unique_ptr<CDiagramEntity>> objects;
  };
  std::deque<UndoStep> m_undo;
  bool m_modified = false;
};
