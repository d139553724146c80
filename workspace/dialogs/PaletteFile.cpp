#include "workspace/dialogs/PaletteFile.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

void PutU32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void PutU16(QByteArray& out, quint16 v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}
quint32 GetU32(const QByteArray& data, qsizetype at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(data[at + i]);
  return v;
}

// A decimal number of the file: optional sign, digits only, no more than fits.
bool ParseDecimal(const QByteArray& token, long long& value) {
  bool ok = false;
  value = token.toLongLong(&ok, 10);
  return ok;
}

// Header lines of a JASC palette end with "\r\n" or "\n".
QByteArray Line(const QByteArray& line) { return line.endsWith('\r') ? line.chopped(1) : line; }

PaletteLoadResult Result(PaletteLoad status) {
  PaletteLoadResult r;
  r.status = status;
  return r;
}

}  // namespace

QByteArray WriteRiffPalette(const RGBQUAD* palette, int n) {
  n = std::clamp(n, 0, 256);
  QByteArray out;
  out.reserve(28 + 4 * n);
  out.append("RIFF", 4);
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
  n = std::clamp(n, 0, 256);
  // The file is read whole into `read` first; palette changes only once it all checked out.
  std::array<RGBQUAD, 256> read{};
  std::copy(palette, palette + n, read.begin());
  PaletteLoadResult result;
  long long count = 0;

  if (data.startsWith("JASC")) {
    const QList<QByteArray> lines = data.mid(4).split('\n');
    // The rest of the first line and the whole second line are skipped; the count is on the third.
    // Whatever they hold ("-PAL", a version number) is not looked at.
    if (lines.size() < 3) return Result(PaletteLoad::NoCount);
    // A file that ends before its count (its third line is missing or empty
    // and nothing follows) has no count to go by.
    if (lines.size() == 3 && Line(lines[2]).trimmed().isEmpty()) return Result(PaletteLoad::NoCount);
    if (!ParseDecimal(Line(lines[2]).trimmed(), count) || count < 0) return Result(PaletteLoad::Damaged);
    if (count > 256) return Result(PaletteLoad::TooMany);
    QList<QByteArray> tokens;
    for (qsizetype i = 3; i < lines.size() && tokens.size() < 3 * count; ++i)
      for (const QByteArray& t : lines[i].simplified().split(' '))
        if (!t.isEmpty()) tokens << t;
    // Reading stops at the first entry that lacks its third value; the values
    // of the entries read must each be a number 0..255.
    const int use = int(std::min<long long>(std::min<long long>(count, n), tokens.size() / 3));
    std::array<std::array<BYTE, 3>, 256> rgb{};
    for (qsizetype k = 0; k < 3 * qsizetype(use); ++k) {
      long long v = 0;
      if (!ParseDecimal(tokens[k], v) || v < 0 || v > 255) return Result(PaletteLoad::Damaged);
      rgb[size_t(k / 3)][size_t(k % 3)] = BYTE(v);
    }
    for (int i = 0; i < use; ++i) {
      read[size_t(i)].rgbRed = rgb[size_t(i)][0];
      read[size_t(i)].rgbGreen = rgb[size_t(i)][1];
      read[size_t(i)].rgbBlue = rgb[size_t(i)][2];
    }
    result.entriesRead = use;
  } else if (data.startsWith("RIFF")) {
    // "RIFF" <size> "PAL " "data" <chunk size> <version> <count> entries...
    if (data.size() < 24 || std::memcmp(data.constData() + 8, "PAL data", 8) != 0)
      return Result(PaletteLoad::Damaged);
    count = quint8(data[22]) | (quint8(data[23]) << 8);
    if (count > 256) return Result(PaletteLoad::TooMany);
    const quint64 riffSize = GetU32(data, 4), chunkSize = GetU32(data, 16);
    const quint64 fileSize = quint64(data.size());
    // The sizes must hold together: the data chunk holds version, count and every
    // entry, lies inside the RIFF chunk, and that inside the file.
    if (chunkSize < 4 + 4 * quint64(count) || riffSize < 12 + chunkSize || 8 + riffSize > fileSize)
      return Result(PaletteLoad::Damaged);
    const int use = int(std::min<long long>(count, n));
    for (int i = 0; i < use; ++i) {
      const char* e = data.constData() + 24 + 4 * i;
      read[size_t(i)] = RGBQUAD{BYTE(e[2]), BYTE(e[1]), BYTE(e[0]), BYTE(e[3])};
    }
    result.entriesRead = use;
  } else {
    return Result(PaletteLoad::Unknown);
  }
  result.status = PaletteLoad::Loaded;
  result.countMismatch = count != n;
  std::copy(read.begin(), read.begin() + n, palette);
  return result;
}
