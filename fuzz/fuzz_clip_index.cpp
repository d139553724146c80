// The clip index of a recording, read from the input's bytes as Load reads a
// file. An index it accepts is written again and must read back the same
// clips; the clip getters must agree with what was read.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "strovik/CClipIndex.h"

PELMONT_FUZZ_NO_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  strovik::CClipIndex index;
  index.AddClip(5, "kept.avi");
  const bool ok = index.Deserialize(bytes);
  const bool magic = size >= 4 && data[0] == 0x4E && data[1] == 0x61 && data[2] == 0xBC && data[3] == 0x00;
  if (!magic && (ok || index.Count() != 1 || index.GetClipName(0) != "kept.avi"))
    FuzzFailure("a file of another kind changed the list");
  // Every clip takes at least five bytes: the list cannot outgrow the file.
  if (magic && std::size_t(index.Count()) * 5 > size) FuzzFailure("more clips than the file holds");
  std::vector<int> starts;
  index.GetStartTimes(starts);
  if (starts.size() != index.Clips().size()) FuzzFailure("start times and clips differ in number");
  for (int i = 0; i < index.Count(); ++i)
    if (index.GetClipName(i) != index.Clips()[std::size_t(i)].name || starts[std::size_t(i)] != int(index.Clips()[std::size_t(i)].start))
      FuzzFailure("a getter disagrees with the clip list");
  if (!index.GetClipName(-1).empty() || !index.GetClipName(index.Count()).empty())
    FuzzFailure("a clip outside the list has a name");
  if (!ok) return 0;

  strovik::CClipIndex back;
  if (!back.Deserialize(index.Serialize())) FuzzFailure("a written index does not read back");
  if (back.Count() != index.Count()) FuzzFailure("the written index has another number of clips");
  for (int i = 0; i < index.Count(); ++i) {
    const auto &a = index.Clips()[std::size_t(i)], &b = back.Clips()[std::size_t(i)];
    if (a.start != b.start || a.name != b.name) FuzzFailure("the written index changed a clip");
  }
  return 0;
}
