#pragma once
// CReportCtrl: a report-style list whose columns come from one text
// ("heading,width; heading,format,width"), whose rows are lists of texts, and
// which sorts itself by a column when its header is clicked, guessing per
// column whether the texts are numbers, dates or plain text.
#include <QString>
#include <QTreeWidget>

#include <vector>

class CReportCtrl : public QTreeWidget {
public:
  // One column of a header text: heading, alignment (0 left, 1 centred, 2 right) and width (at least 1).
  struct ColumnDef {
    QString heading;
    int format = 0;
    int width = 1;
    bool operator==(const ColumnDef&) const = default;
  };
  // Parses a header text. Entries are separated by ";"; an entry is "heading,width" or
  // "heading,format,width". An entry without "," ends the parsing. Blanks around a heading
  // stay part of it; numbers skip leading blanks. A width below 1 becomes 1.
  static std::vector<ColumnDef> ParseColumnHeader(const QString& text);
  // True when text is a number: not empty, every character a digit, except that "-" may stand
  // first in a text of two or more characters and "+" may stand anywhere.
  static bool IsNumberText(const QString& text);
  // Compares two cell texts of one column as the sort does: -1, 0 or 1. Both are trimmed.
  // Numbers compare as numbers, dates as dates, empty and other texts plainly (case-sensitive);
  // texts of different kinds order by kind: empty, number, date, other. Descending order
  // swaps the two texts.
  static int CompareItems(QString first, QString second, bool ascending = true);

  explicit CReportCtrl(QWidget* parent = nullptr);

  // Appends the columns of text; 1, or 0 when a column could not be added (those before it stay).
  int SetColumnHeader(const QString& text);
  int GetColumnCount() const { return columnCount(); }
  // Inserts a row at index (beyond the end appends); missing texts are empty.
  // The new row's index, or -1.
  int InsertItem(int index, const std::vector<QString>& texts);
  QString GetItemText(int row, int column) const;
  // The row's user value, which moves with the row when it is sorted (0 for a new row).
  bool SetItemData(int row, quint32 data);
  quint32 GetItemData(int row) const;
  int GetItemCount() const { return topLevelItemCount(); }
  // Removes every row; the number removed.
  int DeleteAllItems();
  void SetGridLines(bool on);
  bool HasGridLines() const { return m_bGridLines; }
  void SetCheckboxes(bool on);
  bool HasCheckboxes() const { return m_bCheckboxes; }
  int GetSelectedCount() const;
  // The first selected row after start (from row 0 when start is negative), or -1.
  int GetNextSelectedItem(int start) const;
  // Sorts by column (ignored outside the columns) and shows the arrow in its header.
  void SortByColumn(int column, bool ascending);
  int GetSortColumn() const { return m_nSortColumn; }
  bool IsSortAscending() const { return m_bAscending; }
  // A click on a column header: another column sorts ascending, the sorted one reverses.
  void OnColumnClick(int column);

private:
  int m_nSortColumn = -1;
  bool m_bAscending = true;
  bool m_bGridLines = false;
  bool m_bCheckboxes = false;
};
