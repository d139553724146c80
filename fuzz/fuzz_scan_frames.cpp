// The scanner's frame assembly, driven as a backend would drive it: the input
// is a list of steps, each one byte choosing what happens, then its operands.
//   0: a frame starts: 13 bytes of parameters (format, last frame, depth,
//      pixels per line (3 bytes), line count (3 bytes, signed), and the line
//      length either as pad bytes past what the pixels need or as 3 raw bytes);
//   1: data: a 2-byte length, then that many bytes (fewer when the input ends);
//   2: the frame's data ends;
//   3: the picture is taken (when whole) and, on an odd operand, everything reset.
// Whatever is complete must give a picture, gray or RGB; nothing else may.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "scan/FrameAssembler.h"

PELMONT_FUZZ_NO_INIT

namespace {

struct Input {
  const std::uint8_t* p;
  std::size_t n;
  bool Has(std::size_t k) const { return n >= k; }
  std::uint32_t Take(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes && n > 0; ++i, ++p, --n) v |= std::uint32_t(*p) << (8 * i);
    return v;
  }
};

const int kDepths[8] = {8, 1, 16, 8, 0, 2, 12, -8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  Input in{data, size};
  pel::scan::FrameAssembler frames;
  std::string error;
  int steps = 0;
  while (in.Has(1) && ++steps < 4096) {
    switch (in.Take(1) % 4) {
      case 0: {
        pel::scan::FrameParams p;
        p.format = int(in.Take(1) % 7) - 1;  // -1 and 5 are not formats
        p.lastFrame = in.Take(1) & 1;
        p.depth = kDepths[in.Take(1) % 8];
        p.pixelsPerLine = int(in.Take(3));
        const std::uint32_t lines = in.Take(3);
        p.lines = lines & 0x800000 ? -int(lines & 0x7FFFFF) : int(lines);
        const std::uint32_t kind = in.Take(1);
        const std::uint32_t length = in.Take(3);
        if (kind & 1) {
          p.bytesPerLine = int(length);
        } else {
          const long long bits = (long long)p.pixelsPerLine * (p.format == 1 ? 3 : 1) * p.depth;
          p.bytesPerLine = int((bits + 7) / 8 + (length & 0xFF));
        }
        error.clear();
        if (!frames.BeginFrame(p, error) && error.empty()) FuzzFailure("a refused frame without a reason");
        break;
      }
      case 1: {
        const std::size_t want = in.Take(2);
        const std::size_t got = want < in.n ? want : in.n;
        frames.Append(in.p, got, error);
        in.p += got;
        in.n -= got;
        break;
      }
      case 2:
        error.clear();
        if (!frames.EndFrame(error) && error.empty()) FuzzFailure("a failed frame without a reason");
        break;
      default: {
        const std::uint32_t op = in.Take(1);
        const QImage image = frames.Image();
        if (frames.Complete() != !image.isNull()) FuzzFailure("a complete picture without an image, or the reverse");
        if (!image.isNull() && image.format() != QImage::Format_Grayscale8 && image.format() != QImage::Format_RGB888)
          FuzzFailure("a picture in an unexpected format");
        if (op & 1) frames.Reset();
        break;
      }
    }
  }
  frames.EndFrame(error);
  const QImage image = frames.Image();
  if (frames.Complete() != !image.isNull()) FuzzFailure("a complete picture without an image, or the reverse");
  return 0;
}
