// The customer page: the query on every keystroke and per find mode, the grid,
// the selection kept by customer (never by row), the picture list and its
// cells, opening, saving and deleting pictures, editing a customer.
#include "tests/panels_customer/CustomerFixture.h"

#include "panels/customer/CustomerDialogs.h"
#include "panels/customer/CustomerWnd.h"

#include "framework/FileDrops.h"
#include "imagekit/CxImageQt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTest>

namespace {

using custtest::Person;

class CustomerPage : public custtest::CustomerStoreTest {
protected:
  void SetUp() override {
    CustomerStoreTest::SetUp();
    AddPeople({{"Anna Berg", "AB", "anna.b", 2, 1},
               {"Bruno Kalt", "BK", "bruno.k", 1, 0},
               {"Carla Anders", "CA", "carla", 0, 3},
               {"Dino Wirth", "DW", "dino.w", 0, 0}});
    page = std::make_unique<CCustomerWnd>(&host);
    page->resize(280, 600);
    page->show();
    form = page->Form();
    list = page->Thumbnails();
  }
  void TearDown() override {
    page.reset();
    pel::customer::SetDialogRunner(nullptr);
    CustomerStoreTest::TearDown();
  }
  std::vector<int> ShownIds() const {
    std::vector<int> ids;
    for (int r = 0; r < form->GridModel()->rowCount(); ++r) ids.push_back(form->GridModel()->Text(r, 0).toInt());
    return ids;
  }
  void Find(int mode, const QString& text) {
    form->FindModeList()->setCurrentIndex(mode);
    form->OnFindChanged();
    form->FindText()->setText(text);
  }

  std::unique_ptr<CCustomerWnd> page;
  CCustomerFormView* form = nullptr;
  CCustomerThumbView* list = nullptr;
};

TEST_F(CustomerPage, GridHasItsHeadersWidthsAndOneRowPerCustomer) {
  QTableView* grid = form->Grid();
  CCustomerGridModel* model = form->GridModel();
  ASSERT_EQ(model->columnCount(), 4);
  const char* headers[] = {"Number", "Name", "ShortCut", "MSN"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QLatin1String(headers[c]));
    EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c));  // captions whole
  }
  EXPECT_GE(grid->columnWidth(1), 70);
  // The columns fill the grid, and every name shows whole.
  int columns = 0;
  for (int c = 0; c < 4; ++c) columns += grid->columnWidth(c);
  EXPECT_GE(columns, grid->viewport()->width());
  for (int r = 0; r < model->rowCount(); ++r)
    EXPECT_LT(grid->fontMetrics().horizontalAdvance(model->Text(r, 1)) + 8, grid->columnWidth(1)) << r;
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_EQ(model->Text(1, 0), "2");
  EXPECT_EQ(model->Text(1, 1), "Bruno Kalt");
  EXPECT_EQ(model->Text(1, 2), "BK");
  EXPECT_EQ(model->Text(1, 3), "bruno.k");
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(form->FindModeList()->currentText(), "Name");
  EXPECT_EQ(form->PictureKindList()->currentText(), "Customer Picture");
}

// The names' widths are kept between keystrokes; a larger font measures
// them again, and they still show whole.
TEST_F(CustomerPage, NamesShowWholeAfterTheGridsFontGrows) {
  page->resize(600, 600);
  QTableView* grid = form->Grid();
  CCustomerGridModel* model = form->GridModel();
  Find(0, "");
  const int before = grid->columnWidth(1);
  QFont big = grid->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  grid->setFont(big);
  Find(0, "");
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_GT(grid->columnWidth(1), before);
  for (int r = 0; r < model->rowCount(); ++r)
    EXPECT_LT(grid->fontMetrics().horizontalAdvance(model->Text(r, 1)) + 8, grid->columnWidth(1)) << r;
}

TEST_F(CustomerPage, GridAndPicturesShareThePageHeight) {
  for (int height : {300, 450, 650, 900}) {
    SCOPED_TRACE(height);
    page->resize(280, height);
    const QRect grid = form->Grid()->geometry();
    const QRect kind = form->PictureKindList()->geometry();
    EXPECT_EQ(form->geometry(), QRect(0, 0, 280, list->geometry().top()));
    EXPECT_EQ(list->geometry().bottom(), height - 1);
    EXPECT_GT(kind.top(), grid.bottom());
    EXPECT_LE(kind.bottom(), form->height());
    // Never less than the header and three rows, nor than one row of pictures.
    EXPECT_GE(grid.height(), form->GridHeightForRows(3));
    EXPECT_GE(list->height(), CCustomerThumbView::kSpacingY);
    // Once both have room, about half each.
    if (height >= 450) EXPECT_NEAR(grid.height(), list->height(), 20);
  }
}

TEST_F(CustomerPage, EveryFindModeSearchesItsOwnFieldIgnoringCase) {
  struct Case {
    int mode;
    const char* text;
    std::vector<int> ids;
  } cases[] = {
      {CCustomerFormView::kFindName, "an", {1, 3}},       // Anna, Carla Anders
      {CCustomerFormView::kFindName, "ANNA", {1}},
      {CCustomerFormView::kFindQQ, "k", {2}},             // MSN column: bruno.k
      {CCustomerFormView::kFindQQ, "carla", {3}},
      {CCustomerFormView::kFindShortCut, "a", {1, 3}},    // AB, CA
      {CCustomerFormView::kFindShortCut, "w", {4}},
      {CCustomerFormView::kFindName, "", {1, 2, 3, 4}},
      {CCustomerFormView::kFindName, "nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.text);
    Find(c.mode, QString::fromLatin1(c.text));
    EXPECT_EQ(ShownIds(), c.ids);
  }
}

TEST_F(CustomerPage, EachKeystrokeRunsTheQueryAgain) {
  QLineEdit* edit = form->FindText();
  const std::pair<char, std::vector<int>> steps[] = {{'a', {1, 2, 3}}, {'n', {1, 3}}, {'n', {1}}, {'x', {}}};
  for (const auto& [key, ids] : steps) {
    SCOPED_TRACE(std::string(1, key));
    QTest::keyClick(edit, key);
    EXPECT_EQ(ShownIds(), ids);
  }
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(ShownIds(), std::vector<int>{1});
}

TEST_F(CustomerPage, ANewSearchKeepsTheSelectedCustomerNotTheRow) {
  form->OnGridClick(2);  // Bruno, the second row
  ASSERT_EQ(form->SelectedNameID(), 2);
  // "o" lists Bruno and Dino: Bruno moves to the first row, Dino takes the second.
  Find(CCustomerFormView::kFindName, QStringLiteral("o"));
  ASSERT_EQ(ShownIds(), (std::vector<int>{2, 4}));
  pel::CustomerSetPtr selected = page->GetSelectedCustomer();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->GetNameID(), 2);
  EXPECT_EQ(form->Grid()->currentIndex().row(), 0);
  // A search that no longer lists Bruno selects nobody, and stays so when he comes back.
  Find(CCustomerFormView::kFindName, QStringLiteral("anna"));
  EXPECT_FALSE(page->GetSelectedCustomer());
  EXPECT_FALSE(list->Customer());
  Find(CCustomerFormView::kFindName, QString());
  EXPECT_FALSE(page->GetSelectedCustomer());
}

TEST_F(CustomerPage, ClickingACustomerShowsItsPicturesAndTheHeaderNone) {
  form->OnGridClick(1);
  ASSERT_TRUE(list->Customer());
  EXPECT_EQ(list->Customer()->GetNameID(), 1);
  EXPECT_EQ(list->count(), 2);
  // Switching to the history shows the history pictures.
  form->PictureKindList()->setCurrentIndex(1);
  form->OnSelchangePicture();
  EXPECT_EQ(list->Kind(), 1);
  EXPECT_EQ(list->count(), 1);
  form->OnGridClick(3);
  EXPECT_EQ(list->count(), 3);
  // The header row selects no customer and empties the list.
  QTest::mouseClick(form->Grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(form->Grid()->columnViewportPosition(1) + 5, 5));
  EXPECT_EQ(form->SelectedNameID(), -1);
  EXPECT_FALSE(page->GetSelectedCustomer());
  EXPECT_EQ(list->count(), 0);
}

// The customer under the highlight is the selected one, whether a click or
// the keys moved the highlight: the pictures and GetSelectedCustomer (what
// "Add to History" files under) follow it.
TEST_F(CustomerPage, TheHighlightedCustomerIsTheSelectedOneAfterKeys) {
  QTableView* grid = form->Grid();
  const QRect anna = grid->visualRect(form->GridModel()->index(0, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, anna.center());
  ASSERT_EQ(form->SelectedNameID(), 1);
  ASSERT_EQ(list->count(), 2);
  struct Step {
    QKeyCombination key;
    int nameId;    // highlighted and selected after the key
    int pictures;  // that customer's pictures
  };
  const Step steps[] = {{Qt::Key_Down, 2, 1},
                        {Qt::Key_Down, 3, 0},
                        {Qt::ControlModifier | Qt::Key_End, 4, 0},
                        {Qt::Key_Up, 3, 0},
                        {Qt::ControlModifier | Qt::Key_Home, 1, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(QKeySequence(s.key).toString().toStdString() + " to " + std::to_string(s.nameId));
    QTest::keyClick(grid, s.key.key(), s.key.keyboardModifiers());
    const QModelIndexList highlighted = grid->selectionModel()->selectedRows();
    ASSERT_EQ(highlighted.size(), 1);
    EXPECT_EQ(form->GridModel()->Text(highlighted.front().row(), 0).toInt(), s.nameId);
    EXPECT_EQ(form->SelectedNameID(), s.nameId);
    pel::CustomerSetPtr selected = page->GetSelectedCustomer();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->GetNameID(), s.nameId);
    ASSERT_TRUE(list->Customer());
    EXPECT_EQ(list->Customer()->GetNameID(), s.nameId);
    EXPECT_EQ(list->count(), s.pictures);
  }
  // The highlight a search leaves (the same customer, on another row) is where
  // the keys go on from.
  QTest::keyClick(grid, Qt::Key_Down);  // Bruno
  Find(CCustomerFormView::kFindName, QStringLiteral("o"));  // Bruno, Dino
  ASSERT_EQ(ShownIds(), (std::vector<int>{2, 4}));
  ASSERT_EQ(grid->selectionModel()->selectedRows().value(0).row(), 0);
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(form->SelectedNameID(), 4);
  EXPECT_EQ(list->Customer()->GetNameID(), 4);
}

TEST_F(CustomerPage, AnEmptyStoreShowsOnlyTheHeader) {
  CCustomerLibCollection::Clear();
  page->RefreshCustomers();
  EXPECT_EQ(form->GridModel()->rowCount(), 0);
  EXPECT_EQ(form->GridModel()->columnCount(), 4);
  EXPECT_FALSE(page->GetSelectedCustomer());
}

TEST_F(CustomerPage, CellBoxesFollowThePicturesShape) {
  struct Case {
    int w, h;
    bool valid;
    QRect box;
  } cases[] = {
      {100, 400, true, QRect(39, 2, 34, 136)},  // tall: 136 high, centred
      {100, 100, true, QRect(2, 16, 108, 108)},  // square
      {200, 100, true, QRect(2, 43, 108, 54)},   // wide: 108 wide, centred
      {100, 126, true, QRect(2, 2, 107, 136)},   // just above the limit ratio
      {100, 125, true, QRect(2, 2, 108, 135)},   // just below it
      {0, 50, true, QRect(2, 16, 108, 108)},     // no width
      {0, 0, false, QRect(2, 16, 108, 108)},     // unreadable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(pel::customer::CellBox(c.w, c.h, c.valid), c.box);
  }
}

TEST_F(CustomerPage, ACellIsFramedAndShowsThePictureInItsBox) {
  const CxImage picture = custtest::Solid(100, 100, 200, 0, 0);
  const QImage cell = pel::customer::CustomerCell(&picture);
  ASSERT_EQ(cell.size(), QSize(112, 140));
  EXPECT_EQ(cell.pixelColor(0, 0), QColor(150, 150, 150));
  EXPECT_EQ(cell.pixelColor(111, 139), QColor(150, 150, 150));
  EXPECT_EQ(cell.pixelColor(5, 5), QColor(160, 190, 230));
  EXPECT_EQ(cell.pixelColor(56, 70), QColor(200, 0, 0));
  // An unreadable picture gets the empty framed cell.
  const QImage empty = pel::customer::CustomerCell(nullptr);
  EXPECT_EQ(empty.pixelColor(56, 70), QColor(160, 190, 230));
}

// The picture list of a customer whose list names the given picture ids.
class CustomerPictureList : public CustomerPage {
protected:
  // A customer "Many" (NameID 5) whose list is ids.
  void ShowList(const std::vector<int>& ids) {
    CCustomerStoreNameSet set(*Customer(1));
    set.SetNameID(-1);
    set.SetSymbolID(-1);
    CustomerInfor info;
    info.Name = "Many";
    info.PIC = pel::FormatIdList(ids);
    set.SetCustomerInfor(info);
    store->Store(set);
    Find(CCustomerFormView::kFindName, QStringLiteral("many"));
    form->OnGridClick(1);
  }
  // The ids of pictures stored as a customer's pictures: picture i's red is 10 * (i + 1).
  std::vector<int> StorePictures(int n) {
    AddPeople({{"Pictures", "P", "p", n, 0}});
    return pel::ParseIdList(store->GetSnapshot()->rbegin()->second->GetCustomerInfor().PIC);
  }
  bool WaitLoaded() {
    return QTest::qWaitFor([&] { return !list->IsLoading(); }, 20000);
  }
  // Red of the picture drawn in row's cell.
  int RedOf(int row) const { return list->Model()->Cell(row).pixelColor(56, 70).red(); }
  bool Empty(int row) const { return list->Model()->Cell(row).pixelColor(56, 70) == QColor(160, 190, 230); }
};

TEST_F(CustomerPictureList, ListsEveryEntryAtOnceAndMakesTheCellsInViewLater) {
  const std::vector<int> pictures = StorePictures(3);
  std::vector<int> ids;
  for (int i = 0; i < 500; ++i) ids.push_back(pictures[static_cast<std::size_t>(i % 3)]);
  ShowList(ids);
  // The list is there before a single picture was read.
  ASSERT_EQ(list->count(), 500);
  EXPECT_EQ(list->Model()->MadeCount(), 0);
  EXPECT_TRUE(Empty(0));
  ASSERT_TRUE(WaitLoaded());
  // The cells in view show their pictures; the picture listed 167 times was made once.
  for (int row : {0, 1, 2, 3}) {
    SCOPED_TRACE(row);
    EXPECT_NEAR(RedOf(row), 10 * (row % 3 + 1), 6);
  }
  EXPECT_EQ(list->Model()->MadeCount(), 3);
  EXPECT_EQ(list->Model()->CachedCount(), 3);
  EXPECT_NEAR(RedOf(499), 10 * (499 % 3 + 1), 6);
}

TEST_F(CustomerPictureList, OnlyCellsInViewAreMadeAndTheCacheStaysBounded) {
  const std::vector<int> pictures = StorePictures(120);
  ShowList(pictures);
  ASSERT_TRUE(WaitLoaded());
  const auto [first, last] = list->WantedRows();
  EXPECT_EQ(first, 0);
  EXPECT_LT(last, 40);
  EXPECT_EQ(list->Model()->MadeCount(), last - first + 1);
  // A cache of a few cells more than the view asks for: scrolling through the
  // list keeps no more, and what comes into view is made (again).
  const int kept = last - first + 3;
  list->Model()->SetCacheKilobytes(kept * 112 * 140 * 4 / 1024);
  for (int row : {60, 119, 0}) {
    SCOPED_TRACE(row);
    list->scrollTo(list->Model()->index(row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->IsLoading() && !Empty(row); }, 20000));
    EXPECT_NEAR(RedOf(row), (10 * (row + 1)) % 256, 6);
    EXPECT_LE(list->Model()->CachedCount(), kept);
  }
  EXPECT_LT(list->Model()->MadeCount(), 120);
}

TEST_F(CustomerPictureList, AnUnreadablePictureGetsTheEmptyFramedCell) {
  const std::vector<int> pictures = StorePictures(1);
  ShowList({pictures[0], 9999, -5});
  ASSERT_TRUE(WaitLoaded());
  EXPECT_NEAR(RedOf(0), 10, 6);
  EXPECT_TRUE(Empty(1));
  EXPECT_TRUE(Empty(2));
  EXPECT_EQ(list->Model()->Cell(1).pixelColor(0, 0), QColor(150, 150, 150));
}

TEST_F(CustomerPictureList, ASearchThatStillListsTheCustomerRemakesNothing) {
  const std::vector<int> pictures = StorePictures(4);
  ShowList(pictures);
  ASSERT_TRUE(WaitLoaded());
  list->setCurrentRow(2);
  const int made = list->Model()->MadeCount();
  ASSERT_EQ(made, 4);
  for (const char* text : {"man", "ma", "m", "many"}) {
    SCOPED_TRACE(text);
    form->FindText()->setText(QString::fromLatin1(text));
    EXPECT_FALSE(list->IsLoading());
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_NEAR(RedOf(3), 40, 6);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(list->Model()->MadeCount(), made);
  // Another customer with some of the same pictures: those are not made again.
  CCustomerStoreNameSet other(*Customer(5));
  other.GetCustomerInfor().Name = "Many more";
  other.GetCustomerInfor().PIC = pel::FormatIdList({pictures[3], pictures[0]});
  other.SetNameID(-1);
  other.SetSymbolID(-1);
  store->Store(other);
  form->FindText()->setText(QStringLiteral("many more"));
  form->OnGridClick(1);
  ASSERT_EQ(list->count(), 2);
  EXPECT_FALSE(list->IsLoading());
  EXPECT_NEAR(RedOf(0), 40, 6);
  EXPECT_EQ(list->Model()->MadeCount(), made);
}

TEST_F(CustomerPictureList, StoppingTheLoaderForgetsTheCellsAndTheyAreMadeAgain) {
  const std::vector<int> pictures = StorePictures(2);
  ShowList(pictures);
  ASSERT_TRUE(WaitLoaded());
  list->StopLoadThread();
  EXPECT_EQ(list->Model()->CachedCount(), 0);
  EXPECT_TRUE(Empty(0));
  page->RefreshCustomers();
  ASSERT_TRUE(WaitLoaded());
  EXPECT_NEAR(RedOf(1), 20, 6);
}

TEST_F(CustomerPage, DoubleClickingAPictureOpensACopyOfIt) {
  form->OnGridClick(1);
  ASSERT_EQ(list->count(), 2);
  list->OnDblclk(1);
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0].GetWidth(), 40u);
  EXPECT_NEAR(ToQImage(host.opened[0]).pixelColor(10, 10).red(), 20, 6);
  list->OnDblclk(-1);  // empty space
  EXPECT_EQ(host.opened.size(), 1u);
}

TEST_F(CustomerPage, DeletingAPictureAsksFirst) {
  form->OnGridClick(1);
  list->SetClickedItem(0);
  prompts.push({pel::IDNO});
  list->OnDelete();
  EXPECT_EQ(Customer(1)->GetCustomerImageNum(), 2);
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text, "删除以后不能恢复，真的要删除选中的图片吗？?");
  prompts.push({pel::IDYES});
  list->SetClickedItem(0);
  list->OnDelete();
  EXPECT_EQ(Customer(1)->GetCustomerImageNum(), 1);
  EXPECT_EQ(list->count(), 1);  // the page shows the store as it now is
}

TEST_F(CustomerPage, SavingReportsSuccessOnlyWhenThePictureWasWritten) {
  form->OnGridClick(1);
  list->SetClickedItem(0);
  host.savePath = dir.filePath(QStringLiteral("out.bmp"));
  list->OnSave();
  ASSERT_FALSE(prompts.records().empty());
  EXPECT_EQ(prompts.records().back().text, "保存成功");
  CxImage back;
  EXPECT_TRUE(back.Load(host.savePath.toStdString(), CXIMAGE_TYPE_BMP));
  prompts.clear();
  host.savePath = dir.filePath(QStringLiteral("no/such/folder/out.bmp"));
  list->OnSave();
  ASSERT_FALSE(prompts.records().empty());
  EXPECT_NE(prompts.records().back().text, "保存成功");
}

TEST_F(CustomerPage, EditingACustomerStoresTheDialogsRecordUnderTheSameNumber) {
  pel::customer::SetDialogRunner([](QDialog& dialog) {
    auto* d = qobject_cast<CDlgAddCustomer*>(&dialog);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("顾客信息"));
    EXPECT_EQ(d->m_editName->text(), QStringLiteral("Bruno Kalt"));
    d->m_editName->setText(QStringLiteral("Bruno Kaltenbach"));
    return d->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
  });
  form->OnGridDblclk(2);
  EXPECT_EQ(Customer(2)->GetCustomerInfor().Name, "Bruno Kaltenbach");
  EXPECT_EQ(store->GetSnapshot()->size(), 4u);
  EXPECT_EQ(form->GridModel()->Text(1, 1), "Bruno Kaltenbach");
}

TEST_F(CustomerPage, CancellingTheEditChangesNothingButRefreshes) {
  pel::customer::SetDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
  const CustomerInfor before = Customer(2)->GetCustomerInfor();
  // Another window changed the store meanwhile: the refresh shows it.
  CCustomerStoreNameSet other(*Customer(4));
  other.GetCustomerInfor().Name = "Dina Wirth";
  store->Store(other);
  form->OnGridDblclk(2);
  EXPECT_TRUE(host.stored.empty());
  EXPECT_EQ(Customer(2)->GetCustomerInfor(), before);
  EXPECT_EQ(form->GridModel()->Text(3, 1), "Dina Wirth");
}

TEST_F(CustomerPage, DroppedFilesOpenAndThumbnailDragsAreRefused) {
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
  EXPECT_TRUE(list->OnDropFiles(&files));
  ASSERT_EQ(host.dropped.size(), 1u);
  EXPECT_EQ(host.dropped[0], "/tmp/a.jpg");
  QMimeData inner;
  inner.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.jpg"))});
  inner.setData(QString::fromLatin1(pel::kThumbnailDragFormat), QByteArray("1"));
  EXPECT_FALSE(list->OnDropFiles(&inner));
  EXPECT_EQ(host.dropped.size(), 1u);
}

}  // namespace
