/*
 * Builds and runs three modal dialogs: a customer form, a form that collects three pictures, and a
 * picture preview. For the customer form, SetCustomerInfor stores a record, exec copies it into
 * the controls through OnInitDialog, and OK leads through accept to OnOK, which checks everything
 * and writes the controls back to the record. In the picture form each "Open" button loads a file
 * into one of three member images that the picture controls display. The dialogs share one
 * process-wide runner, which RunModal consults before falling back to Qt's own loop.
 */
#include "panels/customer/CustomerDialogs.h"

#include "common/PicStatic.h"
#include "framework/Prompt.h"
#include "panels/customer/FormLook.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

namespace pel::customer {

namespace {
// The function-local static is built on first use, so a runner can be installed even during static
// initialisation. It starts out empty, which RunModal takes to mean "use exec".
DialogRunner& runner() {
  static DialogRunner r;
  return r;
}
}  // namespace

void SetDialogRunner(DialogRunner r) { runner() = std::move(r); }

int RunModal(QDialog& dialog) {
  if (runner()) {
    const int result = runner()(dialog);
    // A runner may return a code without calling accept or reject; storing it here makes
    // dialog.result() agree with the returned value.
    dialog.setResult(result);
    return result;
  }
  // The qualified call bypasses virtual dispatch. The dialogs override exec to call RunModal, so a
  // plain dialog.exec() would recurse without end.
  return dialog.QDialog::exec();
}

// Works on the text alone and never opens the file. "photo.v2.JPEG" is cut at its last dot to
// "jpeg" and gives the JPG type. In "a.b/photo" the last dot belongs to the folder, so "b/photo"
// is looked up, matches no row and gives 0. OpenPicture treats 0 as "not a picture".
int PictureTypeFromPath(const QString& path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return 0;
  const QString ext = path.mid(dot + 1).toLower();
  struct Row {
    const char* ext;
    int type;
  };
  // The extension is lower-cased before the search, so a new row must be spelled in lower case to
  // match.
  static constexpr Row kTable[] = {
      {"bmp", CXIMAGE_TYPE_BMP},  {"gif", CXIMAGE_TYPE_GIF},  {"jpg", CXIMAGE_TYPE_JPG},  {"jpeg", CXIMAGE_TYPE_JPG},
      {"png", CXIMAGE_TYPE_PNG},  {"ico", CXIMAGE_TYPE_ICO},  {"tif", CXIMAGE_TYPE_TIF},  {"tiff", CXIMAGE_TYPE_TIF},
      {"tga", CXIMAGE_TYPE_TGA},  {"pcx", CXIMAGE_TYPE_PCX},  {"wbmp", CXIMAGE_TYPE_WBMP}, {"wmf", CXIMAGE_TYPE_WMF},
      {"emf", CXIMAGE_TYPE_WMF},  {"jp2", CXIMAGE_TYPE_JP2},  {"j2k", CXIMAGE_TYPE_JP2},  {"jpc", CXIMAGE_TYPE_JPC},
      {"j2c", CXIMAGE_TYPE_JPC},  {"pgx", CXIMAGE_TYPE_PGX},  {"pnm", CXIMAGE_TYPE_PNM},  {"pgm", CXIMAGE_TYPE_PNM},
      {"ppm", CXIMAGE_TYPE_PNM},  {"ras", CXIMAGE_TYPE_RAS},
  };
  for (const Row& row : kTable)
    if (ext == QLatin1String(row.ext)) return row.type;
  return 0;
}

}  // namespace pel::customer

namespace {
using pel::customer::Dlu;

// Only the position comes from form units; adjustSize takes the size from the text and font. That
// is why the customer form has to measure its captions before placing the fields.
QLabel* Label(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->move(Dlu(x, y, 0, 0).topLeft());
  label->adjustSize();
  return label;
}

// The most characters a text of a customer may have.
constexpr int kMaxFieldCharacters = 32767;

QLineEdit* Edit(QWidget* parent, const char* name, const QRect& r) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setGeometry(r);
  // The box takes any text whole (a line edit would cut it at 32,767 characters
  // without a word); OK refuses one that is too long.
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

// Is every text box within kMaxFieldCharacters; else says which is not and focuses it.
bool CheckLengths(std::initializer_list<std::pair<const char*, QLineEdit*>> fields) {
  // Stops at the first box that is too long, so one message appears at a time. size() counts
  // UTF-16 units: 32767 passes, 32768 is refused, and a character outside the basic plane counts
  // as two.
  for (const auto& [label, edit] : fields) {
    if (edit->text().size() <= kMaxFieldCharacters) continue;
    pel::MessageBox(std::string(label) + " has " + std::to_string(edit->text().size()) + " characters; at most " +
                        std::to_string(kMaxFieldCharacters) + " fit. Please shorten it.",
                    pel::MB_ICONWARNING);
    edit->setFocus();
    return false;
  }
  return true;
}

// The framework's integer check of one box: an integer in [low, high]. On a
// failure shows the framework's message and focuses the box.
bool CheckInteger(QLineEdit* edit, int low, int high, int& value) {
  bool ok = false;
  const QString text = edit->text().trimmed();
  // toInt also clears ok for empty text and for numbers too large for an int, so those get the
  // plain "integer" message and not the range one.
  const int v = text.toInt(&ok);
  if (!ok) {
    pel::MessageBox("Please enter an integer.", pel::MB_ICONWARNING);
  } else if (v < low || v > high) {
    pel::MessageBox("Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".",
                    pel::MB_ICONWARNING);
    // Clearing ok sends a number out of range through the same focus-and-select path as text that
    // is no number.
    ok = false;
  }
  if (!ok) {
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  // Written only on success; after a failure the caller's variable keeps its old value.
  value = v;
  return true;
}

QString FromStd(const std::string& s) { return QString::fromStdString(s); }
std::string ToStd(const QLineEdit* e) { return e->text().toStdString(); }
}  // namespace

// ------------------------------------------------------------------ customer

CDlgAddCustomer::CDlgAddCustomer(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgAddCustomer"));
  setWindowTitle(QStringLiteral("Add customer"));
  setModal(true);
  // A dialog run without SetCustomerInfor therefore starts with "Woman" selected, the entry at
  // index 1.
  m_info.Gender = 1;
  const QLabel* captions[] = {Label(this, "Name", 7, 9),     Label(this, "Short Name", 7, 23),
                              Label(this, "Gender", 7, 38),   Label(this, "MSN", 7, 52),
                              Label(this, "Birthday", 7, 68), Label(this, "Tel", 7, 83),
                              Label(this, "Mobile", 7, 96)};
  QLabel* slash = Label(this, "/", 75, 67);
  m_editName = Edit(this, "Name", Dlu(45, 7, 94, 14));
  m_editShortCut = Edit(this, "ShortCut", Dlu(45, 21, 94, 14));
  m_comboGender = new QComboBox(this);
  m_comboGender->setObjectName(QStringLiteral("Gender"));
  m_comboGender->setGeometry(Dlu(45, 36, 50, 14));
  m_editQQ = Edit(this, "MSN", Dlu(45, 50, 94, 14));
  m_editMonth = Edit(this, "BirthdayMonth", Dlu(45, 65, 25, 14));
  m_editDay = Edit(this, "BirthdayDay", Dlu(85, 65, 25, 14));
  m_editTel = Edit(this, "Tel", Dlu(45, 80, 94, 14));
  m_editMobile = Edit(this, "Mobile", Dlu(45, 95, 94, 14));
  m_btnOK = new QPushButton(QStringLiteral("OK"), this);
  m_btnOK->setObjectName(QStringLiteral("OK"));
  m_btnOK->setGeometry(Dlu(20, 116, 50, 14));
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_btnCancel->setObjectName(QStringLiteral("Cancel"));
  m_btnCancel->setGeometry(Dlu(86, 115, 50, 14));
  // accept is virtual and overridden here, so a click on OK, Enter through the default button and
  // a runner calling accept() all pass the checks in OnOK.
  connect(m_btnOK, &QPushButton::clicked, this, &CDlgAddCustomer::accept);
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The form's units are for a smaller font than ours: the fields move right
  // of the widest caption ("Short Name") and the dialog grows by as much, the
  // buttons staying centred.
  int captionRight = 0;
  for (const QLabel* caption : captions) captionRight = std::max(captionRight, caption->geometry().right());
  // For example, a widest caption ending at pixel 80 and a name box starting at 70 give 80 + 6 -
  // 70 = 16: the fields move 16 pixels, the buttons 8, and the dialog becomes 16 wider. When the
  // captions already fit, max keeps the shift at 0.
  const int shift = std::max(0, captionRight + 6 - m_editName->x());
  for (QWidget* field : std::initializer_list<QWidget*>{m_editName, m_editShortCut, m_comboGender, m_editQQ, m_editMonth,
                                                       slash, m_editDay, m_editTel, m_editMobile})
    field->move(field->x() + shift, field->y());
  for (QWidget* button : {m_btnOK, m_btnCancel}) button->move(button->x() + shift / 2, button->y());
  setFixedSize(Dlu(0, 0, 160, 142).size() + QSize(shift, 0));
}

void CDlgAddCustomer::SetCustomerInfor(const CustomerInfor& info) {
  m_info = info;
  // Makes the next exec fill the controls again; otherwise a reused dialog would still show the
  // previous record.
  m_bInitDone = false;
}

void CDlgAddCustomer::OnInitDialog() {
  // Once this is set, exec skips the fill, so a caller may run OnInitDialog first and change
  // controls without losing the changes.
  m_bInitDone = true;
  m_editName->setText(FromStd(m_info.Name));
  m_editShortCut->setText(FromStd(m_info.ShortCut));
  m_editQQ->setText(FromStd(m_info.QQ));
  m_editTel->setText(FromStd(m_info.Tel));
  m_editMobile->setText(FromStd(m_info.MobileTel));
  // An edited customer shows its stored birthday, so OK keeps it.
  m_nMonth = m_info.Birthday.valid ? m_info.Birthday.month : 0;
  m_nDay = m_info.Birthday.valid ? m_info.Birthday.day : 0;
  m_editMonth->setText(QString::number(m_nMonth));
  m_editDay->setText(QString::number(m_nDay));
  // The fill can run once per record, so the list is emptied first or its entries would pile up.
  m_comboGender->clear();
  m_comboGender->addItems({QStringLiteral("Man"), QStringLiteral("Woman")});
  m_comboGender->setCurrentIndex(m_info.Gender == 0 ? 0 : 1);
}

bool CDlgAddCustomer::OnOK() {
  // Every check comes before the first write to m_info, so a refused OK leaves the record
  // untouched.
  if (!CheckLengths({{"Name", m_editName},
                     {"Short Name", m_editShortCut},
                     {"MSN", m_editQQ},
                     {"Tel", m_editTel},
                     {"Mobile", m_editMobile}}))
    return false;
  int month = 0, day = 0;
  // The day is checked only once the month has passed, so at most one message is shown.
  if (!CheckInteger(m_editMonth, 0, 12, month) || !CheckInteger(m_editDay, 0, 31, day)) return false;
  m_nMonth = month;
  m_nDay = day;
  m_info.Name = ToStd(m_editName);
  m_info.ShortCut = ToStd(m_editShortCut);
  m_info.QQ = ToStd(m_editQQ);
  m_info.Tel = ToStd(m_editTel);
  m_info.MobileTel = ToStd(m_editMobile);
  // The birthday keeps the year it was stored with (0 for one entered without
  // a year); a date the calendar refuses (0/0, 2/30) leaves no birthday.
  pel::StoreDateTime birthday;
  birthday.year = m_info.Birthday.valid ? m_info.Birthday.year : 0;
  birthday.month = month;
  birthday.day = day;
  // Year 0 is a leap year in the proleptic calendar: 29 February is a birthday.
  birthday.valid = QDate::isValid(2000, month, day) &&
                   (birthday.year == 0 || QDate::isValid(birthday.year, month, day));
  // With 29 February entered, a stored year of 1990 passes the test against 2000 but fails its
  // own, so the whole value is reset; with year 0 it is kept. Resetting leaves no stray month or
  // day in an invalid birthday.
  m_info.Birthday = birthday.valid ? birthday : pel::StoreDateTime{};
  // The index is -1 while the list is empty, as when OnOK runs before OnInitDialog; the record's
  // Gender then stays.
  m_info.Gender = m_comboGender->currentIndex() < 0 ? m_info.Gender : m_comboGender->currentIndex();
  // Must name the base class: the override of accept calls OnOK, which would loop.
  QDialog::accept();
  return true;
}

int CDlgAddCustomer::exec() {
  if (!m_bInitDone) OnInitDialog();
  return pel::customer::RunModal(*this);
}

void CDlgAddCustomer::accept() { OnOK(); }

// ------------------------------------------------------------------ add hairstyle

CDlgAddHairToLib::CDlgAddHairToLib(QWidget* parent, FileChooser chooser)
    : QDialog(parent), m_chooser(std::move(chooser)) {
  setObjectName(QStringLiteral("DlgAddHairToLib"));
  setWindowTitle(QStringLiteral("Add to Hair Library"));
  setModal(true);
  // The reference members let the loop below assign the dialog's own pointers and reach its
  // images.
  struct Column {
    CPicStatic*& pic;
    QPushButton*& button;
    CxImage& image;
    const char* label;
    const char* name;
    int x, labelX, labelY, buttonX;
  };
  Column columns[] = {
      {m_picFront, m_btnFront, m_imageFront, "Front", "Front", 21, 52, 15, 40},
      {m_picSide, m_btnSide, m_imageSide, "Side", "Side", 129, 160, 16, 152},
      {m_picBack, m_btnBack, m_imageBack, "Back", "Back", 235, 273, 17, 264},
  };
  for (Column& c : columns) {
    Label(this, c.label, c.labelX, c.labelY);
    c.pic = new CPicStatic(this);
    c.pic->setObjectName(QLatin1String(c.name) + QStringLiteral("Picture"));
    c.pic->setGeometry(Dlu(c.x, 26, 83, 98));
    c.pic->SetImage(&c.image);
    c.button = new QPushButton(QStringLiteral("Open"), this);
    c.button->setObjectName(QLatin1String(c.name) + QStringLiteral("Open"));
    c.button->setGeometry(Dlu(c.buttonX, 125, 36, 14));
    c.button->setAutoDefault(true);  // Enter on a focused "Open" opens its picture
    // The click handler outlives the local columns array, so it captures a pointer to the member
    // image and not the loop's reference.
    CxImage* image = &c.image;
    connect(c.button, &QPushButton::clicked, this, [this, image] { OpenPicture(*image); });
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setGeometry(Dlu(110, 149, 50, 14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("Cancel"));
  cancel->setGeometry(Dlu(183, 149, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(Dlu(0, 0, 335, 170).size());
}

void CDlgAddHairToLib::OpenPicture(CxImage& picture) {
  QString path;
  if (!m_chooser || !m_chooser(path) || path.isEmpty()) return;
  const int type = pel::customer::PictureTypeFromPath(path);
  if (type == 0) return;
  // Loading into a local keeps the error text readable after picture has been reset.
  CxImage loaded;
  if (!loaded.Load(path.toStdString(), type) || !loaded.IsValid()) {
    picture = CxImage();
    pel::MessageBox(loaded.GetLastError().empty() ? "Cannot read the picture " + path.toStdString() + "."
                                                  : loaded.GetLastError());
  } else {
    picture = std::move(loaded);
  }
  update();
  // The image changed in place behind its control, and the reference does not tell which control
  // shows it, so all three are repainted.
  for (CPicStatic* pic : {m_picFront, m_picSide, m_picBack}) pic->update();
}

// ------------------------------------------------------------------ preview

CDlgImageView::CDlgImageView(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgImageView"));
  setWindowTitle(QStringLiteral("Image Explore"));
  setModal(true);
  m_picture = new CPicStatic(this);
  m_picture->setObjectName(QStringLiteral("Picture"));
  m_btnClose = new QPushButton(QStringLiteral("Close"), this);
  m_btnClose->setObjectName(QStringLiteral("Close"));
  connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
  resize(Dlu(0, 0, 299, 304).size());
  // Qt holds back the resize event of a hidden widget until it is shown; laying out here gives the
  // controls their geometry at once.
  LayoutControls();
}

void CDlgImageView::SetImage(CxImage* image) { m_picture->SetImage(image); }

void CDlgImageView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutControls();
}

void CDlgImageView::LayoutControls() {
  const int w = width(), h = height();
  // In a 600 x 500 window the picture gets 600 x 470 and the button sits at (275, 472). qMax keeps
  // the height from going negative in a window lower than 30 pixels.
  m_picture->setGeometry(0, 0, w, qMax(0, h - 30));
  m_btnClose->setGeometry((w - 50) / 2, h - 30 + 2, 50, 25);
}
