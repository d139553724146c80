/*
 * Fills the EXIF record from the start of a file with libexif. DecodeFile clears the record,
 * parses the bytes it read and gives up unless some directory holds an entry; then it copies the
 * fields through two helpers, one for text and one for numbers. A tag that is absent gives an
 * empty string or zero, so single gaps do not fail the decode.
 */
#include "workspace/document/ExifInfo.h"

#include <libexif/exif-data.h>

#include <QFile>

#include <memory>

namespace {
struct ExifDataFree {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

ExifEntry* find(ExifData* data, ExifTag tag) { return exif_data_get_entry(data, tag); }

QString text(ExifData* data, ExifTag tag) {
  ExifEntry* e = find(data, tag);
  if (!e) return {};
  char buf[256] = {};
  // One byte less than the buffer is offered, so the last zero stays and the text is terminated.
  exif_entry_get_value(e, buf, sizeof buf - 1);
  return QString::fromUtf8(buf).trimmed();
}

double number(ExifData* data, ExifTag tag) {
  ExifEntry* e = find(data, tag);
  // Values with several components yield their first one only; an entry without data counts as
  // zero.
  if (!e || e->components < 1 || !e->data) return 0.0;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  switch (e->format) {
    case EXIF_FORMAT_SHORT: return exif_get_short(e->data, order);
    case EXIF_FORMAT_LONG: return exif_get_long(e->data, order);
    case EXIF_FORMAT_SLONG: return exif_get_slong(e->data, order);
    case EXIF_FORMAT_RATIONAL: {
      const ExifRational r = exif_get_rational(e->data, order);
      // A zero denominator gives 0 instead of a division by zero; 1/125 gives 0.008.
      return r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0.0;
    }
    case EXIF_FORMAT_SRATIONAL: {
      const ExifSRational r = exif_get_srational(e->data, order);
      return r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0.0;
    }
    default: return 0.0;
  }
}
}  // namespace

bool CExifInfo::DecodeFile(const QString& path) {
  Clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The EXIF block sits in the first APP1 segment, within the first 64 KiB.
  const QByteArray head = file.read(128 * 1024);
  std::unique_ptr<ExifData, ExifDataFree> data(
      exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.constData()),
                              static_cast<unsigned int>(head.size())));
  if (!data) return false;
  bool any = false;
  // The parser can return a data object with no entries at all, so a non-null result does not yet
  // prove an EXIF block.
  for (int i = 0; i < EXIF_IFD_COUNT; ++i) any = any || data->ifd[i]->count > 0;
  if (!any) return false;
  ExifData* d = data.get();
  valid = true;
  cameraMake = text(d, EXIF_TAG_MAKE);
  cameraModel = text(d, EXIF_TAG_MODEL);
  dateTime = text(d, EXIF_TAG_DATE_TIME_ORIGINAL);
  if (dateTime.isEmpty()) dateTime = text(d, EXIF_TAG_DATE_TIME);
  comments = text(d, EXIF_TAG_USER_COMMENT);
  width = static_cast<int>(number(d, EXIF_TAG_PIXEL_X_DIMENSION));
  height = static_cast<int>(number(d, EXIF_TAG_PIXEL_Y_DIMENSION));
  orientation = static_cast<int>(number(d, EXIF_TAG_ORIENTATION));
  exposureTime = static_cast<float>(number(d, EXIF_TAG_EXPOSURE_TIME));
  apertureFNumber = static_cast<float>(number(d, EXIF_TAG_FNUMBER));
  focalLength = static_cast<float>(number(d, EXIF_TAG_FOCAL_LENGTH));
  isoEquivalent = static_cast<int>(number(d, EXIF_TAG_ISO_SPEED_RATINGS));
  // Bit 0 tells whether the flash fired; the higher bits hold mode and return details, so 25 gives
  // 1 and 24 gives 0.
  flashUsed = static_cast<int>(number(d, EXIF_TAG_FLASH)) & 1;
  return true;
}
