#pragma once
// The parameter dialogs of the design document's image commands. Each dialog
// is filled with its defaults by the command, shown modally and read back
// after OK. OK first reads every field; a field that does not hold a number of
// its type, or holds one outside its range, is refused with the framework's
// message (through the prompt service) and the dialog stays open with that
// field focused.
//
// ExecParameterDialog shows a dialog. While the prompt service is a scripted
// one (tests, script runs) no window opens: the dialog is answered like an
// OK/Cancel message box captioned with the dialog's title (OK, the default,
// accepts the values the dialog holds), unless a test installed its own
// handler with SetParameterDialogHandler.
#include <QDialog>
#include <QString>

#include <functional>
#include <string>

#include "imagekit/CxImage.h"
#include "imagekit/CxImageJPG.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QLabel;

// Base of the parameter dialogs: OK and Cancel, and the refusal of bad fields.
class CImageParamDialog : public QDialog {
  Q_OBJECT
public:
  explicit CImageParamDialog(const QString& caption, QWidget* parent = nullptr);
  // Reads every field into the values; false (message shown, field focused) on
  // the first one that is refused.
  virtual bool Exchange() = 0;
  void accept() override;

protected:
  // Adds the OK and Cancel buttons below the content (call last).
  void AddButtons();
  // Field readers: true with the value, or false after the framework's message.
  bool ReadFloat(QLineEdit* edit, double& value);
  bool ReadLong(QLineEdit* edit, long& value, long low, long high);  // low > high: no range
  bool ReadUnsigned(QLineEdit* edit, unsigned long& value);
  bool ReadByte(QLineEdit* edit, int& value);
  bool ReadRange(QLineEdit* edit, long& value, long low, long high);
  bool Refuse(QLineEdit* edit, const std::string& message);
  static QLineEdit* NewEdit(const QString& text, QWidget* parent);
};

// The framework's data-exchange messages.
extern const char* const kEnterNumber;       // "Please enter a number."
extern const char* const kEnterInteger;      // "Please enter an integer."
extern const char* const kEnterPositive;     // "Please enter a positive integer."
// "Please enter an integer between %d and %d."
std::string EnterIntegerBetween(long low, long high);

// Shows dialog modally (see the header comment); true when it was accepted.
bool ExecParameterDialog(CImageParamDialog& dialog);
// Tests: a handler that stands in for the user (it may fill fields and call
// accept or reject); returns whether the dialog ended accepted. Null removes it.
void SetParameterDialogHandler(std::function<bool(CImageParamDialog&)> handler);

// ---------------------------------------------------------------- dialogs

class DlgRotate : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgRotate(QWidget* parent = nullptr);
  bool Exchange() override;
  void Load();  // puts the values in the controls (done when shown)

  float m_angle = 12.345f;
  int m_method = 1;  // index in the method list
  int m_fill = 0;    // index in the fill list
  bool m_keepSize = true;

  QLineEdit* m_pAngle;
  QComboBox* m_pMethod;
  QComboBox* m_pFill;
  QCheckBox* m_pKeepSize;
};

class DlgResample : public CImageParamDialog {
  Q_OBJECT
public:
  // w, h: the photo's size (the ratio and the factor's sizes follow it).
  DlgResample(long w, long h, QWidget* parent = nullptr);
  bool Exchange() override;

  long m_photoWidth, m_photoHeight;
  int m_method = 2;
  int m_mode = 1;  // 1 factor, 0 size
  unsigned long m_width = 100;
  unsigned long m_height = 0;
  double m_factor = 2.0;
  bool m_keepRatio = true;

  QRadioButton* m_pByFactor;
  QRadioButton* m_pBySize;
  QLineEdit* m_pFactor;
  QLineEdit* m_pWidth;
  QLineEdit* m_pHeight;
  QCheckBox* m_pKeepRatio;
  QComboBox* m_pMethod;

private:
  void OnFactorEdited(const QString& text);
  void OnWidthEdited(const QString& text);
  void OnHeightEdited(const QString& text);
  float Ratio() const { return float(m_photoWidth) / float(m_photoHeight); }
};

class DlgDecBpp : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgDecBpp(QWidget* parent = nullptr);
  bool Exchange() override;
  void Load();

  int m_bits = 4;
  bool m_optimized = true;
  bool m_errorDiffusion = false;
  bool m_limitColours = false;
  long m_colours = 256;

  QRadioButton* m_pBits[3];   // "1", "4", "8"
  QRadioButton* m_pStandard;
  QRadioButton* m_pOptimized;
  QCheckBox* m_pErrorDiffusion;
  QCheckBox* m_pLimit;
  QLineEdit* m_pColours;
};

class DlgIncBpp : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgIncBpp(QWidget* parent = nullptr);
  bool Exchange() override;
  int m_bits = 24;
  QRadioButton* m_pBits[3];  // "4", "8", "24"
};

class DlgDither : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgDither(QWidget* parent = nullptr);
  bool Exchange() override;
  int m_method = 0;
  QRadioButton* m_pMethods[8];
};

// One byte-valued level (threshold, opacity).
class DlgLevel : public CImageParamDialog {
  Q_OBJECT
public:
  DlgLevel(const QString& caption, const QString& label, int level, QWidget* parent = nullptr);
  bool Exchange() override;
  int m_level;
  QLineEdit* m_pLevel;
};

class DlgColorize : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgColorize(QWidget* parent = nullptr);
  bool Exchange() override;
  void Load();
  // "Colors...": the colour dialog from the current values, back into them.
  void OnColors();

  bool m_hsl = true;
  int m_hue = 12, m_sat = 50, m_blend = 50;
  long m_red = 50, m_green = 0, m_blue = -50;

  QRadioButton* m_pHsl;
  QRadioButton* m_pRgb;
  QLineEdit* m_pHue;
  QLineEdit* m_pSat;
  QLineEdit* m_pBlend;
  QLineEdit* m_pRed;
  QLineEdit* m_pGreen;
  QLineEdit* m_pBlue;
};

class DlgGamma : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgGamma(QWidget* parent = nullptr);
  bool Exchange() override;
  float m_gamma = 1.23f;
  QLineEdit* m_pGamma;
};

class DlgRepair : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgRepair(QWidget* parent = nullptr);
  bool Exchange() override;
  float m_radius = 0.25f;
  long m_iterations = 2;
  int m_colourSpace = 0;
  QLineEdit* m_pRadius;
  QLineEdit* m_pIterations;
  QComboBox* m_pSpace;
};

class DlgSkew : public CImageParamDialog {
  Q_OBJECT
public:
  DlgSkew(long w, long h, QWidget* parent = nullptr);
  bool Exchange() override;
  // Recomputes the read-only angle and slope boxes from the skew edits.
  void UpdateSlopes();

  long m_photoWidth, m_photoHeight;
  long m_pivotX = 0, m_pivotY = 0;
  double m_skewX = 5.5, m_skewY = -5.0;
  float m_slopeX = 0, m_slopeY = 0;  // returned
  bool m_interpolate = true;

  QLineEdit* m_pPivotX;
  QLineEdit* m_pPivotY;
  QLineEdit* m_pSkewX;
  QLineEdit* m_pSkewY;
  QLineEdit* m_pAngleX;
  QLineEdit* m_pAngleY;
  QLineEdit* m_pSlopeX;
  QLineEdit* m_pSlopeY;
  QCheckBox* m_pInterpolate;
};

class DlgOptions : public CImageParamDialog {
  Q_OBJECT
public:
  DlgOptions(const CxExifInfo& exif, QWidget* parent = nullptr);
  bool Exchange() override;
  void Load();

  int m_quality = 90;
  long m_xdpi = 96, m_ydpi = 96;
  DWORD m_tiff = 0, m_gif = 0, m_png = 0, m_jpeg = 0;
  CxExifInfo m_exif;

  QLineEdit* m_pQuality;
  QLineEdit* m_pXdpi;
  QLineEdit* m_pYdpi;
  QButtonGroup* m_pTiff;
  QButtonGroup* m_pGif;
  QButtonGroup* m_pPng;
  QButtonGroup* m_pJpeg;
  QCheckBox* m_pOptimize;
};

// The EXIF summary text of a record (the Options dialog's "Exif" button).
std::string ExifSummary(const CxExifInfo& exif);
