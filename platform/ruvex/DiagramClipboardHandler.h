#pragma once
// CDiagramClipboardHandler: the one clipboard of every page-layout document.
// It holds the line form of the copied objects, so a paste into another
// document (or after the source was closed) builds fresh objects; pictures set
// for printing are not part of a copy.
#include <QStringList>

class CDiagramEntity;
class CDiagramEntityContainer;

class CDiagramClipboardHandler {
public:
  static constexpr int kPasteOffset = 10;  // template pixels between repeated pastes

  // Replaces the clipboard with one object / with the container's selection.
  void Copy(const CDiagramEntity& entity);
  void CopyAllSelected(const CDiagramEntityContainer& container);
  bool IsPasteAvailable() const { return !m_lines.isEmpty(); }
  // Adds copies of the clipboard's objects to the container as its new
  // selection, each paste kPasteOffset further right and down. Returns the
  // number of objects added.
  int Paste(CDiagramEntityContainer& container);
  void ClearPaste();
  const QStringList& GetData() const { return m_lines; }

private:
  QStringList m_lines;
  int m_pasteCount = 0;
};
