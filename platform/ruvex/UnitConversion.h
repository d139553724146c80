#pragma once
// Measurement units of the page-layout editor and its rulers.
//
// Template coordinates are pixels at the template's dots per inch (96 for the
// shipped templates). CUnitConversion turns screen pixels into the unit the
// user chose and back; CReportEntitySettings holds that choice for the whole
// program (one instance, shared by every editor, ruler and property dialog).

namespace ruvex {
// Unit codes, as carried by the "REPORT_EDITOR_MEASUREMENT" notification.
enum : int { UNITS_PIXELS = 0, UNITS_INCHES = 1, UNITS_CENTIMETERS = 2 };
}  // namespace ruvex

class CUnitConversion {
public:
  // Screen dots per inch; values outside [24, 2400] leave the old value (96 at start).
  static void Init(int dotsPerInch);
  static int GetDotsPerInch();

  // Pixels at the screen's dots per inch into the unit code and back
  // (an unknown unit code reads as pixels).
  static double PixelsToUnits(double pixels, int units);
  static double UnitsToPixels(double value, int units);
  // Short unit suffix for labels: "px", "in", "cm".
  static const char* UnitSuffix(int units);
};

class CReportEntitySettings {
public:
  // The one shared instance.
  static CReportEntitySettings& GetRESInstance();

  // 0 pixels, 1 inches, 2 centimetres. A value outside that range is stored as 0.
  int GetMeasurementUnits() const { return m_units; }
  void SetMeasurementUnits(int units);

private:
  CReportEntitySettings() = default;
  int m_units = ruvex::UNITS_PIXELS;
};
