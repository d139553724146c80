#include "app/LockKeys.h"

#include <QKeyEvent>

namespace {
// X modifier bits: Lock is Caps Lock, Mod2 the Num Lock of every usual keymap.
constexpr quint32 kXLockMask = 1u << 1;
constexpr quint32 kXMod2Mask = 1u << 4;
}  // namespace

CLockKeyState::CLockKeyState(bool nativeLockBits, QObject* parent)
    : QObject(parent), m_nativeLockBits(nativeLockBits) {}

void CLockKeyState::Set(Key key, bool on) {
  if (m_on[key] == on) return;
  m_on[key] = on;
  if (m_changed) m_changed();
}

bool CLockKeyState::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
    return QObject::eventFilter(watched, event);
  const auto* key = static_cast<const QKeyEvent*>(event);
  // A key event goes to its window first, then to each widget up the parent
  // chain: the window's copy counts, once.
  if (key->isAutoRepeat() || !watched->isWindowType()) return false;
  const bool press = event->type() == QEvent::KeyPress;
  // The modifier state of an event is the one before it: a lock key's press turns its lock over.
  const quint32 state = key->nativeModifiers();
  switch (key->key()) {
    case Qt::Key_CapsLock:
      if (press) Set(kCaps, m_nativeLockBits ? !(state & kXLockMask) : !m_on[kCaps]);
      break;
    case Qt::Key_NumLock:
      if (press) Set(kNum, m_nativeLockBits ? !(state & kXMod2Mask) : !m_on[kNum]);
      break;
    case Qt::Key_ScrollLock:
      if (press) Set(kScroll, !m_on[kScroll]);
      break;
    default:
      if (m_nativeLockBits) {
        Set(kCaps, state & kXLockMask);
        Set(kNum, state & kXMod2Mask);
      }
      break;
  }
  return false;
}
