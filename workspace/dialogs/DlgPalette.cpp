/*
 * Edits a working copy of a palette shown as a grid of colour cells. The cell widget does the
 * drawing and forwards mouse positions in its own coordinates; the dialog maps them to an index
 * with HitTest, then reports the entry or edits it. Edits and loaded files go straight into
 * m_palette and set m_bChanged, while the selected load mode is merely recorded by accept(). File
 * and colour choices go through the prompt service, so the dialog opens no system dialogs itself.
 */
#include "workspace/dialogs/DlgPalette.h"

#include "common/AppIcons.h"
#include "common/TargetButton.h"
#include "framework/Prompt.h"
#include "workspace/dialogs/PaletteFile.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

// The sunken frame the cells are drawn in.
class DlgPaletteCells : public QFrame {
public:
  explicit DlgPaletteCells(DlgPalette* dialog) : QFrame(dialog), m_pDialog(dialog) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // update the status text.
    setMouseTracking(true);
    setFixedSize(DlgPalette::kLeft * 2 + DlgPalette::kColumns * 12, DlgPalette::kTop * 2 + DlgPalette::kRows * 12);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const DlgPalette& d = *m_pDialog;
    for (int i = 0; i < d.m_nColors; ++i) {
      const RGBQUAD& e = d.m_palette[i];
      // In alpha mode the cell shows the reserved byte as a grey level, so 0 is black and 255
      // white.
      const QColor fill = d.m_bAlphaMode ? QColor(e.rgbReserved, e.rgbReserved, e.rgbReserved)
                                         : QColor(e.rgbRed, e.rgbGreen, e.rgbBlue);
      // Cells sit on a 12-pixel pitch, 16 to a row: entry 17 is in column 1 of row 1, 12 pixels
      // right of and below the first cell.
      const QRect r(DlgPalette::kLeft + (i % 16) * 12, DlgPalette::kTop + (i / 16) * 12, DlgPalette::kCell,
                    DlgPalette::kCell);
      painter.fillRect(r, fill);
      const bool selected = i == d.m_nSelected;
      painter.setPen(QPen(selected ? palette().color(QPalette::Shadow) : palette().color(QPalette::Dark),
                          selected ? 2 : 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(r);
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override { m_pDialog->HoverAt(event->pos().x(), event->pos().y()); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { m_pDialog->EditAt(event->pos().x(), event->pos().y()); }

private:
  DlgPalette* m_pDialog;
};

DlgPalette::DlgPalette(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Palette"));
  setObjectName(QStringLiteral("DlgPalette"));
  m_pCells = new DlgPaletteCells(this);
  m_pStatus = new QLabel(QStringLiteral(" I = 0, RGBA = (0,0,0,0)"), this);
  m_pStatus->setMinimumWidth(m_pCells->width());
  // Icon buttons: "Load ..." and "Save ..." with the colour icon, OK and Cancel with theirs.
  const auto button = [this](const char* text, UINT icon) {
    auto* b = new CxTargetButton(QString::fromLatin1(text), this);
    b->SetButtonStyle(CxTargetButton::kPush, true, false);
    b->SetIcon(icon, CxTargetButton::kIconLeft);
    b->setMinimumSize(b->sizeHint());
    return b;
  };
  auto* load = button("Load ...", IDI_COLOR);
  load->setObjectName(QStringLiteral("load1006"));
  auto* save = button("Save ...", IDI_COLOR);
  save->setObjectName(QStringLiteral("save1007"));
  auto* group = new QGroupBox(QStringLiteral("Load Options"), this);
  const char* modes[] = {"Maintain indexes", "Nearest color matching", "Error diffusion dithering"};
  auto* groupLayout = new QVBoxLayout(group);
  // The assignment inside the call stores the button, so accept() can later read the choice back
  // by index.
  for (int i = 0; i < 3; ++i) groupLayout->addWidget(m_pModes[i] = new QRadioButton(QString::fromLatin1(modes[i]), group));
  m_pModes[0]->setChecked(true);
  m_pAlpha = new QCheckBox(QStringLiteral("Edit alpha component"), this);
  auto* ok = button("OK", IDI_OK);
  ok->setObjectName(QStringLiteral("ok"));
  ok->SetDefault(true);
  auto* cancel = button("Cancel", IDI_CANCEL);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* side = new QVBoxLayout;
  side->addWidget(load);
  side->addWidget(save);
  side->addWidget(group);
  side->addWidget(m_pAlpha);
  side->addStretch(1);
  side->addLayout(buttons);
  auto* grid = new QVBoxLayout;
  grid->addWidget(m_pCells);
  grid->addWidget(m_pStatus);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(side);

  connect(load, &QAbstractButton::clicked, this, [this] { OnLoadPalette(); });
  connect(save, &QAbstractButton::clicked, this, [this] { OnSavePalette(); });
  // Switches which component is drawn and edited; the stored entries are not touched.
  connect(m_pAlpha, &QCheckBox::toggled, this, [this](bool on) {
    m_bAlphaMode = on;
    m_pCells->update();
  });
  connect(ok, &QAbstractButton::clicked, this, &DlgPalette::accept);
  connect(cancel, &QAbstractButton::clicked, this, &DlgPalette::reject);
}

// Points left of or above the grid must be refused first, because integer division rounds towards
// zero and would put them in column or row 0. A point 13 right and 25 down from the grid's origin
// gives column 1, row 2 and index 33, or -1 if the palette has only 16 colours. The gap after a
// cell counts as part of that cell.
int DlgPalette::HitTest(int x, int y, int count) {
  if (x < kLeft || y < kTop) return -1;
  const int row = (y - kTop) / 12, column = (x - kLeft) / 12;
  const int index = column + 16 * row;
  // Without the column test, a point beyond the right edge would be taken for a cell in the next
  // row.
  return column < kColumns && index < count ? index : -1;
}

// The caller's array must hold at least the clamped number of entries. A negative count becomes 0
// and copies nothing; a count above 256 is cut to 256. m_bChanged is not set, since this is not a
// user's edit.
void DlgPalette::SetPalette(const RGBQUAD* palette, int count) {
  m_nColors = std::clamp(count, 0, 256);
  std::copy(palette, palette + m_nColors, m_palette);
  m_pCells->update();
}

QString DlgPalette::StatusText() const { return m_pStatus->text(); }

void DlgPalette::HoverAt(int x, int y) {
  const int i = HitTest(x, y, m_nColors);
  // Off the cells, the text of the last entry stays.
  if (i < 0) return;
  const RGBQUAD& e = m_palette[i];
  m_pStatus->setText(QString::asprintf(" I : %d, RGBA : %d, %d, %d, %d", i, e.rgbRed, e.rgbGreen, e.rgbBlue,
                                       e.rgbReserved));
}

void DlgPalette::EditAt(int x, int y) {
  const int i = HitTest(x, y, m_nColors);
  if (i < 0) return;
  RGBQUAD& e = m_palette[i];
  // COLORREF 0x00BBGGRR.
  uint32_t colour = m_bAlphaMode ? uint32_t(e.rgbReserved) * 0x010101u
                                 : uint32_t(e.rgbRed) | uint32_t(e.rgbGreen) << 8 | uint32_t(e.rgbBlue) << 16;
  // The chosen colour comes back in the same variable. A cancelled dialog leaves the entry, the
  // selection and m_bChanged as they were.
  if (!pel::prompts().colorDialog(colour)) return;
  if (m_bAlphaMode) {
    // Only the low byte is taken, so if the user picks something other than a grey, its red
    // component becomes the alpha.
    e.rgbReserved = BYTE(colour & 0xFF);
  } else {
    e.rgbRed = BYTE(colour & 0xFF);
    e.rgbGreen = BYTE((colour >> 8) & 0xFF);
    e.rgbBlue = BYTE((colour >> 16) & 0xFF);
  }
  m_bChanged = TRUE;
  m_nSelected = i;
  m_pCells->update();
}

bool DlgPalette::OnLoadSave(bool open, QString& path) {
  pel::FileDialogRequest req;
  req.open = open;
  req.title = open ? "Open file" : "Save file";
  // The explicit length is needed because the text contains nulls and would otherwise end after
  // the first "*.pal". The four pieces with their terminators take 6 + 6 + 4 + 4 = 20 characters.
  req.filter = std::string("*.pal\0*.pal\0*.*\0*.*\0\0", 20);
  req.filterIndex = 1;
  req.defaultExt = "pal";
  if (!pel::prompts().fileDialog(req)) return false;
  path = QString::fromStdString(req.path);
  // An empty path is treated like a cancelled dialog, so callers need test only the return value.
  return !path.isEmpty();
}

void DlgPalette::OnLoadPalette() {
  QString path;
  if (!OnLoadSave(true, path)) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;  // a file that cannot be opened does nothing
  // A palette file is small; a huge one is not a palette (read a bounded amount).
  const QByteArray data = file.read(1 << 20);
  const PaletteLoadResult r = ReadPaletteFile(data, m_palette, m_nColors);
  // Every outcome but Loaded returns from inside the switch, so a refused file neither sets
  // m_bChanged nor repaints the cells.
  switch (r.status) {
    case PaletteLoad::TooMany: pel::MessageBox("Too much colors!"); return;
    // A JASC file without its count line changes nothing, and says nothing.
    case PaletteLoad::NoCount: return;
    // A file that does not hold together is as unusable as one of unknown contents.
    case PaletteLoad::Unknown:
    case PaletteLoad::Damaged: pel::MessageBox("Unknown contents!"); return;
    case PaletteLoad::Loaded: break;
  }
  // A mismatch is only a warning: the entries read are kept and count as a change.
  if (r.countMismatch) pel::MessageBox("Warning: numcolors doesn't match");
  m_bChanged = TRUE;
  m_pCells->update();
}

void DlgPalette::OnSavePalette() {
  QString path;
  if (!OnLoadSave(false, path)) return;
  // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed save
  // leaves an existing palette file intact. Write errors also show up in commit(), which is why
  // the result of write() is not tested.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(WriteRiffPalette(m_palette, m_nColors));
  if (!file.commit()) pel::MessageBox(QStringLiteral("%1 cannot be written.").arg(path).toStdString());
}

void DlgPalette::accept() {
  // Stores the mode as 1 to 3 in button order, so "Error diffusion dithering" at index 2 gives 3.
  // OnLoadPalette does not consult it. This happens before the base call, so the value is in place
  // when the dialog finishes.
  for (int i = 0; i < 3; ++i)
    if (m_pModes[i]->isChecked()) m_nLoadMode = i + 1;
  QDialog::accept();
}
