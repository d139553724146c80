/*
 * Asks the user for the parameters of image operations such as rotating, resizing, changing colour
 * depth or skewing. Each dialog keeps its parameters in members, shows them in controls and takes
 * them back in Exchange. ExecParameterDialog runs a dialog through an installed handler, the
 * scripted prompts or a real modal window. OK leads to accept, which closes the window if Exchange
 * succeeds. The checking Exchange methods read fields through the shared Read helpers and store
 * nothing until every field has passed, so a refused entry leaves the parameters as they were.
 * ExifSummary stands apart and formats a photo's EXIF data for the options dialog.
 */
#include "workspace/dialogs/ImageDialogs.h"

#include "common/AppIcons.h"
#include "common/TargetButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"

const char* const kEnterNumber = "Please enter a number.";
const char* const kEnterInteger = "Please enter an integer.";
const char* const kEnterPositive = "Please enter a positive integer.";

// The fixed text takes 38 characters and a 64-bit long at most 20, so the longest message (78
// characters) fits the buffer.
std::string EnterIntegerBetween(long low, long high) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Please enter an integer between %ld and %ld.", low, high);
  return buf;
}

namespace {
// A function-local static, so the handler exists, empty, from the first call on, whatever order
// other static objects are built in.
std::function<bool(CImageParamDialog&)>& DialogHandler() {
  static std::function<bool(CImageParamDialog&)> handler;
  return handler;
}

// The position in this list is the method number that DlgRotate and DlgResample store, so
// reordering the names changes what a stored number means.
const char* const kMethodNames[] = {"Nearest neighbour", "Bilinear (pixel corner)", "Bilinear 2 (pixel center)",
                                    "Bicubic (hard)",    "Bicubic 2 (soft)",        "BSpline (blur)"};
// The position is the value DlgRotate stores in m_fill.
const char* const kFillNames[] = {"Background (or [0,0] color)", "Background (or Black)", "Background (or White)",
                                  "Wrap", "Repeat", "Mirror"};

// The list has no end marker: count has to match the array, or the loop reads past it.
QComboBox* NewCombo(const char* const* items, int count, QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (int i = 0; i < count; ++i) box->addItem(QString::fromLatin1(items[i]));
  return box;
}

// Seven significant digits hide the noise of a float widened to double: 0.1f would otherwise show
// as 0.100000001, and here reads "0.1".
QString Num(double v) { return QString::number(v, 'g', 7); }
}  // namespace

// An empty function removes the handler, and ExecParameterDialog goes back to the prompts or the
// window.
void SetParameterDialogHandler(std::function<bool(CImageParamDialog&)> handler) {
  DialogHandler() = std::move(handler);
}

// The handler comes first and alone decides the result; it gets the dialog itself and has to call
// Exchange if the fields should be taken over.
bool ExecParameterDialog(CImageParamDialog& dialog) {
  if (DialogHandler()) return DialogHandler()(dialog);
  if (dynamic_cast<pel::ScriptedPrompts*>(&pel::prompts())) {
    // With scripted prompts no window opens. A message box carrying the caption as both title and
    // text stands in for it, and OK then runs Exchange on the fields as they were filled.
    const int answer = pel::prompts().messageBox(dialog.windowTitle().toStdString(), dialog.windowTitle().toStdString(),
                                                 pel::MB_OKCANCEL);
    return answer == pel::IDOK && dialog.Exchange();
  }
  return dialog.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- base

CImageParamDialog::CImageParamDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  setModal(true);
  // The layout installs itself on the dialog and is owned by it. Derived constructors fetch it
  // with layout() and cast it to QVBoxLayout or QBoxLayout, so its type must not change to one
  // outside that family.
  new QVBoxLayout(this);
}

// Appends the button row to the end of the dialog's layout, so a derived constructor calls it
// after adding its own fields.
void CImageParamDialog::AddButtons() {
  // Icon buttons: OK with the check mark disc, Cancel with the cross disc.
  auto* ok = new CxTargetButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->SetIcon(IDI_OK, CxTargetButton::kIconLeft);
  ok->SetDefault(true);
  auto* cancel = new CxTargetButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->SetIcon(IDI_CANCEL, CxTargetButton::kIconLeft);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (CxTargetButton* b : {ok, cancel}) {
    // Measured once text and icon are in place, so the minimum size is that of the finished
    // button.
    b->setMinimumSize(b->sizeHint());
    buttons->addWidget(b);
  }
  connect(ok, &QAbstractButton::clicked, this, &CImageParamDialog::accept);
  connect(cancel, &QAbstractButton::clicked, this, &CImageParamDialog::reject);
  static_cast<QBoxLayout*>(layout())->addLayout(buttons);
}

// When Exchange refuses, the window stays open with the user's entries still in it.
void CImageParamDialog::accept() {
  if (Exchange()) QDialog::accept();
}

QLineEdit* CImageParamDialog::NewEdit(const QString& text, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setMinimumWidth(80);
  return edit;
}

// Returns false in every case, so a reader can report and fail in one statement. A null edit is
// allowed and skips the focus step. Selecting the whole text lets the next keystroke replace the
// bad entry.
bool CImageParamDialog::Refuse(QLineEdit* edit, const std::string& message) {
  pel::MessageBox(message, pel::MB_OK | pel::MB_ICONWARNING);
  if (edit) {
    edit->setFocus();
    edit->selectAll();
  }
  return false;
}

// The conversion also accepts words such as "inf" and "nan", which is why the result must be
// finite as well. On failure value keeps its old content.
bool CImageParamDialog::ReadFloat(QLineEdit* edit, double& value) {
  bool ok = false;
  const double v = edit->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return Refuse(edit, kEnterNumber);
  value = v;
  return true;
}

// A low above high switches the range check off; callers pass 1, 0 for that. The 32-bit limits
// hold even where long has 64 bits, and reading into a long long first lets larger numbers be
// caught before they are narrowed.
bool CImageParamDialog::ReadLong(QLineEdit* edit, long& value, long low, long high) {
  bool ok = false;
  const long long v = edit->text().trimmed().toLongLong(&ok);
  if (!ok || v < -2147483648LL || v > 2147483647LL) return Refuse(edit, kEnterInteger);
  if (low <= high && (v < low || v > high)) return Refuse(edit, EnterIntegerBetween(low, high));
  value = long(v);
  return true;
}

// Gives the same message for text that is no number and for a number out of range, unlike
// ReadLong, which tells the two apart. Both ends are allowed.
bool CImageParamDialog::ReadRange(QLineEdit* edit, long& value, long low, long high) {
  bool ok = false;
  const long long v = edit->text().trimmed().toLongLong(&ok);
  if (!ok || v < low || v > high) return Refuse(edit, EnterIntegerBetween(low, high));
  value = long(v);
  return true;
}

// Goes through a local long, so value changes after the check for 0 to 255 has passed and not
// before.
bool CImageParamDialog::ReadByte(QLineEdit* edit, int& value) {
  long v = 0;
  if (!ReadRange(edit, v, 0, 255)) return false;
  value = int(v);
  return true;
}

// Accepts up to 4294967295, the largest 32-bit number, also where unsigned long is wider.
bool CImageParamDialog::ReadUnsigned(QLineEdit* edit, unsigned long& value) {
  bool ok = false;
  const qulonglong v = edit->text().trimmed().toULongLong(&ok);
  if (!ok || v > 4294967295ULL) return Refuse(edit, kEnterPositive);
  value = static_cast<unsigned long>(v);
  return true;
}

// ---------------------------------------------------------------- rotate

DlgRotate::DlgRotate(QWidget* parent) : CImageParamDialog(QStringLiteral("Rotate"), parent) {
  auto* form = new QFormLayout;
  m_pAngle = NewEdit(QString(), this);
  m_pMethod = NewCombo(kMethodNames, 6, this);
  m_pFill = NewCombo(kFillNames, 6, this);
  m_pKeepSize = new QCheckBox(QStringLiteral("Reserve Size"), this);
  form->addRow(QStringLiteral("Angle"), m_pAngle);
  form->addRow(QStringLiteral("method"), m_pMethod);
  form->addRow(QStringLiteral("Fil"), m_pFill);
  form->addRow(m_pKeepSize);
  static_cast<QVBoxLayout*>(layout())->addLayout(form);
  AddButtons();
  // The controls have no values until now; Load fills them from the members.
  Load();
}

// Copies the members into the controls. It has to run again after a member is changed from
// outside, because Exchange would otherwise overwrite that change with what the controls show.
void DlgRotate::Load() {
  m_pAngle->setText(Num(m_angle));
  m_pMethod->setCurrentIndex(m_method);
  m_pFill->setCurrentIndex(m_fill);
  m_pKeepSize->setChecked(m_keepSize);
}

// The angle is the one entry that can be refused, so it is read into a local first and the members
// follow.
bool DlgRotate::Exchange() {
  double a = 0;
  if (!ReadFloat(m_pAngle, a)) return false;
  m_angle = float(a);
  m_method = m_pMethod->currentIndex();
  m_fill = m_pFill->currentIndex();
  m_keepSize = m_pKeepSize->isChecked();
  return true;
}

// ---------------------------------------------------------------- resample

DlgResample::DlgResample(long w, long h, QWidget* parent)
    : CImageParamDialog(QStringLiteral("Image Resize"), parent), m_photoWidth(w > 0 ? w : 1), m_photoHeight(h > 0 ? h : 1) {
  // The height that keeps the photo's ratio at the default width: the ratio is
  // single precision, the division is not (100 / 1.3333334 is just below 75).
  m_height = static_cast<unsigned long>(std::trunc(100.0 / double(Ratio())));
  // Both photo sides were raised to at least 1 in the initializer list, and m_height is set before
  // the edits below are created from the members.
  auto* grid = new QGridLayout;
  m_pByFactor = new QRadioButton(QStringLiteral("Factor"), this);
  m_pBySize = new QRadioButton(QStringLiteral("Size Width xHeight"), this);
  m_pFactor = NewEdit(Num(m_factor), this);
  m_pWidth = NewEdit(QString::number(m_width), this);
  m_pHeight = NewEdit(QString::number(m_height), this);
  m_pKeepRatio = new QCheckBox(QStringLiteral("Reserve Ratio"), this);
  m_pMethod = NewCombo(kMethodNames, 6, this);
  grid->addWidget(m_pByFactor, 0, 0);
  grid->addWidget(m_pFactor, 0, 1);
  grid->addWidget(m_pBySize, 1, 0);
  grid->addWidget(m_pWidth, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("x"), this), 1, 2);
  grid->addWidget(m_pHeight, 1, 3);
  grid->addWidget(m_pKeepRatio, 2, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Method:"), this), 3, 0);
  grid->addWidget(m_pMethod, 3, 1, 1, 3);
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);
  AddButtons();
  // Mode 1 resizes by factor, mode 0 to a given size. The two radio buttons share a parent, so Qt
  // lets just one of them be on.
  m_pByFactor->setChecked(m_mode == 1);
  m_pBySize->setChecked(m_mode == 0);
  m_pKeepRatio->setChecked(m_keepRatio);
  m_pMethod->setCurrentIndex(m_method);
  // textEdited reports typing but not setText. The handlers fill each other's fields with setText,
  // so textChanged would make width and height call each other back.
  connect(m_pFactor, &QLineEdit::textEdited, this, &DlgResample::OnFactorEdited);
  connect(m_pWidth, &QLineEdit::textEdited, this, &DlgResample::OnWidthEdited);
  connect(m_pHeight, &QLineEdit::textEdited, this, &DlgResample::OnHeightEdited);
}

// Turns a typed factor into both sizes: 0.5 on a 641 x 480 photo gives 320 x 240, as fractions are
// cut off. The sign is ignored for the sizes. Text that is no finite number leaves them alone.
void DlgResample::OnFactorEdited(const QString& text) {
  // "2." and "2.0" are still being typed: nothing changes yet.
  if (text.endsWith(QLatin1Char('.')) || (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')))) return;
  bool ok = false;
  const double f = text.toDouble(&ok);
  if (!ok || !std::isfinite(f)) return;
  const double w = std::trunc(std::fabs(f) * double(m_photoWidth)), h = std::trunc(std::fabs(f) * double(m_photoHeight));
  // The same limit as in ReadUnsigned. It also keeps the conversion to an integer below within
  // range.
  if (w > 4294967295.0 || h > 4294967295.0) return;
  m_pWidth->setText(QString::number(qulonglong(w)));
  m_pHeight->setText(QString::number(qulonglong(h)));
  m_pByFactor->setChecked(true);
}

// With the ratio kept, the height follows the width: at a ratio of 2, a width of 301 gives 150.
// Text that is no number leaves the height alone, but the choice still moves to "Size".
void DlgResample::OnWidthEdited(const QString& text) {
  bool ok = false;
  const qulonglong w = text.toULongLong(&ok);
  if (ok && m_pKeepRatio->isChecked())
    m_pHeight->setText(QString::number(qulonglong(std::trunc(double(w) / double(Ratio())))));
  m_pBySize->setChecked(true);
}

// The counterpart of OnWidthEdited, multiplying by the ratio: at a ratio of 2, a height of 150
// gives a width of 300.
void DlgResample::OnHeightEdited(const QString& text) {
  bool ok = false;
  const qulonglong h = text.toULongLong(&ok);
  if (ok && m_pKeepRatio->isChecked())
    m_pWidth->setText(QString::number(qulonglong(std::trunc(double(Ratio()) * double(h)))));
  m_pBySize->setChecked(true);
}

// The three fields are checked whichever mode is chosen, so an invalid factor is refused even when
// resizing by size.
bool DlgResample::Exchange() {
  double f = 0;
  unsigned long w = 0, h = 0;
  if (!ReadFloat(m_pFactor, f) || !ReadUnsigned(m_pWidth, w) || !ReadUnsigned(m_pHeight, h)) return false;
  m_factor = f;
  m_width = w;
  m_height = h;
  m_mode = m_pByFactor->isChecked() ? 1 : 0;
  m_keepRatio = m_pKeepRatio->isChecked();
  m_method = m_pMethod->currentIndex();
  return true;
}

// ---------------------------------------------------------------- decrease bpp

DlgDecBpp::DlgDecBpp(QWidget* parent) : CImageParamDialog(QStringLiteral("Decrease Bpp"), parent) {
  auto* row = new QHBoxLayout;
  auto* bpp = new QGroupBox(QStringLiteral("Bpp"), this);
  auto* bl = new QVBoxLayout(bpp);
  const char* bits[] = {"1", "4", "8"};
  // Radio buttons exclude each other among children of one parent. Giving the depth and palette
  // buttons their own group boxes keeps the two choices independent.
  for (int i = 0; i < 3; ++i) bl->addWidget(m_pBits[i] = new QRadioButton(QString::fromLatin1(bits[i]), bpp));
  auto* pal = new QGroupBox(QStringLiteral("Palette"), this);
  auto* pl = new QVBoxLayout(pal);
  pl->addWidget(m_pStandard = new QRadioButton(QStringLiteral("Standard"), pal));
  pl->addWidget(m_pOptimized = new QRadioButton(QStringLiteral("Optimized"), pal));
  row->addWidget(bpp);
  row->addWidget(pal);
  auto* v = static_cast<QVBoxLayout*>(layout());
  v->addLayout(row);
  m_pErrorDiffusion = new QCheckBox(QStringLiteral(" Error Diffusion"), this);
  v->addWidget(m_pErrorDiffusion);
  auto* limit = new QHBoxLayout;
  m_pLimit = new QCheckBox(QStringLiteral("Limit max colors:"), this);
  m_pColours = NewEdit(QString(), this);
  limit->addWidget(m_pLimit);
  limit->addWidget(m_pColours);
  v->addLayout(limit);
  AddButtons();
  Load();
}

// A depth other than 8 or 4 selects the 1 bit button.
void DlgDecBpp::Load() {
  const int which = m_bits == 8 ? 2 : (m_bits == 4 ? 1 : 0);
  m_pBits[which]->setChecked(true);
  (m_optimized ? m_pOptimized : m_pStandard)->setChecked(true);
  m_pErrorDiffusion->setChecked(m_errorDiffusion);
  m_pLimit->setChecked(m_limitColours);
  m_pColours->setText(QString::number(m_colours));
}

// The colour count has to lie in 2 to 256 even when the limit is switched off, since it is read
// before the check box.
bool DlgDecBpp::Exchange() {
  long colours = 0;
  if (!ReadRange(m_pColours, colours, 2, 256)) return false;
  m_bits = m_pBits[2]->isChecked() ? 8 : (m_pBits[1]->isChecked() ? 4 : 1);
  m_optimized = m_pOptimized->isChecked();
  m_errorDiffusion = m_pErrorDiffusion->isChecked();
  m_limitColours = m_pLimit->isChecked();
  // The most colours the depth can hold. A limit of 200 at 4 bits is stored as 16; without a limit
  // the count is this maximum, so 8 bits store 256.
  const long most = m_bits == 8 ? 256 : (m_bits == 4 ? 16 : 2);
  m_colours = m_limitColours ? std::min(colours, most) : most;
  return true;
}

// ---------------------------------------------------------------- increase bpp

DlgIncBpp::DlgIncBpp(QWidget* parent) : CImageParamDialog(QStringLiteral("Increase Bpp"), parent) {
  auto* group = new QGroupBox(QStringLiteral("Bpp"), this);
  auto* gl = new QVBoxLayout(group);
  const char* bits[] = {"4", "8", "24"};
  for (int i = 0; i < 3; ++i) gl->addWidget(m_pBits[i] = new QRadioButton(QString::fromLatin1(bits[i]), group));
  layout()->addWidget(group);
  AddButtons();
  // The choice starts at 24 whatever m_bits holds, so this has to run after the loop has created
  // the buttons.
  m_pBits[2]->setChecked(true);
}

// Has nothing to refuse: the buttons offer valid depths alone, and 24 is the result when neither
// of the first two is on.
bool DlgIncBpp::Exchange() {
  m_bits = m_pBits[0]->isChecked() ? 4 : (m_pBits[1]->isChecked() ? 8 : 24);
  return true;
}

// ---------------------------------------------------------------- dither

DlgDither::DlgDither(QWidget* parent) : CImageParamDialog(QStringLiteral("Dither"), parent) {
  // The position of a name is the number stored in m_method. The count of 8 is repeated in the
  // loop below and in Exchange and has to change together with the list.
  const char* names[] = {"Floyd-Steinberg", "Ordered dither", "Burkes", "Stucki", "Jarvis-Judice-Ninke", "Sierra",
                         "Stevenson-Arce", "Bayer matrix (4x4 ordered dither)"};
  for (int i = 0; i < 8; ++i) layout()->addWidget(m_pMethods[i] = new QRadioButton(QString::fromLatin1(names[i]), this));
  AddButtons();
  m_pMethods[0]->setChecked(true);
}

// The buttons share the dialog as parent, so one at most is on; its index becomes the method.
bool DlgDither::Exchange() {
  for (int i = 0; i < 8; ++i)
    if (m_pMethods[i]->isChecked()) m_method = i;
  return true;
}

// ---------------------------------------------------------------- one level

DlgLevel::DlgLevel(const QString& caption, const QString& label, int level, QWidget* parent)
    : CImageParamDialog(caption, parent), m_level(level) {
  // Caption, label and starting level come from the caller, so the same dialog can ask for any
  // single value from 0 to 255.
  layout()->addWidget(new QLabel(label, this));
  m_pLevel = NewEdit(QString::number(level), this);
  layout()->addWidget(m_pLevel);
  AddButtons();
}

// m_level is passed directly because ReadByte leaves it alone on failure.
bool DlgLevel::Exchange() { return ReadByte(m_pLevel, m_level); }

// ---------------------------------------------------------------- colorize

DlgColorize::DlgColorize(QWidget* parent) : CImageParamDialog(QStringLiteral("Colorize"), parent) {
  auto* grid = new QGridLayout;
  // Both buttons have the dialog as parent and so exclude each other, although they head separate
  // columns of the grid.
  m_pHsl = new QRadioButton(QStringLiteral("HSL"), this);
  m_pRgb = new QRadioButton(QStringLiteral("RGB"), this);
  m_pHue = NewEdit(QString(), this);
  m_pSat = NewEdit(QString(), this);
  m_pBlend = NewEdit(QString(), this);
  m_pRed = NewEdit(QString(), this);
  m_pGreen = NewEdit(QString(), this);
  m_pBlue = NewEdit(QString(), this);
  grid->addWidget(m_pHsl, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Hue: [0 : 255]"), this), 1, 0);
  grid->addWidget(m_pHue, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Saturation: [0 : 255]"), this), 2, 0);
  grid->addWidget(m_pSat, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Blend: [%]"), this), 3, 0);
  grid->addWidget(m_pBlend, 3, 1);
  grid->addWidget(m_pRgb, 0, 2);
  const QString range = QStringLiteral("[-255 : 255]");
  grid->addWidget(new QLabel(range, this), 1, 2);
  grid->addWidget(m_pRed, 1, 3);
  grid->addWidget(new QLabel(range, this), 2, 2);
  grid->addWidget(m_pGreen, 2, 3);
  grid->addWidget(new QLabel(range, this), 3, 2);
  grid->addWidget(m_pBlue, 3, 3);
  auto* colors = new CxTargetButton(QStringLiteral("Colors..."), this);
  colors->SetIcon(IDI_COLOR, CxTargetButton::kIconLeft);
  colors->setMinimumSize(colors->sizeHint());
  colors->setObjectName(QStringLiteral("colors"));
  grid->addWidget(colors, 4, 0, 1, 4);
  connect(colors, &QAbstractButton::clicked, this, &DlgColorize::OnColors);
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);
  AddButtons();
  Load();
}

// Called by the constructor and again by OnColors, to show the values taken from the picked
// colour.
void DlgColorize::Load() {
  (m_hsl ? m_pHsl : m_pRgb)->setChecked(true);
  m_pHue->setText(QString::number(m_hue));
  m_pSat->setText(QString::number(m_sat));
  m_pBlend->setText(QString::number(m_blend));
  m_pRed->setText(QString::number(m_red));
  m_pGreen->setText(QString::number(m_green));
  m_pBlue->setText(QString::number(m_blue));
}

// Both columns are read and checked whichever colour model is on, and a single refused field keeps
// the whole set from being stored.
bool DlgColorize::Exchange() {
  int hue = 0, sat = 0, blend = 0;
  long r = 0, g = 0, b = 0;
  if (!ReadByte(m_pHue, hue) || !ReadByte(m_pSat, sat) || !ReadByte(m_pBlend, blend) || !ReadLong(m_pRed, r, 1, 0) ||
      !ReadLong(m_pGreen, g, 1, 0) || !ReadLong(m_pBlue, b, 1, 0))
    return false;
  m_hsl = m_pHsl->isChecked();
  m_hue = hue;
  m_sat = sat;
  m_blend = blend;
  m_red = r;
  m_green = g;
  m_blue = b;
  return true;
}

// Exchange runs first so that the picker starts from what is typed now, not from older members. An
// invalid field is reported there and the picker does not open.
void DlgColorize::OnColors() {
  if (!Exchange()) return;
  RGBQUAD start;
  // RGBQUAD lists blue, green, red, and the HSL helpers use those places for lightness,
  // saturation, hue. The dialog has no lightness field, so the middle value 128 is used to get a
  // colour to start from.
  if (m_hsl) start = CxImage::HSLtoRGB(RGBQUAD{128, BYTE(m_sat), BYTE(m_hue), 0});
  else start = RGBQUAD{BYTE(m_blue & 0xFF), BYTE(m_green & 0xFF), BYTE(m_red & 0xFF), 0};
  uint32_t colour = CxImage::RGBQUADtoRGB(start);
  if (!pel::prompts().colorDialog(colour)) return;
  const RGBQUAD chosen = CxImage::RGBtoRGBQUAD(colour);
  if (m_hsl) {
    // Hue comes back in the red place and saturation in the green one. The lightness in the blue
    // place is dropped, so picking a lighter or darker shade of a colour mostly shows in the
    // saturation, if at all.
    const RGBQUAD hsl = CxImage::RGBtoHSL(chosen);
    m_hue = hsl.rgbRed;
    m_sat = hsl.rgbGreen;
  } else {
    m_red = chosen.rgbRed;
    m_green = chosen.rgbGreen;
    m_blue = chosen.rgbBlue;
  }
  // The edits must show the new members: OK calls Exchange again, which reads the edits and would
  // otherwise put the old numbers back.
  Load();
}

// ---------------------------------------------------------------- gamma

DlgGamma::DlgGamma(QWidget* parent) : CImageParamDialog(QStringLiteral("Gamma"), parent) {
  layout()->addWidget(new QLabel(QStringLiteral("Correction [0...5]"), this));
  m_pGamma = NewEdit(Num(m_gamma), this);
  layout()->addWidget(m_pGamma);
  AddButtons();
}

// ReadFloat accepts any finite number, so the sign is checked separately, before m_gamma is
// touched.
bool DlgGamma::Exchange() {
  double g = 0;
  if (!ReadFloat(m_pGamma, g)) return false;
  // A correction of 0 or less has no meaning (it would divide by zero).
  if (!(g > 0.0)) return Refuse(m_pGamma, "Please enter a number greater than 0.");
  m_gamma = float(g);
  return true;
}

// ---------------------------------------------------------------- repair

DlgRepair::DlgRepair(QWidget* parent) : CImageParamDialog(QStringLiteral("Repair"), parent) {
  auto* form = new QFormLayout;
  m_pRadius = NewEdit(Num(m_radius), this);
  m_pIterations = NewEdit(QString::number(m_iterations), this);
  // The position in this list is the value Exchange stores in m_colourSpace.
  const char* spaces[] = {"RGB", "HSL", "YUV", "YIQ", "XYZ"};
  m_pSpace = NewCombo(spaces, 5, this);
  form->addRow(QStringLiteral("Radius"), m_pRadius);
  form->addRow(QStringLiteral("Iterations"), m_pIterations);
  form->addRow(QStringLiteral("Color Space"), m_pSpace);
  static_cast<QVBoxLayout*>(layout())->addLayout(form);
  AddButtons();
}

// The iterations are limited to 1 to 50; the radius may be any finite number. Both are read into
// locals, so a refused iteration count does not leave a new radius behind.
bool DlgRepair::Exchange() {
  double r = 0;
  long it = 0;
  if (!ReadFloat(m_pRadius, r) || !ReadRange(m_pIterations, it, 1, 50)) return false;
  m_radius = float(r);
  m_iterations = it;
  m_colourSpace = m_pSpace->currentIndex();
  return true;
}

// ---------------------------------------------------------------- skew

DlgSkew::DlgSkew(long w, long h, QWidget* parent)
    : CImageParamDialog(QStringLiteral("Skew"), parent), m_photoWidth(w > 0 ? w : 1), m_photoHeight(h > 0 ? h : 1) {
  auto* pivot = new QGroupBox(QStringLiteral("Pivot"), this);
  auto* pf = new QFormLayout(pivot);
  pf->addRow(QStringLiteral("x"), m_pPivotX = NewEdit(QString::number(m_pivotX), pivot));
  pf->addRow(QStringLiteral("y"), m_pPivotY = NewEdit(QString::number(m_pivotY), pivot));
  auto* skew = new QGroupBox(QStringLiteral("Skew"), this);
  auto* sg = new QGridLayout(skew);
  m_pSkewX = NewEdit(Num(m_skewX), skew);
  m_pSkewY = NewEdit(Num(m_skewY), skew);
  m_pAngleX = NewEdit(QString(), skew);
  m_pAngleY = NewEdit(QString(), skew);
  m_pSlopeX = NewEdit(QString(), skew);
  m_pSlopeY = NewEdit(QString(), skew);
  // These four show results that UpdateSlopes calculates, and Exchange does not read them.
  for (QLineEdit* e : {m_pAngleX, m_pAngleY, m_pSlopeX, m_pSlopeY}) e->setReadOnly(true);
  sg->addWidget(new QLabel(QStringLiteral("Angle"), skew), 0, 2);
  sg->addWidget(new QLabel(QStringLiteral("Slope"), skew), 0, 3);
  sg->addWidget(new QLabel(QStringLiteral("x"), skew), 1, 0);
  sg->addWidget(m_pSkewX, 1, 1);
  sg->addWidget(m_pAngleX, 1, 2);
  sg->addWidget(m_pSlopeX, 1, 3);
  sg->addWidget(new QLabel(QStringLiteral("y"), skew), 2, 0);
  sg->addWidget(m_pSkewY, 2, 1);
  sg->addWidget(m_pAngleY, 2, 2);
  sg->addWidget(m_pSlopeY, 2, 3);
  auto* v = static_cast<QVBoxLayout*>(layout());
  v->addWidget(pivot);
  v->addWidget(skew);
  m_pInterpolate = new QCheckBox(QStringLiteral("Enable interpolation"), this);
  m_pInterpolate->setChecked(m_interpolate);
  v->addWidget(m_pInterpolate);
  AddButtons();
  // textChanged also reports text set by code, so the angles follow in that case too. UpdateSlopes
  // writes to the four read-only edits alone, so it does not trigger itself.
  connect(m_pSkewX, &QLineEdit::textChanged, this, &DlgSkew::UpdateSlopes);
  connect(m_pSkewY, &QLineEdit::textChanged, this, &DlgSkew::UpdateSlopes);
  UpdateSlopes();
}

// The slope is the skew divided by the photo's side, and the angle is its arc tangent in degrees.
// A skew of 50 on a width of 200 gives slope 0.25 and angle 14.0362. Text that is no number counts
// as 0 here without a message; Exchange reports it on OK. The sides are at least 1, so the
// division is defined.
void DlgSkew::UpdateSlopes() {
  const double sx = m_pSkewX->text().toDouble() / double(m_photoWidth);
  const double sy = m_pSkewY->text().toDouble() / double(m_photoHeight);
  const double toDeg = 180.0 / 3.14159265358979323846;
  m_pAngleX->setText(QString::number(std::atan2(sx, 1.0) * toDeg, 'g', 6));
  m_pAngleY->setText(QString::number(std::atan2(sy, 1.0) * toDeg, 'g', 6));
  m_pSlopeX->setText(QString::number(sx, 'g', 6));
  m_pSlopeY->setText(QString::number(sy, 'g', 6));
}

bool DlgSkew::Exchange() {
  long px = 0, py = 0;
  double sx = 0, sy = 0;
  if (!ReadLong(m_pPivotX, px, 1, 0) || !ReadLong(m_pPivotY, py, 1, 0) || !ReadFloat(m_pSkewX, sx) ||
      !ReadFloat(m_pSkewY, sy))
    return false;
  m_pivotX = px;
  m_pivotY = py;
  m_skewX = sx;
  m_skewY = sy;
  // Calculated afresh from the checked numbers, because the slope edits hold text rounded to six
  // digits.
  m_slopeX = float(sx / double(m_photoWidth));
  m_slopeY = float(sy / double(m_photoHeight));
  m_interpolate = m_pInterpolate->isChecked();
  return true;
}

// ---------------------------------------------------------------- options

namespace {
// One radio button: its label, and the option value that becomes its id in the button group.
struct RadioValue {
  const char* text;
  DWORD value;
};
// Builds a titled box of radio buttons and adds it to the given layout. The box owns the returned
// group, so callers must not delete it. With values as ids, Load can find a button by value and
// Exchange can read the value back from checkedId.
QButtonGroup* RadioGroup(QWidget* parent, QVBoxLayout* into, const char* title, std::initializer_list<RadioValue> items) {
  auto* box = new QGroupBox(QString::fromLatin1(title), parent);
  auto* bl = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  for (const RadioValue& r : items) {
    auto* radio = new QRadioButton(QString::fromLatin1(r.text), box);
    bl->addWidget(radio);
    group->addButton(radio, int(r.value));
  }
  into->addWidget(box);
  return group;
}
// A value with no button of its own selects the fallback's button; if that has none either, the
// selection stays as it is.
void Select(QButtonGroup* group, DWORD value, DWORD fallback) {
  QAbstractButton* b = group->button(int(value));
  if (!b) b = group->button(int(fallback));
  if (b) b->setChecked(true);
}
}  // namespace

DlgOptions::DlgOptions(const CxExifInfo& exif, QWidget* parent)
    : CImageParamDialog(QStringLiteral("Options"), parent), m_exif(exif) {
  // Unlike the other constructors here that have a Load, this one does not call it. Until Load
  // runs the edits are empty and no radio button is on, and Exchange would refuse the empty
  // quality.
  auto* v = static_cast<QVBoxLayout*>(layout());
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("JPEG quality [0 ... 100]"), m_pQuality = NewEdit(QString(), this));
  form->addRow(QStringLiteral("X resolution [DPI]"), m_pXdpi = NewEdit(QString(), this));
  form->addRow(QStringLiteral("Y resolution [DPI]"), m_pYdpi = NewEdit(QString(), this));
  v->addLayout(form);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  // The numbers are the codes kept in m_tiff, so they need not be consecutive or follow the
  // display order.
  m_pTiff = RadioGroup(this, left, "TIFF",
                       {{"Default : auto", 0}, {"none", 1}, {"RLE", 2}, {"Fax", 4}, {"Packbits", 32773}, {"Jpeg", 7},
                        {"LZW", 5}});
  m_pGif = RadioGroup(this, right, "GIF", {{"Default : LZW", 0}, {"None", 1}, {"RLE", 2}});
  m_pPng = RadioGroup(this, right, "PNG", {{"Default : not interlaced", 0}, {"interlaced", 1}});
  // m_jpeg is a set of flags. The radio buttons stand for its progressive flag and the check box
  // below for its optimize flag.
  m_pJpeg = RadioGroup(this, right, "JPEG", {{"Default : baseline", 0}, {"progressive", CXIMAGE_JPEG_PROGRESSIVE}});
  m_pOptimize = new QCheckBox(QStringLiteral("Optimize"), this);
  right->addWidget(m_pOptimize);
  columns->addLayout(left);
  columns->addLayout(right);
  v->addLayout(columns);
  auto* exifButton = new QPushButton(QStringLiteral("Exif"), this);
  exifButton->setObjectName(QStringLiteral("exif"));
  // The summary is put together at each click and shown through the prompt service, so scripted
  // prompts can answer it as well.
  connect(exifButton, &QPushButton::clicked, this, [this] {
    pel::prompts().messageBox(ExifSummary(m_exif), "EXIF", pel::MB_OK | pel::MB_ICONQUESTION);
  });
  v->addWidget(exifButton);
  AddButtons();
}

// Fills the controls from the members, so the caller sets those first. A code without a button
// shows as the default: with m_gif at 9, "Default : LZW" is selected and OK then stores 0.
void DlgOptions::Load() {
  m_pQuality->setText(QString::number(m_quality));
  m_pXdpi->setText(QString::number(m_xdpi));
  m_pYdpi->setText(QString::number(m_ydpi));
  // Fax is stored as 3 or 4 and written as 4.
  Select(m_pTiff, m_tiff == 3 ? 4 : m_tiff, 0);
  Select(m_pGif, m_gif, 0);
  Select(m_pPng, m_png, 0);
  // The optimize flag has to be masked out first, because a value with both flags set would match
  // no button.
  Select(m_pJpeg, m_jpeg & CXIMAGE_JPEG_PROGRESSIVE, 0);
  m_pOptimize->setChecked((m_jpeg & CXIMAGE_JPEG_OPTIMIZE) != 0);
}

// The three number fields are checked before any option is stored, so a refused one leaves the
// whole set unchanged.
bool DlgOptions::Exchange() {
  long q = 0, x = 0, y = 0;
  if (!ReadRange(m_pQuality, q, 1, 255) || !ReadRange(m_pXdpi, x, 0, 10000) || !ReadRange(m_pYdpi, y, 0, 10000))
    return false;
  m_quality = int(q);
  m_xdpi = x;
  m_ydpi = y;
  // checkedId gives -1 when no button is on; max turns that into 0, the default entry of each
  // group.
  m_tiff = DWORD(std::max(m_pTiff->checkedId(), 0));
  m_gif = DWORD(std::max(m_pGif->checkedId(), 0));
  m_png = DWORD(std::max(m_pPng->checkedId(), 0));
  // Rebuilt from the two controls alone, so any other flag m_jpeg held before is not carried over.
  m_jpeg = DWORD(std::max(m_pJpeg->checkedId(), 0)) | (m_pOptimize->isChecked() ? CXIMAGE_JPEG_OPTIMIZE : 0);
  return true;
}

// ---------------------------------------------------------------- EXIF summary

namespace {
// Formats one piece and adds it to out. A piece is cut at 511 characters. The format has to match
// the argument types exactly, and strings have to be passed with c_str(), since snprintf cannot
// take a std::string.
template <class... Args>
void Append(std::string& out, const char* format, Args... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  out += buf;
}

// trunc(v) as an int, held at the ends of int's range (NaN gives 0): a file's
// extreme values must not overflow the conversion.
int TruncToInt(double v) {
  // clamp would let NaN through, as every comparison with it is false, and converting NaN to int
  // is undefined.
  if (std::isnan(v)) return 0;
  return int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}
}  // namespace

// Builds the text line by line. Size and encoding are always written; most other lines appear when
// their field differs from the value that means "not given", which is an empty string or 0 for
// many of them.
std::string ExifSummary(const CxExifInfo& e) {
  std::string s;
  // The model is written together with the make, so without a make neither line appears.
  if (!e.CameraMake.empty()) {
    Append(s, "Camera make  : %s\n", e.CameraMake.c_str());
    Append(s, "Camera model : %s\n", e.CameraModel.c_str());
  }
  if (!e.DateTime.empty()) Append(s, "Date/Time    : %s\n", e.DateTime.c_str());
  if (!e.Version.empty()) Append(s, "Exif version : %s\n", e.Version.c_str());
  Append(s, "Width x Height   : %d x %d\n", e.Width, e.Height);
  // The unit is the divisor in both lines, so it has to be checked along with the two resolutions.
  if (e.Xresolution != 0 && e.Yresolution != 0 && e.ResolutionUnit != 0) {
    Append(s, "X resolution (dpi) : %5.1f\n", double(e.Xresolution / e.ResolutionUnit));
    Append(s, "Y resolution (dpi) : %5.1f\n", double(e.Yresolution / e.ResolutionUnit));
  }
  // Orientation 1 is the normal upright position in EXIF and is not worth a line.
  if (e.Orientation > 1) Append(s, "Orientation  : %d\n", e.Orientation);
  if (!e.IsColor) s += "Color/bw     : Black and white\n";
  // Here 0 is a real answer, "No"; a negative value leaves the line out.
  if (e.FlashUsed >= 0) Append(s, "Flash used   : %s\n", e.FlashUsed ? "Yes" : "No");
  if (e.FocalLength != 0) {
    Append(s, "Focal length : %4.1fmm", double(e.FocalLength));
    // Scales the focal length to a frame 36 mm wide: 50 mm on a sensor 22.5 mm wide gives 80 mm.
    // Adding 0.5 before the cut rounds to the nearest whole number. The sensor width is the
    // divisor and must not be 0.
    if (e.CCDWidth != 0)
      Append(s, "  (35mm equivalent: %dmm)", TruncToInt(double(e.FocalLength) / double(e.CCDWidth) * 36 + 0.5));
    s += "\n";
  }
  if (e.CCDWidth != 0) Append(s, "CCD width    : %4.2fmm\n", double(e.CCDWidth));
  if (e.ExposureTime != 0) {
    Append(s, "Exposure time:%6.3f s ", double(e.ExposureTime));
    // Times up to half a second are also given as a fraction: 0.008 s gives 1/125. The 0.5 rounds
    // the denominator.
    if (e.ExposureTime <= 0.5f) Append(s, " (1/%d)", TruncToInt(1.0 / double(e.ExposureTime) + 0.5));
    s += "\n";
  }
  if (e.Brightness != 0) Append(s, "Brightness : %6.3f\n", double(e.Brightness));
  if (e.ApertureFNumber != 0) Append(s, "Aperture     : f/%3.1f\n", double(e.ApertureFNumber));
  // 0 leaves the line out, and a negative distance stands for infinity.
  if (e.Distance != 0) {
    if (e.Distance < 0) s += "Focus dist.  : Infinite\n";
    else Append(s, "Focus dist.  : %4.2fm\n", double(e.Distance));
  }
  if (e.ISOequivalent != 0) Append(s, "ISO equiv.   : %2d\n", e.ISOequivalent);
  if (e.ExposureBias != 0) Append(s, "Exposure bias:%4.2f\n", double(e.ExposureBias));
  // Any value other than 0 to 3 is reported as cloudy, whereas the three switches after this one
  // write nothing for values they do not list.
  switch (e.Whitebalance) {
    case 0: break;
    case 1: s += "Whitebalance : sunny\n"; break;
    case 2: s += "Whitebalance : fluorescent\n"; break;
    case 3: s += "Whitebalance : incandescent\n"; break;
    default: s += "Whitebalance : cloudy\n"; break;
  }
  switch (e.MeteringMode) {
    case 2: s += "Metering Mode: center weight\n"; break;
    case 3: s += "Metering Mode: spot\n"; break;
    case 5: s += "Metering Mode: matrix\n"; break;
    default: break;
  }
  switch (e.ExposureProgram) {
    case 2: s += "Exposure     : program (auto)\n"; break;
    case 3: s += "Exposure     : aperture priority (semi-auto)\n"; break;
    case 4: s += "Exposure     : shutter priority (semi-auto)\n"; break;
    default: break;
  }
  switch (e.CompressionLevel) {
    case 1: s += "Jpeg Quality : basic\n"; break;
    case 2: s += "Jpeg Quality : normal\n"; break;
    case 4: s += "Jpeg Quality : fine\n"; break;
    default: break;
  }
  s += "Encoding      : ";
  // The codes are JPEG start-of-frame markers, with 192 being 0xC0. The gaps at 196, 200 and 204
  // are markers that do not describe a frame type, so they end up as "Unknown".
  switch (e.Process) {
    case 192: s += "Baseline\n"; break;
    case 193: s += "Extended sequential\n"; break;
    case 194: s += "Progressive\n"; break;
    case 195: s += "Lossless\n"; break;
    case 197: s += "Differential sequential\n"; break;
    case 198: s += "Differential progressive\n"; break;
    case 199: s += "Differential lossless\n"; break;
    case 201: s += "Extended sequential, arithmetic coding\n"; break;
    case 202: s += "Progressive, arithmetic coding\n"; break;
    case 203: s += "Lossless, arithmetic coding\n"; break;
    case 205: s += "Differential sequential, arithmetic coding\n"; break;
    case 206: s += "Differential progressive, arithmetic coding\n"; break;
    case 207: s += "Differential lossless, arithmetic coding\n"; break;
    default: s += "Unknown\n"; break;
  }
  if (!e.Comments.empty()) {
    s += "Comment      : ";
    // At most 1000 bytes of the comment are shown. They are added directly and not through Append,
    // whose buffer would cut them at 511.
    const size_t n = std::min<size_t>(e.Comments.size(), 1000);
    for (size_t i = 0; i < n; ++i) {
      const char c = e.Comments[i];
      // Drops the carriage return of a CR LF pair so that the pair counts as one line end; one
      // standing alone is copied.
      if (c == '\r' && i + 1 < n && e.Comments[i + 1] == '\n') continue;
      // Each further line of the comment gets its own label: "a", line break, "b" gives two
      // "Comment" lines. A line break at the very end starts no new label.
      if (c == '\n') s += i + 1 < n ? "\nComment      : " : "\n";
      else s += c;
    }
  }
  // Ends the last comment line if the comment had no line break of its own; otherwise it leaves an
  // empty line at the end.
  s += "\n";
  return s;
}
