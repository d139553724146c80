// Small pictures from picture files, reading only what they need (see
// ReducedLoad.h). Whatever this file does not read itself goes to the image
// kit's own decoders, so a file is refused here exactly when they refuse it.
#include "imagekit/ReducedLoad.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imagekit/CodecUtil.h"
#include "imagekit/JpegErrors.h"

namespace cxreduced {
namespace {

// The largest picture CxImage holds; a larger one is refused by the kit.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
// Files above this size are refused by the kit before reading.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;

// What a reader of this file made of a file.
enum class Outcome { Done, Refused, NotMine };

struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

bool ReadAt(int fd, void* buffer, size_t n, std::uint64_t offset) {
  auto* p = static_cast<BYTE*>(buffer);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
    offset += std::uint64_t(got);
  }
  return true;
}

DWORD U32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// The pixel under the centre of each of `small` samples across `full`.
std::vector<DWORD> Samples(DWORD full, DWORD small) {
  std::vector<DWORD> at(small);
  for (DWORD i = 0; i < small; ++i) at[i] = DWORD((std::uint64_t(2) * i + 1) * full / (std::uint64_t(2) * small));
  return at;
}

// The small picture's size from fit, each side at least 1.
void SmallSize(const FitSize& fit, DWORD width, DWORD height, DWORD& w, DWORD& h) {
  w = width;
  h = height;
  fit(width, height, w, h);
  w = std::max<DWORD>(w, 1);
  h = std::max<DWORD>(h, 1);
}

// Copies the sampled pixels of one source row (bytesPerPixel 1, 3 or 4; blue,
// green, red, or grey) into row y of out.
void PutSampledRow(CxImage& out, DWORD y, const BYTE* source, int bytesPerPixel, const std::vector<DWORD>& xs) {
  BYTE* d = out.GetBits(y);
  for (size_t x = 0; x < xs.size(); ++x, d += 3) {
    const BYTE* s = source + size_t(xs[x]) * size_t(bytesPerPixel);
    if (bytesPerPixel == 1) {
      d[0] = d[1] = d[2] = s[0];
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

// Uncompressed 24- and 32-bit BMP: the header is checked as the kit's decoder
// checks it (anything it might read otherwise is left to it), then only the
// sampled rows are read.
Outcome ReadBmp(int fd, std::uint64_t fileSize, const FitSize& fit, CxImage& out) {
  BYTE head[14 + 40];
  if (fileSize < sizeof head || !ReadAt(fd, head, sizeof head, 0)) return Outcome::NotMine;
  if (head[0] != 'B' || head[1] != 'M') return Outcome::NotMine;
  const DWORD offBits = U32(head + 10), headerSize = U32(head + 14);
  const auto width = std::int32_t(U32(head + 18)), height = std::int32_t(U32(head + 22));
  const WORD bpp = WORD(head[28] | head[29] << 8);
  const DWORD compression = U32(head + 30);
  if (headerSize < 40 || headerSize > fileSize - 14) return Outcome::NotMine;
  if (compression != BI_RGB || (bpp != 24 && bpp != 32)) return Outcome::NotMine;
  if (width <= 0 || height == 0 || height == INT32_MIN) return Outcome::NotMine;
  const bool topDown = height < 0;
  const DWORD w = DWORD(width), h = DWORD(topDown ? -height : height);
  if (w > cxcodec::kMaxSide || h > cxcodec::kMaxSide || std::uint64_t(w) * h > kMaxPixels) return Outcome::NotMine;
  std::uint64_t bits = 14 + std::uint64_t(headerSize);  // rows after the header (no palette at 24 and 32 bits)
  if (offBits != 0) {
    if (offBits < 14 + 12 || offBits > fileSize) return Outcome::NotMine;
    bits = offBits;
  }
  const std::uint64_t rowBytes = DibRowBytes(w, bpp);
  if (bits > fileSize || rowBytes * h > fileSize - bits) return Outcome::NotMine;  // truncated: the kit says so

  DWORD sw, sh;
  SmallSize(fit, w, h, sw, sh);
  const std::vector<DWORD> xs = Samples(w, sw), ys = Samples(h, sh);
  const int bytesPerPixel = bpp / 8;
  const size_t needed = (size_t(xs.back()) + 1) * size_t(bytesPerPixel);  // the row up to the last sample
  std::vector<BYTE> row(needed);
  if (!out.Create(sw, sh, 24)) return Outcome::Refused;
  for (DWORD y = 0; y < sh; ++y) {
    const DWORD fromTop = ys[y];
    const DWORD fileRow = topDown ? fromTop : h - 1 - fromTop;
    if (!ReadAt(fd, row.data(), needed, bits + std::uint64_t(fileRow) * rowBytes)) {
      out.Destroy();
      out.SetLastError("BMP: truncated pixel data");
      return Outcome::Refused;
    }
    PutSampledRow(out, sh - 1 - y, row.data(), bytesPerPixel, xs);
  }
  return Outcome::Done;
}

struct JpegReader {
  jpeg_decompress_struct cinfo{};
  cxcodec::JpegErrors err{};
  JpegReader() { cinfo.err = cxcodec::UseJpegErrors(err); }
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
};

// A JPEG decoded scaled down by the decoder, then sampled. CMYK pictures are
// left to the kit.
Outcome ReadJpeg(const std::vector<BYTE>& data, const FitSize& fit, CxImage& out) {
  JpegReader r;
  std::vector<BYTE> line;  // before setjmp: a longjmp must not skip a destructor
  std::vector<DWORD> xs, ys;
  if (setjmp(r.err.jump)) {
    out.Destroy();
    out.SetLastError(std::string("JPEG: ") + r.err.message);
    return Outcome::Refused;
  }
  jpeg_create_decompress(&r.cinfo);
  jpeg_mem_src(&r.cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) return Outcome::NotMine;
  const J_COLOR_SPACE space = r.cinfo.jpeg_color_space;
  if (space == JCS_CMYK || space == JCS_YCCK) return Outcome::NotMine;
  const DWORD w = r.cinfo.image_width, h = r.cinfo.image_height;
  // The kit's bounds: the picture's size, and a size its data can hold.
  const std::uint64_t pixels = std::uint64_t(w) * h;
  const std::uint64_t perByte = r.cinfo.progressive_mode ? 2048 : 1024;
  if (w == 0 || h == 0 || w > cxcodec::kMaxSide || h > cxcodec::kMaxSide || pixels > kMaxPixels ||
      (!r.cinfo.arith_code && pixels > std::uint64_t(data.size()) * perByte + (std::uint64_t(1) << 20)))
    return Outcome::NotMine;
  DWORD sw, sh;
  SmallSize(fit, w, h, sw, sh);
  unsigned denom = 1;
  for (unsigned d : {8u, 4u, 2u}) {
    if ((w + d - 1) / d >= sw && (h + d - 1) / d >= sh) {
      denom = d;
      break;
    }
  }
  const bool grey = space == JCS_GRAYSCALE;
  r.cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  r.cinfo.scale_num = 1;
  r.cinfo.scale_denom = denom;
  jpeg_start_decompress(&r.cinfo);
  const DWORD ow = r.cinfo.output_width, oh = r.cinfo.output_height;
  if (ow == 0 || oh == 0) return Outcome::NotMine;
  xs = Samples(ow, sw);
  ys = Samples(oh, sh);
  line.resize(size_t(ow) * (grey ? 1 : 3));
  if (!out.Create(sw, sh, 24)) return Outcome::Refused;
  DWORD next = 0;  // the next small row to fill (top-down)
  JSAMPROW row = line.data();
  while (r.cinfo.output_scanline < oh) {
    const DWORD scanline = r.cinfo.output_scanline;
    jpeg_read_scanlines(&r.cinfo, &row, 1);
    for (; next < sh && ys[next] == scanline; ++next) PutSampledRow(out, sh - 1 - next, line.data(), grey ? 1 : 3, xs);
  }
  r.err.finishing = true;
  jpeg_finish_decompress(&r.cinfo);
  return Outcome::Done;
}

// Any picture: decoded whole by the kit, then sampled.
bool ReadWhole(const std::string& path, const FitSize& fit, CxImage& out) {
  CxImage whole;
  if (!whole.Load(path, CXIMAGE_TYPE_UNKNOWN)) {
    out.Destroy();
    out.SetLastError(whole.GetLastError());
    return false;
  }
  DWORD sw, sh;
  SmallSize(fit, whole.GetWidth(), whole.GetHeight(), sw, sh);
  const DWORD h = whole.GetHeight();
  const std::vector<DWORD> xs = Samples(whole.GetWidth(), sw), ys = Samples(h, sh);
  if (!out.Create(sw, sh, 24)) return false;
  for (DWORD y = 0; y < sh; ++y) {
    const DWORD source = h - 1 - ys[y];
    if (whole.GetBpp() == 24) {
      PutSampledRow(out, sh - 1 - y, whole.GetBits(source), 3, xs);
      continue;
    }
    BYTE* d = out.GetBits(sh - 1 - y);
    for (DWORD x = 0; x < sw; ++x, d += 3) {
      const RGBQUAD c = whole.GetPixelColor(long(xs[x]), long(source), false);
      d[0] = c.rgbBlue;
      d[1] = c.rgbGreen;
      d[2] = c.rgbRed;
    }
  }
  return true;
}

}  // namespace

bool LoadReduced(const std::string& path, const FitSize& fit, CxImage& out) {
  FileHandle file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (file.fd >= 0 && ::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= kMaxFileBytes) {
    const auto size = std::uint64_t(st.st_size);
    BYTE magic[64] = {};  // enough for every signature the kit looks at
    const size_t n = size_t(std::min<std::uint64_t>(size, sizeof magic));
    if (n > 0 && ReadAt(file.fd, magic, n, 0)) {
      Outcome outcome = Outcome::NotMine;
      const int type = CxImage::DetectType(magic, n);
      if (type == CXIMAGE_TYPE_BMP) {
        outcome = ReadBmp(file.fd, size, fit, out);
      } else if (type == CXIMAGE_TYPE_JPG) {
        std::vector<BYTE> data(size);
        if (ReadAt(file.fd, data.data(), data.size(), 0)) outcome = ReadJpeg(data, fit, out);
      }
      if (outcome != Outcome::NotMine) return outcome == Outcome::Done;
    }
  }
  // Everything else, and whatever the file's state, as the kit reads it.
  return ReadWhole(path, fit, out);
}

}  // namespace cxreduced
