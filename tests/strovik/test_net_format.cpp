// The network video's wire formats: the default format's exact bytes, the
// format <-> decoder caps mapping, and how received messages are classified.
#include "media/Gst.h"
#include "strovik/NetFormat.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace strovik;

namespace {

// Copies the struct as it lies in memory, which is also how it travels. Comparing two results
// therefore compares every byte, the unused tail of the format block included.
std::vector<std::uint8_t> Bytes(const NetMediaFormat& f) {
  std::vector<std::uint8_t> b(sizeof f);
  std::memcpy(b.data(), &f, sizeof f);
  return b;
}

}  // namespace

// The numbers in the table hang together: 352 x 288 pixels at 24 bits are 304128 bytes a picture,
// and 304128 x 8 bits x 30 pictures give the bit rate 72990720, stored low byte first as 00 C0 59
// 04. The frame time 333333 is in units of 100 ns.
TEST(NetFormat, DefaultFormatGoldenBytes) {
  // The first 152 bytes: the header and the 88-byte video-info block.
  const std::uint8_t golden[152] = {
      0x76, 0x69, 0x64, 0x73, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,  // major
      0x4D, 0x50, 0x34, 0x32, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,  // MP42
      0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,                                                              // fixed, temporal, sample
      0x80, 0x9F, 0x58, 0x05, 0x56, 0xC3, 0xCE, 0x11, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A,  // video-info
      88, 0, 0, 0,                                                                                     // cbFormat
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                  // rcSource
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                  // rcTarget
      0x00, 0xC0, 0x59, 0x04,                                                                          // bit rate
      0, 0, 0, 0,                                                                                      // bit error rate
      0x15, 0x16, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,                                                  // 333333
      40, 0, 0, 0, 0x60, 0x01, 0, 0, 0x20, 0x01, 0, 0, 1, 0, 24, 0,                                    // size, 352, 288
      0x4D, 0x50, 0x34, 0x32, 0x00, 0xA4, 0x04, 0x00,                                                  // MP42, 304128
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto b = Bytes(DefaultNetMediaFormat());
  ASSERT_EQ(b.size(), 4160u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 152), std::vector<std::uint8_t>(golden, golden + 152));
  // The whole struct is sent whatever cbFormat says, so the 4008 bytes behind the video-info block
  // must be zero too.
  for (std::size_t i = 152; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

// A message is a 4-byte type, low byte first, and then its body: 4 + 4160 = 4164 for a format. A
// request has no body.
TEST(NetFormat, MessagesHaveTheirExactSizes) {
  const auto f = FormatMessage(DefaultNetMediaFormat());
  ASSERT_EQ(f.size(), 4164u);
  EXPECT_EQ(std::vector<std::uint8_t>(f.begin(), f.begin() + 4), (std::vector<std::uint8_t>{12, 0, 0, 0}));
  EXPECT_EQ(std::memcmp(f.data() + 4, Bytes(DefaultNetMediaFormat()).data(), 4160), 0);
  EXPECT_EQ(FormatRequestMessage(), (std::vector<std::uint8_t>{13, 0, 0, 0}));
}

TEST(NetFormat, FormatToCapsTable) {
  struct Case {
    const char* name;
    // The frame time becomes a rate of 10000000 / avgTimePerFrame: 400000 gives 25/1, 333333 is
    // taken as 30/1, and 333667 stays an unrounded fraction. A time that is zero, negative or
    // above 2147483647 only drops the framerate field; the format is still accepted. Width and
    // height may run from 16 to 4096, and a negative height counts by its absolute value, so -480
    // becomes 480 and -4097 is refused.
    NetVideoParams params;
    const char* caps;  // nullptr: the format is refused
  } cases[] = {
      {"default", {FourCC("MP42"), 352, 288, 333333, 0},
       "video/x-msmpeg, msmpegversion=(int)42, width=(int)352, height=(int)288, framerate=(fraction)30/1"},
      {"mp43 bottom-up", {FourCC("MP43"), 640, -480, 400000, 0},
       "video/x-msmpeg, msmpegversion=(int)43, width=(int)640, height=(int)480, framerate=(fraction)25/1"},
      {"divx odd rate", {FourCC("DIVX"), 320, 240, 333667, 0},
       "video/mpeg, mpegversion=(int)4, width=(int)320, height=(int)240, framerate=(fraction)10000000/333667"},
      {"xvid no rate", {FourCC("XVID"), 16, 4096, 0, 0},
       "video/mpeg, mpegversion=(int)4, width=(int)16, height=(int)4096"},
      {"negative rate", {FourCC("MP42"), 352, 288, -333333, 0},
       "video/x-msmpeg, msmpegversion=(int)42, width=(int)352, height=(int)288"},
      {"slowest rate a fraction holds", {FourCC("DIVX"), 320, 240, 2147483647, 0},
       "video/mpeg, mpegversion=(int)4, width=(int)320, height=(int)240, framerate=(fraction)10000000/2147483647"},
      {"frame time past a fraction", {FourCC("DIVX"), 640, -480, std::int64_t(1) << 60, 0},
       "video/mpeg, mpegversion=(int)4, width=(int)640, height=(int)480"},
      {"fmp4", {FourCC("FMP4"), 4096, 16, 333333, 0},
       "video/mpeg, mpegversion=(int)4, width=(int)4096, height=(int)16, framerate=(fraction)30/1"},
      {"unknown codec", {FourCC("H264"), 352, 288, 333333, 0}, nullptr},
      {"too narrow", {FourCC("MP42"), 15, 288, 333333, 0}, nullptr},
      {"too wide", {FourCC("MP42"), 4097, 288, 333333, 0}, nullptr},
      {"too tall", {FourCC("MP42"), 352, -4097, 333333, 0}, nullptr},
      {"zero height", {FourCC("MP42"), 352, 0, 333333, 0}, nullptr},
  };
  // GStreamer has to be initialised before the caps strings are parsed below.
  ASSERT_TRUE(media::EnsureGstreamer());
  for (const Case& c : cases) {
    const auto caps = CapsForFormat(MakeNetMediaFormat(c.params));
    // The strings are compared whole, so the order of the fields and their type names count as
    // well. A refusal where caps were expected shows up as "(refused)".
    if (c.caps)
      EXPECT_EQ(caps.value_or("(refused)"), c.caps) << c.name;
    else
      EXPECT_FALSE(caps) << c.name << ": " << caps.value_or("");
    // What the client's decoder is given must be caps it can read.
    if (caps) {
      GstCaps* parsed = gst_caps_from_string(caps->c_str());
      EXPECT_NE(parsed, nullptr) << c.name;
      // The parsed caps are a reference of our own and have to be given back.
      if (parsed) gst_caps_unref(parsed);
    }
  }
}

TEST(NetFormat, HeaderFieldsThatMakeAFormatUnusable) {
  struct Case {
    const char* name;
    // Changes one thing in a fresh default format, so that a refusal can only come from that
    // change. 87 is one byte short of the video-info block, and 4097 one more than the format
    // block holds. Flipping a bit in the last byte of the subtype leaves the MP42 code intact,
    // which shows that the whole GUID is checked.
    void (*spoil)(NetMediaFormat&);
  } cases[] = {
      {"all zero", [](NetMediaFormat& f) { f = NetMediaFormat{}; }},
      {"cbFormat 87", [](NetMediaFormat& f) { f.cbFormat = 87; }},
      {"cbFormat 4097", [](NetMediaFormat& f) { f.cbFormat = 4097; }},
      {"cbFormat 5000", [](NetMediaFormat& f) { f.cbFormat = 5000; }},
      {"format type", [](NetMediaFormat& f) { f.formattype.Data1 ^= 1; }},
      {"subtype tail", [](NetMediaFormat& f) { f.subtype.Data4[7] ^= 1; }},
  };
  for (const Case& c : cases) {
    NetMediaFormat f = DefaultNetMediaFormat();
    c.spoil(f);
    EXPECT_FALSE(ParseNetMediaFormat(f)) << c.name;
    // The caps must be refused along with the parse, or a decoder would be set up from a header
    // that cannot be read.
    EXPECT_FALSE(CapsForFormat(f)) << c.name;
  }
  NetMediaFormat f = DefaultNetMediaFormat();
  f.cbFormat = 4096;  // the largest block in use is still fine
  EXPECT_TRUE(ParseNetMediaFormat(f));
}

TEST(NetFormat, EncoderCapsBecomeFormats) {
  struct Case {
    const char* caps;
    std::uint32_t fourcc;  // 0: no format
    int width, height;
    // 10000000 divided by the rate, rounded down: 30/1 gives 333333 and 25/1 gives 400000. Caps
    // without a framerate give 0.
    std::int64_t avgTimePerFrame;
  } cases[] = {
      {"video/x-msmpeg, msmpegversion=(int)42, width=(int)352, height=(int)288, framerate=(fraction)30/1",
       FourCC("MP42"), 352, 288, 333333},
      {"video/x-msmpeg, msmpegversion=(int)43, width=(int)176, height=(int)144", FourCC("MP43"), 176, 144, 0},
      {"video/mpeg, mpegversion=(int)4, systemstream=(boolean)false, width=(int)640, height=(int)480, "
       "framerate=(fraction)25/1",
       FourCC("DIVX"), 640, 480, 400000},
      {"video/mpeg, mpegversion=(int)2, width=(int)640, height=(int)480", 0, 0, 0, 0},
      {"video/x-msmpeg, msmpegversion=(int)41, width=(int)352, height=(int)288", 0, 0, 0, 0},
      {"video/x-msmpeg, msmpegversion=(int)42, width=(int)352", 0, 0, 0, 0},
      {"video/x-msmpeg, msmpegversion=(int)42, width=(int)8, height=(int)8", 0, 0, 0, 0},
      {"not caps at all ,,,", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto f = FormatForCaps(c.caps);
    // Other codec versions, a missing height, a size below 16 and text that is no caps at all end
    // alike, with no format.
    if (!c.fourcc) {
      EXPECT_FALSE(f) << c.caps;
      continue;
    }
    ASSERT_TRUE(f) << c.caps;
    const auto p = ParseNetMediaFormat(*f);
    ASSERT_TRUE(p) << c.caps;
    // Going back is not symmetric: DIVX, XVID and FMP4 all map to the same MPEG-4 caps, and those
    // caps come back as DIVX.
    EXPECT_EQ(p->fourcc, c.fourcc) << c.caps;
    EXPECT_EQ(p->width, c.width) << c.caps;
    EXPECT_EQ(p->height, c.height) << c.caps;
    EXPECT_EQ(p->avgTimePerFrame, c.avgTimePerFrame) << c.caps;
  }
  // The encoder's own output at the network size gives the default format.
  const auto f = FormatForCaps(
      "video/x-msmpeg, msmpegversion=(int)42, width=(int)352, height=(int)288, framerate=(fraction)30/1");
  ASSERT_TRUE(f);
  // The bit rate follows the two 16-byte rectangles, hence offset 32 in the block. With it
  // cleared, every other byte must match the default.
  NetMediaFormat expected = DefaultNetMediaFormat();
  std::memset(expected.format + 32, 0, 4);  // the encoder does not say its bit rate
  EXPECT_EQ(Bytes(*f), Bytes(expected));
}

TEST(NetFormat, ClassifyTable) {
  const auto valid = FormatMessage(DefaultNetMediaFormat());
  auto zero = valid;
  // The type in the first 4 bytes stays 12, so it is the body that gets the message ignored.
  std::memset(zero.data() + 4, 0, 4160);
  auto big = valid;
  // cbFormat lies 60 bytes into the format, behind the 4-byte type. 5000 is 0x1388, so 88 13, and
  // its two upper bytes are already zero.
  big[4 + 60] = 0x88;  // cbFormat 5000
  big[4 + 61] = 0x13;
  auto longer = valid;
  longer.push_back(0);
  auto shorter = valid;
  shorter.pop_back();
  using K = NetMessage::Kind;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    K kind;
    // Counts the bytes after the type, so 7 bytes of media data carry 3. It is compared for media
    // data only.
    std::size_t payloadSize;
  } cases[] = {
      {"empty", {}, K::Ignored, 0},
      {"3 bytes", {3, 0, 0}, K::Ignored, 0},
      {"data, 4 bytes", {3, 0, 0, 0}, K::MediaData, 0},
      {"data, 7 bytes", {3, 0, 0, 0, 1, 2, 3}, K::MediaData, 3},
      {"request", {13, 0, 0, 0}, K::FormatRequest, 0},
      {"request with tail", {13, 0, 0, 0, 9}, K::FormatRequest, 0},
      {"unknown type", {14, 0, 0, 0}, K::Ignored, 0},
      {"high type bytes", {3, 0, 0, 1, 5}, K::Ignored, 0},
      {"format 4164", valid, K::Format, 0},
      {"format 4163", shorter, K::Ignored, 0},
      {"format 4165", longer, K::Ignored, 0},
      {"format all zero", zero, K::Ignored, 0},
      {"format cbFormat 5000", big, K::Ignored, 0},
      {"format type alone", {12, 0, 0, 0}, K::Ignored, 0},
  };
  for (const Case& c : cases) {
    // An empty message goes in as a null pointer with size 0, which must be ignored without being
    // read.
    const NetMessage m = ClassifyNetMessage(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size());
    EXPECT_EQ(m.kind, c.kind) << c.name;
    if (c.kind == K::MediaData) {
      EXPECT_EQ(m.payloadSize, c.payloadSize) << c.name;
      // The payload points into the received bytes and is no copy, so the buffer has to outlive
      // the classified message.
      EXPECT_EQ(m.payload, c.bytes.data() + 4) << c.name;
    }
    if (c.kind == K::Format) {
      EXPECT_EQ(Bytes(m.format), Bytes(DefaultNetMediaFormat())) << c.name;
    }
  }
}

TEST(NetFormat, SampleFramingRoundTripsAndRefusesShortPayloads) {
  const std::uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
  // The time is negative and too large for 32 bits, so a lost sign or a cut upper half would show
  // after the round trip.
  const auto m = MediaDataMessage(kSampleKeyFrame, -12345678901LL, data, sizeof data);
  // The type, a 12-byte sample header with flags and time, and the 4 data bytes.
  ASSERT_EQ(m.size(), 4 + 12 + 4u);
  const NetMessage c = ClassifyNetMessage(m.data(), m.size());
  ASSERT_EQ(c.kind, NetMessage::Kind::MediaData);
  const auto s = ParseSamplePayload(c.payload, c.payloadSize);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->flags, kSampleKeyFrame);
  EXPECT_EQ(s->pts100ns, -12345678901LL);
  ASSERT_EQ(s->size, 4u);
  EXPECT_EQ(std::memcmp(s->data, data, 4), 0);
  // Exactly the 12 header bytes are a valid sample without data; one byte fewer, and the payload
  // is refused.
  const auto empty = ParseSamplePayload(c.payload, 12);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  for (std::size_t n : {0u, 1u, 11u}) EXPECT_FALSE(ParseSamplePayload(c.payload, n)) << n;
}
