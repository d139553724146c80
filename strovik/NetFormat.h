#pragma once
// The network video's wire formats: the media type a server announces
// (NetMediaFormat, 4160 bytes, little-endian, GUIDs in their memory layout),
// the messages peers exchange, and the framing of compressed samples inside
// media-data messages. Pure functions; nothing here touches the network.
#include <comrt/Types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strovik {

// Message types (the first four bytes of every message).
inline constexpr DWORD NETVIDEO_MEDIA_DATA = 3;
inline constexpr DWORD NETVIDEO_FORMAT = 12;
inline constexpr DWORD NETVIDEO_FORMAT_REQUEST = 13;

struct NetMediaFormat {
  GUID majortype;
  GUID subtype;
  std::int32_t bFixedSizeSamples;
  std::int32_t bTemporalCompression;
  std::uint32_t lSampleSize;
  GUID formattype;
  std::uint32_t cbFormat;  // bytes of the format block in use
  std::uint8_t format[4096];
};
static_assert(sizeof(NetMediaFormat) == 4160);
static_assert(offsetof(NetMediaFormat, bFixedSizeSamples) == 32);
static_assert(offsetof(NetMediaFormat, formattype) == 44);
static_assert(offsetof(NetMediaFormat, cbFormat) == 60);
static_assert(offsetof(NetMediaFormat, format) == 64);

inline constexpr std::size_t kNetFormatMessageSize = 4 + sizeof(NetMediaFormat);  // 4164
inline constexpr std::size_t kNetFormatPrefixSize = 152;  // header + the video-info block in use
inline constexpr std::size_t kVideoInfoSize = 88;

inline constexpr GUID kMediaTypeVideo{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID kFormatVideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// The filters' class ids of the original graphs; kept for reference only,
// the graphs here are built from named elements.
inline constexpr GUID kNetSenderClass{0x54990E11, 0xC427, 0x42A0, {0xA9, 0x18, 0x89, 0x85, 0x28, 0x94, 0xEF, 0xF6}};
inline constexpr GUID kNetReceiverClass{0x5D65A790, 0x98C7, 0x4ED1, {0x9C, 0x30, 0x50, 0x4F, 0x9C, 0xDF, 0xA9, 0x39}};

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}
// The media subtype of a FourCC: {FOURCC-0000-0010-8000-00AA00389B71}.
constexpr GUID SubtypeForFourCC(std::uint32_t fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The stream a server sends unless its encoder reports otherwise:
// MP42 at 352 x 288, 30 frames a second. Everything after the first
// 152 bytes is zero.
NetMediaFormat DefaultNetMediaFormat();

// The picture a format describes (from its video-info block).
struct NetVideoParams {
  std::uint32_t fourcc = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t avgTimePerFrame = 0;  // 100 ns units; 0 when unknown
  std::uint32_t bitRate = 0;
};

// The parameters of a format a receiver can decode, or nothing when the
// format is unusable: cbFormat outside 88..4096, a format type other than
// video-info, an unknown subtype, or a width or |height| outside 16..4096.
// An all-zero format is unusable.
std::optional<NetVideoParams> ParseNetMediaFormat(const NetMediaFormat& f);

// The caps string a decoder takes for a usable format ("video/x-msmpeg,..."
// for MP42 and MP43, "video/mpeg,mpegversion=4,..." for DIVX, XVID, FMP4).
std::optional<std::string> CapsForFormat(const NetMediaFormat& f);

// The format of an encoder's output caps string; nothing for caps this
// module cannot describe.
std::optional<NetMediaFormat> FormatForCaps(const std::string& caps);

// The format with the given parameters (video-info block, bit count 24,
// image size width * |height| * 3).
NetMediaFormat MakeNetMediaFormat(const NetVideoParams& p);

// Serialised messages.
std::vector<std::uint8_t> FormatMessage(const NetMediaFormat& f);  // 4164 bytes
std::vector<std::uint8_t> FormatRequestMessage();                    // 4 bytes

// A received message, classified. Views point into the caller's buffer.
struct NetMessage {
  enum class Kind { Ignored, MediaData, Format, FormatRequest } kind = Kind::Ignored;
  const std::uint8_t* payload = nullptr;  // MediaData: the bytes after the type
  std::size_t payloadSize = 0;
  NetMediaFormat format{};  // Format: the announced format (usable)
};
// Shorter than 4 bytes, unknown types, format messages not exactly 4164
// bytes long and formats ParseNetMediaFormat refuses are Ignored.
NetMessage ClassifyNetMessage(const std::uint8_t* data, std::size_t size);

// Compressed samples travel in media-data messages as
// type | u32 flags (bit 0: key frame) | i64 pts in 100 ns | bytes.
inline constexpr std::size_t kSampleHeaderSize = 12;
inline constexpr std::uint32_t kSampleKeyFrame = 1;
std::vector<std::uint8_t> MediaDataMessage(std::uint32_t flags, std::int64_t pts100ns, const std::uint8_t* data,
                                           std::size_t size);
struct NetSample {
  std::uint32_t flags = 0;
  std::int64_t pts100ns = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
// The sample in a media-data payload (the bytes after the type); nothing
// when the payload is shorter than the sample header.
std::optional<NetSample> ParseSamplePayload(const std::uint8_t* payload, std::size_t size);

}  // namespace strovik
