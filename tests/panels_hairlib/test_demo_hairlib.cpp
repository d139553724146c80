/*
 * Checks the demo library by reading the written file back and by opening the real page on it. The
 * first test goes through every stored record, its placement and its pictures; the second lists
 * the library in CLibraryCollection and applies a hairstyle to FakeHost; the third covers refusal.
 * The return value carries the outcome: the number added, 0 when the library was already filled,
 * -1 on failure.
 */
#include "tests/panels_hairlib/HairFixture.h"

#include "tools/demo_hairlib/DemoHair.h"
#include "panels/hairlib/HairLibWnd.h"
#include "panels/hairlib/HairPictures.h"
#include "panels/hairlib/HairThumbView.h"

#include <cmath>

namespace {

TEST(DemoHairLibrary, FillsAnEmptyLibraryOnceWithUsableHairstyles) {
  testApp();
  TempDir dir;
  const std::string file = dir.path("internal.mdb");
  std::string error;
  const int n = pel::demo::FillDemoHairLibrary(file, &error);
  ASSERT_EQ(n, pel::demo::DemoHairstyleCount()) << error;
  EXPECT_GE(n, 6);
  EXPECT_EQ(pel::demo::FillDemoHairLibrary(file, &error), 0) << "a second run adds nothing";

  CLibraryDb db;
  ASSERT_TRUE(db.Attach(dir.path("internal")));
  const auto snapshot = db.GetSnapshot();
  ASSERT_EQ(static_cast<int>(snapshot->size()), n);
  int firstFilter = 0;
  // The same values as the defaults of HairRecipe. The filter is the object asked, and the record
  // is what it judges.
  CSymbolInfo first;
  first.Direction = 1;
  first.HairGender = 1;
  first.HairType = 2;
  first.HairLength = 2;
  for (const auto& [id, set] : *snapshot) {
    SCOPED_TRACE(set->GetRecord(0).Description);
    if (first.IsValid(set->GetRecord(0).Info)) ++firstFilter;
    tagHAIR_IMAGE_INFOR where;
    ASSERT_TRUE(set->GetImageInfor(&where));
    // The design view puts the layer at 0.67 of the placement: there it has
    // the picture's own size and lies on the 512 x 512 portrait.
    const auto layer = [](int v) { return static_cast<int>(std::trunc(v * 0.67)); };
    EXPECT_LT(where.left, where.right);
    EXPECT_LT(where.top, where.bottom);
    EXPECT_GE(layer(where.left), 0);
    // The cut counts here: a right edge of 765 gives 512.55, cut to 512, and passes, while 766
    // gives 513 and fails.
    EXPECT_LE(layer(where.right), 512);
    EXPECT_LE(layer(where.bottom), 512);
    CxImage hair;
    ASSERT_TRUE(pel::hair::DecodeMainPicture(pel::ReadAllBytes(set->GetStream().get()),
                                             set->GetRecord(0).Info.ImageType, hair));
    // Each edge is cut before subtracting. Edges 10 and 21 give 6 and 14, so 8 pixels, while
    // cutting the width 11 by itself would give 7.
    EXPECT_EQ(static_cast<int>(hair.GetWidth()), layer(where.right) - layer(where.left));
    EXPECT_EQ(static_cast<int>(hair.GetHeight()), layer(where.bottom) - layer(where.top));
    EXPECT_EQ(hair.AlphaGet(0, 0), 0) << "transparent around the hair";
    EXPECT_EQ(hair.AlphaGet(static_cast<long>(hair.GetWidth()) / 2, static_cast<long>(hair.GetHeight()) - 12), 255)
        << "the crown (rows run bottom-up) is hair";
    EXPECT_GE(pel::ReadAllBytes(set->GetStreamSmall().get()).size(), 40u);
    CxImage side;
    EXPECT_TRUE(pel::hair::DecodeSidePicture(pel::ReadAllBytes(set->GetStreamBack().get()), side));
  }
  EXPECT_GE(firstFilter, 3) << "a newcomer sees hairstyles under the first filter";
}

TEST(DemoHairLibrary, PageShowsTheDemoHairstylesUnderTheFirstFilter) {
  testApp();
  TempDir dir;
  ASSERT_GT(pel::demo::FillDemoHairLibrary(dir.path("internal.mdb")), 0);
  CLibraryCollection::Clear();
  auto db = std::make_unique<CLibraryDb>();
  ASSERT_TRUE(db->Attach(dir.path("internal")));
  CLibraryCollection::Add(std::move(db));
  FakeHost host;
  {
    // The inner block ends the page before the collection is cleared, so the page never outlives
    // the library it shows.
    CHairLibWnd page(&host);
    page.resize(280, 600);
    page.show();
    CHairThumbModel* model = page.Thumbnails()->Model();
    ASSERT_GE(model->rowCount(), 3);
    // The test runs no events between show and this check, so the thumbnails must already be in
    // the model.
    EXPECT_EQ(model->FilledCount(), model->rowCount());
    // Set PELMONT_HAIRLIB_SHOT to a file name to keep a picture of the page.
    if (const char* shot = std::getenv("PELMONT_HAIRLIB_SHOT")) {
      QCoreApplication::processEvents();
      page.grab().save(shot);
    }
    page.Thumbnails()->OnDblclk(0);
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_TRUE(host.applied[0].withPlacement);
    EXPECT_TRUE(host.sides.back().IsValid());
  }
  CLibraryCollection::Clear();
}

TEST(DemoHairLibrary, RefusesAFileThatIsNotALibrary) {
  TempDir dir;
  std::string error;
  // No file is created at this path. The result must be -1, since 0 would mean a library that is
  // already filled.
  EXPECT_EQ(pel::demo::FillDemoHairLibrary(dir.path("internal.txt"), &error), -1);
  EXPECT_FALSE(error.empty());
}

}  // namespace
