/*
 * Drives a real hair library page over a small fixture library and checks its filter form,
 * thumbnail list, try-on, deletion, colour choice and file drops. A test writes its recipes into a
 * FixtureLibrary, builds the page on a fake host, then works the widgets or calls the view's
 * handlers directly. Results are read from the page and its thumbnail model, from the vectors in
 * which the host records what it was told, and from the scripted prompts. The library has to exist
 * before MakePage, because the first list is loaded there on the UI thread. Later loads run on a
 * thread, so a test waits for the loader to go idle and then for the cells to fill.
 */
#include "tests/panels_hairlib/HairFixture.h"

#include "panels/hairlib/ColorWidgets.h"
#include "framework/FileDrops.h"
#include "panels/hairlib/HairLibWnd.h"
#include "panels/hairlib/HairPictures.h"
#include "panels/hairlib/HairThumbView.h"
#include "framework/ScriptedPrompts.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// After the name come gender, length, type and direction, then a string with one digit for each
// matching face. An empty face string matches whichever face is asked for: "curly-ml-nofaces"
// turns up for face 1 and for face 3 below. The hat and the glasses carry genders 3 and 4 and stay
// out of the list even when the form asks for any gender.
std::vector<HairRecipe> LibraryRecipes() {
  return {
      {"curly-ml-front", 1, 2, 2, 1, "12"},
      {"curly-ml-side45", 1, 2, 2, 2, ""},
      {"smooth-long", 1, 1, 1, 1, "3"},
      {"male-short", 2, 1, 4, 1, "45"},
      {"hat", 3, 0, 0, 1, ""},
      {"glasses", 4, 0, 0, 1, ""},
      {"curly-ml-nofaces", 1, 2, 2, 1, ""},
  };
}

// A set drops the order, so comparisons do not depend on how the library sorts its list. Equal
// names would merge into one entry, so recipes compared this way need distinct names.
std::set<std::string> Names(const std::vector<pel::LibrarySetPtr>& list) {
  std::set<std::string> out;
  for (const auto& s : list) out.insert(NameOf(s));
  return out;
}

// Gives each test a fresh prompt script, host and page. The page is not built in SetUp, because
// the test body has to write its library and set up the host first.
class HairPage : public ::testing::Test {
protected:
  // testApp() comes first because Qt widgets need an application object.
  void SetUp() override {
    testApp();
    pel::setPrompts(&prompts);
  }
  // The page goes while its host and the prompts are still there. The loader delay is static, so
  // without the reset a slow load set up by one test would slow down the tests after it.
  void TearDown() override {
    page.reset();
    pel::setPrompts(nullptr);
    CHairThumbViewerView::SetLoaderDelayForTest(std::chrono::milliseconds(0));
  }
  // The page is shown at a fixed size because later tests click on item rectangles and grab the
  // viewport, which needs a real layout.
  void MakePage() {
    page = std::make_unique<CHairLibWnd>(&host);
    page->resize(280, 600);
    page->show();
  }
  // Being idle says only that the loader has stopped, not that its cells have reached the model,
  // so callers that count cells wait for FilledCount() as well. The result is false when the wait
  // runs out.
  bool Idle() { return waitUntil([&] { return !page->Thumbnails()->IsLoading(); }); }
  // Qt emits activated only when a user picks an item, not on setCurrentIndex, so it is sent by
  // hand here to stand for the user's choice.
  void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  // Both are declared before the page, which is given a pointer to the host, so member destruction
  // also takes the page first.
  pel::ScriptedPrompts prompts;
  FakeHost host;
  std::unique_ptr<CHairLibWnd> page;
};

// Gender, length and type go into the query as their list index. The face index becomes a text
// digit, with 0 giving an empty string, and the side index becomes a direction counted from 1. The
// second case shows both: face 6 and side 2 give "6" and direction 3.
TEST_F(HairPage, FormBuildsTheQuery) {
  FixtureLibrary lib({});
  MakePage();
  CHairLibFormView* f = page->Form();
  struct Case {
    int gender, length, type, face, side;
    int eGender, eLength, eType, eDirection;
    const char* eFace;
  } cases[] = {
      {1, 2, 2, 0, 0, 1, 2, 2, 1, ""},  // initial selection
      {0, 0, 0, 6, 2, 0, 0, 0, 3, "6"},
      {2, 6, 4, 1, 1, 2, 6, 4, 2, "1"},
      {1, 1, 1, 3, 0, 1, 1, 1, 1, "3"},
  };
  // The space at the end belongs to the item's text.
  EXPECT_EQ(f->Face()->itemText(2), "Ellipse ");
  EXPECT_EQ(f->Side()->count(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eFace);
    f->Gender()->setCurrentIndex(c.gender);
    f->Length()->setCurrentIndex(c.length);
    f->Type()->setCurrentIndex(c.type);
    f->Face()->setCurrentIndex(c.face);
    f->Side()->setCurrentIndex(c.side);
    // The query starts with values already in it. GetQuery must leave HairUse and HairSize as they
    // were and clear OtherText1, so a query that is used again keeps no old text.
    CSymbolInfo q;
    q.HairUse = 7;
    q.HairSize = 5;
    q.OtherText1 = "leftover";
    f->GetQuery(q);
    EXPECT_EQ(q.HairGender, c.eGender);
    EXPECT_EQ(q.HairLength, c.eLength);
    EXPECT_EQ(q.HairType, c.eType);
    EXPECT_EQ(q.Direction, c.eDirection);
    EXPECT_EQ(q.OtherText3, c.eFace);
    EXPECT_EQ(q.HairUse, 7);
    EXPECT_EQ(q.HairSize, 5);
    EXPECT_EQ(q.OtherText1, "");
  }
}

// At the Tool Panel's width (and narrower, as in its tab page) every caption of
// the filter form shows its whole text, no control covers another, and all of
// them lie inside the form.
TEST_F(HairPage, FilterFormCaptionsShowWholeAndNothingOverlaps) {
  FixtureLibrary lib({});
  MakePage();
  for (int width : {280, 276, 270, 256}) {
    SCOPED_TRACE(width);
    page->resize(width, 600);
    // Lets the resize and the new layout take effect before any geometry is read.
    QCoreApplication::processEvents();
    CHairLibFormView* f = page->Form();
    const auto labels = f->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 6);
    for (QLabel* l : labels) {
      SCOPED_TRACE(l->text().toStdString());
      EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
      EXPECT_GE(l->height(), l->fontMetrics().height());
    }
    // At the tab page's width (276) and wider, each list shows any of its
    // items whole in its field (the label keeps a pixel free on each side).
    for (QComboBox* box : {f->Gender(), f->Length(), f->Type(), f->Face(), f->Side()}) {
      // Only the width 256 falls below this limit; there the captions and the overlaps are still
      // checked, but not the list items.
      if (width < 270) break;
      // The style is asked for the text field of a combo box that is not editable, since the arrow
      // and the border take part of the box's width.
      QStyleOptionComboBox opt;
      opt.initFrom(box);
      opt.editable = false;
      const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
      for (int i = 0; i < box->count(); ++i)
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->itemText(i)) + 2)
            << box->objectName().toStdString() << ": " << box->itemText(i).toStdString();
    }
    // A widget's geometry is relative to its parent, so only direct children can be compared with
    // the form's own rectangle and with each other.
    const auto widgets = f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : widgets) {
      if (!a->isVisible()) continue;
      EXPECT_TRUE(f->rect().contains(a->geometry())) << a->objectName().toStdString();
      for (QWidget* b : widgets)
        if (a != b && b->isVisible())
          EXPECT_FALSE(a->geometry().intersects(b->geometry()))
              << a->objectName().toStdString() << " / " << b->objectName().toStdString();
    }
  }
}

TEST_F(HairPage, FilterReducesTheListToTheMatchingHairstyles) {
  FixtureLibrary lib(LibraryRecipes());
  MakePage();
  // The first query: Female, Middle Long, Curly, Front.
  EXPECT_EQ(Names(page->PageList()), (std::set<std::string>{"curly-ml-front", "curly-ml-nofaces"}));
  CHairLibFormView* f = page->Form();
  // Index 0 means any for gender, length, type and face, but for the side it means front. So the
  // first case leaves out "curly-ml-side45" although it asks for nothing else. In the fifth case
  // face 3 keeps "smooth-long" ("3") and the style with no faces, and drops "curly-ml-front"
  // ("12").
  struct Case {
    int gender, length, type, face, side;
    std::set<std::string> expected;
  } cases[] = {
      {0, 0, 0, 0, 0, {"curly-ml-front", "smooth-long", "male-short", "curly-ml-nofaces"}},
      {2, 0, 0, 0, 0, {"male-short"}},
      {1, 0, 0, 0, 1, {"curly-ml-side45"}},
      {1, 0, 0, 1, 0, {"curly-ml-front", "curly-ml-nofaces"}},
      {1, 0, 0, 3, 0, {"smooth-long", "curly-ml-nofaces"}},
      {0, 4, 0, 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.expected));
    f->Gender()->setCurrentIndex(c.gender);
    f->Length()->setCurrentIndex(c.length);
    f->Type()->setCurrentIndex(c.type);
    f->Face()->setCurrentIndex(c.face);
    Choose(f->Side(), c.side);  // a selection change refreshes
    EXPECT_EQ(Names(page->PageList()), c.expected);
    ASSERT_TRUE(Idle());
    // If this wait runs out, the two expectations after it fail and print the real counts.
    waitUntil([&] { return page->Thumbnails()->Model()->FilledCount() == static_cast<int>(c.expected.size()); });
    EXPECT_EQ(page->Thumbnails()->Model()->rowCount(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(page->Thumbnails()->Model()->FilledCount(), static_cast<int>(c.expected.size()));
  }
}

// A second load is started while a slow first one is still running. The model must end with the
// second list alone, with no cell of the first arriving late.
TEST_F(HairPage, LoaderFillsEveryCellAndARestartCancelsTheOldLoad) {
  std::vector<HairRecipe> recipes;
  for (int i = 0; i < 30; ++i) recipes.push_back({"f" + std::to_string(i), 1, 2, 2, 1, ""});
  for (int i = 0; i < 3; ++i) recipes.push_back({"m" + std::to_string(i), 2, 2, 2, 1, ""});
  FixtureLibrary lib(recipes);
  MakePage();
  CHairThumbModel* model = page->Thumbnails()->Model();
  EXPECT_EQ(model->FilledCount(), 30) << "the first load runs on the UI thread";
  // The corner pixel belongs to the cell's grey frame, so this shows that a painted cell is there.
  EXPECT_EQ(model->Cell(0).pixelColor(0, 0), QColor(150, 150, 150));

  // The delay keeps the load of the thirty running long enough for the restart to fall in the
  // middle of it.
  CHairThumbViewerView::SetLoaderDelayForTest(std::chrono::milliseconds(30));
  page->RefreshHairList();  // the slow load of the 30
  ASSERT_TRUE(page->Thumbnails()->IsLoading());
  QElapsedTimer t;
  t.start();
  Choose(page->Form()->Gender(), 2);  // restart with the 3 men
  // The bound is loose on purpose: it catches a restart that hangs, not one that takes a moment.
  EXPECT_LT(t.elapsed(), 5000);
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(waitUntil([&] { return model->FilledCount() == 3; }));
  QTest::qWait(100);  // stale cells of the first load would arrive now
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->FilledCount(), 3);
  EXPECT_EQ(Names(page->Thumbnails()->Shown()), (std::set<std::string>{"m0", "m1", "m2"}));
}

// The loader may come to an entry that has been deleted since its list was made. It has to finish
// all the same, and the next refresh must list and fill the ten that remain.
TEST_F(HairPage, LoaderSurvivesDeletesAndRereadsWhileRunning) {
  std::vector<HairRecipe> recipes;
  for (int i = 0; i < 20; ++i) recipes.push_back({"f" + std::to_string(i), 1, 2, 2, 1, ""});
  FixtureLibrary lib(recipes);
  MakePage();
  CHairThumbViewerView::SetLoaderDelayForTest(std::chrono::milliseconds(5));
  page->RefreshHairList();
  // Delete half of them through the store while the loader reads.
  for (int i = 0; i < 10; ++i) lib.Db()->DeleteSymbol(*page->PageList()[static_cast<std::size_t>(i)]);
  // No cell count is checked for this load, because how many pictures were read before the deletes
  // depends on timing.
  ASSERT_TRUE(Idle());
  page->RefreshHairList();
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(waitUntil([&] { return page->Thumbnails()->Model()->FilledCount() == 10; }));
}

TEST_F(HairPage, DoubleClickAppliesTheHairstyleWithItsPlacement) {
  // Hairstyle "a" has side and back pictures and a placement given as left, top, right, bottom.
  // Hairstyle "b" has neither, and its placement text is not four numbers, so it must be applied
  // without one.
  FixtureLibrary lib({{"a", 1, 2, 2, 1, "", PicKind::PngOnWhite, 4, true, true, "40,20,240,260"},
                      {"b", 1, 2, 2, 1, "", PicKind::JpegOnWhite, 3, false, false, "bad"}});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  ASSERT_EQ(view->Model()->rowCount(), 2);
  // The row of "a" is looked up rather than assumed, and 1 - a is then the row of "b".
  const int a = NameOf(view->Shown()[0]) == "a" ? 0 : 1;
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->Model()->index(a)).center());
  ASSERT_EQ(host.applied.size(), 1u);
  const auto& got = host.applied[0];
  EXPECT_TRUE(got.withPlacement);
  EXPECT_EQ(got.placement.left, 40);
  EXPECT_EQ(got.placement.top, 20);
  EXPECT_EQ(got.placement.right, 240);
  EXPECT_EQ(got.placement.bottom, 260);
  // The full picture is handed over, 60 pixels wide, and not the cell's scaled one. Its corner is
  // white background and its middle is hair.
  EXPECT_EQ(got.hair.GetWidth(), 60u);
  EXPECT_EQ(got.hair.AlphaGet(0, 0), 0) << "near-white transparent";
  EXPECT_EQ(got.hair.AlphaGet(30, 40), 255);
  ASSERT_EQ(host.sides.size(), 1u);
  EXPECT_TRUE(host.sides[0].IsValid());
  EXPECT_TRUE(host.backs[0].IsValid());
  // The double click also sets the row from which automatic browsing goes on, with a step every
  // 2000 ms.
  EXPECT_EQ(view->AutoIndex(), a);
  EXPECT_TRUE(view->AutoTimer().isActive());
  EXPECT_EQ(view->AutoTimer().interval(), 2000);

  // Without a placement the picture goes to the design view alone; no side or back clears them.
  view->OnDblclk(1 - a);
  ASSERT_EQ(host.applied.size(), 2u);
  EXPECT_FALSE(host.applied[1].withPlacement);
  EXPECT_FALSE(host.sides.back().IsValid());
  EXPECT_FALSE(host.backs.back().IsValid());

  // Empty space: nothing applied, both halves and the procedure path cleared.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->viewport()->width() - 3,
                                                                   view->viewport()->height() - 3));
  // The point near the bottom right corner lies outside both cells. The host gets a third side
  // picture, an invalid one, after one for each hairstyle, while the applied count stays at two.
  EXPECT_EQ(host.applied.size(), 2u);
  EXPECT_EQ(host.sides.size(), 3u);
  EXPECT_FALSE(host.sides.back().IsValid());
  EXPECT_EQ(host.processFiles.back(), "");
}

// A hairstyle names its process file relative to the Process folder. The path is passed on only if
// it still lies inside that folder once ".." and links are resolved; otherwise the host gets an
// empty path and a reason.
TEST_F(HairPage, AProcessFileThatLeavesTheProcessFolderIsNeverFollowed) {
  TempDir program, elsewhere;
  const std::string process = program.path("发型库/Process");
  std::filesystem::create_directories(process + "/sub");
  // The link sits inside the folder but leads to another one, so the text of "out/evil.desktop"
  // alone looks harmless.
  std::filesystem::create_symlink(elsewhere.path(), process + "/out");
  host.programFolder = program.path();
  struct Case {
    const char* name;
    bool followed;
  };
  // The names "sub/../cut.txt" and "sub/../../Process2/evil.desktop" both climb, but only the
  // second ends up outside. Its target folder begins with the same letters as Process, so
  // comparing the paths as plain prefixes would let it through. The last case names the folder
  // itself. The test writes none of these files, so a followed name need not exist.
  const Case cases[] = {{"cut.txt", true},
                        {"sub/../cut.txt", true},
                        {"sub/cut.desktop", true},
                        {"../../../../tmp/evil.desktop", false},
                        {"/tmp/evil.desktop", false},
                        {"sub/../../Process2/evil.desktop", false},
                        {"out/evil.desktop", false},  // a link out of the folder
                        {".", false}};
  std::vector<HairRecipe> recipes;
  for (const Case& c : cases) {
    HairRecipe r{c.name};
    r.processFile = c.name;
    recipes.push_back(r);
  }
  FixtureLibrary lib(recipes);
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  // The recipes keep their default values, which pass the form's first query, so each case has its
  // own row.
  ASSERT_EQ(view->Shown().size(), std::size(cases));
  // One hairstyle is tried on per case in array order, so the applied count equals the position of
  // the case plus one, refused paths included. The position comes from the address of c, so c must
  // stay a reference into the array.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The iterators come from separate calls of Shown(), which works only as long as it returns
    // the same vector each time.
    const auto at = std::find_if(view->Shown().begin(), view->Shown().end(),
                                 [&](const pel::LibrarySetPtr& set) { return NameOf(set) == c.name; });
    ASSERT_NE(at, view->Shown().end());
    const std::size_t messages = prompts.records().size();
    view->OnDblclk(static_cast<int>(at - view->Shown().begin()));
    ASSERT_FALSE(host.processFiles.empty());
    // The try-on asks nothing; the procedure command says why it opens nothing.
    EXPECT_EQ(prompts.records().size(), messages);
    if (c.followed) {
      // The path arrives as joined, with "sub/.." still in it; resolving it serves the check only.
      EXPECT_EQ(host.processFiles.back(), process + "/" + c.name);
      EXPECT_EQ(host.processRefusals.back(), "");
    } else {
      EXPECT_EQ(host.processFiles.back(), "");
      EXPECT_NE(host.processRefusals.back().find("Process folder"), std::string::npos);
    }
    // The hairstyle itself is tried on all the same.
    EXPECT_EQ(host.applied.size(), static_cast<std::size_t>(&c - cases + 1));
  }
}

// Tells apart a damaged main picture, which leaves the thumbnail readable, from damage to both.
// The first shows up only when the hairstyle is tried on, the second as soon as the list is
// loaded.
TEST_F(HairPage, AHairstyleWhosePictureCannotBeReadSaysSoAndItsCellShowsIt) {
  HairRecipe whole{"whole"}, mainOnly{"main-damaged"}, both{"both-damaged"};
  mainOnly.damagedMain = true;
  both.damagedMain = both.damagedSmall = true;
  FixtureLibrary lib({whole, mainOnly, both});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  CHairThumbModel* model = view->Model();
  const auto position = [&](const std::string& name) {
    for (std::size_t i = 0; i < view->Shown().size(); ++i)
      if (NameOf(view->Shown()[i]) == name) return static_cast<int>(i);
    return -1;
  };
  // A cell counts as marked when the model flags the picture as unreadable and the middle of the
  // painted cell is strongly red. Hair is dark there and an empty cell is white, so neither passes
  // the colour test.
  const auto marked = [&](int i) {
    const QColor centre = model->Cell(i).pixelColor(pel::hair::kCellWidth / 2, pel::hair::kCellHeight / 2);
    return model->Picture(i).unreadable && centre.red() > 150 && centre.green() < 80;
  };
  // The first pass checks the cells loaded on the UI thread during MakePage, the second reloads
  // them through the loader thread. Both ways must mark the same cells.
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "loader thread" : "first load");
    if (threaded) {
      page->RefreshHairList();
      ASSERT_TRUE(Idle());
      // The count of 3 includes the unreadable hairstyle: its cell is filled too, with the mark.
      ASSERT_TRUE(waitUntil([&] { return model->FilledCount() == 3; }));
    }
    // Without any readable picture the cell says so at once; the others show their thumbnails.
    EXPECT_TRUE(marked(position("both-damaged")));
    // The list reads only the thumbnail of "main-damaged", so nothing shows the damage until a
    // double click decodes the main picture.
    EXPECT_FALSE(model->Picture(position("whole")).unreadable);
    EXPECT_FALSE(model->Picture(position("main-damaged")).unreadable);
  }
  // Trying one on says so once, applies nothing, and marks its cell.
  for (const char* name : {"main-damaged", "both-damaged"}) {
    SCOPED_TRACE(name);
    const std::size_t messages = prompts.records().size(), applied = host.applied.size();
    view->OnDblclk(position(name));
    EXPECT_EQ(host.applied.size(), applied);
    // Exactly one message is expected per attempt, also for "both-damaged", whose cell was already
    // marked.
    ASSERT_EQ(prompts.records().size(), messages + 1);
    EXPECT_NE(prompts.records().back().text.find("cannot be read"), std::string::npos);
    EXPECT_TRUE(marked(position(name)));
  }
  const std::size_t messages = prompts.records().size();
  view->OnDblclk(position("whole"));
  EXPECT_EQ(host.applied.size(), 1u);
  EXPECT_EQ(prompts.records().size(), messages);
}

// A try-on that does not happen (the design window refuses it while a
// command runs on the photo, or the picture cannot be read) leaves the list's
// selection, the side and back pictures and the procedure path with the
// hairstyle the portrait carries: after a double click and after a step of
// automatic browsing.
TEST_F(HairPage, ATryOnThatDoesNotHappenLeavesTheListAndTheResultBarOnTheWornHairstyle) {
  HairRecipe worn{"worn"}, other{"other"}, damaged{"damaged"};
  worn.processFile = "worn.txt";
  other.processFile = "other.txt";
  damaged.damagedMain = true;
  FixtureLibrary lib({worn, other, damaged});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  const auto position = [&](const std::string& name) {
    for (std::size_t i = 0; i < view->Shown().size(); ++i)
      if (NameOf(view->Shown()[i]) == name) return static_cast<int>(i);
    return -1;
  };
  // Two reasons for failure, the host's refusal and an unreadable picture, are each tried by
  // double click and by a timer step.
  const struct Case {
    const char* name;
    const char* target;
    bool refuse, automatic;
  } cases[] = {{"refused double click", "other", true, false},
               {"unreadable double click", "damaged", false, false},
               {"refused automatic step", "other", true, true},
               {"unreadable automatic step", "damaged", false, true}};
  // A user's double click: its first click selects the item.
  const auto doubleClick = [&](int row) {
    // The single click sent first moves the selection to the target before the try-on fails, so
    // the view has to put the selection back on the worn hairstyle.
    const QPoint at = view->visualRect(view->Model()->index(row)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  };
  // With Auto Hair off a timer step applies nothing, and the automatic cases would pass without
  // testing anything.
  host.autoHair = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case first puts "worn" on successfully, so that a later failure has a known state to
    // return to.
    host.refuse = false;
    const int at = position("worn"), target = position(c.target);
    doubleClick(at);
    ASSERT_EQ(view->currentIndex().row(), at);
    host.refuse = c.refuse;
    if (c.automatic) view->OnDblclk(target);  // the next step tries the target on again
    // The counts are taken after the preparing OnDblclk, so they measure the timer step or the
    // double click below and nothing before it.
    const std::size_t applied = host.applied.size(), sides = host.sides.size(), backs = host.backs.size(),
                      processFiles = host.processFiles.size();
    if (c.automatic)
      view->OnTimer(CHairThumbViewerView::kAutoTimerId);
    else
      doubleClick(target);
    EXPECT_EQ(host.applied.size(), applied);
    // Qt keeps the current index and the selection apart, so both are checked: "worn" must be
    // current and selected, and the target must not stay highlighted.
    EXPECT_EQ(view->currentIndex().row(), at);
    EXPECT_TRUE(view->selectionModel()->isSelected(view->Model()->index(at)));
    EXPECT_FALSE(view->selectionModel()->isSelected(view->Model()->index(target)));
    EXPECT_EQ(host.sides.size(), sides);
    EXPECT_EQ(host.backs.size(), backs);
    EXPECT_EQ(host.processFiles.size(), processFiles);
  }
  // A try-on that works moves all of them on.
  host.refuse = false;
  doubleClick(position("other"));
  EXPECT_EQ(view->currentIndex().row(), position("other"));
  EXPECT_TRUE(host.sides.back().IsValid());
  EXPECT_NE(host.processFiles.back().find("other.txt"), std::string::npos);
}

// The timer runs from the start, but a step applies a hairstyle only while the host has Auto Hair
// on. Steps are triggered by calling OnTimer directly, so the test does not wait for the real
// interval.
TEST_F(HairPage, AutomaticBrowsingStepsWithTheTimer) {
  FixtureLibrary lib({{"a"}, {"b"}, {"c"}});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  EXPECT_TRUE(view->AutoTimer().isActive());
  view->OnTimer(CHairThumbViewerView::kAutoTimerId);
  EXPECT_TRUE(host.applied.empty()) << "Auto Hair off";
  host.autoHair = true;
  view->OnDblclk(1);
  std::vector<int> steps;
  // The first step tries on the double-clicked row 1 again, the next ones move on and wrap after
  // the last of three rows: 1, 2, 0, 1. With the double click itself that makes five hairstyles
  // applied.
  for (int i = 0; i < 4; ++i) {
    view->OnTimer(CHairThumbViewerView::kAutoTimerId);
    steps.push_back(view->currentIndex().row());
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(host.applied.size(), 5u);
  view->OnTimer(999);
  EXPECT_EQ(host.applied.size(), 5u) << "other timers are ignored";

  // An empty list: empty side and back pictures, nothing applied.
  Choose(page->Form()->Gender(), 2);
  // No recipe here is for men, so the list is empty now. The count is taken after the change of
  // filter, so the extra side picture comes from the timer step alone.
  const std::size_t sides = host.sides.size();
  view->OnTimer(CHairThumbViewerView::kAutoTimerId);
  EXPECT_EQ(host.applied.size(), 5u);
  ASSERT_EQ(host.sides.size(), sides + 1);
  EXPECT_FALSE(host.sides.back().IsValid());
}

// The delete command acts on the clicked item. That click must not survive a change of the list as
// a bare row number, since row 0 is the woman before the change and the man after it.
TEST_F(HairPage, DeleteAfterAFilterChangeDeletesTheHairstyleShown) {
  FixtureLibrary lib({{"woman", 1, 2, 2, 1, ""}, {"man", 2, 2, 2, 1, ""}});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  ASSERT_EQ(Names(view->Shown()), std::set<std::string>{"woman"});
  view->SetClickedItem(0);
  // The delay makes it likely that the new list is still loading when the delete command runs.
  CHairThumbViewerView::SetLoaderDelayForTest(std::chrono::milliseconds(50));
  Choose(page->Form()->Gender(), 2);
  // The click was on the woman's list: after the change it names nothing.
  prompts.push({pel::IDYES});
  view->OnDeleteHair();
  // The answer Yes was ready, so only the forgotten click keeps the man from being deleted.
  EXPECT_TRUE(host.deletedIds.empty());
  // Starts the prompts afresh, so the two records counted below belong to the second delete alone.
  prompts.clear();
  view->SetClickedItem(0);
  // The host deletes the entry and refreshes the page before it returns, so the view's list
  // changes in the middle of OnDeleteHair. The view cannot rely on the row number after this call.
  host.onDelete = [&](const pel::LibrarySetPtr& set) {
    lib.Db()->DeleteSymbol(*set);
    page->RefreshHairList();
    return true;
  };
  // The id is read now because the list is empty once the delete has gone through.
  const int manId = view->Shown()[0]->GetSymbolID();
  prompts.push({pel::IDYES});
  view->OnDeleteHair();
  ASSERT_EQ(host.deletedIds, std::vector<int>{manId});
  const auto records = prompts.records();
  ASSERT_EQ(records.size(), 2u);
  // The first text asks whether to really delete the chosen hairstyle, the second reports that the
  // delete worked. The text checked further down, "删除失败", reports that it failed.
  EXPECT_EQ(records[0].text, "真的要删除选中的发型吗?");
  EXPECT_EQ(records[1].text, "删除成功");
  EXPECT_TRUE(view->Shown().empty());
  EXPECT_EQ(lib.Db()->GetSnapshot()->size(), 1u);

  // A failed delete says so; No deletes nothing.
  Choose(page->Form()->Gender(), 1);
  view->SetClickedItem(0);
  host.onDelete = [](const pel::LibrarySetPtr&) { return false; };
  prompts.clear();
  prompts.push({pel::IDYES});
  view->OnDeleteHair();
  EXPECT_EQ(prompts.records().back().text, "删除失败");
  prompts.push({pel::IDNO});
  view->OnDeleteHair();
  // The two ids are the man's and that of the failed attempt, since the host records a request
  // even when it returns false. Answering No adds none.
  EXPECT_EQ(host.deletedIds.size(), 2u);
}

// A hairstyle stored without a thumbnail gets its cell from the main picture, in the first load
// and through the loader thread alike. The pixel (56, 70) is the middle of the 112 by 140 cell:
// dark hair gives red below 150, while an empty cell would give white.
TEST_F(HairPage, MissingThumbnailShowsTheMainPicture) {
  FixtureLibrary lib({{"nothumb", 1, 2, 2, 1, "", PicKind::JpegOnWhite, 3, false}});
  MakePage();
  CHairThumbModel* model = page->Thumbnails()->Model();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_TRUE(model->IsFilled(0));
  EXPECT_LT(model->Cell(0).pixelColor(56, 70).red(), 150);
  page->RefreshHairList();  // and through the loader thread
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(waitUntil([&] { return model->FilledCount() == 1; }));
  EXPECT_LT(model->Cell(0).pixelColor(56, 70).red(), 150);
}

TEST_F(HairPage, TheListDrawsEachCellWithFrameThumbnailAndSelection) {
  FixtureLibrary lib({{"a"}, {"b"}, {"nothumb", 1, 2, 2, 1, "", PicKind::JpegOnWhite, 3, false}});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  ASSERT_EQ(view->Model()->FilledCount(), 3);
  // Row 1 is selected so that the loop can compare it with two unselected rows in the same shot.
  view->setCurrentIndex(view->Model()->index(1));
  const QImage shot = view->viewport()->grab().toImage();
  const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QRect cell = CHairThumbDelegate::CellRect(view->visualRect(view->Model()->index(row)));
    ASSERT_TRUE(shot.rect().contains(cell));
    // The frame is two pixels wide, so an offset of (1, 1) hits its inner line. The offset x 3
    // used next lies between the frame and the picture, which starts at x 5 for a picture of 60 by
    // 80.
    const QColor frame = shot.pixelColor(cell.topLeft() + QPoint(1, 1));
    const QColor inside = shot.pixelColor(cell.topLeft() + QPoint(3, 70));  // white, left of the picture
    const QColor hair = shot.pixelColor(cell.center());
    EXPECT_LT(hair.red(), 150) << "the thumbnail is drawn in the cell";
    if (row != 1) {
      EXPECT_EQ(frame, QColor(150, 150, 150));
      EXPECT_EQ(inside, QColor(Qt::white));
      EXPECT_EQ(shot.pixelColor(cell.topLeft() + QPoint(3, 70)), view->Model()->Cell(row).pixelColor(3, 70));
    } else {
      // The selected cell shows through a wash of the highlight colour.
      EXPECT_NE(inside, QColor(Qt::white));
      // Only the hue is compared, since the wash mixes the highlight colour with the cell below
      // and changes its brightness and saturation.
      EXPECT_LT(std::abs(inside.hue() - highlight.hue()), 20);
    }
  }
  // An empty cell, shown until its thumbnail arrives: the frame and white.
  const QImage empty = pel::hair::PaintCell(pel::hair::CellPicture{});
  EXPECT_EQ(empty.pixelColor(0, 0), QColor(150, 150, 150));
  // In a cell of 112 by 140 the two-pixel frame leaves white from (2, 2) to (109, 137). The pixels
  // checked are the last of the frame and the first of the white, and the same at the far corner.
  EXPECT_EQ(empty.pixelColor(1, 139), QColor(150, 150, 150));
  EXPECT_EQ(empty.pixelColor(2, 2), QColor(Qt::white));
  EXPECT_EQ(empty.pixelColor(109, 137), QColor(Qt::white));
  EXPECT_EQ(empty.pixelColor(110, 138), QColor(150, 150, 150));
}

// Both hairstyles appear at row 0, one after the other. Pictures decoded for drawing must
// therefore not be reused by row number once the list has changed, or the man's cell would still
// show red.
TEST_F(HairPage, ANewListDrawsItsOwnThumbnailsInPlaceOfTheOldOnes) {
  HairRecipe woman{"woman", 1, 2, 2, 1, ""}, man{"man", 2, 2, 2, 1, ""};
  // Red and blue thumbnails let one pixel tell which hairstyle was drawn, even after JPEG has
  // shifted the colours a little.
  woman.smallBytes = Encode(HairPicture(QColor(200, 30, 30)), CXIMAGE_TYPE_JPG);
  man.smallBytes = Encode(HairPicture(QColor(30, 30, 200)), CXIMAGE_TYPE_JPG);
  FixtureLibrary lib({woman, man});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  // Grabbing the viewport makes the view paint, which is what decodes the thumbnail; reading the
  // model's cell would not go through the view's drawing.
  auto centreOfFirstCell = [&] {
    const QImage shot = view->viewport()->grab().toImage();
    return shot.pixelColor(CHairThumbDelegate::CellRect(view->visualRect(view->Model()->index(0))).center());
  };
  QColor first = centreOfFirstCell();  // the woman's thumbnail, now decoded and kept for drawing
  EXPECT_GT(first.red(), first.blue());
  Choose(page->Form()->Gender(), 2);
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(waitUntil([&] { return view->Model()->FilledCount() == 1; }));
  first = centreOfFirstCell();
  EXPECT_GT(first.blue(), first.red()) << "the man's thumbnail, not the woman's drawn before";
}

TEST_F(HairPage, ColourChoicesReachTheHost) {
  FixtureLibrary lib({});
  MakePage();
  CColorPickerCB* list = page->Form()->ColorList();
  // The host gets a colour value and not the list index: entry 12 arrives as RGB(165, 42, 42) and
  // entry 0 as 0.
  list->setCurrentIndex(12);  // Brown
  emit list->activated(12);
  list->setCurrentIndex(0);
  emit list->activated(0);
  EXPECT_EQ(host.colours, (std::vector<COLORREF>{RGB(165, 42, 42), 0}));
}

TEST_F(HairPage, DroppedFilesOpenAndInternalDragsAreRefused) {
  FixtureLibrary lib({});
  MakePage();
  CHairThumbViewerView* view = page->Thumbnails();
  // Both drops carry the same two file URLs and differ only in the thumbnail drag format. Its
  // presence alone must make OnDropFiles return false and open nothing; without it the paths reach
  // the host in their order.
  auto drop = [&](bool internal) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/a.jpg"), QUrl::fromLocalFile("/tmp/b.png")});
    if (internal) mime.setData(pel::kThumbnailDragFormat, "x");
    EXPECT_EQ(view->OnDropFiles(&mime), !internal);
  };
  drop(true);
  EXPECT_TRUE(host.opened.empty());
  drop(false);
  EXPECT_EQ(host.opened, (std::vector<QString>{"/tmp/a.jpg", "/tmp/b.png"}));
}

}  // namespace
