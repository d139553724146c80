#pragma once
// The EXIF record of an opened JPEG file: the fields the options dialog
// summarises. All fields are empty or zero when the file has no EXIF block.
#include <QString>

struct CExifInfo {
  bool valid = false;  // an EXIF block was found and decoded
  QString cameraMake;
  QString cameraModel;
  QString dateTime;
  QString comments;
  int width = 0;       // pixel dimensions the camera recorded
  int height = 0;
  int orientation = 0;
  float exposureTime = 0.0f;
  float apertureFNumber = 0.0f;
  float focalLength = 0.0f;
  int isoEquivalent = 0;
  int flashUsed = 0;

  void Clear() { *this = CExifInfo(); }
  // Reads the EXIF block of a JPEG file; false (and a cleared record) when it has none.
  bool DecodeFile(const QString& path);
};
