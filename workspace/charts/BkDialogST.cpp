/*
 * Keeps a copy of a background bitmap, tiles it over the dialog on each paint, and can shape the
 * window by a key colour. Both setters end in a state where bitmap, sizes and window mask agree:
 * SetBitmap first frees everything, then builds it up again, and a refusal leaves no background.
 * Painting only reads that state.
 */
#include "workspace/charts/BkDialogST.h"

#include <QBitmap>
#include <QPainter>

CBkDialogST::CBkDialogST(QWidget* parent) : QDialog(parent) {}

CBkDialogST::~CBkDialogST() { FreeBitmap(); }

void CBkDialogST::FreeBitmap() {
  m_pBitmap.reset();
  // Only a mask set by SetBitmap is removed; one set from elsewhere is left alone.
  if (m_bRegion) clearMask();
  m_bRegion = false;
  m_dwWidth = m_dwHeight = 0;
}

QPixmap CBkDialogST::BkBitmapResource(WORD id) {
  if (id != 251) return QPixmap();
  // A soft blue-grey tile with a faint diagonal sheen; it repeats without seams.
  QImage tile(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < tile.height(); ++y)
    for (int x = 0; x < tile.width(); ++x) {
      // The wave climbs from 0 to 7 and falls back: x + y = 31 gives 31 / 4 = 7, 32 gives 31 / 4 =
      // 7, and 63 gives 0. It depends on x + y modulo 64, the tile's size, so neighbouring tiles
      // join.
      const int wave = ((x + y) % 64 < 32 ? (x + y) % 32 : 31 - (x + y) % 32) / 4;
      tile.setPixel(x, y, qRgb(200 + wave, 212 + wave, 232 + wave / 2));
    }
  return QPixmap::fromImage(tile);
}

int CBkDialogST::SetBitmapResource(WORD id, COLORREF transparent) {
  const QPixmap bitmap = BkBitmapResource(id);
  if (bitmap.isNull()) {
    FreeBitmap();
    update();
    return BKDLG_INVALIDBITMAP;
  }
  return SetBitmap(&bitmap, transparent);
}

int CBkDialogST::SetBitmap(const QPixmap* bitmap, COLORREF transparent) {
  FreeBitmap();
  if (bitmap) {
    // A bitmap without pixels cannot be tiled: refused.
    if (bitmap->isNull() || bitmap->width() <= 0 || bitmap->height() <= 0) {
      FreeBitmap();
      update();
      return BKDLG_INVALIDBITMAP;
    }
    // An own copy is kept, so the caller's pixmap may be a local, as in SetBitmapResource.
    m_pBitmap = std::make_unique<QPixmap>(*bitmap);
    m_dwWidth = DWORD(bitmap->width());
    m_dwHeight = DWORD(bitmap->height());
    if (transparent != kNoTransparency) {
      // The window keeps the pixels of other colours.
      const QColor key(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
      const QBitmap keep = QBitmap::fromImage(bitmap->toImage().createMaskFromColor(key.rgb(), Qt::MaskInColor));
      const QRegion region(keep);
      // A bitmap made up wholly of the key colour would leave no window pixels.
      if (region.isEmpty()) {
        FreeBitmap();
        update();
        return BKDLG_FAILEDREGION;
      }
      setMask(region);
      m_bRegion = true;
    }
  }
  update();
  return BKDLG_OK;
}

void CBkDialogST::PaintBackground(QPainter& painter) {
  if (!m_pBitmap) return;
  // Tiles at (0, 0), (width, 0), ...; the last ones are cut at the client edge.
  painter.drawTiledPixmap(rect(), *m_pBitmap);
}

void CBkDialogST::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter painter(this);
  PaintBackground(painter);
}

void CBkDialogST::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The tiles are cut at the client edge, so a new size needs a repaint.
  if (m_pBitmap) update();
}
