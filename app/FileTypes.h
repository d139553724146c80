#pragma once
// The picture file types the program reads and writes: one row per type with
// its dialog description and wildcards, and the mapping of a file name to a
// type code by its ending.
#include "base/WinTypes.h"

// Image type codes of the image kit.
enum : int {
  CXIMAGE_FORMAT_ALL = -1,  // the all-types row of the table
  CXIMAGE_FORMAT_UNKNOWN = 0,
  CXIMAGE_FORMAT_BMP = 1,
  CXIMAGE_FORMAT_GIF = 2,
  CXIMAGE_FORMAT_JPG = 3,
  CXIMAGE_FORMAT_PNG = 4,
  CXIMAGE_FORMAT_ICO = 5,
  CXIMAGE_FORMAT_TIF = 6,
  CXIMAGE_FORMAT_TGA = 7,
  CXIMAGE_FORMAT_PCX = 8,
  CXIMAGE_FORMAT_WBMP = 9,
  CXIMAGE_FORMAT_WMF = 10,
  CXIMAGE_FORMAT_JP2 = 11,
  CXIMAGE_FORMAT_JPC = 12,
  CXIMAGE_FORMAT_PGX = 13,
  CXIMAGE_FORMAT_PNM = 14,
  CXIMAGE_FORMAT_RAS = 15,
  IMAGE_TYPE_VIDEO = 100,  // a video file (open path only)
};

struct ImageFileType {
  int type;
  BOOL readable;
  BOOL writable;
  const char* description;
  const char* wildcard;  // "*.jpg;*.jpeg"
};

constexpr int kImageFileTypeCount = 16;
extern const ImageFileType g_imageFileTypes[kImageFileTypeCount];

// The drag format that marks data dragged out of a thumbnail view (a MIME type).
extern const char* const g_cfThumbnailFormat;

// The type code by the name's ending (see FileTypes.cpp); 0 unknown, 100 video.
int GetImageTypeFromFileName(const char* fileName);
// The type whose wildcards list exactly this extension (no dot, any case),
// e.g. "jpeg" -> JPG; 0 when no row lists it.
int GetImageTypeFromExtension(const char* extension);
