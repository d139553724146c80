#pragma once
// CBkDialogST: a dialog that paints a bitmap as its background, repeated
// (tiled) over the whole client area from the top-left corner; the last row
// and column are cut at the client's edges. Without a bitmap the dialog's
// own background shows.
//
// Optionally (a transparent colour other than 0xFFFFFFFF) the window takes
// the shape of the bitmap's pixels of other colours.
#include "base/WinTypes.h"

#include <QDialog>
#include <QPixmap>
#include <QRegion>

#include <memory>

class CBkDialogST : public QDialog {
public:
  // Results of SetBitmap and SetBitmapResource.
  enum : int { BKDLG_OK = 0, BKDLG_INVALIDBITMAP = 1, BKDLG_FAILEDREGION = 3 };
  static constexpr COLORREF kNoTransparency = 0xFFFFFFFF;

  explicit CBkDialogST(QWidget* parent = nullptr);
  ~CBkDialogST() override;

  // The background from the program's bitmap resources (see BkBitmapResource);
  // an unknown id leaves no background and gives BKDLG_INVALIDBITMAP.
  int SetBitmapResource(WORD id, COLORREF transparent = kNoTransparency);
  // bitmap null: no background. A bitmap without pixels (null, or zero width
  // or height, which could not be tiled) is refused with BKDLG_INVALIDBITMAP
  // and leaves no background. BKDLG_FAILEDREGION when the shape cannot be made.
  int SetBitmap(const QPixmap* bitmap, COLORREF transparent = kNoTransparency);

  bool HasBitmap() const { return m_pBitmap != nullptr; }
  DWORD GetBitmapWidth() const { return m_dwWidth; }
  DWORD GetBitmapHeight() const { return m_dwHeight; }
  bool HasRegion() const { return m_bRegion; }

  // The bitmap resources the dialogs use, made by code (null for other ids):
  // 251, the colour-range dialog's background.
  static QPixmap BkBitmapResource(WORD id);

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The background tiles; derived dialogs paint over them.
  void PaintBackground(QPainter& painter);

private:
  void FreeBitmap();

  std::unique_ptr<QPixmap> m_pBitmap;
  bool m_bRegion = false;
  DWORD m_dwWidth = 0;
  DWORD m_dwHeight = 0;
  BYTE m_byDrawMode = 0;  // 0: tiled (the only mode)
};
