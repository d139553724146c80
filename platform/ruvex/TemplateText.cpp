/*
 * Converts between template lines and their parts: percent-encoded values, integers, integer lists
 * and colours. SplitLine takes a line apart and passes each value through DecodeValue, while the
 * number and colour parsers work on text that is already isolated. The parsers build their result
 * locally and store it through the out pointer only on success, so a caller's old value survives a
 * failure.
 */
#include "ruvex/TemplateText.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace ruvex {

namespace {

// Works on single UTF-8 bytes. The bytes of a multi-byte character are all 0x80 or above, so none
// of them matches and such characters pass through whole.
bool MustEncode(unsigned char c) { return c == '%' || c == ' ' || c == '=' || c < 0x20 || c == 0x7F; }

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsKeyChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

}  // namespace

// Replaces each reserved byte with "%" and two upper-case hex digits: "a b=5%" becomes
// "a%20b%3D5%25". Only ASCII bytes are replaced, so the result is still valid UTF-8.
QString EncodeValue(const QString& value) {
  static const char kHex[] = "0123456789ABCDEF";
  const QByteArray utf8 = value.toUtf8();
  QByteArray out;
  out.reserve(utf8.size());
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (MustEncode(c)) {
      out.append('%');
      out.append(kHex[c >> 4]);
      out.append(kHex[c & 0xF]);
    } else {
      out.append(ch);
    }
  }
  return QString::fromUtf8(out);
}

bool IsCleanUtf8(const QByteArray& bytes) {
  if (bytes.contains('\0')) return false;
  // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
  // next call. Storing the result in a QString runs the decoder, so hasError() must be asked
  // afterwards.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  return !decoder.hasError() && text.size() >= 0;
}

bool DecodeValue(QStringView encoded, QString* out) {
  // Decoding goes byte by byte because one character may be spread over several escapes: "%C3%A9"
  // is a single letter. Validity can therefore be judged only once all bytes are joined.
  const QByteArray utf8 = encoded.toUtf8();
  QByteArray bytes;
  bytes.reserve(utf8.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c != '%') {
      bytes.append(c);
      continue;
    }
    if (i + 2 >= utf8.size()) return false;  // "%" needs two hex digits after it
    const int hi = HexDigit(static_cast<unsigned char>(utf8[i + 1]));
    const int lo = HexDigit(static_cast<unsigned char>(utf8[i + 2]));
    if (hi < 0 || lo < 0) return false;
    bytes.append(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // Also refuses "%00", since a NUL byte fails this check.
  if (!IsCleanUtf8(bytes)) return false;
  QString text = QString::fromUtf8(bytes);
  // The limit counts UTF-16 units of the decoded text, not bytes of the encoded form.
  if (text.size() > kMaxTextChars) return false;
  *out = std::move(text);
  return true;
}

bool SplitLine(QStringView line, CSplitLine* out, QString* error) {
  while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);  // a line end handed over with the line
  if (line.toUtf8().size() > kMaxLineBytes) {
    *error = QStringLiteral("line longer than %1 bytes").arg(kMaxLineBytes);
    return false;
  }
  // Control characters may appear only as escapes, a tab as "%09" for example.
  if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; })) {
    *error = QStringLiteral("control character inside the line");
    return false;
  }
  CSplitLine result;
  QSet<QString> seen;
  int count = 0;
  for (const QStringView token : line.tokenize(u' ', Qt::SkipEmptyParts)) {
    // The kind word and the bare words count towards the limit too.
    if (++count > kMaxTokensPerLine) {
      *error = QStringLiteral("more than %1 items on one line").arg(kMaxTokensPerLine);
      return false;
    }
    // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c".
    const qsizetype eq = token.indexOf(u'=');
    if (result.kind.isEmpty()) {
      if (eq >= 0) {
        *error = QStringLiteral("the line does not start with an object kind");
        return false;
      }
      result.kind = token.toString();
      continue;
    }
    if (eq < 0) {
      // This catches a value whose space was not encoded: in "text=My title" the word "title"
      // arrives after a token and fails the line.
      if (!result.tokens.isEmpty()) {
        *error = QStringLiteral("\"%1\" is not of the form key=value").arg(token.left(40));
        return false;
      }
      result.words.append(token.toString());
      continue;
    }
    const QStringView key = token.left(eq);
    if (key.isEmpty() || key.size() > 32 || !std::all_of(key.begin(), key.end(), IsKeyChar)) {
      *error = QStringLiteral("bad key \"%1\"").arg(key.left(40));
      return false;
    }
    CLineToken item;
    item.key = key.toString();
    if (seen.contains(item.key)) {
      *error = QStringLiteral("key \"%1\" appears twice").arg(item.key);
      return false;
    }
    if (!DecodeValue(token.mid(eq + 1), &item.value)) {
      *error = QStringLiteral("bad value for \"%1\" (encoding, UTF-8 or length)").arg(item.key);
      return false;
    }
    seen.insert(item.key);
    result.tokens.append(std::move(item));
  }
  if (result.kind.isEmpty()) {
    *error = QStringLiteral("empty line");
    return false;
  }
  *out = std::move(result);
  return true;
}

bool ParseInt(QStringView text, int lo, int hi, int* out) {
  // Eleven characters are enough for "-2147483648", and that few digits cannot overflow the long
  // long below. A "+", a blank or a lone "-" is refused, while leading zeros are accepted.
  if (text.isEmpty() || text.size() > 11) return false;
  qsizetype i = 0;
  const bool negative = text[0] == u'-';
  if (negative) ++i;
  if (i >= text.size()) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < lo || value > hi) return false;
  *out = static_cast<int>(value);
  return true;
}

bool ParseIntList(QStringView text, int count, int lo, int hi, QList<int>* out) {
  QList<int> values;
  // Empty parts are kept by the split, so "1,,2" or a trailing comma fails in ParseInt.
  for (const QStringView part : text.tokenize(u',')) {
    if (values.size() >= 256) return false;
    int v = 0;
    if (!ParseInt(part, lo, hi, &v)) return false;
    values.append(v);
  }
  // A count of 0 or more must match exactly; a negative one accepts any list that is not empty.
  if (count >= 0 ? values.size() != count : values.isEmpty()) return false;
  *out = std::move(values);
  return true;
}

QString FormatIntList(const QList<int>& values) {
  QString out;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i) out += u',';
    out += QString::number(values[i]);
  }
  return out;
}

bool ParseColor(QStringView text, QColor* out) {
  if (text.size() != 7 || text[0] != u'#') return false;
  int rgb = 0;
  for (qsizetype i = 1; i < 7; ++i) {
    // Each digit shifts the earlier ones up by four bits, so "#1E90FF" ends as red 30, green 144
    // and blue 255.
    const int d = HexDigit(text[i].unicode());
    if (d < 0) return false;
    rgb = rgb * 16 + d;
  }
  *out = QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  return true;
}

// Each channel is padded to two digits, so 10 becomes "0A". Alpha is not written.
QString FormatColor(const QColor& color) {
  return QStringLiteral("#%1%2%3")
      .arg(color.red(), 2, 16, QLatin1Char('0'))
      .arg(color.green(), 2, 16, QLatin1Char('0'))
      .arg(color.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

}  // namespace ruvex
