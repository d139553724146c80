/*
 * Shows the results of a folder as an icon list and carries out open, save, delete, print and drop
 * on them. Row i of the model stands for path i of m_folder, so whatever changes the folder has to
 * be followed by StartLoadThread, as OnDelete does. A load first fills the model with blank cells,
 * then CellMaker's function stamps and reads the files, and TakeCell puts the finished cells into
 * the model and into m_known. Model, icons and m_known are touched on the UI thread; the loader's
 * threads work on copies of the paths and stamps. Menu commands act on m_clickedItem, where -1
 * means none.
 */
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

#include <climits>

#include <sys/stat.h>

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "imagekit/ReducedLoad.h"
#include "panels/result/IResultBarHost.h"
#include "framework/Prompt.h"
#include "framework/WaitCursor.h"

namespace {

// Holds the cell as a QImage for GetCellImage; the list itself paints the item's icon.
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
  // QRect built from two points includes both corners: 2 to 87 and 2 to 77 give 86 x 76, which
  // leaves 2 pixels of grey on each side of the 90 x 80 cell.
  painter.fillRect(QRect(QPoint(2, 2), QPoint(87, 77)), Qt::white);
  return cell;
}

// The limit 0.88372093 is 76 / 86, the shape of the white area. A picture of 800 x 600 has r =
// 0.75 and gets 86 x 64 at (2, 8); one of 500 x 1000 has r = 2 and gets 38 x 76 at (26, 2). An
// empty size gives an empty box, which LoadResultCell takes as a failure.
QRect CellBox(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const float r = static_cast<float>(height) / static_cast<float>(width);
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
  // Very thin pictures would round to nothing: 1 x 1000 gives a width of 0.076, cut to 0 and
  // raised to 1.
  return QRect(x, y, std::max(w, 1), std::max(h, 1));
}

QImage MakeResultCell(const QImage& picture) {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return {};
  QImage cell = MakeBlankCell();
  QPainter painter(&cell);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Source mode replaces the white below the picture instead of blending with it.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(CellBox(picture.width(), picture.height()), picture.convertToFormat(QImage::Format_RGB32));
  return cell;
}

// The fit callback turns the file's picture size into the size to load and leaves the box behind
// for the drawing below. The picture therefore arrives at its final size and is drawn without
// scaling.
QImage LoadResultCell(const QString& path) {
  QRect box;
  const auto fit = [&box](DWORD width, DWORD height, DWORD& w, DWORD& h) {
    // Sizes are capped before the cast, because a DWORD above INT_MAX would turn negative as an
    // int.
    box = CellBox(int(std::min<DWORD>(width, INT_MAX)), int(std::min<DWORD>(height, INT_MAX)));
    w = DWORD(box.width());
    h = DWORD(box.height());
  };
  CxImage picture;
  if (!cxreduced::LoadReduced(QFile::encodeName(path).toStdString(), fit, picture) || box.isEmpty()) return {};
  QImage cell = MakeBlankCell();
  QPainter painter(&cell);
  painter.drawImage(box.topLeft(), ToQImage(picture));  // already the box's size
  return cell;
}

// When stat fails the default stamp is returned, with exists false. Size and modification time
// alone could miss a change, so the stamp also has the change time, which moves even if the
// modification time is set back, and the inode, which differs when another file is renamed over
// this one.
FileStamp StampOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  FileStamp stamp;
  stamp.exists = true;
  stamp.size = qint64(st.st_size);
  // Seconds and nanoseconds are joined into one number: 5 s and 20 ns give 5000000020.
  stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.inode = quint64(st.st_ino);
  stamp.device = quint64(st.st_dev);
  return stamp;
}

}  // namespace resultbar

CHairResultThumbView::CHairResultThumbView(IResultBarHost* host, const QString& folder, QWidget* parent)
    : QListView(parent),
      m_host(host),
      m_model(new QStandardItemModel(this)),
      m_reader(std::make_shared<const CellReader>(resultbar::LoadResultCell)) {
  // Only the paths are read here; the model stays empty until OnInitialUpdate or StartLoadThread.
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
  // This must follow setModel, which creates the selection model. ResetItems clears the model
  // rather than replacing it, so the connection lasts. An invalid current index leaves
  // m_clickedItem alone.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { if (current.isValid()) m_clickedItem = current.row(); });
  // Needed besides currentChanged, which stays silent when the item clicked is already the current
  // one.
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { m_clickedItem = index.row(); });
}

CHairResultThumbView::~CHairResultThumbView() {
  // The loaders send to this object: they stop before it goes.
  m_loader.Stop();
}

void CHairResultThumbView::SetCellReader(CellReader reader) {
  // A new object is put in place instead of changing the old one: a load still running holds its
  // own reference to the reader it started with.
  m_reader = std::make_shared<const CellReader>(std::move(reader));
}

void CHairResultThumbView::OnInitialUpdate() {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  const bool xp = m_host && m_host->GetSkinStyle() == 32769;
  QPalette pal = palette();
  pal.setColor(QPalette::Base, xp ? QColor(200, 200, 200) : QColor(160, 190, 230));
  setPalette(pal);
  // The first load runs here, on the UI thread, each cell read at its size.
  m_loader.Stop();
  const QStringList paths = m_folder.GetPaths();
  ResetItems(static_cast<int>(paths.size()));
  // With m_known cleared and the known list holding empty optionals, no file counts as unchanged,
  // so a cell is made for each path. TakeCell then fills m_known again.
  m_known.clear();
  const auto known = std::make_shared<const std::vector<std::optional<resultbar::FileStamp>>>(paths.size());
  Loader::RunHere(static_cast<int>(paths.size()), CellMaker(paths, known, m_reader),
                  [&](int i, MadeCell&& made) { TakeCell(i, paths[i], std::move(made)); });
  viewport()->update();
}

CHairResultThumbView::Loader::MakeFactory CHairResultThumbView::CellMaker(
    const QStringList& paths, const std::shared_ptr<const std::vector<std::optional<resultbar::FileStamp>>>& known,
    const std::shared_ptr<const CellReader>& reader) {
  // Both lambdas capture copies and shared pointers and no member of the view, so a late load can
  // finish without touching it.
  return [paths, known, reader]() -> Loader::Make {
    return [paths, known, reader](int i, MadeCell& out) {
      // The stamp is taken before the file is read. If the file is rewritten in between, the older
      // stamp is kept with the cell and the next load makes it again; the other order would hide
      // the change.
      out.stamp = resultbar::StampOf(paths[i]);
      const std::optional<resultbar::FileStamp>& was = (*known)[size_t(i)];
      // False reports that nothing was made, so the cell that StartLoadThread already showed
      // stays.
      if (was && *was == out.stamp) return false;  // its cell is up to date
      out.cell = (*reader)(paths[i]);
      return true;
    };
  };
}

void CHairResultThumbView::ResetItems(int count) {
  setUpdatesEnabled(false);
  m_model->clear();
  // A blank cell until (unless) its picture arrives.
  if (m_blank.isNull()) m_blank = QIcon(QPixmap::fromImage(resultbar::MakeBlankCell()));
  for (int i = 0; i < count; ++i) {
    auto* item = new QStandardItem(m_blank, QString());
    item->setEditable(false);
    item->setDragEnabled(false);
    m_model->appendRow(item);
  }
  setUpdatesEnabled(true);
  // A selection past the new end is dropped: with 4 items left, 3 stays and 4 becomes -1.
  m_clickedItem = m_clickedItem < count ? m_clickedItem : -1;
}

void CHairResultThumbView::ShowCell(int index, const MadeCell& made) {
  QStandardItem* item = m_model->item(index);
  // The row may not exist in the model.
  if (!item) return;
  item->setData(made.cell.isNull() ? QVariant() : QVariant(made.cell), kCellRole);
  item->setIcon(made.cell.isNull() ? m_blank : made.icon);
}

void CHairResultThumbView::TakeCell(int index, const QString& path, MadeCell&& made) {
  // The icon is made here and not by the reader, because QPixmap belongs to the GUI thread.
  if (!made.cell.isNull()) made.icon = QIcon(QPixmap::fromImage(made.cell));
  // Shown before the insert, which moves the contents out of made.
  ShowCell(index, made);
  m_known.insert(path, std::move(made));
}

void CHairResultThumbView::StartLoadThread() {
  // The old load has to stop before the rows are rebuilt, since its cells carry indexes into the
  // old list.
  m_loader.Stop();  // waits at most 5000 ms; a late load finishes unseen
  const QStringList paths = m_folder.GetPaths();
  ResetItems(static_cast<int>(paths.size()));
  // Cells already made show at once; the loader makes the others.
  QHash<QString, MadeCell> listed;
  // An empty optional marks a path without a known cell. With paths A, B, C and cells kept for A,
  // B and X, A and B show at once, C is left to the loader and X is forgotten.
  auto known = std::make_shared<std::vector<std::optional<resultbar::FileStamp>>>(paths.size());
  for (int i = 0; i < paths.size(); ++i) {
    const auto it = m_known.constFind(paths[i]);
    if (it == m_known.constEnd()) continue;
    // A null cell needs no call, as ResetItems has already made the row blank. Its stamp is still
    // passed on, so an unreadable file is not tried again until it changes.
    if (!it->cell.isNull()) ShowCell(i, *it);
    (*known)[size_t(i)] = it->stamp;
    listed.insert(paths[i], *it);
  }
  m_known = std::move(listed);  // results no longer listed are forgotten
  // Tested after m_known was replaced, so an emptied folder also gives up its kept cells.
  if (paths.isEmpty()) return;
  m_loader.Start(
      this, pel::ThumbOrder::All, static_cast<int>(paths.size()), CellMaker(paths, known, m_reader),
      [this, paths](Loader::Batch& cells) {
        // The index refers to the copy of the paths captured at the start, so a cell is stored
        // under the path it was made from.
        for (auto& [i, made] : cells) TakeCell(i, paths[i], std::move(made));
      },
      0, QStringLiteral("resultThumbLoader"));
}

bool CHairResultThumbView::IsLoading() const { return m_loader.IsLoading(); }

bool CHairResultThumbView::WaitForLoader(int ms) {
  const bool loaded = m_loader.WaitUntilLoaded(ms);
  // Handles what has been posted to this thread meanwhile; the wait itself does not run the event
  // loop here.
  QCoreApplication::processEvents();
  return loaded;
}

QImage CHairResultThumbView::GetCellImage(int index) const {
  const QStandardItem* item = m_model->item(index);
  return item ? item->data(kCellRole).value<QImage>() : QImage();
}

int CHairResultThumbView::GetItemCount() const { return m_model->rowCount(); }

void CHairResultThumbView::GetAllPaths(tagPRINT_IMAGE_LIST& list) const {
  list.mode = 1;
  // Appends, so paths the caller already put into the list stay in front.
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
  // GetPath refuses -1 and stale indexes, so callers need not check them.
  if (m_host && m_folder.GetPath(index, path)) m_host->OpenResultFile(path);
}

void CHairResultThumbView::OnOpen() { OpenItem(m_clickedItem); }

void CHairResultThumbView::OnSave() {
  QString source;
  if (!m_host || !m_folder.GetPath(m_clickedItem, source)) return;
  QString target;
  int type = CXIMAGE_TYPE_BMP;
  if (!m_host->PromptForImageFileName(target, type)) return;
  // Declared outside the inner block because the error text is needed after the wait cursor has
  // gone.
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
  // Cleared before the reload, also after a failure. Otherwise, with item 2 of 5 deleted,
  // ResetItems would keep index 2, which now names the next result, and a second Delete would
  // remove that one.
  m_clickedItem = -1;
  StartLoadThread();
}

void CHairResultThumbView::contextMenuEvent(QContextMenuEvent* event) {
  // indexAt expects viewport coordinates, so the global position is mapped first.
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
  if (!index.isValid()) return;
  // Set before the menu opens, since the commands take their item from m_clickedItem.
  m_clickedItem = index.row();
  QMenu menu(this);
  menu.addAction(tr("Open"))->setData(kCmdOpen);
  menu.addAction(tr("Save"))->setData(kCmdSave);
  menu.addAction(tr("Delete"))->setData(kCmdDelete);
  const QAction* chosen = menu.exec(event->globalPos());
  // The menu was closed without a choice.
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
    // The base class is not called for an item, so the view's own double-click handling does not
    // run as well.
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
  // source() is null when the drag began in another program, so drags from other widgets of this
  // one are refused too.
  return event->source() == nullptr && event->mimeData()->hasUrls() && self;
}
}  // namespace

void CHairResultThumbView::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event, this)) event->acceptProposedAction();
  else event->ignore();
}

// Repeats the test of dragEnterEvent, because the base class would judge the move by what the
// model accepts.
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
  // Web addresses are skipped: two files and one web link lead to two OpenImageFile calls.
  for (const QUrl& url : data.urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty() && m_host) m_host->OpenImageFile(url.toLocalFile());
}
