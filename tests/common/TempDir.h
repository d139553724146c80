/*
 * Gives each test its own folder on disk, tied to the life of a TempDir object, and lets it fill
 * and inspect that folder with whole-file strings. The helpers take full paths, usually built with
 * the / operator, and listing turns a folder into one string that a test can compare in a single
 * step.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test; plus small file helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmont-appcommon-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so tmpl holds the real folder name
    // afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::string operator/(const std::string& rel) const { return (m_path / rel).string(); }

private:
  std::filesystem::path m_path;
};

// Creates missing parent folders first. A failed write is recorded as a fatal failure, but the
// assertion leaves only this helper, so the calling test goes on.
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(f.good()) << p;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Names in a folder, one level, sorted.
inline std::string listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  // Each name is followed by a semicolon, so an empty folder gives an empty string.
  for (const auto& n : names) out += n + ";";
  return out;
}
