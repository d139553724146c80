/*
 * Gives tests the fixture model as raw bytes and as a loaded model, each read once per process on
 * first use, and can move a test into a fresh folder and back.
 */
#include "tests/orvalis/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace orvalis::test {

const std::vector<unsigned char>& FixtureBytes() {
  static const std::vector<unsigned char> bytes = [] {
    std::ifstream in(ORVALIS_FIXTURE_MODEL, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

const AamModel& FixtureModel() {
  static const AamModel model = [] {
    AamModel m;
    std::string error;
    const bool ok = LoadModel(ORVALIS_FIXTURE_MODEL, m, &error);
    EXPECT_TRUE(ok) << error;
    return m;
  }();
  return model;
}

TempCurrentDir::TempCurrentDir() {
  previous_ = std::filesystem::current_path();
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() / ("orvalis_test_" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  std::filesystem::current_path(dir_);
}

TempCurrentDir::~TempCurrentDir() {
  std::error_code ec;
  // Leaves the folder before deleting it. The error codes keep the destructor from throwing.
  std::filesystem::current_path(previous_, ec);
  // Restores the owner's rights, which remove_all needs if a test took them away.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace orvalis::test
