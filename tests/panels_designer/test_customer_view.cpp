// The customer-management window: one empty grid, columns sized with the window.
#include "panels/designer/CustomerView.h"

#include <QHeaderView>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Builds the customer view without the rest of the program and checks its grid, its column widths
// and the title of its document. The grid does not exist until the initial update runs, so each
// view test calls that before it touches the grid. From then on the grid follows the size of the
// view.
TEST(CustomerView, TheGridIsMadeOnceWithFiveColumnsAndAThousandRows) {
  CCustomerView view;
  EXPECT_EQ(view.GetGrid(), nullptr);
  view.resize(330, 200);
  view.OnInitialUpdate();
  QTableWidget* grid = view.GetGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columnCount(), 5);
  EXPECT_EQ(grid->rowCount() + 1, 1000);  // the header is the fixed row
  EXPECT_TRUE(grid->horizontalHeader()->isVisible() || !view.isVisible());
  EXPECT_FALSE(grid->verticalHeader()->isVisible());
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(grid->isSortingEnabled());
  EXPECT_TRUE(grid->dragEnabled());
  // Samples rows 0, 97, 194 and so on up to 970; a null item means that nothing was ever put in
  // the cell.
  for (int r = 0; r < grid->rowCount(); r += 97)
    for (int c = 0; c < 5; ++c) ASSERT_EQ(grid->item(r, c), nullptr);

  // A repeated initial update must keep the same grid, not put a second one over it.
  view.OnInitialUpdate();
  EXPECT_EQ(view.GetGrid(), grid);
  EXPECT_EQ(view.findChildren<QTableWidget*>().size(), 1);
}

TEST(CustomerView, ColumnsShareTheWidthLessThirtyOnlyWhenWiderThanThirty) {
  struct Case {
    int width;
    int expected;  // -1: the widths before stay
  };
  // Each width is (view width - 30) / 5 in whole numbers: 330 gives 60, 131 gives 101 / 5 = 20,
  // and 34 gives 0. At 30 or less the columns are left alone.
  const Case cases[] = {{330, 60}, {131, 20}, {34, 0}, {31, 0}, {30, -1}, {12, -1}, {0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Inside a window of its own, so no window manager limits its size.
    QWidget host;
    host.resize(600, 300);
    // The host is the parent and deletes the view at the end of each round.
    auto* viewPtr = new CCustomerView(&host);
    CCustomerView& view = *viewPtr;
    // A starting width of 530 gives columns of 100, a value no case computes, so columns left
    // unchanged can be told from resized ones.
    view.resize(530, 200);
    view.OnInitialUpdate();
    // Shown before the next resize, because Qt holds back the resize event of a hidden widget
    // until it is shown.
    host.show();
    QTableWidget* grid = view.GetGrid();
    ASSERT_EQ(grid->columnWidth(0), 100);
    view.resize(c.width, 150);
    EXPECT_EQ(grid->geometry(), QRect(0, 0, c.width, 150));
    for (int col = 0; col < 5; ++col) EXPECT_EQ(grid->columnWidth(col), c.expected < 0 ? 100 : c.expected) << col;
  }
}

TEST(CustomerView, ANewDocumentIsTitledCustomerManagement) {
  CCustomerDocument* doc = new CCustomerDocument;
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(doc->GetTitle(), QString::fromUtf8("客户管理"));
  delete doc;
}

}  // namespace
