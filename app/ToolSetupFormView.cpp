// CToolSetupFormView: the Setup bar's form.
#include "app/ToolSetupFormView.h"

#include "common/FreeFunctions.h"
#include "imagekit/CxImageQt.h"
#include "panels/hairlib/ColorWidgets.h"
#include "workspace/tools/PointTools.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// Trackbar set-up: range, position, tick frequency, page size and colour.
struct SliderSetup {
  int min, max, pos, tick, page;
  COLORREF colour;
};
// One row for each Slider enumerator, in enum order, because InitControls uses the same index for
// row and trackbar. Colours are COLORREFs with blue in the high byte: 0xE35B5B is red 0x5B, green
// 0x5B, blue 0xE3.
constexpr SliderSetup kSetup[CToolSetupFormView::kSliderCount] = {
    {2, 120, 30, 16, 32, 0xC0C0C0},      // size
    {10, 255, 50, 16, 32, 0xFFFFFF},     // strength
    {1, 10, 0, 1, 1, 0xE35B5B},          // rotation step (0 clamps to 1)
    {-255, 255, 0, 16, 32, 0xE35B5B},    // hidden
    {1, 30, 12, 1, 5, 0x5BE35B},         // cut size
};

constexpr int kMargin = 8;
constexpr int kRow = 22;
constexpr int kPreviewTop = 100;
constexpr int kSliderWidth = 100;

QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

// Creates the children first, because Layout and InitControls use them through the member arrays
// without null checks. The sliders are connected last, once the record and the preview are already
// filled.
CToolSetupFormView::CToolSetupFormView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ToolSetupFormView"));
  // Without this a child widget would not paint the palette's Window colour set below.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, FromColorRef(kBackground));
  setPalette(pal);

  const char* captions[] = {"Paint Tool Setup", "Totation Setup", "Cut Tool Setup"};
  for (size_t i = 0; i < m_captions.size(); ++i) {
    m_captions[i] = new QLabel(QString::fromLatin1(captions[i]), this);
    QFont bold = m_captions[i]->font();
    bold.setBold(true);
    m_captions[i]->setFont(bold);
  }
  const char* labels[] = {"Paint Color", "Size", "Strength", "Step", "Size"};
  for (size_t i = 0; i < m_labels.size(); ++i) m_labels[i] = new QLabel(QString::fromLatin1(labels[i]), this);

  m_pColorBox = new CColorBox(this);
  m_pColorBox->setObjectName(QStringLiteral("PaintColor"));
  m_pColorBox->SetDarkFrame(true);
  connect(m_pColorBox, &CColorBox::colorChanged, this, [this](COLORREF c) { OnColorChanged(c); });

  const char* names[kSliderCount] = {"BrushSize", "Strength", "RotateStep", "Hidden", "CutSize"};
  for (int i = 0; i < kSliderCount; ++i) {
    auto* s = new CCustomDrawSliderCtrl(Qt::Horizontal, this);
    s->setObjectName(QString::fromLatin1(names[i]));
    s->setTickPosition(QSlider::TicksBelow);
    m_sliders[size_t(i)] = s;
  }
  // Never shown by this form, yet it gets a range and a place like the others, and ReadControls
  // copies its value into nHidden.
  m_sliders[kHidden]->hide();
  for (size_t i = 0; i < m_edits.size(); ++i) {
    m_edits[i] = new QLineEdit(this);
    m_edits[i]->setReadOnly(true);
    m_edits[i]->setAlignment(Qt::AlignRight);
    m_edits[i]->setFocusPolicy(Qt::NoFocus);
  }
  Layout();
  InitControls();
  // Any trackbar: the record and the preview follow at once.
  for (CCustomDrawSliderCtrl* s : m_sliders)
    connect(s, &QSlider::valueChanged, this, [this] {
      ReadControls();
      UpdatePreview();
    });
}

void CToolSetupFormView::Layout() {
  // The preview sits at 100 from the top whatever the font: the caption and
  // the three rows above it take a smaller font when the form's does not fit.
  QFont above = font();
  // Adds up the same heights as captionAt and rowAt below, starting at y = 2, so the three must
  // change together. A font height of 17 gives 2 + 23 + 3 * 25 = 100 and just fits; 18 gives 2 +
  // 24 + 3 * 26 = 104 and makes the font shrink.
  const auto heightAbove = [](const QFontMetrics& m) { return 2 + (m.height() + 6) + 3 * (std::max(kRow, m.height() + 6) + 2); };
  // QFontInfo gives the real pixel size even when the font was set in points, where
  // QFont::pixelSize() is -1. The shrinking stops at 6 pixels.
  for (int px = QFontInfo(above).pixelSize(); heightAbove(QFontMetrics(above)) > kPreviewTop && px > 6;) {
    above.setPixelSize(--px);
  }
  QFont aboveBold = above;
  aboveBold.setBold(true);
  m_captions[0]->setFont(aboveBold);
  for (QWidget* w : {static_cast<QWidget*>(m_labels[0]), static_cast<QWidget*>(m_labels[1]),
                     static_cast<QWidget*>(m_labels[2]), static_cast<QWidget*>(m_edits[0]),
                     static_cast<QWidget*>(m_edits[1])})
    w->setFont(above);
  const QFontMetrics fmAbove(above);
  const QFontMetrics fm(font());
  // Each label is measured in the font it is shown in: the first three in the reduced one, the
  // last two in the form's own.
  int labelWidth = 0;
  for (size_t i = 0; i < m_labels.size(); ++i)
    labelWidth = std::max(labelWidth, (i < 3 ? fmAbove : fm).horizontalAdvance(m_labels[i]->text()));
  labelWidth += 8;
  const int editWidth = fm.horizontalAdvance(QStringLiteral("-255")) + 14;
  const int sliderLeft = kMargin + labelWidth;
  const int editLeft = sliderLeft + kSliderWidth + 4;
  // At least wide enough for the preview at its own size and for every caption.
  int width = std::max(editLeft + editWidth + kMargin, kPreviewSize + 2 * kMargin + 10);
  for (QLabel* c : m_captions)
    width = std::max(width, QFontMetrics(c->font()).horizontalAdvance(c->text()) + 2 * kMargin);
  // captionAt and rowAt each place one line and return the top of the next, so the calls below
  // must run from top to bottom.
  auto captionAt = [&](QLabel* c, int y, const QFontMetrics& m) {
    c->setGeometry(kMargin / 2, y, width - kMargin, m.height() + 4);
    return y + m.height() + 6;
  };
  // A null edit marks the colour box's row: the control is then 44 wide instead of a slider's 100.
  auto rowAt = [&](QLabel* label, QWidget* control, QLineEdit* edit, int y, const QFontMetrics& m) {
    const int row = std::max(kRow, m.height() + 6);
    label->setGeometry(kMargin, y, labelWidth, row);
    control->setGeometry(sliderLeft, y, edit ? kSliderWidth : 44, row);
    if (edit) edit->setGeometry(editLeft, y + 1, editWidth, row - 2);
    return y + row + 2;
  };
  int y = captionAt(m_captions[0], 2, fmAbove);
  y = rowAt(m_labels[0], m_pColorBox, nullptr, y, fmAbove);
  y = rowAt(m_labels[1], m_sliders[kSize], m_edits[0], y, fmAbove);
  y = rowAt(m_labels[2], m_sliders[kStrength], m_edits[1], y, fmAbove);
  // The y reached by the rows is dropped here: the preview has a fixed top, and the next caption
  // starts at 100 + 120 + 6 = 226.
  m_nPreviewTop = kPreviewTop;
  y = captionAt(m_captions[1], m_nPreviewTop + kPreviewSize + 6, fm);
  y = rowAt(m_labels[3], m_sliders[kStep], m_edits[2], y, fm);
  const int row = std::max(kRow, fm.height() + 6);
  // Placed below the step row without moving y on, so the hidden slider leaves no gap; the cut
  // tool's caption takes the same space.
  m_sliders[kHidden]->setGeometry(sliderLeft, y, kSliderWidth, row);
  y = captionAt(m_captions[2], y + 2, fm);
  y = rowAt(m_labels[4], m_sliders[kCutSize], m_edits[3], y, fm);
  m_nHeight = y + kMargin;
  setMinimumSize(width, m_nHeight);
}

QSize CToolSetupFormView::sizeHint() const { return minimumSize(); }

void CToolSetupFormView::InitControls() {
  for (int i = 0; i < kSliderCount; ++i) {
    const SliderSetup& s = kSetup[i];
    CCustomDrawSliderCtrl* c = m_sliders[size_t(i)];
    // setRange and setValue can both emit valueChanged, which would run ReadControls while later
    // sliders still hold old values. The single ReadControls after the loop takes their place.
    const QSignalBlocker quiet(c);
    c->setRange(s.min, s.max);
    c->setValue(s.pos);  // QSlider clamps: the step's 0 reads as 1
    c->setTickInterval(s.tick);
    c->setPageStep(s.page);
    c->SetBaseColor(s.colour);
  }
  // A COLORREF keeps red in its low byte, so 255 is pure red.
  m_pColorBox->SetColor(255);
  ReadControls();
  UpdatePreview();
}

void CToolSetupFormView::ReadControls() {
  m_settings.nBrushSize = m_sliders[kSize]->value();
  m_settings.nStrength = m_sliders[kStrength]->value();
  m_settings.nRotateStep = m_sliders[kStep]->value();
  m_settings.nHidden = m_sliders[kHidden]->value();
  m_settings.nCutSize = m_sliders[kCutSize]->value();
  // The colour is read from the box again at every slider move. A colour put into the record alone
  // would be lost at the next move, which is why SetPaintColor sets the box too.
  m_settings.clrPaint = m_pColorBox->GetColor();
  ShowValues();
}

void CToolSetupFormView::ShowValues() {
  // Same order as m_edits; nHidden has no edit and is left out.
  const int values[4] = {m_settings.nBrushSize, m_settings.nStrength, m_settings.nRotateStep, m_settings.nCutSize};
  for (size_t i = 0; i < m_edits.size(); ++i) m_edits[i]->setText(QString::asprintf("%d", values[i]));
  m_pColorBox->update();
}

// Takes a field number of the record, not an index into m_edits: cut size is field 5 but edit 3.
// Other numbers, including 3 and 4, give null, so callers must check the result.
QLineEdit* CToolSetupFormView::GetValueEdit(int field) const {
  switch (field) {
    case 0: return m_edits[0];
    case 1: return m_edits[1];
    case 2: return m_edits[2];
    case 5: return m_edits[3];
    default: return nullptr;
  }
}

// Draws from m_settings, not from the controls, so the record must be brought up to date first.
void CToolSetupFormView::UpdatePreview() {
  // The bitmap is created once, at 3 bytes a pixel, and used again by later calls.
  if (!m_preview.IsValid()) m_preview.Create(kPreviewSize, kPreviewSize, 24);
  // Back to white before each stamp, or the new one would be drawn over the last. Going through
  // GetBits for each row makes no assumption about padding between rows.
  for (DWORD y = 0; y < DWORD(kPreviewSize); ++y) std::memset(m_preview.GetBits(y), 0xFF, size_t(kPreviewSize) * 3);
  pointedit::StampSoftBrush(m_preview, kPreviewSize / 2, kPreviewSize / 2, m_settings.nBrushSize, m_settings.nStrength,
                            m_settings.clrPaint);
  update(GetPreviewRect());
}

void CToolSetupFormView::OnColorChanged(COLORREF colour) {
  m_settings.clrPaint = colour;
  // The preview shows the colour that will be painted.
  UpdatePreview();
}

void CToolSetupFormView::SetPaintColor(COLORREF colour) {
  // The explicit OnColorChanged makes the record and preview follow whether or not SetColor emits
  // colorChanged; if it does, the same colour is simply stored twice.
  m_pColorBox->SetColor(colour);
  OnColorChanged(colour);
}

QRect CToolSetupFormView::GetPreviewRect() const {
  RECT r{5, m_nPreviewTop, width() - 5, m_nPreviewTop + kPreviewSize};
  FitRectToAspect(&r, kPreviewSize, kPreviewSize);
  // RECT's right and bottom lie just outside the area, while QRect's corner points lie inside it,
  // hence the - 1: left 13 and right 133 become corners 13 and 132, a width of 120.
  return QRect(QPoint(int(r.left), int(r.top)), QPoint(int(r.right) - 1, int(r.bottom) - 1));
}

void CToolSetupFormView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = GetPreviewRect();
  // A form 10 pixels wide or less leaves no room between the 5-pixel margins, so nothing is drawn
  // then.
  if (m_preview.IsValid() && !r.isEmpty()) p.drawImage(r, ToQImage(m_preview));
}
