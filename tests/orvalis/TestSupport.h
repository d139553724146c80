#pragma once
// Shared helpers of the face library tests.
#include <filesystem>
#include <string>
#include <vector>

#include "orvalis/AamModel.h"

namespace orvalis::test {

// The bytes of the model trained at build time.
const std::vector<unsigned char>& FixtureBytes();
// The fixture model, loaded once per process.
const AamModel& FixtureModel();

// A temporary folder made the current directory for the scope's life.
class TempCurrentDir {
 public:
  TempCurrentDir();
  ~TempCurrentDir();
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path previous_, dir_;
};

}  // namespace orvalis::test
