/*
 * Writes and reads XML over a byte stream, one element at a time and without building a tree. The
 * writer keeps a stack of open names and a content flag that tells whether the current start tag
 * still lacks its closing bracket; its text leaves through SendString and, when one is set, a
 * charset converter. The reader fills a line buffer, lets xml_parse_tag turn markup into tags, and
 * keeps a stack of levels for the elements entered. Callers pair intoTag with outofTag and loop on
 * nextTag in between, taking attributes and child data of the current element. Misuse and
 * malformed tags raise CXMLException.
 */
#include "store/Xml.h"

#include "base/Utf8.h"
#include "store/Stream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <strings.h>

namespace pel::xml {

namespace {

// Case does not matter, and a null name counts as not UTF-8.
bool IsUtf8Name(const char* name) {
  return name && (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0 || strcasecmp(name, "char") == 0);
}

// Null means the character goes out as it is. The apostrophe uses a numeric reference because
// DecodeEntity knows no name for it.
const char* EscapeOf(char c) {
  switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&#039;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

}  // namespace

// Copies each stretch between special characters in one piece. For a<b it appends a, then the
// escape, and the last append adds b.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* e = EscapeOf(text[i]);
    if (!e) continue;
    out.append(text.data() + start, i - start);
    out.append(e);
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

// Refuses zero, surrogates and values above 0x10FFFF, and then leaves out untouched.
bool AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pel::AppendCodePointUtf8(out, cp);
  return true;
}

// ---------------------------------------------------------------- Converter

Converter::~Converter() { Close(); }

// A null handle also means that bytes are copied unchanged, so a closed converter can still be
// used and closing twice does no harm.
void Converter::Close() {
  if (m_cd) iconv_close(static_cast<iconv_t>(m_cd));
  m_cd = nullptr;
}

// The old handle goes first, so a failed call leaves the converter in its copying state.
bool Converter::Open(const char* to, const char* from) {
  Close();
  if (IsUtf8Name(to) && IsUtf8Name(from)) return true;  // identity: bytes are copied
  // "char" is the program's own text, which is UTF-8.
  iconv_t cd = iconv_open(IsUtf8Name(to) ? "UTF-8" : to, IsUtf8Name(from) ? "UTF-8" : from);
  // iconv_open reports failure as -1, not null; that value must not reach m_cd, which is tested
  // against null elsewhere.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  m_cd = cd;
  return true;
}

void Converter::Convert(std::string_view in, std::string& out) {
  if (!m_cd) {
    out.append(in);
    return;
  }
  iconv_t cd = static_cast<iconv_t>(m_cd);
  // Returns the descriptor to its initial state, so an earlier call that ended in the middle of a
  // sequence cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char chunk[4096];
  while (srcLeft > 0) {
    char* dst = chunk;
    std::size_t dstLeft = sizeof chunk;
    std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Kept even when the call failed, since iconv may have converted part of the input before it
    // stopped.
    out.append(chunk, sizeof chunk - dstLeft);
    if (rc == static_cast<std::size_t>(-1)) {
      // The chunk is full; src has already moved on, so the loop goes on with an empty one.
      if (errno == E2BIG) continue;
      // An invalid or incomplete sequence: skip one byte and go on.
      ++src;
      --srcLeft;
    }
  }
  char* dst = chunk;
  std::size_t dstLeft = sizeof chunk;
  // A call without input writes out whatever a stateful encoding needs to return to its initial
  // state.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(chunk, sizeof chunk - dstLeft);
}

}  // namespace pel::xml

using namespace pel::xml;

bool CXMLException::GetErrorMessage(char* buffer, unsigned size) const {
  if (!buffer || size == 0) return false;
  // Leaves room for the terminator, cutting longer messages: a buffer of 4 gets three characters
  // and a zero.
  std::size_t n = std::min<std::size_t>(m_message.size(), size - 1);
  std::memcpy(buffer, m_message.data(), n);
  buffer[n] = '\0';
  return true;
}

// ---------------------------------------------------------------- CXMLWriter

CXMLWriter::CXMLWriter(CStream* stream) : m_pStream(stream) {
  // The declaration leaves before a caller can set a charset, so it is sent unconverted.
  SendString(std::string_view(pel::kXmlDeclaration, pel::kXmlDeclarationSize));
}

CXMLWriter::~CXMLWriter() = default;

void CXMLWriter::SetCharset(const char* to, const char* from) { m_converter.Open(to, from); }

// A writer without a stream drops its output but still keeps its tag stack and raises its usage
// errors.
void CXMLWriter::SendString(std::string_view text) {
  if (!m_pStream || text.empty()) return;
  if (!m_converter.Active()) {
    m_pStream->Write(text.data(), static_cast<int>(text.size()));
    return;
  }
  m_buffer.clear();
  // Room for four output bytes per input byte spares most reallocations; the string can still
  // grow.
  if (m_buffer.capacity() < text.size() * 4) m_buffer.reserve(text.size() * 4);
  m_converter.Convert(text, m_buffer);
  if (!m_buffer.empty()) m_pStream->Write(m_buffer.data(), static_cast<int>(m_buffer.size()));
}

// The bracket of a start tag is held back until content arrives, so that attributes can still be
// added and an element without content can end in its short form. Callers set m_bContent
// themselves right afterwards.
void CXMLWriter::CloseStartTagIfOpen() {
  if (m_bContent == 0 && !m_tags.empty()) SendString(">");
}

void CXMLWriter::addTag(const char* name) {
  CloseStartTagIfOpen();
  m_tags.emplace_back(name);
  std::string s = "<";
  s += name;
  SendString(s);
  // The flag now describes the new element; closeTag sets it again for the parent.
  m_bContent = 0;
}

// The value is placed between single quotes as it stands, so it must arrive escaped, as the text
// forms of makeString deliver it.
void CXMLWriter::internal_addAttribute(const char* name, const char* value) {
  if (m_bContent) throw CXMLException(kErrHaveChildData);
  if (m_tags.empty()) throw CXMLException(kErrNoTag);
  std::string s = " ";
  s += name;
  s += "='";
  s += value;
  s += "'";
  SendString(s);
}

void CXMLWriter::internal_addChildData(const char* text) {
  if (m_tags.empty()) throw CXMLException(kErrNoTag);
  CloseStartTagIfOpen();
  // Set even for empty text, so an element given an empty string is written with separate start
  // and end tags rather than the short form.
  m_bContent = 1;
  SendString(text);
}

void CXMLWriter::internal_addTag(const char* name, const char* value) {
  addTag(name);
  internal_addChildData(value);
  closeTag();
}

void CXMLWriter::closeTag() {
  if (m_tags.empty()) throw CXMLException(kErrNoTag);
  std::string s;
  if (m_bContent) {
    s = "</" + m_tags.back() + ">\n";
  } else {
    s = "/>\n";
  }
  SendString(s);
  m_tags.pop_back();
  // A parent that has just had a child closed has content, so its own end must be a full end tag.
  // At the document level the flag returns to 0.
  m_bContent = m_tags.empty() ? 0 : 1;
}

void CXMLWriter::closeOpenTag() { SendString(">"); }

void CXMLWriter::addComment(const char* text) {
  std::string s = "\n<!--";
  s += text;
  s += "-->\n";
  SendString(s);
}

// Puts the bytes into a UUENCODE child of the current element, with the byte count as a decimal
// size attribute that getChildDataUUdecode needs.
void CXMLWriter::addChildDataUUencode(const BYTE* data, unsigned length) {
  if (m_tags.empty()) throw CXMLException(kErrNoTag);
  CloseStartTagIfOpen();
  // Must be set before addTag, which would otherwise send the parent's closing bracket a second
  // time.
  m_bContent = 1;
  addTag("UUENCODE");
  internal_addAttribute("size", makeString(length).c_str());
  // The bracket is sent by hand to put the data on a line of its own; setting m_bContent then
  // makes closeTag write a full end tag.
  SendString(">\n");
  m_bContent = 1;
  // Lines are encoded straight into their escaped form and sent in batches of
  // about 64 KiB (a line takes at most 1 + 60 characters of up to 6 bytes, and a line feed).
  std::string batch(66 * 1024 + 400, '\0');
  char* const begin = batch.data();
  char* p = begin;
  // Every 6-bit value's character, escaped; copied 8 bytes at a time (the
  // batch has room to spare), the pointer moving on by the escaped length.
  struct Escaped {
    char text[8];
    std::size_t length;
  };
  // Built once, on first use. Value 33 maps to the letter A, one byte long; value 6 maps to the
  // ampersand, stored as its five-byte escape.
  static const auto table = [] {
    std::array<Escaped, 64> t{};
    for (unsigned v = 0; v < 64; ++v) {
      const char c = static_cast<char>(v + 32);
      const char* e = EscapeOf(c);
      if (e) {
        t[v].length = std::strlen(e);
        std::memcpy(t[v].text, e, t[v].length);
      } else {
        t[v].text[0] = c;
        t[v].length = 1;
      }
    }
    return t;
  }();
  // The bytes copied beyond the escaped length are overwritten by the next character.
  auto put = [&p](unsigned v) {
    const Escaped& e = table[v];
    std::memcpy(p, e.text, 8);
    p += e.length;
  };
  for (unsigned done = 0; done < length;) {
    const unsigned n = std::min(kUULineBytes, length - done);
    const BYTE* d = data + done;
    // Each line begins with its byte count, encoded like the data.
    put(n);
    unsigned i = 0;
    for (; i + 3 <= n; i += 3) {
      // Three bytes become four 6-bit values. 0x43 0x61 0x74 gives 16, 54, 5 and 52, written as
      // 0V%T.
      const unsigned v = (unsigned(d[i]) << 16) | (unsigned(d[i + 1]) << 8) | d[i + 2];
      put(v >> 18);
      put((v >> 12) & 63);
      put((v >> 6) & 63);
      put(v & 63);
    }
    // One or two bytes left over are padded with zero bits to a full group of four; the decoder
    // drops the padding by the line's count.
    if (i < n) {
      const unsigned v = (unsigned(d[i]) << 16) | (i + 1 < n ? unsigned(d[i + 1]) << 8 : 0u);
      put(v >> 18);
      put((v >> 12) & 63);
      put((v >> 6) & 63);
      put(v & 63);
    }
    *p++ = '\n';
    done += n;
    // Checked after each whole line. Before a line at most 65535 bytes are in use and a line adds
    // at most 367, which stays below the 67984 of the batch, including the 8-byte copies.
    if (p - begin >= 64 * 1024) {
      SendString(std::string_view(begin, static_cast<std::size_t>(p - begin)));
      p = begin;
    }
  }
  // Nothing may be left here, for instance with a length of 0; SendString ignores empty text.
  SendString(std::string_view(begin, static_cast<std::size_t>(p - begin)));
  closeTag();
}

std::string CXMLWriter::makeString(int value) { return std::to_string(value); }
std::string CXMLWriter::makeString(unsigned int value) { return std::to_string(value); }

// Unlike the int and unsigned int forms this one is hexadecimal, padded to six digits: 255 becomes
// 0000FF. The argument's type therefore decides the base, and the reader must use the same type.
std::string CXMLWriter::makeString(unsigned long value) {
  char b[32];
  std::snprintf(b, sizeof b, "%06lX", value);
  return b;
}

std::string CXMLWriter::makeString(double value) {
  char b[64];
  // Keeps six significant digits, so 1234567 is written as 1.23457e+06.
  std::snprintf(b, sizeof b, "%g", value);
  return b;
}

std::string CXMLWriter::makeString(const CDPoint& p) {
  char b[128];
  // Coordinates are stored at a fifth of their value: 10 and 25 become 2,5. The matching
  // unmakeString multiplies by 5.
  std::snprintf(b, sizeof b, "%g,%g", p.x * 0.2, p.y * 0.2);
  return b;
}

std::string CXMLWriter::makeString(const std::string& text) { return EscapeText(text); }
std::string CXMLWriter::makeString(const char* text) { return EscapeText(text ? text : ""); }

// ---------------------------------------------------------------- xml_parse_tag

const char* xml_parse_tag::ErrorText(int state) {
  // These range tests depend on the order of the state constants, so a new state must be declared
  // within the group whose message suits it.
  if (state <= TagName) return kErrTagName;
  if (state <= AttrName) return kErrAttributeOrEnd;
  if (state == ExpectEquals) return kErrEquals;
  if (state <= SingleQuoted) return kErrValue;
  return kErrEndOfTag;
}

// Does not return, which is why the cases that call it have no break.
void xml_parse_tag::Fail() const { throw CXMLException(ErrorText(m_state)); }

// Files the collected token according to the current state, so it has to run before m_state
// changes.
void xml_parse_tag::Commit() {
  switch (m_state) {
    case TagName: m_tagName = m_token; break;
    case AttrName: m_attrName = m_token; break;
    case Unquoted:
    case DoubleQuoted:
    // A repeated attribute name keeps the last value.
    case SingleQuoted: m_attributes[m_attrName] = m_token; break;
    // In the other states the token is simply dropped.
    default: break;
  }
  m_token.clear();
}

// Called once the opening bracket has been consumed; returns after the closing one. For a tag a
// with attribute b='c' and a final slash, the space stores the name, the equals sign stores b, the
// closing quote stores c under b, and the slash sets m_bSelfClosing.
void xml_parse_tag::Parse(CXMLReader& reader) {
  m_token.clear();
  m_attrName.clear();
  m_tagName.clear();
  m_attributes.clear();
  m_state = Start;
  m_bEndTag = false;
  m_bSelfClosing = false;
  m_bComment = false;
  m_terminator = '/';
  char c;
  for (;;) {
    if (reader.NextChar(c)) Fail();  // the input ended inside the tag
    // Quoted values and comments come first, because spaces, slashes, equals signs and brackets
    // are ordinary characters inside them.
    switch (m_state) {
      case DoubleQuoted:
      case SingleQuoted:
        if (c == (m_state == DoubleQuoted ? '"' : '\'')) {
          Commit();
          m_state = AfterName;
        } else if (c == '&') {
          reader.DecodeEntity(m_token);
        } else {
          m_token.push_back(c);
        }
        continue;
      case Comment:
        if (c == '-') m_state = CommentHyphen;
        continue;
      default: break;
    }
    // Space ends a name or an unquoted value and is otherwise skipped, so blanks are allowed on
    // both sides of an equals sign.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (m_state == TagName || m_state == Unquoted) {
        Commit();
        m_state = AfterName;
      } else if (m_state == AttrName) {
        Commit();
        m_state = ExpectEquals;
      }
      continue;
    }
    if (c == '>') {
      switch (m_state) {
        case TagName:
        // A name or unquoted value may run right up to the bracket, so it is stored here. An
        // attribute name without a value falls to the default and fails.
        case Unquoted: Commit(); return;
        case AfterName:
        case ExpectEnd: return;
        case CommentHyphens:
          // ReadTag tests m_bComment before m_bEndTag, so a comment is not taken for an end tag.
          m_bEndTag = true;
          m_bComment = true;
          return;
        default: Fail();
      }
    }
    // Right after the opening bracket the terminator marks an end tag; after a name or value it
    // marks a self-closing one. An unquoted value therefore cannot contain a slash in an ordinary
    // tag.
    if (c == m_terminator) {
      switch (m_state) {
        case Start:
          m_bEndTag = true;
          m_state = AfterSlash;
          continue;
        case TagName:
        case AfterName:
        case Unquoted:
          Commit();
          m_bSelfClosing = true;
          m_state = ExpectEnd;
          continue;
        default: Fail();
      }
    }
    if (c == '=') {
      if (m_state == AttrName || m_state == ExpectEquals) {
        // From AttrName this stores the name; from ExpectEquals the name is stored already and
        // only the empty token is cleared.
        Commit();
        m_state = ExpectValue;
        continue;
      }
      Fail();
    }
    if (c == '"' || c == '\'') {
      if (m_state == ExpectValue) {
        m_state = c == '"' ? DoubleQuoted : SingleQuoted;
        continue;
      }
      Fail();
    }
    if (c == '&') {
      // A reference may be the first thing in an unquoted value, so it opens the value itself.
      if (m_state == ExpectValue) {
        m_token.clear();
        m_state = Unquoted;
      }
      if (m_state != Unquoted) Fail();
      reader.DecodeEntity(m_token);
      continue;
    }
    switch (m_state) {
      case Start:
      case AfterSlash:
        if (c == '!') {
          m_state = AfterBang;
        } else {
          // The question mark becomes both the terminator and the first character of the name, so
          // an XML declaration is named ?xml, and a slash in it is an ordinary character.
          if (c == '?') m_terminator = '?';
          m_token.assign(1, c);
          m_state = TagName;
        }
        break;
      case TagName:
      case AttrName:
      case Unquoted: m_token.push_back(c); break;
      case AfterName:
        m_token.assign(1, c);
        m_state = AttrName;
        break;
      case ExpectValue:
        m_token.assign(1, c);
        m_state = Unquoted;
        break;
      case AfterBang: m_state = c == '-' ? BangHyphen : AfterSlash; break;
      case BangHyphen: m_state = c == '-' ? Comment : AfterSlash; break;
      case CommentHyphen: m_state = c == '-' ? CommentHyphens : Comment; break;
      case CommentHyphens:
        // Further hyphens keep the state, so a comment may end in more than two of them.
        if (c != '-') m_state = Comment;
        break;
      default: Fail();  // ExpectEquals, ExpectEnd
    }
  }
}

// ---------------------------------------------------------------- CXMLReader

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// The longest entity name kept; longer ones are unknown.
constexpr std::size_t kMaxEntityName = 32;

bool IsEntityChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Decodes UU lines into a vector, stopping once size bytes are there.
struct UUDecoder {
  std::vector<BYTE>& out;
  std::uint64_t size;
  int state = 0;       // 0: before a line's length character; 1..4: characters of a group
  unsigned lineLeft = 0;
  unsigned slots[4] = {};

  void Feed(char c) {
    // Whatever follows the announced number of bytes is ignored.
    if (out.size() >= size) return;
    if (state == 0) {
      // Space is skipped only between lines; within a line it is the character for the value 0.
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return;
      lineLeft = static_cast<unsigned>(c - 32) & 63;
      if (lineLeft) state = 1;
      return;
    }
    // For the group 0V%T the slots become 16, 54, 5 and 52, which join to 0x436174 and give back
    // three bytes.
    slots[state - 1] = static_cast<unsigned>(c - 32) & 63;
    if (state < 4) {
      ++state;
      return;
    }
    const unsigned v = (slots[0] << 18) | (slots[1] << 12) | (slots[2] << 6) | slots[3];
    const BYTE b[3] = {static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
    // Three limits apply: the group, the line's count and the total size. With one byte left in
    // the line only b[0] is kept and the padding falls away.
    for (int i = 0; i < 3 && lineLeft > 0 && out.size() < size; ++i, --lineLeft) out.push_back(b[i]);
    state = lineLeft ? 1 : 0;
  }
  // Text arrives in pieces cut anywhere, so state, slots and lineLeft carry over from one call to
  // the next.
  void operator()(std::string_view s) {
    for (char c : s) Feed(c);
  }
};

// The sink for text that is to be read past.
struct Discard {
  void operator()(std::string_view) const {}
};

}  // namespace

// The first intoTag finds no levels and creates the document level, which holds the root element's
// tag.
CXMLReader::CXMLReader(CStream* stream) : m_pStream(stream) { intoTag(); }

CXMLReader::~CXMLReader() = default;

void CXMLReader::SetCharset(const char* from) {
  const bool wasConverting = m_converter.Active();
  // A charset that iconv does not know leaves the input unconverted.
  if (!m_converter.Open("UTF-8", from)) m_converter.Close();
  // Needed because the encoding is learned from the declaration, when later bytes are already in
  // the line buffer. Text that has been through a converter is not put back, as it is no longer in
  // its original encoding.
  if (!wasConverting && m_converter.Active() && m_lineNext < m_lineCount) {
    // Bytes already served unconverted go back through the new converter.
    const std::size_t lineEnd = std::min(m_lineCount, m_line.size());
    const std::size_t rawNext = std::min(m_rawNext, m_raw.size());
    std::vector<char> rest(m_line.begin() + static_cast<std::ptrdiff_t>(std::min(m_lineNext, lineEnd)),
                           m_line.begin() + static_cast<std::ptrdiff_t>(lineEnd));
    // The rest of the line comes before the unread raw bytes, which keeps the input in order.
    rest.insert(rest.end(), m_raw.begin() + static_cast<std::ptrdiff_t>(rawNext), m_raw.end());
    m_raw = std::move(rest);
    m_rawNext = 0;
    // An empty line buffer makes the next character come through FillLine and so through the
    // converter.
    m_lineNext = m_lineCount = 0;
  }
}

// Returns true at the end of input, not on success; FillLine follows the same rule.
bool CXMLReader::ReadRaw(char& c) {
  if (m_rawNext >= m_raw.size()) {
    if (m_rawEnd || !m_pStream) return true;
    m_raw.resize(kChunk);
    int n = m_pStream->Read(m_raw.data(), static_cast<int>(kChunk));
    if (n <= 0) {
      m_raw.clear();
      m_rawNext = 0;
      // Once a read gives nothing or fails, the stream is not asked again.
      m_rawEnd = true;
      return true;
    }
    m_raw.resize(static_cast<std::size_t>(n));
    m_rawNext = 0;
  }
  c = m_raw[m_rawNext++];
  return false;
}

bool CXMLReader::FillLine(char& c) {
  m_line.clear();
  m_lineNext = m_lineCount = 0;
  if (!m_converter.Active()) {
    // Bytes are characters: serve what the stream gives, a chunk at a time.
    if (m_rawNext < m_raw.size()) {
      // Raw bytes left over from a time when a converter was active are served before the stream
      // is read again.
      m_line.assign(m_raw.data() + m_rawNext, m_raw.size() - m_rawNext);
      m_rawNext = m_raw.size();
    } else if (!m_rawEnd && m_pStream) {
      m_line.resize(kChunk);
      int n = m_pStream->Read(m_line.data(), static_cast<int>(kChunk));
      m_line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      if (n <= 0) m_rawEnd = true;
    }
  } else {
    // One line (up to and including CR or LF) through the converter.
    std::string raw;
    char b;
    while (!ReadRaw(b)) {
      raw.push_back(b);
      // Convert starts afresh on each call, so input is cut at line ends rather than at a fixed
      // size that could split a multibyte character.
      if (b == '\r' || b == '\n') break;
    }
    if (m_line.capacity() < raw.size() * 4) m_line.reserve(raw.size() * 4);
    m_converter.Convert(raw, m_line);
  }
  m_lineCount = m_line.size();
  if (m_lineCount == 0) return true;
  c = m_line[m_lineNext++];
  return false;
}

namespace {
// What is left from next to size; never wraps when next has run past size.
std::uint64_t CountLeft(std::uint64_t size, std::uint64_t next) { return size > next ? size - next : 0; }
}  // namespace

// Adds up the unread part of the line, the raw buffer, a pushed-back character and the rest of the
// stream. getChildDataUUdecode uses it to judge an announced size before reserving memory.
std::uint64_t CXMLReader::InputLeft() {
  std::uint64_t left = CountLeft(m_lineCount, m_lineNext) + CountLeft(m_raw.size(), m_rawNext);
  if (m_hasPending) ++left;
  if (m_pStream && !m_rawEnd) {
    const int len = m_pStream->GetLength(), pos = m_pStream->GetPos();
    left += CountLeft(static_cast<std::uint64_t>(std::max(len, 0)), static_cast<std::uint64_t>(std::max(pos, 0)));
  }
  return left;
}

// Called after the ampersand has been consumed. Appends the decoded character, or a question mark
// when the reference is unknown or malformed: #65 and #x41 both give A.
void CXMLReader::DecodeEntity(std::string& out) {
  std::string name;
  char c;
  bool bad = false;
  for (;;) {
    if (NextChar(c)) break;  // the end of input decodes what was collected
    if (c == ';') break;
    if (!IsEntityChar(c)) {
      // Not part of a reference: it is read again as what it is.
      PushBack(c);
      bad = true;
      break;
    }
    // A name longer than any known one is read to its end all the same, and
    // is then one unknown reference.
    if (name.size() < kMaxEntityName) {
      name.push_back(c);
    } else {
      bad = true;
    }
  }
  if (!bad) {
    if (name == "lt") return out.push_back('<');
    if (name == "gt") return out.push_back('>');
    if (name == "amp") return out.push_back('&');
    if (name == "quot") return out.push_back('"');
    if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::size_t from = hex ? 2 : 1;
      std::uint32_t cp = 0;
      // A number sign, or one followed by x, without any digits is not a number.
      bool ok = from < name.size();
      for (std::size_t i = from; ok && i < name.size(); ++i) {
        char d = name[i];
        unsigned v;
        if (d >= '0' && d <= '9') v = static_cast<unsigned>(d - '0');
        else if (hex && d >= 'a' && d <= 'f') v = static_cast<unsigned>(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F') v = static_cast<unsigned>(d - 'A' + 10);
        else ok = false, v = 0;
        cp = cp * (hex ? 16 : 10) + v;
        // Stopping at the first value beyond the Unicode range also keeps cp from overflowing on
        // long digit strings.
        if (cp > 0x10FFFF) ok = false;
      }
      if (ok && AppendUtf8(out, cp)) return;
    }
  }
  out.push_back('?');
}

// Reads up to the next start or end tag and hands the text before it to the sink. Comments and
// tags opened with a question mark are dealt with here and do not end the search.
template <class Sink>
CXMLReader::TagKind CXMLReader::ReadTag(Level& level, Sink&& sink) {
  std::string entity;
  char c;
  for (;;) {
    // Text runs up to the next "<" go to the sink in one piece where possible.
    if (!m_hasPending && m_lineNext < m_lineCount) {
      // This path is closed while a character is pushed back, since that one comes before the
      // buffer.
      const char* begin = m_line.data() + m_lineNext;
      const char* end = m_line.data() + m_lineCount;
      const char* p = begin;
      while (p < end && *p != '<' && *p != '&') ++p;
      if (p > begin) {
        sink(std::string_view(begin, static_cast<std::size_t>(p - begin)));
        m_lineNext += static_cast<std::size_t>(p - begin);
        continue;
      }
    }
    if (NextChar(c)) return TagKind::Eof;
    if (c == '&') {
      entity.clear();
      DecodeEntity(entity);
      sink(std::string_view(entity));
      continue;
    }
    if (c != '<') {
      sink(std::string_view(&c, 1));
      continue;
    }
    // Overwrites the level's previous tag, including its attributes.
    level.tag.Parse(*this);
    if (level.tag.m_bComment) continue;
    if (level.tag.m_terminator == '?') {
      handleSystemTag(level.tag);
      continue;
    }
    // A self-closing tag is reported as a start; callers look at m_bSelfClosing to see that no end
    // tag will follow.
    return level.tag.m_bEndTag ? TagKind::End : TagKind::Start;
  }
}

void CXMLReader::handleSystemTag(const xml_parse_tag& tag) {
  if (tag.m_tagName != "?xml") return;
  auto it = tag.m_attributes.find("encoding");
  if (it != tag.m_attributes.end()) SetCharset(it->second.c_str());
}

// Reads to the end tag of the level's open element. Only text directly inside it reaches the sink:
// x, a child holding y, then z yields xz.
template <class Sink>
void CXMLReader::SkipOpenElement(Level& level, Sink&& sink) {
  if (!level.open) return;
  // Cleared at once, so a second call for the same element does nothing.
  level.open = false;
  std::vector<std::string> names{level.tag.m_tagName};
  // Inner tags are parsed into a separate level, so the element's own name and attributes remain
  // readable after its contents are consumed.
  Level scratch;
  for (;;) {
    TagKind k = names.size() == 1 ? ReadTag(scratch, sink) : ReadTag(scratch, Discard{});
    if (k == TagKind::Eof) throw CXMLException(kErrMismatch);
    if (k == TagKind::Start) {
      if (!scratch.tag.m_bSelfClosing) names.push_back(scratch.tag.m_tagName);
      continue;
    }
    // End tags must match the innermost open name, so wrongly nested elements are refused.
    if (scratch.tag.m_tagName != names.back()) throw CXMLException(kErrMismatch);
    names.pop_back();
    if (names.empty()) return;
  }
}

void CXMLReader::closeTag() {
  if (!m_levels.empty()) SkipOpenElement(*m_levels.back(), Discard{});
}

// Unlike nextTag, this does not first skip an element that is still open. Text before the tag is
// added to m_text.
bool CXMLReader::getNextTag(std::string& name) {
  name.clear();
  if (m_bEmpty || m_levels.empty()) return false;
  Level& level = *m_levels.back();
  if (level.ended) return false;
  TagKind k = ReadTag(level, [this](std::string_view s) { m_text.append(s); });
  if (k == TagKind::Start) {
    level.hasTag = true;
    level.open = !level.tag.m_bSelfClosing;
    name = level.tag.m_tagName;
    return true;
  }
  // An end tag at the document level closes nothing that was opened.
  if (k == TagKind::End && m_levels.size() == 1) throw CXMLException(kErrMismatch);
  // From here on the level reports no more tags. The name of the end tag is kept for outofTag to
  // compare; at the end of input it is empty.
  level.ended = true;
  level.hasTag = false;
  level.endName = k == TagKind::End ? level.tag.m_tagName : std::string();
  name = level.endName;
  return false;
}

bool CXMLReader::nextTag(std::string& name) {
  // Skips whatever the caller left unread of the current element, so a reading loop can ignore
  // names it does not know.
  closeTag();
  m_text.clear();
  return getNextTag(name);
}

// Steps into the children of the tag that nextTag has just found. Each call needs its own
// outofTag.
void CXMLReader::intoTag() {
  if (!m_levels.empty() && !m_levels.back()->open) {
    // A self-closing (or finished) element has no children to read.
    ++m_bEmpty;
    return;
  }
  m_levels.push_back(std::make_unique<Level>());
}

void CXMLReader::outofTag() {
  // Undoes an intoTag that added no level; the counter keeps such pairs matched when they are
  // nested.
  if (m_bEmpty) {
    --m_bEmpty;
    return;
  }
  if (m_levels.empty()) return;
  // Taken off the stack first, so that the last entry is the parent whose element is being
  // finished.
  std::unique_ptr<Level> inner = std::move(m_levels.back());
  m_levels.pop_back();
  SkipOpenElement(*inner, Discard{});
  // Reads past the children the caller did not ask for, until the end tag of this level is found.
  while (!inner->ended) {
    TagKind k = ReadTag(*inner, Discard{});
    if (k == TagKind::Start) {
      inner->open = !inner->tag.m_bSelfClosing;
      SkipOpenElement(*inner, Discard{});
    } else {
      inner->ended = true;
      inner->endName = k == TagKind::End ? inner->tag.m_tagName : std::string();
    }
  }
  if (m_levels.empty()) return;  // the document level: the end of input
  Level& parent = *m_levels.back();
  if (inner->endName != parent.tag.m_tagName) throw CXMLException(kErrMismatch);
  // The end tag has been consumed, so a following nextTag must not look for it again.
  parent.open = false;
}

std::string CXMLReader::internal_getChildData() {
  std::string text;
  // Consumes the element, so a second call gives an empty string.
  if (!m_levels.empty()) SkipOpenElement(*m_levels.back(), [&text](std::string_view s) { text.append(s); });
  return text;
}

// Leaves value untouched when the attribute is missing.
bool CXMLReader::internal_getAttribute(const char* name, std::string& value) const {
  if (m_levels.empty() || !m_levels.back()->hasTag) return false;
  const auto& attrs = m_levels.back()->tag.m_attributes;
  auto it = attrs.find(name);
  if (it == attrs.end()) return false;
  value = it->second;
  return true;
}

void CXMLReader::getChildDataUUdecode(std::vector<BYTE>& data, unsigned& length) {
  std::string sizeText;
  if (m_levels.empty() || !internal_getAttribute("size", sizeText)) throw CXMLException(kErrUUData);
  const char* p = sizeText.c_str();
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  const unsigned long long size = std::strtoull(p, &end, 10);
  // The minus sign is checked apart because strtoull accepts it and wraps the result into a huge
  // positive number.
  if (end == p || errno == ERANGE || sizeText.find('-') != std::string::npos || size > kMaxUUSize)
    throw CXMLException(kErrUUData);
  // Every 3 bytes take 4 characters of input: a size the input cannot hold is refused here.
  if ((size / 3) * 4 > InputLeft()) throw CXMLException(kErrUUData);
  // Decoded apart, so that a failure leaves the caller's bytes as they were.
  std::vector<BYTE> decoded;
  decoded.reserve(static_cast<std::size_t>(size));
  UUDecoder decoder{decoded, size};
  SkipOpenElement(*m_levels.back(), decoder);
  // Too little data is an error, whereas characters beyond the size were ignored by the decoder.
  if (decoded.size() != size) throw CXMLException(kErrUUData);
  data.swap(decoded);
  length = static_cast<unsigned>(size);
}

namespace {
// Trailing text is ignored and text without a leading number gives 0, so 12px reads as 12.
long LeadingLong(const std::string& text) {
  long v = std::strtol(text.c_str(), nullptr, 10);
  return v;
}
// Matters where long is wider than int: 3000000000 becomes 2147483647 instead of wrapping.
int ClampInt(long v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}
}  // namespace

void CXMLReader::unmakeString(const std::string& text, int& value) { value = ClampInt(LeadingLong(text)); }
// Keeps the low eight bits, so 300 becomes 44; only the int form clamps.
void CXMLReader::unmakeString(const std::string& text, BYTE& value) {
  value = static_cast<BYTE>(LeadingLong(text));
}
void CXMLReader::unmakeString(const std::string& text, short& value) {
  value = static_cast<short>(LeadingLong(text));
}
void CXMLReader::unmakeString(const std::string& text, unsigned short& value) {
  value = static_cast<unsigned short>(LeadingLong(text));
}
void CXMLReader::unmakeString(const std::string& text, long& value) { value = LeadingLong(text); }
void CXMLReader::unmakeString(const std::string& text, unsigned int& value) {
  value = static_cast<unsigned int>(std::strtoul(text.c_str(), nullptr, 10));
}
// Base 16, the counterpart of the hexadecimal makeString for this type.
void CXMLReader::unmakeString(const std::string& text, unsigned long& value) {
  value = std::strtoul(text.c_str(), nullptr, 16);
}
void CXMLReader::unmakeString(const std::string& text, double& value) { value = std::strtod(text.c_str(), nullptr); }
void CXMLReader::unmakeString(const std::string& text, CDPoint& value) {
  double x = 0, y = 0;
  // Unless both numbers parse, the caller's point stays as it was. Multiplying by 5 undoes the 0.2
  // of makeString, so 2,5 gives 10 and 25.
  if (std::sscanf(text.c_str(), "%lg,%lg", &x, &y) == 2) value = CDPoint{x * 5.0, y * 5.0};
}
