#pragma once
// A font that keeps its own description (the fields of a Windows LOGFONT)
// and is made again from it by each setter.
#include "base/WinTypes.h"

#include <QFont>
#include <QString>

class CAutoFont : public QFont {
public:
  // The description a font starts from; heights are in pixels: negative, the
  // character height; positive, the cell height (ascent + descent); 0, default.
  struct LogFont {
    LONG lfHeight = -12;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 400;  // 400 normal, 700 bold
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 2;           // proof quality
    BYTE lfPitchAndFamily = 0x12;  // variable pitch, roman family
    QString lfFaceName = QStringLiteral("Times New Roman");
  };

  CAutoFont();
  explicit CAutoFont(const QString& faceName);

  // Each setter changes the description and makes the font again.
  LONG SetHeight(LONG height);  // returns the old height
  BOOL SetBold(BOOL bold);      // returns whether the old weight was 500 or more
  LONG SetWeight(LONG weight);  // returns the old weight
  BOOL SetItalic(BOOL italic);
  BOOL SetUnderline(BOOL underline);
  BOOL SetStrikeOut(BOOL strikeOut);
  QString SetFaceName(const QString& faceName);
  void SetLogFont(const LogFont& lf);

  const LogFont& GetLogFont() const { return m_lf; }

private:
  void Recreate();
  BOOL SetFlag(BYTE& field, BOOL on);  // returns the old value
  LogFont m_lf;
  int m_reserved1 = 0;
  int m_reserved2 = 0;
};
