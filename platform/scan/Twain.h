#pragma once
// CTwain: scanner and camera acquisition on SANE, with the surface the main
// frame inherits. Every call into the scanner library runs on one worker
// thread; finished pictures come back to the UI thread, where CopyImage
// receives them, one call per picture. A scan under way is cancelled from
// the UI thread (DisableSource).
//
// Source choice: SelectSource shows our chooser; without a choice the
// remembered source ("Twain/DefaultSource" in the settings) or the first
// device found is used. Capture: Acquire shows the capture dialog (mode,
// resolution, source; Scan and Close). A source whose "source" option names a
// feeder gives pages until it is empty; any other gives one picture per Scan.
// Every failure (no library, no device, a device that cannot be opened, a
// status other than success during a transfer) shows "没有找到视频或相机设备";
// a picture whose transfer failed opens no window.
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QThread;
class QWidget;

namespace pel::scan {
class SaneDevice;
struct DeviceInfo;
struct OptionInfo;

// What CopyImage learns about a picture.
struct ImageInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 8 gray, 24 colour
  int page = 0;          // 1, 2, ... within one transfer
};

using OptionValues = std::vector<std::pair<std::string, std::string>>;

// The failure message of acquisition.
inline constexpr char kNoDeviceMessage[] = "没有找到视频或相机设备";
}  // namespace pel::scan

class CTwain {
public:
  // With a window given, InitTwain(window).
  explicit CTwain(QWidget* window = nullptr);
  virtual ~CTwain();
  CTwain(const CTwain&) = delete;
  CTwain& operator=(const CTwain&) = delete;

  // Starts the worker and the scanner library; true when it is (or already was) up.
  bool InitTwain(QWidget* window);
  // Ends a scan under way and waits until it has stopped (the pages scanned
  // before reach CopyImage meanwhile, none after it returns), closes the
  // source and stops the worker; the next scanner call starts it again. The
  // library itself stays loaded until the process ends (see InitTwain). The
  // destructor does the same without handing pages over.
  void ReleaseTwain();

  // The program's identity as the logs show it.
  virtual std::string GetIdentity() const;
  // Our chooser over the devices found; true when a source is selected.
  virtual bool SelectSource();
  // Opens the source named (or the selected, remembered or first one); true when open.
  virtual bool OpenSource(const std::string* source = nullptr);
  // Opens the source when needed and shows the capture dialog; false (after
  // the message) when there is no source to scan with.
  bool Acquire(int count);
  // 0 take the picture, 1 skip it, 2 stop the transfer; we take every picture.
  virtual int ShouldTransfer(const pel::scan::ImageInfo&) { return 0; }
  // Cancels a scan under way (UI thread).
  virtual void DisableSource();
  virtual bool ShouldCloseSource() { return true; }
  // One transferred picture, on the UI thread.
  virtual void CopyImage(const QImage& image, const pel::scan::ImageInfo& info) = 0;
  // Pictures per transfer: -1 any number (a feeder runs until empty).
  void SetImageCount(int count) { m_nImageCount = count; }

  // The options the capture dialog offers ("mode", "resolution", "source"), as
  // the open source has them.
  std::vector<pel::scan::OptionInfo> GetOptions();
  // Sets the options (in order), then transfers pictures and waits until the
  // transfer ends, the pictures delivered. progress, when given, gets 0..100
  // per picture on the UI thread. False when the transfer failed (the message
  // was shown) and also when it was cancelled (nothing shown).
  bool Transfer(const pel::scan::OptionValues& options);
  // Starts such a transfer and returns; done runs on the UI thread at its end.
  void StartTransfer(const pel::scan::OptionValues& options, std::function<void(bool ok)> done = {},
                     std::function<void(int page, int percent)> progress = {});
  bool IsTransferring() const { return m_bTransferring; }
  // Tests: called on the scanner's thread each time a page has been scanned
  // whole and queued for CopyImage (pages 1, 2, ...). Set it before a transfer.
  void SetPageScannedHookForTest(std::function<void(int page)> hook) { m_pageScanned = std::move(hook); }

  bool IsManagerOpen() const { return m_bDSMOpen; }
  bool IsSourceOpen() const { return m_bSourceOpen; }
  const std::string& GetSourceName() const { return m_source; }
  // The last status of the scanner library (0 success) and its text.
  int GetStatus() const { return m_status; }
  std::string GetStatusText() const;

protected:
  std::vector<pel::scan::DeviceInfo> ListDevices();

private:
  template <class Fn>
  void OnWorker(Fn&& fn);
  void CloseSource();
  void Fail();
  void Deliver(const QImage& image, int page);
  void Finish(bool ok, int status);

  QWidget* m_hWnd = nullptr;
  QThread* m_thread = nullptr;
  QObject* m_worker = nullptr;    // lives on m_thread
  QObject* m_receiver = nullptr;  // lives on the UI thread
  std::unique_ptr<pel::scan::SaneDevice> m_device;  // used on the worker only
  std::string m_source;
  bool m_bDSMOpen = false;
  bool m_bSourceSelected = false;
  bool m_bSourceOpen = false;
  bool m_bTransferring = false;
  std::atomic<bool> m_cancel{false};
  bool m_bStopTaking = false;  // ShouldTransfer asked to stop: later pages are not taken
  int m_nImageCount = -1;
  int m_status = 0;
  std::function<void(bool)> m_done;
  std::function<void(int, int)> m_progress;
  std::function<void(int)> m_pageScanned;  // read on the scanner's thread
};
