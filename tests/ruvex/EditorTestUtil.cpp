/*
 * Runs a CReportEditor on a container owned by the rig. Objects go straight into the container,
 * while mouse input is built as QMouseEvents and handed to the editor's viewport, so the editor's
 * own event handlers do the work. A test turns page points into viewport points with ToView and
 * passes those to the input methods.
 */
#include "EditorTestUtil.h"

#include <QCoreApplication>

namespace editortest {

EditorRig::EditorRig(CDiagramClipboardHandler* clipboard) : data(clipboard), editor(std::make_unique<CReportEditor>()) {
  editor->Create(nullptr, QRect(0, 0, 600, 500), &data);
  editor->SetVirtualSize(QSize(800, 1000));
  editor->SetZoom(1.0);
  editor->Reset();
}

int EditorRig::Add(const char* kind, const QRect& rect, const QString& name) {
  std::unique_ptr<CDiagramEntity> e = CDiagramEntity::Create(QString::fromLatin1(kind));
  e->SetRect(rect);
  // The number is the count before the insert, so a first unnamed "box" becomes "box0".
  e->SetName(name.isEmpty() ? QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(data.GetSize()) : name);
  data.Add(std::move(e));
  return data.GetSize() - 1;
}

void EditorRig::SelectOnly(int i) {
  data.UnselectAll();
  data.GetAt(i)->Select(true);
}

QPoint EditorRig::ToView(const QPointF& page) const { return editor->PageToViewport(page).toPoint(); }

namespace {
void Send(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, mods);
  // sendEvent returns after the event is handled, so the event can live on the stack.
  QCoreApplication::sendEvent(target, &event);
}
}  // namespace

void EditorRig::Press(const QPoint& at, Qt::KeyboardModifiers mods) {
  Send(editor->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
}

void EditorRig::MoveTo(const QPoint& at, Qt::MouseButtons buttons) {
  Send(editor->viewport(), QEvent::MouseMove, at, Qt::NoButton, buttons, Qt::NoModifier);
}

void EditorRig::Release(const QPoint& at, Qt::KeyboardModifiers mods) {
  Send(editor->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

void EditorRig::DoubleClick(const QPoint& at) {
  Press(at);
  Release(at);
  Send(editor->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  Release(at);
}

void EditorRig::Drag(const QPoint& from, const QPoint& to, int steps) {
  Press(from);
  // Multiplying before dividing makes the last step land exactly on to.
  for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * i / steps);
  Release(to);
}

}  // namespace editortest
