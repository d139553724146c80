#pragma once
// The start-up splash: a borderless top-most window showing a picture shaped
// by a see-through colour, with one status line over it; it can fade in and
// out and hides itself after a timeout. The window deletes itself when it goes.
#include "base/WinTypes.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

class CSplashScreenEx : public QWidget {
  Q_OBJECT
public:
  // Style bits given to Create.
  enum Style : DWORD {
    FadeIn = 0x01,        // fade in when shown (500 ms)
    FadeOut = 0x02,       // fade out when hidden (200 ms)
    DropShadow = 0x04,    // drop shadow (left to the window system)
    CenterScreen = 0x08,  // centre on the screen
    CenterParent = 0x10,  // centre on the parent window
    HideOnClick = 0x20,   // a mouse button or key press hides it
  };

  CSplashScreenEx();
  ~CSplashScreenEx() override;

  // Prepares the window (hidden, no size yet): parent (may be null), first
  // status text, timeout in ms (0: stays until deleted) and style bits.
  BOOL Create(QWidget* parent, const QString& text = {}, DWORD timeout = 2000, DWORD style = 0);
  // Takes the picture with that number (LoadAppBitmap); the text rectangle
  // becomes the whole picture. Unless one of red, green, blue is -1, the
  // window's shape is the picture's pixels of any other colour.
  // FALSE when there is no such picture.
  BOOL SetBitmap(UINT bitmapId, short red = -1, short green = -1, short blue = -1);
  BOOL SetBitmap(const QImage& bitmap, short red = -1, short green = -1, short blue = -1);
  // Places, sizes and shows the window (fading in with FadeIn); starts the timeout.
  void Show();
  // Fades out (FadeOut) or hides, then closes and deletes the window. This is
  // what the timeout and, with HideOnClick, a click or key press do.
  void Hide();

  // The status line: set and drawn at once (also while no event loop runs).
  void SetText(const QString& text);
  // Face, size in tenths of a point, style bits: 1 bold, 2 italic, 4 underline.
  void SetTextFont(const QString& faceName, int sizeTenths, int style);
  void SetTextDefaultFont();
  void SetTextColor(COLORREF colour);
  void SetTextRect(const RECT& rect);
  // Layout flags (DrawText.h); takes effect at the next drawing.
  void SetTextFormat(UINT format);

  QString GetText() const { return m_strText; }
  const QFont& GetTextFont() const { return m_myFont; }
  COLORREF GetTextColor() const { return m_crTextColor; }
  RECT GetTextRect() const { return m_rcText; }
  UINT GetTextFormat() const { return m_uTextFormat; }
  DWORD GetStyle() const { return m_dwStyle; }
  DWORD GetTimeout() const { return m_dwTimeout; }
  // The window's shape (empty: the whole picture).
  QRegion GetShape() const { return m_hRegion; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void Redraw();
  bool CanFade() const;
  void Fade(double from, double to, int ms);

  QPointer<QWidget> m_pWndParent;
  QImage m_bitmap;
  QFont m_myFont;
  QRegion m_hRegion;
  DWORD m_dwStyle = 0;
  DWORD m_dwTimeout = 2000;
  QString m_strText;
  RECT m_rcText{};
  UINT m_uTextFormat = 21;  // centred both ways, word wrap
  COLORREF m_crTextColor = RGB(0, 0, 0);
  int m_nBitmapWidth = 0;
  int m_nBitmapHeight = 0;
  int m_nxPos = 0;
  int m_nyPos = 0;
  QTimer m_timer;
  bool m_bHiding = false;
};

// The start-up splash while it exists, null before and after. It clears
// itself when the splash's window goes, so callers test it before use:
//   if (g_pSplash) g_pSplash->SetText("...");
// UI thread only.
extern QPointer<CSplashScreenEx> g_pSplash;
