#include "panels/result/HairResultThumbView.h"

#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QThread>
#include <QUrl>

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "panels/result/IResultBarHost.h"
#include "framework/Prompt.h"
#include "framework/WaitCursor.h"

namespace {

constexpr int kRestartWaitMs = 5000;
constexpr int kCellRole = Qt::UserRole + 1;
// Context menu commands.
constexpr int kCmdOpen = 32879;
constexpr int kCmdSave = 33008;
constexpr int kCmdDelete = 32880;

}  // namespace

namespace resultbar {

QImage MakeBlankCell() {
  QImage cell(kCellWidth, kCellHeight, QImage::Format_RGB32);
  cell.fill(QColor(150, 150, 150));
  QPainter painter(&cell);
  painter.fillRect(QRect(QPoint(2, 2), QPoint(87, 77)), Qt::white);
  return cell;
}

QImage MakeResultCell(const QImage& picture) {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return {};
  const float r = static_cast<float>(picture.height()) / static_cast<float>(picture.width());
  int x, y, w, h;
  if (r > 0.88372093f) {  // taller than 86 x 76: keep the height
    h = 76;
    w = static_cast<int>(76.0f / r);
    x = (kCellWidth - w) / 2;
    y = 2;
  } else {
    x = 2;
    w = 86;
    h = static_cast<int>(86.0f * r);
    y = (kCellHeight - h) / 2;
  }
  QImage cell = MakeBlankCell();
  QPainter painter(&cell);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRect(x, y, std::max(w, 1), std::max(h, 1)),
                    picture.convertToFormat(QImage::Format_RGB32));
  return cell;
}

}  // namespace resultbar

CHairResultThumbView::CHairResultThumbView(IResultBarHost* host, const QString& folder, QWidget* parent)
    : QListView(parent), m_host(host), m_model(new QStandardItemModel(this)) {
  m_folder.Scan(folder);
  setModel(m_model);
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(resultbar::kCellWidth, resultbar::kCellHeight));
  // 100 across; 90 down, since a cell is 80 high.
  setGridSize(QSize(100, 90));
  setDragEnabled(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Always show the selection.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  setPalette(pal);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { if (current.isValid()) m_clickedItem = current.row(); });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { m_clickedItem = index.row(); });
}

CHairResultThumbView::~CHairResultThumbView() {
  // The loaders send to this object: every one of them ends before it goes.
  if (m_job) m_job->cancel = true;
  for (QThread* t : m_oldThreads) {
    t->wait();
    delete t;
  }
  if (m_thread) {
    m_thread->wait();
    delete m_thread;
  }
}

void CHairResultThumbView::OnInitialUpdate() {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  const bool xp = m_host && m_host->GetSkinStyle() == 32769;
  QPalette pal = palette();
  pal.setColor(QPalette::Base, xp ? QColor(200, 200, 200) : QColor(160, 190, 230));
  setPalette(pal);
  // The first load runs here, on the UI thread.
  const quint64 generation = ++m_generation;
  const QStringList paths = m_folder.GetPaths();
  ResetItems(static_cast<int>(paths.size()));
  Job job;
  LoadCells(job, paths, [&](int i, const QImage& cell) { ApplyCell(generation, i, cell); });
  FinishLoad(generation);
}

void CHairResultThumbView::LoadCells(const Job& job, const QStringList& paths,
                                     const std::function<void(int, const QImage&)>& sink) {
  for (int i = 0; i < paths.size() && !job.cancel; ++i) {
    CxImage picture;
    if (!picture.Load(QFile::encodeName(paths[i]).toStdString(), CXIMAGE_TYPE_UNKNOWN) || !picture.IsValid())
      continue;  // the cell stays blank
    const QImage cell = resultbar::MakeResultCell(ToQImage(picture));
    if (!cell.isNull()) sink(i, cell);
  }
}

void CHairResultThumbView::ResetItems(int count) {
  setUpdatesEnabled(false);
  m_model->clear();
  // A blank cell until (unless) the loader sends the picture.
  const QIcon blank(QPixmap::fromImage(resultbar::MakeBlankCell()));
  for (int i = 0; i < count; ++i) {
    auto* item = new QStandardItem(blank, QString());
    item->setEditable(false);
    item->setDragEnabled(false);
    m_model->appendRow(item);
  }
  setUpdatesEnabled(true);
  m_clickedItem = m_clickedItem < count ? m_clickedItem : -1;
}

void CHairResultThumbView::ApplyCell(quint64 generation, int index, const QImage& cell) {
  if (generation != m_generation || index < 0 || index >= m_model->rowCount()) return;  // a stale loader
  QStandardItem* item = m_model->item(index);
  item->setData(cell, kCellRole);
  item->setIcon(QIcon(QPixmap::fromImage(cell)));
}

void CHairResultThumbView::FinishLoad(quint64 generation) {
  if (generation != m_generation) return;
  m_finishedGeneration = generation;
  viewport()->update();
  emit loadFinished();
}

void CHairResultThumbView::StartLoadThread() {
  if (m_thread) {
    m_job->cancel = true;
    if (m_thread->wait(QDeadlineTimer(kRestartWaitMs))) {
      delete m_thread;
    } else {
      m_oldThreads << m_thread;  // finishes unseen; its cells are dropped
    }
    m_thread = nullptr;
  }
  for (auto it = m_oldThreads.begin(); it != m_oldThreads.end();) {
    if ((*it)->isFinished()) {
      delete *it;
      it = m_oldThreads.erase(it);
    } else {
      ++it;
    }
  }
  const quint64 generation = ++m_generation;
  auto job = std::make_shared<Job>();
  job->generation = generation;
  m_job = job;
  const QStringList paths = m_folder.GetPaths();
  ResetItems(static_cast<int>(paths.size()));
  m_thread = QThread::create([this, job, paths, generation] {
    LoadCells(*job, paths, [this, generation](int i, const QImage& cell) {
      QMetaObject::invokeMethod(this, [this, generation, i, cell] { ApplyCell(generation, i, cell); },
                                Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(this, [this, generation] { FinishLoad(generation); }, Qt::QueuedConnection);
  });
  m_thread->start();
}

bool CHairResultThumbView::IsLoading() const { return m_finishedGeneration != m_generation; }

bool CHairResultThumbView::WaitForLoader(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (IsLoading() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  QCoreApplication::processEvents();
  return !IsLoading();
}

QImage CHairResultThumbView::GetCellImage(int index) const {
  const QStandardItem* item = m_model->item(index);
  return item ? item->data(kCellRole).value<QImage>() : QImage();
}

int CHairResultThumbView::GetItemCount() const { return m_model->rowCount(); }

void CHairResultThumbView::GetAllPaths(tagPRINT_IMAGE_LIST& list) const {
  list.mode = 1;
  list.paths << m_folder.GetPaths();
}

void CHairResultThumbView::PrintAllResults() {
  tagPRINT_IMAGE_LIST list;
  GetAllPaths(list);
  if (m_host) m_host->PrintImageList(list);
}

void CHairResultThumbView::PreviewAllResults() {
  tagPRINT_IMAGE_LIST list;
  GetAllPaths(list);
  if (m_host) m_host->PreviewImageList(list);
}

void CHairResultThumbView::OpenItem(int index) {
  QString path;
  if (m_host && m_folder.GetPath(index, path)) m_host->OpenResultFile(path);
}

void CHairResultThumbView::OnOpen() { OpenItem(m_clickedItem); }

void CHairResultThumbView::OnSave() {
  QString source;
  if (!m_host || !m_folder.GetPath(m_clickedItem, source)) return;
  QString target;
  int type = CXIMAGE_TYPE_BMP;
  if (!m_host->PromptForImageFileName(target, type)) return;
  CxImage picture;
  bool saved = false;
  {
    // The wait cursor only while the copy is read and written, not over the dialogs.
    WaitCursor wait;
    if (m_folder.LoadImage(picture, m_clickedItem) && picture.IsValid()) {
      if (!CxImage::IsTypeWritable(type)) type = CXIMAGE_TYPE_PNG;
      saved = picture.Save(QFile::encodeName(target).toStdString(), type);
    }
  }
  // Success only when the copy was written; a failure says which file and why.
  const std::string why = picture.GetLastError();
  pel::MessageBox(saved ? "保存成功" : why.empty() ? "保存失败" : "保存失败\r\n" + why,
                  saved ? pel::MB_OK : pel::MB_OK | pel::MB_ICONERROR);
}

void CHairResultThumbView::OnDelete() {
  if (m_clickedItem < 0 || m_clickedItem >= m_folder.GetCount()) return;
  QString error;
  if (!m_folder.Delete(m_clickedItem, &error))
    pel::MessageBox(("无法删除文件: " + error).toUtf8().toStdString(), pel::MB_OK | pel::MB_ICONERROR);
  m_clickedItem = -1;
  StartLoadThread();
}

void CHairResultThumbView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
  if (!index.isValid()) return;
  m_clickedItem = index.row();
  QMenu menu(this);
  menu.addAction(tr("Open"))->setData(kCmdOpen);
  menu.addAction(tr("Save"))->setData(kCmdSave);
  menu.addAction(tr("Delete"))->setData(kCmdDelete);
  const QAction* chosen = menu.exec(event->globalPos());
  if (!chosen) return;
  switch (chosen->data().toInt()) {
    case kCmdOpen: OnOpen(); break;
    case kCmdSave: OnSave(); break;
    case kCmdDelete: OnDelete(); break;
    default: break;
  }
}

void CHairResultThumbView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) {
    m_clickedItem = index.row();
    OpenItem(index.row());
    return;
  }
  QListView::mouseDoubleClickEvent(event);
}

void CHairResultThumbView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_host) m_host->OnEscapeKey();
  QListView::keyPressEvent(event);  // then as usual
}

namespace {
// Local files from outside this list (our own thumbnails are refused).
bool AcceptsDrop(const QDropEvent* event, const QObject* self) {
  return event->source() == nullptr && event->mimeData()->hasUrls() && self;
}
}  // namespace

void CHairResultThumbView::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event, this)) event->acceptProposedAction();
  else event->ignore();
}

void CHairResultThumbView::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsDrop(event, this)) event->acceptProposedAction();
  else event->ignore();
}

void CHairResultThumbView::dropEvent(QDropEvent* event) {
  if (!AcceptsDrop(event, this)) return event->ignore();
  OpenDroppedFiles(*event->mimeData());
  event->acceptProposedAction();
}

void CHairResultThumbView::OpenDroppedFiles(const QMimeData& data) {
  for (const QUrl& url : data.urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty() && m_host) m_host->OpenImageFile(url.toLocalFile());
}
