#pragma once
// The hairstyle thumbnails of the hair-library page: an icon-mode list of
// 112 x 140 cells over a model of thumbnails, filled by a loader that reads and
// decodes them through its own database connections and hands them to the UI
// thread in batches; a cell is drawn only when it is painted. The try-on on a
// double click, automatic browsing and deleting a hairstyle.
#include "panels/hairlib/HairLibHost.h"
#include "panels/hairlib/HairPictures.h"
#include "panels/thumbs/ThumbLoader.h"

#include "store/LibraryStore.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CxImage;
class QMimeData;
class QThread;

// A thumbnail that the loader hands over: its position in the list and its
// picture.
struct CHairThumbEntry {
  int position = -1;
  pel::hair::CellPicture picture;
};

// One thumbnail picture per hairstyle; thumbnails of a stale load are dropped.
// The cells are drawn by CHairThumbDelegate from these pictures.
class CHairThumbModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // n empty cells for the load of that generation.
  void Reset(int n, quint64 generation);
  // Thumbnails of the load of that generation (other generations are
  // ignored), announced as one change of the rows they span.
  void SetCells(quint64 generation, const QList<CHairThumbEntry>& batch);
  void SetCell(quint64 generation, int i, const pel::hair::CellPicture& picture);
  quint64 Generation() const { return m_generation; }
  // How many cells got their thumbnail in the current load.
  int FilledCount() const { return m_filled; }
  bool IsFilled(int i) const { return i >= 0 && i < static_cast<int>(m_pictures.size()) && !Picture(i).IsNull(); }
  // The thumbnail of cell i (null while it is empty or outside the list).
  const pel::hair::CellPicture& Picture(int i) const;
  // The pixels of thumbnail i ready to draw; thumbnails kept as bytes are
  // decoded on first need and stay decoded while they are among the last
  // kDrawnCells drawn.
  QImage DrawnPicture(int i) const;
  // Cell i as it is drawn, unselected.
  QImage Cell(int i) const;
  static constexpr int kDrawnCells = 256;

private:
  bool Store(int i, const pel::hair::CellPicture& picture);

  std::vector<pel::hair::CellPicture> m_pictures;
  mutable QCache<int, QImage> m_drawn{kDrawnCells};
  quint64 m_generation = 0;
  int m_filled = 0;
};

// Draws a hair cell from its thumbnail, and the selection and focus over it.
class CHairThumbDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Where the cell of an item drawn in rect lies.
  static QRect CellRect(const QRect& rect);
};

class CHairThumbViewerView : public QListView {
  Q_OBJECT
public:
  static constexpr int kAutoTimerId = 201;
  static constexpr int kAutoPeriodMs = 2000;
  static constexpr int kLoaderWaitMs = pel::kThumbLoaderWaitMs;

  CHairThumbViewerView(IHairLibraryHost* host, QWidget* parent = nullptr);
  ~CHairThumbViewerView() override;

  // The first load, on the UI thread (start-up; the splash shows the progress),
  // then timer 201 starts.
  void OnInitialUpdate(const std::vector<pel::LibrarySetPtr>& pageList);
  // Shows pageList: cancels a running loader (waiting at most 5000 ms) and
  // starts a new one on its own thread.
  void RefreshThumbnails(const std::vector<pel::LibrarySetPtr>& pageList);
  void StopLoadThread();
  // Is a loader thread still running.
  bool IsLoading() const;
  // Waits (events running) until the list has every thumbnail of its load;
  // false when the time ran out first.
  bool WaitLoaded(int timeoutMs) { return m_loader.WaitUntilLoaded(timeoutMs); }

  // The hairstyles the list shows, in list order.
  const std::vector<pel::LibrarySetPtr>& Shown() const { return m_shown; }
  CHairThumbModel* Model() const { return m_model; }

  // Picture loaders by position in the list; false outside it or for a missing
  // or undecodable column (the picture is then left invalid).
  bool LoadHairImage(int position, CxImage& image, int* hairGender = nullptr) const;
  bool LoadSmallImage(int position, CxImage& image) const;
  bool LoadLeftImage(int position, CxImage& image) const;
  bool LoadBackImage(int position, CxImage& image) const;
  // The haircut-procedure file of item position; empty when it has none, and
  // also when its name is absolute or leads out of the Process folder (through
  // ".." or a link), with the reason in *refused.
  std::string GetProcessFilePath(int position, std::string* refused = nullptr) const;

  // Try-on of item k (-1 for empty space). A hairstyle whose picture cannot be
  // read is marked unreadable in the list and named in one message.
  void OnDblclk(int k);
  // Automatic browsing step (id 201) while the host's "Auto Hair" is on.
  void OnTimer(int id);
  // Command "Delete" on the clicked item.
  void OnDeleteHair();
  // Opens every dropped local file through the host; false (and nothing
  // opened) for data without files or for thumbnails dragged inside the program.
  bool OnDropFiles(const QMimeData* mime);
  void SetClickedItem(int i) { m_clicked = i; }
  int ClickedItem() const { return m_clicked; }
  int AutoIndex() const { return m_autoIndex; }
  QTimer& AutoTimer() { return m_autoTimer; }

  // Tests: a pause per hairstyle in the loader, to make restarts observable.
  static void SetLoaderDelayForTest(std::chrono::milliseconds delay);
  // Measurements: how many threads decode a load (0: the default, one per
  // core but one, at most four).
  static void SetLoaderThreadsForTest(int threads);
  // A loader hands its first thumbnail over at once, then the thumbnails
  // gathered over this many milliseconds at a time.
  static constexpr int kHandOverMs = pel::kThumbHandOverMs;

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

private:
  using Loader = pel::ThumbLoader<pel::hair::CellPicture>;
  // Each loader thread reads through read-only connections of its own (one
  // per library file), opened on that thread.
  static Loader::MakeFactory MakeThumbnails(std::vector<pel::LibrarySetPtr> sets);
  quint64 PrepareJob(const std::vector<pel::LibrarySetPtr>& pageList);
  enum class TryOn { Applied, Unreadable, Refused };
  // Tries item k on; on success the portrait carries it (m_worn).
  TryOn ApplyPosition(int k);
  void SendSideAndBack(int k);
  // A try-on that did not happen: the selection goes back to the hairstyle
  // the portrait carries (none when this list does not show it).
  void ShowWorn();
  const CLibraryStoreNameSet* SetAt(int position) const;

  IHairLibraryHost* m_host;
  CHairThumbModel* m_model;
  std::vector<pel::LibrarySetPtr> m_shown;
  Loader m_loader;
  quint64 m_nextGeneration = 1;
  QTimer m_autoTimer;
  int m_autoIndex = 0;
  int m_clicked = -1;
  pel::LibrarySetPtr m_worn;  // the hairstyle this list last put on the portrait
};
