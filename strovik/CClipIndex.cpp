/*
 * Keeps a recording's clip list in memory and turns it into bytes and back. Serialize and
 * Deserialize mirror each other field by field, so a change of layout has to be made in both. Save
 * and Load wrap them with file handling. A successful Save remembers its path, and from then on
 * AddClip and RemoveLastClip rewrite the whole file after each change; Load leaves that path
 * alone, so loading by itself does not turn on this saving.
 */
#include "strovik/CClipIndex.h"

#include <cstdio>
#include <fstream>

namespace strovik {
namespace {

// Index files are small; anything past this is not an index.
constexpr std::uintmax_t kMaxIndexBytes = 64u << 20;

// Shifts the value out lowest byte first, so the result does not depend on the host's byte order:
// 300 becomes 2C 01 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Reads from a byte vector; every read checks the bytes remaining first.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}
  // at_ advances only after a check against this value, so it never passes b_.size() and the
  // subtraction cannot wrap.
  std::size_t Left() const { return b_.size() - at_; }
  bool U8(std::uint32_t* v) { return Take(1, v); }
  bool U16(std::uint32_t* v) { return Take(2, v); }
  bool U32(std::uint32_t* v) { return Take(4, v); }
  bool Bytes(std::size_t n, std::string* s) {
    if (n > Left()) return false;
    s->assign(reinterpret_cast<const char*>(b_.data() + at_), n);
    at_ += n;
    return true;
  }

 private:
  bool Take(std::size_t n, std::uint32_t* v) {
    if (n > Left()) return false;
    *v = 0;
    for (std::size_t i = 0; i < n; ++i) *v |= std::uint32_t(b_[at_ + i]) << (8 * i);
    at_ += n;
    return true;
  }
  const std::vector<std::uint8_t>& b_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> CClipIndex::Serialize() const {
  std::vector<std::uint8_t> out;
  Put32(out, kMagic);
  Put32(out, static_cast<std::uint32_t>(clips_.size()));
  for (const auto& c : clips_) {
    Put32(out, c.start);
    const std::size_t n = c.name.size();
    // FF is the escape, so 254 bytes is the longest short form; a 255-byte name starts FF FF 00.
    // The reader takes the u16 values FFFE and FFFF as marks, not lengths, which is why a
    // 65534-byte name already needs the 32-bit form.
    if (n < 255) {
      out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
      out.push_back(0xFF);
      Put16(out, static_cast<std::uint16_t>(n));
    } else {
      out.push_back(0xFF);
      Put16(out, 0xFFFF);
      Put32(out, static_cast<std::uint32_t>(n));
    }
    out.insert(out.end(), c.name.begin(), c.name.end());
  }
  return out;
}

bool CClipIndex::Deserialize(const std::vector<std::uint8_t>& bytes) {
  Reader r(bytes);
  std::uint32_t magic = 0, count = 0;
  // Tested before the list is cleared, so a file of another kind leaves the present clips
  // untouched.
  if (!r.U32(&magic) || magic != kMagic) return false;
  clips_.clear();
  if (!r.U32(&count)) return false;
  // No room is reserved from the count: every clip is read before it is kept.
  for (std::uint32_t i = 0; i < count; ++i) {
    ClipEntry c;
    std::uint32_t len = 0;
    if (!r.U32(&c.start) || !r.U8(&len)) return false;
    if (len == 0xFF) {
      if (!r.U16(&len)) return false;
      if (len == 0xFFFE) return false;  // a wide-character name: not written by this format
      if (len == 0xFFFF && !r.U32(&len)) return false;
    }
    if (!r.Bytes(len, &c.name)) return false;
    clips_.push_back(std::move(c));
  }
  return true;
}

bool CClipIndex::Save(const std::string& path) {
  if (path.empty()) return false;
  const auto bytes = Serialize();
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The call stands left of && so that it runs even after a short write; the same order below
  // makes sure the file is closed on every path.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  path_ = path;
  return true;
}

bool CClipIndex::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxIndexBytes) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
  return Deserialize(bytes);
}

void CClipIndex::AddClip(std::uint32_t start, const std::string& name) {
  clips_.push_back({start, name});
  if (!path_.empty()) Save(path_);
}

void CClipIndex::RemoveLastClip() {
  if (clips_.empty()) return;
  clips_.pop_back();
  if (!path_.empty()) Save(path_);
}

std::string CClipIndex::GetClipName(int i) const {
  if (i < 0 || i >= Count()) return {};
  return clips_[static_cast<std::size_t>(i)].name;
}

void CClipIndex::GetStartTimes(std::vector<int>& out) const {
  out.clear();
  for (const auto& c : clips_) out.push_back(static_cast<int>(c.start));
}

}  // namespace strovik
