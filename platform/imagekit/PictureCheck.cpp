/*
 * Decides whether encoded picture bytes can be read, and hands back a reason when they cannot.
 * IsPictureReadable settles the type and picks the path: a JPEG has its header read by libjpeg and
 * its remaining markers walked by hand, a PNG is walked chunk by chunk with its checksums, and
 * other known types go through a full CxImage decode. Failures are reported through Refuse, so a
 * false result carries a text whenever the caller passed a string for it. No state is kept between
 * calls.
 */
#include "imagekit/PictureCheck.h"

#include "imagekit/CodecUtil.h"
#include "imagekit/CxImage.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <zlib.h>

namespace cxcheck {
namespace {

// Returns false in every case, so a check can set the reason and fail in one return statement. A
// null why drops the text.
bool Refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

std::string Hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
  return buf;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
  // Must stay the first member: the handler gets a pointer to pub and casts it back to the whole
  // JpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so this saves the message and jumps back to
// the setjmp in ReadJpegHeader.
void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}  // warnings do not stop a decode either

// The decoder's reading of the header, up to the first scan's data. Returns
// where that data starts (0 when the header cannot be read).
std::size_t ReadJpegHeader(const BYTE* data, std::size_t size, std::string* why) {
  // Declared before setjmp, so a jump back does not skip the destructor and the decoder's memory
  // is released on every return. The zeroed cinfo keeps the destroy call valid even if creating
  // the decoder fails.
  struct Reader {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    ~Reader() { jpeg_destroy_decompress(&cinfo); }
  } r;
  // The error manager has to be in place before jpeg_create_decompress, which can already report
  // an error through it.
  r.cinfo.err = jpeg_std_error(&r.err.pub);
  r.err.pub.error_exit = OnJpegError;
  r.err.pub.emit_message = OnJpegMessage;
  r.err.message[0] = 0;
  if (setjmp(r.err.jump)) {
    Refuse(why, std::string("JPEG: ") + r.err.message);
    return 0;
  }
  jpeg_create_decompress(&r.cinfo);
  jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) {
    Refuse(why, "JPEG: the picture has no image data");
    return 0;
  }
  // The decoder's own limits: a side it can hold, and Huffman data that can
  // cover the picture (at least a bit per 8 x 8 block, see DecodeJpeg).
  const std::uint64_t w = r.cinfo.image_width, h = r.cinfo.image_height;
  // A baseline file of 100,000 bytes may claim up to 102,400,000 + 1,048,576 pixels. The constant
  // part lets a very small file describe a plain picture of up to about a million pixels.
  // Arithmetic-coded files are exempt from this bound.
  const std::uint64_t perByte = r.cinfo.progressive_mode ? 2048 : 1024;
  if (w > cxcodec::kMaxSide || h > cxcodec::kMaxSide ||
      (!r.cinfo.arith_code && w * h > std::uint64_t(size) * perByte + (std::uint64_t(1) << 20))) {
    Refuse(why, "JPEG: the picture's size is larger than its data can hold");
    return 0;
  }
  // The source counts the bytes not yet consumed, so the difference is the offset just past the
  // first scan's header. It is above 0 after a successful read, which leaves 0 free to mean
  // failure.
  return size - r.cinfo.src->bytes_in_buffer;
}

// Markers that may stand between two scans (each with a length), and the
// restart markers and byte stuffing inside a scan's data.
bool IsSegmentBetweenScans(unsigned m) {
  return m == 0xC4 || m == 0xCC || m == 0xDA || m == 0xDB || m == 0xDC || m == 0xDD || m == 0xFE ||
         (m >= 0xE0 && m <= 0xEF);
}

// Walks from marker to marker with pos never beyond size, so size - pos cannot wrap. Each break
// means the bytes ran out and leads to the "ends early" refusal at the end.
bool CheckJpeg(const BYTE* data, std::size_t size, std::string* why) {
  std::size_t pos = ReadJpegHeader(data, size, why);
  if (pos == 0) return false;
  // The scans' data, up to the end marker: every 0xFF in it is stuffing, a
  // restart marker, or a marker that may follow a scan.
  while (pos < size) {
    const void* ff = std::memchr(data + pos, 0xFF, size - pos);
    if (!ff) break;
    pos = static_cast<std::size_t>(static_cast<const BYTE*>(ff) - data) + 1;
    while (pos < size && data[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= size) break;
    const unsigned m = data[pos++];
    // These codes carry no length field; the search goes on right after them.
    if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) continue;
    // Bytes after the end marker are not looked at.
    if (m == 0xD9) return true;
    if (!IsSegmentBetweenScans(m))
      return Refuse(why, "JPEG: the picture data is damaged (a stray marker " + Hex(m) + ")");
    if (size - pos < 2) break;
    // The length counts its own two bytes but not the marker: bytes 00 0C give 12, and pos moves
    // 12 on from the length field. Skipping the segment whole keeps a 0xFF inside it from being
    // taken for a marker.
    const std::size_t length = (std::size_t(data[pos]) << 8) | data[pos + 1];
    if (length < 2) return Refuse(why, "JPEG: the picture data is damaged (a marker of length " +
                                           std::to_string(length) + ")");
    if (length > size - pos) break;
    pos += length;
  }
  return Refuse(why, "JPEG: the picture data ends early (no end marker)");
}

// ---------------------------------------------------------------- PNG

std::uint32_t Be32(const BYTE* p) {
  // Widened before shifting, since a first byte of 0x80 or more would not fit a signed int. Bytes
  // 00 00 01 00 give 256.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool IsLetter(BYTE c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The colour types and bit depths a PNG header may name.
bool ValidDepth(unsigned colourType, unsigned depth) {
  switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

bool CheckPng(const BYTE* data, std::size_t size, std::string* why) {
  static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return Refuse(why, "PNG: not a PNG picture");
  std::size_t pos = 8;
  bool header = false, palette = false, imageData = false;
  unsigned colourType = 0;
  for (;;) {
    // A chunk takes at least 12 bytes: length, name and checksum at 4 each. pos never passes size,
    // so the subtraction cannot wrap.
    if (size - pos < 12) return Refuse(why, "PNG: the picture data ends early (no end chunk)");
    const std::uint32_t length = Be32(data + pos);
    const BYTE* type = data + pos + 4;
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
      return Refuse(why, "PNG: the picture data is damaged (a chunk without a name)");
    if (length > 0x7FFFFFFFu || length > size - pos - 12)
      return Refuse(why, "PNG: the picture data ends early (in chunk " + name + ")");
    const BYTE* body = type + 4;
    // The checksum covers the name and the body but not the length field. The length test above
    // must come first, as it keeps both this read and the stored checksum inside the data.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, static_cast<uInt>(4 + length));
    if (crc != Be32(body + length)) return Refuse(why, "PNG: the picture data is damaged (chunk " + name + ")");
    pos += 12 + length;
    // The first chunk must be the header. After it, an unknown chunk passes only if its name
    // starts with a lower-case letter (bit 0x20 set), which PNG uses for chunks a decoder may
    // ignore.
    if (!header) {
      if (name != "IHDR" || length != 13) return Refuse(why, "PNG: the picture has no header");
      const std::uint32_t w = Be32(body), h = Be32(body + 4);
      colourType = body[9];
      if (w == 0 || h == 0 || w > cxcodec::kMaxSide || h > cxcodec::kMaxSide || !ValidDepth(colourType, body[8]) ||
          body[10] != 0 || body[11] != 0 || body[12] > 1)
        return Refuse(why, "PNG: the picture's header is damaged");
      header = true;
    } else if (name == "PLTE") {
      palette = true;
    } else if (name == "IDAT") {
      // Colour type 3 stores palette indexes, so the palette has to come before the image data.
      if (colourType == 3 && !palette) return Refuse(why, "PNG: the picture has no palette");
      imageData = true;
    } else if (name == "IEND") {
      if (!imageData) return Refuse(why, "PNG: the picture has no image data");
      return true;
    } else if (name == "IHDR" || !(type[0] & 0x20)) {
      // A second header, or a critical chunk no decoder knows.
      return Refuse(why, "PNG: the picture data is damaged (chunk " + name + ")");
    }
  }
}

}  // namespace

// A type given by the caller is taken as it is; the first bytes are consulted only for
// CXIMAGE_TYPE_UNKNOWN. If they show no known type either, the data is refused without trying a
// decode.
bool IsPictureReadable(const BYTE* data, std::size_t size, int type, std::string* why) {
  if (!data || size == 0) return Refuse(why, "no picture data");
  if (type == CXIMAGE_TYPE_UNKNOWN) type = CxImage::DetectType(data, size);
  if (type == CXIMAGE_TYPE_JPG) return CheckJpeg(data, size, why);
  if (type == CXIMAGE_TYPE_PNG) return CheckPng(data, size, why);
  if (type == CXIMAGE_TYPE_UNKNOWN) return Refuse(why, "not a picture of a known type");
  CxImage image;
  if (image.Decode(data, size, type) && image.IsValid()) return true;
  return Refuse(why, image.GetLastError().empty() ? "the picture cannot be decoded" : image.GetLastError());
}

}  // namespace cxcheck
