// The INI reader and writer: bytes as a file, loaded, saved and loaded again.
// The second load must give the records of the first, and saving them again
// must give the same bytes.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "app/ConfigIniFile.h"

namespace {
// Set once by LLVMFuzzerInitialize; every run reuses one config.ini inside it, so runs within a
// process must not overlap.
std::string g_dir;

// Order counts: records are matched by index, and the size check keeps b[i] in range.
bool SameRecords(const std::vector<CConfigIniRecord>& a, const std::vector<CConfigIniRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const CConfigIniRecord &x = a[i], &y = b[i];
    if (x.comments != y.comments || x.commentChar != y.commentChar || x.section != y.section || x.key != y.key ||
        x.value != y.value || x.commentsOnly != y.commentsOnly || x.IsSectionHeader() != y.IsSectionHeader())
      return false;
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/pelmont-fuzz-ini-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern has to be a writable array. A folder per process
  // keeps parallel fuzzers off each other's file.
  if (!mkdtemp(pattern)) FuzzFailure("no temporary folder");
  g_dir = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string file = g_dir + "/config.ini";
  // The unnamed stream closes at the end of this statement, so its buffer is flushed before Load
  // opens the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
  std::vector<CConfigIniRecord> first, second;
  if (!CConfigIniFile::Load(file, first)) FuzzFailure("a file that exists does not load");
  if (!CConfigIniFile::Save(file, first)) FuzzFailure("loaded records cannot be saved");
  // Read now because the second Save writes over the same file.
  const std::string saved = ReadAll(file);
  if (!CConfigIniFile::Load(file, second)) FuzzFailure("a saved file does not load");
  // Only records are compared with the first load: the saved text may differ from the input's, and
  // equal bytes are asked only between the two saves.
  if (!SameRecords(first, second)) FuzzFailure("load, save, load changed the records");
  if (!CConfigIniFile::Save(file, second) || ReadAll(file) != saved) FuzzFailure("saving again changed the bytes");
  // A set value is found again.
  if (CConfigIniFile::SetValue("VideoDir", "/v", "AppConfig", file) &&
      CConfigIniFile::GetValue("VideoDir", "AppConfig", file) != "/v" &&
      !CConfigIniFile::RecordExists("VideoDir", "AppConfig", file))
    FuzzFailure("a set value is not found");
  std::remove(file.c_str());
  return 0;
}
