// Formats whose codecs are still to come: refused with a clear error.
#include "CodecUtil.h"

namespace cxcodec {
// Defines a decoder and encoder pair that ignore the data and return what Fail returns. Text must
// be a string literal, since it is joined to the message by literal concatenation.
#define CX_PENDING(Name, Text)                                                                 \
  bool Decode##Name(const BYTE*, size_t, CxImage& img) { return Fail(img, Text ": format not supported yet"); } \
  bool Encode##Name(const CxImage& img, std::vector<BYTE>&) {                                  \
    return Fail(const_cast<CxImage&>(img), Text ": format not supported yet");                 \
  }
CX_PENDING(Gif, "GIF")
CX_PENDING(Tiff, "TIFF")
CX_PENDING(Ico, "ICO")
CX_PENDING(Tga, "TGA")
CX_PENDING(Pcx, "PCX")
CX_PENDING(Wbmp, "WBMP")
CX_PENDING(Pnm, "PNM")
CX_PENDING(Ras, "RAS")
CX_PENDING(Pgx, "PGX")
bool DecodeJ2k(const BYTE*, size_t, CxImage& img, bool) { return Fail(img, "JPEG-2000: format not supported yet"); }
// Written out because the macro's signatures lack the last bool parameter.
bool EncodeJ2k(const CxImage& img, std::vector<BYTE>&, bool) {
  return Fail(const_cast<CxImage&>(img), "JPEG-2000: format not supported yet");
}
// Only a decoder is defined here, whereas the macro would add an encoder too.
bool DecodeWmf(const BYTE*, size_t, CxImage& img) { return Fail(img, "WMF: format not supported yet"); }
}  // namespace cxcodec
