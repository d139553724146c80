#pragma once
// CHairResultThumbView: the result thumbnails, 90 x 80 cells made from the
// result files.
//
// A cell costs what a thumbnail costs: only what the cell shows is read from
// its file (the rows of a BMP that the cell samples, a JPEG decoded scaled
// down). Cells already made are kept with the state of their file (size,
// times, inode) and are not made again while the file is unchanged, so a
// reload after a result was added makes the new result's cell only.
//
// Loader contract: the first load runs on the UI thread; every later one goes
// through the shared thumbnail loader (panels/thumbs), whose restart stops the
// running load (waiting at most 5000 ms), so only the newest load fills the
// list. Known cells show at once; the loader looks at each file and makes the
// cells of new and changed files only, which reach the list in batches.
#include <QIcon>
#include <QImage>
#include <QListView>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "panels/result/HairResultFolder.h"
#include "panels/thumbs/ThumbLoader.h"
#include "printing/PrintImageList.h"

class IResultBarHost;
class QMimeData;
class QStandardItemModel;

namespace resultbar {
inline constexpr int kCellWidth = 90;
inline constexpr int kCellHeight = 80;
// A cell without picture: the frame and the white inside.
QImage MakeBlankCell();
// Where the picture of a width x height result lies in its cell (tall: 76
// high, centred across; wide: 86 wide, centred down); at least 1 x 1.
QRect CellBox(int width, int height);
// The cell of a picture: a 2-pixel RGB(150,150,150) frame, white inside, the
// picture stretched (nearest pixel) into its box. Null for an invalid picture.
QImage MakeResultCell(const QImage& picture);
// The cell of a result file, its picture read at the box's size (each pixel
// the file's pixel under its centre). Null when the file cannot be read
// (damaged, truncated, gone): its cell stays blank.
QImage LoadResultCell(const QString& path);

// The state of a file a cell was made from: a file with another state gets
// its cell made again. Equal stamps of a file that is not there (invalid)
// count as unchanged too.
struct FileStamp {
  bool exists = false;
  qint64 size = 0;
  qint64 modifiedNs = 0, changedNs = 0;
  quint64 inode = 0, device = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path);
}  // namespace resultbar

class CHairResultThumbView : public QListView {
  Q_OBJECT
public:
  // folder: the results folder, scanned at once.
  CHairResultThumbView(IResultBarHost* host, const QString& folder, QWidget* parent = nullptr);
  ~CHairResultThumbView() override;

  CHairResultFolder& Folder() { return m_folder; }
  // Registers drops, sets up the cells and runs the first load on this thread.
  void OnInitialUpdate();
  // Stops a running load (waiting at most 5000 ms) and starts a new one.
  void StartLoadThread();
  // Waits until the current load has finished and its cells arrived (tests).
  bool WaitForLoader(int ms);
  bool IsLoading() const;
  // Makes a result's cell from its file (default resultbar::LoadResultCell;
  // null: a blank cell). Called on the loader's threads as well as on this
  // one: tests count with it the files that are read.
  using CellReader = std::function<QImage(const QString& path)>;
  void SetCellReader(CellReader reader);

  // Mode 1 and every path, in order.
  void GetAllPaths(tagPRINT_IMAGE_LIST& list) const;
  void PrintAllResults();
  void PreviewAllResults();

  // The item the context menu and the toolbar act on (-1: none).
  int GetClickedItem() const { return m_clickedItem; }
  void SetClickedItem(int item) { m_clickedItem = item; }
  void OnOpen();
  void OnSave();
  void OnDelete();
  // Opens every dropped local file as a picture, in order.
  void OpenDroppedFiles(const QMimeData& data);
  // The image of cell i (null before its picture arrived).
  QImage GetCellImage(int index) const;
  int GetItemCount() const;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // A cell and the state of the file it was made from.
  struct MadeCell {
    resultbar::FileStamp stamp;
    QImage cell;  // null: the file could not be read
    QIcon icon;   // the cell as the list shows it, made on the UI thread
  };
  using Loader = pel::ThumbLoader<MadeCell>;
  // Makes, for the loaders, the cell of path i when its file differs from
  // known[i] (a file without known cell always differs).
  static Loader::MakeFactory CellMaker(const QStringList& paths,
                                       const std::shared_ptr<const std::vector<std::optional<resultbar::FileStamp>>>& known,
                                       const std::shared_ptr<const CellReader>& reader);
  void ResetItems(int count);
  // Shows cell i (a null cell: blank) and keeps it as the cell of path.
  void TakeCell(int index, const QString& path, MadeCell&& made);
  void ShowCell(int index, const MadeCell& made);
  void OpenItem(int index);

  IResultBarHost* m_host;
  CHairResultFolder m_folder;
  QStandardItemModel* m_model;
  QIcon m_blank;  // the cell without picture
  std::shared_ptr<const CellReader> m_reader;
  // Cells made, by path (UI thread only); paths no longer listed are dropped
  // at each load.
  QHash<QString, MadeCell> m_known;
  Loader m_loader;
  int m_clickedItem = -1;
};
