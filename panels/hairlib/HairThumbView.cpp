#include "panels/hairlib/HairThumbView.h"

#include "panels/hairlib/HairPictures.h"

#include "imagekit/CxImage.h"
#include "framework/FileDrops.h"
#include "framework/Prompt.h"
#include "store/Stream.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

namespace {
// Drags of thumbnails from inside the program carry this type and are refused.
std::atomic<long long> g_loaderDelayMs{0};
std::atomic<int> g_loaderThreads{0};

// Decoding threads of one load: the loader itself plus helpers, leaving a core
// to the UI thread.
int LoaderWorkers() {
  if (const int n = g_loaderThreads.load(); n > 0) return n;
  return pel::ThumbLoaderThreads();
}
}  // namespace

// ------------------------------------------------------------ CHairThumbModel

int CHairThumbModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_pictures.size());
}

QVariant CHairThumbModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_pictures.size())) return {};
  if (role == Qt::DecorationRole) return DrawnPicture(index.row());
  if (role == Qt::SizeHintRole) return QSize(pel::hair::kCellWidth, pel::hair::kCellHeight);
  return {};
}

Qt::ItemFlags CHairThumbModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CHairThumbModel::Reset(int n, quint64 generation) {
  beginResetModel();
  m_generation = generation;
  m_pictures.clear();
  m_pictures.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  m_drawn.clear();
  m_filled = 0;
  endResetModel();
}

bool CHairThumbModel::Store(int i, const pel::hair::CellPicture& picture) {
  if (i < 0 || i >= static_cast<int>(m_pictures.size()) || picture.IsNull()) return false;
  pel::hair::CellPicture& slot = m_pictures[static_cast<std::size_t>(i)];
  if (slot.IsNull()) ++m_filled;
  slot = picture;
  m_drawn.remove(i);
  return true;
}

void CHairThumbModel::SetCell(quint64 generation, int i, const pel::hair::CellPicture& picture) {
  if (generation != m_generation || !Store(i, picture)) return;
  const QModelIndex at = index(i);
  emit dataChanged(at, at, {Qt::DecorationRole});
}

void CHairThumbModel::SetCells(quint64 generation, const QList<CHairThumbEntry>& batch) {
  if (generation != m_generation) return;
  int first = std::numeric_limits<int>::max(), last = -1;
  for (const CHairThumbEntry& entry : batch) {
    if (!Store(entry.position, entry.picture)) continue;
    first = std::min(first, entry.position);
    last = std::max(last, entry.position);
  }
  if (last >= 0) emit dataChanged(index(first), index(last), {Qt::DecorationRole});
}

const pel::hair::CellPicture& CHairThumbModel::Picture(int i) const {
  static const pel::hair::CellPicture none;
  return i >= 0 && i < static_cast<int>(m_pictures.size()) ? m_pictures[static_cast<std::size_t>(i)] : none;
}

QImage CHairThumbModel::DrawnPicture(int i) const {
  const pel::hair::CellPicture& picture = Picture(i);
  if (picture.IsNull() || !picture.picture.isNull()) return picture.picture;
  if (const QImage* drawn = m_drawn.object(i)) return *drawn;
  QImage decoded = pel::hair::DrawablePicture(picture);
  m_drawn.insert(i, new QImage(decoded));
  return decoded;
}

QImage CHairThumbModel::Cell(int i) const {
  return i >= 0 && i < static_cast<int>(m_pictures.size()) ? pel::hair::PaintCell(Picture(i)) : QImage();
}

// --------------------------------------------------------- CHairThumbDelegate

QRect CHairThumbDelegate::CellRect(const QRect& rect) {
  // Centred across the item, at its top.
  return QRect(rect.x() + (rect.width() - pel::hair::kCellWidth) / 2, rect.y(), pel::hair::kCellWidth,
               pel::hair::kCellHeight);
}

void CHairThumbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const auto* model = qobject_cast<const CHairThumbModel*>(index.model());
  if (!model) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QRect cell = CellRect(option.rect);
  pel::hair::DrawCell(*painter, cell.topLeft(), model->Picture(index.row()).box, model->DrawnPicture(index.row()));
  if (option.state & QStyle::State_Selected) {
    // The selected cell shows through a wash of the highlight colour.
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled;
    QColor wash = option.palette.color(group, QPalette::Highlight);
    wash.setAlpha(85);
    painter->fillRect(cell, wash);
  }
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = cell;
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.backgroundColor = option.palette.color(QPalette::Base);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
  }
}

QSize CHairThumbDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(pel::hair::kCellWidth, pel::hair::kCellHeight);
}

// ------------------------------------------------------- CHairThumbViewerView

CHairThumbViewerView::CHairThumbViewerView(IHairLibraryHost* host, QWidget* parent)
    : QListView(parent), m_host(host), m_model(new CHairThumbModel(this)) {
  setObjectName("hairThumbnails");
  setModel(m_model);
  setItemDelegate(new CHairThumbDelegate(this));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setIconSize(QSize(pel::hair::kCellWidth, pel::hair::kCellHeight));
  setGridSize(QSize(pel::hair::kGridWidth, pel::hair::kGridHeight));
  setAcceptDrops(true);
  setDragEnabled(false);
  QPalette pal = palette();
  const QColor back = host && host->SkinStyle() == 32769 ? QColor(200, 200, 200) : QColor(160, 190, 230);
  pal.setColor(QPalette::Base, back);
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  setPalette(pal);
  m_autoTimer.setInterval(kAutoPeriodMs);
  connect(&m_autoTimer, &QTimer::timeout, this, [this] { OnTimer(kAutoTimerId); });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { m_clicked = i.row(); });
}

CHairThumbViewerView::~CHairThumbViewerView() { StopLoadThread(); }

void CHairThumbViewerView::SetLoaderDelayForTest(std::chrono::milliseconds delay) {
  g_loaderDelayMs = delay.count();
}

void CHairThumbViewerView::SetLoaderThreadsForTest(int threads) { g_loaderThreads = std::max(threads, 0); }

quint64 CHairThumbViewerView::PrepareJob(const std::vector<pel::LibrarySetPtr>& pageList) {
  const quint64 generation = m_nextGeneration++;
  m_shown = pageList;
  m_clicked = -1;  // a click on the previous list names no hairstyle of this one
  m_model->Reset(static_cast<int>(pageList.size()), generation);
  return generation;
}

CHairThumbViewerView::Loader::MakeFactory CHairThumbViewerView::MakeThumbnails(std::vector<pel::LibrarySetPtr> sets) {
  // The hairstyles are immutable snapshots, held for as long as the load
  // runs, so a store change never frees what it reads.
  return [sets = std::move(sets)]() -> Loader::Make {
    auto readers = std::make_shared<std::map<std::string, std::unique_ptr<pel::CPictureReader>>>();
    return [sets, readers](int i, pel::hair::CellPicture& thumb) {
      if (const long long delay = g_loaderDelayMs.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      const CLibraryStoreNameSet& set = *sets[static_cast<std::size_t>(i)];
      const std::string lib = set.GetLibName();
      if (lib.empty()) return false;  // the store was closed
      auto& reader = (*readers)[lib];
      if (!reader) {
        try {
          reader = std::make_unique<pel::CPictureReader>(lib + ".mdb");
        } catch (const pel::StoreError&) {
          return false;
        }
      }
      // A picture that cannot be read shows as unreadable rather than empty.
      thumb = pel::hair::LoadCellPicture(*reader, set);
      if (thumb.IsNull()) thumb = pel::hair::UnreadableCellPicture();
      return true;
    };
  };
}

void CHairThumbViewerView::OnInitialUpdate(const std::vector<pel::LibrarySetPtr>& pageList) {
  StopLoadThread();
  const quint64 generation = PrepareJob(pageList);
  CHairThumbModel* model = m_model;
  IHairLibraryHost* host = m_host;
  Loader::RunHere(static_cast<int>(pageList.size()), MakeThumbnails(pageList),
                  [model, host, generation](int i, pel::hair::CellPicture&& picture) {
                    model->SetCell(generation, i, picture);
                    if (host) host->SetSplashText(QString("Loading Hair %1,Please Waiting").arg(i));
                  });
  viewport()->update();
  m_autoTimer.start();
}

bool CHairThumbViewerView::IsLoading() const { return m_loader.IsLoading(); }

void CHairThumbViewerView::StopLoadThread() { m_loader.Stop(kLoaderWaitMs); }

void CHairThumbViewerView::RefreshThumbnails(const std::vector<pel::LibrarySetPtr>& pageList) {
  StopLoadThread();
  const quint64 generation = PrepareJob(pageList);
  // Thumbnails travel in batches, one wake-up of the UI thread per hand-over
  // period: the list grows in steps without a signal per hairstyle.
  CHairThumbModel* model = m_model;
  m_loader.Start(
      m_model, pel::ThumbOrder::All, static_cast<int>(pageList.size()), MakeThumbnails(pageList),
      [model, generation](Loader::Batch& batch) {
        QList<CHairThumbEntry> entries;
        entries.reserve(static_cast<qsizetype>(batch.size()));
        for (auto& [i, picture] : batch) entries.append(CHairThumbEntry{i, std::move(picture)});
        model->SetCells(generation, entries);
      },
      LoaderWorkers(), QStringLiteral("hairThumbLoader"));
}

const CLibraryStoreNameSet* CHairThumbViewerView::SetAt(int position) const {
  if (position < 0 || position >= static_cast<int>(m_shown.size())) return nullptr;
  const CLibraryStoreNameSet* set = m_shown[static_cast<std::size_t>(position)].get();
  return set && set->GetNumRecords() > 0 ? set : nullptr;
}

bool CHairThumbViewerView::LoadHairImage(int position, CxImage& image, int* hairGender) const {
  const CLibraryStoreNameSet* set = SetAt(position);
  if (!set) return false;
  if (hairGender) *hairGender = set->GetRecord(0).Info.HairGender;
  return pel::hair::DecodeMainPicture(pel::ReadAllBytes(set->GetStream().get()), set->GetRecord(0).Info.ImageType,
                                      image);
}

bool CHairThumbViewerView::LoadSmallImage(int position, CxImage& image) const {
  const CLibraryStoreNameSet* set = SetAt(position);
  if (!set) return false;
  const auto small = pel::ReadAllBytes(set->GetStreamSmall().get());
  std::vector<std::uint8_t> mainColumn;
  if (small.size() < 40) mainColumn = pel::ReadAllBytes(set->GetStream().get());
  return pel::hair::DecodeThumbSource(small, mainColumn, set->GetRecord(0).Info.ImageType, image);
}

bool CHairThumbViewerView::LoadLeftImage(int position, CxImage& image) const {
  const CLibraryStoreNameSet* set = SetAt(position);
  return set && pel::hair::DecodeSidePicture(pel::ReadAllBytes(set->GetStreamLeft().get()), image);
}

bool CHairThumbViewerView::LoadBackImage(int position, CxImage& image) const {
  const CLibraryStoreNameSet* set = SetAt(position);
  return set && pel::hair::DecodeSidePicture(pel::ReadAllBytes(set->GetStreamBack().get()), image);
}

std::string CHairThumbViewerView::GetProcessFilePath(int position, std::string* refused) const {
  const CLibraryStoreNameSet* set = SetAt(position);
  if (!set || set->GetRecord(0).Info.ProcessFile.empty() || !m_host) return {};
  // The procedure files live in the hair-library folder's Process folder. The
  // name comes from the library (an imported or restored one too): a name
  // that is absolute or leads out of that folder, also through a link, is
  // never followed.
  namespace fs = std::filesystem;
  const std::string folder = m_host->ProgramFolder() + "/发型库/Process";
  const std::string& name = set->GetRecord(0).Info.ProcessFile;
  const auto inside = [](const fs::path& path, const fs::path& root) {
    const auto [stop, at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return stop == root.end() && at != path.end();
  };
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(folder, ec);
  const fs::path named = fs::path(name);
  const fs::path resolved = ec ? fs::path() : fs::weakly_canonical(fs::path(folder) / named, ec);
  if (named.is_absolute() || named.has_root_name() || ec ||
      !inside((fs::path(folder) / named).lexically_normal(), fs::path(folder).lexically_normal()) ||
      !inside(resolved, root)) {
    if (refused)
      *refused = "The haircut procedure file \"" + name +
                 "\" of this hairstyle does not lie in the hair library's Process folder; it is not opened.";
    return {};
  }
  return folder + "/" + name;
}

CHairThumbViewerView::TryOn CHairThumbViewerView::ApplyPosition(int k) {
  CxImage hair;
  if (!LoadHairImage(k, hair)) return TryOn::Unreadable;
  tagHAIR_IMAGE_INFOR placement;
  const bool applied = m_host && (SetAt(k)->GetImageInfor(&placement) ? m_host->ApplyHairStyle(hair, placement)
                                                                       : m_host->SetActiveHairImage(hair));
  if (!applied) return TryOn::Refused;
  m_worn = m_shown[static_cast<std::size_t>(k)];
  return TryOn::Applied;
}

void CHairThumbViewerView::SendSideAndBack(int k) {
  if (!m_host) return;
  CxImage side, back;
  LoadLeftImage(k, side);
  m_host->SetSideImage(side);
  LoadBackImage(k, back);
  m_host->SetBackImage(back);
}

void CHairThumbViewerView::ShowWorn() {
  // The same hairstyle may come back in a new query as another record set.
  const auto same = [this](const pel::LibrarySetPtr& set) {
    return set && m_worn && set->GetNumRecords() > 0 && m_worn->GetNumRecords() > 0 &&
           set->GetLibName() == m_worn->GetLibName() && set->GetRecord(0).NameID == m_worn->GetRecord(0).NameID;
  };
  const auto at = std::find_if(m_shown.begin(), m_shown.end(), same);
  if (at == m_shown.end()) {
    clearSelection();
    return;
  }
  const QModelIndex index = m_model->index(static_cast<int>(at - m_shown.begin()));
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void CHairThumbViewerView::OnDblclk(int k) {
  m_autoIndex = k;
  const TryOn result = ApplyPosition(k);
  m_autoTimer.start(kAutoPeriodMs);
  if (SetAt(k) && result != TryOn::Applied) {
    // The portrait keeps the hairstyle it carries; the list, the side and
    // back pictures and the procedure path stay with it.
    ShowWorn();
    if (result == TryOn::Unreadable && m_host) {
      // A damaged picture: the cell shows it, and the user hears why nothing changed.
      m_model->SetCell(m_model->Generation(), k, pel::hair::UnreadableCellPicture());
      pel::MessageBox("The picture of this hairstyle cannot be read: the hair library is damaged. Restore the hair "
                      "library from a backup, or delete this hairstyle.",
                      pel::MB_OK | pel::MB_ICONWARNING);
    }
    return;
  }
  SendSideAndBack(k);
  if (m_host) {
    std::string refused;
    const std::string path = GetProcessFilePath(k, &refused);
    m_host->SetProcessFile(path, refused);
  }
}

void CHairThumbViewerView::OnTimer(int id) {
  if (id != kAutoTimerId || !m_host || !m_host->IsAutoHair()) return;
  const int n = static_cast<int>(m_shown.size());
  if (m_autoIndex < 0 || m_autoIndex >= n) m_autoIndex = 0;
  const int b = m_autoIndex++;
  if (b < n) {
    const QModelIndex at = m_model->index(b);
    setCurrentIndex(at);
    scrollTo(at, QAbstractItemView::PositionAtTop);
  }
  // A hairstyle that cannot be tried on is passed over: the list and the
  // result bar stay with what the portrait carries.
  if (SetAt(b) && ApplyPosition(b) != TryOn::Applied) {
    ShowWorn();
    return;
  }
  SendSideAndBack(b);
}

void CHairThumbViewerView::OnDeleteHair() {
  if (pel::MessageBox("真的要删除选中的发型吗?", pel::MB_YESNO | pel::MB_ICONQUESTION) != pel::IDYES) return;
  if (m_clicked < 0 || m_clicked >= static_cast<int>(m_shown.size()) || !m_host) return;
  // Hold the hairstyle itself: the host's refresh replaces the list.
  const pel::LibrarySetPtr set = m_shown[static_cast<std::size_t>(m_clicked)];
  if (m_host->DeleteHairRecord(set))
    pel::MessageBox("删除成功", pel::MB_OK | pel::MB_ICONINFORMATION);
  else
    pel::MessageBox("删除失败", pel::MB_OK | pel::MB_ICONERROR);
}

void CHairThumbViewerView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  OnDblclk(at.isValid() ? at.row() : -1);
  event->accept();
}

void CHairThumbViewerView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex at = indexAt(event->pos());
  if (!at.isValid()) return;
  m_clicked = at.row();
  QMenu menu(this);
  QAction* del = menu.addAction("Delete");
  del->setData(33027);
  if (menu.exec(event->globalPos()) == del) OnDeleteHair();
}

void CHairThumbViewerView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_host && m_host->IsFullScreen()) m_host->PostFullScreen();
  QListView::keyPressEvent(event);
}

void CHairThumbViewerView::dragEnterEvent(QDragEnterEvent* event) { pel::AnswerFileDrag(event); }

void CHairThumbViewerView::dragMoveEvent(QDragMoveEvent* event) { pel::AnswerFileDrag(event); }

bool CHairThumbViewerView::OnDropFiles(const QMimeData* mime) {
  if (!pel::IsFileDrop(mime)) return false;
  for (const QUrl& url : mime->urls()) {
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && m_host) m_host->OpenImageFile(path);
  }
  return true;
}

void CHairThumbViewerView::dropEvent(QDropEvent* event) {
  if (!OnDropFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CHairThumbViewerView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  if (current.isValid()) m_clicked = current.row();
}

void CHairThumbViewerView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
  if (!pel::RepaintArrivedCells(*this, topLeft, bottomRight, roles))
    QListView::dataChanged(topLeft, bottomRight, roles);
}
