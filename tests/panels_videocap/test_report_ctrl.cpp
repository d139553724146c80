// The report list: its column text, the type-guessing comparison and the sort.
#include "panels/videocap/ReportCtrl.h"

#include <QApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

namespace {

using Def = CReportCtrl::ColumnDef;

TEST(ReportCtrl, ParsesColumnTexts) {
  struct Case {
    const char* text;
    std::vector<Def> expected;
  };
  // An entry is a heading, an optional alignment number and a width; with two parts the alignment
  // is 0. An alignment of 7 is kept as it stands. Parsing stops at the first entry without a
  // comma, so the valid "y,20" behind it is lost too.
  const Case cases[] = {
      {"a,50;b,2,80", {{"a", 0, 50}, {"b", 2, 80}}},
      {"编号,50; 任务描述,400", {{"编号", 0, 50}, {" 任务描述", 0, 400}}},  // blanks stay in the heading
      {"c,1, 30", {{"c", 1, 30}}},                                          // centred; blank before a number
      {"z,0;w,-5", {{"z", 0, 1}, {"w", 0, 1}}},                             // widths below 1 become 1
      {"x,7,20;no comma;y,20", {{"x", 7, 20}}},                             // an entry without "," ends it
      {"", {}},
      {"solo", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CReportCtrl::ParseColumnHeader(QString::fromUtf8(c.text)), c.expected);
  }
}

TEST(ReportCtrl, SetsColumnsWithTheirAlignmentAndWidth) {
  CReportCtrl list;
  // The result is 1 although three columns are set, so it is not a column count.
  EXPECT_EQ(list.SetColumnHeader(QStringLiteral("a,50;b,2,80;c,1,0")), 1);
  ASSERT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("b"));
  EXPECT_EQ(list.columnWidth(0), 50);
  EXPECT_EQ(list.columnWidth(1), 80);
  EXPECT_EQ(list.columnWidth(2), 1);
  // Tests a single flag, since the alignment value may carry a vertical one as well. Number 2 in
  // the column text means right, 1 means centred.
  EXPECT_TRUE(Qt::Alignment(list.headerItem()->textAlignment(1)) & Qt::AlignRight);
  EXPECT_TRUE(Qt::Alignment(list.headerItem()->textAlignment(2)) & Qt::AlignHCenter);
}

TEST(ReportCtrl, NumberRule) {
  // The rows show that a plus passes anywhere, even alone, while a minus passes only in front and
  // with something valid after it. A text that counts as a number need not be a well-formed
  // integer, as "1+2" shows.
  const std::pair<const char*, bool> cases[] = {
      {"10", true},  {"-5", true},  {"+5", true}, {"5+", true},  {"1+2", true}, {"-", false},
      {"5-", false}, {"1.5", false}, {"", false}, {"a1", false}, {"+", true},   {"--1", false},
  };
  for (auto [text, number] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CReportCtrl::IsNumberText(QString::fromLatin1(text)), number);
  }
}

TEST(ReportCtrl, ComparesByTheKindOfTheFirstText) {
  struct Case {
    const char *a, *b;
    bool ascending;
    int expected;
  };
  // The kinds rank empty, number, date, word, and values are compared within a kind: 9 comes
  // before 10, though as text it would come after. Blanks around a text are dropped first, so " "
  // ties with "". Words go by character code, which puts "B" before "a". Descending order flips
  // the sign, also between kinds.
  const Case cases[] = {
      {"9", "10", true, -1},   {"100", "10", true, 1},   {" 7 ", "7", true, 0},  // trimmed numbers
      {"B", "a", true, -1},    {"a", "b", true, -1},     {"b", "B", true, 1},    // case-sensitive
      {"", "5", true, -1},     {"5", "", true, 1},                               // empty: plain
      {"9", "10", false, 1},                                                     // descending swaps
      {"2020-01-02", "2019-12-31", true, 1},                                     // dates
      {"2020-01-02", "zebra", true, -1},                                         // date before word
      {"5", "abc", true, -1},  {"abc", "10", true, 1},   {"10", "2020-01-02", true, -1},  // mixed: by kind
      {"", " ", true, 0},      {"5", "abc", false, 1},                                     // descending too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CReportCtrl::CompareItems(QString::fromLatin1(c.a), QString::fromLatin1(c.b), c.ascending), c.expected);
  }
}

// Reads one column from top to bottom in the order the rows now have, which is how the sort tests
// see the result.
QStringList Column(const CReportCtrl& list, int column) {
  QStringList out;
  for (int i = 0; i < list.GetItemCount(); ++i) out << list.GetItemText(i, column);
  return out;
}

TEST(ReportCtrl, HeaderClicksSortAndReverse) {
  CReportCtrl list;
  list.SetColumnHeader(QStringLiteral("n,40;t,40"));
  const char* rows[][2] = {{"10", "b"}, {"9", "B"}, {"100", "a"}};
  // The index 1000 is far past the end, yet the row is still added.
  for (auto& r : rows) list.InsertItem(1000, {QString::fromLatin1(r[0]), QString::fromLatin1(r[1])});
  EXPECT_EQ(list.InsertItem(0, {QStringLiteral("x")}), 0);  // a missing text is empty
  EXPECT_EQ(list.GetItemText(0, 1), QString());
  // Starts over, so that the "x" row does not take part in the sorts below.
  list.DeleteAllItems();
  for (auto& r : rows) list.InsertItem(1000, {QString::fromLatin1(r[0]), QString::fromLatin1(r[1])});

  list.OnColumnClick(0);
  // By value; sorted as text, the column would read 10, 100, 9.
  EXPECT_EQ(Column(list, 0), (QStringList{"9", "10", "100"}));
  EXPECT_EQ(list.header()->sortIndicatorSection(), 0);
  list.OnColumnClick(0);
  EXPECT_EQ(Column(list, 0), (QStringList{"100", "10", "9"}));
  list.OnColumnClick(0);
  EXPECT_EQ(Column(list, 0), (QStringList{"9", "10", "100"}));
  list.OnColumnClick(1);
  // A newly clicked column starts ascending. Column 0 was ascending just before, so merely
  // flipping the direction would have given b, a, B.
  EXPECT_EQ(Column(list, 1), (QStringList{"B", "a", "b"}));
  EXPECT_TRUE(list.IsSortAscending());
  list.SortByColumn(5, true);  // outside the columns: ignored
  EXPECT_EQ(list.GetSortColumn(), 1);
}

TEST(ReportCtrl, SelectionQueries) {
  CReportCtrl list;
  list.SetColumnHeader(QStringLiteral("n,40"));
  for (int i = 0; i < 4; ++i) list.InsertItem(i, {QString::number(i)});
  list.topLevelItem(1)->setSelected(true);
  list.topLevelItem(3)->setSelected(true);
  EXPECT_EQ(list.GetSelectedCount(), 2);
  // The search begins after the given row, so -1 starts at the top, and an answer of -1 ends it.
  // Passing each answer back in visits the selected rows 1 and 3 in turn.
  EXPECT_EQ(list.GetNextSelectedItem(-1), 1);
  EXPECT_EQ(list.GetNextSelectedItem(1), 3);
  EXPECT_EQ(list.GetNextSelectedItem(3), -1);
  EXPECT_EQ(list.DeleteAllItems(), 4);
}

// The sort's comparison must be a strict weak ordering however the kinds mix,
// in both directions: antisymmetric, transitive, and with transitive ties.
TEST(ReportCtrl, MixedKindsCompareAsAStrictWeakOrdering) {
  // Holds several texts of each kind, among them the odd numbers "+" and "1+1" and the tie of ""
  // with " ".
  const char* pool[] = {"10", "9", "-3", "+", "abc", "B", "", " ", "2021-03-04", "2019-12-31", "x9", "1+1", "5"};
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    const auto cmp = [&](const char* a, const char* b) {
      return CReportCtrl::CompareItems(QString::fromLatin1(a), QString::fromLatin1(b), ascending);
    };
    for (const char* a : pool)
      for (const char* b : pool) {
        // With a and b the same text this also demands 0, since no other value equals its own
        // negative.
        ASSERT_EQ(cmp(a, b), -cmp(b, a)) << a << " / " << b;
        for (const char* c : pool) {
          // Ranking by kind is what prevents cycles. If numbers went by value but mixed pairs by
          // text, 9 < 10, "10" < "1x" and "1x" < "9" would form a ring, and a sort could not rely
          // on such a comparison.
          if (cmp(a, b) < 0 && cmp(b, c) < 0) {
            ASSERT_LT(cmp(a, c), 0) << a << " < " << b << " < " << c;
          }
          // Ties must carry over too, or equal rows could not be treated as one group.
          if (cmp(a, b) == 0 && cmp(b, c) == 0) {
            ASSERT_EQ(cmp(a, c), 0) << a << " = " << b << " = " << c;
          }
        }
      }
  }
  CReportCtrl list;
  list.SetColumnHeader(QStringLiteral("t,40"));
  const char* rows[] = {"abc", "10", "", "2021-03-04", "9", "B"};
  for (int i = 0; i < 6; ++i) list.InsertItem(i, {QString::fromLatin1(rows[i])});
  list.SortByColumn(0, true);
  // The same ranking seen through the list: empty, numbers by value, date, then words with the
  // capital first.
  EXPECT_EQ(Column(list, 0), (QStringList{"", "9", "10", "2021-03-04", "B", "abc"}));
}

// A column of texts of every kind sorts without losing a row.
TEST(ReportCtrl, SortsRandomMixedTextsWithoutLosingRows) {
  // The fixed seed yields the same rows on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const char* pool[] = {"10", "9", "-3", "+", "abc", "B", "", " ", "2021-03-04", "3/4/21", "x9", "1+1", "é"};
  CReportCtrl list;
  list.SetColumnHeader(QStringLiteral("t,40"));
  QStringList inserted;
  // 400 rows drawn from 13 texts give many equal ones, which puts the handling of ties to work.
  for (int i = 0; i < 400; ++i) {
    const QString t = QString::fromUtf8(pool[rng() % std::size(pool)]);
    inserted << t;
    list.InsertItem(i, {t});
  }
  // Four clicks on one column sort it ascending and descending twice, each time from the order
  // left by the last.
  for (int round = 0; round < 4; ++round) list.OnColumnClick(0);
  QStringList after = Column(list, 0);
  // Both lists are brought into the same plain order, so the comparison covers which texts are
  // there and how often, not how the list sorted them.
  after.sort();
  inserted.sort();
  EXPECT_EQ(after, inserted);
}

// A selected row reads: the highlight behind it and its text in the
// highlighted-text colour, with grid lines and without.
TEST(ReportCtrl, TheSelectedRowsTextStandsOutOnTheHighlight) {
  for (bool grid : {true, false}) {
    SCOPED_TRACE(grid ? "grid lines" : "no grid lines");
    CReportCtrl list;
    list.SetColumnHeader(QStringLiteral("编号,50; 任务描述,400"));
    list.SetGridLines(grid);
    // A run of wide letters gives the cell plenty of text pixels to find.
    list.InsertItem(0, {QStringLiteral("1"), QStringLiteral("WWWWWWWWWWWWWWWWWWWW")});
    list.InsertItem(1, {QStringLiteral("2"), QStringLiteral("WWWWWWWWWWWWWWWWWWWW")});
    list.resize(460, 120);
    list.show();
    // The colours are compared with the palette's Active group, so the list is shown and given the
    // focus before it is painted.
    list.setFocus();
    list.topLevelItem(0)->setSelected(true);
    QApplication::processEvents();
    const QImage shot = list.viewport()->grab().toImage();
    // The second column of the selected row, drawn in by 2 pixels so that grid lines and cell
    // edges stay out of the count.
    const QRect cell = list.visualRect(list.model()->index(0, 1)).adjusted(2, 2, -2, -2);
    ASSERT_FALSE(cell.isEmpty());
    // The colour most of the cell has is its background; the one farthest from it, its text.
    std::map<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) ++counts[shot.pixel(x, y)];
    const QColor back(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                      })->first);
    const QPalette& pal = list.palette();
    EXPECT_EQ(back.name().toStdString(), pal.color(QPalette::Active, QPalette::Highlight).name().toStdString());
    int contrast = 0;
    for (const auto& [rgb, n] : counts) contrast = std::max(contrast, std::abs(qGray(rgb) - back.lightness()));
    const QColor text = pal.color(QPalette::Active, QPalette::HighlightedText);
    // Smoothed glyph edges blend text and background, so half of the full difference in lightness
    // is enough. Text left in a colour close to the highlight would stay below that.
    EXPECT_GE(contrast, std::abs(text.lightness() - back.lightness()) / 2) << "the text hardly differs from its background";
  }
}

}  // namespace
