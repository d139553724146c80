/*
 * Maps picture names to type codes in two separate ways. GetImageTypeFromExtension searches the
 * wildcards of g_imageFileTypes for a bare extension, while GetImageTypeFromFileName compares the
 * end of a whole name with endings written in the code. Both ignore case through endsWith and give
 * CXIMAGE_FORMAT_UNKNOWN when nothing fits. A new type therefore needs its own row, its wildcards
 * in the all-types row, and a test in GetImageTypeFromFileName.
 */
#include "app/FileTypes.h"

#include "framework/FileDrops.h"

#include <cctype>
#include <cstring>
#include <algorithm>
#include <string_view>

// The columns are type, readable, writable, description and wildcards. The WMF row is the one that
// can be read but not written.
const ImageFileType g_imageFileTypes[kImageFileTypeCount] = {
    {CXIMAGE_FORMAT_ALL, 1, 1, "All supported image type",
     "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.j2k;*.jp2;*.jbg;*.j2c;*.jpc;"
     "*.pgx;*.pnm;*.pgm;*.ppm;*.ras"},
    {CXIMAGE_FORMAT_BMP, 1, 1, "BMP files", "*.bmp"},
    {CXIMAGE_FORMAT_GIF, 1, 1, "GIF files", "*.gif"},
    {CXIMAGE_FORMAT_JPG, 1, 1, "JPG files", "*.jpg;*.jpeg"},
    {CXIMAGE_FORMAT_PNG, 1, 1, "PNG files", "*.png"},
    {CXIMAGE_FORMAT_ICO, 1, 1, "ICO files", "*.ico"},
    {CXIMAGE_FORMAT_TIF, 1, 1, "TIF files", "*.tif;*.tiff"},
    {CXIMAGE_FORMAT_TGA, 1, 1, "TGA files", "*.tga"},
    {CXIMAGE_FORMAT_PCX, 1, 1, "PCX files", "*.pcx"},
    {CXIMAGE_FORMAT_WBMP, 1, 1, "WBMP files", "*.wbmp"},
    {CXIMAGE_FORMAT_WMF, 1, 0, "WMF EMF files", "*.wmf;*.emf"},
    {CXIMAGE_FORMAT_JP2, 1, 1, "JP2 files", "*.j2k;*.jp2"},
    {CXIMAGE_FORMAT_JPC, 1, 1, "JPC files", "*.j2c;*.jpc"},
    {CXIMAGE_FORMAT_PGX, 1, 1, "PGX files", "*.pgx"},
    // ASSUMPTION: RAS stands before PNM; dialog filter positions follow this order.
    {CXIMAGE_FORMAT_RAS, 1, 1, "RAS files", "*.ras"},
    {CXIMAGE_FORMAT_PNM, 1, 1, "PNM files", "*.pnm;*.pgm;*.ppm"},
};

const char* const g_cfThumbnailFormat = pel::kThumbnailDragFormat;

namespace {
// True when the last n characters of name (the whole name when it is shorter)
// equal ending without regard to case. Never reads before the name's start.
bool endsWith(std::string_view name, std::string_view ending, size_t n) {
  // With n = 3, "photo.JPG" gives the tail "JPG", which matches "jpg"; the name "ab" gives "ab",
  // which fails on length below.
  const std::string_view tail = name.size() > n ? name.substr(name.size() - n) : name;
  if (tail.size() != ending.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ending[i])))
      return false;
  return true;
}
}  // namespace

int GetImageTypeFromExtension(const char* extension) {
  if (!extension || !*extension) return CXIMAGE_FORMAT_UNKNOWN;
  const std::string_view ext(extension);
  for (const ImageFileType& row : g_imageFileTypes) {
    // The all-types row has type -1 and comes first; without this test it would claim "jpg" before
    // the JPG row is reached.
    if (row.type <= 0 || !row.wildcard) continue;
    std::string_view list(row.wildcard);
    while (!list.empty()) {
      // find returns npos for the last wildcard, and min turns that into the list's end.
      // "*.jpg;*.jpeg" yields "*.jpg" with end = 5, drops 6 characters, then yields "*.jpeg" and
      // leaves the list empty, which ends the loop.
      const size_t end = std::min(list.find(';'), list.size());
      std::string_view one = list.substr(0, end);
      list.remove_prefix(std::min(end + 1, list.size()));
      // The "*." test comes first so that size() - 2 cannot wrap around. Equal lengths demand the
      // whole extension: "peg" does not match "*.jpeg".
      if (one.substr(0, 2) == "*." && one.size() - 2 == ext.size() && endsWith(one, ext, ext.size()))
        return row.type;
    }
  }
  return CXIMAGE_FORMAT_UNKNOWN;
}

int GetImageTypeFromFileName(const char* fileName) {
  if (!fileName) return CXIMAGE_FORMAT_UNKNOWN;
  const std::string_view name(fileName);
  auto last3 = [&](std::string_view e) { return endsWith(name, e, 3); };
  auto last4 = [&](std::string_view e) { return endsWith(name, e, 4); };
  // The order matters: "wbmp" before "bmp".
  if (last4("wbmp")) return CXIMAGE_FORMAT_WBMP;
  if (last3("bmp")) return CXIMAGE_FORMAT_BMP;
  if (last3("gif")) return CXIMAGE_FORMAT_GIF;
  // The last three letters of "jpeg" are "peg", so the longer spelling needs its own test on four
  // letters; "tiff", "divx" and "mpeg" are handled likewise.
  if (last3("jpg") || last4("jpeg")) return CXIMAGE_FORMAT_JPG;
  if (last3("png")) return CXIMAGE_FORMAT_PNG;
  if (last3("ico")) return CXIMAGE_FORMAT_ICO;
  if (last3("tif") || last4("tiff")) return CXIMAGE_FORMAT_TIF;
  if (last3("tga")) return CXIMAGE_FORMAT_TGA;
  if (last3("pcx")) return CXIMAGE_FORMAT_PCX;
  if (last3("wmf") || last3("emf")) return CXIMAGE_FORMAT_WMF;
  if (last3("j2k") || last3("jp2")) return CXIMAGE_FORMAT_JP2;
  if (last3("j2c") || last3("jpc")) return CXIMAGE_FORMAT_JPC;
  if (last3("pgx")) return CXIMAGE_FORMAT_PGX;
  if (last3("pnm") || last3("pgm") || last3("ppm")) return CXIMAGE_FORMAT_PNM;
  if (last3("ras")) return CXIMAGE_FORMAT_RAS;
  // Video endings have no row in the table, so "avi" is unknown to GetImageTypeFromExtension,
  // while a name ending in it gives IMAGE_TYPE_VIDEO here.
  if (last3("avi") || last3("mpg") || last3("asf") || last3("wma") || last3("wmv") || last4("divx") ||
      last4("mpeg"))
    return IMAGE_TYPE_VIDEO;
  return CXIMAGE_FORMAT_UNKNOWN;
}
