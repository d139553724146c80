#include "panels/videocap/VideoCapView.h"

#include "comrt/Com.h"
#include "common/FreeFunctions.h"
#include "common/Resource.h"
#include "common/TimeStampName.h"
#include "framework/FileDrops.h"
#include "framework/Prompt.h"
#include "media/WindowHandle.h"
#include "panels/browser/DlgDirSelect.h"
#include "panels/videocap/DlgMissionSetup.h"
#include "strovik/Strovik.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QTimerEvent>

#include <ctime>

namespace {

IVideoCapture* CreateByClassId() {
  void* p = nullptr;
  const HRESULT hr =
      CoCreateInstance(strovik::CLSID_VideoCapture, nullptr, CLSCTX_ALL, strovik::IID_IVideoCapture, &p);
  return SUCCEEDED(hr) ? static_cast<IVideoCapture*>(p) : nullptr;
}

// The capture folder: the video folder with a '/' after it. An empty folder
// would make it the file system's root; the default video folder serves then.
QString CaptureFolderOf(QString folder, const QString& fallback) {
  if (folder.isEmpty()) folder = fallback;
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

// A file name as the component takes it: UTF-8, zero-terminated, in a buffer it may keep.
QByteArray Utf8Path(const QString& path) { return QFile::encodeName(path); }

}  // namespace

// ------------------------------------------------------------------ frame

CVideoCapChildFrame::CVideoCapChildFrame() {
  // No system menu: no close/minimise buttons of its own; the window is always maximised.
  setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint);
  SetAlwaysMaximized(true);
}

void CVideoCapChildFrame::ActivateFrame() {
  CMDIChildWnd::ActivateFrame();
  showMaximized();
}

void CVideoCapChildFrame::closeEvent(QCloseEvent* event) {
  if (auto* view = dynamic_cast<CVideoCapView*>(GetActiveView())) view->ClearControl();
  CMDIChildWnd::closeEvent(event);
}

bool CVideoCapDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  SetTitle(QStringLiteral("Video Capture"));
  return true;
}

// ------------------------------------------------------------------ view

CVideoCapView::CVideoCapView(IVideoCapHost* host, ControlFactory factory)
    : m_pHost(host), m_factory(factory ? std::move(factory) : ControlFactory(CreateByClassId)),
      m_clock([] { return QDateTime::currentDateTime(); }) {
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_strCaptureFolder = CaptureFolderOf(m_pHost ? m_pHost->GetVideoDir() : QString(), QDir::currentPath());

  const auto needsControl = [this](CCmdUI* ui) { ui->Enable(m_pControl != nullptr); };
  const auto needsDevice = [this](CCmdUI* ui) { ui->Enable(HasDevice()); };
  const auto notRecording = [this](CCmdUI* ui) { ui->Enable(m_pControl != nullptr && !m_bRecording); };

  OnCommand(ID_START_CAPTURE, [this] { OnStartCapture(); }, needsDevice);
  OnCommand(ID_CAPTURE_TO_VIDEO, [this] { OnCaptureToVideo(); }, [this](CCmdUI* ui) {
    ui->Enable(HasDevice());
    ui->SetCheck(m_bRecording ? 1 : 0);
  });
  OnCommand(ID_CAPTURE_TO_BMP, [this] { OnCaptureToBmp(true); }, needsControl);
  OnCommand(ID_VIDEO_ADD_LABEL, [this] { OnAddLabel(); }, needsControl);
  OnCommand(ID_VIDEO_INPUT_DEVICE, [this] { OnInputDevice(); }, needsDevice);
  OnCommand(ID_VIDEO_CONTROL, [this] { OnVideoControl(); }, notRecording);
  OnCommand(ID_VIDEO_FORMAT, [this] { OnVideoFormat(); }, notRecording);
  for (UINT id : {ID_VIDEO_SIZE_ORIGINAL, ID_VIDEO_SIZE_DOUBLE, ID_VIDEO_SIZE_FIT}) {
    const int mode = static_cast<int>(id - ID_VIDEO_SIZE_ORIGINAL);
    OnCommand(id, [this, mode] { OnSizeMode(mode); }, [this, mode](CCmdUI* ui) {
      ui->Enable(m_pControl != nullptr);
      ui->SetCheck(m_nSizeMode == mode ? 1 : 0);
    });
  }
  OnCommand(ID_EXPLORE_CAPTURED, [this] { OnExploreCaptured(); });
  OnCommand(ID_VIDEO_SAVE_DIRECTORY, [this] { OnSaveDirectory(); });
  OnCommand(ID_VIDEO_TASKS, [this] { OnTasks(); }, needsControl);
}

CVideoCapView::~CVideoCapView() {
  if (m_nTimer) killTimer(m_nTimer);
  ClearControl();
  m_tasks.RemoveAll();
  if (m_pControl) m_pControl->Release();
  m_pControl = nullptr;
}

void CVideoCapView::OnInitialUpdate() {
  m_pControl = m_factory ? m_factory() : nullptr;
  if (!m_pControl) {
    pel::MessageBox("没有找到视频采集控件,请重新安装程序");
    CView::OnInitialUpdate();
    return;
  }
  int have = 0;
  m_pControl->IsHaveVideoDevice(&have);  // asked once; the answer is not kept
  m_nTimer = startTimer(1000);
  CView::OnInitialUpdate();
}

void CVideoCapView::OnDraw(QPainter& painter) { painter.fillRect(rect(), Qt::black); }

void CVideoCapView::ClearControl() {
  if (m_pControl) m_pControl->Clear();
}

bool CVideoCapView::HasDevice() const {
  if (!m_pControl) return false;
  int have = 0;
  return SUCCEEDED(m_pControl->IsHaveVideoDevice(&have)) && have != 0;
}

// A handle that leaves the view without a native window of its own: a native
// view would make its neighbours native too, and they would cut holes in the video.
HWND CVideoCapView::TargetWindow() { return static_cast<HWND>(media::HandleOf(this)); }

RECT CVideoCapView::ComputeVideoRect(int mode, int clientWidth, int clientHeight, int videoWidth, int videoHeight) {
  RECT client{0, 0, clientWidth, clientHeight};
  if (mode == 2) {
    FitRectToAspect(&client, videoWidth, videoHeight);
    return client;
  }
  const int w = mode == 1 ? videoWidth * 2 : videoWidth;
  const int h = mode == 1 ? videoHeight * 2 : videoHeight;
  const int gapX = (clientWidth - w) / 2;
  const int gapY = (clientHeight - h) / 2;
  // A picture larger than the window takes the window's whole extent on that axis.
  if (gapX >= 1) client.left += gapX, client.right -= gapX;
  if (gapY >= 1) client.top += gapY, client.bottom -= gapY;
  return client;
}

RECT CVideoCapView::GetVideoRect() const {
  int height = 288, width = 352;
  if (m_pControl) m_pControl->GetVideoSize(&height, &width);
  return ComputeVideoRect(m_nSizeMode, this->width(), this->height(), width, height);
}

bool CVideoCapView::PlaceVideo() {
  if (!m_pControl) return false;
  const RECT r = GetVideoRect();
  const bool ok = SUCCEEDED(m_pControl->SetVideoRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  update();
  return ok;
}

namespace {
// A name taken for a capture that then failed.
void DropEmptyFile(const QString& path) {
  if (!path.isEmpty() && QFileInfo(path).isFile() && QFileInfo(path).size() == 0) QFile::remove(path);
}
}  // namespace

// The names are taken (created empty) here, so another program capturing into
// the folder at once never gets the same one. Where no file can be created in
// the folder, the plain name goes to the component, whose failure names it.
namespace {
QString TakeCaptureName(const QString& folder, const QDateTime& when, const QString& extension) {
  const QString taken = ReserveTimeStampedFileName(folder, when, extension);
  return taken.isEmpty() ? TimeStampedFileName(folder, when, extension) : taken;
}
}  // namespace

QString CVideoCapView::MakeVideoFileName() const {
  return TakeCaptureName(m_strCaptureFolder, m_clock(), QStringLiteral(".avi"));
}

QString CVideoCapView::MakeBmpFileName() const {
  return TakeCaptureName(m_strCaptureFolder, m_clock(), QStringLiteral(".bmp"));
}

void CVideoCapView::OnStartCapture() {
  if (!m_pControl) return;
  if (m_bRecording &&
      pel::MessageBox("该操作将停止采集到影像文件，真的要确定吗", pel::MB_YESNO) != pel::IDYES)
    return;
  StartLivePicture();
}

void CVideoCapView::StartLivePicture() {
  // The component ends the recording before it starts the live picture, also
  // when that start fails.
  const HRESULT hr = m_pControl->StartCaptureToWindow(TargetWindow());
  m_bRecording = false;
  if (SUCCEEDED(hr)) PlaceVideo();
}

void CVideoCapView::OnCaptureToVideo() {
  if (!m_pControl) return;
  if (FAILED(m_pControl->SetWnd(TargetWindow()))) return;
  QDir().mkpath(m_strCaptureFolder);
  const QString path = MakeVideoFileName();
  QByteArray name = Utf8Path(path);
  // Recording only when this start succeeded: a failed one has also ended the
  // recording before it, and its empty file is not left behind.
  m_bRecording = SUCCEEDED(m_pControl->RecordToFile(reinterpret_cast<unsigned char*>(name.data())));
  if (!m_bRecording) {
    DropEmptyFile(path);
    return;
  }
  PlaceVideo();
}

void CVideoCapView::OnCaptureToBmp(bool openAfter) {
  if (!m_pControl) return;
  QDir().mkpath(m_strCaptureFolder);
  const QString path = MakeBmpFileName();
  QByteArray name = Utf8Path(path);
  if (FAILED(m_pControl->CaptureToBmp(name.data()))) {
    DropEmptyFile(path);
    return;
  }
  if (openAfter && m_pHost && QFile::exists(path)) m_pHost->OpenImageFile(path);
}

void CVideoCapView::OnEndClip() {
  if (m_pControl) StartLivePicture();
}

void CVideoCapView::OnAddLabel() {
  if (!m_pControl) return;
  QByteArray label = MakeLabelText().toUtf8();
  m_pControl->AddLabel(label.data(), 30);
}

void CVideoCapView::OnInputDevice() {
  if (m_pControl) m_pControl->SetCapDevice(-1);
}

void CVideoCapView::OnVideoControl() {
  if (!m_pControl) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const HRESULT hr = m_pControl->DisplayControl();
  QApplication::restoreOverrideCursor();
  if (SUCCEEDED(hr)) PlaceVideo();
}

void CVideoCapView::OnVideoFormat() {
  if (m_pControl && SUCCEEDED(m_pControl->DisplayFormat())) PlaceVideo();
}

void CVideoCapView::OnSizeMode(int mode) {
  m_nSizeMode = mode;
  PlaceVideo();
}

void CVideoCapView::OnExploreCaptured() {
  // Before the first capture the folder may not exist yet: it opens empty. A
  // failed open is reported by the prompt service.
  QDir().mkpath(m_strCaptureFolder);
  pel::prompts().shellOpen("open", Utf8Path(m_strCaptureFolder).toStdString());
}

bool CVideoCapView::ChooseDirectory(const QString& current, QString& path) {
  CDlgDirSelect dialog(m_pHost ? m_pHost->GetDataDir() : QString(), this);
  dialog.m_strSecondPath = current;
  if (dialog.exec() != QDialog::Accepted) return false;
  path = dialog.m_strPath;
  return true;
}

void CVideoCapView::OnSaveDirectory() {
  const QString current = m_pHost ? m_pHost->GetVideoDir() : QString();
  QString path;
  if (!ChooseDirectory(current, path)) return;
  if (m_pHost) m_pHost->SetVideoDir(path);
  // An empty answer keeps the capture folder on the default video folder.
  m_strCaptureFolder = CaptureFolderOf(m_pHost ? m_pHost->GetVideoDir() : path, QDir::currentPath());
}

void CVideoCapView::OnTasks() {
  CDlgMissionSetup dialog(&m_tasks, this, this);
  dialog.exec();
}

void CVideoCapView::OnTimer() { m_tasks.OnTime(static_cast<int64_t>(m_clock().toSecsSinceEpoch())); }

bool CVideoCapView::event(QEvent* event) {
  switch (static_cast<int>(event->type())) {
    case WM_TASK_CAPTURE_PICTURE: OnCaptureToBmp(false); return true;
    case WM_TASK_START_CLIP: OnCaptureToVideo(); return true;
    case WM_TASK_END_CLIP: OnEndClip(); return true;
    case WM_TASK_ADD_LABEL: OnAddLabel(); return true;
    case QEvent::Timer:
      if (static_cast<QTimerEvent*>(event)->timerId() == m_nTimer && m_nTimer != 0) {
        OnTimer();
        return true;
      }
      break;
    default: break;
  }
  return CView::event(event);
}

void CVideoCapView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  PlaceVideo();
}

void CVideoCapView::dragEnterEvent(QDragEnterEvent* event) { pel::AnswerFileDrag(event); }
void CVideoCapView::dragMoveEvent(QDragMoveEvent* event) { pel::AnswerFileDrag(event); }

void CVideoCapView::dropEvent(QDropEvent* event) {
  if (!pel::AnswerFileDrag(event) || !m_pHost) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) m_pHost->OpenImageFile(url.toLocalFile());
}
