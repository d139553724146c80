/*
 * Converts lengths between screen pixels and the chosen unit, using one resolution shared by the
 * whole program. The chosen unit is kept separately in a single settings object, and callers pass
 * a unit code into each conversion.
 */
#include "ruvex/UnitConversion.h"

namespace {
int g_dotsPerInch = 96;
constexpr double kCmPerInch = 2.54;
}  // namespace

void CUnitConversion::Init(int dotsPerInch) {
  if (dotsPerInch >= 24 && dotsPerInch <= 2400) g_dotsPerInch = dotsPerInch;
}

int CUnitConversion::GetDotsPerInch() { return g_dotsPerInch; }

double CUnitConversion::PixelsToUnits(double pixels, int units) {
  switch (units) {
    case ruvex::UNITS_INCHES: return pixels / g_dotsPerInch;
    // Goes through inches: 192 pixels at 96 dots per inch are 2 inches, or 5.08 cm.
    case ruvex::UNITS_CENTIMETERS: return pixels / g_dotsPerInch * kCmPerInch;
    default: return pixels;
  }
}

double CUnitConversion::UnitsToPixels(double value, int units) {
  switch (units) {
    case ruvex::UNITS_INCHES: return value * g_dotsPerInch;
    case ruvex::UNITS_CENTIMETERS: return value / kCmPerInch * g_dotsPerInch;
    default: return value;
  }
}

const char* CUnitConversion::UnitSuffix(int units) {
  switch (units) {
    case ruvex::UNITS_INCHES: return "in";
    case ruvex::UNITS_CENTIMETERS: return "cm";
    default: return "px";
  }
}

CReportEntitySettings& CReportEntitySettings::GetRESInstance() {
  // Built on the first call and shared by all later ones.
  static CReportEntitySettings instance;
  return instance;
}

void CReportEntitySettings::SetMeasurementUnits(int units) {
  // An unknown code resets the choice to pixels, whereas Init keeps its old value.
  m_units = (units >= ruvex::UNITS_PIXELS && units <= ruvex::UNITS_CENTIMETERS) ? units : ruvex::UNITS_PIXELS;
}
