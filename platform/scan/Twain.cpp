#include "scan/Twain.h"

#include "framework/Prompt.h"
#include "scan/CaptureDialog.h"
#include "scan/SaneDevice.h"
#include "framework/Wait.h"
#include "framework/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cctype>

namespace {

constexpr char kDefaultSourceKey[] = "Twain/DefaultSource";

// A source option value that names a document feeder.
bool IsFeeder(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  return value.find("adf") != std::string::npos || value.find("feeder") != std::string::npos;
}

}  // namespace

CTwain::CTwain(QWidget* window) {
  if (window) InitTwain(window);
}

CTwain::~CTwain() {
  // The frame that would take pages has gone by now: a scan still under way
  // ends without handing anything over.
  m_bStopTaking = true;
  m_done = nullptr;
  m_progress = nullptr;
  ReleaseTwain();
}

std::string CTwain::GetIdentity() const { return "Pelmont 3.5 (Generic, Twain Test)"; }

template <class Fn>
void CTwain::OnWorker(Fn&& fn) {
  QMetaObject::invokeMethod(m_worker, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

bool CTwain::InitTwain(QWidget* window) {
  if (window) m_hWnd = window;
  if (m_bDSMOpen) return true;
  if (!m_thread) {
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("scanner"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_receiver = new QObject;
    m_thread->start();
  }
  // ASSUMPTION: the library is started once per process and never exited:
  // a backend's own reader thread may still be ending after a cancel, and
  // exiting the library unloads the backend's code under it.
  static bool libraryUp = false;
  int status = 0;
  bool ok = false;
  OnWorker([&] {
    if (!libraryUp) libraryUp = pel::scan::InitLibrary(status);
    ok = libraryUp;
    if (ok) m_device = std::make_unique<pel::scan::SaneDevice>();
  });
  m_status = status;
  m_bDSMOpen = ok;
  return ok;
}

void CTwain::ReleaseTwain() {
  if (!m_thread) return;
  if (m_bTransferring) {
    // The pages finished before the cancel are handed over while we wait;
    // the transfer's end comes after the last of them, so none comes later.
    DisableSource();
    // The end may be queued already, behind the event that asked for the release.
    pel::WaitUntil([this] { return !m_bTransferring; }, pel::kWaitForever);
  }
  OnWorker([&] { m_device.reset(); });  // closes the source
  m_bDSMOpen = m_bSourceOpen = false;
  m_thread->quit();
  m_thread->wait();
  delete m_worker;
  delete m_thread;
  delete m_receiver;
  m_worker = m_receiver = nullptr;
  m_thread = nullptr;
}

std::vector<pel::scan::DeviceInfo> CTwain::ListDevices() {
  std::vector<pel::scan::DeviceInfo> devices;
  if (!m_bDSMOpen) return devices;
  WaitCursor wait;
  int status = 0;
  OnWorker([&] { devices = pel::scan::ListDevices(false, status); });
  m_status = status;
  return devices;
}

bool CTwain::SelectSource() {
  if (!InitTwain(m_hWnd)) return false;  // no scanner library: nothing to choose from
  const auto devices = ListDevices();
  if (devices.empty()) {
    Fail();
    return false;
  }
  std::string chosen = m_source;
  if (!pel::scan::ChooseSource(devices, chosen)) return m_bSourceSelected;
  if (chosen != m_source) CloseSource();
  m_source = chosen;
  m_bSourceSelected = true;
  QSettings().setValue(QLatin1String(kDefaultSourceKey), QString::fromStdString(chosen));
  return true;
}

bool CTwain::OpenSource(const std::string* source) {
  if (!m_bDSMOpen) return false;
  std::string name = source ? *source : m_source;
  if (name.empty()) name = QSettings().value(QLatin1String(kDefaultSourceKey)).toString().toStdString();
  if (name.empty()) {
    const auto devices = ListDevices();
    if (devices.empty()) return false;
    name = devices.front().name;
  }
  if (m_bSourceOpen && name == m_source) return true;
  WaitCursor wait;
  int status = 0;
  OnWorker([&] { status = m_device->Open(name); });
  m_status = status;
  m_bSourceOpen = status == pel::scan::kGood;
  if (m_bSourceOpen) {
    m_source = name;
    m_bSourceSelected = true;
  }
  return m_bSourceOpen;
}

void CTwain::CloseSource() {
  if (!m_bSourceOpen) return;
  DisableSource();
  OnWorker([&] { m_device->Close(); });
  m_bSourceOpen = false;
}

bool CTwain::Acquire(int count) {
  if (!InitTwain(m_hWnd) || !OpenSource()) {
    Fail();
    return false;
  }
  SetImageCount(count);
  // Through the prompt service: a script's run shows nothing (the dialog
  // counts as closed; its `scan` action captures without the dialog).
  pel::prompts().ownDialog("Capture", m_source, [this] {
    pel::scan::CCaptureDialog dialog(*this, m_hWnd);
    dialog.exec();
  });
  return true;
}

void CTwain::DisableSource() {
  if (!m_bTransferring) return;
  // The worker sees the flag between two reads and cancels the scan itself
  // (SaneDevice::Cancel waits for the backend's reader to be at rest first).
  m_cancel = true;
}

std::vector<pel::scan::OptionInfo> CTwain::GetOptions() {
  std::vector<pel::scan::OptionInfo> options;
  if (!m_bSourceOpen) return options;
  OnWorker([&] { options = m_device->Options({"mode", "resolution", "source"}); });
  return options;
}

std::string CTwain::GetStatusText() const { return pel::scan::StatusText(m_status); }

void CTwain::Fail() { pel::MessageBox(pel::scan::kNoDeviceMessage, pel::MB_OK); }

void CTwain::StartTransfer(const pel::scan::OptionValues& options, std::function<void(bool)> done,
                           std::function<void(int, int)> progress) {
  if (m_bTransferring) return;
  if (!m_bSourceOpen) {
    m_status = pel::scan::kInval;
    Fail();
    if (done) done(false);
    return;
  }
  m_bTransferring = true;
  m_cancel = false;
  m_bStopTaking = false;
  m_done = std::move(done);
  m_progress = std::move(progress);
  const int count = m_nImageCount;
  QMetaObject::invokeMethod(
      m_worker,
      [this, options, count] {
        using namespace pel::scan;
        int status = kGood;
        for (const auto& [name, value] : options) {
          status = m_device->SetOption(name, value);
          if (status != kGood) break;
        }
        std::string source;
        const bool feeder = m_device->GetOption("source", source) && IsFeeder(source);
        int pages = 0;
        while (status == kGood && !m_cancel) {
          QImage image;
          const int page = pages + 1;
          std::string detail;  // not shown: every failure shows the one message
          const int st = m_device->ScanPage(image, detail, [this, page](int percent) {
            QMetaObject::invokeMethod(m_receiver, [this, page, percent] { if (m_progress) m_progress(page, percent); },
                                      Qt::QueuedConnection);
          }, &m_cancel);
          if (st == kNoDocs && pages > 0) break;  // the feeder is empty
          if (st != kGood) {
            status = st;
            break;
          }
          pages = page;
          QMetaObject::invokeMethod(m_receiver, [this, image, page] { Deliver(image, page); }, Qt::QueuedConnection);
          if (m_pageScanned) m_pageScanned(page);
          if (!feeder || (count > 0 && pages >= count)) break;
        }
        m_device->Cancel();  // ends the scan; the source stays open for the next one
        QMetaObject::invokeMethod(
            m_receiver, [this, status] { Finish(status == kGood, status); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void CTwain::Deliver(const QImage& image, int page) {
  // A page scanned whole is handed over also when the user cancelled after
  // it: a cancel stops the scan, it does not throw away finished pages. Only
  // a stop asked for by ShouldTransfer refuses the pages after it.
  if (image.isNull() || m_bStopTaking) return;
  pel::scan::ImageInfo info;
  info.width = image.width();
  info.height = image.height();
  info.bitsPerPixel = image.format() == QImage::Format_Grayscale8 ? 8 : 24;
  info.page = page;
  switch (ShouldTransfer(info)) {
    case 0: CopyImage(image, info); break;
    case 2:
      m_bStopTaking = true;
      DisableSource();
      break;
    default: break;
  }
}

void CTwain::Finish(bool ok, int status) {
  const bool cancelled = m_cancel;
  m_bTransferring = false;
  m_status = status;
  if (!ok && !cancelled) Fail();
  auto done = std::move(m_done);
  m_done = nullptr;
  m_progress = nullptr;
  if (done) done(ok && !cancelled);
}

bool CTwain::Transfer(const pel::scan::OptionValues& options) {
  bool result = false;
  bool finished = false;
  StartTransfer(options, [&](bool ok) {
    result = ok;
    finished = true;
  });
  pel::WaitUntil([&] { return finished; }, pel::kWaitForever);
  return result;
}
