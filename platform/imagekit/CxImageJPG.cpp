// EXIF of JPEG files: libexif for the Exif record, our own scan of the frame
// and comment markers.
#include "imagekit/CxImageJPG.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <libexif/exif-data.h>

#include "imagekit/CodecUtil.h"

namespace {

// Reads a JPEG held in memory and fills m_exifinfo with camera, exposure and size details.
// DecodeExif first walks the markers before the scan data, taking frame size and comment directly
// and noting where the Exif record lies. That record then goes to libexif, and Rational, Integer
// and Text turn its entries into plain values, with a fallback for absent ones. Results gather in
// a local CxExifInfo that is stored only at the end, so a failed decode leaves the member in its
// default state.
struct ExifDataDeleter {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

ExifEntry* Find(ExifData* d, ExifTag tag) { return exif_data_get_entry(d, tag); }

// The value of a rational entry, unsigned ones read as unsigned (0xFFFFFFFF is
// 4294967295, not -1); a zero denominator gives 0.
double Rational(ExifData* d, ExifTag tag, bool* found = nullptr) {
  ExifEntry* e = Find(d, tag);
  // Cleared before the checks so that each early return reports "not found". An entry with a zero
  // denominator still counts as found, although its value is 0.
  if (found) *found = false;
  if (!e || e->components < 1 || !e->data) return 0;
  const ExifByteOrder order = exif_data_get_byte_order(d);
  if (e->format == EXIF_FORMAT_RATIONAL && e->size >= 8) {
    const ExifRational r = exif_get_rational(e->data, order);
    if (found) *found = true;
    return r.denominator ? double(r.numerator) / double(r.denominator) : 0.0;
  }
  if (e->format == EXIF_FORMAT_SRATIONAL && e->size >= 8) {
    const ExifSRational r = exif_get_srational(e->data, order);
    if (found) *found = true;
    return r.denominator ? double(r.numerator) / double(r.denominator) : 0.0;
  }
  return 0;
}

// The subject distance in metres; a numerator of 0xFFFFFFFF is infinity, given as -1.
double SubjectDistance(ExifData* d) {
  // Tested on the raw numerator, because after the division 0xFFFFFFFF/1 would pass for a distance
  // of 4294967295 metres.
  ExifEntry* e = Find(d, EXIF_TAG_SUBJECT_DISTANCE);
  if (e && e->format == EXIF_FORMAT_RATIONAL && e->components >= 1 && e->data && e->size >= 8 &&
      exif_get_rational(e->data, exif_data_get_byte_order(d)).numerator == 0xFFFFFFFFu)
    return -1.0;
  return Rational(d, EXIF_TAG_SUBJECT_DISTANCE);
}

// Reads the first component in whichever numeric format the file used. An absent entry, too few
// bytes or another format gives the caller's missing value; rationals are truncated towards zero,
// so 5/2 gives 2.
long Integer(ExifData* d, ExifTag tag, long missing = 0) {
  ExifEntry* e = Find(d, tag);
  if (!e || e->components < 1 || !e->data) return missing;
  const ExifByteOrder order = exif_data_get_byte_order(d);
  switch (e->format) {
    case EXIF_FORMAT_SHORT: return e->size >= 2 ? exif_get_short(e->data, order) : missing;
    case EXIF_FORMAT_SSHORT: return e->size >= 2 ? exif_get_sshort(e->data, order) : missing;
    case EXIF_FORMAT_LONG: return e->size >= 4 ? long(exif_get_long(e->data, order)) : missing;
    case EXIF_FORMAT_SLONG: return e->size >= 4 ? exif_get_slong(e->data, order) : missing;
    case EXIF_FORMAT_BYTE: return e->size >= 1 ? e->data[0] : missing;
    case EXIF_FORMAT_RATIONAL:
    case EXIF_FORMAT_SRATIONAL: return long(Rational(d, tag));
    default: return missing;
  }
}

// An integer field of CxExifInfo: values beyond int (an unsigned LONG above
// 2^31 - 1) are held at the ends of its range rather than wrapped.
int IntField(ExifData* d, ExifTag tag) {
  return int(std::clamp<long>(Integer(d, tag), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string Text(ExifData* d, ExifTag tag) {
  ExifEntry* e = Find(d, tag);
  if (!e || !e->data || e->size == 0) return {};
  // Built from pointer and size because the stored text may lack a terminator. Trailing NULs and
  // spaces are trimmed, then the rest is cut at its first NUL.
  std::string s(reinterpret_cast<const char*>(e->data), e->size);
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

// Factor of a resolution unit: resolution / factor is per inch.
float UnitFactor(long unit) { return unit == 3 ? 1.0f / 2.54f : 1.0f; }
// Millimetres per focal-plane unit.
float FocalPlaneMillimetres(long unit) {
  switch (unit) {
    case 1: return 25.4f;  // no unit: taken as inches, as cameras mean it
    case 2: return 25.4f;
    case 3: return 10.0f;
    case 4: return 1.0f;
    case 5: return 0.001f;
    // An unknown unit gives 0, which later makes CCDWidth 0 as well.
    default: return 0.0f;
  }
}

}  // namespace

bool CxImageJPG::DecodeExif(const std::string& path) {
  // Reset here too, since a failed read returns before the other overload is reached.
  m_exifinfo = CxExifInfo{};
  std::vector<BYTE> data;
  std::string error;
  if (!cxcodec::ReadWholeFile(path, data, error)) return false;
  return DecodeExif(data.data(), data.size());
}

bool CxImageJPG::DecodeExif(const BYTE* data, size_t size) {
  m_exifinfo = CxExifInfo{};
  cxcodec::Reader r(data, size);
  if (r.u8() != 0xFF || r.u8() != 0xD8) return false;
  CxExifInfo info;
  const BYTE* app1 = nullptr;
  size_t app1Size = 0;
  // Markers up to the start of scan: each FF xx with a 16-bit length.
  while (r.ok() && r.left() >= 4) {
    BYTE m = r.u8();
    if (m != 0xFF) break;
    BYTE kind = r.u8();
    while (kind == 0xFF && r.left()) kind = r.u8();  // fill bytes
    if (kind == 0xD9 || kind == 0xDA) break;
    // These markers stand alone; reading a length after them would swallow the start of the next
    // marker.
    if (kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) continue;  // no length
    const WORD len = r.u16be();
    // The length counts its own two bytes, so 16 means 14 bytes of body. The bounds check must
    // come before body is used, as it points straight into the caller's buffer.
    if (!r.ok() || len < 2 || !r.has(len - 2u)) break;
    const BYTE* body = r.here();
    const size_t n = len - 2u;
    // APP1 segments also carry other data such as XMP, so the signature decides, and the first
    // match wins.
    if (kind == 0xE1 && !app1 && n >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
      app1 = body;
      app1Size = n;
    } else if (kind == 0xFE && info.Comments.empty()) {
      info.Comments.assign(reinterpret_cast<const char*>(body), n);
      const size_t nul = info.Comments.find('\0');
      if (nul != std::string::npos) info.Comments.resize(nul);
    } else if (kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC && n >= 6) {
      // C4, C8 and CC lie in the same range but are not frame headers. In the body, byte 0 is the
      // sample precision, then come height and width, high byte first: 04 38 gives 1080.
      info.Process = kind;
      info.Height = (body[1] << 8) | body[2];
      info.Width = (body[3] << 8) | body[4];
      info.IsColor = body[5] == 3 ? 1 : 0;
    }
    r.skip(n);
  }
  if (!app1) return false;  // no Exif record: everything stays zero

  std::unique_ptr<ExifData, ExifDataDeleter> ed(exif_data_new());
  if (!ed) return false;
  // Must precede the load: with this option on, libexif adds and converts entries to suit the
  // specification, and the fallbacks for missing tags below would not see what the file really
  // holds.
  exif_data_unset_option(ed.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // The "Exif" signature stays in front of the data because libexif expects it there.
  exif_data_load_data(ed.get(), app1, unsigned(std::min<size_t>(app1Size, 0xFFFF)));
  ExifData* d = ed.get();
  info.IsExif = true;
  info.CameraMake = Text(d, EXIF_TAG_MAKE);
  info.CameraModel = Text(d, EXIF_TAG_MODEL);
  info.DateTime = Text(d, EXIF_TAG_DATE_TIME_ORIGINAL);
  if (info.DateTime.empty()) info.DateTime = Text(d, EXIF_TAG_DATE_TIME);
  info.Version = Text(d, EXIF_TAG_EXIF_VERSION);
  info.Orientation = IntField(d, EXIF_TAG_ORIENTATION);
  info.ResolutionUnit = UnitFactor(Integer(d, EXIF_TAG_RESOLUTION_UNIT, 2));
  info.Xresolution = float(Rational(d, EXIF_TAG_X_RESOLUTION));
  info.Yresolution = float(Rational(d, EXIF_TAG_Y_RESOLUTION));
  const long flash = Integer(d, EXIF_TAG_FLASH, -1);
  // Bit 0 tells whether the flash fired: 25 gives 1, 24 gives 0, and a missing tag stays -1.
  info.FlashUsed = flash < 0 ? -1 : (flash & 1);
  info.FocalLength = float(Rational(d, EXIF_TAG_FOCAL_LENGTH));
  info.ExposureTime = float(Rational(d, EXIF_TAG_EXPOSURE_TIME));
  bool haveF = false;
  info.ApertureFNumber = float(Rational(d, EXIF_TAG_FNUMBER, &haveF));
  // The aperture value is a base-2 logarithmic scale, F = 2^(av/2), so 4 gives f/4.
  if (!haveF || info.ApertureFNumber <= 0) {
    const double av = Rational(d, EXIF_TAG_APERTURE_VALUE);
    if (av > 0) info.ApertureFNumber = float(std::exp(av * std::log(2.0) * 0.5));
  }
  info.Distance = float(SubjectDistance(d));
  info.ExposureBias = float(Rational(d, EXIF_TAG_EXPOSURE_BIAS_VALUE));
  info.Brightness = float(Rational(d, EXIF_TAG_BRIGHTNESS_VALUE));
  info.Whitebalance = IntField(d, EXIF_TAG_LIGHT_SOURCE);
  info.MeteringMode = IntField(d, EXIF_TAG_METERING_MODE);
  info.ExposureProgram = IntField(d, EXIF_TAG_EXPOSURE_PROGRAM);
  info.ISOequivalent = IntField(d, EXIF_TAG_ISO_SPEED_RATINGS);
  info.CompressionLevel = IntField(d, EXIF_TAG_COMPRESSED_BITS_PER_PIXEL);
  info.FocalplaneXRes = float(Rational(d, EXIF_TAG_FOCAL_PLANE_X_RESOLUTION));
  info.FocalplaneYRes = float(Rational(d, EXIF_TAG_FOCAL_PLANE_Y_RESOLUTION));
  info.FocalplaneUnits = FocalPlaneMillimetres(Integer(d, EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT, 2));
  // Sensor width: the picture's width in pixels at the focal-plane resolution.
  long exifWidth = Integer(d, EXIF_TAG_PIXEL_X_DIMENSION);
  // Falls back to the frame header's width. With 6000 pixels, centimetre units (10 mm) and 2500
  // pixels per unit, the sensor width is 6000 * 10 / 2500 = 24 mm.
  if (exifWidth <= 0) exifWidth = info.Width;
  if (info.FocalplaneXRes > 0 && exifWidth > 0)
    info.CCDWidth = float(double(exifWidth) * info.FocalplaneUnits / info.FocalplaneXRes);
  m_exifinfo = info;
  return true;
}
