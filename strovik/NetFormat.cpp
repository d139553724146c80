/*
 * Builds, checks and takes apart the byte layouts that video peers exchange. An encoder's caps
 * become a format through FormatForCaps and MakeNetMediaFormat, and FormatMessage wraps it for
 * sending. On receipt ClassifyNetMessage sorts the bytes by their leading type, and CapsForFormat
 * turns an accepted format back into caps for a decoder. ParseNetMediaFormat is the common gate:
 * reading caps, classifying a format message and writing caps go through it, so they agree on what
 * is usable.
 */
#include "strovik/NetFormat.h"

#include "media/Gst.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace strovik {

static_assert(std::endian::native == std::endian::little, "the wire formats are copied as they lie in memory");

namespace {

// Offsets inside the video-info block.
constexpr std::size_t kBitRate = 32;
constexpr std::size_t kAvgTimePerFrame = 40;
constexpr std::size_t kBmi = 48;  // BITMAPINFOHEADER
constexpr std::int32_t kMinSide = 16;
constexpr std::int32_t kMaxSide = 4096;

// Put and Get copy bytes instead of casting the pointer, since a field need not be aligned for T:
// the 64-bit time in a sample payload sits at offset 4. The caller guarantees sizeof(T) bytes at
// that offset.
template <class T>
void Put(std::uint8_t* block, std::size_t at, T v) {
  std::memcpy(block + at, &v, sizeof v);
}
template <class T>
T Get(const std::uint8_t* block, std::size_t at) {
  T v;
  std::memcpy(&v, block + at, sizeof v);
  return v;
}

struct Codec {
  std::uint32_t fourcc;
  const char* caps;  // media type and version fields of the decoder's caps
};
constexpr Codec kCodecs[] = {
    {FourCC("MP42"), "video/x-msmpeg, msmpegversion=(int)42"},
    {FourCC("MP43"), "video/x-msmpeg, msmpegversion=(int)43"},
    {FourCC("DIVX"), "video/mpeg, mpegversion=(int)4"},
    {FourCC("XVID"), "video/mpeg, mpegversion=(int)4"},
    {FourCC("FMP4"), "video/mpeg, mpegversion=(int)4"},
};
const Codec* CodecFor(std::uint32_t fourcc) {
  for (const Codec& c : kCodecs)
    if (c.fourcc == fourcc) return &c;
  return nullptr;
}

}  // namespace

// Does not validate: FormatForCaps passes in unchecked sizes and parses the result afterwards.
NetMediaFormat MakeNetMediaFormat(const NetVideoParams& p) {
  NetMediaFormat f{};
  f.majortype = kMediaTypeVideo;
  f.subtype = SubtypeForFourCC(p.fourcc);
  f.bFixedSizeSamples = 0;
  f.bTemporalCompression = 1;
  f.lSampleSize = 0;
  f.formattype = kFormatVideoInfo;
  f.cbFormat = kVideoInfoSize;
  std::uint8_t* b = f.format;  // source and target rectangles stay zero
  Put<std::uint32_t>(b, kBitRate, p.bitRate);
  Put<std::int64_t>(b, kAvgTimePerFrame, p.avgTimePerFrame);
  Put<std::uint32_t>(b, kBmi + 0, 40);
  Put<std::int32_t>(b, kBmi + 4, p.width);
  Put<std::int32_t>(b, kBmi + 8, p.height);
  Put<std::uint16_t>(b, kBmi + 12, 1);
  Put<std::uint16_t>(b, kBmi + 14, 24);
  Put<std::uint32_t>(b, kBmi + 16, p.fourcc);
  // Widened before taking the absolute value, because that of the lowest 32-bit height does not
  // fit in 32 bits. 352 x 288 gives 304128 bytes.
  const std::int64_t image = static_cast<std::int64_t>(p.width) * std::abs(static_cast<std::int64_t>(p.height)) * 3;
  Put<std::uint32_t>(b, kBmi + 20, static_cast<std::uint32_t>(image));
  return f;
}

NetMediaFormat DefaultNetMediaFormat() {
  // The bit rate is that of the uncompressed picture: 352 * 288 * 24 bits * 30 frames = 72990720.
  return MakeNetMediaFormat({FourCC("MP42"), 352, 288, 333333, 72990720});
}

std::optional<NetVideoParams> ParseNetMediaFormat(const NetMediaFormat& f) {
  if (f.cbFormat < kVideoInfoSize || f.cbFormat > sizeof f.format) return std::nullopt;
  if (!(f.formattype == kFormatVideoInfo)) return std::nullopt;
  // The code sits in the GUID's first field; rebuilding the subtype from it and comparing checks
  // the remaining fields too.
  const std::uint32_t fourcc = f.subtype.Data1;
  if (!(f.subtype == SubtypeForFourCC(fourcc)) || !CodecFor(fourcc)) return std::nullopt;
  NetVideoParams p;
  p.fourcc = fourcc;
  p.width = Get<std::int32_t>(f.format, kBmi + 4);
  p.height = Get<std::int32_t>(f.format, kBmi + 8);
  p.avgTimePerFrame = Get<std::int64_t>(f.format, kAvgTimePerFrame);
  p.bitRate = Get<std::uint32_t>(f.format, kBitRate);
  const auto inRange = [](std::int64_t v) { return v >= kMinSide && v <= kMaxSide; };
  // Height may be negative and is judged by its magnitude, so -288 passes; a negative width fails.
  if (!inRange(p.width) || !inRange(std::abs(static_cast<std::int64_t>(p.height)))) return std::nullopt;
  return p;
}

std::optional<std::string> CapsForFormat(const NetMediaFormat& f) {
  const auto p = ParseNetMediaFormat(f);
  if (!p) return std::nullopt;
  std::string caps = CodecFor(p->fourcc)->caps;
  caps += ", width=(int)" + std::to_string(p->width) + ", height=(int)" + std::to_string(std::abs(p->height));
  // A frame time a caps fraction cannot hold (over 214 seconds; two ints) is
  // left out, as an unknown one is: the decoder must still get the picture size.
  if (p->avgTimePerFrame > 0 && p->avgTimePerFrame <= std::numeric_limits<std::int32_t>::max()) {
    // Whole frame rates are written as such (333333 is 30 frames a second).
    const double fps = 1e7 / static_cast<double>(p->avgTimePerFrame);
    // 333333 gives 30.00003, which is within 0.01 of 30 and becomes 30/1; 333667 gives about 29.97
    // and is written as 10000000/333667.
    const double whole = std::round(fps);
    if (whole >= 1 && std::abs(fps - whole) < 0.01)
      caps += ", framerate=(fraction)" + std::to_string(static_cast<long long>(whole)) + "/1";
    else
      caps += ", framerate=(fraction)10000000/" + std::to_string(p->avgTimePerFrame);
  }
  return caps;
}

std::optional<NetMediaFormat> FormatForCaps(const std::string& capsText) {
  if (!media::EnsureGstreamer()) return std::nullopt;
  media::CapsRef caps(gst_caps_from_string(capsText.c_str()));
  if (!caps || gst_caps_get_size(caps.get()) < 1) return std::nullopt;
  const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
  const std::string name = gst_structure_get_name(s);
  NetVideoParams p;
  int version = 0;
  // The MP43 test reuses the version read by the MP42 test, so their order matters. MPEG-4 caps
  // come out as DIVX, so an XVID or FMP4 format does not survive a round trip through caps.
  if (name == "video/x-msmpeg" && gst_structure_get_int(s, "msmpegversion", &version) && version == 42)
    p.fourcc = FourCC("MP42");
  else if (name == "video/x-msmpeg" && version == 43)
    p.fourcc = FourCC("MP43");
  else if (name == "video/mpeg" && gst_structure_get_int(s, "mpegversion", &version) && version == 4)
    p.fourcc = FourCC("DIVX");
  else
    return std::nullopt;
  if (!gst_structure_get_int(s, "width", &p.width) || !gst_structure_get_int(s, "height", &p.height))
    return std::nullopt;
  int num = 0, den = 0;
  // A missing or zero rate leaves the frame time at 0, meaning unknown. 30/1 gives 333333 and
  // 30000/1001 gives 333666, as the division rounds down.
  if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0)
    p.avgTimePerFrame = static_cast<std::int64_t>(10000000LL * den / num);
  int bitrate = 0;
  if (gst_structure_get_int(s, "bitrate", &bitrate) && bitrate > 0) p.bitRate = static_cast<std::uint32_t>(bitrate);
  const NetMediaFormat f = MakeNetMediaFormat(p);
  // Catches sizes out of range, so the caller is not handed a format that a receiver's parsing
  // would refuse.
  if (!ParseNetMediaFormat(f)) return std::nullopt;
  return f;
}

std::vector<std::uint8_t> FormatMessage(const NetMediaFormat& f) {
  std::vector<std::uint8_t> m(kNetFormatMessageSize);
  Put<DWORD>(m.data(), 0, NETVIDEO_FORMAT);
  std::memcpy(m.data() + 4, &f, sizeof f);
  return m;
}

std::vector<std::uint8_t> FormatRequestMessage() {
  std::vector<std::uint8_t> m(4);
  Put<DWORD>(m.data(), 0, NETVIDEO_FORMAT_REQUEST);
  return m;
}

NetMessage ClassifyNetMessage(const std::uint8_t* data, std::size_t size) {
  NetMessage out;
  if (!data || size < 4) return out;
  switch (Get<DWORD>(data, 0)) {
    case NETVIDEO_MEDIA_DATA:
      out.kind = NetMessage::Kind::MediaData;
      out.payload = data + 4;
      // A message of just the type gives an empty payload, which ParseSamplePayload then refuses.
      out.payloadSize = size - 4;
      break;
    case NETVIDEO_FORMAT:
      if (size != kNetFormatMessageSize) break;
      std::memcpy(&out.format, data + 4, sizeof out.format);
      // A refused format stays Ignored although its bytes were already copied into out.format, so
      // callers must go by kind.
      if (ParseNetMediaFormat(out.format)) out.kind = NetMessage::Kind::Format;
      break;
    case NETVIDEO_FORMAT_REQUEST:
      out.kind = NetMessage::Kind::FormatRequest;
      break;
    default:
      break;
  }
  return out;
}

std::vector<std::uint8_t> MediaDataMessage(std::uint32_t flags, std::int64_t pts100ns, const std::uint8_t* data,
                                           std::size_t size) {
  std::vector<std::uint8_t> m(4 + kSampleHeaderSize + size);
  Put<DWORD>(m.data(), 0, NETVIDEO_MEDIA_DATA);
  Put<std::uint32_t>(m.data(), 4, flags);
  Put<std::int64_t>(m.data(), 8, pts100ns);
  // An empty sample may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size) std::memcpy(m.data() + 4 + kSampleHeaderSize, data, size);
  return m;
}

std::optional<NetSample> ParseSamplePayload(const std::uint8_t* payload, std::size_t size) {
  // Exactly 12 bytes is accepted and yields a sample of size 0.
  if (!payload || size < kSampleHeaderSize) return std::nullopt;
  NetSample s;
  s.flags = Get<std::uint32_t>(payload, 0);
  s.pts100ns = Get<std::int64_t>(payload, 4);
  s.data = payload + kSampleHeaderSize;
  s.size = size - kSampleHeaderSize;
  return s;
}

}  // namespace strovik
