// The capture engine on fake devices: still files, device binding and size
// rule, overlay, windows, teardown and the graph operations.
#include "strovik/CCaptureGraph.h"
#include "strovik/CRecordGraph.h"
#include "strovik/Filters.h"
#include "strovik/Notify.h"
#include "strovik/VideoDialogs.h"
#include "tests/strovik/VideoTestSupport.h"
#include "media/Bmp.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <comrt/Rot.h>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

using namespace strovik;
using namespace videotest;

namespace {

// ---- still file ----

TEST(Bmp, HeaderAndSizeForTableOfFrames) {
  // Strides are the row's bytes rounded up to a multiple of four: 321 pixels take 963 bytes and
  // become 964, 2 pixels take 6 and become 8, while 640 pixels take 1920 and need no padding.
  struct Case {
    int w, h;
    std::uint32_t stride;
  } cases[] = {{640, 480, 1920}, {321, 2, 964}, {1, 1, 4}, {2, 3, 8}, {352, 288, 1056}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<std::uint8_t> frame(c.stride * c.h, 7);
    const auto b = media::EncodeBmp24(c.w, c.h, int(c.stride), frame.data());
    const std::uint32_t image = c.stride * c.h;
    // 54 is the 14-byte file header plus the 40-byte info header, with no palette before the
    // pixels.
    ASSERT_EQ(b.size(), 54 + image);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // BMP fields are little-endian. The top byte is widened to unsigned before its shift so that
    // it cannot land in the sign bit of an int.
    auto u32 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24); };
    EXPECT_EQ(u32(2), 54 + image);
    EXPECT_EQ(u32(6), 0u);  // both reserved words
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), std::uint32_t(c.w));
    EXPECT_EQ(u32(22), std::uint32_t(c.h));  // positive: bottom-up
    // One colour plane, then 24 bits per pixel; both are 16-bit fields, so u32 would read them as
    // one number.
    EXPECT_EQ(b[26] | (b[27] << 8), 1);
    EXPECT_EQ(b[28] | (b[29] << 8), 24);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), image);
    // The resolution and palette fields that close the info header are all left at zero.
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(u32(at), 0u) << at;
  }
  // 640 x 3 x 480 is 921600 bytes of pixels, plus 54 of headers.
  EXPECT_EQ(media::EncodeBmp24(640, 480, 1920, std::vector<std::uint8_t>(1920 * 480).data()).size(), 921654u);
}

TEST(Bmp, TopRowOfTheFrameIsTheLastRowOfTheFile) {
  const int w = 5, h = 3, srcStride = 16;  // wider source rows than the file's 16
  std::vector<std::uint8_t> frame(srcStride * h, 0);
  // Marks the 15 picture bytes of the row and leaves the 16th at zero, so that padding can be told
  // from picture data below.
  for (int x = 0; x < w * 3; ++x) frame[x] = 0xAA;                  // top row
  for (int x = 0; x < w * 3; ++x) frame[2 * srcStride + x] = 0x55;  // bottom row
  const auto b = media::EncodeBmp24(w, h, srcStride, frame.data());
  const int stride = media::BmpStride(w);
  ASSERT_EQ(stride, 16);
  for (int x = 0; x < w * 3; ++x) {
    // Row 2 of the file starts at 54 + 2 x 16 = 86 and must hold what was row 0 of the frame.
    EXPECT_EQ(b[54 + 2 * stride + x], 0xAA);  // last row in the file
    EXPECT_EQ(b[54 + x], 0x55);               // first row in the file
  }
  EXPECT_EQ(b[54 + 15], 0);  // padding byte
}

// Bad input is answered by a false or empty result, not by a partly written picture. Two pixels
// need 6 bytes a row, so a stride of 5 is refused, as is a width of zero.
TEST(Bmp, UnwritableTargetOrEmptyFrameWritesNothing) {
  std::vector<std::uint8_t> frame(16, 1);  // two rows of 8 bytes
  EXPECT_FALSE(media::WriteBmp24("/nonexistent-folder/x.bmp", 2, 2, 8, frame.data()));
  EXPECT_TRUE(media::EncodeBmp24(0, 5, 8, frame.data()).empty());
  EXPECT_TRUE(media::EncodeBmp24(2, 2, 5, frame.data()).empty());  // rows shorter than the width
}

TEST(Text, OverlayTextIsCutOnACharacterBoundary) {
  const std::string han = "视";  // three bytes
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {{"abc", 255, "abc"},          {std::string(300, 'a'), 255, std::string(255, 'a')},
               {"ab" + han, 4, "ab"},        {"ab" + han, 5, "ab" + han},
               {han + han, 3, han},          {"", 255, ""}};
  // The limit counts bytes, not characters. "ab" plus the three-byte character is 5 bytes: a limit
  // of 4 would split the character, so it is dropped whole, and a limit of 5 keeps it.
  for (const auto& c : cases) EXPECT_EQ(TruncateUtf8(c.in, c.max), c.out) << c.in << " / " << c.max;
}

// ---- devices ----

TEST(FakeDevices, ParsedInOrderWithSizesAndPatterns) {
  const auto d = media::VideoDevice::ParseFake(
      "Cam B=videotestsrc:640x480:black; Cam A=videotestsrc:any;Broken;X=other:any;Two=videotestsrc:320x240,640x480");
  // Five entries give three devices: "Broken" has no source and X names a source that is not
  // accepted. Both are skipped without disturbing the order of the rest, and the blank before "Cam
  // A" is trimmed.
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].Name(), "Cam B");
  EXPECT_EQ(d[1].Name(), "Cam A");
  EXPECT_EQ(d[2].Name(), "Two");
  EXPECT_TRUE(d[0].OffersSize(640, 480));
  EXPECT_FALSE(d[0].OffersSize(1280, 1024));
  EXPECT_TRUE(d[1].OffersSize(1280, 1024));
  EXPECT_TRUE(d[2].OffersSize(320, 240));
  EXPECT_FALSE(d[2].OffersSize(352, 288));
  EXPECT_EQ(d[2].Sizes(), (std::vector<std::pair<int, int>>{{320, 240}, {640, 480}}));
  EXPECT_TRUE(media::VideoDevice::ParseFake("").empty());
}

// Tests that do not set STROVIK_DEVICES themselves run with the fixture's two cameras: Cam A at
// position 0, which offers 640 x 480, and Cam B at position 1, which takes any size.
class Engine : public VideoTest {};

TEST_F(Engine, CountAndSelectFollowTheDeviceList) {
  CCaptureGraph g;
  EXPECT_EQ(g.CountVideoDevices(), 2);
  std::optional<media::VideoDevice> d;
  EXPECT_FALSE(g.SelectDevice(-1, &d));
  // True does not mean a device was found: a position past the end of a non-empty list succeeds
  // with an empty result, so callers must test the optional as well. A negative position or an
  // empty list gives false.
  EXPECT_TRUE(g.SelectDevice(5, &d));
  EXPECT_FALSE(d.has_value());
  EXPECT_TRUE(g.SelectDevice(1, &d));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Name(), "Cam B");
  ::setenv("STROVIK_DEVICES", "", 1);
  // The same object sees the changed variable, so the device list is read anew and not kept from
  // the first call.
  EXPECT_EQ(g.CountVideoDevices(), 0);
  EXPECT_FALSE(g.SelectDevice(0, &d));
}

TEST_F(Engine, NothingBoundFailsWithOneAndLeavesNoGraph) {
  {
    CCaptureGraph g;
    // A result of 1 stands for no device bound, whether the position is past the list or the list
    // is empty. Teardown must be accepted after such a failure.
    EXPECT_EQ(g.BuildPreview(5, 0, 640, 480), 1);  // position past the list
    EXPECT_FALSE(g.HasDevice());
    g.Teardown();
    EXPECT_FALSE(g.HasGraph());
  }
  ::setenv("STROVIK_DEVICES", "", 1);
  CCaptureGraph g;
  EXPECT_EQ(g.BuildPreview(0, 0, 640, 480), 1);
  g.Teardown();
  EXPECT_FALSE(g.HasGraph());
}

TEST_F(Engine, StillBeforeAnyBuildWritesNothing) {
  CCaptureGraph g;
  // Without a graph the call returns 0 and does not even create the file.
  EXPECT_EQ(g.SaveFrameToBmp((dir_ / "a.bmp").string()), 0);
  EXPECT_FALSE(fs::exists(dir_ / "a.bmp"));
}

TEST_F(Engine, SizeRuleAndStillFileSize) {
  struct Case {
    const char* devices;
    int wantW, wantH, gotW, gotH;
  } cases[] = {
      {"Only=videotestsrc:640x480", 1280, 1024, 640, 480},  // not offered: the device keeps its format
      {"Any=videotestsrc:any", 352, 288, 352, 288},
      {"Two=videotestsrc:320x240,640x480", 640, 480, 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.devices);
    ::setenv("STROVIK_DEVICES", c.devices, 1);
    CCaptureGraph g;
    ASSERT_EQ(g.BuildPreview(0, 0, c.wantW, c.wantH), 0);
    int w = 0, h = 0;
    ASSERT_EQ(g.GetCaptureSize(&w, &h), 1);
    EXPECT_EQ(w, c.gotW);
    EXPECT_EQ(h, c.gotH);
    const fs::path still = dir_ / "still.bmp";
    // A still returns 1 only once a frame has arrived, so it is retried while the pipeline starts,
    // for up to three seconds.
    ASSERT_TRUE(PumpUntil([&] { return g.SaveFrameToBmp(still.string()) == 1; }, 3000));
    const auto b = ReadBytes(still);
    // For 352 x 288 the rows are 1056 bytes, giving 54 + 1056 x 288 = 304182. A wrong negotiated
    // size therefore shows in the file's length as well as in its header.
    const std::uint32_t expect = 54 + std::uint32_t(media::BmpStride(c.gotW)) * c.gotH;
    EXPECT_EQ(b.size(), expect);
    EXPECT_EQ(U32(b, 2), expect);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 18), std::uint32_t(c.gotW));
  }
}

TEST_F(Engine, CaptureSizeIsTheDevicesFormatNow) {
  ::setenv("STROVIK_DEVICES", "Any=videotestsrc:any", 1);
  CCaptureGraph g;
  // Starting values no camera can report, so a failed call that wrote to its outputs would be
  // noticed.
  int w = -1, h = -1;
  EXPECT_EQ(g.GetCaptureSize(&w, &h), 0);  // nothing bound
  ASSERT_EQ(g.BuildPreview(0, 0, 320, 240), 0);
  ASSERT_EQ(g.GetCaptureSize(&w, &h), 1);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(320, 240));
  g.Teardown();  // the device stays bound, its graph is gone
  w = h = -1;
  // A bound device is not enough: the size comes from the running graph, and without one the call
  // fails and leaves both outputs untouched.
  EXPECT_EQ(g.GetCaptureSize(&w, &h), 0);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(-1, -1));
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  ASSERT_EQ(g.GetCaptureSize(&w, &h), 1);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 480));
}

TEST_F(Engine, StillHasTheFramesTopRowLast) {
  // The smpte pattern: colour bars on top, a dark strip at the bottom.
  ::setenv("STROVIK_DEVICES", "Bars=videotestsrc:640x480:smpte", 1);
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  const fs::path still = dir_ / "bars.bmp";
  ASSERT_TRUE(PumpUntil([&] { return g.SaveFrameToBmp(still.string()) == 1; }, 3000));
  const auto b = ReadBytes(still);
  ASSERT_EQ(b.size(), 921654u);
  // Top of the picture (last file row), first bar: light grey.
  const std::size_t last = 54 + 479u * 1920u;
  EXPECT_GT(b[last], 150);
  EXPECT_GT(b[last + 1], 150);
  // Seventh bar of the top (blue) is B high, G low in BGR order.
  const std::size_t blue = last + 3 * (640 * 13 / 14);
  // 640 x 13 / 14 is 594 in whole numbers, the middle of the last of seven equal bars, well away
  // from the edge where colours blend. Three bytes a pixel puts it 1782 bytes into the row.
  EXPECT_GT(b[blue], 150);
  EXPECT_LT(b[blue + 1], 80);
}

TEST_F(Engine, OverlayAppearsAndExpires) {
  ::setenv("STROVIK_DEVICES", "Dark=videotestsrc:640x480:black", 1);
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  // Returns -1 when no still could be taken, which satisfies neither the "dark" nor the "bright"
  // test below, so a missing frame is not mistaken for a black one.
  auto topLeft = [&] {
    const fs::path p = dir_ / "o.bmp";
    if (g.SaveFrameToBmp(p.string()) != 1) return -1.0;
    QImage img(QString::fromStdString(p.string()));
    return BrightShare(img, QRect(0, 0, 320, 60));
  };
  // The corner has to be seen dark first; otherwise a bright pixel could not be put down to the
  // overlay.
  ASSERT_TRUE(PumpUntil([&] { return topLeft() == 0.0; }, 3000));
  g.SetOverlayText("Salon 12:00", 1);
  // The text is set for one second, so the wait for it to appear ends at 900 ms, before it is due
  // to go. The wait for it to vanish has room for the rest of that second and some delay.
  EXPECT_TRUE(PumpUntil([&] { return topLeft() > 0.0; }, 900));
  EXPECT_TRUE(PumpUntil([&] { return topLeft() == 0.0; }, 2500));
}

// The streaming thread expires an old text just as a new one is set: the new
// text stays (the expiry's clear and the new text's set never interleave).
TEST(OverlayExpiry, ATextSetWhileTheOldOneExpiresStays) {
  // Deadlines and current times are plain numbers passed in by the caller, so the test chooses
  // them freely and needs no real clock.
  OverlayExpiry expiry;
  std::string text;
  expiry.Set(1, [&] { text = "old"; });  // due long ago
  std::atomic<bool> clearing{false}, setting{false};
  std::thread streaming([&] {
    // Expire runs the callback and returns true when a deadline is pending and has been reached;
    // here 100 is past the deadline of 1.
    EXPECT_TRUE(expiry.Expire(100, [&] {
      clearing = true;
      while (!setting) std::this_thread::yield();
      // Holds the clearing callback open long enough for the other thread to reach Set. If Set did
      // not wait for it, "new" would be written first and then wiped by the clear below.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the new text arrives meanwhile
      text.clear();
    }));
  });
  while (!clearing) std::this_thread::yield();
  std::thread ui([&] {
    // Raised before Set, not after: Set may have to wait for the clearing callback, which itself
    // spins until this flag is up, so the other order would deadlock.
    setting = true;
    expiry.Set(1000, [&] { text = "new"; });
  });
  streaming.join();
  ui.join();
  EXPECT_EQ(text, "new");
  // Its own deadline still holds: not before, once at it.
  EXPECT_FALSE(expiry.Expire(999, [&] { text.clear(); }));
  EXPECT_TRUE(expiry.Expire(1000, [&] { text.clear(); }));
  // An expiry uses up its deadline: later calls return false and leave the callback alone until
  // the next Set.
  EXPECT_FALSE(expiry.Expire(2000, [&] { text = "again"; }));
  EXPECT_EQ(text, "");
}

TEST_F(Engine, MissingOverlayIsReportedAndThePreviewStillRuns) {
  ::setenv("STROVIK_FILTERS", "Add String=no_such_element", 1);
  CCaptureGraph g;
  // A preview without its overlay is still a success and returns 0; the log message is the sign
  // that something is absent. The record graph treats the same gap as a failure.
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kMsgNoOverlay});
  g.SetOverlayText("ignored", 5);  // no overlay: nothing happens
  EXPECT_TRUE(PumpUntil([&] { return g.SaveFrameToBmp((dir_ / "x.bmp").string()) == 1; }, 3000));
}

TEST_F(Engine, VideoGoesIntoTheOwnerAtTheGivenRectangle) {
  ::setenv("STROVIK_DEVICES", "White=videotestsrc:320x240:white", 1);
  // Declared before the graph, so it is destroyed after it and the video surface does not lose its
  // parent while the graph still exists.
  std::unique_ptr<QWidget> holder(BlackOwner(400, 300));
  QWidget& owner = *holder;
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, static_cast<HWND>(owner.winId()), 320, 240), 0);
  ASSERT_NE(g.Surface(), nullptr);
  EXPECT_EQ(g.Surface()->parentWidget(), &owner);
  EXPECT_EQ(g.Surface()->geometry(), owner.rect());  // fitted to the owner's client area
  // The arguments are left, top, right and bottom, not a width and height: 10, 20, 330, 260
  // becomes a rectangle of 320 x 240.
  g.SetWindowPosition(10, 20, 10 + 320, 20 + 240);
  EXPECT_EQ(g.Surface()->geometry(), QRect(10, 20, 320, 240));
  ASSERT_TRUE(PumpUntil([&] { return !g.Surface()->Frame().isNull(); }, 3000));
  const QImage shot = owner.grab().toImage();
  // The video covers x 10 to 329 and y 20 to 259. The first point lies just inside its top left
  // corner; the other two lie just outside opposite corners and must show the owner's black.
  EXPECT_EQ(QColor(shot.pixel(15, 25)), QColor(Qt::white));
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(shot.pixel(335, 265)), QColor(Qt::black));
}

TEST_F(Engine, TeardownDisposesOfTheGraphAndTheVideoWindow) {
  QWidget owner;
  owner.resize(200, 100);
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(1, static_cast<HWND>(owner.winId()), 352, 288), 0);
  // A QPointer turns null when its widget is destroyed. No events are pumped before the check, so
  // the window has to be gone by the time Teardown returns.
  QPointer<media::VideoSurface> surface = g.Surface();
  ASSERT_TRUE(surface);
  g.Teardown();
  EXPECT_FALSE(g.HasGraph());
  EXPECT_FALSE(surface);
  EXPECT_EQ(g.State(), 0);
  EXPECT_TRUE(g.HasDevice());  // the device stays bound
  EXPECT_EQ(g.SaveFrameToBmp((dir_ / "t.bmp").string()), 0);
  // A new build binds the device at the position it is given: Cam A, which
  // offers 640 x 480 only; and again Cam B's any-size source.
  for (const auto& [device, width] : {std::pair{0, 640}, std::pair{1, 352}}) {
    SCOPED_TRACE(device);
    // Both builds ask for 352 x 288. Cam B was bound before, so a build that kept the old binding
    // would give 352 in the first round, where Cam A's 640 is expected.
    ASSERT_EQ(g.BuildPreview(device, 0, 352, 288), 0);
    int w = 0, h = 0;
    g.GetCaptureSize(&w, &h);
    EXPECT_EQ(w, width);
  }
}

TEST_F(Engine, OwnerDestroyedWhilePlayingDoesNotCrash) {
  auto* owner = new QWidget;
  owner->resize(200, 100);
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, static_cast<HWND>(owner->winId()), 640, 480), 0);
  Pump(200);
  // Deleting a parent widget deletes its children, so the surface vanishes under a running
  // pipeline. Afterwards Surface() must be null, and moving the window and tearing down must cope
  // with that.
  delete owner;  // takes the video window with it
  Pump(200);
  EXPECT_EQ(g.Surface(), nullptr);
  g.SetWindowPosition(0, 0, 10, 10);
  g.Teardown();
}

// ---- graph operations ----

TEST_F(Engine, RemoveDownstreamLeavesOnlyTheSource) {
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  // Elements have to be in the NULL state before they are disposed of, so the pipeline is stopped
  // before any are removed.
  gst_element_set_state(g.Pipeline(), GST_STATE_NULL);
  GstElement* capture = gst_bin_get_by_name(GST_BIN(g.Pipeline()), "Video Capture");
  ASSERT_NE(capture, nullptr);
  // Makes sure there is something to remove, so that the count of one below means something.
  EXPECT_GT(GST_BIN(g.Pipeline())->numchildren, 5);
  g.RemoveDownstream(capture);
  EXPECT_EQ(GST_BIN(g.Pipeline())->numchildren, 1);
  EXPECT_EQ(GST_BIN(g.Pipeline())->children->data, capture);
  gst_object_unref(capture);
}

TEST_F(Engine, GetPinCountsPadsOfOneDirection) {
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  GstElement* tee = gst_element_factory_make("tee", nullptr);
  // A new element carries a floating reference; sinking it makes the test the owner, so the last
  // unref frees it.
  gst_object_ref_sink(tee);
  GstPad* a = gst_element_request_pad_simple(tee, "src_%u");
  GstPad* b = gst_element_request_pad_simple(tee, "src_%u");
  GstPad* pad = nullptr;
  // Positions count from zero within one direction, so output 1 is the second requested pad. A
  // found pad comes with a reference the caller must drop; a position past the end gives E_FAIL
  // and clears the pointer.
  EXPECT_EQ(g.GetPin(tee, &pad, kPinOutput, 1), S_OK);
  EXPECT_EQ(pad, b);
  if (pad) gst_object_unref(pad);
  EXPECT_EQ(g.GetPin(tee, &pad, kPinOutput, 2), E_FAIL);
  EXPECT_EQ(pad, nullptr);
  EXPECT_EQ(g.GetPin(tee, &pad, kPinInput, 0), S_OK);
  if (pad) gst_object_unref(pad);
  EXPECT_EQ(g.GetPin(nullptr, &pad, kPinInput, 0), E_POINTER);
  // Requested pads need both steps: handing them back to the tee, then dropping the reference the
  // request returned.
  gst_element_release_request_pad(tee, a);
  gst_element_release_request_pad(tee, b);
  gst_object_unref(a);
  gst_object_unref(b);
  gst_object_unref(tee);
}

TEST_F(Engine, ConnectInsertsAConverterWhenFormatsDiffer) {
  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  gst_element_set_state(g.Pipeline(), GST_STATE_NULL);
  GstElement* rgb = gst_element_factory_make("capsfilter", "rgb");
  GstElement* yuv = gst_element_factory_make("capsfilter", "yuv");
  GstCaps* c1 = gst_caps_from_string("video/x-raw,format=RGB");
  GstCaps* c2 = gst_caps_from_string("video/x-raw,format=I420");
  g_object_set(rgb, "caps", c1, nullptr);
  g_object_set(yuv, "caps", c2, nullptr);
  gst_caps_unref(c1);
  gst_caps_unref(c2);
  // The pipeline takes over the floating references of both filters, so the test does not unref
  // them.
  gst_bin_add_many(GST_BIN(g.Pipeline()), rgb, yuv, nullptr);
  // RGB and I420 have no format in common, so a direct link between the two filters cannot be
  // negotiated; success means a conversion was put between them.
  EXPECT_EQ(g.ConnectFilters(rgb, yuv, 0, 0), S_OK);
  EXPECT_EQ(g.ConnectFilters(rgb, yuv, 1, 0), E_FAIL);  // no second output
}

TEST_F(Engine, FilterAndCompressorLookupByName) {
  GstElement* out = nullptr;
  // An unknown name still returns S_OK and is told apart only by the null result, so callers must
  // check the pointer.
  EXPECT_EQ(FindFilterByName("No Such Filter", &out), S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(FindFilterByName("Smart Tee", &out), S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(out)), "tee");
  gst_object_unref(out);

  CCaptureGraph g;
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  GstElement* codec = nullptr;
  // The compressor arrives renamed and already added to the pipeline, with a separate reference
  // for the caller to release.
  ASSERT_EQ(g.FindCompressor(&codec, "DivX Codec", 0), S_OK);
  EXPECT_STREQ(GST_OBJECT_NAME(codec), "DivX Codec");
  EXPECT_EQ(GST_OBJECT_PARENT(codec), GST_OBJECT(g.Pipeline()));
  gst_object_unref(codec);
  ::setenv("STROVIK_FILTERS", "Microsoft MPEG-4  VKI  Codec V2=no_such_encoder", 1);
  codec = nullptr;
  // Overriding that one filter name with an element that cannot be made is enough to fail position
  // 0, and no half-built element is handed back.
  EXPECT_EQ(g.FindCompressor(&codec, "DivX Codec 2", 0), E_FAIL);
  EXPECT_EQ(codec, nullptr);
  ::unsetenv("STROVIK_FILTERS");
  EXPECT_EQ(g.FindCompressor(&codec, "DivX Codec 3", 100000), E_FAIL);  // no compressor at that position
}

TEST_F(Engine, RunningObjectTableEntryOnce) {
  CCaptureGraph g;
  EXPECT_EQ(g.RemoveFromRot(), E_FAIL);
  ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
  EXPECT_TRUE(std::regex_match(g.ItemNameForRot(), std::regex("FilterGraph [0-9a-f]{8} pid [0-9a-f]{8}")));
  EXPECT_EQ(g.AddToRot(), S_OK);
  // A graph holds one table entry at a time: a second add fails, and so does a remove with nothing
  // registered.
  EXPECT_EQ(g.AddToRot(), E_FAIL);
  IRunningObjectTable* rot = nullptr;
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  IMoniker* m = nullptr;
  ASSERT_EQ(CreateItemMoniker("!", g.ItemNameForRot().c_str(), &m), S_OK);
  // The table is searched through a moniker built from the same item name. S_OK means registered
  // and S_FALSE means not found, which is also a success code, so the exact values are compared.
  EXPECT_EQ(rot->IsRunning(m), S_OK);
  EXPECT_EQ(g.RemoveFromRot(), S_OK);
  EXPECT_EQ(rot->IsRunning(m), S_FALSE);
  EXPECT_EQ(g.RemoveFromRot(), E_FAIL);
  m->Release();
  rot->Release();
}

// ---- record graph ----

TEST_F(Engine, RecordingIsACompleteAviAfterTeardown) {
  // Each way a recording ends: straight teardown, teardown of a paused graph,
  // a new build, and the engine's destruction.
  enum End { kTeardown, kPausedTeardown, kRebuild, kDestroy };
  for (End end : {kTeardown, kPausedTeardown, kRebuild, kDestroy}) {
    SCOPED_TRACE(int(end));
    const fs::path avi = dir_ / ("r" + std::to_string(int(end)) + ".avi");
    {
      CRecordGraph g;
      ASSERT_EQ(g.BuildRecordGraph(0, 0, 640, 480, avi.string()), 0);
      GstElement* tee = gst_bin_get_by_name(GST_BIN(g.Pipeline()), "Smart Tee");
      ASSERT_NE(tee, nullptr);
      GstPad* pad = nullptr;
      EXPECT_EQ(g.GetPin(tee, &pad, kPinOutput, 1), S_OK);  // the preview output
      if (pad) gst_object_unref(pad);
      // The tee has exactly two outputs here, so position 2 must fail.
      EXPECT_EQ(g.GetPin(tee, &pad, kPinOutput, 2), E_FAIL);
      gst_object_unref(tee);
      // Time for frames to reach the file; AviProblems rejects a recording whose header counts
      // none.
      Pump(700);
      // A still during the recording: the grabber sits before the tee.
      EXPECT_EQ(g.SaveFrameToBmp((dir_ / "during.bmp").string()), 1);
      if (end == kPausedTeardown) g.Stop();
      if (end == kTeardown || end == kPausedTeardown) g.Teardown();
      // Building over an unfinished recording must close the old file first; no Teardown is called
      // on this path.
      if (end == kRebuild) ASSERT_EQ(g.BuildPreview(0, 0, 640, 480), 0);
    }
    // Checked after the inner block, so in the last case the file has been finished by the
    // destructor alone.
    EXPECT_EQ(AviProblems(avi), "");
  }
}

// A branch of the record graph stalls (a thread held where it pushes): the
// teardown still ends within its time limits, and the file is finished.
TEST_F(Engine, AStalledRecordingIsFinishedWithinTheTimeLimit) {
  for (const char* stalled : {"Video Capture", "Capture Queue"}) {
    SCOPED_TRACE(stalled);
    const fs::path avi = dir_ / (std::string(stalled) + ".avi");
    CRecordGraph g;
    ASSERT_EQ(g.BuildRecordGraph(0, 0, 640, 480, avi.string()), 0);
    Pump(700);
    GstElement* e = gst_bin_get_by_name(GST_BIN(g.Pipeline()), stalled);
    ASSERT_NE(e, nullptr);
    GstPad* pad = gst_element_get_static_pad(e, "src");
    // A blocking probe without a callback holds the pushing thread at this pad. It is never taken
    // off, so Teardown cannot count on the end of the stream passing through here.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, nullptr, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(e);
    // Lets the streaming thread run into the probe before the teardown is timed.
    Pump(200);
    const auto start = std::chrono::steady_clock::now();
    g.Teardown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // The frames written before the stall must still make a file with a frame count and an index.
    EXPECT_EQ(AviProblems(avi), "");
  }
}

}  // namespace

// An encoder stand-in whose start fails after the file writer has started.
struct FailingCodec {
  // The parent has to be the first member, since GObject casts between the types by address.
  GstBin parent;
};
struct FailingCodecClass {
  GstBinClass parent_class;
};
// Generates failing_codec_get_type and failing_codec_parent_class, and expects class_init and init
// functions with exactly the names used below.
G_DEFINE_TYPE(FailingCodec, failing_codec, GST_TYPE_BIN)
static GstStateChangeReturn FailingCodecChange(GstElement* e, GstStateChange t) {
  // Refuses one step and passes the others to the bin, so the element can be created, linked and
  // shut down normally and fails only while the graph starts.
  if (t == GST_STATE_CHANGE_READY_TO_PAUSED) return GST_STATE_CHANGE_FAILURE;
  return GST_ELEMENT_CLASS(failing_codec_parent_class)->change_state(e, t);
}
static void failing_codec_class_init(FailingCodecClass* k) { GST_ELEMENT_CLASS(k)->change_state = FailingCodecChange; }
// Wraps an identity element and exposes its two pads as ghost pads named "sink" and "src", so it
// links like any encoder. The bin owns the inner element; the pad references taken here are
// dropped again.
static void failing_codec_init(FailingCodec* self) {
  GstElement* pass = gst_element_factory_make("identity", nullptr);
  gst_bin_add(GST_BIN(self), pass);
  for (const char* name : {"sink", "src"}) {
    GstPad* inner = gst_element_get_static_pad(pass, name);
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new(name, inner));
    gst_object_unref(inner);
  }
}

namespace {

TEST_F(Engine, RecordingFailuresBuildNothing) {
  // GStreamer must be initialised before an element can be registered, and no graph has been built
  // in this test to do that.
  ASSERT_TRUE(media::EnsureGstreamer());
  gst_element_register(nullptr, "pelmontfailingcodec", GST_RANK_NONE, failing_codec_get_type());
  struct Case {
    const char* what;
    const char* filters;
    std::string path;
    std::vector<std::string> messages;
  } cases[] = {
      {"no overlay", "Add String=no_such_element", (dir_ / "a.avi").string(), {kMsgNoOverlay}},
      {"no compressor", "Microsoft MPEG-4  VKI  Codec V2=no_such_encoder", (dir_ / "b.avi").string(), {}},
      {"no tee", "Smart Tee=no_such_tee", (dir_ / "c.avi").string(), {}},
      {"file cannot be created", "", (dir_ / "missing" / "d.avi").string(), {}},
      {"graph fails to start", "Microsoft MPEG-4  VKI  Codec V2=pelmontfailingcodec", (dir_ / "e.avi").string(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must see its own messages; without this the overlay message of the first would
    // also be read in the later ones.
    fs::remove(dir_ / "messages.log");
    ::setenv("STROVIK_FILTERS", c.filters, 1);
    CRecordGraph g;
    EXPECT_NE(g.BuildRecordGraph(0, 0, 640, 480, c.path), 0);
    EXPECT_EQ(Messages(), c.messages);
    g.Teardown();
    EXPECT_FALSE(g.HasGraph());
    // In the last case the writer has already started when the codec fails, so the failed build
    // also has to leave no file behind.
    EXPECT_FALSE(fs::exists(c.path));
  }
}

// ---- dialogs ----

TEST_F(Engine, DeviceDialogKeepsSystemOrderAndOkUnchangedGivesZero) {
  ::setenv("STROVIK_DEVICES", "Zeta=videotestsrc:any;Alpha=videotestsrc:any;Mid=videotestsrc:any", 1);
  CCaptureGraph g;
  QStringList shown;
  // Has to be armed before ChooseDevice, which does not return until its dialog closes; the timer
  // then acts from within the dialog's own event loop.
  OnNextModal([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("选择视频输入"));
    auto* list = d->findChild<QListWidget*>("214");
    for (int i = 0; list && i < list->count(); ++i) shown << list->item(i)->text();
    d->accept();
  });
  // Accepting without touching the list gives position 0.
  EXPECT_EQ(g.ChooseDevice(), 0);
  EXPECT_EQ(shown, (QStringList{"Zeta", "Alpha", "Mid"}));
  OnNextModal([](QDialog* d) {
    d->findChild<QListWidget*>("214")->setCurrentRow(2);
    d->accept();
  });
  EXPECT_EQ(g.ChooseDevice(), 2);
  OnNextModal([](QDialog* d) { d->reject(); });
  // Cancelling gives -1, distinct from 0, which is a valid position.
  EXPECT_EQ(g.ChooseDevice(), -1);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Engine, DeviceChoiceWithoutDevicesIsZeroWithoutDialogOrMessage) {
  ::setenv("STROVIK_DEVICES", "", 1);
  CCaptureGraph g;
  // No modal answer is armed here, so a dialog that did appear would block the test. The result 0
  // is the same as for choosing the first device, so it does not prove that one exists.
  EXPECT_EQ(g.ChooseDevice(), 0);
  EXPECT_TRUE(Messages().empty());
}

// The device's page shows its picture controls as sliders that change the live
// picture; Cancel puts the values back.
TEST_F(Engine, DevicePageSlidersChangeTheLivePicture) {
  ::setenv("STROVIK_DEVICES", "Grey=videotestsrc:320x240:white:controls", 1);
  CCaptureGraph g;
  // Without a bound device the call returns 1 and shows no page, so nothing needs answering.
  EXPECT_EQ(g.ShowFilterProperties(), 1);  // nothing bound
  ASSERT_EQ(g.BuildPreview(0, 0, 320, 240), 0);
  // Gives the share of the picture brighter than 128, or -1 when no still could be taken.
  auto bright = [&] {
    const fs::path p = dir_ / "b.bmp";
    if (g.SaveFrameToBmp(p.string()) != 1) return -1.0;
    return BrightShare(QImage(QString::fromStdString(p.string())), QRect(0, 0, 320, 240), 128);
  };
  ASSERT_TRUE(PumpUntil([&] { return bright() > 0.9; }, 3000));
  QStringList sliders;
  bool darkened = false;
  OnNextModal([&](QDialog* d) {
    for (auto* s : d->findChildren<QSlider*>()) sliders << s->objectName();
    auto* brightness = d->findChild<QSlider*>("brightness");
    if (!brightness) return d->reject();
    brightness->setValue(brightness->minimum());
    // Measured while the page is still open, to show that the slider acts on the running camera at
    // once and not when the page is accepted.
    darkened = PumpUntil([&] { return bright() == 0.0; }, 3000);
    d->accept();
  });
  EXPECT_EQ(g.ShowFilterProperties(), S_OK);
  EXPECT_TRUE(sliders.contains("brightness") && sliders.contains("contrast") && sliders.contains("saturation") &&
              sliders.contains("hue"))
      << sliders.join(",").toStdString();
  EXPECT_TRUE(darkened);
  OnNextModal([&](QDialog* d) {
    if (auto* brightness = d->findChild<QSlider*>("brightness")) brightness->setValue(brightness->maximum());
    d->reject();
  });
  g.ShowFilterProperties();
  // Lets frames made under the raised brightness pass, so the next still reflects the restored
  // value.
  Pump(300);
  EXPECT_EQ(bright(), 0.0);  // still the value the first page kept

  // A device without picture controls: nothing to slide, and the page says so.
  ::setenv("STROVIK_DEVICES", "Plain=videotestsrc:320x240:white", 1);
  CCaptureGraph plain;
  ASSERT_EQ(plain.BuildPreview(0, 0, 320, 240), 0);
  // Starts at -1 so that a page that never appeared is not taken for a page without sliders.
  int slidersShown = -1;
  QString note;
  OnNextModal([&](QDialog* d) {
    slidersShown = static_cast<int>(d->findChildren<QSlider*>().size());
    for (auto* l : d->findChildren<QLabel*>()) note += l->text();
    d->accept();
  });
  EXPECT_EQ(plain.ShowFilterProperties(), S_OK);
  EXPECT_EQ(slidersShown, 0);
  EXPECT_TRUE(note.contains(QString::fromUtf8("没有可调节"))) << note.toStdString();
}

TEST_F(Engine, FormatPageOffersTheDeviceSizes) {
  ::setenv("STROVIK_DEVICES", "Two=videotestsrc:320x240,640x480", 1);
  CCaptureGraph g;
  // A size the device does not offer, so finding 640 x 480 afterwards shows that the chosen row
  // was written back. No preview has been built: the page works from the device list alone.
  int w = 1280, h = 1024;
  OnNextModal([](QDialog* d) {
    auto* list = d->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    d->accept();
  });
  EXPECT_EQ(g.ShowFormatProperties(0, &w, &h), S_OK);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  OnNextModal([](QDialog* d) { d->reject(); });
  // Cancelling also returns S_OK, so a caller can tell it from a choice only by the unchanged
  // size.
  EXPECT_EQ(g.ShowFormatProperties(0, &w, &h), S_OK);
  EXPECT_EQ(w, 640);  // cancelled: unchanged
}

TEST_F(Engine, SettingsDialogTextsAndHiddenGroups) {
  CVideoSettingsDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("视频设置"));
  struct Case {
    const char* id;
    const char* text;
    bool visible;
  } cases[] = {{"202", "352X288", true},  {"205", "640X480", true}, {"206", "1280X1024", true},
               {"216", "采集设置", true}, {"210", "一般", false},   {"211", "较好", false},
               {"212", "最好", false},    {"213", "录制", false},   {"214", "不录制", false}};
  // Qt counts a child as visible only while its window is shown, so without this the four buttons
  // expected to be visible would fail.
  dlg.show();
  for (const auto& c : cases) {
    auto* b = dlg.findChild<QAbstractButton*>(c.id);
    ASSERT_NE(b, nullptr) << c.id;
    EXPECT_EQ(b->text(), QString::fromUtf8(c.text)) << c.id;
    EXPECT_EQ(b->isVisible(), c.visible) << c.id;
  }
  // The dialog is built without any settings, so these are its own starting choices. Button 211
  // belongs to a hidden group, yet it must still carry its checked state.
  EXPECT_TRUE(dlg.findChild<QAbstractButton*>("206")->isChecked());  // size choice 2
  EXPECT_TRUE(dlg.findChild<QAbstractButton*>("211")->isChecked());  // quality choice 1
}

}  // namespace
