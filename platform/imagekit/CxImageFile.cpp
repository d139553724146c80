// Loading and saving: type detection, dispatch to the codecs, files and memory.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "imagekit/CodecUtil.h"
#include "imagekit/CxImage.h"
#include "imagekit/FilePlacement.h"

namespace {
// Encoded files above this size are refused before reading (no photo comes near).
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;

// Lets FilePtr close the file on every way out of ReadWholeFile, the early error returns included.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool StartsWith(const BYTE* d, size_t n, const char* magic, size_t m) {
  // The length is tested first, so memcmp never reads past the data. The magic's length is passed
  // in because some signatures contain zero bytes, where strlen would stop short.
  return n >= m && std::memcmp(d, magic, m) == 0;
}

// Stays null until SetEmfDecoder is called; InstallQtImageCodecs does so with DecodeEmf, and must
// therefore run before an EMF is to be drawn by it.
cxcodec::MetafileDecoder g_emfDecoder = nullptr;

}  // namespace

namespace cxcodec {
// Returns the file's whole content in data, or false with a text in error. After a failure data
// must not be used, as it may already be resized or partly filled.
bool ReadWholeFile(const std::string& path, std::vector<BYTE>& data, std::string& error) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    error = "Cannot open the file";
    return false;
  }
  std::error_code ec;
  // The error_code form reports failure through ec instead of throwing.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) {
    error = "The file is empty or cannot be read";
    return false;
  }
  // Tested before the buffer is sized, so an oversized file costs no memory.
  if (size > kMaxFileBytes) {
    error = "The file is too large";
    return false;
  }
  try {
    data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    error = "Not enough memory to read the file";
    return false;
  }
  // A file that shrank after its size was taken gives a short count and is refused rather than
  // returned with a tail of zeros.
  if (std::fread(data.data(), 1, data.size(), f.get()) != data.size()) {
    error = "Cannot read the file";
    return false;
  }
  return true;
}

void SetEmfDecoder(MetafileDecoder decoder) { g_emfDecoder = decoder; }
MetafileDecoder GetEmfDecoder() { return g_emfDecoder; }
}  // namespace cxcodec

// Goes from clear signatures to weak guesses, and the order matters: an icon starting 00 00 01 00
// 01 00 would also pass the WBMP test at the end, which asks only for two zero bytes.
int CxImage::DetectType(const BYTE* d, size_t n) {
  // The tests below that read d[0] and d[1] without a length check of their own depend on these
  // two bytes.
  if (!d || n < 2) return CXIMAGE_TYPE_UNKNOWN;
  if (StartsWith(d, n, "\xFF\xD8\xFF", 3)) return CXIMAGE_TYPE_JPG;
  if (StartsWith(d, n, "\x89PNG\r\n\x1A\n", 8)) return CXIMAGE_TYPE_PNG;
  if (StartsWith(d, n, "GIF87a", 6) || StartsWith(d, n, "GIF89a", 6)) return CXIMAGE_TYPE_GIF;
  // Two letters alone are a weak sign, so a minimum length is asked for as well.
  if (StartsWith(d, n, "BM", 2) && n >= 18) return CXIMAGE_TYPE_BMP;
  if (StartsWith(d, n, "II*\0", 4) || StartsWith(d, n, "MM\0*", 4)) return CXIMAGE_TYPE_TIF;
  if (StartsWith(d, n, "\0\0\0\x0CjP  \r\n\x87\n", 12)) return CXIMAGE_TYPE_JP2;
  if (StartsWith(d, n, "\xFF\x4F\xFF\x51", 4)) return CXIMAGE_TYPE_JPC;
  if (StartsWith(d, n, "\xD7\xCD\xC6\x9A", 4)) return CXIMAGE_TYPE_WMF;  // placeable WMF
  // An EMF opens with record type 1 as a little-endian 32-bit number and has its signature at byte
  // 40, hence at least 44 bytes.
  if (n >= 44 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0 && std::memcmp(d + 40, " EMF", 4) == 0)
    return CXIMAGE_TYPE_WMF;
  // A WMF without the placeable header is known by its type, 1 or 2, and its header size of 9
  // words.
  if (n >= 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0) return CXIMAGE_TYPE_WMF;
  if (StartsWith(d, n, "\x59\xA6\x6A\x95", 4)) return CXIMAGE_TYPE_RAS;
  if (StartsWith(d, n, "PG", 2) && n > 3 && (d[2] == ' ' || d[2] == '\t')) return CXIMAGE_TYPE_PGX;
  if (d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return CXIMAGE_TYPE_PNM;
  // Type 1 is an icon, 2 a cursor, and the picture count must not be 0. A true-colour TGA starting
  // 00 00 02 00 00 00 fails on that count and goes on to the TGA test.
  if (n >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0 && (d[4] | d[5]) != 0)
    return CXIMAGE_TYPE_ICO;
  if (d[0] == 0x0A && n >= 128 && d[1] <= 5 && d[2] <= 1) return CXIMAGE_TYPE_PCX;
  // TGA has no signature: a plausible header (colour map type 0/1, known image type).
  if (n >= 18 && d[1] <= 1 && (d[2] == 1 || d[2] == 2 || d[2] == 3 || d[2] == 9 || d[2] == 10 || d[2] == 11) &&
      (d[16] == 8 || d[16] == 15 || d[16] == 16 || d[16] == 24 || d[16] == 32))
    return CXIMAGE_TYPE_TGA;
  // WBMP: type 0, fixed header 0, then two multi-byte integers.
  if (n >= 4 && d[0] == 0 && d[1] == 0) return CXIMAGE_TYPE_WBMP;
  return CXIMAGE_TYPE_UNKNOWN;
}

bool CxImage::IsTypeReadable(int type) { return type > 0 && type < CXIMAGE_TYPE_COUNT; }

bool CxImage::IsTypeWritable(int type) {
  // Metafiles can be read but not written; Encode has no case for them.
  return type > 0 && type < CXIMAGE_TYPE_COUNT && type != CXIMAGE_TYPE_WMF;
}

// A type given by the caller is used without looking at the data; only CXIMAGE_TYPE_UNKNOWN starts
// detection. On failure this picture is left empty with an error text, so a caller who still needs
// the old one must keep a copy.
bool CxImage::Decode(const BYTE* data, size_t size, int type) {
  if (!data || size == 0) {
    Destroy();
    return Fail("CxImage::Decode : no data");
  }
  if (type == CXIMAGE_TYPE_UNKNOWN) type = DetectType(data, size);
  if (type == CXIMAGE_TYPE_UNKNOWN) {
    Destroy();
    return Fail("Unknown or unsupported image format");
  }
  if (!IsTypeReadable(type)) {
    Destroy();
    return Fail("CxImage::Decode : unknown image type");
  }
  // Decode into a fresh picture that carries our options and frame number; only
  // a complete result replaces this picture.
  CxImage out;
  out.CopyAttributes(*this);
  out.m_type = type;
  // The transparent index, frame count and error text belong to the old picture and must not pass
  // as results of this decoding.
  out.m_transIndex = -1;
  out.m_numFrames = 0;
  out.m_lastError.clear();
  bool ok = false;
  try {
    switch (type) {
      case CXIMAGE_TYPE_BMP: ok = cxcodec::DecodeBmp(data, size, out); break;
      case CXIMAGE_TYPE_GIF: ok = cxcodec::DecodeGif(data, size, out); break;
      case CXIMAGE_TYPE_JPG: ok = cxcodec::DecodeJpeg(data, size, out); break;
      case CXIMAGE_TYPE_PNG: ok = cxcodec::DecodePng(data, size, out); break;
      case CXIMAGE_TYPE_ICO: ok = cxcodec::DecodeIco(data, size, out); break;
      case CXIMAGE_TYPE_TIF: ok = cxcodec::DecodeTiff(data, size, out); break;
      case CXIMAGE_TYPE_TGA: ok = cxcodec::DecodeTga(data, size, out); break;
      case CXIMAGE_TYPE_PCX: ok = cxcodec::DecodePcx(data, size, out); break;
      case CXIMAGE_TYPE_WBMP: ok = cxcodec::DecodeWbmp(data, size, out); break;
      case CXIMAGE_TYPE_WMF: ok = cxcodec::DecodeWmf(data, size, out); break;
      case CXIMAGE_TYPE_JP2: ok = cxcodec::DecodeJ2k(data, size, out, false); break;
      case CXIMAGE_TYPE_JPC: ok = cxcodec::DecodeJ2k(data, size, out, true); break;
      case CXIMAGE_TYPE_PGX: ok = cxcodec::DecodePgx(data, size, out); break;
      case CXIMAGE_TYPE_PNM: ok = cxcodec::DecodePnm(data, size, out); break;
      case CXIMAGE_TYPE_RAS: ok = cxcodec::DecodeRas(data, size, out); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    out.m_lastError = "Not enough memory to decode the picture";
    ok = false;
  }
  // A codec that reports success but leaves no valid picture is treated as failed too.
  if (!ok || !out.IsValid()) {
    Destroy();
    // The frame count the codec set before failing is kept, so the caller can still read it.
    m_numFrames = out.m_numFrames;
    return Fail(out.m_lastError.empty() ? "Cannot decode the picture" : out.m_lastError.c_str());
  }
  out.m_type = type;
  out.m_lastError.clear();
  // The requested frame number is set again in case the codec changed it. After the swap, out
  // holds the old picture and frees it on return.
  out.m_frame = m_frame;
  Swap(out);
  return true;
}

bool CxImage::Load(const std::string& path, int type) {
  std::vector<BYTE> data;
  std::string error;
  if (!cxcodec::ReadWholeFile(path, data, error)) {
    // A file that cannot be read empties the picture, just as a failed Decode does.
    Destroy();
    return Fail(error.c_str());
  }
  return Decode(data.data(), data.size(), type);
}

// Encodes into memory. The buffer is cleared at the start and again on failure, so the caller
// never gets part of a file.
bool CxImage::Encode(std::vector<BYTE>& out, int type) const {
  out.clear();
  if (!IsValid()) return Fail("CxImage::Encode : invalid picture");
  if (!IsTypeWritable(type)) return Fail("CxImage::Encode : this picture type cannot be written");
  CxImage& self = const_cast<CxImage&>(*this);  // only the last-error text changes
  bool ok = false;
  try {
    switch (type) {
      case CXIMAGE_TYPE_BMP: ok = cxcodec::EncodeBmp(*this, out); break;
      case CXIMAGE_TYPE_GIF: ok = cxcodec::EncodeGif(*this, out); break;
      case CXIMAGE_TYPE_JPG: ok = cxcodec::EncodeJpeg(*this, out); break;
      case CXIMAGE_TYPE_PNG: ok = cxcodec::EncodePng(*this, out); break;
      case CXIMAGE_TYPE_ICO: ok = cxcodec::EncodeIco(*this, out); break;
      case CXIMAGE_TYPE_TIF: ok = cxcodec::EncodeTiff(*this, out); break;
      case CXIMAGE_TYPE_TGA: ok = cxcodec::EncodeTga(*this, out); break;
      case CXIMAGE_TYPE_PCX: ok = cxcodec::EncodePcx(*this, out); break;
      case CXIMAGE_TYPE_WBMP: ok = cxcodec::EncodeWbmp(*this, out); break;
      case CXIMAGE_TYPE_JP2: ok = cxcodec::EncodeJ2k(*this, out, false); break;
      case CXIMAGE_TYPE_JPC: ok = cxcodec::EncodeJ2k(*this, out, true); break;
      case CXIMAGE_TYPE_PGX: ok = cxcodec::EncodePgx(*this, out); break;
      case CXIMAGE_TYPE_PNM: ok = cxcodec::EncodePnm(*this, out); break;
      case CXIMAGE_TYPE_RAS: ok = cxcodec::EncodeRas(*this, out); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    self.m_lastError = "Not enough memory to encode the picture";
    ok = false;
  }
  if (!ok) {
    out.clear();
    // A text set by the codec or by the memory handler above is more exact and is kept; the
    // general one only fills a gap.
    if (m_lastError.empty()) m_lastError = "Cannot encode the picture";
    return false;
  }
  m_lastError.clear();
  return true;
}

bool CxImage::Save(const std::string& path, int type) const {
  // The one name is offered for try 1 and an empty string for later tries; replace is true, so an
  // existing file is overwritten.
  return WriteFile([&path](int n) { return n == 1 ? path : std::string(); }, type, true, nullptr);
}

// Writes under a name that is still free instead of replacing a file. The function supplies the
// name for each try number, and saved receives the one used.
bool CxImage::SaveNew(const std::function<std::string(int)>& name, int type, std::string* saved) const {
  return WriteFile(name, type, false, saved);
}

// Common end of Save and SaveNew. The pixels come from rows when given, otherwise from this
// picture, which need not be valid in the first case.
bool CxImage::WriteFile(const std::function<std::string(int)>& name, int type, bool replace,
                        std::string* saved, const CxRowSource* rows) const {
  const std::string first = name(1);
  // An empty first name means there is no target, reported with the text for a path that does not
  // exist.
  if (first.empty()) return Fail(pel::CannotCreateText(first, ENOENT).c_str());
  if (rows ? !cxcodec::RowsAreValid(*rows) : !IsValid()) return Fail("CxImage::Encode : invalid picture");
  if (!IsTypeWritable(type)) return Fail("CxImage::Encode : this picture type cannot be written");
  // JPEG and true-colour BMP go straight into the file; the other codecs
  // encode into memory first.
  std::vector<BYTE> data;
  // Runs before any file is created, so an encoding error at this stage leaves the disk untouched.
  if (!cxcodec::EncodeBeforeFile(*this, rows, type, data)) return false;
  m_lastError.clear();
  const pel::FileWriter write = [&](std::FILE* file) {
    return cxcodec::WriteIntoFile(*this, rows, type, data, file);
  };
  // A temporary file of its own beside the target, synced and renamed into
  // place: a failed save never leaves a half-written picture in place of a good
  // one, and two saves into one folder never write into one temporary file.
  std::string error;
  switch (replace ? pel::ReplaceFile(first, write, error) : pel::CreateNewFile(name, write, saved, error)) {
    case pel::Placed::Done:
      // In the other mode CreateNewFile is given saved itself, since only it knows which name was
      // free.
      if (replace && saved) *saved = first;
      m_lastError.clear();
      return true;
    case pel::Placed::WriterFailed:
      // The file was reachable but the encoder gave up, so its own text is reported rather than
      // the one in error.
      if (m_lastError.empty()) m_lastError = "Cannot encode the picture";
      return false;
    case pel::Placed::AllNamesTaken: return Fail(kFileExistsError);
    case pel::Placed::Failed: break;
  }
  return Fail(error.c_str());
}
