// Frame assembly: the backend's data as the picture, checked against
// scanimage's output for the same scans of the test backend.
#include "ScanTestUtil.h"
#include "scan/FrameAssembler.h"
#include "scan/SaneDevice.h"

#include <gtest/gtest.h>

#include <cstring>

using pel::scan::FrameAssembler;
using pel::scan::FrameParams;

namespace {

// Checks that scan data becomes the right QImage, first with hand-made bytes and then against
// scanimage on the same backend. The byte tests describe each frame with Params and mostly run it
// through Assemble, which keeps to the order BeginFrame, Append, EndFrame and asks for the picture
// last. Row then cuts a picture line down to its pixel bytes for comparison. The AgainstScanimage
// tests go through a real SaneDevice instead: they set options, call ScanPage, and Cancel before
// the device is used again.
FrameParams Params(int format, int ppl, int lines, int depth, int bpl, bool last = true) {
  FrameParams p;
  // As the cases below use them, 0 is gray, 1 is RGB, and 2, 3 and 4 are separate red, green and
  // blue frames.
  p.format = format;
  p.pixelsPerLine = ppl;
  p.lines = lines;
  p.depth = depth;
  // May be more than the pixels need; the rest of each line is padding.
  p.bytesPerLine = bpl;
  p.lastFrame = last;
  return p;
}

// Feeds frames to an assembler, chunk bytes at a time; the picture or null.
QImage Assemble(const std::vector<std::pair<FrameParams, std::vector<std::uint8_t>>>& frames, std::size_t chunk,
                std::string* failure = nullptr) {
  // One assembler takes all the frames, since a three-pass picture is complete only when its three
  // colours have met in it.
  FrameAssembler a;
  std::string error;
  for (const auto& [p, data] : frames) {
    // The first refusal ends the feeding, so the error handed back is the one that stopped it.
    if (!a.BeginFrame(p, error)) break;
    bool ok = true;
    // The last piece may be short: 5 bytes in chunks of 3 go in as 3 and 2. A frame without data
    // makes no Append call and goes straight to EndFrame.
    for (std::size_t i = 0; ok && i < data.size(); i += chunk)
      ok = a.Append(data.data() + i, std::min(chunk, data.size() - i), error);
    if (!ok || !a.EndFrame(error)) break;
  }
  if (failure) *failure = error;
  // Both conditions are needed. Frames can all be accepted without an error and still leave a
  // colour missing, in which case only Complete tells.
  return a.Complete() && error.empty() ? a.Image() : QImage();
}

std::vector<std::uint8_t> Row(const QImage& img, int y) {
  // QImage pads its lines to a multiple of four bytes: two RGB pixels take 6 bytes of an 8-byte
  // line. The padding has no defined content, so it is left out.
  const int bytes = img.width() * (img.format() == QImage::Format_RGB888 ? 3 : 1);
  return std::vector<std::uint8_t>(img.constScanLine(y), img.constScanLine(y) + bytes);
}

TEST(FrameAssembler, BuildsPicturesFromEachLayout) {
  std::uint16_t w16[2];
  // The high bytes 0x12 and 0xFE should survive. On a little-endian machine the data is AB 12 01
  // FE, so code that took the first byte of each sample would give AB and 01.
  const std::uint16_t v16[2] = {0x12AB, 0xFE01};
  std::memcpy(w16, v16, sizeof w16);
  std::vector<std::uint8_t> bytes16(4);
  std::memcpy(bytes16.data(), w16, 4);  // host order, as the backend sends them
  struct Case {
    const char* label;
    std::vector<std::pair<FrameParams, std::vector<std::uint8_t>>> frames;
    QImage::Format format;
    std::vector<std::vector<std::uint8_t>> rows;
  };
  // One-bit samples are read from the top bit down. For gray, 0xA0 0x40 is 10100000 01, and set
  // bits become 0, the rest 255. For RGB, 0xA8 starts 101010, taken as red, green, blue of one
  // pixel and then the next, and here set bits become 255. A line count of -1 means the length is
  // unknown: 5 bytes at 2 a line give two lines, and the odd byte is dropped.
  const Case cases[] = {
      {"gray 8", {{Params(0, 2, 2, 8, 2), {1, 2, 3, 4}}}, QImage::Format_Grayscale8, {{1, 2}, {3, 4}}},
      {"rgb 8", {{Params(1, 1, 2, 8, 3), {1, 2, 3, 4, 5, 6}}}, QImage::Format_RGB888, {{1, 2, 3}, {4, 5, 6}}},
      {"gray 16, high byte", {{Params(0, 2, 1, 16, 4), bytes16}}, QImage::Format_Grayscale8, {{0x12, 0xFE}}},
      {"gray 1, set bit black", {{Params(0, 10, 1, 1, 2), {0xA0, 0x40}}}, QImage::Format_Grayscale8,
       {{0, 255, 0, 255, 255, 255, 255, 255, 255, 0}}},
      {"rgb 1, set bit full", {{Params(1, 2, 1, 1, 1), {0xA8}}}, QImage::Format_RGB888, {{255, 0, 255, 0, 255, 0}}},
      {"pad bytes skipped", {{Params(0, 2, 2, 8, 4), {1, 2, 99, 99, 3, 4, 99, 99}}}, QImage::Format_Grayscale8,
       {{1, 2}, {3, 4}}},
      {"three frames", {{Params(2, 2, 1, 8, 2, false), {10, 11}}, {Params(3, 2, 1, 8, 2, false), {20, 21}},
                        {Params(4, 2, 1, 8, 2, true), {30, 31}}}, QImage::Format_RGB888, {{10, 20, 30, 11, 21, 31}}},
      {"three frames, blue first", {{Params(4, 1, 1, 8, 1, false), {30}}, {Params(2, 1, 1, 8, 1, false), {10}},
                                    {Params(3, 1, 1, 8, 1, true), {20}}}, QImage::Format_RGB888, {{10, 20, 30}}},
      {"hand scanner: whole lines only", {{Params(0, 2, -1, 8, 2), {1, 2, 3, 4, 5}}}, QImage::Format_Grayscale8,
       {{1, 2}, {3, 4}}},
      {"data past the lines dropped", {{Params(0, 1, 2, 8, 1), {7, 8, 9, 9, 9}}}, QImage::Format_Grayscale8,
       {{7}, {8}}},
  };
  for (const Case& c : cases) {
    // Chunks of 1 split 16-bit samples, chunks of 3 end in the middle of two-byte lines, and the
    // largest delivers each frame in one call. The picture must not depend on the cutting.
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(1 << 20)}) {
      SCOPED_TRACE(std::string(c.label) + ", chunks of " + std::to_string(chunk));
      const QImage img = Assemble(c.frames, chunk);
      ASSERT_FALSE(img.isNull());
      EXPECT_EQ(img.format(), c.format);
      ASSERT_EQ(img.height(), int(c.rows.size()));
      for (int y = 0; y < img.height(); ++y) EXPECT_EQ(Row(img, y), c.rows[std::size_t(y)]) << "row " << y;
    }
  }
}

TEST(FrameAssembler, RefusesWhatTheBackendCannotMean) {
  struct Case {
    const char* label;
    std::vector<std::pair<FrameParams, std::vector<std::uint8_t>>> frames;
    const char* error;
  };
  // Ten RGB pixels need 30 bytes, so a line of 29 is refused. The 1-bit gray frame is 12500 x
  // 80000, a billion bytes, but its picture takes eight times that; the red frame's 500 MB grow to
  // 1.5 GB with the other two colours. In the last case green is marked as the final frame:
  // nothing reports an error, so the expected text is empty, yet there is no picture.
  const Case cases[] = {
      {"unknown format", {{Params(9, 1, 1, 8, 1), {1}}}, "unknown frame format 9"},
      {"depth 12", {{Params(0, 1, 1, 12, 2), {1, 2}}}, "unsupported depth 12"},
      {"no pixels", {{Params(0, 0, 1, 8, 1), {1}}}, "invalid line width 0"},
      {"negative width", {{Params(0, -5, 1, 8, 1), {1}}}, "invalid line width -5"},
      {"huge width", {{Params(0, 2000000, 1, 8, 2000000), {1}}}, "invalid line width 2000000"},
      {"zero lines", {{Params(0, 1, 0, 8, 1), {}}}, "invalid line count 0"},
      {"lines -2", {{Params(0, 1, -2, 8, 1), {}}}, "invalid line count -2"},
      {"line shorter than its pixels", {{Params(1, 10, 1, 8, 29), {}}}, "invalid line length 29"},
      {"line length absurd", {{Params(0, 10, 1, 8, 1000000), {}}}, "invalid line length 1000000"},
      {"frame too large", {{Params(1, 100000, 200000, 8, 300000), {}}}, "the picture is too large"},
      // Frames within their own limit whose pictures are not: eight pixels a byte, or one colour of three.
      {"gray 1 bit, 8 GB picture", {{Params(0, 100000, 80000, 1, 12500), {}}}, "the picture is too large"},
      {"red frame, 1.5 GB picture", {{Params(2, 100000, 5000, 8, 100000, false), {}}}, "the picture is too large"},
      {"ended early", {{Params(0, 2, 3, 8, 2), {1, 2, 3, 4}}}, "the scan ended early"},
      {"hand scanner without a line", {{Params(0, 4, -1, 8, 4), {1, 2}}}, "the scan gave no data"},
      {"colour frames of other sizes", {{Params(2, 2, 1, 8, 2, false), {1, 2}}, {Params(3, 3, 1, 8, 3, false), {1, 2, 3}}},
       "the colour frames do not match"},
      {"last frame before blue", {{Params(2, 1, 1, 8, 1, false), {1}}, {Params(3, 1, 1, 8, 1, true), {2}}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_TRUE(Assemble(c.frames, 64, &error).isNull());
    EXPECT_EQ(error, c.error);
  }
}

TEST(FrameAssembler, LargePicturesGrowAsTheirLinesArrive) {
  // 3 MB of RGB lines (more than the room first taken), in chunks that cut lines.
  const int w = 700, h = 1500;
  std::vector<std::uint8_t> data(std::size_t(w) * 3 * h);
  // A line is 2100 bytes, so i / 2100 is the line number. Each line therefore starts 109 higher
  // than the one before, modulo 256, and a line put in the wrong place nearby shows up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + i / 2100);
  for (std::size_t chunk : {std::size_t(1000), std::size_t(1) << 20}) {
    SCOPED_TRACE(chunk);
    const QImage img = Assemble({{Params(1, w, h, 8, w * 3), data}}, chunk);
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.size(), QSize(w, h));
    for (int y : {0, 1, 777, h - 1}) {
      const auto begin = data.begin() + std::ptrdiff_t(y) * w * 3;
      EXPECT_EQ(Row(img, y), std::vector<std::uint8_t>(begin, begin + w * 3)) << "row " << y;
    }
  }
}

TEST(FrameAssembler, AHugeAnnouncedPictureThatEndsEarlyLeavesTheNextScanWhole) {
  // A billion bytes announced, two lines sent: memory follows the lines, the
  // scan ends early, and the assembler builds the next picture as usual.
  FrameAssembler a;
  std::string error;
  ASSERT_TRUE(a.BeginFrame(Params(0, 100000, 10000, 8, 100000), error)) << error;
  // Two lines of 100000 bytes out of the 10000 announced.
  const std::vector<std::uint8_t> lines(200000, 9);
  EXPECT_TRUE(a.Append(lines.data(), lines.size(), error));
  // Too little data can only be noticed here, since Append cannot know that nothing more will
  // come.
  EXPECT_FALSE(a.EndFrame(error));
  EXPECT_EQ(error, "the scan ended early");
  EXPECT_TRUE(a.Image().isNull());
  // Only the error text is reset. The assembler gets no such call, so BeginFrame itself has to
  // drop what the failed scan left behind.
  error.clear();
  ASSERT_TRUE(a.BeginFrame(Params(0, 2, 1, 8, 2), error));
  const std::uint8_t row[] = {5, 6};
  EXPECT_TRUE(a.Append(row, 2, error));
  EXPECT_TRUE(a.EndFrame(error));
  ASSERT_FALSE(a.Image().isNull());
  EXPECT_EQ(Row(a.Image(), 0), std::vector<std::uint8_t>({5, 6}));
}

// ---------------------------------------------------------------- against scanimage

class AgainstScanimage : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before InitLibrary so that the library finds the fixture configuration when it starts.
    scantest::UseFixture();
    int status = 0;
    ASSERT_TRUE(pel::scan::InitLibrary(status));
    // A fatal failure here skips the test body, but GoogleTest still calls TearDown.
    ASSERT_EQ(device.Open("test:0"), pel::scan::kGood);
  }
  void TearDown() override {
    // The handle must be closed while the library is still running. The device member is destroyed
    // only after TearDown, which would be too late.
    device.Close();
    pel::scan::ExitLibrary();
  }
  pel::scan::SaneDevice device;
};

TEST_F(AgainstScanimage, FramesArePixelEqual) {
  const struct Case {
    const char* label;
    scantest::Options options;
  } cases[] = {
      {"colour", {}},
      {"three-pass", {{"three-pass", "yes"}}},
      {"three-pass, frames BGR", {{"three-pass", "yes"}, {"three-pass-order", "BGR"}}},
      {"16-bit colour", {{"depth", "16"}}},
      {"16-bit, bytes swapped by the backend", {{"depth", "16"}, {"invert-endianess", "yes"}}},
      {"gray", {{"mode", "Gray"}}},
      {"16-bit gray", {{"mode", "Gray"}, {"depth", "16"}}},
      {"1-bit gray", {{"mode", "Gray"}, {"depth", "1"}}},
      {"1-bit grid", {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "Grid"}}},
      {"hand scanner", {{"hand-scanner", "yes"}}},
      {"pad bytes", {{"ppl-loss", "7"}}},
      {"pad bytes, gray 1-bit", {{"mode", "Gray"}, {"depth", "1"}, {"ppl-loss", "3"}}},
      {"reads of 1 byte", {{"read-limit", "yes"}, {"read-limit-size", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The backend keeps its options while the library is loaded: every case
    // starts from the same settings, for both programs.
    scantest::Options options = {{"mode", "Color"},        {"depth", "16"},       {"invert-endianess", "no"},
                                 {"depth", "8"},           {"three-pass", "no"},  {"hand-scanner", "no"},
                                 {"ppl-loss", "0"},        {"read-limit", "no"},  {"test-picture", "Color pattern"}};
    // Pairs are applied in order, so a case's own value overrides the base one. The base sets
    // depth twice, to 16 while invert-endianess is reset and then to 8, so its order should be
    // kept.
    options.insert(options.end(), c.options.begin(), c.options.end());
    for (const auto& [name, value] : options) ASSERT_EQ(device.SetOption(name, value), pel::scan::kGood) << name;
    QImage ours;
    std::string detail;
    ASSERT_EQ(device.ScanPage(ours, detail, {}), pel::scan::kGood) << detail;
    // Ends the scan before the next case changes options.
    device.Cancel();
    // Gets the same list, base settings included, and reduces 16-bit samples to their high byte,
    // so the two pictures can be compared byte for byte.
    const QImage theirs = scantest::Scanimage(options);
    ASSERT_FALSE(theirs.isNull());
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(ours.format(), theirs.format());
    // Counting the lines that differ gives one failure per case instead of one for every line of
    // the page.
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
      if (Row(ours, y) != Row(theirs, y)) ++differing;
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(AgainstScanimage, ReadStatusesEndThePage) {
  // SANE_STATUS_EOF normally just marks the end of a frame, but here it too must not pass for a
  // good page.
  const char* statuses[] = {"SANE_STATUS_IO_ERROR", "SANE_STATUS_JAMMED", "SANE_STATUS_CANCELLED",
                            "SANE_STATUS_NO_MEM", "SANE_STATUS_EOF", "SANE_STATUS_ACCESS_DENIED"};
  for (const char* s : statuses) {
    SCOPED_TRACE(s);
    // A page smaller than the backend's pipe: its reader has finished when the page is cancelled.
    ASSERT_EQ(device.SetOption("resolution", "10"), pel::scan::kGood);
    // The setting stays in force until the next round replaces it.
    ASSERT_EQ(device.SetOption("read-return-value", s), pel::scan::kGood);
    QImage image;
    std::string detail;
    EXPECT_NE(device.ScanPage(image, detail, {}), pel::scan::kGood);
    // A failed scan must not hand over a partly filled picture.
    EXPECT_TRUE(image.isNull());
    device.Cancel();
  }
}

}  // namespace
