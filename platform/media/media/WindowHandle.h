#pragma once
// Window handles for the video component's HWND arguments, inside one Qt
// process.
//
// A native window's id (QWidget::winId) serves as a handle, but asking a child
// widget for its id turns it into a native window, and Qt then gives its
// ancestors and their siblings native windows as well: on X11 those windows
// clip one another, and the live video shows black holes where other windows
// lie behind it. HandleOf gives a widget a handle that leaves it as it is;
// WidgetOf finds the widget of either kind of handle, or null when it is gone.
// Header only: the host program and the component share nothing but Qt.
#include <QApplication>
#include <QVariant>
#include <QWidget>

#include <cstdint>

namespace media {

inline constexpr const char* kWindowHandleProperty = "pelWindowHandle";

// The widget's handle (its address, kept on the widget, so that a handle
// outliving its widget finds nothing).
inline std::uintptr_t HandleOf(QWidget* widget) {
  if (!widget) return 0;
  const auto handle = reinterpret_cast<std::uintptr_t>(widget);
  widget->setProperty(kWindowHandleProperty, QVariant::fromValue<qulonglong>(handle));
  return handle;
}

// The widget of a native window id or of a HandleOf handle; null for 0.
inline QWidget* WidgetOf(std::uintptr_t handle) {
  if (!handle) return nullptr;
  if (QWidget* native = QWidget::find(static_cast<WId>(handle))) return native;
  for (QWidget* w : QApplication::allWidgets())
    if (w->property(kWindowHandleProperty).toULongLong() == handle) return w;
  return nullptr;
}

}  // namespace media
