#include "common/ProgressWnd.h"

#include "common/AutoFont.h"
#include "common/BitmapDC.h"
#include "common/SuperProgressCtrl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPushButton>
#include <QWindow>

namespace {

constexpr int kCancelButtonId = 1004;
constexpr int kProgressCtrlId = 1006;
constexpr int kEdge = 2;  // width of a 3-D edge

QWidget* findMainWindow() {
  QWidget* any = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(w) == nullptr) continue;
    if (w->isVisible()) return w;
    if (any == nullptr) any = w;
  }
  return any;
}

}  // namespace

// Takes mouse and key input and close requests from every window but the
// progress window (and a message box or menu opened over it) while it exists:
// an application event filter, so it holds also while the progress window is
// hidden.
class CProgressWnd::InputBlocker : public QObject {
public:
  explicit InputBlocker(QWidget* keep) : m_keep(keep) { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::Drop:
        break;
      case QEvent::Close:
        // Only the user's requests; the program may still close its windows.
        if (!event->spontaneous()) return false;
        break;
      default:
        return false;
    }
    const QWidget* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr) {
      if (auto* win = qobject_cast<QWindow*>(watched); win && m_keep && win == m_keep->windowHandle()) return false;
      // Input to a window reaches its widgets next and is judged there; a
      // shortcut goes straight to its action.
      if (event->type() != QEvent::Shortcut && event->type() != QEvent::Close) return false;
    } else if (m_keep && (w == m_keep || m_keep->isAncestorOf(w))) {
      return false;
    } else if (const QWidget* top = w->window();
               top == QApplication::activeModalWidget() || top == QApplication::activePopupWidget()) {
      // A message box or dialog the operation itself opened over the
      // progress window must still be answerable.
      return false;
    }
    event->ignore();
    return true;
  }

private:
  QPointer<QWidget> m_keep;
};

CProgressWnd::CProgressWnd(QWidget* parent, const QString& title, const QString& text, const QString& fontFace,
                           int fontHeight, bool modal)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_bModal(modal ? TRUE : FALSE) {
  if (!title.isEmpty()) m_strTitle = title;
  m_bHasWindow = Create(parent, text, fontFace, fontHeight);
}

CProgressWnd::~CProgressWnd() { DestroyWindow(); }

bool CProgressWnd::Create(QWidget* parent, const QString& textIn, const QString& fontFace, int fontHeight) {
  QWidget* owner = parent != nullptr ? parent : findMainWindow();
  if (owner == nullptr) return false;
  m_pParent = owner;

  setWindowTitle(m_strTitle);
  setCursor(Qt::BusyCursor);
  setAttribute(Qt::WA_ShowWithoutActivating);
  winId();
  if (QWindow* ow = owner->window()->windowHandle()) windowHandle()->setTransientParent(ow);

  // The bar is the text, drawn black on white in a large bold face.
  const QString text = textIn.isEmpty() ? QStringLiteral("Progress...") : textIn;
  CAutoFont font(fontFace.isEmpty() ? QStringLiteral("Times New Roman") : fontFace);
  font.SetBold(TRUE);
  font.SetHeight(fontHeight);
  QFont glyphFont = font;
  glyphFont.setStyleStrategy(QFont::NoAntialias);  // clean glyph edges for the shape
  const QFontMetrics fm(glyphFont);
  const QSize extent(std::max(1, fm.horizontalAdvance(text)), std::max(1, fm.height()));
  CBitmapDC dc(extent.width(), extent.height(), nullptr, RGB(255, 255, 255));
  dc->setFont(glyphFont);
  dc->setPen(Qt::black);
  dc->drawText(0, fm.ascent(), text);
  const QImage glyphs = dc.Close();

  m_wndProgress = new CSuperProgressCtrl(this);
  m_wndProgress->Create(this, 10, 10, glyphs, kProgressCtrlId);

  m_CancelButton = new QPushButton(m_strCancelLabel, this);
  m_CancelButton->setObjectName(QStringLiteral("cancel%1").arg(kCancelButtonId));
  m_CancelButton->setFont(QApplication::font());
  const QFontMetrics bfm(m_CancelButton->font());
  const QSize buttonSize(bfm.horizontalAdvance(m_strCancelLabel + QStringLiteral("  ")) + 4 * kEdge,
                         bfm.height() + 3 * kEdge);
  m_CancelButton->setGeometry(10 + extent.width() + 10, 10, buttonSize.width(), buttonSize.height());
  connect(m_CancelButton, &QPushButton::clicked, this, &CProgressWnd::OnCancel);

  setFixedSize(extent.width() + buttonSize.width() + 30, extent.height() + 20);
  const QRect ownerRect = owner->window()->frameGeometry();
  move(ownerRect.center() - QPoint(width() / 2, height() / 2));

  if (m_bModal) {
    setWindowModality(Qt::ApplicationModal);
    m_blocker = std::make_unique<InputBlocker>(this);
  }
  show();
  return true;
}

void CProgressWnd::SetRange(int lower, int upper, int step) {
  if (!m_bHasWindow || m_wndProgress == nullptr) return;
  m_nMinValue = lower;
  m_nMaxValue = upper;
  m_nStep = step;
  m_wndProgress->SetStep(step);
}

int CProgressWnd::SetPos(int pos) {
  if (!m_bHasWindow) return m_nPrevPos;
  if (isHidden()) show();
  m_nPrevPos = pos;
  // The share of the range, so that a range not starting at 0 still ends at 100%.
  const double percent = m_nMaxValue > m_nMinValue ? (pos - m_nMinValue) * 100.0 / (m_nMaxValue - m_nMinValue) : 0.0;
  if (percent != m_nPrevPercent) {
    m_nPrevPercent = percent;
    setWindowTitle(QString::asprintf("%s [%.1f%%]", m_strTitle.toUtf8().constData(), percent));
  }
  return m_wndProgress != nullptr ? m_wndProgress->SetPos(pos) : m_nPrevPos;
}

void CProgressWnd::PeekAndPump() {
  if (!m_bHasWindow) return;
  if (m_bModal && isVisible() && !isActiveWindow()) activateWindow();
  if (!m_bCancelled) QCoreApplication::processEvents();
}

BOOL CProgressWnd::DestroyWindow() {
  if (!m_bHasWindow) return FALSE;
  m_bHasWindow = false;
  m_blocker.reset();
  hide();
  return TRUE;
}

void CProgressWnd::OnCancel() {
  m_bCancelled = TRUE;
  hide();
  // A modal window stays in charge of input while hidden: the operation goes on
  // to its end, and the window comes back at the next position.
  emit cancelPressed();
  if (m_pParent) {
    m_pParent->window()->raise();
    m_pParent->window()->activateWindow();
  }
}
