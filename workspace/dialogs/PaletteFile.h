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
  NoCount,     // a JASC file that ends before its count line: nothing changes, nothing said
  Damaged,     // a RIFF or JASC file that does not hold together: nothing changes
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
// file are ignored, entries past the file's count keep their values. RIFF entries carry
// their alpha; JASC entries leave alpha as it was. Unless the result is Loaded, palette
// is not touched. A JASC file is read up to its first incomplete entry (the entries
// before it are Loaded). Damaged: a RIFF file that is not "PAL data", or whose chunk
// sizes do not hold its count of entries inside the file; a JASC file whose count is
// not a number, or one of whose entries read has a value that is not a number 0..255.
// A JASC file is known by its first four bytes "JASC"; the rest of its first line and
// its whole second line are skipped.
PaletteLoadResult ReadPaletteFile(const QByteArray& data, RGBQUAD* palette, int n);
