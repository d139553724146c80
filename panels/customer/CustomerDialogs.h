#pragma once
// The customer dialog (enter or edit one customer), the add-hairstyle dialog
// (front, side and back pictures of a new hairstyle) and the picture preview.
// Each dialog owns copies of its data; the caller reads them after OK.
#include "store/CustomerStore.h"

#include "imagekit/CxImage.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class CPicStatic;

namespace pel::customer {
// How the dialogs of this folder run modally: QDialog::exec by default. Tests
// and scripted runs install a runner that fills the controls and accepts or
// rejects the dialog without showing it; null restores exec.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(DialogRunner runner);
int RunModal(QDialog& dialog);

// The picture type that a file's extension names (text after the last '.',
// case ignored) in the file-type table: bmp 1, gif 2, jpg/jpeg 3, png 4, ico 5,
// tif/tiff 6, tga 7, pcx 8, wbmp 9, wmf/emf 10, jp2/j2k 11, jpc/j2c 12, pgx 13,
// pnm/pgm/ppm 14, ras 15; 0 for any other name (videos, no extension).
int PictureTypeFromPath(const QString& path);
}  // namespace pel::customer

class CDlgAddCustomer : public QDialog {
  Q_OBJECT
public:
  explicit CDlgAddCustomer(QWidget* parent = nullptr);

  // The record the dialog starts from (set before it runs).
  void SetCustomerInfor(const CustomerInfor& info);
  // A copy of the record; after OK it holds what was entered.
  CustomerInfor GetCustomerInfor() const { return m_info; }

  // Fills the edits from the record: the birthday boxes show the stored month
  // and day (0 and 0 when no birthday is stored), the gender list "Woman",
  // or "Man" when the record's Gender is 0.
  void OnInitDialog();
  // Checks the controls (an integer month 0..12 and day 0..31); a failed check
  // shows its message, focuses the box and keeps the dialog open (false).
  // Otherwise the record takes the controls: Birthday becomes the entered month
  // and day at 00:00:00 (in the stored birthday's year, 0 for a new one); 0/0,
  // or a day the month does not have, leaves no birthday. Ends with OK.
  bool OnOK();

  int exec() override;
  void accept() override;

  QLineEdit* m_editName;       // 1158
  QLineEdit* m_editShortCut;   // 1160
  QComboBox* m_comboGender;    // 1121
  QLineEdit* m_editQQ;         // 1162
  QLineEdit* m_editMonth;      // 1163
  QLineEdit* m_editDay;        // 1167
  QLineEdit* m_editTel;        // 1161
  QLineEdit* m_editMobile;     // 1164
  QPushButton* m_btnOK;
  QPushButton* m_btnCancel;

private:
  CustomerInfor m_info;
  int m_nMonth = 0;
  int m_nDay = 0;
  bool m_bInitDone = false;
};

class CDlgAddHairToLib : public QDialog {
  Q_OBJECT
public:
  // Asks for a picture file to open: path out, true on OK.
  using FileChooser = std::function<bool(QString& path)>;

  explicit CDlgAddHairToLib(QWidget* parent = nullptr, FileChooser chooser = {});

  void OnOpenFront() { OpenPicture(m_imageFront); }
  void OnOpenSide() { OpenPicture(m_imageSide); }
  void OnOpenBack() { OpenPicture(m_imageBack); }

  CxImage m_imageFront;
  CxImage m_imageSide;
  CxImage m_imageBack;
  CPicStatic* m_picFront;  // 1132
  CPicStatic* m_picSide;   // 1133
  CPicStatic* m_picBack;   // 1134
  QPushButton* m_btnFront; // 3
  QPushButton* m_btnSide;  // 4
  QPushButton* m_btnBack;  // 5

  int exec() override { return pel::customer::RunModal(*this); }

private:
  // Loads the chosen file into picture when its extension names a picture
  // type; any other file leaves the picture as it was, without a message. A
  // file the kit cannot read leaves the picture invalid and shows why.
  void OpenPicture(CxImage& picture);

  FileChooser m_chooser;
};

class CDlgImageView : public QDialog {
  Q_OBJECT
public:
  explicit CDlgImageView(QWidget* parent = nullptr);
  // The picture to show (the caller's; kept alive until the dialog ends).
  void SetImage(CxImage* image);

  int exec() override { return pel::customer::RunModal(*this); }

  CPicStatic* m_picture;  // 1135
  QPushButton* m_btnClose;

protected:
  // The picture takes the client area less the bottom 30 pixels; "Close",
  // 50 x 25, is centred 2 pixels below it.
  void resizeEvent(QResizeEvent* event) override;

private:
  void LayoutControls();
};
