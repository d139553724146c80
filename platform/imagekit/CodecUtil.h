#pragma once
// Internal helpers shared by the codecs: a bounds-checked reader over encoded
// bytes, a little/big-endian writer, and the per-format entry points.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagekit/CxImage.h"

class CxRowSource;

namespace cxcodec {

// Reads from a buffer it does not own. Every read past the end sets the failure
// flag and yields zeros, so a decoder checks ok() once after a group of reads.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : m_p(data), m_n(size) {}
  size_t size() const { return m_n; }
  size_t pos() const { return m_pos; }
  size_t left() const { return m_pos <= m_n ? m_n - m_pos : 0; }
  bool ok() const { return m_ok; }
  const BYTE* data() const { return m_p; }
  const BYTE* here() const { return m_p + m_pos; }
  bool has(size_t n) const { return n <= left(); }
  bool seek(size_t pos) {
    if (pos > m_n) return m_ok = false;
    m_pos = pos;
    return true;
  }
  bool skip(size_t n) {
    if (!has(n)) return m_ok = false;
    m_pos += n;
    return true;
  }
  BYTE u8() {
    if (!has(1)) return fail();
    return m_p[m_pos++];
  }
  WORD u16le() {
    if (!has(2)) return fail();
    const WORD v = WORD(m_p[m_pos] | (m_p[m_pos + 1] << 8));
    m_pos += 2;
    return v;
  }
  DWORD u32le() {
    if (!has(4)) return fail();
    const DWORD v = DWORD(m_p[m_pos]) | (DWORD(m_p[m_pos + 1]) << 8) | (DWORD(m_p[m_pos + 2]) << 16) |
                    (DWORD(m_p[m_pos + 3]) << 24);
    m_pos += 4;
    return v;
  }
  WORD u16be() {
    if (!has(2)) return fail();
    const WORD v = WORD((m_p[m_pos] << 8) | m_p[m_pos + 1]);
    m_pos += 2;
    return v;
  }
  DWORD u32be() {
    if (!has(4)) return fail();
    const DWORD v = (DWORD(m_p[m_pos]) << 24) | (DWORD(m_p[m_pos + 1]) << 16) | (DWORD(m_p[m_pos + 2]) << 8) |
                    DWORD(m_p[m_pos + 3]);
    m_pos += 4;
    return v;
  }
  bool bytes(void* dst, size_t n) {
    if (!has(n)) return m_ok = false;
    std::memcpy(dst, m_p + m_pos, n);
    m_pos += n;
    return true;
  }

 private:
  BYTE fail() {
    m_ok = false;
    m_pos = m_n;
    return 0;
  }
  const BYTE* m_p;
  size_t m_n;
  size_t m_pos = 0;
  bool m_ok = true;
};

class Writer {
 public:
  explicit Writer(std::vector<BYTE>& out) : m_out(out) {}
  void u8(unsigned v) { m_out.push_back(BYTE(v)); }
  void u16le(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32le(DWORD v) {
    u16le(v & 0xFFFF);
    u16le(v >> 16);
  }
  void u16be(unsigned v) {
    u8((v >> 8) & 0xFF);
    u8(v & 0xFF);
  }
  void u32be(DWORD v) {
    u16be(v >> 16);
    u16be(v & 0xFFFF);
  }
  void bytes(const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    m_out.insert(m_out.end(), b, b + n);
  }
  void text(const std::string& s) { bytes(s.data(), s.size()); }
  size_t size() const { return m_out.size(); }
  std::vector<BYTE>& out() { return m_out; }

 private:
  std::vector<BYTE>& m_out;
};

// Fails a decoder or encoder with a message kept as the picture's last error.
inline bool Fail(CxImage& img, const std::string& text) {
  img.SetLastError(text);
  return false;
}

// Largest side any of our decoders accepts (the class itself also caps the
// total number of pixels).
constexpr DWORD kMaxSide = 65535 * 4;

// ---- what the data can hold --------------------------------------------------
// The one rule of every decoder: before the picture (or a buffer of its size)
// is allocated, it is bounded by what the coded data that is left can give
// under the format's coding. A file cannot then make the kit allocate more
// than its own bytes can really fill; a real picture of any size still opens.
//
// Whether `bytes` of coded data, of which one byte gives at most `perByte`
// units of output (pixels, samples or bytes of rows), can give `needed` units;
// `slack` units are allowed whatever the data (a header's worth of rows, a
// last partial code). No overflow for any argument.
inline bool DataCanHold(std::uint64_t needed, std::uint64_t bytes, std::uint64_t perByte, std::uint64_t slack = 0) {
  if (needed <= slack) return true;
  if (perByte == 0) return false;
  return (needed - slack - 1) / perByte < bytes;
}
// The refusal of a picture its data cannot hold, after the format's name.
constexpr const char* kDataTooShort = "the data is too short for the picture size";
inline bool FailTooShort(CxImage& img, const char* format) {
  return Fail(img, std::string(format) + ": " + kDataTooShort);
}

// Some codings leave pixels blank at no cost in data (an RLE bitmap's skips and
// early end, a metafile's empty page): a file may leave at most this many blank
// pixels per byte of its coded data.
constexpr std::uint64_t kBlankPixelsPerByte = 1024;

// Each decoder fills img (already carrying the caller's frame and options) or
// returns false with img's last error set. Encoders append to out.
// A DIB whose header starts at dib; bitsOffset is the offset of the rows from
// dib, or 0 when they follow the palette.
bool DecodeDib(const BYTE* dib, size_t size, size_t bitsOffset, CxImage& img);
// What DecodeDib reads of a DIB's header, checked against the bytes at hand.
struct DibLayout {
  long width = 0, height = 0;  // height made positive
  WORD bpp = 0;
  DWORD compression = 0;
  DWORD clrUsed = 0;  // the header's colour count, as it stands
  LONG xppm = 0, yppm = 0;
  bool topDown = false, rle = false, haveMasks = false;
  DWORD masks[4] = {0, 0, 0, 0};
  size_t paletteStart = 0;
  int entry = 4;  // bytes per palette entry
  DWORD colours = 0;
  size_t bits = 0;  // where the rows start
  std::uint64_t rowBytes = 0;
};
// Reads and checks the layout: header, masks, palette, and that the rows (or
// the compressed codes) are all there, all before anything is allocated.
// paletteEntry, when not 0, is the size of a palette entry (2 for a palette of
// indices). Empty text when it fits, otherwise why not.
std::string ReadDibLayout(const BYTE* dib, size_t size, size_t bitsOffset, DibLayout& out, int paletteEntry = 0);
// Header, palette and rows; 24-bit pictures with alpha become 32 bits when asked.
void WriteDib(const CxImage& img, std::vector<BYTE>& out, bool withAlpha);
bool DecodeBmp(const BYTE* data, size_t size, CxImage& img);
bool EncodeBmp(const CxImage& img, std::vector<BYTE>& out);
// A BMP file of 24-bit rows (bottom row first) straight into an open file,
// with the resolution of `options`; the bytes EncodeBmp gives for a 24-bit
// picture without alpha.
bool WriteBmpRows(const CxImage& options, const CxRowSource& rows, std::FILE* file);
bool DecodeJpeg(const BYTE* data, size_t size, CxImage& img);
bool EncodeJpeg(const CxImage& img, std::vector<BYTE>& out);
// The same straight into an open file (no copy of the whole stream in memory).
bool EncodeJpegToFile(const CxImage& img, std::FILE* file);
// 24-bit rows into an open file, each row made as the encoder takes it, with
// the save options (quality, codec options, resolution) of `options`.
bool EncodeJpegRowsToFile(const CxImage& options, const CxRowSource& rows, std::FILE* file);
bool DecodePng(const BYTE* data, size_t size, CxImage& img);
bool EncodePng(const CxImage& img, std::vector<BYTE>& out);
bool DecodeGif(const BYTE* data, size_t size, CxImage& img);
bool EncodeGif(const CxImage& img, std::vector<BYTE>& out);
bool DecodeTiff(const BYTE* data, size_t size, CxImage& img);
bool EncodeTiff(const CxImage& img, std::vector<BYTE>& out);
bool DecodeIco(const BYTE* data, size_t size, CxImage& img);
bool EncodeIco(const CxImage& img, std::vector<BYTE>& out);
bool DecodeTga(const BYTE* data, size_t size, CxImage& img);
bool EncodeTga(const CxImage& img, std::vector<BYTE>& out);
bool DecodePcx(const BYTE* data, size_t size, CxImage& img);
bool EncodePcx(const CxImage& img, std::vector<BYTE>& out);
bool DecodeWbmp(const BYTE* data, size_t size, CxImage& img);
bool EncodeWbmp(const CxImage& img, std::vector<BYTE>& out);
bool DecodePnm(const BYTE* data, size_t size, CxImage& img);
bool EncodePnm(const CxImage& img, std::vector<BYTE>& out);
bool DecodeRas(const BYTE* data, size_t size, CxImage& img);
bool EncodeRas(const CxImage& img, std::vector<BYTE>& out);
bool DecodePgx(const BYTE* data, size_t size, CxImage& img);
bool EncodePgx(const CxImage& img, std::vector<BYTE>& out);
bool DecodeJ2k(const BYTE* data, size_t size, CxImage& img, bool codestream);
bool EncodeJ2k(const CxImage& img, std::vector<BYTE>& out, bool codestream);
bool DecodeWmf(const BYTE* data, size_t size, CxImage& img);
// The raster a metafile page of w x h pixels is drawn on, its shape kept: at
// most 4096 pixels a side, and at most kBlankPixelsPerByte pixels per byte of
// the file (any file gets 256 x 256 pixels).
void FitMetafileRaster(unsigned& w, unsigned& h, size_t fileBytes);

// Rows with a width and a height a file can describe.
bool RowsAreValid(const CxRowSource& rows);
// The part of CxImage::WriteFile that makes the bytes. EncodeBeforeFile
// encodes into data the types written from memory (nothing for those written
// into the file as they are made); WriteIntoFile then writes into the open
// file: data, or the pixels row by row. img carries the save options and takes
// the error text; rows, when given, are the pixels (else img's own).
bool EncodeBeforeFile(const CxImage& img, const CxRowSource* rows, int type, std::vector<BYTE>& data);
bool WriteIntoFile(const CxImage& img, const CxRowSource* rows, int type, const std::vector<BYTE>& data,
                   std::FILE* file);

// Reads a whole file (up to 1 GB); false with a message otherwise.
bool ReadWholeFile(const std::string& path, std::vector<BYTE>& data, std::string& error);

// Metafile rasteriser for EMF, installed by the Qt part of the kit (it needs an
// SVG renderer); without it EMF files are refused with a clear error.
using MetafileDecoder = bool (*)(const BYTE* data, size_t size, CxImage& img);
void SetEmfDecoder(MetafileDecoder decoder);
MetafileDecoder GetEmfDecoder();

}  // namespace cxcodec
