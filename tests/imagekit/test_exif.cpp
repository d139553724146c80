// EXIF records of JPEG files: fields the program shows, and files without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include <libexif/exif-data.h>

#include "imagekit/CxImageJPG.h"
#include "tests/imagekit/TestPictures.h"

namespace {

// Builds an Exif record with libexif and puts it after the JPEG's SOI marker.
class ExifWriter {
 public:
  // The byte order is set while the record is still empty. It has to match the order used by the
  // setters below, because libexif stores entry data as raw bytes and writes the record's header
  // from this setting.
  ExifWriter() : ed_(exif_data_new()) { exif_data_set_byte_order(ed_, EXIF_BYTE_ORDER_INTEL); }
  ~ExifWriter() { exif_data_unref(ed_); }
  // The component count includes the terminating NUL, as Exif text requires, so "SC-100" takes 7
  // bytes.
  void Ascii(ExifIfd ifd, ExifTag tag, const char* text) {
    ExifEntry* e = New(ifd, tag, EXIF_FORMAT_ASCII, std::strlen(text) + 1);
    std::memcpy(e->data, text, std::strlen(text) + 1);
  }
  void Short(ExifIfd ifd, ExifTag tag, ExifShort v) {
    exif_set_short(New(ifd, tag, EXIF_FORMAT_SHORT, 1)->data, EXIF_BYTE_ORDER_INTEL, v);
  }
  void Long(ExifIfd ifd, ExifTag tag, ExifLong v) {
    exif_set_long(New(ifd, tag, EXIF_FORMAT_LONG, 1)->data, EXIF_BYTE_ORDER_INTEL, v);
  }
  void Ratio(ExifIfd ifd, ExifTag tag, ExifLong num, ExifLong den) {
    // A rational is two 32-bit numbers, numerator first. A denominator of 0 is stored as given,
    // which lets a test write a fraction without a value.
    exif_set_rational(New(ifd, tag, EXIF_FORMAT_RATIONAL, 1)->data, EXIF_BYTE_ORDER_INTEL, ExifRational{num, den});
  }
  // Copies exactly n bytes and adds no terminator: "0220" with n = 4 is stored as four characters.
  void Undefined(ExifIfd ifd, ExifTag tag, const char* bytes, size_t n) {
    std::memcpy(New(ifd, tag, EXIF_FORMAT_UNDEFINED, n)->data, bytes, n);
  }
  // Returns the JPEG with the record as an APP1 segment (FF E1) between its first two bytes and
  // the rest. The input must start with the two-byte SOI marker.
  std::vector<BYTE> Into(const std::vector<BYTE>& jpeg) {
    unsigned char* buf = nullptr;
    unsigned int len = 0;
    // libexif allocates the buffer and hands it over; its contents already begin with the "Exif"
    // identifier that an APP1 segment needs.
    exif_data_save_data(ed_, &buf, &len);
    std::vector<BYTE> out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    // The segment length is big-endian even though the record inside is little-endian. It counts
    // its own two bytes but not the marker: a 300-byte record gives 302, stored as 01 2E. The
    // field has 16 bits, so the record may have at most 65533 bytes.
    out.push_back(BYTE((len + 2) >> 8));
    out.push_back(BYTE((len + 2) & 0xFF));
    out.insert(out.end(), buf, buf + len);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    std::free(buf);
    return out;
  }

 private:
  // Adds a zero-filled entry to the given IFD and returns it for the caller to fill. The pointer
  // is borrowed: the caller must not release it.
  ExifEntry* New(ExifIfd ifd, ExifTag tag, ExifFormat format, size_t components) {
    ExifEntry* e = exif_entry_new();
    e->tag = tag;
    e->format = format;
    e->components = components;
    // The size follows from the format: one rational takes 8 bytes, one short 2, and text one byte
    // per character.
    e->size = unsigned(exif_format_get_size(format) * components);
    e->data = static_cast<unsigned char*>(std::calloc(e->size, 1));
    exif_content_add_entry(ed_->ifd[ifd], e);
    // The IFD took its own reference when the entry was added, so dropping this one leaves the
    // entry alive until the destructor releases the record.
    exif_entry_unref(e);
    return e;
  }
  ExifData* ed_;
};

// Encodes a 64 x 48 picture. The tests rely on that size and on the result having no Exif record
// of its own.
std::vector<BYTE> PlainJpeg(bool progressive) {
  CxImage img = testpics::Smooth(64, 48);
  img.SetCodecOption(progressive ? CXIMAGE_JPEG_PROGRESSIVE : 0, CXIMAGE_TYPE_JPG);
  std::vector<BYTE> data;
  img.Encode(data, CXIMAGE_TYPE_JPG);
  return data;
}
}  // namespace

TEST(Exif, FieldsOfTheRecordAndTheFrame) {
  ExifWriter w;
  w.Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "Salon Camera Co");
  w.Ascii(EXIF_IFD_0, EXIF_TAG_MODEL, "SC-100");
  w.Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION, 6);
  w.Ratio(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, 300, 1);
  w.Ratio(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, 118, 1);
  w.Short(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 3);  // centimetres
  w.Ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2024:05:06 07:08:09");
  w.Undefined(EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION, "0220", 4);
  // 0x19 is 25 with the lowest bit set; the test expects FlashUsed to be 1, not the raw value.
  w.Short(EXIF_IFD_EXIF, EXIF_TAG_FLASH, 0x19);
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, 35, 1);
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, 1, 125);
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER, 28, 10);
  w.Short(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS, 200);
  w.Short(EXIF_IFD_EXIF, EXIF_TAG_METERING_MODE, 5);
  w.Short(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_PROGRAM, 2);
  w.Short(EXIF_IFD_EXIF, EXIF_TAG_LIGHT_SOURCE, 1);
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_PLANE_X_RESOLUTION, 4000, 1);
  w.Short(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT, 2);
  const std::vector<BYTE> jpeg = w.Into(PlainJpeg(true));
  CxImageJPG j;
  ASSERT_TRUE(j.DecodeExif(jpeg.data(), jpeg.size()));
  const CxExifInfo& e = j.GetExifInfo();
  EXPECT_TRUE(e.IsExif);
  EXPECT_EQ(e.CameraMake, "Salon Camera Co");
  EXPECT_EQ(e.CameraModel, "SC-100");
  EXPECT_EQ(e.DateTime, "2024:05:06 07:08:09");
  EXPECT_EQ(e.Version, "0220");
  // The record above holds no picture size, so 64 and 48 have to come from the JPEG's frame
  // header, as does Process: 194 is 0xC2, the SOF2 marker.
  EXPECT_EQ(e.Width, 64);
  EXPECT_EQ(e.Height, 48);
  EXPECT_EQ(e.Process, 194);  // progressive
  EXPECT_EQ(e.IsColor, 1);
  EXPECT_EQ(e.Orientation, 6);
  // 300 * 2.54 = 762. Just the quotient is checked, so the test does not fix how the two fields
  // share the conversion.
  EXPECT_NEAR(e.Xresolution / e.ResolutionUnit, 762.0, 0.01);  // 300 per cm in dots per inch
  EXPECT_EQ(e.FlashUsed, 1);
  EXPECT_FLOAT_EQ(e.FocalLength, 35.0f);
  EXPECT_FLOAT_EQ(e.ExposureTime, 0.008f);
  EXPECT_FLOAT_EQ(e.ApertureFNumber, 2.8f);
  EXPECT_EQ(e.ISOequivalent, 200);
  EXPECT_EQ(e.MeteringMode, 5);
  EXPECT_EQ(e.ExposureProgram, 2);
  EXPECT_EQ(e.Whitebalance, 1);
  // Sensor width in millimetres: 64 pixels at 4000 per inch are 0.016 inch, or 0.4064 mm.
  EXPECT_NEAR(e.CCDWidth, 64 * 25.4 / 4000, 1e-4);
  // The picture itself still decodes.
  CxImage img(jpeg.data(), jpeg.size(), CXIMAGE_TYPE_JPG);
  EXPECT_TRUE(img.IsValid());
}

// Unsigned rationals are read as unsigned: a numerator of 0xFFFFFFFF is
// 4294967295, except in the subject distance, where it means infinity (-1).
// Integers beyond int are held at its end.
TEST(Exif, UnsignedValuesReadAsUnsigned) {
  ExifWriter w;
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, 0xFFFFFFFFu, 1);
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, 0xFFFFFFFFu, 0xFFFFFFFFu);
  // Read as signed, the numerator would be -1 and the result -0.1 instead of 429496729.5.
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER, 0xFFFFFFFFu, 10);
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_SUBJECT_DISTANCE, 0xFFFFFFFFu, 1);
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_BRIGHTNESS_VALUE, 0xFFFFFFFFu, 0);  // no denominator: 0
  w.Ratio(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, 0xFFFFFFFFu, 2);
  // Written as a long because a short could not hold a value beyond the range of int.
  w.Long(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS, 0xFFFFFFFFu);
  const std::vector<BYTE> jpeg = w.Into(PlainJpeg(false));
  CxImageJPG j;
  ASSERT_TRUE(j.DecodeExif(jpeg.data(), jpeg.size()));
  const CxExifInfo& e = j.GetExifInfo();
  EXPECT_FLOAT_EQ(e.FocalLength, 4294967295.0f);
  EXPECT_FLOAT_EQ(e.ExposureTime, 1.0f);
  EXPECT_FLOAT_EQ(e.ApertureFNumber, 429496729.5f);
  EXPECT_FLOAT_EQ(e.Distance, -1.0f);
  EXPECT_FLOAT_EQ(e.Brightness, 0.0f);
  EXPECT_FLOAT_EQ(e.Xresolution, 2147483647.5f);
  EXPECT_EQ(e.ISOequivalent, 2147483647);

  ExifWriter near;
  near.Ratio(EXIF_IFD_EXIF, EXIF_TAG_SUBJECT_DISTANCE, 3, 2);
  near.Ratio(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, 1, 0xFFFFFFFFu);
  const std::vector<BYTE> jpeg2 = near.Into(PlainJpeg(false));
  // The same object decodes a second file, so the new values must replace the old ones: the
  // distance goes from -1 to 1.5.
  ASSERT_TRUE(j.DecodeExif(jpeg2.data(), jpeg2.size()));
  EXPECT_FLOAT_EQ(j.GetExifInfo().Distance, 1.5f);
  // A denominator read as signed would be -1 and make the time negative; the right value is about
  // 2.3e-10.
  EXPECT_GT(j.GetExifInfo().ExposureTime, 0.0f);
  EXPECT_FLOAT_EQ(j.GetExifInfo().ExposureTime, float(1.0 / 4294967295.0));
}

// Without a record the frame's fields stay zero too, although this JPEG does have a 64 x 48 frame.
TEST(Exif, NoRecordLeavesEverythingZero) {
  const std::vector<BYTE> jpeg = PlainJpeg(false);
  CxImageJPG j;
  EXPECT_FALSE(j.DecodeExif(jpeg.data(), jpeg.size()));
  const CxExifInfo& e = j.GetExifInfo();
  EXPECT_EQ(e.Width, 0);
  EXPECT_EQ(e.Height, 0);
  EXPECT_EQ(e.Process, 0);
  EXPECT_TRUE(e.CameraMake.empty());
  EXPECT_FALSE(j.DecodeExif(std::string("/nonexistent/x.jpg")));
}

// The result of DecodeExif is not checked, since a damaged record may still be readable; the test
// is that each call returns.
TEST(Exif, DamagedRecordsDoNotCrash) {
  ExifWriter w;
  w.Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "Maker");
  w.Ratio(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, 50, 1);
  const std::vector<BYTE> jpeg = w.Into(PlainJpeg(false));
  // The fixed seed gives the same damage on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<BYTE> bad = jpeg;
    // Offsets 4 to 123 spare the SOI and APP1 markers, so the parser still finds a segment, but
    // they include its length bytes.
    const size_t cut = 4 + rng() % 120;
    // Odd rounds cut the file short; even rounds change bytes at six random offsets. The XOR value
    // is 1 to 255, never 0, so each single step alters its byte.
    if (round % 2) bad.resize(cut);
    else
      for (int k = 0; k < 6; ++k) bad[4 + rng() % 120] ^= BYTE(1 + rng() % 255);
    CxImageJPG j;
    j.DecodeExif(bad.data(), bad.size());
  }
}
