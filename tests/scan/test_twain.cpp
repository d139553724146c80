// CTwain on the test backend: transfers, feeder pages, statuses, cancel and a
// configuration without devices.
#include "ScanTestUtil.h"
#include "framework/ScriptedPrompts.h"
#include "scan/CaptureDialog.h"
#include "scan/SaneDevice.h"
#include "scan/Twain.h"
#include "tests/WaitRescue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>


namespace {

class RecordingTwain : public CTwain {
public:
  void CopyImage(const QImage& image, const pel::scan::ImageInfo& info) override {
    sizes.push_back(image.size());
    pages.push_back(info.page);
  }
  int ShouldTransfer(const pel::scan::ImageInfo& info) override {
    return stopAt && info.page >= stopAt ? 2 : 0;
  }
  std::vector<QSize> sizes;
  std::vector<int> pages;
  int stopAt = 0;
};

class TwainTest : public ::testing::Test {
protected:
  void SetUp() override {
    scantest::UseFixture();
    pel::setPrompts(&prompts);
  }
  void TearDown() override {
    twain.ReleaseTwain();
    // A source picked by a test is not remembered for the next test program
    // (the one without devices shares these settings).
    QSettings().remove(QStringLiteral("Twain/DefaultSource"));
    pel::setPrompts(nullptr);
    scantest::UseFixture();
  }
  // The messages shown so far.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& r : prompts.records())
      if (r.kind == "message") out.push_back(r.text);
    return out;
  }
  // The backend keeps its options for the life of the process: every transfer
  // starts from the same settings, then sets the test's own.
  static pel::scan::OptionValues Options(const pel::scan::OptionValues& extra) {
    pel::scan::OptionValues options = {{"mode", "Color"},       {"resolution", "50"},  {"source", "Flatbed"},
                                       {"read-delay", "no"},    {"read-limit", "no"},  {"read-return-value", "Default"}};
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
  }
  bool Run(const pel::scan::OptionValues& extra) { return twain.Transfer(Options(extra)); }
  void Open() {
    ASSERT_TRUE(twain.InitTwain(nullptr));
    const std::string name = "test:0";
    ASSERT_TRUE(twain.OpenSource(&name));
  }

  pel::ScriptedPrompts prompts;
  RecordingTwain twain;
};

const QSize kPage(157, 196);  // 80 x 100 mm at 50 dpi

// A feeder of about half a second a page.
const pel::scan::OptionValues kSlowFeeder = {
    {"read-return-value", "Default"}, {"source", "Automatic Document Feeder"}, {"read-delay", "yes"},
    {"read-delay-duration", "100000"}, {"read-limit", "yes"}, {"read-limit-size", "20000"}};

// The pages a transfer has scanned whole (set from the scanner's thread), and
// a wait for them that runs no events: the pages wait to be handed over.
class ScannedPages {
public:
  void Watch(CTwain& twain) {
    twain.SetPageScannedHookForTest([this](int page) {
      {
        std::lock_guard lock(m_mutex);
        m_last = page;
      }
      m_changed.notify_all();
    });
  }
  bool WaitFor(int pages) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_last >= pages; });
  }
  int Last() {
    std::lock_guard lock(m_mutex);
    return m_last;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_last = 0;
};

TEST_F(TwainTest, TheFeederGivesTenPages) {
  Open();
  EXPECT_TRUE(Run({{"source", "Automatic Document Feeder"}}));
  EXPECT_EQ(twain.sizes, std::vector<QSize>(10, kPage));
  EXPECT_EQ(twain.pages, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(Messages().empty());
  // The source stays open and the manager too.
  EXPECT_TRUE(twain.IsSourceOpen());
  EXPECT_TRUE(twain.IsManagerOpen());
  EXPECT_EQ(twain.GetStatus(), pel::scan::kGood);
}

TEST_F(TwainTest, AFlatbedGivesOnePicturePerTransferAndTheCountLimitsTheFeeder) {
  Open();
  EXPECT_TRUE(Run({{"mode", "Gray"}, {"resolution", "25"}}));
  ASSERT_EQ(twain.sizes.size(), 1u);
  EXPECT_EQ(twain.sizes[0], QSize(78, 98));
  twain.sizes.clear();
  twain.SetImageCount(3);
  EXPECT_TRUE(Run({{"source", "Automatic Document Feeder"}}));
  EXPECT_EQ(twain.sizes.size(), 3u);
  EXPECT_TRUE(Messages().empty());
}

// Each case ends its scan right after it started, while the backend's reader
// is still starting: the case that hung when the cancel reached the reader
// inside the allocator.
TEST_F(TwainTest, StatusesEndTheTransferWithTheMessageAndNoPicture) {
  const struct Case {
    const char* value;
    int status;
  } cases[] = {
      {"SANE_STATUS_IO_ERROR", pel::scan::kIoError},     {"SANE_STATUS_JAMMED", pel::scan::kJammed},
      {"SANE_STATUS_CANCELLED", pel::scan::kCancelled},  {"SANE_STATUS_NO_DOCS", pel::scan::kNoDocs},
      {"SANE_STATUS_COVER_OPEN", pel::scan::kCoverOpen}, {"SANE_STATUS_DEVICE_BUSY", pel::scan::kDeviceBusy},
      {"SANE_STATUS_EOF", pel::scan::kIoError},  // no data at all: nothing to show
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    prompts.clear();
    // A page smaller than the backend's pipe: its reader has finished when the page is cancelled.
    EXPECT_FALSE(Run({{"resolution", "10"}, {"read-return-value", c.value}}));
    EXPECT_TRUE(twain.sizes.empty());
    EXPECT_EQ(twain.GetStatus(), c.status);
    EXPECT_EQ(Messages(), std::vector<std::string>{"没有找到视频或相机设备"});
  }
  // The source still scans afterwards.
  prompts.clear();
  EXPECT_TRUE(Run({{"read-return-value", "Default"}}));
  EXPECT_EQ(twain.sizes.size(), 1u);
}

TEST_F(TwainTest, AnOptionTheSourceRefusesFailsTheTransfer) {
  Open();
  EXPECT_FALSE(Run({{"mode", "Infrared"}}));
  EXPECT_TRUE(twain.sizes.empty());
  EXPECT_EQ(twain.GetStatus(), pel::scan::kInval);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(TwainTest, CancelStopsQuietly) {
  Open();
  bool finished = false, result = true;
  QEventLoop loop;
  twain.StartTransfer({{"read-return-value", "Default"}, {"source", "Automatic Document Feeder"}, {"read-delay", "yes"},
                       {"read-delay-duration", "200000"}, {"read-limit", "yes"}, {"read-limit-size", "1000"}},
                      [&](bool ok) {
                        finished = true;
                        result = ok;
                        loop.quit();
                      });
  QTimer::singleShot(300, [&] { twain.DisableSource(); });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(result);
  EXPECT_TRUE(twain.sizes.empty());
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(twain.IsTransferring());
}

TEST_F(TwainTest, CancelHandsOverThePagesAlreadyScannedThenStops) {
  Open();
  ScannedPages scanned;
  scanned.Watch(twain);
  bool finished = false;
  QEventLoop loop;
  twain.StartTransfer(kSlowFeeder, [&](bool) {
    finished = true;
    loop.quit();
  });
  // The UI thread is busy while the first two pages are scanned, so they wait
  // to be handed over when the user cancels.
  ASSERT_TRUE(scanned.WaitFor(2));
  twain.DisableSource();
  const size_t scannedAtCancel = size_t(scanned.Last());
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  if (!finished) loop.exec();
  ASSERT_TRUE(finished);
  EXPECT_GE(twain.pages.size(), scannedAtCancel);
  EXPECT_EQ(twain.pages.size(), size_t(scanned.Last())) << "every page scanned whole is handed over";
  EXPECT_LT(twain.pages.size(), 10u) << "the cancel stopped the feeder";
  for (size_t i = 0; i < twain.pages.size(); ++i) EXPECT_EQ(twain.pages[i], int(i) + 1);
  for (const QSize& size : twain.sizes) EXPECT_EQ(size, kPage);
  EXPECT_TRUE(Messages().empty());
}

// Releasing (the main window closing) during a feeder scan stops it and waits:
// the pages finished before are handed over meanwhile, none after it returns.
TEST_F(TwainTest, ReleaseDuringAScanHandsOverTheFinishedPagesThenNothing) {
  Open();
  ScannedPages scanned;
  scanned.Watch(twain);
  bool finished = false;
  twain.StartTransfer(kSlowFeeder, [&](bool) { finished = true; });
  // The UI thread is busy while the first page is scanned: it waits to be handed over.
  ASSERT_TRUE(scanned.WaitFor(1));
  twain.ReleaseTwain();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(twain.IsTransferring());
  EXPECT_GE(scanned.Last(), 1);
  EXPECT_EQ(twain.pages.size(), size_t(scanned.Last())) << "every page scanned whole is handed over";
  EXPECT_LT(twain.pages.size(), 10u);
  const size_t handedOver = twain.pages.size();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(twain.pages.size(), handedOver);
  EXPECT_TRUE(Messages().empty());
  // The next scan starts the worker again.
  twain.SetPageScannedHookForTest(nullptr);
  Open();
  twain.pages.clear();
  EXPECT_TRUE(Run({}));
  EXPECT_EQ(twain.pages, std::vector<int>{1});
}

// The main window or the capture dialog closing from a queued call (a
// script's step, a command sent on) while a scan ends: the scan's end, queued
// behind that call before it ran, is waited for and its picture handed over.
TEST_F(TwainTest, ClosingFromAQueuedCallGetsTheScanEndQueuedBehindIt) {
  Open();
  // The backend's settings for a quick flatbed page, which the dialog then shows.
  ASSERT_TRUE(Run({}));
  pel::scan::CCaptureDialog dialog(twain, nullptr);
  const struct Case {
    const char* label;
    std::function<void()> scan, close;
  } cases[] = {
      {"the main window", [&] { twain.StartTransfer(Options({})); }, [&] { twain.ReleaseTwain(); }},
      {"the capture dialog", [&] { dialog.Scan(); }, [&] { static_cast<QDialog&>(dialog).reject(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Open();
    twain.pages.clear();
    bool closed = false, scanningAtClose = false;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
          scanningAtClose = twain.IsTransferring();
          c.close();
          closed = true;
        },
        Qt::QueuedConnection);
    c.scan();
    // Runs on the scanner's thread after the scan: the scan's end is queued by then.
    twain.GetOptions();
    testwait::Rescue rescue;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000));
    EXPECT_TRUE(scanningAtClose);
    EXPECT_FALSE(rescue.Needed()) << "the wait missed the scan's end";
    EXPECT_EQ(twain.pages, std::vector<int>{1});
    EXPECT_FALSE(twain.IsTransferring());
    EXPECT_TRUE(Messages().empty());
  }
}

// A scanner object destroyed during a scan (its frame already gone) hands nothing over.
TEST_F(TwainTest, DestroyedDuringAScanItHandsNothingOver) {
  struct CountingTwain : CTwain {
    explicit CountingTwain(int& copies) : copies(copies) {}
    void CopyImage(const QImage&, const pel::scan::ImageInfo&) override { ++copies; }
    int& copies;
  };
  int copies = 0;
  bool doneRan = false;
  ScannedPages scanned;
  {
    CountingTwain scanner(copies);
    ASSERT_TRUE(scanner.InitTwain(nullptr));
    const std::string name = "test:0";
    ASSERT_TRUE(scanner.OpenSource(&name));
    scanned.Watch(scanner);
    scanner.StartTransfer(kSlowFeeder, [&](bool) { doneRan = true; });
    // A page is scanned and queued for the scanner when it goes.
    ASSERT_TRUE(scanned.WaitFor(1));
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_GE(scanned.Last(), 1);
  EXPECT_EQ(copies, 0);
  EXPECT_FALSE(doneRan);
}

// Select Source and Capture go through the prompt service: a script picks a
// source by its name (or cancels), and its Capture dialog counts as closed.
TEST_F(TwainTest, SelectSourceAndCaptureAreAnsweredByTheScript) {
  const struct Case {
    const char* answer;  // nullptr: no answer queued
    bool picked;
  } cases[] = {{nullptr, false}, {"cancel", false}, {"test:9", false}, {"test:0", true}, {"ok", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "no answer");
    RecordingTwain fresh;
    prompts.clear();
    if (c.answer) {
      pel::PromptAnswer a;
      if (std::string(c.answer) == "cancel")
        a.button = pel::IDCANCEL;
      else if (std::string(c.answer) != "ok")
        a.path = c.answer;
      prompts.push(a);
    }
    EXPECT_EQ(fresh.SelectSource(), c.picked);
    EXPECT_EQ(fresh.GetSourceName(), c.picked ? "test:0" : "");
    const auto records = prompts.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "choice");
    EXPECT_EQ(records[0].caption, "Select Source");
    EXPECT_EQ(records[0].text, "test:0");
    fresh.ReleaseTwain();
  }
  Open();
  prompts.clear();
  EXPECT_TRUE(twain.Acquire(-1));
  const auto records = prompts.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "dialog");
  EXPECT_EQ(records[0].caption, "Capture");
  EXPECT_EQ(records[0].text, "test:0");
  EXPECT_TRUE(twain.sizes.empty());
}

TEST_F(TwainTest, ShouldTransferCanStopAFeeder) {
  Open();
  twain.stopAt = 2;
  Run({{"source", "Automatic Document Feeder"}});
  EXPECT_EQ(twain.pages, std::vector<int>{1});
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TwainTest, ASourceThatCannotBeOpenedIsNotOpen) {
  ASSERT_TRUE(twain.InitTwain(nullptr));
  const std::string name = "test:7";
  EXPECT_FALSE(twain.OpenSource(&name));
  EXPECT_FALSE(twain.IsSourceOpen());
  EXPECT_FALSE(Run({}));
  EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
