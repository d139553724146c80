#pragma once
// The "Customer" page of the Tool Panel: a search form (find mode, search
// text, the grid of matching customers, the picture kind) over the thumbnail
// list of the selected customer's pictures or picture history.
//
// The selected customer is kept by its NameID, never by a grid position: a new
// search, an edit or another window's change of the store cannot make it point
// at somebody else. When the customer is no longer listed, none is selected.
#include "panels/customer/CustomerHost.h"

#include "panels/thumbs/ThumbLoader.h"
#include "store/CustomerStore.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QCache>
#include <QFont>
#include <QImage>
#include <QListView>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CxImage;
class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QTableView;
class CCustomerWnd;

namespace pel::customer {
// Where a picture of width x height lies in a 112 x 140 customer cell; an
// invalid picture (or one without width) gets a 108 x 108 box at (2, 16).
QRect CellBox(int width, int height, bool valid);
// The cell of a picture (null for none): a grey frame, the panel colour inside
// it, the picture stretched into its box.
QImage CustomerCell(const CxImage* picture);
// The cell of a picture kept as JPEG bytes (a customer picture column), decoded
// straight at the size of its box; the empty framed cell when the bytes cannot
// be decoded. Safe on any thread.
QImage CustomerCellFromJpeg(const std::vector<std::uint8_t>& jpeg);
inline constexpr int kCellWidth = 112;
inline constexpr int kCellHeight = 140;
}  // namespace pel::customer

// The pictures of the customer shown, one row per entry of the customer's
// list, by picture id. The cells are made by the loader and kept in a cache of
// bounded size by picture id: memory follows what is shown, never the length
// of the list, and a picture listed many times is made once.
class CCustomerThumbModel : public QAbstractListModel {
  Q_OBJECT
public:
  explicit CCustomerThumbModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Shows these picture ids; false (and nothing changed) when they are the ids shown.
  bool SetIds(std::vector<int> ids);
  int IdAt(int row) const;
  bool HasCell(int id) const { return m_cells.contains(id); }
  // Cell of row (its picture's cell once made, the empty framed cell before).
  QImage Cell(int row) const;
  // Takes cells made by the loader.
  void AddCells(std::vector<std::pair<int, QImage>>& cells);
  // Forgets every cell (the store's pictures may have changed).
  void ForgetCells();
  // Cells kept now, and cells received since the model was made.
  int CachedCount() const { return m_cells.count(); }
  int MadeCount() const { return m_made; }
  static constexpr int kCacheKilobytes = 48 * 1024;
  // Tests: a smaller cache.
  void SetCacheKilobytes(int kilobytes);

private:
  std::vector<int> m_ids;
  mutable QCache<int, QImage> m_cells{kCacheKilobytes};
  int m_made = 0;
};

class CCustomerThumbView : public QListView {
  Q_OBJECT
public:
  static constexpr int kSpacingX = 119;
  static constexpr int kSpacingY = 146;  // the cell height and a 6-pixel gap

  CCustomerThumbView(ICustomerPageHost* host, QWidget* parent = nullptr);
  ~CCustomerThumbView() override;
  void SetParentPage(CCustomerWnd* page) { m_pParent = page; }

  void OnInitialUpdate();
  // Shows the pictures (kind 0) or the picture history (kind 1) of customer.
  void SetCustomer(pel::CustomerSetPtr customer, int kind);
  // Lists the pictures of the customer shown at once (a list the same as the
  // one shown stays as it is) and has the loader make the cells in view.
  void FillThumbnails();
  // Picture index of the current kind; false when no customer is shown, for another
  // kind or a picture that cannot be read.
  bool GetPicture(int index, CxImage& image) const;
  // Stops the loader and forgets the cells made (before the store's file is replaced).
  void StopLoadThread();
  // Cells in view are still being made.
  bool IsLoading();
  // Rows whose cells the view wants now: those in view first, then a row of
  // cells above and below.
  std::pair<int, int> WantedRows();

  int count() const { return m_model->rowCount(); }
  int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
  void setCurrentRow(int row) { setCurrentIndex(m_model->index(row)); }
  CCustomerThumbModel* Model() const { return m_model; }

  void OnDblclk(int item);
  void OnOpen();    // 32879
  void OnDelete();  // 32880
  void OnSave();    // 33008
  // Opens every dropped local file through the host; false for data without
  // files and for thumbnails dragged inside the program.
  bool OnDropFiles(const QMimeData* mime);

  const pel::CustomerSetPtr& Customer() const { return m_pCustomer; }
  int Kind() const { return m_nKind; }
  int ClickedItem() const { return m_nClickedItem; }
  void SetClickedItem(int item) { m_nClickedItem = item; }

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // Asks the loader for the cells in view that are not made yet.
  void WantVisible();

  ICustomerPageHost* m_host;
  CCustomerWnd* m_pParent = nullptr;
  CCustomerThumbModel* m_model;
  pel::CustomerSetPtr m_pCustomer;
  int m_nKind = 0;
  int m_nClickedItem = -1;
  pel::ThumbLoader<QImage> m_loader;
  std::string m_loaderFile;  // the database file the running loader reads
  QTimer m_wantTimer;        // gathers the requests of one turn of the event loop
};

// The rows of the customer grid: one per matching customer, in the query's
// order; columns "Number" (NameID), "Name", "ShortCut", "MSN" (QQ). The grid
// reads the cells it shows, so a query of any size costs one reset.
class CCustomerGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void SetRows(std::vector<pel::CustomerSetPtr> rows);
  // The cell's text ("%d" for the number); empty outside the grid.
  QString Text(int row, int column) const;

private:
  std::vector<pel::CustomerSetPtr> m_rows;
};

class CCustomerFormView : public QWidget {
  Q_OBJECT
public:
  enum FindMode { kFindName = 0, kFindQQ = 1, kFindShortCut = 2 };

  CCustomerFormView(CCustomerWnd* page, ICustomerPageHost* host, QWidget* parent = nullptr);

  // Re-reads the matching customers (the store's order) for the find mode and
  // text; the selected customer stays selected while it is listed.
  void QueryCustomers();
  // Header "Number", "Name", "ShortCut", "MSN", one row per match.
  void FillGrid();
  // Runs the query; the selected customer, or null.
  pel::CustomerSetPtr GetSelectedCustomer();
  // Query, grid, and the picture list shows the selected customer.
  void RefreshCustomers();
  void OnFindChanged();
  void OnSelchangePicture();
  // gridRow counts the header as row 0 (so match gridRow - 1); the header
  // selects no customer.
  void OnGridClick(int gridRow);
  // The grid's highlight moved (mouse or keys): its row becomes the selected customer.
  void OnGridHighlight();
  // Edits the customer of gridRow in the customer dialog titled "顾客信息";
  // the page refreshes whatever the answer.
  void OnGridDblclk(int gridRow);
  void OnInitialUpdate();

  const std::vector<pel::CustomerSetPtr>& Matches() const { return m_matches; }
  // Index of the selected customer in Matches(), or -1.
  int SelectedRow() const { return m_nSelectedRow; }
  int SelectedNameID() const { return m_nSelectedNameID; }
  // Selects the customer of that NameID (-1: none) and refreshes.
  void SelectCustomer(int nameId);
  // Shows the pictures (0) or the history (1) of the selected customer.
  void SetPictureKind(int kind);
  // The form's height less the grid's; and the grid's height with its header
  // and rows rows.
  int HeightWithoutGrid() const;
  int GridHeightForRows(int rows) const;

  QComboBox* FindModeList() const { return m_comboFind; }
  QLineEdit* FindText() const { return m_editFind; }
  QTableView* Grid() const { return m_grid; }
  CCustomerGridModel* GridModel() const { return m_model; }
  QComboBox* PictureKindList() const { return m_comboPicture; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void SelectRow(int row);  // row of Matches(), -1 for none
  // The columns keep their captions whole; "Name" takes the width left over.
  void FitColumns();
  void ShowSelectedPictures();
  int PictureKind() const;

  CCustomerWnd* m_pPage;
  ICustomerPageHost* m_host;
  QComboBox* m_comboFind;
  QLineEdit* m_editFind;
  QTableView* m_grid;
  CCustomerGridModel* m_model;
  QComboBox* m_comboPicture;
  QLabel* m_labelPicture;
  std::vector<pel::CustomerSetPtr> m_matches;
  int m_nSelectedRow = -1;
  int m_nSelectedNameID = -1;
  // Names measured in the grid's font, for FitColumns: each keystroke lists
  // mostly names measured before, and measuring (shaping) them all again
  // would cost more than the query.
  std::unordered_map<std::string, int> m_nameWidths;
  QFont m_nameWidthsFont;
};

class CCustomerWnd : public QWidget {
  Q_OBJECT
public:
  explicit CCustomerWnd(ICustomerPageHost* host, QWidget* parent = nullptr);

  void ShowPictures(pel::CustomerSetPtr customer, int kind);
  pel::CustomerSetPtr GetSelectedCustomer();
  void RefreshCustomers();
  // After a picture was added to the selected customer: the list of that kind
  // (0 pictures, 1 history) shows, with the new picture, the last, selected.
  void ShowAddedPicture(int kind);

  CCustomerFormView* Form() const { return m_wndForm; }
  CCustomerThumbView* Thumbnails() const { return m_wndThumb; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  CCustomerThumbView* m_wndThumb;
  CCustomerFormView* m_wndForm;
};
