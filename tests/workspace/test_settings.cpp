// The text settings dialog, and the text and palette commands of the design document.
#include "WorkspaceTestSupport.h"

#include "common/TargetButton.h"
#include "workspace/DesignHost.h"
#include "workspace/dialogs/DialogRunner.h"
#include "workspace/dialogs/DlgPalette.h"
#include "workspace/dialogs/DlgText.h"
#include "workspace/dialogs/ImageDialogs.h"
#include "common/AppIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

namespace {

using wstest::DesignTemplate;

// The tests first work on DlgText and its font and colour choices directly, then send command ids
// through CProcessDoc::OnCmdMsg as a menu would. A text dialog edits its own copy in m_textInfo,
// and the text command passes that copy on to the record held by designHost only after OK. No
// dialog waits for a user: a runner callback plays the user and returns the dialog's result, while
// ScriptedPrompts hands out queued answers for colours and file paths. The prompts, the runner,
// the font chooser and the shared text record outlive a single test, so each test that sets one
// has it reset. Sample supplies the record that the dialog tests start from.
CxImage::tagCxTextInfo Sample() {
  CxImage::tagCxTextInfo t;
  t.text = "Salon";
  t.opacity = 0.4f;
  t.roundRadius = 10;
  t.opaque = 1;
  t.align = 2;
  t.foreColor = RGB(1, 2, 3);
  t.backColor = RGB(4, 5, 6);
  return t;
}

TEST(TextDialog, StartsFromTheRecord) {
  DlgText d(Sample());
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Place text to image"));
  EXPECT_EQ(d.GetEdit()->toPlainText(), QStringLiteral("Salon"));
  // The whole text starts out selected, so that typing replaces it.
  EXPECT_EQ(d.GetEdit()->textCursor().selectedText(), QStringLiteral("Salon"));
  // The record holds opacity as a fraction and the slider as a percentage, so 0.4 shows as 40. The
  // radius is carried over unscaled.
  EXPECT_EQ(d.GetOpacitySlider()->value(), 40);
  EXPECT_EQ(d.GetOpacityLabel()->text(), QStringLiteral("40%"));
  EXPECT_EQ(d.GetOpacitySlider()->singleStep(), 10);
  EXPECT_EQ(d.GetOpacitySlider()->pageStep(), 20);
  EXPECT_EQ(d.GetRadiusSlider()->maximum(), 50);
  EXPECT_EQ(d.GetRadiusSlider()->value(), 10);
  EXPECT_EQ(d.GetRadiusLabel()->text(), QStringLiteral("10%"));
  EXPECT_TRUE(d.GetAlignRadio(2)->isChecked());
  EXPECT_TRUE(d.GetBackgroundBox()->isChecked());

  // Alignment by record value: 0 left, 2 right, anything else centred.
  const std::pair<long, int> aligns[] = {{0, 0}, {1, 1}, {2, 2}, {7, 1}};
  for (auto [value, radio] : aligns) {
    CxImage::tagCxTextInfo t = Sample();
    t.align = value;
    // The record is read by the constructor, so each alignment needs a dialog of its own.
    DlgText a(t);
    EXPECT_TRUE(a.GetAlignRadio(radio)->isChecked()) << value;
  }
}

TEST(TextDialog, KeyboardMovedSlidersAreStored) {
  DlgText d(Sample());
  struct Case {
    const char* name;
    QSlider* slider;
    Qt::Key key;
  };
  // Each key moves its slider by a line or a page; what the label shows is what OK keeps.
  const Case cases[] = {{"opacity right", d.GetOpacitySlider(), Qt::Key_Right},
                        {"opacity page up", d.GetOpacitySlider(), Qt::Key_PageUp},
                        {"radius left", d.GetRadiusSlider(), Qt::Key_Left},
                        {"radius end", d.GetRadiusSlider(), Qt::Key_End}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = c.slider->value();
    QTest::keyClick(c.slider, c.key);
    // The cases build on each other, so a key that did nothing would make the totals below
    // meaningless; the test stops at the first one.
    ASSERT_NE(c.slider->value(), before);
  }
  d.accept();
  EXPECT_EQ(d.GetOpacitySlider()->value(), 70);  // 40 + 10 + 20
  // The slider's 70 goes back into the record as the fraction 0.7, compared with a tolerance
  // because it is a float.
  EXPECT_FLOAT_EQ(d.m_textInfo.opacity, 0.7f);
  EXPECT_EQ(d.GetOpacityLabel()->text(), QStringLiteral("70%"));
  EXPECT_EQ(d.m_textInfo.roundRadius, 50);
  EXPECT_EQ(d.GetRadiusLabel()->text(), QStringLiteral("50%"));
}

// The limit of 4095 counts characters, not bytes or UTF-16 units. In the case with a pair at the
// cut, 4094 letters and one smile make 4095 characters but 4096 units and 4098 bytes; a cut by
// units would split the surrogate pair.
TEST(TextDialog, LongTextIsCutAtWholeCharacters) {
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units, 4 UTF-8 bytes
  struct Case {
    const char* name;
    QString text;
    QString expected;
  };
  const Case cases[] = {
      {"5000 letters", QString(5000, QLatin1Char('a')), QString(4095, QLatin1Char('a'))},
      {"exactly 4095", QString(4095, QLatin1Char('b')), QString(4095, QLatin1Char('b'))},
      {"short", QStringLiteral("Hi"), QStringLiteral("Hi")},
      {"pair at the cut", QString(4094, QLatin1Char('c')) + smile + smile, QString(4094, QLatin1Char('c')) + smile},
      {"all pairs", smile.repeated(5000), smile.repeated(4095)},
      {"chinese", QString::fromUtf8("\xE5\x8F\x91").repeated(5000), QString::fromUtf8("\xE5\x8F\x91").repeated(4095)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cut = DlgText::CutText(c.text);
    EXPECT_EQ(QString::fromStdString(cut), c.expected);
    // Valid UTF-8 throughout: it converts back without replacement characters.
    EXPECT_FALSE(QString::fromUtf8(cut.data(), qsizetype(cut.size())).contains(QChar::ReplacementCharacter));
  }
  DlgText d(Sample());
  d.GetEdit()->setPlainText(QString(5000, QLatin1Char('x')));
  d.accept();
  // The size is in bytes, which equals the number of characters here only because the text is
  // plain ASCII.
  EXPECT_EQ(d.m_textInfo.text.size(), 4095u);
}

TEST(TextDialog, HandlersChangeTheCopy) {
  pel::ScriptedPrompts prompts;
  // The prompt service is installed by pointer to a local object, so it has to be taken out again
  // before the test returns.
  pel::setPrompts(&prompts);
  DlgText d(Sample());
  pel::PromptAnswer colour;
  colour.color = RGB(200, 100, 50);
  // The answer is queued before the handler runs, because the handler asks for its colour at once.
  // The result is in m_textInfo straight away, without waiting for OK.
  prompts.push(colour);
  d.OnTextColor();
  EXPECT_EQ(d.m_textInfo.foreColor, RGB(200, 100, 50));
  colour.color = RGB(9, 8, 7);
  prompts.push(colour);
  d.OnBackColor();
  EXPECT_EQ(d.m_textInfo.backColor, RGB(9, 8, 7));
  // A cancelled prompt must leave the colour chosen earlier, not fall back to the one in the
  // sample.
  prompts.push({pel::IDCANCEL});
  d.OnTextColor();
  EXPECT_EQ(d.m_textInfo.foreColor, RGB(200, 100, 50));

  // The chooser replaces the font dialog. Font and colour are passed by reference, both as
  // starting values and as results, and returning true stands for OK.
  DlgText::SetFontChooser([](QFont& f, COLORREF& colour, QWidget*) {
    EXPECT_EQ(colour, RGB(200, 100, 50));  // starts from the text colour
    f = QFont(QStringLiteral("Liberation Serif"));
    f.setPixelSize(40);
    f.setBold(true);
    f.setItalic(true);
    f.setStrikeOut(true);
    colour = RGB(0, 0, 128);
    return true;
  });
  d.OnFont();
  // The chooser is static and would otherwise still answer for every later text dialog.
  DlgText::SetFontChooser({});
  EXPECT_EQ(d.m_textInfo.faceName, "Liberation Serif");
  // The height is taken from the font's pixel size and bold becomes the weight 700. The edit field
  // takes on the font too, so the user sees the choice.
  EXPECT_EQ(d.m_textInfo.height, 40);
  EXPECT_EQ(d.m_textInfo.weight, 700);
  EXPECT_TRUE(d.m_textInfo.italic);
  EXPECT_TRUE(d.m_textInfo.strikeOut);
  EXPECT_EQ(d.m_textInfo.foreColor, RGB(0, 0, 128));
  EXPECT_EQ(d.GetEdit()->font().pixelSize(), 40);

  d.GetAlignRadio(0)->setChecked(true);
  // The radio button changes the record as soon as it is checked, whereas the background flag is
  // checked only after accept.
  EXPECT_EQ(d.m_textInfo.align, 0);
  d.GetBackgroundBox()->setChecked(false);
  // Colour, opacity and radius belong to the background box, so they are disabled along with it.
  EXPECT_FALSE(d.GetBackColorButton()->isEnabled());
  EXPECT_FALSE(d.GetOpacitySlider()->isEnabled());
  EXPECT_FALSE(d.GetRadiusLabel()->isEnabled());
  d.accept();
  EXPECT_EQ(d.m_textInfo.opaque, 0);
  pel::setPrompts(nullptr);
}

// The 16 custom colours start at zero and are shared by the text and the
// background colour dialogs of one text dialog.
TEST(TextDialog, CustomColoursAreKeptAndSharedByBothColourDialogs) {
  // The override notes the custom colours as they arrive and then changes them through the
  // reference, which shows whether the dialog keeps the changes for its next call.
  struct Prompts : pel::ScriptedPrompts {
    std::vector<CustomColours> seen;
    bool colorDialogCustom(uint32_t& colour, CustomColours& custom) override {
      seen.push_back(custom);
      // The size is read after push_back, so the first call fills entry 1 and the second entry 2,
      // each with a different colour. Entry 0 is never written. The third call must therefore see
      // both earlier entries.
      custom[size_t(seen.size())] = RGB(10, 20, 30) + uint32_t(seen.size());  // the user defines one
      colour = RGB(1, 2, 3);
      return true;
    }
  } prompts;
  pel::setPrompts(&prompts);
  DlgText d(Sample());
  d.OnTextColor();
  d.OnBackColor();
  d.OnTextColor();
  pel::setPrompts(nullptr);
  // The lines below index up to seen[2], so a wrong number of calls has to end the test here.
  ASSERT_EQ(prompts.seen.size(), 3u);
  EXPECT_EQ(prompts.seen[0], pel::IPromptService::CustomColours{});
  EXPECT_EQ(prompts.seen[1][1], RGB(10, 20, 30) + 1u);
  EXPECT_EQ(prompts.seen[2][1], RGB(10, 20, 30) + 1u);
  EXPECT_EQ(prompts.seen[2][2], RGB(10, 20, 30) + 2u);
  EXPECT_EQ(d.m_textInfo.backColor, RGB(1, 2, 3));
  // A new text dialog starts from zero again.
  EXPECT_EQ(DlgText(Sample()).m_customColours, pel::IPromptService::CustomColours{});
}

// The font dialog offers the effects and the colour, starting from the
// record's font and text colour.
TEST(TextDialog, FontDialogOffersEffectsAndColour) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(30);
  font.setUnderline(true);
  for (COLORREF start : {RGB(128, 0, 0), RGB(12, 34, 56)}) {
    SCOPED_TRACE(start);
    DlgFontColour dlg(font, start);
    EXPECT_EQ(dlg.GetColour(), start);
    EXPECT_TRUE(dlg.GetFont().underline());
    // The effects: strike-out and underline check boxes of the font choice.
    int effects = 0;
    // The dialog is never shown, so isVisible would be false for every box; isVisibleTo asks
    // whether a box would appear once the dialog does. Each true adds one.
    for (QCheckBox* box : dlg.GetFontDialog()->findChildren<QCheckBox*>()) effects += box->isVisibleTo(&dlg);
    EXPECT_GE(effects, 2);
    EXPECT_GE(dlg.GetColourList()->count(), 16);
    // If no entry were called Blue, findText would return -1 and the list would lose its
    // selection, which the colour check below would notice.
    dlg.GetColourList()->setCurrentIndex(dlg.GetColourList()->findText(QStringLiteral("Blue")));
    EXPECT_EQ(dlg.GetColour(), RGB(0, 0, 255));
  }
}

// The dialogs' icon buttons carry the icons of their roles.
TEST(DialogIcons, ButtonsShowTheirIcons) {
  DlgText text(Sample());
  DlgPalette palette;
  DlgRotate rotate;
  DlgColorize colorize;
  struct Case {
    const char* name;
    QWidget* dialog;
    QString text;
    UINT icon;
  };
  const Case cases[] = {
      {"text OK", &text, QStringLiteral("OK"), IDI_TEXT_OK},
      {"text Cancel", &text, QStringLiteral("Cancel"), IDI_TEXT_CANCEL},
      {"text Font", &text, QStringLiteral("Font"), IDI_OK},
      {"text Color", &text, QStringLiteral("Color..."), IDI_COLOR},
      {"palette OK", &palette, QStringLiteral("OK"), IDI_OK},
      {"palette Cancel", &palette, QStringLiteral("Cancel"), IDI_CANCEL},
      {"palette Load", &palette, QStringLiteral("Load ..."), IDI_COLOR},
      {"palette Save", &palette, QStringLiteral("Save ..."), IDI_COLOR},
      {"rotate OK", &rotate, QStringLiteral("OK"), IDI_OK},
      {"rotate Cancel", &rotate, QStringLiteral("Cancel"), IDI_CANCEL},
      {"colorize Colors", &colorize, QStringLiteral("Colors..."), IDI_COLOR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int found = 0;
    for (CxTargetButton* b : c.dialog->findChildren<CxTargetButton*>())
      if (b->text() == c.text) {
        ++found;
        // Icons can't be compared directly, so both are turned into images, whose equality
        // compares the pixels.
        EXPECT_EQ(b->NormalIcon().toImage(), LoadAppIcon(c.icon).toImage());
        EXPECT_EQ(b->IconAlign(), CxTargetButton::kIconLeft);
      }
    // Without this count a renamed button would pass unnoticed, since the checks in the loop run
    // only for a matching text.
    EXPECT_GE(found, 1);
  }
}

// ---------------------------------------------------------------- the commands

class SettingsCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    pel::designHost().SetTextInfo(CxImage::tagCxTextInfo{});
  }
  // The runner goes first, since its callback may hold references to locals of the finished test.
  // The prompts are removed while the member object still exists.
  void TearDown() override {
    pel::SetSettingsDialogRunner({});
    pel::designHost().SetTextInfo(CxImage::tagCxTextInfo{});
    pel::setPrompts(nullptr);
  }
  // The document writes its answer into the CCmdUI object, the same query that greys or ticks a
  // menu entry. The check mark is returned only if the caller passes a pointer for it.
  bool Enabled(CProcessDoc* doc, UINT id, bool* checked = nullptr) {
    CCmdUI ui(id);
    doc->OnCmdMsg(id, CmdCode::Update, &ui);
    if (checked) *checked = ui.GetCheck() != 0;
    return ui.IsEnabled();
  }
  void Run(CProcessDoc* doc, UINT id) { doc->OnCmdMsg(id, CmdCode::Execute, nullptr); }

  pel::ScriptedPrompts prompts;
  DesignTemplate design;
};

TEST_F(SettingsCommandTest, TextCommandOkSetsTheSharedRecordAndTextMode) {
  CProcessDoc* doc = design.NewWith(wstest::Gradient(40, 30));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(Enabled(doc, ID_TOOL_TEXT));

  // Cancel after changes: nothing changes.
  pel::SetSettingsDialogRunner([](QDialog& d) {
    // A cast to a reference throws if the command opened some other dialog, so the test fails
    // instead of working on the wrong type.
    auto& text = dynamic_cast<DlgText&>(d);
    text.GetEdit()->setPlainText(QStringLiteral("dropped"));
    text.GetOpacitySlider()->setValue(90);
    return int(QDialog::Rejected);
  });
  Run(doc, ID_TOOL_TEXT);
  EXPECT_EQ(doc->GetToolMode(), TOOL_MOVE);
  EXPECT_EQ(pel::designHost().GetTextInfo().text, "");

  pel::SetSettingsDialogRunner([](QDialog& d) {
    auto& text = dynamic_cast<DlgText&>(d);
    text.GetEdit()->setPlainText(QStringLiteral("Bella"));
    QTest::keyClick(text.GetRadiusSlider(), Qt::Key_Home);
    text.accept();
    // Accept both stores the fields in the dialog's record and sets its result, which the runner
    // has to hand back; returning Accepted without that call would skip the storing.
    return d.result();
  });
  Run(doc, ID_TOOL_TEXT);
  EXPECT_EQ(doc->GetToolMode(), TOOL_TEXT);
  bool checked = false;
  EXPECT_TRUE(Enabled(doc, ID_TOOL_TEXT, &checked));
  EXPECT_TRUE(checked);
  EXPECT_EQ(pel::designHost().GetTextInfo().text, "Bella");
  EXPECT_EQ(pel::designHost().GetTextInfo().roundRadius, 0);

  // A second window starts its dialog from the same record.
  CProcessDoc* second = design.NewWith(wstest::Gradient(20, 20));
  std::string seen;
  pel::SetSettingsDialogRunner([&](QDialog& d) {
    seen = dynamic_cast<DlgText&>(d).GetEdit()->toPlainText().toStdString();
    return int(QDialog::Rejected);
  });
  Run(second, ID_TOOL_TEXT);
  EXPECT_EQ(seen, "Bella");
  // The text record is shared between documents but the tool mode is not: the first document stays
  // in text mode while this one, whose dialog was cancelled, is still in move mode.
  EXPECT_EQ(second->GetToolMode(), TOOL_MOVE);

  // Without a photo the command is off.
  CProcessDoc* empty = design.New();
  EXPECT_FALSE(Enabled(empty, ID_TOOL_TEXT));
}

TEST_F(SettingsCommandTest, ScriptedPromptsCancelTheDialogsWithoutARunner) {
  CProcessDoc* doc = design.NewWith(wstest::Gradient(40, 30));
  // With scripted prompts installed and no runner set, the command returns as if cancelled instead
  // of opening a dialog that would wait for input.
  Run(doc, ID_TOOL_TEXT);
  EXPECT_EQ(doc->GetToolMode(), TOOL_MOVE);
}

// An 8-bit picture 4 x 2 with indexes 0..3 on both rows and a palette of four colours.
CxImage PalettePhoto() {
  CxImage img;
  img.Create(4, 2, 8);
  img.SetPaletteColor(0, 0, 0, 0);
  // The arguments here are in the order red, green, blue, while the RGBQUAD initialisers in the
  // tests below list blue first: this red is RGBQUAD{0, 0, 255, 0} there.
  img.SetPaletteColor(1, 255, 0, 0);
  img.SetPaletteColor(2, 0, 255, 0);
  img.SetPaletteColor(3, 0, 0, 255);
  for (long y = 0; y < 2; ++y)
    for (long x = 0; x < 4; ++x) img.SetPixelIndex(x, y, BYTE(x));
  return img;
}

// Mode 1 leaves the indexes alone, so pixel 1 takes whatever colour entry 1 now has. Modes 2 and 3
// keep the look instead: the red pixel finds its exact colour at entry 3 and its index moves from
// 1 to 3.
TEST_F(SettingsCommandTest, PaletteAppliesInEachLoadModeAsOneUndoStep) {
  struct Case {
    const char* name;
    int mode;
    // The colour of pixel x = 1 (index 1, red before) afterwards, and its index.
    RGBQUAD colour;
    BYTE index;
  };
  // The edit: entry 1 becomes blue-ish (0, 0, 250) and entry 3 red (255, 0, 0).
  const Case cases[] = {
      {"maintain indexes", 1, RGBQUAD{250, 0, 0, 0}, 1},
      {"nearest colour", 2, RGBQUAD{0, 0, 255, 0}, 3},  // red now lives at entry 3
      {"error diffusion", 3, RGBQUAD{0, 0, 255, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProcessDoc* doc = design.NewWith(PalettePhoto());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Enabled(doc, ID_IMAGE_PALETTE));
    // A copy, because the command changes the document's picture and the undo has to be compared
    // with the state before it.
    const CxImage before = *doc->GetImage();
    int shownCount = 0;
    pel::SetSettingsDialogRunner([&](QDialog& d) {
      auto& dlg = dynamic_cast<DlgPalette&>(d);
      shownCount = dlg.m_nColors;
      dlg.m_palette[1] = RGBQUAD{250, 0, 0, 0};
      dlg.m_palette[3] = RGBQUAD{0, 0, 255, 0};
      // Writing to m_palette directly does not go through the dialog's own handlers, so the flag
      // must be set by hand; without it, OK leaves the photo as it was.
      dlg.m_bChanged = TRUE;
      dlg.m_nLoadMode = c.mode;
      return int(QDialog::Accepted);
    });
    const int undoBefore = doc->GetUndoLevel();
    Run(doc, ID_IMAGE_PALETTE);
    // An 8-bit picture carries a full palette of 256 entries, although only four were given
    // colours.
    EXPECT_EQ(shownCount, 256);
    CxImage* photo = doc->GetImage();
    EXPECT_EQ(photo->GetBpp(), 8);  // the depth stays
    EXPECT_TRUE(wstest::Same(photo->GetPixelColor(1, 0, false), c.colour));
    EXPECT_EQ(photo->GetPixelIndex(1, 0), c.index);
    EXPECT_TRUE(wstest::Same(photo->GetPixelColor(2, 1, false), RGBQUAD{0, 255, 0, 0}));  // green kept
    EXPECT_EQ(doc->GetUndoLevel(), undoBefore + 1);
    doc->OnEditUndo();
    EXPECT_TRUE(wstest::SamePixels(*doc->GetImage(), before));
    // The index is checked as well as the colours, since the remapping modes had moved it to 3.
    EXPECT_EQ(doc->GetImage()->GetPixelIndex(1, 0), 1);
  }
}

TEST_F(SettingsCommandTest, PaletteUnchangedOrCancelledLeavesThePhoto) {
  CProcessDoc* doc = design.NewWith(PalettePhoto());
  // Each case meets only one of the two conditions for a change, an edited palette and OK, so each
  // is shown to be insufficient alone.
  const std::pair<const char*, std::function<int(DlgPalette&)>> cases[] = {
      {"cancelled", [](DlgPalette& d) { d.m_bChanged = TRUE; d.m_palette[1] = RGBQUAD{}; return int(QDialog::Rejected); }},
      {"nothing changed", [](DlgPalette&) { return int(QDialog::Accepted); }},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    pel::SetSettingsDialogRunner([&](QDialog& d) { return answer(dynamic_cast<DlgPalette&>(d)); });
    const int undo = doc->GetUndoLevel();
    Run(doc, ID_IMAGE_PALETTE);
    EXPECT_EQ(doc->GetUndoLevel(), undo);
    EXPECT_TRUE(wstest::Same(doc->GetImage()->GetPixelColor(1, 0, false), RGBQUAD{0, 0, 255, 0}));
  }
  // A true-colour photo has no palette: the command is off.
  CProcessDoc* colour = design.NewWith(wstest::Gradient(8, 8));
  EXPECT_FALSE(Enabled(colour, ID_IMAGE_PALETTE));
  // ApplyPalette is called directly to show that it refuses a picture without a palette by itself,
  // not only because the command is disabled.
  EXPECT_FALSE(CProcessDoc::ApplyPalette(*colour->GetImage(), PalettePhoto().GetPalette(), 4, 1));
  CxImage p = PalettePhoto();
  EXPECT_FALSE(CProcessDoc::ApplyPalette(p, p.GetPalette(), 4, 4));  // no such mode
}

TEST_F(SettingsCommandTest, DamagedPaletteFileGivesTheMessageAndChangesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bad.pal"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The header and the first two colours are well formed and only the 300 exceeds a byte, so a
  // reader that stored entries as it went would leave a half-loaded palette.
  f.write("JASC-PAL\n0100\n4\n1 2 3\n4 5 6\n7 8 300\n9 9 9\n");
  // Closing the file flushes it, so that the dialog reads the complete content.
  f.close();
  CProcessDoc* doc = design.NewWith(PalettePhoto());
  pel::SetSettingsDialogRunner([&](QDialog& d) {
    auto& dlg = dynamic_cast<DlgPalette&>(d);
    pel::PromptAnswer answer;
    answer.path = path.toStdString();
    // The path has to be queued before OnLoadPalette, which takes it as the answer to its file
    // prompt.
    prompts.push(answer);
    dlg.OnLoadPalette();
    EXPECT_FALSE(dlg.m_bChanged);
    // Pressing OK after the failed load must still change nothing, because the dialog was never
    // marked as changed.
    dlg.accept();
    return d.result();
  });
  Run(doc, ID_IMAGE_PALETTE);
  EXPECT_EQ(prompts.records().back().text, "Unknown contents!");
  EXPECT_TRUE(wstest::Same(doc->GetImage()->GetPixelColor(1, 0, false), RGBQUAD{0, 0, 255, 0}));
  EXPECT_EQ(doc->GetUndoLevel(), 0);
}

}  // namespace
