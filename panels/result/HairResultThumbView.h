#pragma once
// CHairResultThumbView: the result thumbnails, 90 x 80 cells filled by a
// loader thread from the result folder.
//
// Loader contract: each load is a job with its own cancel flag and a
// generation number; a restart cancels the old job, waits for it at most
// 5000 ms and starts a new job, so the new loader never sees the old cancel
// request. Cells travel to the UI thread by queued calls and cells of an old
// generation are dropped: only the newest loader fills the list. The loader
// never touches a widget and never waits for the UI thread.
#include <QImage>
#include <QListView>

#include <atomic>
#include <functional>
#include <memory>

#include "panels/result/HairResultFolder.h"
#include "printing/PrintImageList.h"

class IResultBarHost;
class QMimeData;
class QStandardItemModel;
class QThread;

namespace resultbar {
inline constexpr int kCellWidth = 90;
inline constexpr int kCellHeight = 80;
// A cell without picture: the frame and the white inside.
QImage MakeBlankCell();
// The cell of a picture: a 2-pixel RGB(150,150,150) frame, white inside, the
// picture stretched into its fitted box (tall: 76 high, centred horizontally;
// wide: 86 wide, centred vertically). Null for an invalid picture.
QImage MakeResultCell(const QImage& picture);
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
  // Cancels a running loader (waiting at most 5000 ms) and starts a new one.
  void StartLoadThread();
  // Waits until the current loader has finished and its cells arrived (tests).
  bool WaitForLoader(int ms);
  bool IsLoading() const;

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

signals:
  // A load finished (its last cell arrived).
  void loadFinished();

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  struct Job {
    std::atomic<bool> cancel{false};
    quint64 generation = 0;
  };
  // The loader body: reads the array snapshot and sends each cell.
  static void LoadCells(const Job& job, const QStringList& paths,
                        const std::function<void(int, const QImage&)>& sink);
  void ResetItems(int count);
  void ApplyCell(quint64 generation, int index, const QImage& cell);
  void FinishLoad(quint64 generation);
  void OpenItem(int index);

  IResultBarHost* m_host;
  CHairResultFolder m_folder;
  QStandardItemModel* m_model;
  std::shared_ptr<Job> m_job;
  QThread* m_thread = nullptr;
  // Loaders that outlived a restart's wait; finished before this view goes.
  QList<QThread*> m_oldThreads;
  quint64 m_generation = 0;
  quint64 m_finishedGeneration = 0;
  int m_clickedItem = -1;
};
