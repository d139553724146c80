/*
 * Shows customers in a searchable grid and the selected customer's pictures as thumbnails. The
 * search form refills m_matches on each query and finds the selected customer again by NameID,
 * then hands that customer through the page to the thumbnail view. The view lists picture ids at
 * once and asks a background loader for the cells near the viewport that are missing. Finished
 * cells come back into the model's cache, keyed by picture id. Row numbers hold for the current
 * m_matches or id list alone, so a clicked row is turned into a NameID before the next query runs.
 */
#include "panels/customer/CustomerWnd.h"

#include "panels/customer/CustomerDialogs.h"

#include "common/Resource.h"
#include "framework/FileDrops.h"
#include "framework/Prompt.h"
#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "panels/customer/FormLook.h"
#include "store/LibraryCollection.h"
#include "store/PictureCodec.h"
#include "store/Stream.h"

#include <QBuffer>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <unordered_set>

namespace {
using pel::customer::Dlu;
using pel::customer::kPanelColour;
const QColor kDarkColour(50, 50, 50);
const QColor kFrameColour(150, 150, 150);

// A label drawn opaque on the panel colour.
QLabel* FormLabel(QWidget* parent, const char* text, int x, int y) {
  // Just the top-left corner of the Dlu result is used; adjustSize then fits the label to its
  // text, so it has to come after the text is set.
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setAutoFillBackground(true);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, kPanelColour);
  label->setPalette(p);
  label->move(Dlu(x, y, 0, 0).topLeft());
  label->adjustSize();
  return label;
}
}  // namespace

// ================================================================== cells

QRect pel::customer::CellBox(int width, int height, bool valid) {
  // Fits the picture into the 108 x 136 area inside the frame, keeping its proportions; 1.2592592
  // is 136 / 108. A 200 x 400 picture has r = 2, so it is bound by height: w = 68, giving the box
  // (22, 2, 68, 136). A 400 x 200 picture has r = 0.5, so it is bound by width: h = 54, giving (2,
  // 43, 108, 54). An invalid picture counts as square.
  float r = 1.0f;
  if (valid && width != 0) r = static_cast<float>(height) / static_cast<float>(width);
  if (r > 1.2592592f) {
    const int w = static_cast<int>(136.0f / r);
    return QRect((kCellWidth - w) / 2, 2, w, 136);
  }
  const int h = static_cast<int>(108.0f * r);
  return QRect(2, (kCellHeight - h) / 2, 108, h);
}

namespace {
// The frame and the panel colour of a cell, on a 118 x 146 bitmap of which the
// list shows the top-left 112 x 140.
void FramedCell(QPainter& p, QImage& bitmap) {
  // The painter is left active on the caller's bitmap. The caller ends it before copying the
  // bitmap, and declares the bitmap before the painter so that the painter is destroyed first.
  bitmap = QImage(118, 146, QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  p.begin(&bitmap);
  // A QRect made of two points includes both corners. The frame colour thus covers the whole
  // visible cell, and the panel colour covers x 2 to 109 and y 2 to 137, the 108 x 136 area that
  // CellBox fits pictures into. That leaves a frame two pixels wide.
  p.fillRect(QRect(QPoint(-1, -1), QPoint(112, 140)), kFrameColour);
  p.fillRect(QRect(QPoint(2, 2), QPoint(109, 137)), kPanelColour);
}

// Painted once and then shared, as QImage copies share their pixels. Both the GUI thread and the
// loader's threads come here; the language makes the first initialisation of a local static
// thread-safe. CustomerCell must not call this for a null picture, or that initialisation would
// enter itself.
QImage EmptyCell() {
  static const QImage empty = pel::customer::CustomerCell(nullptr);
  return empty;
}
}  // namespace

// Builds a cell from a decoded picture; null or invalid gives the bare frame. A picture one pixel
// wide also stays a bare frame.
QImage pel::customer::CustomerCell(const CxImage* picture) {
  QImage bitmap;
  QPainter p;
  FramedCell(p, bitmap);
  const bool valid = picture && picture->IsValid();
  const QRect box = CellBox(valid ? static_cast<int>(picture->GetWidth()) : 0,
                            valid ? static_cast<int>(picture->GetHeight()) : 0, valid);
  if (valid && picture->GetWidth() > 1) {
    // A picture larger than its box is shrunk straight from its pixels, never
    // converted whole first.
    QImage shown;
    // Shrinking applies when neither side has to grow. A small picture, or a failed shrink, is
    // converted whole and stretched to the box by drawImage.
    if (box.width() <= static_cast<int>(picture->GetWidth()) && box.height() <= static_cast<int>(picture->GetHeight()))
      shown = ToQImageShrunk(*picture, box.size());
    if (shown.isNull()) shown = ToQImage(*picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, shown);
  }
  p.end();
  // The copy cuts the 118 x 146 bitmap down to the visible cell, so the surplus pixels at the
  // right and bottom don't stay in the cache.
  return bitmap.copy(0, 0, kCellWidth, kCellHeight);
}

// Tries Qt's JPEG reader first and the program's codec second; if both fail, the result is the
// empty framed cell. It touches no widget, which matters because the loader calls it outside the
// GUI thread.
QImage pel::customer::CustomerCellFromJpeg(const std::vector<std::uint8_t>& jpeg) {
  if (pel::IsPictureAbsent(jpeg.size())) return EmptyCell();
  // fromRawData does not copy: the buffer reads straight from jpeg, which must stay unchanged
  // until the reader is done.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data()),
                                             static_cast<qsizetype>(jpeg.size()));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "jpeg");
  // The size comes from the header, before any pixel is decoded. When it can't be read it is
  // invalid, with sides of -1, so the test below fails and the codec gets its turn.
  const QSize full = reader.size();
  if (full.width() > 1 && full.height() > 0) {
    // The decoder scales down while it decodes: far fewer pixels to make.
    const QRect box = CellBox(full.width(), full.height(), true);
    // A 2160 x 1080 picture has the box 108 x 54 and is decoded directly to that size. If either
    // side is not larger than the box, the picture is decoded in full and drawImage scales it.
    if (box.width() < full.width() && box.height() < full.height()) reader.setScaledSize(box.size());
    const QImage picture = reader.read();
    if (!picture.isNull()) {
      QImage bitmap;
      QPainter p;
      FramedCell(p, bitmap);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(box, picture);
      p.end();
      return bitmap.copy(0, 0, kCellWidth, kCellHeight);
    }
  }
  // What this reader cannot decode goes to the program's own codec.
  CxImage picture;
  pel::IPictureCodec* codec = pel::pictureCodec();
  if (!codec || !codec->DecodeJpeg(jpeg.data(), jpeg.size(), picture)) return EmptyCell();
  return CustomerCell(&picture);
}

// ================================================================== picture model

CCustomerThumbModel::CCustomerThumbModel(QObject* parent) : QAbstractListModel(parent) {}

// The list is flat: a valid parent is an item, and items have no children.
int CCustomerThumbModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

// Never loads anything. A cell that isn't cached is shown as the empty frame until AddCells brings
// it; asking for it is the view's job, in WantVisible.
QVariant CCustomerThumbModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_ids.size())) return {};
  if (role == Qt::DecorationRole) return Cell(index.row());
  if (role == Qt::SizeHintRole) return QSize(pel::customer::kCellWidth, pel::customer::kCellHeight);
  return {};
}

Qt::ItemFlags CCustomerThumbModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Returns false and leaves the model alone when the ids are the same in the same order, so the
// view keeps its selection and scroll position. A real change resets the model but keeps the
// cached cells, so going back to a customer can show them without loading.
bool CCustomerThumbModel::SetIds(std::vector<int> ids) {
  if (ids == m_ids) return false;
  beginResetModel();
  m_ids = std::move(ids);
  endResetModel();
  return true;
}

// Gives -1 for a row outside the list, which callers treat as "no picture".
int CCustomerThumbModel::IdAt(int row) const {
  return row >= 0 && row < static_cast<int>(m_ids.size()) ? m_ids[static_cast<std::size_t>(row)] : -1;
}

// Returns a copy because the cache owns the cell and may delete it at the next insert; copying a
// QImage shares its pixels, so this is cheap.
QImage CCustomerThumbModel::Cell(int row) const {
  if (const QImage* cell = m_cells.object(IdAt(row))) return *cell;
  return EmptyCell();
}

// Takes the finished images out of the batch and hands them to the cache, which owns them from
// then on. Ids that are no longer listed are cached too, as they may be shown again.
void CCustomerThumbModel::AddCells(std::vector<std::pair<int, QImage>>& cells) {
  for (auto& [id, cell] : cells) {
    // The cost is counted in kilobytes, the unit of SetCacheKilobytes, and must be taken before
    // the image is moved away. A 112 x 140 cell at 4 bytes a pixel is 62720 bytes, so it costs 61.
    const qsizetype kilobytes = std::max<qsizetype>(1, cell.sizeInBytes() / 1024);
    m_cells.insert(id, new QImage(std::move(cell)), kilobytes);
    ++m_made;
  }
  // Announces every row instead of looking up which rows hold the new ids; the view's dataChanged
  // override deals with that wide range. With no rows there is no valid index to announce.
  if (!cells.empty() && !m_ids.empty())
    emit dataChanged(index(0), index(static_cast<int>(m_ids.size()) - 1), {Qt::DecorationRole});
}

void CCustomerThumbModel::ForgetCells() { m_cells.clear(); }

// The limit is at least 1, so zero or a negative size still sets a positive limit.
void CCustomerThumbModel::SetCacheKilobytes(int kilobytes) { m_cells.setMaxCost(std::max(kilobytes, 1)); }

// ================================================================== picture list

CCustomerThumbView::CCustomerThumbView(ICustomerPageHost* host, QWidget* parent)
    : QListView(parent), m_host(host), m_model(new CCustomerThumbModel(this)) {
  setObjectName(QStringLiteral("CustomerThumbView"));
  setModel(m_model);
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(pel::customer::kCellWidth, pel::customer::kCellHeight));
  setGridSize(QSize(kSpacingX, kSpacingY));
  setUniformItemSizes(true);
  setFrameShape(QFrame::Box);
  setAcceptDrops(true);
  setDragEnabled(false);
  // The selection stays visible while the list has no focus.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  setPalette(pal);
  // m_nClickedItem is the row that Open, Save and Delete work on. Clicks, double clicks, the
  // context menu and currentChanged all set it.
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { m_nClickedItem = i.row(); });
  // With a zero interval the timer fires once the pending events are handled, so a burst of scroll
  // and resize events ends in a single WantVisible.
  m_wantTimer.setSingleShot(true);
  m_wantTimer.setInterval(0);
  connect(&m_wantTimer, &QTimer::timeout, this, [this] { WantVisible(); });
}

// The loader's callback holds a bare pointer to the model. The model is a child object, deleted
// later by the QObject base, so stopping here happens while it still exists.
CCustomerThumbView::~CCustomerThumbView() { m_loader.Stop(); }

void CCustomerThumbView::OnInitialUpdate() {
  const QColor back = m_host && m_host->SkinStyle() == kLookXP ? QColor(200, 200, 200) : kPanelColour;
  QPalette pal = palette();
  pal.setColor(QPalette::Base, back);
  setPalette(pal);
  FillThumbnails();
}

void CCustomerThumbView::SetCustomer(pel::CustomerSetPtr customer, int kind) {
  m_pCustomer = std::move(customer);
  m_nKind = kind;
  FillThumbnails();
}

// Kind 0 lists the customer's pictures and kind 1 the history pictures; any other kind, or no
// customer, leaves the list empty. The clicked row is dropped when the ids change, since it would
// point at a different picture.
void CCustomerThumbView::FillThumbnails() {
  std::vector<int> ids;
  if (m_pCustomer && m_nKind == 0) ids = m_pCustomer->GetCustomerImageIds();
  if (m_pCustomer && m_nKind == 1) ids = m_pCustomer->GetHistoryImageIds();
  // A search that lists the customer shown again changes nothing here but
  // asks for cells that are missing.
  if (m_model->SetIds(std::move(ids))) m_nClickedItem = -1;
  WantVisible();
}

// Clearing m_loaderFile makes the next WantVisible start the loader afresh. The ids stay listed,
// so the rows show empty frames until a scroll, resize, show or new customer triggers that
// request.
void CCustomerThumbView::StopLoadThread() {
  m_loader.Stop();
  m_loaderFile.clear();
  m_model->ForgetCells();
  viewport()->update();
}

// Also counts a request that is still waiting for the timer; without it the view would report that
// it is idle between a scroll and the WantVisible that follows.
bool CCustomerThumbView::IsLoading() {
  if (m_loader.IsLoading()) return true;
  if (!m_wantTimer.isActive() || !m_pCustomer) return false;
  // A request is due: it asks for something when a cell in view is missing.
  const auto [first, last] = WantedRows();
  for (int row = first; row <= last; ++row)
    if (!m_model->HasCell(m_model->IdAt(row))) return true;
  return false;
}

// Returns the first and last row to load: those in view plus one line of cells above and below. An
// empty list gives {0, -1}, so that a loop from first to last doesn't run.
std::pair<int, int> CCustomerThumbView::WantedRows() {
  const int n = m_model->rowCount();
  if (n == 0) return {0, -1};
  // Qt may postpone the item layout; it has to be done now, or visualRect would give outdated
  // positions.
  executeDelayedItemsLayout();
  // The cells stand in rows of equal height, left to right.
  const QRect first = visualRect(m_model->index(0));
  int columns = 1;
  while (columns < n && columns < 4096 && visualRect(m_model->index(columns)).top() == first.top()) ++columns;
  // With a single line of cells there is no second line to measure, so the grid spacing stands in.
  // A height of zero or less is replaced too, because it is a divisor below.
  int rowHeight = n > columns ? visualRect(m_model->index(columns)).top() - first.top() : kSpacingY;
  if (rowHeight <= 0) rowHeight = kSpacingY;
  const QRect view = viewport()->rect();
  // first.top() becomes negative as the list scrolls down. With 100 cells in 3 columns, a row
  // height of 150, first.top() at -600 and a view from 0 to 449, top is 600 / 150 - 1 = 3 and
  // bottom is 1049 / 150 + 1 = 7, so rows 9 to 23 are wanted.
  const int top = std::max(0, (view.top() - first.top()) / rowHeight - 1);
  const int bottom = (view.bottom() - first.top()) / rowHeight + 1;
  // Calculated in long long, so that a far-off bottom times the columns can't overflow before it
  // is cut to the last row.
  const long long last = std::min<long long>(n - 1, (static_cast<long long>(bottom) + 1) * columns - 1);
  return {std::min(n - 1, top * columns), static_cast<int>(last)};
}

// Asks the loader for the cells near the viewport that aren't cached. A pending timer is stopped
// first, since this call does its work.
void CCustomerThumbView::WantVisible() {
  m_wantTimer.stop();
  if (!m_pCustomer || m_model->rowCount() == 0) return;
  const auto [first, last] = WantedRows();
  std::vector<int> wanted;
  std::unordered_set<int> seen;
  for (int row = first; row <= last; ++row) {
    const int id = m_model->IdAt(row);
    // seen keeps an id that is listed twice from being asked for twice.
    if (id != -1 && !m_model->HasCell(id) && seen.insert(id).second) wanted.push_back(id);
  }
  if (wanted.empty()) return;
  const std::string lib = m_pCustomer->GetLibName();
  if (lib.empty()) return;  // the store was closed
  const std::string file = lib + ".mdb";
  // The loader serves one file, so it is started again when the customer comes from another
  // library, or after StopLoadThread has cleared the name.
  if (!m_loader.IsRunning() || file != m_loaderFile) {
    // One loader per database file; each of its threads reads through a
    // read-only connection of its own, opened on that thread.
    m_loaderFile = file;
    CCustomerThumbModel* model = m_model;
    m_loader.Start(
        m_model, pel::ThumbOrder::OnRequest, 0,
        [file]() -> pel::ThumbLoader<QImage>::Make {
          // The shared pointer around the unique_ptr keeps the returned lambda copyable, and its
          // copies use the same reader. The reader is opened at the first picture; if opening
          // throws, the pointer stays null and the next picture tries again.
          auto reader = std::make_shared<std::unique_ptr<pel::CPictureReader>>();
          return [file, reader](int id, QImage& cell) {
            std::vector<std::uint8_t> jpeg;
            try {
              if (!*reader) *reader = std::make_unique<pel::CPictureReader>(file);
              jpeg = pel::ReadAllBytes((*reader)->Open(pel::PictureColumn::Customer, id).get());
            } catch (const pel::StoreError&) {
              jpeg.clear();  // an unreadable picture gets the empty framed cell
            }
            // Decoding and painting happen here on the loader's side, so the GUI thread only has
            // to store the finished cell.
            cell = pel::customer::CustomerCellFromJpeg(jpeg);
            return true;
          };
        },
        [model](pel::ThumbLoader<QImage>::Batch& cells) { model->AddCells(cells); }, 0,
        QStringLiteral("customerThumbLoader"));
  }
  m_loader.Want(wanted);
}

// index is a position in the list shown, not a picture id, and is looked up in the list that
// m_nKind selects.
bool CCustomerThumbView::GetPicture(int index, CxImage& image) const {
  if (!m_pCustomer) return false;
  if (m_nKind == 0) return m_pCustomer->GetCustomerImage(image, index);
  if (m_nKind == 1) return m_pCustomer->GetHistoryImage(image, index);
  return false;
}

// A double click beside the cells arrives as -1, which also clears the clicked row; OnOpen then
// does nothing.
void CCustomerThumbView::OnDblclk(int item) {
  m_nClickedItem = item;
  OnOpen();
}

void CCustomerThumbView::OnOpen() {
  CxImage picture;
  if (m_nClickedItem < 0 || !GetPicture(m_nClickedItem, picture) || !picture.IsValid()) return;
  if (m_host) m_host->OpenCustomerPicture(picture);
}

// Asks before anything else. The refresh at the end goes through the page and the form and comes
// back to this view as SetCustomer, which reads the ids again.
void CCustomerThumbView::OnDelete() {
  if (pel::MessageBox("删除以后不能恢复，真的要删除选中的图片吗？?", pel::MB_YESNO) != pel::IDYES) return;
  if (!m_pCustomer) return;
  const bool deleted = m_nKind == 0 ? m_pCustomer->DelCustomerImage(m_nClickedItem)
                                    : m_nKind == 1 && m_pCustomer->DelHistoryImage(m_nClickedItem);
  (void)deleted;  // the store reports its own failures; the page shows the store as it now is
  if (m_pParent) m_pParent->RefreshCustomers();
}

void CCustomerThumbView::OnSave() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Each return below, a cancelled prompt included, runs this destructor, so the override cursor
  // is taken off exactly once.
  struct CursorRestore {
    ~CursorRestore() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  QString path;
  // BMP is the filter the prompt starts with; on OK, type holds the chosen format, which is passed
  // on to Save.
  int type = CXIMAGE_TYPE_BMP;
  if (!m_host || !m_host->PromptForImageFileName(path, type) || path.isEmpty()) return;
  CxImage picture;
  if (!GetPicture(m_nClickedItem, picture)) return;
  // Only a picture that was written is reported as saved.
  if (picture.Save(path.toStdString(), type))
    pel::MessageBox("保存成功");
  else
    pel::MessageBox("保存失败\r\n" + picture.GetLastError());
}

// Returns whether the data was a file drop, not whether a file was opened. URLs that aren't local
// files have an empty path and are skipped.
bool CCustomerThumbView::OnDropFiles(const QMimeData* mime) {
  if (!pel::IsFileDrop(mime)) return false;
  for (const QUrl& url : mime->urls()) {
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && m_host) m_host->OpenImageFile(path);
  }
  return true;
}

void CCustomerThumbView::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  OnDblclk(index.isValid() ? index.row() : -1);
}

void CCustomerThumbView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  // Set before the menu opens, because its actions work on m_nClickedItem and not on the position
  // of the mouse.
  m_nClickedItem = index.row();
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("CustomerPictureMenu"));
  menu.addAction(QStringLiteral("Open"), this, [this] { OnOpen(); });
  menu.addAction(QStringLiteral("Save"), this, [this] { OnSave(); });
  menu.addAction(QStringLiteral("Delete"), this, [this] { OnDelete(); });
  menu.exec(event->globalPos());
}

void CCustomerThumbView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_host) m_host->OnEscapeKey();
  QListView::keyPressEvent(event);
}

// Follows the keyboard as well as the mouse. An invalid current index leaves the clicked row as it
// is; FillThumbnails clears it when the list changes.
void CCustomerThumbView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  if (current.isValid()) m_nClickedItem = current.row();
}

// AddCells announces the full list for each batch. RepaintArrivedCells gets the first chance to
// handle that, and the base class takes over when it returns false.
void CCustomerThumbView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
  if (!pel::RepaintArrivedCells(*this, topLeft, bottomRight, roles))
    QListView::dataChanged(topLeft, bottomRight, roles);
}

// New rows may have come into view. Starting a running timer restarts it, so many scroll steps
// make one request; resizeEvent and showEvent rely on the same effect.
void CCustomerThumbView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  m_wantTimer.start();
}

void CCustomerThumbView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  m_wantTimer.start();
}

void CCustomerThumbView::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  m_wantTimer.start();
}

void CCustomerThumbView::dragEnterEvent(QDragEnterEvent* event) { pel::AnswerFileDrag(event); }
void CCustomerThumbView::dragMoveEvent(QDragMoveEvent* event) { pel::AnswerFileDrag(event); }
void CCustomerThumbView::dropEvent(QDropEvent* event) {
  if (pel::AnswerFileDrag(event)) OnDropFiles(event->mimeData());
}

// ================================================================== grid rows

int CCustomerGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CCustomerGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QString CCustomerGridModel::Text(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return {};
  const CCustomerStoreNameSet& set = *m_rows[row];
  switch (column) {
    case 0: return QString::number(set.GetNameID());
    case 1: return QString::fromStdString(set.GetCustomerInfor().Name);
    case 2: return QString::fromStdString(set.GetCustomerInfor().ShortCut);
    // The messenger column: its caption is "MSN", while the value comes from the QQ field.
    case 3: return QString::fromStdString(set.GetCustomerInfor().QQ);
    default: return {};
  }
}

QVariant CCustomerGridModel::data(const QModelIndex& index, int role) const {
  // The tooltip shows a text that its column cuts off.
  if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()) return {};
  return Text(index.row(), index.column());
}

QVariant CCustomerGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kHeaders[] = {"Number", "Name", "ShortCut", "MSN"};
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 4)
    return QString::fromLatin1(kHeaders[section]);
  if (role == Qt::BackgroundRole) return kPanelColour;
  return {};
}

// A reset makes the grid lose its highlighted row, so FillGrid selects it again afterwards.
void CCustomerGridModel::SetRows(std::vector<pel::CustomerSetPtr> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

// ================================================================== search form

CCustomerFormView::CCustomerFormView(CCustomerWnd* page, ICustomerPageHost* host, QWidget* parent)
    : QWidget(parent), m_pPage(page), m_host(host) {
  setObjectName(QStringLiteral("CustomerFormView"));
  FormLabel(this, "Find", 2, 5);
  m_labelPicture = FormLabel(this, "Picture", 0, 105);
  m_comboFind = new QComboBox(this);
  m_comboFind->setObjectName(QStringLiteral("FindMode"));
  m_comboFind->setGeometry(Dlu(21, 3, 50, 12));
  m_editFind = new QLineEdit(this);
  m_editFind->setObjectName(QStringLiteral("FindText"));
  m_editFind->setGeometry(Dlu(68, 3, 103, 12).adjusted(4, 0, 0, 0));
  m_grid = new QTableView(this);
  m_grid->setObjectName(QStringLiteral("CustomerGrid"));
  m_model = new CCustomerGridModel(m_grid);
  m_grid->setModel(m_model);
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_grid->verticalHeader()->hide();
  // Every row holds one line of text: a fixed row height is the row sized to
  // its text, without measuring each row.
  m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
  m_grid->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: rgb(160, 190, 230); }"));
  m_grid->setStyleSheet(QStringLiteral("QTableCornerButton::section { background-color: rgb(160, 190, 230); }"));
  m_comboPicture = new QComboBox(this);
  m_comboPicture->setObjectName(QStringLiteral("PictureKind"));
  m_comboPicture->setGeometry(Dlu(31, 103, 140, 12));

  // activated is sent for a choice by the user, not for setCurrentIndex. Code that sets a combo
  // box therefore has to refresh by itself, as SetPictureKind and OnInitialUpdate do.
  connect(m_comboFind, &QComboBox::activated, this, [this] { OnFindChanged(); });
  connect(m_editFind, &QLineEdit::textChanged, this, [this] { OnFindChanged(); });
  connect(m_comboPicture, &QComboBox::activated, this, [this] { OnSelchangePicture(); });
  // Grid rows are passed on counted from 1, with 0 for the header, so the header click below
  // clears the selection.
  connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& i) { OnGridClick(i.row() + 1); });
  // The highlighted row is the selected customer however the highlight moved
  // there: a click, the arrow keys, Page Up or Down, Home or End.
  connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnGridHighlight(); });
  connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { OnGridDblclk(i.row() + 1); });
  connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int) { OnGridClick(0); });
}

int CCustomerFormView::PictureKind() const { return m_comboPicture->count() ? m_comboPicture->currentIndex() : 0; }

// Runs the search again and refills m_matches, then sets m_nSelectedRow to the new position of the
// selected NameID. If that customer is no longer among the matches, both become -1. Any row number
// taken before this call may be outdated after it.
void CCustomerFormView::QueryCustomers() {
  CustomerInfor query;
  const std::string text = m_editFind->text().toStdString();
  switch (m_comboFind->currentIndex()) {
    case kFindName: query.Name = text; break;
    case kFindQQ: query.QQ = text; break;
    case kFindShortCut: query.ShortCut = text; break;
    default: break;
  }
  m_matches.clear();
  CCustomerLibCollection::FillMatchingSymbols(query, m_matches);
  // The selection follows the customer, not the position it had.
  const auto it = std::find_if(m_matches.begin(), m_matches.end(),
                               [id = m_nSelectedNameID](const pel::CustomerSetPtr& s) { return s->GetNameID() == id; });
  if (m_nSelectedNameID < 0 || it == m_matches.end()) {
    m_nSelectedNameID = -1;
    m_nSelectedRow = -1;
  } else {
    m_nSelectedRow = static_cast<int>(it - m_matches.begin());
  }
}

void CCustomerFormView::FillGrid() {
  // This blocks the signals of the grid, not those of its selection model: selectRow still leads
  // to OnGridHighlight, which stops because the row already equals m_nSelectedRow.
  const QSignalBlocker block(m_grid);
  m_model->SetRows(m_matches);
  FitColumns();
  if (m_nSelectedRow >= 0) m_grid->selectRow(m_nSelectedRow);
}

void CCustomerFormView::FitColumns() {
  if (m_grid->viewport()->width() <= 30 && m_grid->isVisible()) return;
  // Every column at least as wide as its caption. The names, then, as wide
  // as the widest listed one (70 at least) while the messenger column keeps
  // its caption; the messenger names take the rest (a cut one shows whole in
  // its tooltip). The room of a vertical scroll bar is always kept.
  QHeaderView* header = m_grid->horizontalHeader();
  header->setStretchLastSection(true);
  const int number = header->sectionSizeHint(0), shortCut = header->sectionSizeHint(2),
            msn = header->sectionSizeHint(3);
  const int nameMin = std::max(70, header->sectionSizeHint(1));
  int widest = 0;
  const QFont font = m_grid->font();
  // Measured widths are kept by name, as measuring every name on each refresh would be slow. They
  // are valid for one font, and the map is emptied once it holds more than 200000 names.
  if (font != m_nameWidthsFont || m_nameWidths.size() > 200000) {
    m_nameWidths.clear();
    m_nameWidthsFont = font;
  }
  const QFontMetrics metrics(font);
  for (const pel::CustomerSetPtr& row : m_matches) {
    const std::string& name = row->GetCustomerInfor().Name;
    auto known = m_nameWidths.find(name);
    if (known == m_nameWidths.end())
      known = m_nameWidths.emplace(name, metrics.horizontalAdvance(QString::fromStdString(name))).first;
    widest = std::max(widest, known->second);
  }
  const int room = m_grid->width() - 2 * m_grid->frameWidth() -
                   m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
  // The inner max keeps the upper limit from falling below nameMin, which std::clamp requires.
  // With room 400, number 50, shortCut 60, msn 40, nameMin 70 and widest 150, name is 162 (at most
  // 250), and the messenger column gets 400 - 50 - 162 - 60 = 128.
  const int name = std::clamp(widest + 12, nameMin, std::max(nameMin, room - number - shortCut - msn));
  m_grid->setColumnWidth(0, number);
  m_grid->setColumnWidth(1, name);
  m_grid->setColumnWidth(2, shortCut);
  m_grid->setColumnWidth(3, std::max(msn, room - number - name - shortCut));
}

// Must match resizeEvent: the search line down to its bottom, a gap of 6 on either side of the
// grid, the combo box and 4 below it. If the two differ, the page divides the height wrongly.
int CCustomerFormView::HeightWithoutGrid() const {
  return m_editFind->geometry().bottom() + 1 + 6 + 6 + m_comboPicture->height() + 4;
}

int CCustomerFormView::GridHeightForRows(int rows) const {
  return m_grid->horizontalHeader()->sizeHint().height() + rows * m_grid->verticalHeader()->defaultSectionSize() +
         2 * m_grid->frameWidth();
}

// Queries again first, so the result comes from the current store contents; null when nothing is
// selected or the customer no longer matches.
pel::CustomerSetPtr CCustomerFormView::GetSelectedCustomer() {
  QueryCustomers();
  if (m_nSelectedRow < 0 || m_nSelectedRow >= static_cast<int>(m_matches.size())) return nullptr;
  return m_matches[m_nSelectedRow];
}

// Uses m_nSelectedRow as an index without checking its upper end, so m_matches and the row must
// come from the same QueryCustomers. Without a selection a null customer empties the picture list.
void CCustomerFormView::ShowSelectedPictures() {
  pel::CustomerSetPtr customer = m_nSelectedRow >= 0 ? m_matches[m_nSelectedRow] : nullptr;
  if (m_pPage) m_pPage->ShowPictures(std::move(customer), PictureKind());
}

// The order matters: the query settles m_matches and the selected row, which both the grid and the
// pictures then use.
void CCustomerFormView::RefreshCustomers() {
  QueryCustomers();
  FillGrid();
  ShowSelectedPictures();
}

void CCustomerFormView::OnFindChanged() { RefreshCustomers(); }

void CCustomerFormView::SetPictureKind(int kind) {
  if (kind >= 0 && kind < m_comboPicture->count()) m_comboPicture->setCurrentIndex(kind);
  RefreshCustomers();
}

void CCustomerFormView::OnSelchangePicture() {
  QueryCustomers();
  ShowSelectedPictures();
}

// Stores the row together with its NameID; the NameID is what survives the next query. A row
// outside m_matches clears both.
void CCustomerFormView::SelectRow(int row) {
  m_nSelectedRow = row >= 0 && row < static_cast<int>(m_matches.size()) ? row : -1;
  m_nSelectedNameID = m_nSelectedRow >= 0 ? m_matches[m_nSelectedRow]->GetNameID() : -1;
}

// The row becomes a NameID before the query, because the query may move the customer: gridRow 3
// means m_matches[2] as shown now, which may be elsewhere in the new result. A mouse click can get
// here twice, through the highlight and through clicked; the second pass finds the same ids and
// resets nothing.
void CCustomerFormView::OnGridClick(int gridRow) {
  SelectRow(gridRow - 1);
  QueryCustomers();
  {
    // The grid shows the selection whoever clicked (a script, the header).
    const QSignalBlocker block(m_grid);
    if (m_nSelectedRow < 0)
      m_grid->clearSelection();
    else
      m_grid->selectRow(m_nSelectedRow);
  }
  ShowSelectedPictures();
}

void CCustomerFormView::OnGridHighlight() {
  const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
  const int row = rows.isEmpty() ? -1 : rows.front().row();
  // The page's own highlighting (after a query) selects the customer it has.
  if (row != m_nSelectedRow) OnGridClick(row + 1);
}

// The search text stays as it is, so a customer who doesn't match it ends up not selected.
void CCustomerFormView::SelectCustomer(int nameId) {
  m_nSelectedNameID = nameId;
  RefreshCustomers();
}

void CCustomerFormView::OnGridDblclk(int gridRow) {
  SelectRow(gridRow - 1);
  QueryCustomers();
  if (m_nSelectedRow >= 0) {
    // Held in a local because the dialog runs an event loop, during which m_matches may be
    // refilled.
    const pel::CustomerSetPtr customer = m_matches[m_nSelectedRow];
    CDlgAddCustomer dialog(this);
    dialog.setWindowTitle(QStringLiteral("顾客信息"));
    dialog.SetCustomerInfor(customer->GetCustomerInfor());
    if (dialog.exec() == QDialog::Accepted) {
      // The edit goes into a copy, so the listed customer isn't altered here if the host fails to
      // store it. The refresh below shows what the store holds in either case.
      CCustomerStoreNameSet changed(*customer);
      changed.SetCustomerInfor(dialog.GetCustomerInfor());
      if (m_host) m_host->StoreCustomer(changed);
    }
  }
  RefreshCustomers();
}

void CCustomerFormView::OnInitialUpdate() {
  m_comboPicture->clear();
  // The position in this list is the kind number: 0 for customer pictures and 1 for history
  // pictures, as FillThumbnails expects.
  m_comboPicture->addItems({QStringLiteral("Customer Picture"), QStringLiteral("Customer History Picture")});
  m_comboPicture->setCurrentIndex(0);
  m_comboFind->clear();
  // The order has to agree with the kFind values, since QueryCustomers switches on the index. The
  // "MSN" entry searches the QQ field.
  m_comboFind->addItems({QStringLiteral("Name"), QStringLiteral("MSN"), QStringLiteral("ShortCut")});
  m_comboFind->setCurrentIndex(0);
  RefreshCustomers();
}

void CCustomerFormView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), !m_host || m_host->SkinStyle() == kLook2003 ? kPanelColour : kDarkColour);
}

void CCustomerFormView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The search line at the top, the picture kind at the bottom, the grid
  // between them with all the height left.
  const QRect find = m_editFind->geometry();
  const int kindHeight = m_comboPicture->height();
  // The combo box is placed from the bottom up and the grid takes what remains. With a height of
  // 300, a combo box 20 high and find.bottom() at 24, kindTop is 276 and the grid runs from 31
  // with a height of 239, which equals 300 minus HeightWithoutGrid's 61.
  const int kindTop = height() - kindHeight - 4;
  // Keeps the combo box clear of the label when the label's text is wider than the space planned
  // for it.
  const int kindLeft = std::max(m_comboPicture->x(), m_labelPicture->geometry().right() + 5);
  m_labelPicture->move(m_labelPicture->x(), kindTop + (kindHeight - m_labelPicture->height()) / 2);
  m_comboPicture->setGeometry(kindLeft, kindTop, qMax(60, width() - kindLeft - 2), kindHeight);
  m_grid->setGeometry(0, find.bottom() + 7, width(), qMax(30, kindTop - 6 - (find.bottom() + 7)));
  m_editFind->setGeometry(find.left(), find.top(), qMax(40, width() - find.left() - 2), find.height());
  // The column widths depend on the grid's width, so this comes after the grid has its new
  // geometry.
  FitColumns();
}

// ================================================================== page

CCustomerWnd::CCustomerWnd(ICustomerPageHost* host, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CustomerWnd"));
  // The thumbnail view must exist before the form's OnInitialUpdate, whose refresh calls
  // ShowPictures on this page and so reaches m_wndThumb.
  m_wndThumb = new CCustomerThumbView(host, this);
  m_wndThumb->SetParentPage(this);
  m_wndForm = new CCustomerFormView(this, host, this);
  m_wndThumb->OnInitialUpdate();
  m_wndForm->OnInitialUpdate();
}

void CCustomerWnd::ShowPictures(pel::CustomerSetPtr customer, int kind) {
  m_wndThumb->SetCustomer(std::move(customer), kind);
}

pel::CustomerSetPtr CCustomerWnd::GetSelectedCustomer() { return m_wndForm->GetSelectedCustomer(); }

void CCustomerWnd::RefreshCustomers() { m_wndForm->RefreshCustomers(); }

// Switching the kind also refreshes the list, so the new picture is in it by the time the last row
// is selected. This relies on an added picture coming last among the ids.
void CCustomerWnd::ShowAddedPicture(int kind) {
  m_wndForm->SetPictureKind(kind);
  if (m_wndThumb->count() == 0) return;
  m_wndThumb->setCurrentRow(m_wndThumb->count() - 1);
  m_wndThumb->scrollTo(m_wndThumb->currentIndex());
}

void CCustomerWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The grid and the pictures share the height: the pictures take half, and
  // at least one row of cells while the grid keeps its header and three rows.
  const int rest = std::max(0, height() - m_wndForm->HeightWithoutGrid());
  const int oneRow = CCustomerThumbView::kSpacingY + 2 * m_wndThumb->frameWidth() + 4;
  const int pictures =
      std::clamp(std::max(rest / 2, std::min(oneRow, rest - m_wndForm->GridHeightForRows(3))), 0, rest);
  const int form = height() - pictures;
  m_wndForm->setGeometry(0, 0, width(), form);
  m_wndThumb->setGeometry(0, form, width(), pictures);
}
