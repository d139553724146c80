// The picture file-type table, its accessors and the type of a file name.
#include "app/FileTypes.h"
#include "app/PelmontApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Pins down the table of picture types and the lookups that rest on it. Row order matters to all
// of them: index and type number agree from 1 to 13, but row 14 holds type 15 and row 15 type 14.
// The lookups' flag selects the open list with all 16 rows or the save list, which lacks the
// unwritable type 10 and so moves later rows down by one. File names are typed by their ending,
// and dialog filters are split back into descriptions and wildcards.
TEST(FileTypes, TableRowsInOrder) {
  struct Row {
    int type;
    BOOL readable, writable;
    const char* description;
    const char* wildcard;
  } want[] = {
      {-1, 1, 1, "All supported image type",
       "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.j2k;*.jp2;*.jbg;*.j2c;"
       "*.jpc;*.pgx;*.pnm;*.pgm;*.ppm;*.ras"},
      {1, 1, 1, "BMP files", "*.bmp"},          {2, 1, 1, "GIF files", "*.gif"},
      {3, 1, 1, "JPG files", "*.jpg;*.jpeg"},   {4, 1, 1, "PNG files", "*.png"},
      {5, 1, 1, "ICO files", "*.ico"},          {6, 1, 1, "TIF files", "*.tif;*.tiff"},
      {7, 1, 1, "TGA files", "*.tga"},          {8, 1, 1, "PCX files", "*.pcx"},
      {9, 1, 1, "WBMP files", "*.wbmp"},        {10, 1, 0, "WMF EMF files", "*.wmf;*.emf"},
      {11, 1, 1, "JP2 files", "*.j2k;*.jp2"},   {12, 1, 1, "JPC files", "*.j2c;*.jpc"},
      {13, 1, 1, "PGX files", "*.pgx"},         {15, 1, 1, "RAS files", "*.ras"},
      {14, 1, 1, "PNM files", "*.pnm;*.pgm;*.ppm"},
  };
  // Fatal, so the loop below cannot read past the end of want when the table has grown.
  ASSERT_EQ(std::size(want), static_cast<size_t>(kImageFileTypeCount));
  for (int i = 0; i < kImageFileTypeCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_imageFileTypes[i].type, want[i].type);
    EXPECT_EQ(g_imageFileTypes[i].readable, want[i].readable);
    EXPECT_EQ(g_imageFileTypes[i].writable, want[i].writable);
    EXPECT_STREQ(g_imageFileTypes[i].description, want[i].description);
    EXPECT_STREQ(g_imageFileTypes[i].wildcard, want[i].wildcard);
  }
}

TEST(FileTypes, TypeFromFileName) {
  struct Case {
    const char* name;
    // 100 is shared by the video names, 0 means no known type. Case is ignored and the dot is not
    // needed, so "xbmp" gives 1, but the ending must be the very last characters: "jpg." and
    // "a.png " give 0.
    int type;
  } cases[] = {
      {"a.JPEG", 3},   {"a.jpeg", 3},  {"a.jpg", 3},     {"a.TIFF", 6},     {"a.tif", 6},
      {"a.wbmp", 9},   {"a.WBMP", 9},  {"a.bmp", 1},     {"bmp", 1},        {"xbmp", 1},
      {"photobmp", 1}, {"a.gif", 2},   {"a.png", 4},     {"a.ico", 5},      {"a.tga", 7},
      {"a.pcx", 8},    {"a.wmf", 10},  {"a.EMF", 10},    {"a.j2k", 11},     {"a.jp2", 11},
      {"a.j2c", 12},   {"a.jpc", 12},  {"a.pgx", 13},    {"a.pnm", 14},     {"a.pgm", 14},
      {"a.ppm", 14},   {"a.ras", 15},  {"clip.avi", 100},{"clip.mpg", 100}, {"clip.asf", 100},
      {"clip.wma", 100},{"clip.WMV", 100},{"clip.divx", 100},{"clip.mpeg", 100},{"clip.MPEG", 100},
      {"a.txt", 0},    {"", 0},        {"g", 0},         {"ng", 0},         {"a.jbg", 0},
      {"peg", 0},      {"jpg.", 0},    {"a.png ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each name in a buffer of its own size, so reading before it would be caught by the sanitizer.
    auto buf = std::make_unique<char[]>(std::strlen(c.name) + 1);
    std::memcpy(buf.get(), c.name, std::strlen(c.name) + 1);
    EXPECT_EQ(GetImageTypeFromFileName(buf.get()), c.type);
  }
  EXPECT_EQ(GetImageTypeFromFileName(nullptr), 0);
}

TEST(FileTypes, Accessors) {
  // Type 10 can be read but not written, so it has no place in the save list.
  EXPECT_EQ(CPelmontApp::GetIndexFromType(10, false), -1);
  EXPECT_EQ(CPelmontApp::GetIndexFromType(10, true), 10);
  EXPECT_EQ(CPelmontApp::GetIndexFromType(14, true), 15);
  EXPECT_EQ(CPelmontApp::GetIndexFromType(15, true), 14);
  // Row 11 of the table becomes entry 10 of the save list, because type 10 is left out before it.
  EXPECT_EQ(CPelmontApp::GetIndexFromType(11, false), 10);
  EXPECT_EQ(CPelmontApp::GetIndexFromType(-1, false), 0);
  EXPECT_EQ(CPelmontApp::GetIndexFromType(100, true), -1);
  EXPECT_EQ(CPelmontApp::GetTypeFromIndex(0, true), -1);
  EXPECT_EQ(CPelmontApp::GetTypeFromIndex(15, true), 14);
  // -1 is the answer for an index out of range as well as the type of row 0.
  EXPECT_EQ(CPelmontApp::GetTypeFromIndex(16, true), -1);
  EXPECT_EQ(CPelmontApp::GetTypeFromIndex(10, false), 11);
  // The save list has 15 entries, 0 to 14, so 15 is already past its end.
  EXPECT_EQ(CPelmontApp::GetTypeFromIndex(15, false), -1);
  EXPECT_EQ(CPelmontApp::GetTypeFromIndex(-1, true), -1);
  EXPECT_EQ(CPelmontApp::CanWriteType(10), 0);
  EXPECT_EQ(CPelmontApp::CanWriteType(3), 1);
  // Types 0 and 100 have no row in the table and count as not writable.
  EXPECT_EQ(CPelmontApp::CanWriteType(0), 0);
  EXPECT_EQ(CPelmontApp::CanWriteType(100), 0);
  EXPECT_EQ(CPelmontApp::GetExtFromType(3), QStringLiteral("*.jpg;*.jpeg"));
  EXPECT_EQ(CPelmontApp::GetExtFromType(99), QString());
  EXPECT_EQ(CPelmontApp::GetDescFromType(15), QStringLiteral("RAS files"));
  EXPECT_EQ(CPelmontApp::GetDescFromType(0), QString());
}

// Splits a dialog filter into its NUL-ended strings; checks the closing second NUL.
std::vector<std::string> filterParts(const std::string& f) {
  std::vector<std::string> parts;
  EXPECT_GE(f.size(), 2u);
  EXPECT_EQ(f[f.size() - 1], '\0');
  EXPECT_EQ(f[f.size() - 2], '\0');
  size_t pos = 0;
  // Stops at the closing NUL. For "A", NUL, "B", NUL, NUL the size is 5: the parts start at 0 and
  // 2, then pos is 4 and the loop ends without adding an empty part.
  while (pos + 1 < f.size()) {
    const size_t end = f.find('\0', pos);
    parts.push_back(f.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

TEST(FileTypes, DialogFilters) {
  const auto open = filterParts(CPelmontApp::GetFileTypes(true));
  const auto save = filterParts(CPelmontApp::GetFileTypes(false));
  // Two strings per row: 16 rows give 32, and the 15 writable ones 30. Row i has its description
  // at 2i and its wildcard at 2i + 1, so open[28] belongs to row 14.
  ASSERT_EQ(open.size(), 32u);
  ASSERT_EQ(save.size(), 30u);
  EXPECT_EQ(open[0], "All supported image type");
  EXPECT_EQ(open[20], "WMF EMF files");
  EXPECT_EQ(open[28], "RAS files");
  EXPECT_EQ(open[31], "*.pnm;*.pgm;*.ppm");
  for (size_t i = 0; i < save.size(); i += 2) EXPECT_NE(save[i], "WMF EMF files");
  // Position 20 holds the WMF EMF row in the open list; here the following row has moved up into
  // its place.
  EXPECT_EQ(save[20], "JP2 files");
}

}  // namespace
