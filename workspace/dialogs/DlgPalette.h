#pragma once
// DlgPalette ("Palette"): edits the colour table of a palette photo as a grid
// of 16 x 16 cells (double click edits a colour, or its alpha in alpha mode),
// loads RIFF and JASC palette files and saves RIFF ones. After OK the caller
// reads the load mode, the changed flag and the palette.
#include "base/WinTypes.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QRadioButton;
class DlgPaletteCells;

class DlgPalette : public QDialog {
public:
  explicit DlgPalette(QWidget* parent = nullptr);

  // Cell geometry: entry i is the 11 x 11 square at (14 + (i % 16) * 12, 14 + (i / 16) * 12).
  static constexpr int kLeft = 14, kTop = 14, kCell = 11, kGap = 1, kColumns = 16, kRows = 16;
  // The entry under (x, y) of the cell area, or -1.
  static int HitTest(int x, int y, int count);

  // Set by the caller before the dialog opens (count at most 256).
  void SetPalette(const RGBQUAD* palette, int count);

  int m_nLoadMode = 1;       // 1 maintain indexes, 2 nearest colour matching, 3 error diffusion dithering
  BOOL m_bChanged = FALSE;
  int m_nSelected = -1;
  int m_nColors = 0;
  RGBQUAD m_palette[256] = {};
  BOOL m_bAlphaMode = FALSE;

  void OnLoadPalette();
  void OnSavePalette();
  // The file prompt of both: true with path set.
  bool OnLoadSave(bool open, QString& path);
  // A double click on the entry under (x, y): the colour dialog, then the entry changes.
  void EditAt(int x, int y);
  // The status text for a mouse at (x, y).
  void HoverAt(int x, int y);
  QString StatusText() const;
  QCheckBox* AlphaBox() const { return m_pAlpha; }

  void accept() override;

private:
  DlgPaletteCells* m_pCells = nullptr;
  QLabel* m_pStatus = nullptr;
  QCheckBox* m_pAlpha = nullptr;
  QRadioButton* m_pModes[3] = {};
};
