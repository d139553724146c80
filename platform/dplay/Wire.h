#pragma once
// Frames on the wire: u32 length (little-endian; the bytes that follow) |
// u8 kind | payload. Readers check every length and count against the bytes
// that arrived and fail the whole frame on any overrun.
#include <comrt/Types.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dp8::wire {

enum Kind : std::uint8_t {
  kHello = 1,          // host -> joiner: challenge[32]
  kEnumQuery = 2,      // -> host: application GUID, nonce u32
  kEnumResponse = 3,   // host ->: nonce u32, instance, application, flags, max, current, session name
  kJoin = 4,           // -> host: application GUID, proof[32], player name
  kAccept = 5,         // host ->: your id, host id, instance, count, {id, name}*
  kReject = 6,         // host ->: result u32
  kData = 7,           // -> host: to u32, bytes
  kDataFrom = 8,       // host ->: from u32, bytes
  kPlayerJoined = 9,   // host ->: id u32, name
  kPlayerLeft = 10,    // host ->: id u32
  kVoice = 11,         // -> host: to u32, voice frame
  kVoiceFrom = 12,     // host ->: from u32, voice frame
  kVoiceSession = 13,  // host ->: state u32 (0 stopped, 1 running), session number u32, compression GUID
};

constexpr std::size_t kHeaderBytes = 4;
// Largest frame before a peer has joined (enumeration, join request).
constexpr std::uint32_t kMaxPreJoinFrame = 4096;
constexpr std::size_t kChallengeBytes = 32;
constexpr std::size_t kProofBytes = 32;

class Writer {
 public:
  explicit Writer(Kind kind) { buf_.resize(kHeaderBytes); buf_.push_back(kind); }
  Writer& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Writer& Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
    return *this;
  }
  Writer& Guid(const GUID& g) {
    U32(g.Data1);
    buf_.push_back(static_cast<std::uint8_t>(g.Data2));
    buf_.push_back(static_cast<std::uint8_t>(g.Data2 >> 8));
    buf_.push_back(static_cast<std::uint8_t>(g.Data3));
    buf_.push_back(static_cast<std::uint8_t>(g.Data3 >> 8));
    return Bytes(g.Data4, 8);
  }
  // u16 count of UTF-16 units, then the units (little-endian); at most maxUnits.
  Writer& Text(const std::u16string& s, std::size_t maxUnits) {
    const std::size_t n = std::min(s.size(), maxUnits);
    buf_.push_back(static_cast<std::uint8_t>(n));
    buf_.push_back(static_cast<std::uint8_t>(n >> 8));
    for (std::size_t i = 0; i < n; ++i) {
      buf_.push_back(static_cast<std::uint8_t>(s[i]));
      buf_.push_back(static_cast<std::uint8_t>(s[i] >> 8));
    }
    return *this;
  }
  // The finished frame with its length filled in.
  std::vector<std::uint8_t> Take() {
    const auto n = static_cast<std::uint32_t>(buf_.size() - kHeaderBytes);
    for (int i = 0; i < 4; ++i) buf_[i] = static_cast<std::uint8_t>(n >> (8 * i));
    return std::move(buf_);
  }

 private:
  std::vector<std::uint8_t> buf_;
};

class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && n_ == 0; }
  std::size_t Remaining() const { return n_; }
  const std::uint8_t* Here() const { return p_; }
  std::uint32_t U32() {
    if (!Need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
    Skip(4);
    return v;
  }
  std::uint16_t U16() {
    if (!Need(2)) return 0;
    const auto v = static_cast<std::uint16_t>(p_[0] | (p_[1] << 8));
    Skip(2);
    return v;
  }
  bool Bytes(void* out, std::size_t n) {
    if (!Need(n)) return false;
    std::memcpy(out, p_, n);
    Skip(n);
    return true;
  }
  GUID Guid() {
    GUID g;
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    Bytes(g.Data4, 8);
    return g;
  }
  // Reads a counted text; the count is checked against the bytes left, and
  // text longer than maxUnits is truncated (the rest is skipped).
  std::u16string Text(std::size_t maxUnits) {
    const std::size_t n = U16();
    if (!Need(n * 2)) return {};
    std::u16string s;
    const std::size_t keep = std::min(n, maxUnits);
    s.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) s.push_back(static_cast<char16_t>(p_[2 * i] | (p_[2 * i + 1] << 8)));
    Skip(n * 2);
    return s;
  }

 private:
  bool Need(std::size_t n) {
    if (!ok_ || n > n_) ok_ = false;
    return ok_;
  }
  void Skip(std::size_t n) {
    p_ += n;
    n_ -= n;
  }
  const std::uint8_t* p_;
  std::size_t n_;
  bool ok_ = true;
};

}  // namespace dp8::wire
