// The check of stored pictures that restores and imports run on every
// picture of a database: whole pictures of each type pass (and decode), and
// flipped bytes, bytes that are no picture, cut pictures and damaged
// structure are refused with a reason.
#include "imagekit/PictureCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/imagekit/TestPictures.h"

namespace picturechecktest {

using testpics::Encoded;

// These tests hold cxcheck::IsPictureReadable to a table of pictures, each with the type to read
// it as and the verdict expected. The helpers take a picture's encoded bytes by value and return a
// damaged copy, so one good encoding serves several cases. The damage is aimed at different
// depths: all bytes inverted, the end cut off, or a few chosen bytes changed in an otherwise whole
// file. Whatever the check accepts is then decoded as well, and whatever it refuses must come with
// a reason.
std::vector<BYTE> Flipped(std::vector<BYTE> bytes) {
  for (BYTE& b : bytes) b = BYTE(~b);
  return bytes;
}

// The smaller of the two lengths is kept, because a resize beyond the present size would append
// zero bytes instead of cutting.
std::vector<BYTE> Cut(std::vector<BYTE> bytes, std::size_t keep) {
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

// An xorshift generator with a fixed start value, so that every run tests the same bytes and a
// failure can be repeated.
std::vector<BYTE> Noise(std::size_t n) {
  std::vector<BYTE> v(n);
  unsigned x = 2463534242u;
  for (BYTE& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = BYTE(x);
  }
  return v;
}

// Where the first scan's data starts (after the SOS segment).
std::size_t JpegScanData(const std::vector<BYTE>& jpeg) {
  // The search begins after the two bytes of the start marker. A segment's length is stored high
  // byte first and counts its own two bytes but not the marker: an SOS at 600 with length 12 gives
  // 600 + 2 + 12 = 614.
  for (std::size_t i = 2; i + 3 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
  ADD_FAILURE() << "no scan";
  return jpeg.size();
}

// Two bytes inside the first scan's data made a marker that cannot stand there.
std::vector<BYTE> StrayMarker(std::vector<BYTE> jpeg) {
  // Starts 40 bytes into the data and moves on until neither the two bytes to be replaced nor the
  // one before them is 0xFF, so that no existing marker or stuffed 0xFF 0x00 pair is mixed up with
  // the new one.
  std::size_t at = JpegScanData(jpeg) + 40;
  while (at + 2 < jpeg.size() && (jpeg[at - 1] == 0xFF || jpeg[at] == 0xFF || jpeg[at + 1] == 0xFF)) ++at;
  jpeg[at] = 0xFF;
  jpeg[at + 1] = 0x01;
  return jpeg;
}

// The frame marker turned into that of a process the decoder does not read.
std::vector<BYTE> UnsupportedFrame(std::vector<BYTE> jpeg) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // Only the marker code changes, from baseline (C0) or progressive (C2) to lossless (C3); the
      // segment's length and contents stay well formed.
      jpeg[i + 1] = 0xC3;
      break;
    }
  return jpeg;
}

// The frame named 16384 x 16384 pixels, far more than the data can cover.
std::vector<BYTE> HugeFrame(std::vector<BYTE> jpeg) {
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // From the marker at i come two bytes of marker, two of length and one of precision, then
      // height and width, each high byte first. The bytes 0x40 0x00 make 0x4000 = 16384.
      jpeg[i + 5] = jpeg[i + 7] = 0x40;
      jpeg[i + 6] = jpeg[i + 8] = 0x00;
      break;
    }
  return jpeg;
}

// One byte of the first IDAT chunk's data changed (its checksum no longer matches).
std::vector<BYTE> PngDataByteChanged(std::vector<BYTE> png) {
  for (std::size_t i = 8; i + 8 < png.size(); ++i)
    if (std::string(png.begin() + long(i), png.begin() + long(i) + 4) == "IDAT") {
      // The chunk's data starts right after the four letters of its type, so this is the eleventh
      // data byte. XOR with a nonzero value guarantees that the byte really differs.
      png[i + 4 + 10] ^= 0x10;
      break;
    }
  return png;
}

TEST(PictureCheck, WholePicturesPassAndBrokenOnesAreRefused) {
  const CxImage photo = testpics::Gradient(96, 64);
  CxImage alpha = photo;
  alpha.AlphaCreate();
  alpha.AlphaSet(3, 4, 17);
  const std::vector<BYTE> jpeg = Encoded(photo, CXIMAGE_TYPE_JPG);
  const std::vector<BYTE> progressive = Encoded(photo, CXIMAGE_TYPE_JPG, CXIMAGE_JPEG_PROGRESSIVE);
  const std::vector<BYTE> png = Encoded(alpha, CXIMAGE_TYPE_PNG);
  const std::vector<BYTE> palettePng = Encoded(testpics::Indexed(40, 30, 8), CXIMAGE_TYPE_PNG);
  const std::vector<BYTE> gif = Encoded(testpics::Indexed(40, 30, 8), CXIMAGE_TYPE_GIF);
  const std::vector<BYTE> bmp = Encoded(photo, CXIMAGE_TYPE_BMP);
  // Stops the test if an encoder produced nothing, since the damaged cases below index into these
  // bytes and subtract from their sizes.
  for (const auto* encoded : {&jpeg, &progressive, &png, &palettePng, &gif, &bmp}) ASSERT_FALSE(encoded->empty());
  // Bytes after the end marker must not cause a refusal, although the lack of the marker itself
  // must (see the case cut by two bytes).
  std::vector<BYTE> trailing = jpeg;
  trailing.insert(trailing.end(), 300, 0x00);
  const std::string text = "This is a note about a hairstyle, not a picture at all.";
  struct Case {
    const char* label;
    std::vector<BYTE> bytes;
    int type;
    bool readable;
  };
  // The cut lengths follow the formats. The last 12 bytes of a PNG are its empty end chunk
  // (length, type and checksum, four bytes each), and the first 33 are the 8-byte signature and
  // the 25-byte header chunk. The last two bytes of a JPEG are its end marker.
  const Case cases[] = {
      {"JPEG", jpeg, CXIMAGE_TYPE_JPG, true},
      {"progressive JPEG", progressive, CXIMAGE_TYPE_JPG, true},
      {"JPEG with bytes after its end", trailing, CXIMAGE_TYPE_JPG, true},
      {"JPEG by its bytes", jpeg, CXIMAGE_TYPE_UNKNOWN, true},
      {"PNG with alpha", png, CXIMAGE_TYPE_PNG, true},
      {"PNG with a palette", palettePng, CXIMAGE_TYPE_PNG, true},
      {"GIF", gif, CXIMAGE_TYPE_GIF, true},
      {"BMP", bmp, CXIMAGE_TYPE_BMP, true},
      {"flipped JPEG", Flipped(jpeg), CXIMAGE_TYPE_JPG, false},
      {"flipped progressive JPEG", Flipped(progressive), CXIMAGE_TYPE_JPG, false},
      {"flipped PNG", Flipped(png), CXIMAGE_TYPE_PNG, false},
      {"flipped GIF", Flipped(gif), CXIMAGE_TYPE_GIF, false},
      {"flipped BMP", Flipped(bmp), CXIMAGE_TYPE_BMP, false},
      {"flipped, by its bytes", Flipped(jpeg), CXIMAGE_TYPE_UNKNOWN, false},
      {"text as JPEG", std::vector<BYTE>(text.begin(), text.end()), CXIMAGE_TYPE_JPG, false},
      {"noise as JPEG", Noise(5000), CXIMAGE_TYPE_JPG, false},
      {"noise as PNG", Noise(5000), CXIMAGE_TYPE_PNG, false},
      {"noise as GIF", Noise(5000), CXIMAGE_TYPE_GIF, false},
      {"zeros by their bytes", std::vector<BYTE>(5000, 0), CXIMAGE_TYPE_UNKNOWN, false},
      {"nothing", {}, CXIMAGE_TYPE_JPG, false},
      {"PNG read as JPEG", png, CXIMAGE_TYPE_JPG, false},
      {"JPEG read as PNG", jpeg, CXIMAGE_TYPE_PNG, false},
      {"JPEG cut in its header", Cut(jpeg, 100), CXIMAGE_TYPE_JPG, false},
      {"JPEG cut in its data", Cut(jpeg, jpeg.size() / 2 + 200), CXIMAGE_TYPE_JPG, false},
      {"JPEG without its end marker", Cut(jpeg, jpeg.size() - 2), CXIMAGE_TYPE_JPG, false},
      {"progressive JPEG cut in a later scan", Cut(progressive, progressive.size() * 2 / 3), CXIMAGE_TYPE_JPG, false},
      {"JPEG with a stray marker in its data", StrayMarker(jpeg), CXIMAGE_TYPE_JPG, false},
      {"JPEG of a process the decoder does not read", UnsupportedFrame(jpeg), CXIMAGE_TYPE_JPG, false},
      {"JPEG whose size its data cannot hold", HugeFrame(jpeg), CXIMAGE_TYPE_JPG, false},
      {"PNG with a changed byte", PngDataByteChanged(png), CXIMAGE_TYPE_PNG, false},
      {"PNG without its end chunk", Cut(png, png.size() - 12), CXIMAGE_TYPE_PNG, false},
      {"PNG cut after its header", Cut(png, 33), CXIMAGE_TYPE_PNG, false},
      {"GIF cut", Cut(gif, gif.size() / 2), CXIMAGE_TYPE_GIF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A marker text that shows whether the check wrote a reason: a refusal must replace it, and
    // with something other than an empty string.
    std::string why = "(untouched)";
    EXPECT_EQ(cxcheck::IsPictureReadable(c.bytes.data(), c.bytes.size(), c.type, &why), c.readable) << why;
    if (c.readable) {
      // What passes the check opens.
      CxImage decoded;
      EXPECT_TRUE(decoded.Decode(c.bytes.data(), c.bytes.size(), c.type)) << decoded.GetLastError();
    } else {
      EXPECT_NE(why, "(untouched)");
      EXPECT_FALSE(why.empty());
    }
  }
}

}  // namespace picturechecktest
