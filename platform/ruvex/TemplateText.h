#pragma once
// The ".rpt" line form: helpers shared by the header line and every entity line.
//
// A template is UTF-8 text, one line per object, each line ended by "\r\n" (a
// bare "\n" is read too). A line is a kind word followed by key=value tokens,
// separated by single spaces:
//
//   RVXTPL 1 size=794,1123 dpi=96 margins=0,0,0,0 pages=1
//   label name=title rect=40,20,754,60 text=Results font=Arial,14,700,0 align=center valign=middle color=#000000
//
// Values are percent-encoded for '%', ' ', '=' and control characters, so a
// value never splits a line or a token; every other character is kept as
// UTF-8. Keys are lower-case letters, digits and '_'.
//
// ASSUMPTION: every number read from a template is checked against the limits
// below before use; a value outside them makes the whole line invalid.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

namespace ruvex {

inline constexpr qint64 kMaxTemplateBytes = 4 * 1024 * 1024;  // whole file
inline constexpr int kMaxLineBytes = 64 * 1024;               // one line, before decoding
inline constexpr int kMaxTokensPerLine = 256;
inline constexpr int kMaxEntities = 10000;
inline constexpr int kMaxCoordinate = 100000;                 // template pixels, either sign
inline constexpr int kMaxTextChars = 8192;                    // a decoded value
inline constexpr int kMaxPages = 100;

// One key=value pair of a line; the value is decoded.
struct CLineToken {
  QString key;
  QString value;
};

// A line split into its kind word, the bare words after it (the header's
// version) and its key=value tokens in file order.
struct CSplitLine {
  QString kind;
  QList<QString> words;
  QList<CLineToken> tokens;
};

// Percent-encodes '%', ' ', '=' and control characters (below 0x20 and 0x7F).
QString EncodeValue(const QString& value);
// Strict inverse of EncodeValue: "%" must be followed by two hex digits and the
// result must be valid UTF-8. False (out untouched) otherwise.
bool DecodeValue(QStringView encoded, QString* out);

// Splits one line (without its line end). Bare words are allowed only before the
// first key=value token. Checks length, token count, key syntax, duplicate keys
// and value encoding; on failure returns false with a reason in *error.
bool SplitLine(QStringView line, CSplitLine* out, QString* error);

// Number parsers that accept only plain decimal integers within [lo, hi].
bool ParseInt(QStringView text, int lo, int hi, int* out);
// A comma-separated list of integers within [lo, hi]; count -1 accepts 1..256 items.
bool ParseIntList(QStringView text, int count, int lo, int hi, QList<int>* out);
QString FormatIntList(const QList<int>& values);

// "#RRGGBB" (hex digits, either case). Written upper-case.
bool ParseColor(QStringView text, QColor* out);
QString FormatColor(const QColor& color);

// True when bytes hold valid UTF-8 without NUL characters.
bool IsCleanUtf8(const QByteArray& bytes);

}  // namespace ruvex
