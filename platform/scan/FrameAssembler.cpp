/*
 * Turns the raw bytes of scanner frames into a QImage by one of two routes. A gray or RGB frame
 * with a known line count is converted line by line into a growing buffer, which EndFrame hands
 * over to the picture; other frames are stored as received and converted only when Image is
 * called. For each frame the caller runs BeginFrame, Append as often as data comes, then EndFrame,
 * and asks Complete whether the picture is whole. The m_have flags carry that answer across
 * frames, and once they say yes the next BeginFrame starts afresh.
 */
#include "scan/FrameAssembler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pel::scan {

namespace {
// Room taken ahead of the data: at least this much at a time, at most this much
// before any data of a frame has arrived.
constexpr std::size_t kGrowStep = std::size_t{1} << 20;
constexpr std::size_t kReserveAhead = std::size_t{16} << 20;
}  // namespace

// The buffer comes from realloc in GrowPixels, so it must go back through free, not delete.
void FrameAssembler::FreeBytes::operator()(std::uint8_t* p) const { std::free(p); }

// Rounds up to a multiple of four: 5 RGB pixels are 15 bytes and take 16, 5 gray pixels take 8.
std::size_t FrameAssembler::PictureLineBytes(const FrameParams& p) {
  const std::size_t samples = std::size_t(p.pixelsPerLine) * (p.format == int(FrameFormat::Gray) ? 1 : 3);
  return (samples + 3) & ~std::size_t(3);
}

void FrameAssembler::Reset() {
  m_frames.clear();
  m_image = QImage();
  m_pixels.reset();
  m_pixelsCapacity = 0;
  m_line.clear();
  m_lineFill = 0;
  m_row = 0;
  m_current = Frame{};
  m_inFrame = false;
  m_haveRed = m_haveGreen = m_haveBlue = m_haveWhole = false;
}

// Bits are rounded up to whole bytes: 10 gray pixels of depth 1 need 2 bytes, 10 RGB pixels of
// depth 1 are 30 bits and need 4.
std::size_t FrameAssembler::PixelBytes(const FrameParams& p) const {
  const std::size_t bits = std::size_t(p.pixelsPerLine) * std::size_t(Channels(p.format)) * std::size_t(p.depth);
  return (bits + 7) / 8;
}

// Divides by both line lengths, so BeginFrame checks width and bytesPerLine first. For 10000 RGB
// pixels at depth 8 with 30000 bytes a line, the limits give 200000, 35791 and 33333 lines, and
// the smallest counts.
int FrameAssembler::MaxLines(const FrameParams& p) const {
  return static_cast<int>(std::min({std::size_t(kMaxLines), kMaxFrameBytes / std::size_t(p.bytesPerLine),
                                    kMaxPictureBytes / PictureLineBytes(p)}));
}

bool FrameAssembler::BeginFrame(const FrameParams& p, std::string& error) {
  if (m_haveWhole || (m_haveRed && m_haveGreen && m_haveBlue)) Reset();
  if (p.format < int(FrameFormat::Gray) || p.format > int(FrameFormat::Blue)) {
    error = "unknown frame format " + std::to_string(p.format);
    return false;
  }
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
    error = "unsupported depth " + std::to_string(p.depth);
    return false;
  }
  if (p.pixelsPerLine <= 0 || p.pixelsPerLine > kMaxPixelsPerLine) {
    error = "invalid line width " + std::to_string(p.pixelsPerLine);
    return false;
  }
  if (p.lines == 0 || p.lines < -1 || p.lines > kMaxLines) {
    error = "invalid line count " + std::to_string(p.lines);
    return false;
  }
  const std::size_t need = PixelBytes(p);
  // The sign is tested before the casts, since a negative length would turn into a huge unsigned
  // one. Up to 4096 pad bytes a line are accepted.
  if (p.bytesPerLine <= 0 || std::size_t(p.bytesPerLine) < need || std::size_t(p.bytesPerLine) > need + 4096) {
    error = "invalid line length " + std::to_string(p.bytesPerLine);
    return false;
  }
  // An unknown count (-1) passes here; Append holds such a frame to the same limit as its data
  // arrives.
  if (p.lines > MaxLines(p)) {
    error = "the picture is too large";
    return false;
  }
  const bool single = p.format >= int(FrameFormat::Red);
  // A gray or RGB frame is a picture of its own, so colour frames left from an unfinished
  // three-pass scan are dropped.
  if (!single && !m_frames.empty()) Reset();
  if (single && !m_frames.empty()) {
    // The colour frames of one picture share their size and depth.
    const FrameParams& first = m_frames.front().params;
    // A line count of -1 on either side matches anything; Image then cuts the picture to the
    // shortest frame.
    if (first.format < int(FrameFormat::Red) || first.pixelsPerLine != p.pixelsPerLine || first.depth != p.depth ||
        (p.lines != -1 && first.lines != -1 && first.lines != p.lines)) {
      error = "the colour frames do not match";
      return false;
    }
  }
  m_current = Frame{};
  m_current.params = p;
  if (Direct(p)) {
    m_image = QImage();
    m_pixels.reset();
    m_pixelsCapacity = 0;
    m_line.assign(std::size_t(p.bytesPerLine), 0);
    m_lineFill = 0;
    m_row = 0;
  } else if (p.lines > 0) {
    m_current.data.reserve(std::min(std::size_t(p.bytesPerLine) * std::size_t(p.lines), kReserveAhead));
  }
  // Set only after all checks, so refused parameters never open a frame.
  m_inFrame = true;
  return true;
}

bool FrameAssembler::Append(const std::uint8_t* data, std::size_t size, std::string& error) {
  if (!m_inFrame || !data || size == 0) return true;
  const FrameParams& p = m_current.params;
  if (Direct(p)) {
    const std::size_t bpl = std::size_t(p.bytesPerLine);
    bool stored = true;
    // With 100 bytes a line, a block of 250 gives two lines in place and leaves 50 bytes in
    // m_line; the next block's first 50 complete that line.
    while (stored && size > 0 && m_row < p.lines) {
      if (m_lineFill == 0 && size >= bpl) {
        stored = PutLine(data);  // a whole line in place
        data += bpl;
        size -= bpl;
        continue;
      }
      const std::size_t n = std::min(size, bpl - m_lineFill);
      std::memcpy(m_line.data() + m_lineFill, data, n);
      m_lineFill += n;
      data += n;
      size -= n;
      if (m_lineFill == bpl) {
        stored = PutLine(m_line.data());
        m_lineFill = 0;
      }
    }
    if (!stored) {
      error = "the picture is too large";  // no memory for its lines
      return false;
    }
    return true;  // data past the announced lines is dropped
  }
  const std::size_t limit = std::size_t(p.bytesPerLine) * std::size_t(p.lines > 0 ? p.lines : MaxLines(p));
  // The min keeps the unsigned subtraction from wrapping below zero.
  const std::size_t room = limit - std::min(limit, m_current.data.size());
  if (size > room) {
    if (p.lines == -1) {
      error = "the picture is too large";
      return false;
    }
    size = room;  // data past the announced lines is dropped
  }
  m_current.data.insert(m_current.data.end(), data, data + size);
  return true;
}

bool FrameAssembler::EndFrame(std::string& error) {
  if (!m_inFrame) return true;
  m_inFrame = false;
  const FrameParams& p = m_current.params;
  if (Direct(p)) {
    // m_row counts converted lines only, so a partial line still in m_line does not count as
    // received.
    if (m_row < p.lines) {
      m_pixels.reset();
      m_pixelsCapacity = 0;
      error = "the scan ended early";
      return false;
    }
    // The picture takes the lines over; it frees them when its last copy goes.
    std::uint8_t* pixels = m_pixels.release();
    m_pixelsCapacity = 0;
    // The pointer is passed a second time as the argument of the cleanup function. The line length
    // is given explicitly because it must match the one PutLine wrote with.
    m_image = QImage(pixels, p.pixelsPerLine, p.lines, qsizetype(PictureLineBytes(p)),
                     p.format == int(FrameFormat::Gray) ? QImage::Format_Grayscale8 : QImage::Format_RGB888,
                     [](void* bytes) { std::free(bytes); }, pixels);
    m_haveWhole = true;
    // p refers into m_current, so this must come after the last use of p.
    m_current = Frame{};
    return true;
  }
  // The division drops a partial last line: 250 bytes at 100 a line make 2 lines.
  const std::size_t whole = m_current.data.size() / std::size_t(p.bytesPerLine);
  if (p.lines > 0 && whole < std::size_t(p.lines)) {
    error = "the scan ended early";
    return false;
  }
  // Reached with no lines only when the count was unknown; an announced count has already failed
  // above.
  if (whole == 0) {
    error = "the scan gave no data";
    return false;
  }
  m_current.lines = static_cast<int>(whole);
  switch (FrameFormat(p.format)) {
    case FrameFormat::Gray:
    case FrameFormat::Rgb: m_haveWhole = true; break;
    case FrameFormat::Red: m_haveRed = true; break;
    case FrameFormat::Green: m_haveGreen = true; break;
    case FrameFormat::Blue: m_haveBlue = true; break;
  }
  m_frames.push_back(std::move(m_current));
  m_current = Frame{};
  return true;
}

bool FrameAssembler::Complete() const { return m_haveWhole || (m_haveRed && m_haveGreen && m_haveBlue); }

namespace {

// Sample index i of a line as an 8-bit value.
inline std::uint8_t Sample(const std::uint8_t* line, std::size_t i, int depth, bool grayBits) {
  switch (depth) {
    case 16: {
      std::uint16_t v;
      // Copied rather than read through a cast pointer, as the line may not be aligned for 16-bit
      // access.
      std::memcpy(&v, line + 2 * i, 2);  // host byte order
      return static_cast<std::uint8_t>(v >> 8);
    }
    case 1: {
      // Sample 10 is in byte 1, bit 5 counted from the least significant.
      const bool set = (line[i / 8] >> (7 - i % 8)) & 1;
      return grayBits ? (set ? 0 : 255) : (set ? 255 : 0);
    }
    default: return line[i];
  }
}

}  // namespace

// Doubles the room, from 1 MiB up to the picture's full size, so few reallocations are needed. For
// 5000 lines of 3000 bytes the capacity goes 1, 2, 4, 8 MiB and then exactly 15000000 bytes.
bool FrameAssembler::GrowPixels() {
  const std::size_t lineBytes = PictureLineBytes(m_current.params);
  const std::size_t need = (std::size_t(m_row) + 1) * lineBytes;
  if (need <= m_pixelsCapacity) return true;
  const std::size_t total = std::size_t(m_current.params.lines) * lineBytes;
  const std::size_t capacity = std::min(total, std::max({need, 2 * m_pixelsCapacity, kGrowStep}));
  // On success realloc has already disposed of the old block, so m_pixels must release its pointer
  // without freeing it before taking the new one.
  auto* grown = static_cast<std::uint8_t*>(std::realloc(m_pixels.get(), capacity));
  if (!grown) return false;  // the old lines stay, and are freed with m_pixels
  (void)m_pixels.release();
  m_pixels.reset(grown);
  m_pixelsCapacity = capacity;
  return true;
}

bool FrameAssembler::PutLine(const std::uint8_t* line) {
  if (!GrowPixels()) return false;
  const FrameParams& p = m_current.params;
  const bool gray = p.format == int(FrameFormat::Gray);
  const std::size_t samples = std::size_t(p.pixelsPerLine) * (gray ? 1 : 3);
  const std::size_t lineBytes = PictureLineBytes(p);
  // Room is made before this line because GrowPixels works from the m_row that is advanced here.
  std::uint8_t* out = m_pixels.get() + std::size_t(m_row++) * lineBytes;
  if (p.depth == 8) {
    std::memcpy(out, line, samples);
  } else {
    for (std::size_t i = 0; i < samples; ++i) out[i] = Sample(line, i, p.depth, gray);
  }
  // Memory from realloc is not initialised, so these bytes would otherwise hold leftovers.
  std::memset(out + samples, 0, lineBytes - samples);  // the alignment bytes
  return true;
}

QImage FrameAssembler::Image() const {
  if (!Complete()) return {};
  // Only the direct route fills m_image; a whole frame of unknown length is in m_frames and is
  // converted below on each call.
  if (m_haveWhole && !m_image.isNull()) return m_image;
  if (m_haveWhole) {
    const Frame& f = m_frames.back();
    const FrameParams& p = f.params;
    const bool gray = p.format == int(FrameFormat::Gray);
    QImage image(p.pixelsPerLine, f.lines, gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) return {};
    const std::size_t samples = std::size_t(p.pixelsPerLine) * (gray ? 1 : 3);
    for (int y = 0; y < f.lines; ++y) {
      // The source steps by bytesPerLine, which may include pad bytes, while only the samples are
      // copied.
      const std::uint8_t* line = f.data.data() + std::size_t(y) * std::size_t(p.bytesPerLine);
      std::uint8_t* out = image.scanLine(y);
      if (p.depth == 8) {
        std::memcpy(out, line, samples);
      } else {
        for (std::size_t i = 0; i < samples; ++i) out[i] = Sample(line, i, p.depth, gray);
      }
    }
    return image;
  }
  // Three frames: the picture has the lines all three delivered.
  const Frame* channel[3] = {};
  int lines = kMaxLines;
  for (const Frame& f : m_frames) {
    // Red, green and blue become 0, 1 and 2, which is also their byte offset within an RGB888
    // pixel.
    const int c = f.params.format - int(FrameFormat::Red);
    channel[c] = &f;  // a repeated colour: the last one counts
  }
  // Complete has made sure that all three entries are set, so none is null here.
  for (const Frame* f : channel) lines = std::min(lines, f->lines);
  const FrameParams& p = channel[0]->params;
  QImage image(p.pixelsPerLine, lines, QImage::Format_RGB888);
  if (image.isNull()) return {};
  for (int y = 0; y < lines; ++y) {
    std::uint8_t* out = image.scanLine(y);
    for (int c = 0; c < 3; ++c) {
      const Frame& f = *channel[c];
      const std::uint8_t* line = f.data.data() + std::size_t(y) * std::size_t(f.params.bytesPerLine);
      // Each frame fills every third byte: for green (c = 1), pixel 2 goes to byte 7. BeginFrame
      // made width and depth equal across the frames, but line lengths may differ, so each frame
      // uses its own.
      for (int x = 0; x < p.pixelsPerLine; ++x) out[3 * x + c] = Sample(line, std::size_t(x), p.depth, false);
    }
  }
  return image;
}

}  // namespace pel::scan
