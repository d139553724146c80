/*
 * Builds a RIFF palette byte by byte and reads palettes back from RIFF or JASC text. The reader
 * picks the format from the first four bytes, limits the file's count to the caller's n, then
 * limits it again to what the data holds. Entries go straight into the caller's array, and the
 * result tells how many were written.
 */
#include "workspace/PaletteFile.h"

#include <QList>

#include <algorithm>

namespace {

void PutU32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void PutU16(QByteArray& out, quint16 v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}

}  // namespace

QByteArray WriteRiffPalette(const RGBQUAD* palette, int n) {
  // palette must hold at least n entries after this clamp; a negative n writes a file with no
  // entries.
  n = std::clamp(n, 0, 256);
  QByteArray out;
  out.reserve(28 + 4 * n);
  out.append("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 8 for "PAL data", 4 for the chunk size, 4 for
  // version and count, 4n for entries and 4 closing zero bytes. With n = 256 that is 1044, and the
  // whole file has 1052 bytes.
  PutU32(out, quint32(4 * n + 20));
  out.append("PAL data", 8);
  PutU32(out, quint32(4 * n + 8));
  PutU16(out, 0x0300);
  PutU16(out, quint16(n));
  for (int i = 0; i < n; ++i) {
    out.append(char(palette[i].rgbRed));
    out.append(char(palette[i].rgbGreen));
    out.append(char(palette[i].rgbBlue));
    out.append(char(palette[i].rgbReserved));
  }
  PutU32(out, 0);
  return out;
}

PaletteLoadResult ReadPaletteFile(const QByteArray& data, RGBQUAD* palette, int n) {
  PaletteLoadResult result;
  n = std::clamp(n, 0, 256);
  if (data.startsWith("JASC")) {
    const QList<QByteArray> lines = data.mid(4).split('\n');
    // The rest of the first line and the whole second line are skipped; the count is on the third.
    if (lines.size() < 3) return result.status = PaletteLoad::NoCount, result;
    // Text that is no number converts to 0, so no entry is read.
    const long long count = lines[2].trimmed().toLongLong();
    if (count > 256) return result.status = PaletteLoad::TooMany, result;
    int use = n;
    if (count != n) {
      result.countMismatch = true;
      use = static_cast<int>(std::clamp<long long>(count, 0, n));
    }
    QList<QByteArray> tokens;
    for (qsizetype i = 3; i < lines.size(); ++i)
      for (const QByteArray& t : lines[i].simplified().split(' '))
        if (!t.isEmpty()) tokens << t;
    // A colour needs three tokens, so 7 tokens fill two entries and the seventh is ignored.
    for (int i = 0; i < use && 3 * i + 2 < tokens.size(); ++i) {
      const auto value = [&](int k) { return BYTE(std::clamp(tokens[3 * i + k].toInt(), 0, 255)); };
      palette[i].rgbRed = value(0);
      palette[i].rgbGreen = value(1);
      palette[i].rgbBlue = value(2);
      result.entriesRead = i + 1;
    }
    result.status = PaletteLoad::Loaded;
    return result;
  }
  if (data.startsWith("RIFF")) {
    // The entries start at byte 24; a shorter file could not hold the count at bytes 22 and 23.
    if (data.size() < 24) return result.status = PaletteLoad::Unknown, result;
    const int count = quint8(data[22]) | (quint8(data[23]) << 8);
    if (count > 256) return result.status = PaletteLoad::TooMany, result;
    int use = n;
    if (count != n) {
      result.countMismatch = true;
      use = std::min(count, n);
    }
    // Only entries wholly inside the data.
    use = std::min<qsizetype>(use, (data.size() - 24) / 4);
    for (int i = 0; i < use; ++i) {
      const char* e = data.constData() + 24 + 4 * i;
      palette[i].rgbRed = BYTE(e[0]);
      palette[i].rgbGreen = BYTE(e[1]);
      palette[i].rgbBlue = BYTE(e[2]);
      palette[i].rgbReserved = BYTE(e[3]);
    }
    result.entriesRead = use;
    result.status = PaletteLoad::Loaded;
    return result;
  }
  return result;
}
