// Palette files (RIFF and JASC), read into palettes of every size the dialog
// may hold: the first input byte chooses how many entries the palette has
// (0..255, and 256 for 255), the rest is the file. Entries past those read keep
// their values; a RIFF file written from a palette reads back the same.
#include <QByteArray>

#include <algorithm>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "workspace/dialogs/PaletteFile.h"

PELMONT_FUZZ_NO_INIT

namespace {
RGBQUAD Marker(int i) { return RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), BYTE(i * 13)}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int n = data[0] == 255 ? 256 : data[0];
  const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  // One entry more than the palette holds: the reader must not touch it.
  std::vector<RGBQUAD> palette(std::size_t(n) + 1);
  for (int i = 0; i <= n; ++i) palette[std::size_t(i)] = Marker(i);
  const PaletteLoadResult r = ReadPaletteFile(file, palette.data(), n);
  if (r.entriesRead < 0 || r.entriesRead > n) FuzzFailure("more entries read than the palette holds");
  if (r.status != PaletteLoad::Loaded && r.entriesRead != 0) FuzzFailure("a refused file changed entries");
  for (int i = r.entriesRead; i <= n; ++i)
    if (!(palette[std::size_t(i)] == Marker(i))) FuzzFailure("an entry past those read changed");
  if (r.status == PaletteLoad::Loaded && file.startsWith("RIFF") &&
      r.entriesRead > std::max<qsizetype>(0, (file.size() - 24) / 4))
    FuzzFailure("a RIFF entry read from outside the file");

  // Written and read again: the same entries, alpha included.
  const QByteArray riff = WriteRiffPalette(palette.data(), n);
  if (riff.size() != 28 + 4 * n) FuzzFailure("a RIFF palette of the wrong size");
  std::vector<RGBQUAD> back(std::size_t(n) + 1);
  const PaletteLoadResult w = ReadPaletteFile(riff, back.data(), n);
  if (w.status != PaletteLoad::Loaded || w.countMismatch || w.entriesRead != n)
    FuzzFailure("a written palette does not read back whole");
  for (int i = 0; i < n; ++i)
    if (!(back[std::size_t(i)] == palette[std::size_t(i)])) FuzzFailure("a written palette reads back changed");
  return 0;
}
