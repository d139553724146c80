#pragma once
// A generated hair library to import from, shared by the import tests and the
// import benchmark. Hairstyle i (from 1) has 1 + i % 2 records described
// "Hairstyle i", a main picture (PNG), a thumbnail, a side picture when i is
// odd and a back picture when i % 4 == 1 (JPEG); each picture is a small real
// picture filled up to its size with incompressible bytes in a segment that
// decoders skip.
#include "imagekit/CxImage.h"
#include "store/DbFiles.h"
#include "store/Stream.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace importtest {

struct PictureSizes {
  int main, small, side, back;
};

inline int RecordsOf(int i) { return 1 + i % 2; }
inline bool HasSide(int i) { return i % 2 == 1; }
inline bool HasBack(int i) { return i % 4 == 1; }

// Incompressible bytes that are no picture.
inline std::vector<unsigned char> Noise(int bytes, int seed) {
  std::vector<unsigned char> v(static_cast<std::size_t>(std::max(bytes, 0)));
  unsigned x = 2463534242u + static_cast<unsigned>(seed);
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  return v;
}

// An 8 x 8 picture of that type, its colour from seed.
inline std::vector<unsigned char> SmallPicture(int type, int seed) {
  CxImage image;
  image.Create(8, 8, 24);
  for (long y = 0; y < 8; ++y)
    for (long x = 0; x < 8; ++x)
      image.SetPixelColor(x, y, RGBQUAD{BYTE(seed + x * 20), BYTE(seed * 3 + y * 20), BYTE(x * y), 0});
  std::vector<BYTE> out;
  image.Encode(out, type);
  return out;
}

inline std::uint32_t Crc32(const unsigned char* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A real picture of type (PNG or JPEG) of exactly bytes bytes when that is
// more than its 8 x 8 picture takes: the rest is noise in comment segments
// (JPEG) or a private chunk (PNG), and the few bytes that fit no segment
// follow the picture's end.
inline std::vector<unsigned char> Picture(int bytes, int seed, int type = CXIMAGE_TYPE_JPG) {
  std::vector<unsigned char> picture = SmallPicture(type, seed);
  const std::size_t want = static_cast<std::size_t>(std::max(bytes, 0));
  if (picture.size() >= want) return picture;
  std::vector<unsigned char> noise = Noise(int(want - picture.size()), seed);
  std::size_t used = 0;
  std::vector<unsigned char> segments;
  const std::size_t cost = type == CXIMAGE_TYPE_PNG ? 12 : 4, most = type == CXIMAGE_TYPE_PNG ? 1 << 20 : 65533;
  while (noise.size() - used >= cost) {
    const std::size_t n = std::min(noise.size() - used - cost, most);
    const std::size_t at = segments.size();
    if (type == CXIMAGE_TYPE_PNG) {
      const unsigned char head[8] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n),
                                     'p', 'r', 'V', 't'};
      segments.insert(segments.end(), head, head + 8);
      segments.insert(segments.end(), noise.begin() + long(used), noise.begin() + long(used + n));
      const std::uint32_t crc = Crc32(segments.data() + at + 4, n + 4);
      for (int k = 3; k >= 0; --k) segments.push_back(static_cast<unsigned char>(crc >> (8 * k)));
    } else {
      const std::size_t length = n + 2;
      const unsigned char head[4] = {0xFF, 0xFE, static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length)};
      segments.insert(segments.end(), head, head + 4);
      segments.insert(segments.end(), noise.begin() + long(used), noise.begin() + long(used + n));
    }
    used += n + cost;
  }
  // After the signature and header chunk (PNG) or the start marker (JPEG).
  const long after = type == CXIMAGE_TYPE_PNG ? 33 : 2;
  picture.insert(picture.begin() + after, segments.begin(), segments.end());
  picture.insert(picture.end(), noise.begin() + long(used), noise.end());
  return picture;
}

// Creates file holding n such hairstyles; false when SQLite refused.
inline bool WriteLibrary(const std::string& file, int n, const PictureSizes& size) {
  if (!pel::CreateEmptyLibraryDb(file)) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* sym = nullptr;
  sqlite3_stmt* name = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO [Symbol]([SymbolID],[Data],[Type],[DataSmall],[DataLeft],[DataBack]) "
                                    "VALUES(?,?,0,?,?,?)", -1, &sym, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO [Name]([Name],[SymbolID],[Description],[HairGender],[HairType],"
                                    "[HairLength],[Direction],[OtherText1],[OtherText2],[OtherText3],[HairSize],"
                                    "[HairUse]) VALUES(4,?,?,?,?,?,?,'style','120,80,520,600','12',1,1)",
                                    -1, &name, nullptr) == SQLITE_OK;
  for (int i = 1; ok && i <= n; ++i) {
    std::vector<unsigned char> main(pel::kXmlDeclaration, pel::kXmlDeclaration + pel::kXmlDeclarationSize);
    const auto picture = Picture(size.main, i, CXIMAGE_TYPE_PNG);
    main.insert(main.end(), picture.begin(), picture.end());
    pel::TransformDataColumn(main.data(), main.size(), 0);
    const auto small = Picture(size.small, -i), side = Picture(size.side, 3 * i), back = Picture(size.back, 5 * i);
    sqlite3_bind_int(sym, 1, i);
    sqlite3_bind_blob(sym, 2, main.data(), static_cast<int>(main.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(sym, 3, small.data(), size.small, SQLITE_TRANSIENT);
    if (HasSide(i)) sqlite3_bind_blob(sym, 4, side.data(), size.side, SQLITE_TRANSIENT);
    else sqlite3_bind_null(sym, 4);
    if (HasBack(i)) sqlite3_bind_blob(sym, 5, back.data(), size.back, SQLITE_TRANSIENT);
    else sqlite3_bind_null(sym, 5);
    ok = sqlite3_step(sym) == SQLITE_DONE;
    sqlite3_reset(sym);
    for (int r = 0; ok && r < RecordsOf(i); ++r) {
      const std::string desc = "Hairstyle " + std::to_string(i);
      sqlite3_bind_int(name, 1, i);
      sqlite3_bind_text(name, 2, desc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(name, 3, 1 + (i + r) % 2);
      sqlite3_bind_int(name, 4, 1 + i % 4);
      sqlite3_bind_int(name, 5, 1 + i % 6);
      sqlite3_bind_int(name, 6, 1 + r);
      ok = sqlite3_step(name) == SQLITE_DONE;
      sqlite3_reset(name);
    }
  }
  sqlite3_finalize(sym);
  sqlite3_finalize(name);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// SQL counting the hairstyles of a library that are not whole copies of such
// a generated hairstyle: a record missing or extra, a picture of the wrong
// length, a side or back picture where there should be none or none where
// there should be one.
inline std::string CountNotWhole(const PictureSizes& size) {
  const std::string i = "CAST(substr(n.d, 11) AS INTEGER)";
  return "SELECT count(*) FROM [Symbol] s JOIN (SELECT [SymbolID] id, min([Description]) d, count(*) c FROM [Name] "
         "GROUP BY [SymbolID]) n ON n.id = s.[SymbolID] WHERE n.c <> 1 + " + i + " % 2"
         " OR length(s.[Data]) <> " + std::to_string(size.main + pel::kXmlDeclarationSize) +
         " OR length(s.[DataSmall]) <> " + std::to_string(size.small) +
         " OR (" + i + " % 2 = 1) <> (s.[DataLeft] IS NOT NULL AND length(s.[DataLeft]) = " + std::to_string(size.side) + ")"
         " OR (" + i + " % 4 = 1) <> (s.[DataBack] IS NOT NULL AND length(s.[DataBack]) = " + std::to_string(size.back) + ")";
}

}  // namespace importtest
