#pragma once
// A progress bar in the shape of a picture's dark pixels (the glyphs of a
// text drawn black on white): the shape fills from the left (or top) as the
// position grows, in one colour or a gradient, with an engraved one-pixel
// outline around it.
#include "base/WinTypes.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <vector>

class CSuperProgressCtrl : public QWidget {
  Q_OBJECT
public:
  enum FillStyle { SolidFromTop = 1, SolidFromLeft = 2, GradientFromTop = 3, GradientFromLeft = 4 };

  explicit CSuperProgressCtrl(QWidget* parent = nullptr);
  // Kept for callers that prepare the control's window class first; nothing to do here.
  static BOOL RegisterClass() { return TRUE; }

  // Becomes a child of parent at (x, y), the size of the bitmap, shaped like
  // its non-white pixels (grown by one pixel for the outline).
  BOOL Create(QWidget* parent, int x, int y, const QImage& bitmap, UINT id);

  int SetPos(int pos);    // returns the old position
  int GetPos() const { return m_nPosition; }
  int SetStep(int step);  // returns the old step
  int StepIt();           // advances by the step; returns the old position
  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  void SetColours(COLORREF first, COLORREF second);
  void SetBackColour(COLORREF colour);
  void SetFillStyle(int style);
  UINT GetDlgCtrlID() const { return m_nID; }

  // The glyph pixels, in the control's coordinates.
  QRegion GetShape() const { return m_hRegion; }
  // The control's look at its current position, at its full size.
  QImage Render() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_nMin = 0, m_nMax = 100, m_nStep = 10, m_nPosition = 0;
  COLORREF m_Colour1 = RGB(0, 0, 255);
  COLORREF m_Colour2 = RGB(255, 0, 0);
  COLORREF m_Background;
  QRegion m_hRegion;
  std::vector<uint8_t> m_glyphs;  // 1 per glyph pixel, row by row
  int m_nFillStyle = GradientFromLeft;
  int m_nWidth = 0, m_nHeight = 0;
  UINT m_nID = 0;
};
