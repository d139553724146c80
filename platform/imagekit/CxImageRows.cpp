// Pictures handed over row by row (RowSource.h), and the part of saving that
// makes a file's bytes: encoded in memory first, or written into the open
// file row by row.
#include <cstdio>
#include <new>

#include "imagekit/CodecUtil.h"
#include "imagekit/RowSource.h"

const BYTE* CxImageRows::GetRow(DWORD y, BYTE* buffer) const {
  if (!m_picture.IsValid() || y >= m_picture.GetHeight()) return nullptr;
  if (m_picture.GetBpp() == 24) return m_picture.GetBits(y);
  const DWORD w = m_picture.GetWidth();
  for (DWORD x = 0; x < w; ++x) {
    const RGBQUAD c = m_picture.GetPixelColor(long(x), long(y), false);
    buffer[3 * x] = c.rgbBlue;
    buffer[3 * x + 1] = c.rgbGreen;
    buffer[3 * x + 2] = c.rgbRed;
  }
  return buffer;
}

bool CxRowSource::Save(const std::string& path, int type) const {
  if (const CxImage* picture = GetPicture()) return picture->Save(path, type);
  return GetAttributes().WriteFile([&path](int n) { return n == 1 ? path : std::string(); }, type, true, nullptr,
                                   this);
}

bool CxRowSource::SaveNew(const std::function<std::string(int)>& name, int type, std::string* saved) const {
  if (const CxImage* picture = GetPicture()) return picture->SaveNew(name, type, saved);
  return GetAttributes().WriteFile(name, type, false, saved, this);
}

namespace cxcodec {
namespace {

// BMP files of 24-bit pictures without alpha are written row by row from the
// picture itself (no copy of the whole file in memory).
bool WritesOwnRowsAsBmp(const CxImage& img) { return img.GetBpp() == 24 && !img.AlphaIsValid(); }

// The rows gathered into a 24-bit picture with img's save options, for the
// codecs that encode a whole picture.
bool GatherRows(const CxImage& img, const CxRowSource& rows, CxImage& out) {
  const DWORD w = rows.GetWidth(), h = rows.GetHeight();
  out.SetJpegQuality(img.GetJpegQuality());
  out.SetXDPI(img.GetXDPI());
  out.SetYDPI(img.GetYDPI());
  for (int type = 1; type < CXIMAGE_TYPE_COUNT; ++type) out.SetCodecOption(img.GetCodecOption(type), type);
  if (!out.Create(w, h, 24)) return Fail(const_cast<CxImage&>(img), out.GetLastError());
  std::vector<BYTE> line(rows.RowBufferBytes());
  for (DWORD y = 0; y < h; ++y) {
    const BYTE* row = rows.GetRow(y, line.data());
    if (!row) return Fail(const_cast<CxImage&>(img), "The picture's rows cannot be made");
    std::memcpy(out.GetBits(y), row, size_t(w) * 3);
  }
  return true;
}

}  // namespace

bool RowsAreValid(const CxRowSource& rows) {
  const DWORD w = rows.GetWidth(), h = rows.GetHeight();
  return w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF;
}

bool EncodeBeforeFile(const CxImage& img, const CxRowSource* rows, int type, std::vector<BYTE>& data) {
  if (type == CXIMAGE_TYPE_JPG) return true;
  if (type == CXIMAGE_TYPE_BMP && (rows || WritesOwnRowsAsBmp(img))) return true;
  if (!rows) return img.Encode(data, type);
  CxImage whole;
  try {
    if (!GatherRows(img, *rows, whole)) return false;
  } catch (const std::bad_alloc&) {
    return Fail(const_cast<CxImage&>(img), "Not enough memory to encode the picture");
  }
  if (whole.Encode(data, type)) return true;
  return Fail(const_cast<CxImage&>(img), whole.GetLastError());
}

bool WriteIntoFile(const CxImage& img, const CxRowSource* rows, int type, const std::vector<BYTE>& data,
                   std::FILE* file) {
  CxImage& errImg = const_cast<CxImage&>(img);  // only the error text is written
  const CxImageRows own(img);
  errImg.SetLastError({});
  bool wrote = false;
  try {
    if (type == CXIMAGE_TYPE_JPG) {
      wrote = rows ? EncodeJpegRowsToFile(img, *rows, file) : EncodeJpegToFile(img, file);
    } else if (type == CXIMAGE_TYPE_BMP && (rows || WritesOwnRowsAsBmp(img))) {
      wrote = WriteBmpRows(img, rows ? *rows : own, file);
    } else {
      wrote = std::fwrite(data.data(), 1, data.size(), file) == data.size();
      if (!wrote) errImg.SetLastError("Cannot write the file");
    }
  } catch (const std::bad_alloc&) {
    errImg.SetLastError("Not enough memory to encode the picture");
  }
  if (!wrote && img.GetLastError().empty()) errImg.SetLastError("Cannot write the file");
  return wrote;
}

}  // namespace cxcodec
