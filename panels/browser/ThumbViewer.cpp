/*
 * Shows the pictures of a folder as thumbnails beside a folder tree and can add the folder's PNG
 * files to the hair library. Selecting a folder calls the document's SetFolder, which stops the
 * loader, replaces the file list under BrowserLock and lets the view start loading again. Each
 * load gets a new generation number; the model accepts only cells that carry its current one.
 * Opening files, skin settings and library storage go through the host, which may be null.
 */
#include "panels/browser/ThumbViewer.h"

#include "common/Resource.h"
#include "framework/FileDrops.h"
#include "framework/FrameworkIds.h"
#include "framework/Prompt.h"
#include "imagekit/CxImage.h"
#include "panels/browser/FoldersTree.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <limits>

namespace {

constexpr UINT ID_ADD_TO_HAIR_LIBRARY = 32983;
constexpr UINT ID_THUMB_OPEN = 32879;
const char* const kTitle = "Image Preview";

// The thumbnail list: cells that arrive repaint the list only when they are in view.
class ThumbListView : public QListView {
public:
  using QListView::QListView;

protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override {
    if (!pel::RepaintArrivedCells(*this, topLeft, bottomRight, roles))
      QListView::dataChanged(topLeft, bottomRight, roles);
  }
};

}  // namespace

// ------------------------------------------------------------------ document

CThumbViewerDoc::CThumbViewerDoc(IThumbViewerHost* host) : m_pHost(host) {
  OnCommand(ID_ADD_TO_HAIR_LIBRARY, [this] { OnAddToHairLibrary(); },
            [this](CCmdUI* ui) { ui->Enable(m_pHost != nullptr && !GetFiles().empty()); });
}

// One lock shared by all documents, created on first use. It is not recursive, so a method that
// holds it must not call another one that takes it.
std::mutex& CThumbViewerDoc::BrowserLock() {
  static std::mutex lock;
  return lock;
}

bool CThumbViewerDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  SetTitle(QString::fromLatin1(kTitle));
  return true;
}

// The loader is stopped before the list changes. The lock is released before StartLoadThread,
// because that calls GetFolder and GetFiles, which take it again.
void CThumbViewerDoc::SetFolder(const QString& path) {
  if (m_pThumbView) m_pThumbView->StopLoadThread();
  {
    std::lock_guard lock(BrowserLock());
    m_strFolder = path;
    m_files = ListPictures(path);
  }
  if (m_pThumbView) m_pThumbView->StartLoadThread();
}

QString CThumbViewerDoc::GetFolder() const {
  std::lock_guard lock(BrowserLock());
  return m_strFolder;
}

// Returns a copy, so callers can walk the list without holding the lock while another folder is
// chosen.
std::vector<BrowserFile> CThumbViewerDoc::GetFiles() const {
  std::lock_guard lock(BrowserLock());
  return m_files;
}

void CThumbViewerDoc::ClearFiles() {
  std::lock_guard lock(BrowserLock());
  m_files.clear();
}

// An index outside the list gives an empty path, which OpenImage takes as nothing to open.
QString CThumbViewerDoc::PathOf(int index) const {
  std::lock_guard lock(BrowserLock());
  if (index < 0 || index >= static_cast<int>(m_files.size())) return {};
  return QDir(m_strFolder).filePath(m_files[index].name);
}

void CThumbViewerDoc::OpenImage(int index) {
  const QString path = PathOf(index);
  if (path.isEmpty() || FindType(path) == 0 || !m_pHost) return;
  m_pHost->OpenBrowsedImage(path, this);
}

// Works from the folder on disk and not from m_files, so the current picture need not lie in the
// browsed folder.
QString CThumbViewerDoc::GetNextImagePath(const QString& current) { return NeighbourPicture(current, 1); }

QString CThumbViewerDoc::GetPrevImagePath(const QString& current) { return NeighbourPicture(current, -1); }

void CThumbViewerDoc::OnAddToHairLibrary() {
  if (pel::MessageBox("真的要把所有图片文件都加入发型库吗?", pel::MB_YESNO) != pel::IDYES) return;
  QStringList failed, notes;
  const int stored = AddFolderToHairLibrary(&failed, &notes);
  // The hair list shows the new hairstyles at once.
  if (stored > 0 && m_pHost) m_pHost->RefreshHairLibraryList();
  if (failed.isEmpty() && stored > 0 && notes.isEmpty()) {
    pel::MessageBox("加入成功");
  } else if (failed.isEmpty() && stored > 0) {
    pel::MessageBox(QStringLiteral("加入成功\n%1").arg(notes.join(QStringLiteral("\n"))).toStdString(),
                    pel::MB_OK | pel::MB_ICONWARNING);
  } else if (failed.isEmpty()) {
    pel::MessageBox("这个目录中没有可以加入发型库的PNG图片");
  } else {
    // The file names are filled in last, so a "%1" inside a name is not taken for a placeholder.
    pel::MessageBox(QStringLiteral("加入了%1个发型，%2个没有加入：\n%3")
                        .arg(stored)
                        .arg(failed.size())
                        .arg(failed.join(QStringLiteral("\n")))
                        .toStdString(),
                    pel::MB_OK | pel::MB_ICONWARNING);
  }
}

// Stores each PNG of the folder as one hairstyle and returns how many were stored; a failure is
// reported and the next file is tried. For "A正面.png" the companions are "A正面.txt", "A正面结果.jpg",
// "A侧面.jpg" and "A背面.jpg". Only the PNG itself is required. Either report list may be null.
int CThumbViewerDoc::AddFolderToHairLibrary(QStringList* failed, QStringList* notes) {
  if (!m_pHost) return 0;
  const QString folder = GetFolder();
  const std::vector<BrowserFile> files = GetFiles();
  int stored = 0;
  for (const BrowserFile& file : files) {
    if (file.name.right(3).toLower() != QLatin1String("png")) continue;
    const auto fail = [&](const QString& why) {
      if (failed) *failed << file.name + QStringLiteral(": ") + why;
    };
    const QString unreadable = QStringLiteral("the picture cannot be read");
    CxImage main;
    const int type = FindType(file.name);
    if (!main.Load(QFile::encodeName(QDir(folder).filePath(file.name)).toStdString(), type) || !main.IsValid()) {
      fail(unreadable);
      continue;
    }
    CLibraryStoreNameSet set;
    CLibraryStoreSymbol record;
    // Fields not set below keep what the host's library filter holds.
    record.Info = m_pHost->GetLibraryFilter();
    record.Info.ImageType = type;

    // Cuts off the four characters of ".png".
    QString base = file.name.left(file.name.size() - 4);
    // The placement: the first line of the text file of the same base name.
    if (const QString text = FindCompanion(folder, base + QStringLiteral(".txt")); !text.isEmpty()) {
      QFile f(text);
      if (f.open(QIODevice::ReadOnly | QIODevice::Text))
        record.Info.OtherText2 = QTextStream(&f).readLine().trimmed().toStdString();
    }
    set.PushBackRecord(record);

    // A companion picture that is there but cannot be read is left out: the
    // hairstyle is stored without it, and the report names it.
    const auto leftOut = [&](const QString& path) {
      if (notes)
        *notes << file.name + QStringLiteral(": ") + QFileInfo(path).fileName() + QStringLiteral(": ") + unreadable +
                      QStringLiteral("; stored without it");
    };
    CxImage result, thumb;
    if (const QString path = FindCompanion(folder, base + QStringLiteral("结果.jpg")); !path.isEmpty()) {
      if (!result.Load(QFile::encodeName(path).toStdString(), 3) || !result.IsValid()) {
        // Only the cropped result picture yields a thumbnail; if it is absent, unreadable or
        // cannot be cropped, thumb stays invalid and the host gets null.
        leftOut(path);
      } else if (result.Crop(20, 10, 585, 654)) {
        const long w = result.GetWidth();
        // Keeps the proportions at a width of 120: 565 x 644 gives a height of 136. The 64-bit
        // product cannot overflow, and the lower bound of 1 below covers very flat pictures.
        const long h = w > 0 ? static_cast<long>(int64_t(result.GetHeight()) * 120 / w) : 120;
        result.Resample(120, std::max<long>(h, 1), 2, &thumb);
      }
    }
    // Done only now, because the text file and the result picture are named after the full base.
    // Without the marker the base stays whole, so "A.png" also looks for "A侧面.jpg".
    if (const qsizetype front = base.indexOf(QStringLiteral("正面")); front >= 0) base = base.left(front);
    CxImage side, back;
    for (auto [suffix, picture] : {std::pair{QStringLiteral("侧面.jpg"), &side}, std::pair{QStringLiteral("背面.jpg"), &back}})
      if (const QString p = FindCompanion(folder, base + suffix); !p.isEmpty())
        if (!picture->Load(QFile::encodeName(p).toStdString(), 3) || !picture->IsValid()) leftOut(p);

    std::string error;
    // Companions that are missing or could not be read are passed as null.
    if (!m_pHost->StoreHairstyle(&set, &main, thumb.IsValid() ? &thumb : nullptr, side.IsValid() ? &side : nullptr,
                                 back.IsValid() ? &back : nullptr, error)) {
      fail(QString::fromStdString(error.empty() ? std::string("not stored") : error));
      continue;
    }
    // Counted only after the host has accepted the hairstyle, as the caller refreshes the hair
    // list when the count is above 0.
    ++stored;
  }
  return stored;
}

// ------------------------------------------------------------------ model

int CThumbModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows exist only below the invalid root index.
  return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

QVariant CThumbModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_names.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return m_names[index.row()];
  if (role == Qt::DecorationRole) {
    const QImage& cell = m_cells[index.row()];
    // Rows whose picture has not arrived or could not be read show the empty cell, which has the
    // same size as a filled one.
    return cell.isNull() ? MakeCell(QImage()) : cell;
  }
  return {};
}

// Names, cells and generation change together inside the reset, so a row number always means the
// same file in both lists.
void CThumbModel::Reset(const QStringList& names, quint64 generation) {
  beginResetModel();
  m_names = names;
  m_cells.assign(names.size(), QImage());
  m_generation = generation;
  endResetModel();
}

void CThumbModel::SetCell(quint64 generation, int index, const QImage& cell) {
  // A late cell of an earlier folder would land on a row that now belongs to another file, hence
  // the generation test.
  if (generation != m_generation || index < 0 || index >= static_cast<int>(m_cells.size())) return;
  m_cells[index] = cell;
  // this-> is needed because the parameter hides the member function index().
  emit dataChanged(this->index(index), this->index(index), {Qt::DecorationRole});
}

// Stores a whole batch but sends one signal for the span it covers: cells 3, 9 and 5 report rows 3
// to 9. Indices out of range are skipped, and if none was valid last stays -1 and no signal goes
// out.
void CThumbModel::SetCells(quint64 generation, const std::vector<std::pair<int, QImage>>& cells) {
  if (generation != m_generation) return;
  int first = std::numeric_limits<int>::max(), last = -1;
  for (const auto& [i, cell] : cells) {
    if (i < 0 || i >= static_cast<int>(m_cells.size())) continue;
    m_cells[i] = cell;
    first = std::min(first, i);
    last = std::max(last, i);
  }
  if (last >= 0) emit dataChanged(index(first), index(last), {Qt::DecorationRole});
}

// False both for a cell still to come and for a picture that could not be read.
bool CThumbModel::HasPicture(int index) const {
  return index >= 0 && index < static_cast<int>(m_cells.size()) && !m_cells[index].isNull();
}

// ------------------------------------------------------------------ tree pane

namespace {
// Answers a file drag and opens each dropped local file through the host;
// false for any other event.
bool OpenDroppedFiles(QEvent* event, CThumbViewerDoc* doc) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
      // The cast holds for drag events too, since Qt derives their classes from QDropEvent.
      pel::AnswerFileDrag(static_cast<QDropEvent*>(event));
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (pel::AnswerFileDrag(drop) && doc && doc->Host())
        for (const QUrl& url : drop->mimeData()->urls())
          if (url.isLocalFile() && !url.toLocalFile().isEmpty()) doc->Host()->OpenImageFile(url.toLocalFile());
      // Counts as handled even when nothing was opened, so the watched widget does not process the
      // drop itself.
      return true;
    }
    default: return false;
  }
}

}  // namespace


CThumbFormView::CThumbFormView(CThumbViewerDoc* doc, QWidget* parent)
    : QWidget(parent), m_pDoc(doc), m_pTree(new CFoldersTreeCtrl(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pTree);
  // Without a document or host the colours of style 32770 are used.
  const bool look2003 = !doc || !doc->Host() || doc->Host()->SkinStyle() == 32770;
  m_pTree->setStyleSheet(look2003 ? QStringLiteral("QTreeWidget { background: rgb(200, 220, 250); }")
                                  : QStringLiteral("QTreeWidget { background: white; }"));
  m_pTree->setAcceptDrops(true);
  m_pTree->viewport()->setAcceptDrops(true);
  // An item view receives drag and drop events on its viewport, so the filter sits there.
  m_pTree->viewport()->installEventFilter(this);
  // Connected before Populate below, so that the first selection already reaches SetFolder. An
  // empty path means there is no current item and leaves the folder as it is.
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const QString path = CFoldersTreeCtrl::PathOf(item);
    if (!path.isEmpty() && m_pDoc) m_pDoc->SetFolder(path);
  });
  // Filling selects the first root: the browser opens on it.
  m_pTree->Populate(doc && doc->Host() ? doc->Host()->GetDataDir() : QString());
}

bool CThumbFormView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pTree->viewport() && OpenDroppedFiles(event, m_pDoc)) return true;
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ view

CThumbViewerView::CThumbViewerView() {
  setAcceptDrops(true);
  OnCommand(ID_FILE_NEW, [this] { OnClear(); });
  OnCommand(ID_THUMB_OPEN, [this] {
    // m_nClicked is the row last hit by the context menu; a negative value opens nothing.
    if (CThumbViewerDoc* doc = GetDoc(); doc && m_nClicked >= 0) doc->OpenImage(m_nClicked);
  });
}

// Stopped first, because the loader's delivery function holds a plain pointer to the model, a
// child of this view.
CThumbViewerView::~CThumbViewerView() { StopLoadThread(); }

// Null when no document is attached or it is of another class; callers have to check.
CThumbViewerDoc* CThumbViewerView::GetDoc() const { return dynamic_cast<CThumbViewerDoc*>(GetDocument()); }

void CThumbViewerView::OnInitialUpdate() {
  CThumbViewerDoc* doc = GetDoc();
  if (doc) doc->SetThumbView(this);
  m_pModel = new CThumbModel(this);
  m_pList = new ThumbListView(this);
  m_pList->setModel(m_pModel);
  m_pList->setViewMode(QListView::IconMode);
  m_pList->setMovement(QListView::Static);
  m_pList->setResizeMode(QListView::Adjust);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Lets the list lay out large folders without measuring each item.
  m_pList->setUniformItemSizes(true);
  m_pList->setIconSize(QSize(kCellWidth, kCellHeight));
  m_pList->setGridSize(QSize(kCellWidth + 24, kCellHeight + 34));
  m_pList->setWordWrap(true);
  m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
  // Brings the list's Escape key and file drops to eventFilter below.
  m_pList->installEventFilter(this);
  // The selection shows also while the list has no focus.
  QPalette palette = m_pList->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  // The same test as in CThumbFormView, so that list and tree change their look together.
  const bool look2003 = !doc || !doc->Host() || doc->Host()->SkinStyle() == 32770;
  palette.setColor(QPalette::Base, look2003 ? QColor(160, 190, 230) : QColor(200, 200, 200));
  m_pList->setPalette(palette);
  connect(m_pList, &QListView::doubleClicked, this, [this](const QModelIndex& index) { OnDblclk(index.row()); });
  connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex index = m_pList->indexAt(pos);
    // No menu on empty space, and m_nClicked keeps its row.
    if (!index.isValid()) return;
    m_nClicked = index.row();
    QMenu menu(this);
    menu.addAction(QStringLiteral("打开"), this, [this] {
      if (CThumbViewerDoc* d = GetDoc()) d->OpenImage(m_nClicked);
    });
    menu.exec(m_pList->viewport()->mapToGlobal(pos));
  });

  // Must come after SetThumbView and the creation of the model: building the pane selects the
  // first root, which runs SetFolder and through it the first StartLoadThread.
  m_pPane = new CThumbFormView(doc, this);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(m_pPane);
  splitter->addWidget(m_pList);
  splitter->setSizes({200, 600});
  splitter->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  CView::OnInitialUpdate();
}

bool CThumbViewerView::IsLoading() const { return m_loader.IsLoading(); }

void CThumbViewerView::StopLoadThread() { m_loader.Stop(pel::kThumbLoaderWaitMs); }

void CThumbViewerView::StartLoadThread() {
  // SetFolder has stopped the loader already, but a direct call must not let two loads overlap.
  StopLoadThread();
  CThumbViewerDoc* doc = GetDoc();
  if (!doc || !m_pModel) return;
  const QString folder = doc->GetFolder();
  const std::vector<BrowserFile> files = doc->GetFiles();
  QStringList names;
  // The list displays the lower-cased names, while files are opened by their real ones; the row
  // number ties the two together.
  for (const BrowserFile& f : files) names << f.shown;
  // A new number for each load makes the model drop batches still under way from the previous one.
  const quint64 generation = ++m_generation;
  m_pModel->Reset(names, generation);
  CThumbModel* model = m_pModel;
  // The loader works on its own copy of the folder and the list, taken in
  // list order, so the first cells come first.
  m_loader.Start(
      m_pModel, pel::ThumbOrder::All, static_cast<int>(files.size()),
      [folder, files]() -> pel::ThumbLoader<QImage>::Make {
        // Makes the cell of row i from the captured copies, without touching the document or its
        // lock. Returning false leaves the row without a picture, and the model then draws the
        // empty cell.
        return [folder, files](int i, QImage& cell) {
          const int type = FindType(files[i].name);
          if (type == 0) return false;
          // Unreadable or hostile pictures stay empty cells.
          const QImage picture = LoadCellPicture(QDir(folder).filePath(files[i].name), type);
          if (picture.isNull()) return false;
          cell = MakeCell(picture);
          return true;
        };
      },
      [model, generation](pel::ThumbLoader<QImage>::Batch& cells) { model->SetCells(generation, cells); }, 0,
      QStringLiteral("browserThumbLoader"), QThread::LowPriority);
}

// Stops the loader before emptying the model and the document's list. The new generation turns
// away late batches; the document keeps its folder path.
void CThumbViewerView::OnClear() {
  StopLoadThread();
  if (m_pModel) m_pModel->Reset({}, ++m_generation);
  if (CThumbViewerDoc* doc = GetDoc()) doc->ClearFiles();
}

void CThumbViewerView::OnDblclk(int index) {
  if (CThumbViewerDoc* doc = GetDoc()) doc->OpenImage(index);
}

// Escape is consumed here even when the host is not in full-screen mode, so the base class does
// not see it.
void CThumbViewerView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (CThumbViewerDoc* doc = GetDoc(); doc && doc->Host() && doc->Host()->IsFullScreen())
      doc->Host()->PostFullScreen();
    return;
  }
  CView::keyPressEvent(event);
}

bool CThumbViewerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pList) {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          // Keys go to the list while it has the focus, so Escape is handed to the view's own
          // handler. Other keys stay with the list for moving the selection.
          keyPressEvent(static_cast<QKeyEvent*>(event));
          return true;
        }
        break;
      default:
        // Returns false for everything except drags and drops, so all other events take the normal
        // path.
        if (OpenDroppedFiles(event, GetDoc())) return true;
        break;
    }
  }
  return CView::eventFilter(watched, event);
}

// ------------------------------------------------------------------ frame

CThumbChildFrame::CThumbChildFrame() {
  setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint);
  SetAlwaysMaximized(true);
  SetFixedTitle(QString::fromLatin1(kTitle));
  // Close does nothing here: the browser stays for the whole session.
  OnCommand(ID_FILE_CLOSE, [] {}, [](CCmdUI* ui) { ui->Enable(false); });
}

void CThumbChildFrame::ActivateFrame() {
  CMDIChildWnd::ActivateFrame();
  // Maximizes again on every activation, after the base class has done its part.
  showMaximized();
}

// An ignored close event keeps the window open, so calls of close() on this frame are refused as
// well.
void CThumbChildFrame::closeEvent(QCloseEvent* event) { event->ignore(); }
