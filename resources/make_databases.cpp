// Set-up step: creates the empty hair-library and customer databases in a
// program folder's HairLib/ when they are missing. Existing files are never
// touched, so a rebuild keeps the salon's data.
#include "store/DbFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <HairLib folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  struct Db {
    const char* name;
    bool (*create)(const std::string&, std::string*);
  } dbs[] = {{pel::kLibraryFileName, pel::CreateEmptyLibraryDb},
             {pel::kCustomerFileName, pel::CreateEmptyCustomerDb}};
  for (const Db& db : dbs) {
    const auto path = dir / db.name;
    if (std::filesystem::exists(path)) continue;
    std::string error;
    if (!db.create(path.string(), &error)) {
      std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
