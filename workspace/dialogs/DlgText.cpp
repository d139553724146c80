/*
 * Runs the text tool's settings dialog on its own record, m_textInfo. The constructor fills the
 * controls from the record and then connects them; after that the sliders, radio buttons and
 * colour handlers write each change straight back into it. ApplyEditLook and EnableBackground read
 * the record to refresh the edit box and the background controls, so a handler has to store its
 * value before calling them. The text itself is taken over in accept. The font button goes through
 * one chooser shared by every DlgText, or else through DlgFontColour, which pairs an embedded font
 * dialog with a colour list.
 */
#include "workspace/dialogs/DlgText.h"

#include "common/AppIcons.h"
#include "common/TargetButton.h"
#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QIcon>
#include <QPixmap>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// One chooser for the whole process, created empty on first use. OnFont tests it for emptiness
// before calling it.
DlgText::FontChooser& Chooser() {
  static DlgText::FontChooser chooser;
  return chooser;
}

// A COLORREF keeps red in its lowest byte and blue in its third: 0x0000FF is pure red. The top
// byte is ignored here.
QColor FromColorRef(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Takes a fraction and rounds it to a whole percent, so 0.5 reads "50%"; RadiusText takes a number
// that is shown as it stands.
QString OpacityText(float opacity) { return QString::asprintf("%.0f%%", double(opacity) * 100.0); }
QString RadiusText(int radius) { return QString::asprintf("%d%%", radius); }

// The size hint is taken after the style and icon are set, so that the minimum size is asked for
// the finished button.
CxTargetButton* IconButton(const QString& text, UINT icon, QWidget* parent) {
  auto* b = new CxTargetButton(text, parent);
  b->SetButtonStyle(CxTargetButton::kPush, true, false);
  b->SetIcon(icon, CxTargetButton::kIconLeft);
  b->setMinimumSize(b->sizeHint());
  return b;
}

}  // namespace

// Passing an empty function brings back the built-in choice made in OnFont.
void DlgText::SetFontChooser(FontChooser chooser) { Chooser() = std::move(chooser); }

// Here n counts characters while end counts UTF-16 units, so 4095 emoji keep 8190 units. A
// surrogate without its partner counts as one character.
std::string DlgText::CutText(const QString& text) {
  qsizetype end = 0;
  for (int n = 0; n < kMaxText && end < text.size(); ++n)
    end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
  return text.left(end).toStdString();
}

// The sign of the height is dropped and 0 becomes 1, since QFont needs a positive pixel size: -24
// and 24 both give 24 pixels. A weight of 0 or less counts as 400 (normal), others are held within
// 100 to 900.
QFont DlgText::FontFromInfo(const CxImage::tagCxTextInfo& info) {
  QFont font(QString::fromStdString(info.faceName));
  font.setPixelSize(std::max(1L, std::labs(info.height)));
  font.setWeight(QFont::Weight(std::clamp(info.weight > 0 ? int(info.weight) : 400, 100, 900)));
  font.setItalic(info.italic);
  font.setUnderline(info.underline);
  font.setStrikeOut(info.strikeOut);
  return font;
}

void DlgText::FontToInfo(const QFont& font, CxImage::tagCxTextInfo& info) {
  // A face name of at most 31 characters, as the profile keeps it.
  info.faceName = font.family().left(31).toStdString();
  // A QFont sized in points reports a pixel size of -1. Points are then converted at 96 dots per
  // inch, so 12 pt gives 16 pixels. If neither size is set, the record keeps its height.
  if (font.pixelSize() > 0) info.height = font.pixelSize();
  else if (font.pointSizeF() > 0) info.height = std::lround(font.pointSizeF() * 96.0 / 72.0);
  info.weight = int(font.weight());
  info.italic = font.italic();
  info.underline = font.underline();
  info.strikeOut = font.strikeOut();
}

// Initial values are set before any signal is connected, so filling the controls does not write
// back to the record.
DlgText::DlgText(const CxImage::tagCxTextInfo& info, QWidget* parent) : QDialog(parent), m_textInfo(info) {
  setWindowTitle(QStringLiteral("Place text to image"));
  setObjectName(QStringLiteral("DlgText"));
  setModal(true);

  m_pEdit = new QPlainTextEdit(this);
  m_pEdit->setObjectName(QStringLiteral("text1000"));
  m_pEdit->setPlainText(QString::fromStdString(m_textInfo.text));
  m_pEdit->selectAll();
  m_pEdit->ensureCursorVisible();
  m_pEdit->setMinimumSize(320, 110);

  auto* font = IconButton(QStringLiteral("Font"), IDI_OK, this);
  auto* textColor = IconButton(QStringLiteral("Color..."), IDI_COLOR, this);
  textColor->setObjectName(QStringLiteral("color1121"));
  m_pBackColor = IconButton(QStringLiteral("Color..."), IDI_COLOR, this);
  m_pBackColor->setObjectName(QStringLiteral("color1122"));
  m_pBackground = new QCheckBox(QStringLiteral("Text has background"), this);
  m_pBackground->setChecked(m_textInfo.opaque != 0);

  auto* background = new QGroupBox(QStringLiteral("Background"), this);
  auto* bg = new QGridLayout(background);
  m_pOpacity = new QSlider(Qt::Horizontal, background);
  m_pOpacity->setTickPosition(QSlider::TicksBothSides);
  m_pOpacity->setTickInterval(5);
  // The range has to come before the value: a slider starts out as 0 to 99 and setValue clamps to
  // the current range, so a full opacity would end up as 99.
  m_pOpacity->setRange(0, 100);
  m_pOpacity->setSingleStep(10);
  m_pOpacity->setPageStep(20);
  m_pOpacity->setValue(int(std::trunc(double(m_textInfo.opacity) * 100.0)));
  m_pOpacityLabel = new QLabel(OpacityText(m_textInfo.opacity), background);
  m_pRadius = new QSlider(Qt::Horizontal, background);
  m_pRadius->setTickPosition(QSlider::TicksBothSides);
  m_pRadius->setTickInterval(5);
  m_pRadius->setRange(0, 50);
  m_pRadius->setSingleStep(5);
  m_pRadius->setPageStep(10);
  m_pRadius->setValue(m_textInfo.roundRadius);
  m_pRadiusLabel = new QLabel(RadiusText(m_textInfo.roundRadius), background);
  // Room for the widest text is reserved at once, so the sliders do not shift when a label grows
  // from "5%" to "100%".
  for (QLabel* l : {m_pOpacityLabel, m_pRadiusLabel}) l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
  bg->addWidget(new QLabel(QStringLiteral("Opacity:"), background), 0, 0);
  bg->addWidget(m_pOpacity, 0, 1);
  bg->addWidget(m_pOpacityLabel, 0, 2);
  bg->addWidget(new QLabel(QStringLiteral("Round radius:"), background), 1, 0);
  bg->addWidget(m_pRadius, 1, 1);
  bg->addWidget(m_pRadiusLabel, 1, 2);

  auto* alignment = new QGroupBox(QStringLiteral("Alignment"), this);
  auto* al = new QVBoxLayout(alignment);
  m_pAlign[0] = new QRadioButton(QStringLiteral("to left"), alignment);
  m_pAlign[1] = new QRadioButton(QStringLiteral("centered"), alignment);
  m_pAlign[2] = new QRadioButton(QStringLiteral("to right"), alignment);
  // The display order differs from the index order: the index is the stored align value, with
  // centered (1) placed first.
  for (int a : {1, 0, 2}) al->addWidget(m_pAlign[a]);
  // Any align value other than 0 and 2 shows as centered.
  m_pAlign[m_textInfo.align == 0 ? 0 : m_textInfo.align == 2 ? 2 : 1]->setChecked(true);

  auto* ok = IconButton(QStringLiteral("OK"), IDI_TEXT_OK, this);
  ok->SetDefault(true);
  auto* cancel = IconButton(QStringLiteral("Cancel"), IDI_TEXT_CANCEL, this);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Text to place:"), this), 0, 0, 1, 2);
  layout->addWidget(m_pEdit, 1, 0, 1, 2);
  auto* side = new QVBoxLayout;
  side->addWidget(ok);
  side->addWidget(cancel);
  side->addSpacing(12);
  side->addWidget(font);
  side->addWidget(textColor);
  side->addStretch(1);
  layout->addLayout(side, 1, 2);
  auto* bgHead = new QHBoxLayout;
  bgHead->addWidget(m_pBackground);
  bgHead->addWidget(m_pBackColor);
  bgHead->addStretch(1);
  layout->addLayout(bgHead, 2, 0, 1, 2);
  layout->addWidget(background, 3, 0);
  layout->addWidget(alignment, 3, 1, 1, 2);

  connect(ok, &QAbstractButton::clicked, this, &DlgText::accept);
  connect(cancel, &QAbstractButton::clicked, this, &DlgText::reject);
  connect(font, &QAbstractButton::clicked, this, [this] { OnFont(); });
  connect(textColor, &QAbstractButton::clicked, this, [this] { OnTextColor(); });
  connect(m_pBackColor, &QAbstractButton::clicked, this, [this] { OnBackColor(); });
  connect(m_pBackground, &QCheckBox::toggled, this, [this](bool on) { OnBackground(on); });
  for (int a = 0; a < 3; ++a)
    connect(m_pAlign[a], &QRadioButton::toggled, this, [this, a](bool on) {
      // Changing the choice emits toggled for the button going off as well as for the one going
      // on; storing on the latter alone keeps the new index.
      if (on) m_textInfo.align = a;
    });
  // Every change of a slider is stored, whether the thumb was dragged or the
  // keyboard or a click on the groove moved it: what the label shows is what
  // OK keeps.
  connect(m_pOpacity, &QSlider::valueChanged, this, [this](int v) {
    m_textInfo.opacity = float(v) * 0.01f;
    m_pOpacityLabel->setText(OpacityText(m_textInfo.opacity));
  });
  connect(m_pRadius, &QSlider::valueChanged, this, [this](int v) {
    // The slider's range ends at 50, so the value fits a BYTE.
    m_textInfo.roundRadius = BYTE(v);
    m_pRadiusLabel->setText(RadiusText(v));
  });

  // No handler has run yet, so the enabled state and the preview are brought in line with the
  // record by hand.
  EnableBackground();
  ApplyEditLook();
}

// Shows font, text colour and background colour in the edit box. The background colour appears
// even while the background is switched off; opacity and radius are not previewed.
void DlgText::ApplyEditLook() {
  m_pEdit->setFont(FontFromInfo(m_textInfo));
  QPalette pal = m_pEdit->palette();
  pal.setColor(QPalette::Text, FromColorRef(m_textInfo.foreColor));
  pal.setColor(QPalette::Base, FromColorRef(m_textInfo.backColor));
  m_pEdit->setPalette(pal);
  m_pEdit->viewport()->update();
}

// Decides by the record and not by the check box, which is why OnBackground stores the new state
// first.
void DlgText::EnableBackground() {
  const bool on = m_textInfo.opaque != 0;
  m_pBackColor->setEnabled(on);
  for (QWidget* w : {static_cast<QWidget*>(m_pOpacity), static_cast<QWidget*>(m_pRadius),
                     static_cast<QWidget*>(m_pOpacityLabel), static_cast<QWidget*>(m_pRadiusLabel)})
    w->setEnabled(on);
}

void DlgText::OnBackground(bool on) {
  m_textInfo.opaque = on ? 1 : 0;
  EnableBackground();
}

// An installed chooser wins over everything else. With scripted prompts and no chooser, ok stays
// false and no dialog opens. Font and colour are local copies, so a cancelled choice leaves the
// record alone.
void DlgText::OnFont() {
  QFont font = FontFromInfo(m_textInfo);
  COLORREF colour = m_textInfo.foreColor;
  bool ok = false;
  if (Chooser()) {
    ok = Chooser()(font, colour, this);
  } else if (!dynamic_cast<pel::ScriptedPrompts*>(&pel::prompts())) {
    DlgFontColour dlg(font, colour, this);
    ok = dlg.exec() == QDialog::Accepted;
    if (ok) {
      font = dlg.GetFont();
      colour = dlg.GetColour();
    }
  }
  if (!ok) return;
  FontToInfo(font, m_textInfo);
  // Keeps the three colour bytes and clears the top one.
  m_textInfo.foreColor = colour & 0xFFFFFF;
  ApplyEditLook();
}

// The picker works on a local copy, and m_textInfo changes after OK alone. m_customColours is
// handed over here and in OnBackColor, which is how both share it.
void DlgText::OnTextColor() {
  uint32_t colour = m_textInfo.foreColor;
  if (!pel::prompts().colorDialogCustom(colour, m_customColours)) return;
  m_textInfo.foreColor = colour & 0xFFFFFF;
  ApplyEditLook();
}

void DlgText::OnBackColor() {
  uint32_t colour = m_textInfo.backColor;
  if (!pel::prompts().colorDialogCustom(colour, m_customColours)) return;
  m_textInfo.backColor = colour & 0xFFFFFF;
  ApplyEditLook();
}

// ------------------------------------------------------------ font and colour

namespace {
// The sixteen basic colours a font's colour is chosen from, with their names.
struct NamedColour {
  const char* name;
  COLORREF colour;
};
// List order is the order in the combo box. The colours are all different, so at most one entry
// matches the starting colour.
constexpr NamedColour kBasicColours[] = {
    {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},   {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},     {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)}, {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},     {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};

QIcon Swatch(COLORREF colour) {
  QPixmap pix(16, 12);
  pix.fill(FromColorRef(colour));
  return QIcon(pix);
}
}  // namespace

DlgFontColour::DlgFontColour(const QFont& font, COLORREF colour, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Font"));
  setObjectName(QStringLiteral("DlgFontColour"));
  m_pFonts = new QFontDialog(font, this);
  // Embedded: its own buttons go, this dialog's OK and Cancel serve both parts.
  m_pFonts->setWindowFlags(Qt::Widget);
  // A native font dialog could not be embedded as a child widget, so Qt's own is requested.
  m_pFonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  m_pFonts->setCurrentFont(font);
  m_pColour = new QComboBox(this);
  m_pColour->setObjectName(QStringLiteral("fontColour"));
  int current = -1;
  for (const NamedColour& c : kBasicColours) {
    // The count before adding is the index the new entry is about to get.
    if (c.colour == (colour & 0xFFFFFF)) current = m_pColour->count();
    m_pColour->addItem(Swatch(c.colour), QString::fromLatin1(c.name), QVariant::fromValue(uint(c.colour)));
  }
  // A colour outside the basic sixteen gets its own entry, so that pressing OK without touching
  // the list returns it unchanged.
  if (current < 0) {
    current = m_pColour->count();
    m_pColour->addItem(Swatch(colour), QStringLiteral("Custom"), QVariant::fromValue(uint(colour & 0xFFFFFF)));
  }
  m_pColour->setCurrentIndex(current);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* colourRow = new QHBoxLayout;
  colourRow->addWidget(new QLabel(QStringLiteral("Color:"), this));
  colourRow->addWidget(m_pColour);
  colourRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pFonts);
  layout->addLayout(colourRow);
  layout->addWidget(buttons);
}

QFont DlgFontColour::GetFont() const { return m_pFonts->currentFont(); }

// Each entry carries its colour as item data, so the result does not depend on names or positions.
COLORREF DlgFontColour::GetColour() const { return COLORREF(m_pColour->currentData().toUInt()); }

// Handlers have already stored the other settings while the dialog was open, so m_textInfo may
// differ from the input after Cancel too; the caller has to check the dialog's result.
void DlgText::accept() {
  m_textInfo.text = CutText(m_pEdit->toPlainText());
  m_textInfo.opaque = m_pBackground->isChecked() ? 1 : 0;
  QDialog::accept();
}
