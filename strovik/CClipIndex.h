#pragma once
// The clip index of a recording, "zuv_index.vid": for each clip its start
// time in milliseconds within the recording and its file name.
//
// File (little-endian, no padding): u32 magic 12345678 (4E 61 BC 00), u32
// clip count, then per clip a u32 start time and the name as a counted
// string: one length byte L when L < 255; else FF and a u16 L when L < 65534;
// else FF, FF FF and a u32 L; then the L name bytes (UTF-8, no terminator).
#include <cstdint>
#include <string>
#include <vector>

namespace strovik {

struct ClipEntry {
  std::uint32_t start = 0;  // milliseconds
  std::string name;         // file name without folder
};

class CClipIndex {
 public:
  virtual ~CClipIndex() = default;

  static constexpr std::uint32_t kMagic = 12345678;

  // Writes the whole index to path (through path + ".tmp", renamed into
  // place, so a crash never leaves a cut index). On success path() := path;
  // false when the file cannot be written, and then path() stays.
  bool Save(const std::string& path);
  // False when the file cannot be read, has another magic (the list is kept
  // then) or ends early or holds a bad length (the clips read so far stay).
  bool Load(const std::string& path);

  // The file's bytes, and the reader of them (Load's rules).
  std::vector<std::uint8_t> Serialize() const;
  bool Deserialize(const std::vector<std::uint8_t>& bytes);

  // Appends a clip; saves to path() when a save has succeeded before.
  void AddClip(std::uint32_t start, const std::string& name);
  // Drops the last clip and saves as AddClip does.
  void RemoveLastClip();
  // The name of clip i; empty when there is no such clip.
  std::string GetClipName(int i) const;
  void GetStartTimes(std::vector<int>& out) const;
  int Count() const { return static_cast<int>(clips_.size()); }
  void Clear() { clips_.clear(); }
  const std::string& Path() const { return path_; }
  const std::vector<ClipEntry>& Clips() const { return clips_; }

 private:
  std::vector<ClipEntry> clips_;
  std::string path_;
};

}  // namespace strovik
