#pragma once
// Helpers of the editor tests: an editor on a container with a shared
// clipboard, objects placed directly, and mouse input sent to the viewport.
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

#include "ruvex/DiagramClipboardHandler.h"
#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/ReportEditor.h"
#include "ruvex/ReportEntities.h"

namespace editortest {

// An editor of 600 x 500 on an 800 x 1000 page at zoom 1, scrolled to the top left.
struct EditorRig {
  explicit EditorRig(CDiagramClipboardHandler* clipboard);
  CDiagramEntityContainer data;
  std::unique_ptr<CReportEditor> editor;

  // Appends an object of kind with a rectangle (not selected); returns its index.
  int Add(const char* kind, const QRect& rect, const QString& name = QString());
  CDiagramEntity* At(int i) const { return data.GetAt(i); }
  void SelectOnly(int i);
  // The viewport point of a page point.
  QPoint ToView(const QPointF& page) const;

  // Mouse input in viewport coordinates.
  void Press(const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void MoveTo(const QPoint& at, Qt::MouseButtons buttons = Qt::LeftButton);
  void Release(const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void DoubleClick(const QPoint& at);
  // Press at from, move in a few steps to to, release at to.
  void Drag(const QPoint& from, const QPoint& to, int steps = 4);
};

}  // namespace editortest
