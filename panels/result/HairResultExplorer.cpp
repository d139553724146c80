/*
 * Runs the result bar from toolbar to disk: commands and new pictures pass through the explorer to
 * the thumbnail view and its folder, while side and back pictures go down to the strip. The strip
 * copies those two pictures and points its frames at the copies, so painting, hit testing and the
 * preview share one source. A new result is written first, a failure is reported next, and the
 * thumbnails reload last. Page and strip place their parts by hand on each resize, without a Qt
 * layout.
 */
#include "panels/result/HairResultExplorer.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/Resource.h"
#include "imagekit/RowSource.h"
#include "panels/result/HairResultThumbView.h"
#include "panels/result/IResultBarHost.h"
#include "framework/Prompt.h"
#include "panels/result/ResultBarIcons.h"

namespace {
// The GetSkinStyle() value for which the strip paints a blue gradient; other values, or no host,
// give the dark grey background.
constexpr int kSkin2003 = 32770;
}

// ---- COtherHairThumbView ----------------------------------------------------

COtherHairThumbView::COtherHairThumbView(IResultBarHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
  setAcceptDrops(true);
  LayoutFrames();
}

void COtherHairThumbView::SetSideImage(const CxImage& image) {
  // The frame holds a bare pointer into this widget, so the caller's image may go away after the
  // call. The screen keeps the old picture until the next paint.
  m_side.Copy(image);
  m_frames[0].image = &m_side;
}

void COtherHairThumbView::SetBackImage(const CxImage& image) {
  m_back.Copy(image);
  m_frames[1].image = &m_back;
  update();
}

QRect COtherHairThumbView::GetFrameRect(int i) const {
  // The mask keeps the index inside the two frames, so 2 reads frame 0 again.
  const RECT& r = m_frames[i & 1].rect;
  // RECT excludes its right and bottom edges while a QRect built from two points includes them,
  // hence the -1: in a strip 140 wide, frame 0 spans x 0 to 69 and frame 1 spans 70 to 139.
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

int COtherHairThumbView::HitTest(const QPoint& point) const {
  for (int i = 0; i < 2; ++i) {
    const CxImage* picture = m_frames[i].image;
    // A frame with no picture set, or with an invalid one, is no hit, so a caller may dereference
    // the image of any index from 0 up.
    if (picture && picture->IsValid() && GetFrameRect(i).contains(point)) return i;
  }
  return -1;
}

void COtherHairThumbView::LayoutFrames() {
  const int half = width() / 2;
  m_frames[0].rect = RECT{0, 0, half, height()};
  // Both halves have equal width; with an odd width such as 141 the second ends at 140 and the
  // last pixel column shows only background.
  m_frames[1].rect = RECT{half, 0, 2 * half, height()};
}

void COtherHairThumbView::resizeEvent(QResizeEvent* event) {
  LayoutFrames();
  QWidget::resizeEvent(event);
}

void COtherHairThumbView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The background covers the whole strip before the frames are drawn, so a picture replaced by an
  // empty one disappears.
  if (m_host && m_host->GetSkinStyle() == kSkin2003) {
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(221, 236, 254));
    gradient.setColorAt(1, QColor(129, 169, 226));
    painter.fillRect(rect(), gradient);
  } else {
    painter.fillRect(rect(), QColor(50, 50, 50));
  }
  for (const IMAGE_FRAME& frame : m_frames)
    if (frame.image && frame.image->IsValid()) frame.DrawImageFitted(&painter);
}

void COtherHairThumbView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int frame = HitTest(event->position().toPoint());
  if (frame >= 0 && m_host) m_host->ShowImagePreview(*m_frames[frame].image);
}

void COtherHairThumbView::dragEnterEvent(QDragEnterEvent* event) {
  // A null source means the drag began in another application; drags from the program's own
  // widgets are turned away.
  if (event->source() == nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
  else event->ignore();
}

void COtherHairThumbView::dropEvent(QDropEvent* event) {
  if (event->source() != nullptr || !event->mimeData()->hasUrls()) return event->ignore();
  // The strip opens dropped files as the result list does.
  if (auto* page = qobject_cast<CHairResultWnd*>(parentWidget())) page->GetThumbView()->OpenDroppedFiles(*event->mimeData());
  event->acceptProposedAction();
}

// ---- CHairResultWnd ---------------------------------------------------------

CHairResultWnd::CHairResultWnd(IResultBarHost* host, const QString& resultFolder, QWidget* parent)
    : QWidget(parent),
      m_list(new CHairResultThumbView(host, resultFolder, this)),
      m_strip(new COtherHairThumbView(host, this)) {
  m_list->setFrameShape(QFrame::Box);
  m_list->OnInitialUpdate();
}

void CHairResultWnd::resizeEvent(QResizeEvent* event) {
  const int h = height();
  // The strip has first claim on the height: at 300 the list gets 210 and the strip 90, while at
  // 60 the list shrinks to 0 and the strip takes all 60.
  m_list->setGeometry(0, 0, width(), std::max(0, h - kStripHeight));
  m_strip->setGeometry(0, std::max(0, h - kStripHeight), width(), std::min(h, kStripHeight));
  QWidget::resizeEvent(event);
}

// ---- CHairResultExplorer ----------------------------------------------------

CHairResultExplorer::CHairResultExplorer(IResultBarHost* host, const QString& resultFolder, QWidget* parent)
    : QWidget(parent), m_host(host), m_toolBar(new QToolBar(this)), m_page(new CHairResultWnd(host, resultFolder, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_toolBar);
  // The stretch factor gives the page the height that the toolbar leaves over.
  layout->addWidget(m_page, 1);
  m_toolBar->setIconSize(QSize(16, 16));
  struct Button {
    int command;
    const char* tip;
    void (CHairResultExplorer::*handler)();
  };
  // Each row ties a command id, which also picks the icon, to its tooltip and handler; a new
  // button needs only a new row here.
  const Button buttons[] = {
      {ID_RESULT_OPEN, "打开", &CHairResultExplorer::OnOpenResult},
      {ID_RESULT_SAVE, "保存", &CHairResultExplorer::OnSaveResult},
      {ID_RESULT_PRINT, "打印", &CHairResultExplorer::OnPrintResults},
      {ID_RESULT_PRINT_PREVIEW, "打印预览", &CHairResultExplorer::OnPrintPreviewResults},
      {ID_RESULT_CLEAR_ALL, "清除所有图片", &CHairResultExplorer::OnClearAllResults},
  };
  for (const Button& b : buttons) {
    QAction* action = m_toolBar->addAction(ResultBarIcon(b.command), QString());
    action->setToolTip(QString::fromUtf8(b.tip));
    action->setData(b.command);
    connect(action, &QAction::triggered, this, b.handler);
  }
}

QSize CHairResultExplorer::sizeHint() const { return QSize(kBarWidth, QWidget::sizeHint().height()); }

bool CHairResultExplorer::AddToHairStyleResult(const CxImage& image) {
  QString error;
  const bool kept = GetThumbView()->Folder().AddImage(image, &error);
  return AfterAdding(kept, error);
}

bool CHairResultExplorer::AddActiveComposition() {
  if (!m_host) return false;
  QString error;
  bool kept = false;
  // The composition goes into the file row by row while the design view holds
  // its document; what the operator is told comes afterwards.
  const bool rendered = m_host->WithActiveCompositionRows([&](const CxRowSource& rows) {
    // The outcome of the write leaves through kept and error, since the lambda's own result is
    // true even when the write failed.
    kept = GetThumbView()->Folder().AddRows(rows, &error);
    return true;
  });
  // When the host reports false, AfterAdding is skipped, so there is neither a message nor a
  // reload from here.
  return rendered && AfterAdding(kept, error);
}

bool CHairResultExplorer::AfterAdding(bool kept, const QString& error) {
  if (!kept) pel::MessageBox(("保存失败: " + error).toUtf8().toStdString(), pel::MB_OK | pel::MB_ICONERROR);
  // Runs after a failed save too, once the message box has been closed.
  GetThumbView()->StartLoadThread();
  return kept;
}

void CHairResultExplorer::SetSideImage(const CxImage& image) { GetOtherView()->SetSideImage(image); }
void CHairResultExplorer::SetBackImage(const CxImage& image) { GetOtherView()->SetBackImage(image); }

void CHairResultExplorer::SetSideBackImages(const CxImage* side, const CxImage* back) {
  // Null is replaced by an empty picture rather than skipped, otherwise the strip would go on
  // showing the previous hairstyle's view.
  const CxImage empty;
  SetSideImage(side ? *side : empty);
  SetBackImage(back ? *back : empty);
}

void CHairResultExplorer::OnOpenResult() { GetThumbView()->OnOpen(); }
void CHairResultExplorer::OnSaveResult() { GetThumbView()->OnSave(); }
void CHairResultExplorer::OnPrintResults() { GetThumbView()->PrintAllResults(); }
void CHairResultExplorer::OnPrintPreviewResults() { GetThumbView()->PreviewAllResults(); }

void CHairResultExplorer::OnClearAllResults() {
  if (pel::MessageBox("真的要删除所有发型结果图片吗?", pel::MB_YESNO | pel::MB_ICONQUESTION) != pel::IDYES) return;
  QString error;
  if (!GetThumbView()->Folder().DeleteAll(&error))
    pel::MessageBox(("无法删除文件: " + error).toUtf8().toStdString(), pel::MB_OK | pel::MB_ICONERROR);
  // The reload follows a failed deletion as well, so the list is read anew whatever DeleteAll
  // managed to remove.
  GetThumbView()->StartLoadThread();
}
