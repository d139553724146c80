#pragma once
// The video-capture window: the live picture of a capture device in an MDI
// child window, single frames saved as BMP files, AVI recordings, a text label
// over the video, and the timed capture tasks. All capture work is done by the
// video component through IVideoCapture; the window creates the component,
// tells it where to draw and which file to write, and keeps the picture
// rectangle in step with the window.
#include "base/WinTypes.h"
#include "comrt/Types.h"
#include "framework/ChildFrame.h"
#include "framework/Document.h"
#include "framework/View.h"
#include "panels/videocap/AutoCommand.h"

#include <QDateTime>
#include <QString>

#include <functional>

struct IVideoCapture;

// What the window needs of the application.
class IVideoCapHost {
public:
  virtual ~IVideoCapHost() = default;
  // The video folder (no trailing '/').
  virtual QString GetVideoDir() const = 0;
  // Sets and keeps the video folder (the configuration file).
  virtual void SetVideoDir(const QString& folder) = 0;
  // The program's data folder ("默认" of the folder dialog).
  virtual QString GetDataDir() const = 0;
  // Opens a picture file in a design window.
  virtual void OpenImageFile(const QString& path) = 0;
};

// Always maximised, without a system menu; closing clears the component first.
class CVideoCapChildFrame : public CMDIChildWnd {
public:
  CVideoCapChildFrame();
  void ActivateFrame() override;

protected:
  void closeEvent(QCloseEvent* event) override;
};

// Holds nothing; a new one is titled "Video Capture".
class CVideoCapDoc : public CDocument {
public:
  bool OnNewDocument() override;
};

class CVideoCapView : public CView {
public:
  // Makes the component; returns an interface the view then owns (one reference), or null.
  using ControlFactory = std::function<IVideoCapture*()>;
  // host is not owned and must outlive the view. factory null: the component by its class id.
  explicit CVideoCapView(IVideoCapHost* host, ControlFactory factory = {});
  ~CVideoCapView() override;

  void OnInitialUpdate() override;
  void OnDraw(QPainter& painter) override;

  IVideoCapture* GetControl() const { return m_pControl; }
  bool IsRecording() const { return m_bRecording; }
  int GetSizeMode() const { return m_nSizeMode; }
  QString GetCaptureFolder() const { return m_strCaptureFolder; }
  CAutoCommandVector& GetTasks() { return m_tasks; }
  bool IsTimerRunning() const { return m_nTimer != 0; }

  // The picture rectangle inside the client area for the size mode (0 own size,
  // 1 double, 2 fitted), from the control's video size (352 x 288 without one).
  RECT GetVideoRect() const;
  // The same rule for given sizes (tests).
  static RECT ComputeVideoRect(int mode, int clientWidth, int clientHeight, int videoWidth, int videoHeight);
  // Clears the control (frame close, destruction).
  void ClearControl();

  // The clock of file names and tasks; tests replace it.
  void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
  // Names in the capture folder by the clock: "%04d_%02d_%02d_%02d_%02d_%02d.avi" / ".bmp"
  // ("_2", "_3", ... when taken), each created empty for the component to fill.
  QString MakeVideoFileName() const;
  QString MakeBmpFileName() const;
  static QString MakeLabelText() { return QStringLiteral("Label"); }

  // Handlers, public for tests and the task events.
  void OnStartCapture();
  void OnCaptureToVideo();
  void OnCaptureToBmp(bool openAfter);
  void OnEndClip();
  void OnAddLabel();
  void OnInputDevice();
  void OnVideoControl();
  void OnVideoFormat();
  void OnSizeMode(int mode);
  void OnExploreCaptured();
  void OnSaveDirectory();
  void OnTasks();
  void OnTimer();

protected:
  // Asks for a folder (the folder dialog); tests replace it. True on OK with path set.
  virtual bool ChooseDirectory(const QString& current, QString& path);
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  bool HasDevice() const;
  HWND TargetWindow();
  // StartCaptureToWindow: the live picture, recording off.
  void StartLivePicture();
  // Passes the picture rectangle to the control and repaints; false when the call failed.
  bool PlaceVideo();

  IVideoCapHost* m_pHost;
  ControlFactory m_factory;
  IVideoCapture* m_pControl = nullptr;
  int m_nSizeMode = 2;
  QString m_strCaptureFolder;  // with a trailing '/'
  bool m_bRecording = false;
  CAutoCommandVector m_tasks;
  int m_nTimer = 0;
  std::function<QDateTime()> m_clock;
};
