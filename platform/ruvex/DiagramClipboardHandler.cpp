/*
 * Keeps copied objects as text lines and parses those lines into new objects on paste, with a
 * paste count, reset by each copy, that shifts repeated pastes further.
 */
#include "ruvex/DiagramClipboardHandler.h"

#include "ruvex/DiagramEntityContainer.h"

void CDiagramClipboardHandler::Copy(const CDiagramEntity& entity) {
  m_lines = QStringList{entity.GetString()};
  m_pasteCount = 0;
}

void CDiagramClipboardHandler::CopyAllSelected(const CDiagramEntityContainer& container) {
  m_lines.clear();
  for (int i = 0; i < container.GetSize(); ++i)
    if (container.GetAt(i)->IsSelected()) m_lines.append(container.GetAt(i)->GetString());
  m_pasteCount = 0;
}

int CDiagramClipboardHandler::Paste(CDiagramEntityContainer& container) {
  if (m_lines.isEmpty()) return 0;
  ++m_pasteCount;
  // The first paste after a copy shifts by 10 pixels, the second by 20.
  const int offset = kPasteOffset * m_pasteCount;
  container.UnselectAll();
  int added = 0;
  for (const QString& line : m_lines) {
    QString error;
    std::unique_ptr<CDiagramEntity> entity = CDiagramEntity::FromString(line, &error);
    if (!entity) continue;  // lines come from GetString and always parse
    entity->MoveBy(offset, offset);
    entity->Select(true);
    // A refused object ends the paste; those added before it stay.
    if (!container.Add(std::move(entity))) break;
    ++added;
  }
  return added;
}

void CDiagramClipboardHandler::ClearPaste() {
  m_lines.clear();
  m_pasteCount = 0;
}
