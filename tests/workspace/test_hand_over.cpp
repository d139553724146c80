// The design window hands its design over: to the hair library (question,
// filter attributes, the type the record and the stored picture share), to a
// customer's pictures (the bare photo) and history (the photo with its layers),
// and deletes the selected customer.
#include "tests/workspace/WorkspaceTestSupport.h"

#include "workspace/layers/CDiagramImage.h"

#include "workspace/HandOverHost.h"

#include "store/CustomerStore.h"
#include "store/DbFiles.h"

using namespace wstest;

namespace {

// Runs the design document's hand-over commands against an in-memory host and checks what reached
// it. The fixture registers the host globally; a test then triggers a command on doc, which takes
// the filter or the customer from the host and hands pictures back to it. The recorded vectors and
// counters are read afterwards. Questions go to scripted prompts: an answer must be pushed before
// the command runs, and the recorded texts show what was asked. Pictures are recorded as copies,
// so a later change to the photo does not alter them.
class RecordingHandOver : public CDesignHandOverHost {
public:
  bool GetLibraryFilter(CSymbolInfo& info) override {
    info = filter;
    return true;
  }
  // Records the call before it answers, so a refused store still leaves one entry that shows the
  // attempt.
  bool StoreHairImage(CLibraryStoreNameSet& set, CxImage& image) override {
    sets.push_back(set);
    images.push_back(image);
    return storeSucceeds;
  }
  void RefreshHairLibraryList() override { ++hairRefreshes; }
  // Copies through the pointer during the call, so image must not be null and may be freed as soon
  // as the call returns.
  void AddCustomerPicture(CxImage* image) override { pictures.push_back(*image); }
  void AddCustomerHistory(CxImage* image) override { history.push_back(*image); }
  pel::CustomerSetPtr GetSelectedCustomer() override { return selected; }
  void RefreshCustomers() override { ++customerRefreshes; }

  CSymbolInfo filter;
  bool storeSucceeds = true;
  std::vector<CLibraryStoreNameSet> sets;
  std::vector<CxImage> images, pictures, history;
  pel::CustomerSetPtr selected;
  int hairRefreshes = 0, customerRefreshes = 0;
};

class HandOverTest : public DesignViewTest {
protected:
  void SetUp() override {
    DesignViewTest::SetUp();
    pel::setHandOverHost(&host);
    // ImageType is not set here: the command has to fill it in itself, and the first test compares
    // against a copy of this filter.
    host.filter.HairGender = 1;
    host.filter.HairLength = 3;
    host.filter.Direction = 1;
  }
  void TearDown() override {
    // The host is a member of the fixture, so the global pointer has to be cleared before the
    // fixture goes away.
    pel::setHandOverHost(nullptr);
    DesignViewTest::TearDown();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : prompts.records()) texts.push_back(r.text);
    return texts;
  }
  RecordingHandOver host;
};

TEST_F(HandOverTest, AddingToTheLibraryStoresThePhotoUnderTheFilterWithAMatchingType) {
  struct Case {
    int photoType;
    int stored;
  } cases[] = {
      {CXIMAGE_TYPE_UNKNOWN, CXIMAGE_TYPE_PNG},  // a pasted picture has no type
      {CXIMAGE_TYPE_GIF, CXIMAGE_TYPE_GIF},
      {CXIMAGE_TYPE_JPG, CXIMAGE_TYPE_JPG},
      {CXIMAGE_TYPE_BMP, CXIMAGE_TYPE_BMP},
      {CXIMAGE_TYPE_WBMP, CXIMAGE_TYPE_PNG},  // 1 bit: would lose the colours
      {CXIMAGE_TYPE_WMF, CXIMAGE_TYPE_PNG},   // cannot be written
      {CXIMAGE_TYPE_PGX, CXIMAGE_TYPE_PNG},   // grey only
      {CXIMAGE_TYPE_RAS, CXIMAGE_TYPE_PNG},   // outside 1..14
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photoType);
    // Emptied each round so that index 0 belongs to the current case. hairRefreshes is not reset
    // and adds up over the table.
    host.sets.clear();
    host.images.clear();
    prompts.clear();
    // Changes the type tag alone; the pixels stay those of photo, which the pixel comparison below
    // relies on.
    doc->GetImage()->SetType(c.photoType);
    doc->OnAddToHairLibrary();
    ASSERT_EQ(host.sets.size(), 1u);
    const CLibraryStoreNameSet& set = host.sets[0];
    EXPECT_EQ(set.GetSymbolID(), -1);
    ASSERT_EQ(set.GetNumRecords(), 1);
    // The whole record is compared, so a command that altered the gender, length or direction
    // would fail too.
    CSymbolInfo expected = host.filter;
    expected.ImageType = c.stored;
    EXPECT_EQ(set.GetRecord(0).Info, expected);
    EXPECT_EQ(host.images[0].GetType(), c.stored);
    EXPECT_TRUE(SamePixels(host.images[0], photo));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Do you really want to add to hair library?", "Sucessfully added"}));
  }
  EXPECT_EQ(host.hairRefreshes, 8);
}

TEST_F(HandOverTest, NoStoresNothingAndAFailureIsNotReportedAsSuccess) {
  prompts.push({pel::IDNO});
  doc->OnAddToHairLibrary();
  EXPECT_TRUE(host.sets.empty());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Do you really want to add to hair library?"});
  prompts.clear();
  // No answer is pushed for this run. The prompts' default lets the command go on, as the one
  // recorded set shows.
  host.storeSucceeds = false;
  doc->OnAddToHairLibrary();
  ASSERT_EQ(host.sets.size(), 1u);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1], "Sucessfully added");
  EXPECT_EQ(host.hairRefreshes, 0);
}

TEST_F(HandOverTest, PictureIsTheBarePhotoAndHistoryTheComposition) {
  CxImage hair = HairPicture(20, 10);
  view->SetHairImageWithPlacement(&hair, tagHAIR_IMAGE_INFOR{60, 30, 90, 45, 1.0});
  ASSERT_NE(view->GetHairLayer(), nullptr);
  // The probe point comes from the layer's real rectangle, not from the placement numbers, so it
  // hits the hair wherever the layer ended up.
  const QRectF layer = view->GetHairLayer()->GetRect();
  const long x = long(layer.center().x()), y = long(layer.center().y());
  doc->OnAddCustomerPicture();
  doc->OnAddCustomerHistory();
  ASSERT_EQ(host.pictures.size(), 1u);
  ASSERT_EQ(host.history.size(), 1u);
  EXPECT_TRUE(SamePixels(host.pictures[0], photo));
  EXPECT_EQ(host.history[0].GetWidth(), photo.GetWidth());
  EXPECT_TRUE(Same(TopDown(host.history[0], x, y), kHair));
  EXPECT_FALSE(Same(TopDown(host.pictures[0], x, y), kHair));
  // The composition of a GIF photo is no GIF picture.
  host.history.clear();
  doc->GetImage()->SetType(CXIMAGE_TYPE_GIF);
  doc->OnAddCustomerHistory();
  ASSERT_EQ(host.history.size(), 1u);
  EXPECT_NE(host.history[0].GetType(), CXIMAGE_TYPE_GIF);
}

TEST_F(HandOverTest, DeletingTheCustomerNeedsOneAndAsks) {
  doc->OnDeleteCustomer();
  EXPECT_EQ(Texts(), std::vector<std::string>{"No customer has been selected"});
  EXPECT_EQ(host.customerRefreshes, 0);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string base = dir.filePath(QStringLiteral("Customer")).toStdString();
  ASSERT_TRUE(pel::CreateEmptyCustomerDb(base + ".mdb"));
  // Declared after dir, so the store is destroyed before the temporary directory is removed.
  CCustomerStoreDB store;
  ASSERT_TRUE(store.Attach(base));
  CCustomerStoreNameSet set(&store);
  set.GetCustomerInfor().Name = "Ada";
  store.Store(set);
  // The name ID is read after Store and picks the stored set out of the snapshot.
  host.selected = store.GetSnapshot()->at(set.GetNameID());

  prompts.clear();
  prompts.push({pel::IDNO});
  doc->OnDeleteCustomer();
  EXPECT_EQ(store.GetSnapshot()->size(), 1u);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "The deleted customer can't be restored，do you really want to delete the selected customer?"});
  prompts.push({pel::IDYES});
  doc->OnDeleteCustomer();
  EXPECT_TRUE(store.GetSnapshot()->empty());
  EXPECT_EQ(host.customerRefreshes, 1);
}

TEST_F(HandOverTest, ThePhotoCommandsNeedAPhoto) {
  CProcessDoc* empty = design.New();
  ASSERT_NE(empty, nullptr);
  // The second value tells whether the command stays enabled without a photo. Deleting works on
  // the customer, so it does.
  const std::pair<UINT, bool> rows[] = {{ID_ADD_PHOTO_TO_HAIR_LIBRARY, false},
                                        {ID_CUSTOMER_ADD_PICTURE, false},
                                        {ID_CUSTOMER_ADD_HISTORY, false},
                                        {ID_CUSTOMER_DELETE, true}};
  for (const auto& [id, enabledWithout] : rows) {
    SCOPED_TRACE(id);
    CCmdUI withPhoto(id), without(id);
    // OnCmdMsg must report the update as handled; otherwise IsEnabled would only show the state
    // the CCmdUI started with.
    ASSERT_TRUE(doc->OnCmdMsg(id, CmdCode::Update, &withPhoto));
    ASSERT_TRUE(empty->OnCmdMsg(id, CmdCode::Update, &without));
    EXPECT_TRUE(withPhoto.IsEnabled());
    EXPECT_EQ(without.IsEnabled(), enabledWithout);
  }
}

}  // namespace
