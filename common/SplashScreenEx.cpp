/*
 * Runs a splash window that paints a picture with text over it. Create stores the style bits and
 * the parent, from which SetBitmap works out the position, so Create has to come first; Show then
 * applies the geometry and starts the timeout. Timeout, click and key press all end in Hide, which
 * clears the global pointer and closes the window. Drawing and fading happen inside the calls
 * themselves, so the caller waits for them.
 */
#include "common/SplashScreenEx.h"

#include "common/AppBitmaps.h"
#include "common/DrawText.h"
#include "common/FontFaces.h"
#include "common/Regions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

QPointer<CSplashScreenEx> g_pSplash;

CSplashScreenEx::CSplashScreenEx() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  SetTextDefaultFont();
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &CSplashScreenEx::Hide);
}

CSplashScreenEx::~CSplashScreenEx() = default;

BOOL CSplashScreenEx::Create(QWidget* parent, const QString& text, DWORD timeout, DWORD style) {
  m_pWndParent = parent;
  m_strText = text;
  m_dwTimeout = timeout;
  m_dwStyle = style;
  // The splash stays a window of its own; the parent only places it
  // (CenterParent) and keeps it in front of it.
  if (parent != nullptr) {
    // Forces the native window into being; until then windowHandle() is null and could not take a
    // transient parent.
    winId();
    if (QWindow* pw = parent->window()->windowHandle()) windowHandle()->setTransientParent(pw);
  }
  resize(0, 0);
  return TRUE;
}

BOOL CSplashScreenEx::SetBitmap(UINT bitmapId, short red, short green, short blue) {
  const QImage img = LoadAppBitmap(bitmapId);
  if (img.isNull()) return FALSE;
  return SetBitmap(img, red, green, blue);
}

BOOL CSplashScreenEx::SetBitmap(const QImage& bitmap, short red, short green, short blue) {
  if (bitmap.isNull()) return FALSE;
  m_bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
  m_nBitmapWidth = m_bitmap.width();
  m_nBitmapHeight = m_bitmap.height();
  // Each new picture resets the text rectangle, so a call to SetTextRect has to follow SetBitmap
  // to last.
  m_rcText = RECT{0, 0, m_nBitmapWidth, m_nBitmapHeight};

  // CenterScreen wins when both centring bits are set; with neither, the position stays as it was,
  // at first 0, 0. A 400 x 300 picture in a free area of 1920 x 1040 at the origin goes to 760,
  // 370.
  if (m_dwStyle & CenterScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
    m_nxPos = area.x() + (area.width() - m_nBitmapWidth) / 2;
    m_nyPos = area.y() + (area.height() - m_nBitmapHeight) / 2;
  } else if ((m_dwStyle & CenterParent) && m_pWndParent) {
    const QRect pr = m_pWndParent->window()->frameGeometry();
    m_nxPos = pr.x() + (pr.width() - m_nBitmapWidth) / 2;
    m_nyPos = pr.y() + (pr.height() - m_nBitmapHeight) / 2;
  }

  // A single -1 turns shaping off, and the mask of an earlier picture is then removed. No
  // tolerance is passed, so only the exact colour is cut out.
  if (red != -1 && green != -1 && blue != -1) {
    m_hRegion = BitmapToRegion(m_bitmap, RGB(red, green, blue));
    setMask(m_hRegion);
  } else {
    m_hRegion = QRegion();
    clearMask();
  }
  return TRUE;
}

void CSplashScreenEx::Show() {
  setGeometry(m_nxPos, m_nyPos, m_nBitmapWidth, m_nBitmapHeight);
  if ((m_dwStyle & FadeIn) && CanFade()) {
    // Set before show(), or the window would flash up at full opacity before fading in.
    setWindowOpacity(0.0);
    show();
    Fade(0.0, 1.0, 500);
  } else {
    show();
  }
  // Drawn at once: start-up runs without an event loop.
  repaint();
  // QTimer takes a signed int, hence the cap. The time counts from the end of the fade-in, and the
  // timer can fire only while events are being processed.
  if (m_dwTimeout != 0) m_timer.start(int(std::min<DWORD>(m_dwTimeout, 0x7FFFFFFF)));
}

void CSplashScreenEx::Hide() {
  // Hide can be reached again by a second click or a direct call before the object is deleted;
  // only the first call does the work.
  if (m_bHiding) return;
  m_bHiding = true;
  m_timer.stop();
  if ((m_dwStyle & FadeOut) && CanFade() && isVisible()) Fade(1.0, 0.0, 200);
  hide();
  // The pointer goes now, not when the object is deleted later.
  if (g_pSplash == this) g_pSplash = nullptr;
  close();  // deletes the object (WA_DeleteOnClose)
}

void CSplashScreenEx::SetText(const QString& text) {
  m_strText = text;
  Redraw();
}

void CSplashScreenEx::SetTextFont(const QString& faceName, int sizeTenths, int style) {
  QFont f;
  ApplyFontFace(f, faceName);
  // 90 gives 9 points; the lower bound keeps the size above zero, as setPointSizeF requires.
  f.setPointSizeF(std::max(1, sizeTenths) / 10.0);
  // For Impact the bold bit is ignored and the weight stays as ApplyFontFace left it.
  if (faceName.compare(QLatin1String("Impact"), Qt::CaseInsensitive) != 0) {
    f.setWeight((style & 1) ? QFont::Bold : QFont::Normal);
  }
  f.setItalic((style & 2) != 0);
  f.setUnderline((style & 4) != 0);
  m_myFont = f;
  Redraw();
}

void CSplashScreenEx::SetTextDefaultFont() {
  m_myFont = QApplication::font();
  Redraw();
}

void CSplashScreenEx::SetTextColor(COLORREF colour) {
  m_crTextColor = colour;
  Redraw();
}

void CSplashScreenEx::SetTextRect(const RECT& rect) {
  m_rcText = rect;
  Redraw();
}

void CSplashScreenEx::SetTextFormat(UINT format) { m_uTextFormat = format; }

void CSplashScreenEx::Redraw() {
  // repaint() draws before returning, where update() would wait for the event loop. A hidden
  // window needs nothing: it paints the stored values when shown.
  if (isVisible()) repaint();
}

void CSplashScreenEx::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_bitmap.isNull()) p.drawImage(0, 0, m_bitmap);
  p.setFont(m_myFont);
  p.setPen(QColor(GetRValue(m_crTextColor), GetGValue(m_crTextColor), GetBValue(m_crTextColor)));
  const QRect r(m_rcText.left, m_rcText.top, m_rcText.right - m_rcText.left, m_rcText.bottom - m_rcText.top);
  p.drawText(r, QtTextFlags(m_uTextFormat), m_strText);
}

void CSplashScreenEx::mousePressEvent(QMouseEvent* event) {
  if (m_dwStyle & HideOnClick) {
    event->accept();
    Hide();
    return;
  }
  QWidget::mousePressEvent(event);
}

void CSplashScreenEx::keyPressEvent(QKeyEvent* event) {
  if (m_dwStyle & HideOnClick) {
    event->accept();
    Hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CSplashScreenEx::CanFade() const {
  // Window opacity needs a real window system (and a compositor to show).
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void CSplashScreenEx::Fade(double from, double to, int ms) {
  // Blocking, like the window system's own fade: start-up has no event loop
  // to drive an animation, and the timeout's fade-out must end before the
  // window goes.
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    // Progress follows the clock, not a step count, so slow drawing means fewer steps, not a
    // longer fade. Fading out over 200 ms, 50 ms gives t = 0.25 and opacity 0.75; the cap at 1.0
    // makes the last step land exactly on the target.
    const double t = std::min(1.0, double(clock.elapsed()) / ms);
    setWindowOpacity(from + (to - from) * t);
    repaint();
    if (t >= 1.0) break;
    QThread::msleep(15);
  }
}
