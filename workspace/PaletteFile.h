#pragma once
// Palette files: the RIFF palette ("RIFF", "PAL data", version 0x0300, then
// red, green, blue, flags per entry, little-endian) that the palette dialog
// writes, and the RIFF and JASC text palettes it reads.
#include "base/WinTypes.h"

#include <QByteArray>

enum class PaletteLoad {
  Loaded,      // entries read (see countMismatch)
  TooMany,     // "Too much colors!": the file names more than 256 colours
  Unknown,     // "Unknown contents!": neither RIFF nor JASC
  NoCount,     // a JASC file that ends before its count line: nothing changes
};

struct PaletteLoadResult {
  PaletteLoad status = PaletteLoad::Unknown;
  bool countMismatch = false;  // "Warning: numcolors doesn't match": the smaller count was used
  int entriesRead = 0;
};

// The RIFF file of the first n entries (n at most 256): 24 + 4n + 4 bytes, the flags byte
// holding each entry's alpha.
QByteArray WriteRiffPalette(const RGBQUAD* palette, int n);

// Reads a palette file's bytes into palette, whose n entries stay n: extra entries of the
// file are ignored, missing ones keep their values. RIFF entries carry their alpha; JASC
// values are clamped to 0..255 and leave alpha as it was. Only whole entries present in
// the data are read, whatever the count says.
PaletteLoadResult ReadPaletteFile(const QByteArray& data, RGBQUAD* palette, int n);
