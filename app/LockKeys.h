#pragma once
// The state of the Caps Lock, Num Lock and Scroll Lock keys, as the status bar
// shows it. The toolkit does not tell it; the key events do: under X each key
// event carries the server's modifier state, in which Caps Lock and Num Lock
// are lock bits. Elsewhere, and for Scroll Lock everywhere, the state follows
// the lock keys' own presses from "off" at start.
#include <QObject>

#include <array>
#include <functional>

class CLockKeyState : public QObject {
public:
  enum Key { kCaps = 0, kNum, kScroll };
  // nativeLockBits: the key events' native modifiers are X modifier states.
  explicit CLockKeyState(bool nativeLockBits, QObject* parent = nullptr);
  bool IsOn(Key key) const { return m_on[key]; }
  // Called after any key's state changed.
  void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }

  // Watches the key events of every object (install it on the application).
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Set(Key key, bool on);

  bool m_nativeLockBits;
  std::array<bool, 3> m_on{};
  std::function<void()> m_changed;
};
