#pragma once
// CxImageJPG: a JPEG picture with the EXIF record of the file it came from.
#include <string>

#include "imagekit/CxImage.h"

// The EXIF fields the program shows. All zero (and empty) when the file has no
// Exif record. Resolution units are factors: resolution / unit gives dots per
// inch; focal-plane units are millimetres per unit.
struct CxExifInfo {
  std::string Version;      // e.g. "0220"
  std::string CameraMake;
  std::string CameraModel;
  std::string DateTime;     // "YYYY:MM:DD hh:mm:ss"
  std::string Comments;     // text of the JPEG comment marker
  int Width = 0, Height = 0;  // from the frame header
  int Orientation = 0;
  int IsColor = 0;
  int Process = 0;          // frame marker: 192 baseline, 194 progressive, ...
  int FlashUsed = 0;        // 1 fired, 0 not, -1 not recorded
  float FocalLength = 0;    // mm
  float ExposureTime = 0;   // s
  float ApertureFNumber = 0;
  float Distance = 0;       // m; negative: infinite
  float CCDWidth = 0;       // mm
  float ExposureBias = 0;
  float Brightness = 0;
  int Whitebalance = 0;     // light source: 1 daylight, 2 fluorescent, 3 incandescent, ...
  int MeteringMode = 0;
  int ExposureProgram = 0;
  int ISOequivalent = 0;
  int CompressionLevel = 0;
  float Xresolution = 0, Yresolution = 0, ResolutionUnit = 0;
  float FocalplaneXRes = 0, FocalplaneYRes = 0, FocalplaneUnits = 0;
  bool IsExif = false;
};

class CxImageJPG : public CxImage {
 public:
  CxImageJPG() : CxImage(CXIMAGE_TYPE_JPG) {}
  // Reads the EXIF record of a JPEG file or buffer; false (and an all-zero
  // record) without one or when the data is not a JPEG.
  bool DecodeExif(const std::string& path);
  bool DecodeExif(const BYTE* data, size_t size);
  const CxExifInfo& GetExifInfo() const { return m_exifinfo; }

 private:
  CxExifInfo m_exifinfo;
};
