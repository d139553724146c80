#pragma once
// Helpers shared by the store tests: a temporary folder per test and direct
// SQL on a database file, so results are checked without the store's own code.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace storetest {

class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmont-store-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// Runs SQL on a file with its own connection; the rows come back as texts
// joined by "|", one string per row (NULL as "NULL").
inline std::vector<std::string> Sql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  auto cb = [](void* out, int n, char** values, char**) {
    std::string row;
    for (int i = 0; i < n; ++i) {
      if (i) row += "|";
      row += values[i] ? values[i] : "NULL";
    }
    static_cast<std::vector<std::string>*>(out)->push_back(row);
    return 0;
  };
  if (sqlite3_exec(db, sql.c_str(), cb, &rows, &err) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed: " << (err ? err : "?") << "\n" << sql;
    sqlite3_free(err);
  }
  sqlite3_close(db);
  return rows;
}

inline std::string Sql1(const std::string& file, const std::string& sql) {
  auto rows = Sql(file, sql);
  return rows.empty() ? std::string("<none>") : rows.front();
}

inline std::vector<unsigned char> Bytes(std::size_t n, unsigned seed) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return v;
}

}  // namespace storetest
