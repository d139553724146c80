/*
 * Shows rows of text in columns built from one header string and sorts them when a header is
 * clicked. The header string is parsed into column definitions, which set the headings, widths and
 * alignments that later rows copy, so columns must exist before rows can be inserted. A header
 * click goes through the sort routine, which records the column and direction and reorders the
 * rows by comparing cell texts. The comparison sorts each text into a kind (empty, number, date,
 * other) at every call; nothing about a column's type is stored.
 */
#include "panels/videocap/ReportCtrl.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>

#include <algorithm>

namespace {

// Reads a decimal integer after leading blanks, as atoi does (0 when there is none).
int ReadInt(const QString& text) {
  int i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  // QChar::isDigit also accepts digits of other scripts, so the limit of 128 keeps only ASCII
  // ones, for which subtracting '0' gives the value.
  while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
    // Capping at 2^31 on each step keeps a long run of digits from overflowing. "99999999999"
    // stops at 2147483648 and is clamped below to 2147483647, while the same digits after "-" give
    // exactly INT32_MIN.
    value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), 1LL << 31);
    ++i;
  }
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The leading number of a text, as a floating-point conversion reads it.
double LeadingNumber(const QString& text) {
  // Conversion stops at the first character that does not fit, so "12+5", which IsNumberText
  // accepts, reads as 12, and a lone "+" reads as 0.
  const QByteArray bytes = text.toLatin1();
  return std::strtod(bytes.constData(), nullptr);
}

// A date as the user's locale writes one (short or long form, with or without time).
bool ReadDate(const QString& text, QDateTime& out) {
  const QLocale locale = QLocale::system();
  // The first form that matches wins, the user's locale before the fixed formats below. Within a
  // form the date with time is tried first; a date alone counts as midnight, so it sorts before
  // later times of that day. out is written only on success.
  for (QLocale::FormatType form : {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat}) {
    QDateTime dt = locale.toDateTime(text, form);
    if (dt.isValid()) return out = dt, true;
    QDate d = locale.toDate(text, form);
    if (d.isValid()) return out = QDateTime(d, QTime(0, 0)), true;
  }
  for (Qt::DateFormat form : {Qt::ISODate, Qt::RFC2822Date, Qt::TextDate}) {
    QDateTime dt = QDateTime::fromString(text, form);
    if (dt.isValid()) return out = dt, true;
  }
  return false;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

Qt::Alignment AlignmentOf(int format) {
  if (format == 1) return Qt::AlignHCenter | Qt::AlignVCenter;
  if (format == 2) return Qt::AlignRight | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// "Name,120;Size,2,60" gives Name with format 0 and width 120, then Size with format 2 and width
// 60. After a trailing ";" pos equals the text's length, the entry is empty and has no comma, and
// the loop ends there.
std::vector<CReportCtrl::ColumnDef> CReportCtrl::ParseColumnHeader(const QString& text) {
  std::vector<ColumnDef> columns;
  qsizetype pos = 0;
  while (pos <= text.size()) {
    qsizetype end = text.indexOf(u';', pos);
    const QString entry = text.mid(pos, end < 0 ? -1 : end - pos);
    const qsizetype comma = entry.indexOf(u',');
    if (comma < 0) break;
    ColumnDef def;
    def.heading = entry.left(comma);
    const qsizetype second = entry.indexOf(u',', comma + 1);
    if (second >= 0) {
      def.format = ReadInt(entry.mid(comma + 1, second - comma - 1));
      // ReadInt stops at the first non-digit, so anything after a third comma in the entry is
      // ignored.
      def.width = ReadInt(entry.mid(second + 1));
    } else {
      def.width = ReadInt(entry.mid(comma + 1));
    }
    def.width = std::max(def.width, 1);
    columns.push_back(def);
    if (end < 0) break;
    pos = end + 1;
  }
  return columns;
}

// A decimal point is not accepted, so "1.5" is no number here and KindOf goes on to try it as a
// date.
bool CReportCtrl::IsNumberText(const QString& text) {
  if (text.isEmpty()) return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'+') continue;
    if (c == u'-' && i == 0 && text.size() >= 2) continue;
    return false;
  }
  return true;
}

namespace {

// The kinds of cell text, in the order mixed kinds sort in.
enum class TextKind { Empty, Number, Date, Other };

// The number test comes before the date test, so a text of digits alone is never taken for a date.
// date is filled only when the result is Date.
TextKind KindOf(const QString& text, QDateTime& date) {
  if (text.isEmpty()) return TextKind::Empty;
  if (CReportCtrl::IsNumberText(text)) return TextKind::Number;
  if (ReadDate(text, date)) return TextKind::Date;
  return TextKind::Other;
}

}  // namespace

int CReportCtrl::CompareItems(QString first, QString second, bool ascending) {
  // Swapping the inputs reverses the order of kinds too: empty cells come first when ascending and
  // last when descending. Equal texts still give 0, which lets the stable sort keep their order in
  // both directions.
  if (!ascending) std::swap(first, second);
  first = first.trimmed();
  second = second.trimmed();
  QDateTime a, b;
  const TextKind ka = KindOf(first, a), kb = KindOf(second, b);
  // Texts of different kinds order by kind, so the order stays consistent
  // (a strict weak ordering) however the kinds mix in a column.
  if (ka != kb) return ka < kb ? -1 : 1;
  switch (ka) {
    case TextKind::Number: {
      const double x = LeadingNumber(first), y = LeadingNumber(second);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TextKind::Date:
      return a < b ? -1 : (a > b ? 1 : 0);
    case TextKind::Empty:
    case TextKind::Other:
      break;
  }
  // QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1. Two
  // empty texts end here as equal.
  return Sign(QString::compare(first, second, Qt::CaseSensitive));
}

CReportCtrl::CReportCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);  // full-row selection, always
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A QTreeWidget starts with one column; removing it lets SetColumnHeader put its first column at
  // index 0.
  setColumnCount(0);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  header()->setMinimumSectionSize(1);  // a column may be 1 pixel wide
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
}

// Columns are added after the existing ones, so a second call extends the list instead of
// replacing its header.
int CReportCtrl::SetColumnHeader(const QString& text) {
  for (const ColumnDef& def : ParseColumnHeader(text)) {
    const int column = columnCount();
    setColumnCount(column + 1);
    if (columnCount() != column + 1) return 0;
    QTreeWidgetItem* head = headerItem();
    head->setText(column, def.heading);
    head->setTextAlignment(column, AlignmentOf(def.format));
    setColumnWidth(column, def.width);
    // Rows keep a text for every column; the new column starts empty.
    for (int row = 0; row < topLevelItemCount(); ++row)
      topLevelItem(row)->setTextAlignment(column, AlignmentOf(def.format));
  }
  return 1;
}

// Texts beyond the last column are dropped, and a negative index inserts at the top. The row stays
// where it is put, even in a sorted list, until the next sort.
int CReportCtrl::InsertItem(int index, const std::vector<QString>& texts) {
  if (columnCount() == 0) return -1;
  auto* item = new QTreeWidgetItem;
  for (int column = 0; column < columnCount(); ++column) {
    item->setText(column, column < static_cast<int>(texts.size()) ? texts[column] : QString());
    item->setTextAlignment(column, Qt::Alignment(headerItem()->textAlignment(column)));
  }
  if (m_bCheckboxes) item->setCheckState(0, Qt::Unchecked);
  index = std::clamp(index, 0, topLevelItemCount());
  insertTopLevelItem(index, item);
  return indexOfTopLevelItem(item);
}

QString CReportCtrl::GetItemText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

bool CReportCtrl::SetItemData(int row, quint32 data) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return false;
  // The value is kept on the item itself under column 0, not by row number, which is why it
  // follows the row through a sort.
  item->setData(0, Qt::UserRole, data);
  return true;
}

// 0 is returned both for a row that does not exist and for one whose value was never set.
quint32 CReportCtrl::GetItemData(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(0, Qt::UserRole).toUInt() : 0;
}

int CReportCtrl::DeleteAllItems() {
  const int count = topLevelItemCount();
  clear();
  return count;
}

void CReportCtrl::SetGridLines(bool on) {
  m_bGridLines = on;
  // A style sheet for the items' borders also takes over their selected look:
  // the selected row is given the highlight with its own text colour, or its
  // text would stand in the highlighted-text colour on a pale background.
  setStyleSheet(on ? QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
                                    "QTreeView::item:selected { background: palette(highlight); "
                                    "color: palette(highlighted-text); }")
                   : QString());
}

void CReportCtrl::SetCheckboxes(bool on) {
  m_bCheckboxes = on;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    // Switching on again while boxes are shown unchecks every row. Switching off must clear the
    // role with an invalid value, because an item shows a box as long as it holds any check state.
    if (on)
      item->setCheckState(0, Qt::Unchecked);
    else
      item->setData(0, Qt::CheckStateRole, QVariant());
  }
}

int CReportCtrl::GetSelectedCount() const { return static_cast<int>(selectedItems().size()); }

// To walk the selection, start with -1 and pass each result back in until -1 is returned.
int CReportCtrl::GetNextSelectedItem(int start) const {
  for (int row = std::max(start + 1, 0); row < topLevelItemCount(); ++row)
    if (topLevelItem(row)->isSelected()) return row;
  return -1;
}

void CReportCtrl::SortByColumn(int column, bool ascending) {
  if (column < 0 || column >= columnCount()) return;
  // The state is recorded before the rows move, so the next click on this header finds the column
  // and reverses it.
  m_nSortColumn = column;
  m_bAscending = ascending;
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  // Equal rows keep their order.
  std::vector<QTreeWidgetItem*> rows;
  rows.reserve(topLevelItemCount());
  while (topLevelItemCount() > 0) rows.push_back(takeTopLevelItem(0));
  // The taken items belong to this function until addTopLevelItem hands them back. Row numbers
  // held from before the sort may then name other rows.
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return CompareItems(a->text(column), b->text(column), ascending) < 0;
  });
  for (QTreeWidgetItem* item : rows) addTopLevelItem(item);
  header()->viewport()->update();
}

// The sort column starts at -1, so the first click on a header sorts ascending. Clicks on columns
// 2, 2, 0, 2 give ascending, descending, ascending, ascending, since only the last sorted column's
// direction is remembered.
void CReportCtrl::OnColumnClick(int column) {
  if (column == m_nSortColumn)
    SortByColumn(column, !m_bAscending);
  else
    SortByColumn(column, true);
}
