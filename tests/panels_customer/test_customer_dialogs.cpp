// The customer dialog (ranges, gender, the birthday kept on edit), the
// add-hairstyle dialog's extension table, and the preview's layout.
#include "tests/panels_customer/CustomerFixture.h"

#include "panels/customer/CustomerDialogs.h"

#include "common/PicStatic.h"
#include "framework/Prompt.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Installs scripted prompts for each test, so messages are recorded and can be checked instead of
// waiting for a user. TearDown uninstalls them while the prompts member still exists.
class Dialogs : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    pel::setPrompts(&prompts);
  }
  void TearDown() override { pel::setPrompts(nullptr); }
  QTemporaryDir dir;
  pel::ScriptedPrompts prompts;
};

// Each refused case has one bad box, so exactly one message is expected, and its upper bound (12
// or 31) tells which box was meant. Zero is accepted in both boxes.
TEST_F(Dialogs, BirthdayBoxesAcceptTheirRangesOnly) {
  struct Case {
    const char* month;
    const char* day;
    bool accepted;
    const char* message;
  } cases[] = {
      {"12", "31", true, ""},
      {"0", "0", true, ""},
      {"13", "1", false, "Please enter an integer between 0 and 12."},
      {"1", "32", false, "Please enter an integer between 0 and 31."},
      {"-1", "1", false, "Please enter an integer between 0 and 12."},
      {"x", "1", false, "Please enter an integer."},
      {"", "1", false, "Please enter an integer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.month) + "/" + c.day);
    // Drops the previous case's records, as the count below must be this case's alone.
    prompts.clear();
    CDlgAddCustomer dialog;
    dialog.OnInitDialog();
    dialog.m_editMonth->setText(QLatin1String(c.month));
    dialog.m_editDay->setText(QLatin1String(c.day));
    EXPECT_EQ(dialog.OnOK(), c.accepted);
    // Rejected is also the result of a dialog that has not finished, so a refused OK must leave
    // the dialog open rather than close it.
    EXPECT_EQ(dialog.result(), c.accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (c.accepted) {
      EXPECT_TRUE(prompts.records().empty());
    } else {
      ASSERT_EQ(prompts.records().size(), 1u);
      EXPECT_EQ(prompts.records()[0].text, c.message);
    }
  }
}

// All these pairs pass the range check, so OnOK succeeds even for 2/30 and 4/31; the date is then
// stored as not valid. A zero in the month or the day means no birthday too.
TEST_F(Dialogs, TheBirthdayIsTheEnteredDateOrNone) {
  struct Case {
    int month, day;
    bool valid;
  } cases[] = {{6, 15, true}, {2, 29, true}, {2, 30, false}, {4, 31, false}, {0, 0, false}, {5, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
    CDlgAddCustomer dialog;
    dialog.OnInitDialog();
    dialog.m_editMonth->setText(QString::number(c.month));
    dialog.m_editDay->setText(QString::number(c.day));
    ASSERT_TRUE(dialog.OnOK());
    const pel::StoreDateTime b = dialog.GetCustomerInfor().Birthday;
    EXPECT_EQ(b.valid, c.valid);
    if (c.valid) {
      // A date entered here has no year and is written with year 0000, which accepts 2/29. Month
      // and day are padded to two digits: 6 and 15 give "0000-06-15 00:00:00".
      EXPECT_EQ(b.ToText(), QStringLiteral("0000-%1-%2 00:00:00")
                                .arg(c.month, 2, 10, QLatin1Char('0'))
                                .arg(c.day, 2, 10, QLatin1Char('0'))
                                .toStdString());
    }
  }
}

// The boxes hold only month and day, so a birthday rebuilt from them would lose the year 1990.
// Changing just the telephone number must leave the stored date, year included, as it was.
TEST_F(Dialogs, EditingKeepsTheStoredBirthday) {
  CustomerInfor info;
  info.Name = "Ada";
  info.Birthday = pel::StoreDateTime::FromText("1990-05-17 00:00:00");
  ASSERT_TRUE(info.Birthday.valid);
  CDlgAddCustomer dialog;
  dialog.SetCustomerInfor(info);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.m_editMonth->text(), "5");
  EXPECT_EQ(dialog.m_editDay->text(), "17");
  dialog.m_editTel->setText(QStringLiteral("555-0199"));
  ASSERT_TRUE(dialog.OnOK());
  EXPECT_EQ(dialog.GetCustomerInfor().Birthday, info.Birthday);
  EXPECT_EQ(dialog.GetCustomerInfor().Tel, "555-0199");
  EXPECT_EQ(dialog.GetCustomerInfor().Name, "Ada");
}

// The stored Gender is the list index: 0 for Man, 1 for Woman. Picking index 0 moves away from the
// default, so the check cannot pass on an untouched list.
TEST_F(Dialogs, GenderListDefaultsToWomanAndWritesItsIndex) {
  CDlgAddCustomer fresh;
  fresh.OnInitDialog();
  EXPECT_EQ(fresh.windowTitle(), "Add customer");
  ASSERT_EQ(fresh.m_comboGender->count(), 2);
  EXPECT_EQ(fresh.m_comboGender->itemText(0), "Man");
  EXPECT_EQ(fresh.m_comboGender->currentText(), "Woman");
  fresh.m_comboGender->setCurrentIndex(0);
  ASSERT_TRUE(fresh.OnOK());
  EXPECT_EQ(fresh.GetCustomerInfor().Gender, 0);

  CustomerInfor man;
  man.Gender = 0;
  CDlgAddCustomer edit;
  edit.SetCustomerInfor(man);
  edit.OnInitDialog();
  EXPECT_EQ(edit.m_comboGender->currentText(), "Man");
}

// The type comes from the text after the last dot of the file name, whatever its case. In
// "dir.png/file" the dot belongs to the folder, and in "trailing." nothing follows it, so both
// give 0, meaning no picture type.
TEST_F(Dialogs, ExtensionsNameTheirPictureTypes) {
  const std::pair<const char*, int> cases[] = {
      {"photo.JPG", CXIMAGE_TYPE_JPG}, {"a.jpeg", CXIMAGE_TYPE_JPG}, {"a.bmp", CXIMAGE_TYPE_BMP},
      {"a.Png", CXIMAGE_TYPE_PNG},     {"a.tiff", CXIMAGE_TYPE_TIF}, {"a.emf", CXIMAGE_TYPE_WMF},
      {"a.j2k", CXIMAGE_TYPE_JP2},     {"a.j2c", CXIMAGE_TYPE_JPC},  {"a.pgm", CXIMAGE_TYPE_PNM},
      {"a.ras", CXIMAGE_TYPE_RAS},     {"movie.avi", 0},             {"noextension", 0},
      {"dir.png/file", 0},             {"trailing.", 0},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(pel::customer::PictureTypeFromPath(QLatin1String(path)), type);
  }
}

TEST_F(Dialogs, OpenLoadsOnlyFilesWithAPictureExtension) {
  const QString jpeg = dir.filePath(QStringLiteral("photo.JPG"));
  ASSERT_TRUE(custtest::Solid(30, 40, 0, 200, 0).Save(jpeg.toStdString(), CXIMAGE_TYPE_JPG));
  // The same JPEG bytes under names that name no picture type.
  const QString avi = dir.filePath(QStringLiteral("movie.avi"));
  // Both copies hold a readable JPEG, so only the name can be the reason they are refused.
  const QString bare = dir.filePath(QStringLiteral("photo"));
  ASSERT_TRUE(QFile::copy(jpeg, avi));
  ASSERT_TRUE(QFile::copy(jpeg, bare));
  QString next;
  // Stands in for the file dialog: it hands over whatever next holds at that moment, and an empty
  // next counts as cancelled.
  CDlgAddHairToLib dialog(nullptr, [&next](QString& path) {
    path = next;
    return !next.isEmpty();
  });
  EXPECT_EQ(dialog.windowTitle(), "Add to Hair Library");
  next = jpeg;
  dialog.OnOpenFront();
  ASSERT_TRUE(dialog.m_imageFront.IsValid());
  EXPECT_EQ(dialog.m_imageFront.GetType(), CXIMAGE_TYPE_JPG);
  // The view points at the dialog's own image member, not at a copy.
  EXPECT_EQ(dialog.m_picFront->m_pImage, &dialog.m_imageFront);
  for (const QString& other : {avi, bare}) {
    next = other;
    // The side picture was never loaded and must stay invalid, while the front one keeps its
    // 30-pixel-wide photo. Both refusals are silent, as the empty prompt records show afterwards.
    dialog.OnOpenSide();
    EXPECT_FALSE(dialog.m_imageSide.IsValid());
    next = other;
    dialog.OnOpenFront();
    EXPECT_EQ(dialog.m_imageFront.GetWidth(), 30u);  // left as it was
  }
  EXPECT_TRUE(prompts.records().empty());
  // A cancelled file dialog changes nothing either.
  next.clear();
  dialog.OnOpenFront();
  EXPECT_TRUE(dialog.m_imageFront.IsValid());
}

TEST_F(Dialogs, AFileTheKitCannotReadLeavesThePictureInvalidAndSaysWhy) {
  const QString broken = dir.filePath(QStringLiteral("broken.png"));
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The name and the signature say PNG but no valid chunk follows, so the file passes the
  // extension check and fails only on decoding.
  f.write("\x89PNG\r\n\x1a\nnot really");
  f.close();
  const QString good = dir.filePath(QStringLiteral("good.bmp"));
  ASSERT_TRUE(custtest::Solid(8, 8, 1, 2, 3).Save(good.toStdString(), CXIMAGE_TYPE_BMP));
  QString next = good;
  CDlgAddHairToLib dialog(nullptr, [&next](QString& path) {
    path = next;
    return true;
  });
  // A good picture goes in first, to show that a failed read discards it. A refused extension, by
  // contrast, leaves the earlier picture alone.
  dialog.OnOpenBack();
  ASSERT_TRUE(dialog.m_imageBack.IsValid());
  next = broken;
  dialog.OnOpenBack();
  EXPECT_FALSE(dialog.m_imageBack.IsValid());
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_FALSE(prompts.records()[0].text.empty());
}

TEST_F(Dialogs, CustomerDialogCaptionsShowWholeAndNothingCoversThem) {
  CDlgAddCustomer dialog;
  const auto labels = dialog.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 8);
  for (QLabel* label : labels) {
    SCOPED_TRACE(label->text().toStdString());
    // The width is measured with the label's own font, so a longer caption or a larger font that
    // gets cut off fails here.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_TRUE(dialog.rect().contains(label->geometry()));
    // Geometries of direct children share the dialog's coordinates and can be compared as they
    // are. The label itself is skipped, since it would intersect itself.
    for (QWidget* other : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (other != label) EXPECT_FALSE(other->geometry().intersects(label->geometry())) << other->objectName().toStdString();
  }
  for (QWidget* field : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(dialog.rect().contains(field->geometry())) << field->objectName().toStdString();
}

TEST_F(Dialogs, EnterOnAnOpenButtonOpensItsPicture) {
  int asked = 0;
  // Counts the requests and answers as cancelled, so no file is needed.
  CDlgAddHairToLib dialog(nullptr, [&asked](QString&) {
    ++asked;
    return false;
  });
  dialog.show();
  for (QPushButton* open : {dialog.m_btnFront, dialog.m_btnSide, dialog.m_btnBack}) {
    SCOPED_TRACE(open->objectName().toStdString());
    asked = 0;
    // In a dialog, Return can also press the default button. One request and a dialog still
    // visible show that the key went to the open button and not to OK.
    QTest::keyClick(open, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());  // not taken for OK
  }
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OK"));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
}

TEST_F(Dialogs, PreviewLaysItselfOutWhenCreatedAndResized) {
  CDlgImageView dialog;
  EXPECT_EQ(dialog.windowTitle(), "Image Explore");
  // The bottom 30 pixels are kept for the 50 x 25 close button, centred and starting 28 above the
  // lower edge. At 500 x 400 the picture is 500 x 370 and the button sits at 225, 372.
  const auto check = [&](int w, int h) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    EXPECT_EQ(dialog.m_picture->geometry(), QRect(0, 0, w, h - 30));
    EXPECT_EQ(dialog.m_btnClose->geometry(), QRect((w - 50) / 2, h - 28, 50, 25));
  };
  check(dialog.width(), dialog.height());
  dialog.resize(500, 400);
  // Qt holds back the resize event of a hidden widget until it is shown, so the new size is
  // checked only after this.
  dialog.show();
  check(500, 400);
  // An odd width checks the rounding: (301 - 50) / 2 gives 125.
  dialog.resize(301, 200);
  check(301, 200);
  CxImage picture = custtest::Solid(10, 10, 9, 9, 9);
  dialog.SetImage(&picture);
  EXPECT_EQ(dialog.m_picture->m_pImage, &picture);
}

}  // namespace
