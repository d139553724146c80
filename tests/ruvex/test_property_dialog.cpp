// The property dialogs of the page-layout objects, driven through their
// fields without a modal loop, and the editor's use of them.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

#include "EditorTestUtil.h"
#include "ruvex/EntityPropertyDialog.h"
#include "ruvex/UnitConversion.h"

namespace {

// Units and dots per inch are shared by the whole program: each test starts
// from pixels at 96 dots per inch.
class PropertyDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    CUnitConversion::Init(96);
    CReportEntitySettings::GetRESInstance().SetMeasurementUnits(ruvex::UNITS_PIXELS);
  }
  // Some tests switch to inches or centimetres. Resetting here also covers a test that an ASSERT
  // ended early, so tests outside this fixture do not inherit its units.
  void TearDown() override { CReportEntitySettings::GetRESInstance().SetMeasurementUnits(ruvex::UNITS_PIXELS); }

  static std::unique_ptr<CDiagramEntity> Make(const char* kind) {
    auto e = CDiagramEntity::Create(QString::fromLatin1(kind));
    e->SetName(QStringLiteral("obj"));
    // Both corners belong to a QRect, so width() is 201 here. The dialog's width is right minus
    // left, 200, and the expected values in these tests depend on that difference.
    e->SetRect(QRect(QPoint(100, 50), QPoint(300, 90)));
    return e;
  }
};

TEST_F(PropertyDialogTest, EachKindOffersItsFields) {
  struct Case {
    const char* kind;
    QStringList keys;
  } cases[] = {
      {"box", {"name", "x", "y", "width", "height", "pen_color", "pen_width", "fill"}},
      {"ellipse", {"name", "x", "y", "width", "height", "pen_color", "pen_width", "fill"}},
      {"line", {"name", "x1", "y1", "x2", "y2", "pen_color", "pen_width"}},
      {"label", {"name", "x", "y", "width", "height", "text", "font_family", "font_size", "bold", "italic", "align",
                 "valign", "color"}},
      {"field", {"name", "x", "y", "width", "height", "text", "font_family", "font_size", "bold", "italic", "align",
                 "valign", "color"}},
      {"picture", {"name", "x", "y", "width", "height", "pen_color", "pen_width", "keep_aspect"}},
      {"grid", {"name", "x", "y", "width", "height", "widths", "row_height", "font_family", "font_size", "bold",
                "italic", "pen_color", "pen_width", "color"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto obj = Make(c.kind);
    auto dialog = MakeEntityPropertyDialog(*obj);
    // Comparing the lists checks the order of the fields as well as their presence. A line is
    // described by its two end points instead of by a position and a size.
    EXPECT_EQ(dialog->GetFieldKeys(), c.keys);
    EXPECT_EQ(dialog->GetField(QStringLiteral("name")), QStringLiteral("obj"));
  }
}

TEST_F(PropertyDialogTest, DialogShowsTheObject) {
  auto label = std::make_unique<CReportEntityLabel>();
  label->SetRect(QRect(QPoint(10, 20), QPoint(110, 50)));
  label->SetText(QStringLiteral("Price list"));
  // One alignment value holds both directions; the dialog splits it into align and valign.
  label->SetAlignment(Qt::AlignRight | Qt::AlignBottom);
  label->SetColor(QColor(0x12, 0x34, 0x56));
  ruvex::CEntityFont font;
  font.family = QStringLiteral("Courier New");
  font.pointSize = 14;
  // Weight 700 is what the dialog shows as bold "1". Italic is left at its default and is expected
  // as "0".
  font.weight = 700;
  label->SetFont(font);
  auto d = MakeEntityPropertyDialog(*label);
  const std::pair<const char*, const char*> expected[] = {
      {"x", "10"}, {"y", "20"}, {"width", "100"}, {"height", "30"}, {"text", "Price list"},
      {"font_family", "Courier New"}, {"font_size", "14"}, {"bold", "1"}, {"italic", "0"}, {"align", "Right"},
      {"valign", "Bottom"}, {"color", "#123456"},
  };
  for (const auto& [key, text] : expected) EXPECT_EQ(d->GetField(QLatin1String(key)), QLatin1String(text)) << key;
}

struct ApplyCase {
  const char* kind;
  const char* key;
  const char* text;
  // Receives the object after Apply and says whether the new value has arrived.
  std::function<bool(const CDiagramEntity&)> check;
};

TEST_F(PropertyDialogTest, GoodValuesAreApplied) {
  // Each case starts from the rectangle (100,50) to (300,90). Changing x or y moves the object: x
  // = 120 takes the right edge to 320, and y = -20 takes the bottom to 20. Changing width or
  // height moves just the far edge, so a width of 50 puts the right edge at 150. A line may run
  // backwards: x2 = 40 stays left of x1 and is not swapped. Blanks around a name are trimmed.
  const ApplyCase cases[] = {
      {"box", "name", "  frame ", [](const CDiagramEntity& e) { return e.GetName() == u"frame"; }},
      {"box", "x", "120", [](const CDiagramEntity& e) { return e.GetRect() == QRect(QPoint(120, 50), QPoint(320, 90)); }},
      {"box", "width", "50", [](const CDiagramEntity& e) { return e.GetRect() == QRect(QPoint(100, 50), QPoint(150, 90)); }},
      {"box", "height", "10", [](const CDiagramEntity& e) { return e.GetRect() == QRect(QPoint(100, 50), QPoint(300, 60)); }},
      {"box", "y", "-20", [](const CDiagramEntity& e) { return e.GetRect().top() == -20 && e.GetRect().bottom() == 20; }},
      {"box", "fill", "#ff8000",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityBox&>(e).GetFill() == QColor(255, 128, 0); }},
      {"box", "fill", "none",
       [](const CDiagramEntity& e) { return !static_cast<const CReportEntityBox&>(e).GetFill().isValid(); }},
      {"ellipse", "pen_color", "none",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityBox&>(e).GetPen().none; }},
      {"ellipse", "pen_width", "7",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityBox&>(e).GetPen().width == 7; }},
      {"line", "x2", "40", [](const CDiagramEntity& e) { return e.GetRect() == QRect(QPoint(100, 50), QPoint(40, 90)); }},
      {"line", "pen_color", "#00FF00",
       [](const CDiagramEntity& e) {
         // Typing a colour must also leave the pen switched on, since "none" is kept as a flag of
         // its own beside the colour.
         const auto pen = static_cast<const CReportEntityLine&>(e).GetPen();
         return !pen.none && pen.color == QColor(0, 255, 0);
       }},
      {"label", "text", "Name: %s = 100%",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityLabel&>(e).GetText() == u"Name: %s = 100%"; }},
      {"label", "align", "Center",
       [](const CDiagramEntity& e) {
         // Setting one direction keeps the other: the vertical half still has the label's default,
         // centred.
         return static_cast<const CReportEntityLabel&>(e).GetAlignment() == (Qt::AlignHCenter | Qt::AlignVCenter);
       }},
      {"label", "valign", "Top",
       [](const CDiagramEntity& e) {
         // The reverse case: the horizontal half keeps its default, left.
         return static_cast<const CReportEntityLabel&>(e).GetAlignment() == (Qt::AlignLeft | Qt::AlignTop);
       }},
      {"field", "bold", "1",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityLabel&>(e).GetFont().weight == 700; }},
      {"field", "font_size", "24",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityLabel&>(e).GetFont().pointSize == 24; }},
      {"picture", "keep_aspect", "0",
       [](const CDiagramEntity& e) { return !static_cast<const CReportEntityPicture&>(e).GetKeepAspect(); }},
      {"grid", "widths", "50; 60;70",
       [](const CDiagramEntity& e) {
         // The separator is a semicolon, and blanks around a number are ignored.
         return static_cast<const CReportEntityGrid&>(e).GetColumnWidths() == QList<int>({50, 60, 70});
       }},
      {"grid", "row_height", "25",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityGrid&>(e).GetRowHeight() == 25; }},
      {"grid", "color", "#0000ff",
       [](const CDiagramEntity& e) { return static_cast<const CReportEntityGrid&>(e).GetColor() == QColor(0, 0, 255); }},
  };
  // Each case gets a fresh object and a fresh dialog, so a value applied in one case cannot affect
  // the next.
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.key << "=" << c.text);
    auto obj = Make(c.kind);
    auto d = MakeEntityPropertyDialog(*obj);
    ASSERT_TRUE(d->SetField(QLatin1String(c.key), QString::fromUtf8(c.text)));
    QString error;
    ASSERT_TRUE(d->Apply(*obj, &error)) << error.toStdString();
    EXPECT_TRUE(c.check(*obj)) << obj->GetString().toStdString();
    // What the dialog wrote is something a template file holds.
    QString reason;
    // Writes the object as a template line and parses it again. This matters for a text such as
    // "Name: %s = 100%", whose blanks, percent signs and equals sign also have a meaning in the
    // line format.
    EXPECT_NE(CDiagramEntity::FromString(obj->GetString(), &reason), nullptr) << reason.toStdString();
  }
}

TEST_F(PropertyDialogTest, AnyObjectAFileHoldsPassesItsDialogUnchanged) {
  // Values a template may hold that the dialog would not let a user type.
  const char* lines[] = {
      "line name=l rect=10,10,200,10 pen=none",
      "box name=b rect=0,0,100000,100000 pen=#000000,100",
      "label name=%1 rect=-100000,0,0,20 text=x",
      "grid name=g rect=0,0,10,10 widths=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1 rowh=1",
      "picture name=p rect=5,5,6,6 pen=none fit=stretch",
  };
  // Stands in for %1 in the label line; the other lines contain no %1 and pass through the
  // replacement as they are.
  const QString longName = QString(300, u'n');
  for (const char* text : lines) {
    SCOPED_TRACE(text);
    QString error;
    auto obj = CDiagramEntity::FromString(QString::fromLatin1(text).replace(QStringLiteral("%1"), longName), &error);
    ASSERT_NE(obj, nullptr) << error.toStdString();
    // The whole object as text, so a change to any value it writes out would show, not just to the
    // geometry.
    const QString before = obj->GetString();
    // The same object goes through the three units in turn. A pixel lost to rounding in one round
    // would show at once, as the text must equal the one taken before the first.
    for (int units : {ruvex::UNITS_PIXELS, ruvex::UNITS_INCHES, ruvex::UNITS_CENTIMETERS}) {
      CReportEntitySettings::GetRESInstance().SetMeasurementUnits(units);
      auto d = MakeEntityPropertyDialog(*obj);
      EXPECT_TRUE(d->Apply(*obj, &error)) << "units " << units << ": " << error.toStdString();
      EXPECT_EQ(obj->GetString(), before) << "units " << units;
    }
  }
}

// The expected text is compared as a prefix, so cases can stop before the upper limit in a
// message.
struct RefuseCase {
  const char* kind;
  const char* key;
  const char* text;
  const char* reason;  // expected start of the error
};

TEST_F(PropertyDialogTest, BadValuesAreRefusedAndLeaveTheObjectAlone) {
  // "1e9" is read as a number and fails on its range, while "nan" is not accepted as a number at
  // all. For x = 99950 the value itself is allowed, but with a width of 200 the right edge would
  // come to 100150, so a check on the whole object refuses it. In a list of widths each entry is
  // judged by itself: "50;0" fails because of the zero.
  const RefuseCase cases[] = {
      {"box", "x", "ten", "Left (px): \"ten\" is not a number"},
      {"box", "x", "", "Left (px): \"\" is not a number"},
      {"box", "x", "1e9", "Left (px): must be between"},
      {"box", "width", "0", "Width (px): must be between 1 and"},
      {"box", "height", "-5", "Height (px): must be between 1 and"},
      {"box", "width", "nan", "Width (px): \"nan\" is not a number"},
      {"box", "fill", "red", "Fill colour: must be a colour #RRGGBB or none"},
      {"box", "pen_width", "0", "Line width (px): must be a whole number from 1 to 100"},
      {"box", "pen_width", "2.5", "Line width (px): must be a whole number"},
      {"line", "pen_color", "blue", "Line colour: must be a colour #RRGGBB or none"},
      {"label", "font_size", "501", "Font size (pt): must be a whole number from 1 to 500"},
      {"label", "font_family", "   ", "Font: must name a font"},
      {"label", "color", "#12345", "Text colour: must be a colour"},
      {"grid", "widths", "", "Column widths (px, separated by ;): must list 1 to 64 widths"},
      {"grid", "widths", "50; x", "Column widths (px, separated by ;): \"x\" is not a number"},
      {"grid", "widths", "50;0", "Column widths (px, separated by ;): must be between 1 and"},
      {"grid", "row_height", "0", "Row height (px): must be between 1 and"},
      {"box", "x", "99950", "the object would reach past 100000 px"},
      {"line", "y2", "-100001", "End y (px): must be between"},
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.key << "=" << c.text);
    auto obj = Make(c.kind);
    const QString before = obj->GetString();
    auto d = MakeEntityPropertyDialog(*obj);
    // A good change in another field must not get through either.
    ASSERT_TRUE(d->SetField(QStringLiteral("name"), QStringLiteral("renamed")));
    // A text field accepts the bad value here; it is Apply that judges it. That is why this line
    // asserts success.
    ASSERT_TRUE(d->SetField(QLatin1String(c.key), QString::fromUtf8(c.text)));
    QString error;
    // Apply has to check the fields before it writes the first one, otherwise the new name would
    // already be in the object when the bad value is found.
    EXPECT_FALSE(d->Apply(*obj, &error));
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason))) << error.toStdString();
    EXPECT_EQ(obj->GetString(), before);
  }
}

TEST_F(PropertyDialogTest, SetFieldRefusesWhatTheEditorCannotHold) {
  auto obj = Make("label");
  auto d = MakeEntityPropertyDialog(*obj);
  // A choice or a tick box cannot hold an unknown value, so SetField itself returns false here, as
  // it does for an unknown key. The alignment shown stays at "Left".
  EXPECT_FALSE(d->SetField(QStringLiteral("align"), QStringLiteral("Justify")));
  EXPECT_FALSE(d->SetField(QStringLiteral("bold"), QStringLiteral("yes")));
  EXPECT_FALSE(d->SetField(QStringLiteral("no_such_field"), QStringLiteral("1")));
  EXPECT_EQ(d->GetField(QStringLiteral("align")), QStringLiteral("Left"));
}

TEST_F(PropertyDialogTest, LengthsFollowTheMeasurementUnits) {
  struct Case {
    int units;
    const char* shownX;  // x = 100 px at 96 dpi
    const char* typed;
    int pixels;
  } cases[] = {
      {ruvex::UNITS_PIXELS, "100", "144", 144},
      {ruvex::UNITS_INCHES, "1.04", "1.5", 144},
      {ruvex::UNITS_INCHES, "1.04", "1,5", 144},  // a decimal comma is read too
      {ruvex::UNITS_CENTIMETERS, "2.65", "2.54", 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "units " << c.units << " typed " << c.typed);
    // The units are set before the dialog is made, because its fields are filled with lengths in
    // the units then in force.
    CReportEntitySettings::GetRESInstance().SetMeasurementUnits(c.units);
    auto obj = Make("box");
    auto d = MakeEntityPropertyDialog(*obj);
    // 100 px at 96 dpi is 1.0417 inches, shown as 1.04, or 2.6458 cm, shown as 2.65. Read back,
    // 1.04 inches would be 99.84 px, so the shown text is less exact than the object.
    EXPECT_EQ(d->GetField(QStringLiteral("x")), QLatin1String(c.shownX));
    // Untouched rounded lengths keep their exact pixels.
    QString error;
    ASSERT_TRUE(d->Apply(*obj, &error));
    EXPECT_EQ(obj->GetRect(), QRect(QPoint(100, 50), QPoint(300, 90)));
    ASSERT_TRUE(d->SetField(QStringLiteral("x"), QLatin1String(c.typed)));
    ASSERT_TRUE(d->Apply(*obj, &error)) << error.toStdString();
    // 1.5 inches times 96 is 144 px, and 2.54 cm is one inch, 96 px.
    EXPECT_EQ(obj->GetRect().left(), c.pixels);
    EXPECT_EQ(obj->GetRect().width(), 201) << "moving keeps the size";
  }
}

TEST_F(PropertyDialogTest, OkWithABadValueKeepsTheDialogOpen) {
  auto obj = Make("box");
  auto d = MakeEntityPropertyDialog(*obj);
  d->show();
  d->SetField(QStringLiteral("width"), QStringLiteral("wide"));
  // Does what the OK button does: the fields are checked first, and a bad value leaves the dialog
  // open with a message naming the field.
  d->accept();
  EXPECT_TRUE(d->isVisible());
  EXPECT_NE(d->result(), QDialog::Accepted);
  EXPECT_TRUE(d->GetErrorText().startsWith(QStringLiteral("Width (px)"))) << d->GetErrorText().toStdString();
  d->SetField(QStringLiteral("width"), QStringLiteral("80"));
  // With the value put right the same dialog closes as accepted, and the earlier message is gone.
  d->accept();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_TRUE(d->GetErrorText().isEmpty());
}

// An editor whose property dialog is filled by the test instead of the user.
class ScriptedEditor : public CReportEditor {
public:
  // Plays the user: it fills in the fields and returns true for OK or false for Cancel.
  std::function<bool(CEntityPropertyDialog&)> script;
  // Counts each request for a dialog, with or without a script, so a test can tell "not opened"
  // from "opened and cancelled".
  int opened = 0;

protected:
  // Replaces the step that would wait for a user, so ShowProperties returns at once when the
  // script is done. With no script set the dialog counts as cancelled.
  bool RunPropertyDialog(CEntityPropertyDialog& dialog) override {
    ++opened;
    return script ? script(dialog) : false;
  }
};

class EditorPropertiesTest : public PropertyDialogTest {
protected:
  // Declared before the editor, which is given a pointer to it. Members are destroyed in reverse
  // order, so the container outlives the editor.
  CDiagramEntityContainer data;
  ScriptedEditor editor;
  void SetUp() override {
    // This override hides the base version, so the units and the dpi would not be reset without
    // the call.
    PropertyDialogTest::SetUp();
    editor.Create(nullptr, QRect(0, 0, 400, 300), &data);
    editor.SetVirtualSize(QSize(800, 1000));
    auto box = std::make_unique<CReportEntityBox>();
    box->SetRect(QRect(QPoint(20, 20), QPoint(120, 60)));
    data.Add(std::move(box));
    // A second object, at index 1 after the box, so that SelectAll selects more than one.
    data.Add(std::make_unique<CReportEntityLabel>());
    // Adding the objects is part of the setup. Clearing the flag afterwards lets IsModified answer
    // for the dialog's changes alone.
    data.SetModified(false);
  }
};

TEST_F(EditorPropertiesTest, AcceptedChangesAreOneUndoStep) {
  data.GetAt(0)->Select(true);
  editor.script = [](CEntityPropertyDialog& d) {
    d.SetField(QStringLiteral("name"), QStringLiteral("frame"));
    d.SetField(QStringLiteral("fill"), QStringLiteral("#00FF00"));
    d.SetField(QStringLiteral("x"), QStringLiteral("40"));
    return true;
  };
  const QByteArray before = data.SaveToBytes();
  editor.ShowProperties();
  EXPECT_EQ(editor.opened, 1);
  EXPECT_EQ(data.GetAt(0)->GetName(), QStringLiteral("frame"));
  EXPECT_EQ(data.GetAt(0)->GetRect().left(), 40);
  EXPECT_TRUE(editor.IsModified());
  // One undo must take back the name, the fill and the position together. That CanUndo is then
  // false shows the three changes made a single step.
  editor.Undo();
  EXPECT_EQ(data.SaveToBytes(), before);
  EXPECT_FALSE(editor.CanUndo());
}

TEST_F(EditorPropertiesTest, CancelOrNoChangeLeavesNoUndoStep) {
  data.GetAt(0)->Select(true);
  // The field is really changed before the cancel, so this shows that the editor drops what was
  // typed when the dialog is not accepted.
  editor.script = [](CEntityPropertyDialog& d) {
    d.SetField(QStringLiteral("name"), QStringLiteral("frame"));
    return false;  // cancelled
  };
  editor.ShowProperties();
  editor.script = [](CEntityPropertyDialog&) { return true; };  // OK without changes
  editor.ShowProperties();
  // Both dialogs did open, so the missing undo step comes from the cancel and from the unchanged
  // OK, not from a dialog that never ran.
  EXPECT_EQ(editor.opened, 2);
  EXPECT_FALSE(editor.CanUndo());
  EXPECT_FALSE(editor.IsModified());
  EXPECT_TRUE(data.GetAt(0)->GetName().isEmpty());
}

TEST_F(EditorPropertiesTest, OpensOnlyForExactlyOneSelectedObject) {
  // Nothing is selected at this point; after SelectAll there are two. Both cases must be turned
  // away without opening a dialog.
  editor.ShowProperties();
  EXPECT_EQ(editor.opened, 0);
  data.SelectAll();
  editor.ShowProperties();
  EXPECT_EQ(editor.opened, 0);
}

TEST_F(EditorPropertiesTest, DoubleClickOpensTheObjectsDialog) {
  QString kind;
  editor.script = [&](CEntityPropertyDialog& d) {
    // The title names the kind of object, which shows that the dialog belongs to the box and not
    // to the label.
    kind = d.windowTitle();
    return false;
  };
  QWidget* vp = editor.viewport();
  // Page point (60,40) lies inside the box, which spans 20 to 120 across and 20 to 60 down. It is
  // converted because mouse events carry viewport coordinates.
  const QPoint at = editor.PageToViewport(QPointF(60, 40)).toPoint();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(vp->mapToGlobal(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  // In a scroll area the viewport receives the mouse events, so the event goes there and not to
  // the editor. sendEvent delivers it before returning, so the results can be checked right away.
  QCoreApplication::sendEvent(vp, &dbl);
  EXPECT_EQ(editor.opened, 1);
  EXPECT_EQ(kind, QStringLiteral("Box Properties"));
  // No object was selected beforehand, so the double click itself must have selected the box.
  EXPECT_TRUE(data.GetAt(0)->IsSelected());
}

}  // namespace
