#pragma once
// The XML writer and reader of the record classes: CXMLWriter writes XML text
// into a CStream, CXMLReader reads it back with the tag parser xml_parse_tag.
// Misuse of the writer and parse errors throw CXMLException with a fixed text.
//
// Text inside the program is UTF-8. The writer's output is UTF-8 unless
// SetCharset names another encoding; the reader takes the encoding that the
// document's declaration names (UTF-8 when none) and hands out UTF-8.
#include "base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CStream;

// A point of two doubles, as the serialised forms keep positions.
struct CDPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const CDPoint&) const = default;
};

class CXMLException : public std::exception {
public:
  explicit CXMLException(std::string message) : m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  const std::string& Message() const { return m_message; }
  // Copies the message into buffer, cut to size - 1 bytes and always terminated.
  bool GetErrorMessage(char* buffer, unsigned size) const;

private:
  std::string m_message;
};

namespace pel::xml {
// The fixed error texts.
inline constexpr char kErrHaveChildData[] = "ERR_XML_HAVE_CHILD_DATA";
inline constexpr char kErrNoTag[] = "ERR_XML_NO_TAG";
inline constexpr char kErrTagName[] = "XML parse error: Expecting tag name";
inline constexpr char kErrAttributeOrEnd[] = "XML parse error: Expecting attribute name or end of tag";
inline constexpr char kErrEquals[] = "XML parse error: Expecting =";
inline constexpr char kErrValue[] = "XML parse error: Expecting attribute value";
inline constexpr char kErrEndOfTag[] = "XML parse error: Expecting end of XML tag";
inline constexpr char kErrMismatch[] = "XML parse error: The closing XML tag does not match the opening tag";
inline constexpr char kErrUUData[] = "XML parse error: The encoded data does not match its size";

// Bytes per UU line.
inline constexpr unsigned kUULineBytes = 45;
// The largest UU block a reader accepts (the size attribute is checked against
// this and against the input left before anything is allocated).
inline constexpr std::uint64_t kMaxUUSize = 1u << 30;

// The five characters " & ' < > escaped as &quot; &amp; &#039; &lt; &gt;.
std::string EscapeText(std::string_view text);
void AppendEscaped(std::string& out, std::string_view text);
// Appends the UTF-8 form of code point cp; false (nothing appended) for a
// value that is no character (0, surrogates, above U+10FFFF).
bool AppendUtf8(std::string& out, std::uint32_t cp);

// An iconv descriptor with its own lifetime; an identity conversion (both
// names UTF-8) opens nothing and copies bytes.
class Converter {
public:
  Converter() = default;
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // Opens to <- from; false (and no conversion) when the pair is unknown.
  bool Open(const char* to, const char* from);
  void Close();
  bool Active() const { return m_cd != nullptr; }
  // Converts in and appends to out; bytes that cannot be converted are
  // skipped, one at a time. Resets the shift state first.
  void Convert(std::string_view in, std::string& out);

private:
  void* m_cd = nullptr;
};
}  // namespace pel::xml

class CXMLWriter {
public:
  // Writes the declaration <?xml version="1.0" encoding="UTF-8"?> and a line
  // feed (39 bytes) to stream, which must outlive the writer.
  explicit CXMLWriter(CStream* stream);
  virtual ~CXMLWriter();
  CXMLWriter(const CXMLWriter&) = delete;
  CXMLWriter& operator=(const CXMLWriter&) = delete;

  // Converts later output from the encoding from (program text, "UTF-8") to to.
  void SetCharset(const char* to, const char* from);

  void addTag(const char* name);
  // Throws ERR_XML_HAVE_CHILD_DATA when the open element has content,
  // ERR_XML_NO_TAG when no element is open. The value is written as it is.
  void internal_addAttribute(const char* name, const char* value);
  // Throws ERR_XML_NO_TAG when no element is open. The text is written as it is.
  void internal_addChildData(const char* text);
  void internal_addTag(const char* name, const char* value);
  // Typed forms: the value goes through makeString first (texts are escaped).
  template <class T>
  void addAttribute(const char* name, const T& value) {
    internal_addAttribute(name, makeString(value).c_str());
  }
  template <class T>
  void addChildData(const T& value) {
    internal_addChildData(makeString(value).c_str());
  }
  template <class T>
  void addTag(const char* name, const T& value) {
    internal_addTag(name, makeString(value).c_str());
  }
  void closeTag();
  void closeOpenTag();
  void addComment(const char* text);
  // Opens the child element UUENCODE with the attribute size and writes data
  // in lines of 45 bytes. Throws ERR_XML_NO_TAG when no element is open.
  void addChildDataUUencode(const BYTE* data, unsigned length);

  // The number of open elements.
  int Depth() const { return static_cast<int>(m_tags.size()); }

  static std::string makeString(int value);
  static std::string makeString(unsigned int value);
  static std::string makeString(unsigned long value);  // "%06X"
  static std::string makeString(double value);         // "%lg"
  static std::string makeString(const CDPoint& p);     // "%lg,%lg" of x * 0.2, y * 0.2
  static std::string makeString(const std::string& text);
  static std::string makeString(const char* text);

private:
  void SendString(std::string_view text);
  void CloseStartTagIfOpen();

  int m_bContent = 0;
  std::deque<std::string> m_tags;
  CStream* m_pStream;
  std::string m_buffer;  // conversion output, reused
  pel::xml::Converter m_converter;
};

class CXMLReader;

// The tag parser, entered after "<". Parse reads up to and including the ">"
// that ends the tag and throws the state's error text on a wrong character or
// on the end of input.
class xml_parse_tag {
public:
  xml_parse_tag() = default;
  virtual ~xml_parse_tag() = default;

  void Parse(CXMLReader& reader);

  // States.
  enum : int {
    Start = 0, AfterSlash, TagName, AfterName, AttrName, ExpectEquals, ExpectValue, Unquoted,
    DoubleQuoted, SingleQuoted, ExpectEnd, AfterBang, BangHyphen, Comment, CommentHyphen, CommentHyphens
  };
  static const char* ErrorText(int state);

  std::string m_token;
  std::string m_attrName;
  int m_state = Start;
  bool m_bEndTag = false;
  bool m_bSelfClosing = true;
  bool m_bComment = false;
  char m_terminator = '/';
  std::map<std::string, std::string> m_attributes;
  std::string m_tagName;

private:
  void Commit();
  [[noreturn]] void Fail() const;
};

class CXMLReader {
public:
  // Reads from stream, which must outlive the reader; enters the document level.
  explicit CXMLReader(CStream* stream);
  virtual ~CXMLReader();
  CXMLReader(const CXMLReader&) = delete;
  CXMLReader& operator=(const CXMLReader&) = delete;

  // Converts input from the encoding from to UTF-8.
  void SetCharset(const char* from);

  // The next character; true when no character is left.
  bool getNextChar(char& c) {
    if (m_lineNext < m_lineCount) {
      c = m_line[m_lineNext++];
      return false;
    }
    return FillLine(c);
  }

  // The next child element of the current level: finishes the element that
  // the last call returned (skipping what is left of it), then reads on. True
  // with its name for a start tag; false at the end of the level (the parent's
  // end tag, or the end of input with name empty).
  bool nextTag(std::string& name);
  // Enters the element the last nextTag returned; its children are then read
  // with nextTag. Every intoTag is matched by one outofTag.
  void intoTag();
  // Leaves the element that the matching intoTag entered, consuming the rest of
  // it. Throws the mismatch text when its end tag names another element (or is
  // missing).
  void outofTag();

  // The text content of the element the last nextTag returned, up to its end
  // tag (child elements skipped); the element is then finished.
  std::string internal_getChildData();
  template <class T>
  void getChildData(T& value) {
    unmakeString(internal_getChildData(), value);
  }
  // An attribute of the element the last nextTag returned; false when absent.
  bool internal_getAttribute(const char* name, std::string& value) const;
  template <class T>
  bool getAttribute(const char* name, T& value) const {
    std::string text;
    if (!internal_getAttribute(name, text)) return false;
    unmakeString(text, value);
    return true;
  }
  // Decodes the element the last nextTag returned, the UUENCODE element that
  // the writer's addChildDataUUencode writes: its size attribute becomes
  // length, its content the bytes of data; the element is then finished. The
  // size is checked against the input before any memory is taken. A missing or
  // bad size, or data that does not fill it, throws kErrUUData and leaves data
  // and length as they were.
  void getChildDataUUdecode(std::vector<BYTE>& data, unsigned& length);

  static void unmakeString(const std::string& text, std::string& value) { value = text; }
  static void unmakeString(const std::string& text, int& value);
  static void unmakeString(const std::string& text, BYTE& value);
  static void unmakeString(const std::string& text, short& value);
  static void unmakeString(const std::string& text, unsigned short& value);
  static void unmakeString(const std::string& text, long& value);
  static void unmakeString(const std::string& text, unsigned int& value);
  static void unmakeString(const std::string& text, unsigned long& value);  // hexadecimal
  static void unmakeString(const std::string& text, double& value);
  static void unmakeString(const std::string& text, CDPoint& value);  // each coordinate * 5

  // Decodes an entity reference, the "&" already read: letters, digits and "#"
  // up to ";". Appends the character (UTF-8), or "?" for an unknown reference
  // (a name of more than 32 characters is one). A character that cannot be
  // part of a reference ends it unknown and is read again.
  void DecodeEntity(std::string& out);

private:
  friend class xml_parse_tag;
  // One element level: the parser of its child tags and what it has seen.
  struct Level {
    xml_parse_tag tag;
    bool hasTag = false;    // nextTag returned a start tag at this level
    bool open = false;      // ... that is not self-closing and not yet ended
    bool ended = false;     // the level read its parent's end tag (or the end of input)
    std::string endName;    // that end tag's name
  };

  bool FillLine(char& c);
  bool ReadRaw(char& c);
  void PushBack(char c) { m_pending = c, m_hasPending = true; }
  bool NextChar(char& c) {
    if (m_hasPending) {
      m_hasPending = false;
      c = m_pending;
      return false;
    }
    return getNextChar(c);
  }
  // Reads tags at level until a start or end tag; text on the way goes to sink.
  enum class TagKind { Start, End, Eof };
  template <class Sink>
  TagKind ReadTag(Level& level, Sink&& sink);
  bool getNextTag(std::string& name);
  void handleSystemTag(const xml_parse_tag& tag);
  // Skips the rest of level's open element up to its end tag; text of the
  // element itself (not of its children) goes to sink.
  template <class Sink>
  void SkipOpenElement(Level& level, Sink&& sink);
  void closeTag();
  std::uint64_t InputLeft();

  std::string m_text;
  std::deque<std::unique_ptr<Level>> m_levels;
  int m_bEmpty = 0;
  CStream* m_pStream;

  pel::xml::Converter m_converter;
  std::vector<char> m_raw;  // bytes read from the stream
  std::size_t m_rawNext = 0;
  bool m_rawEnd = false;
  std::string m_line;  // characters served by getNextChar
  std::size_t m_lineNext = 0;
  std::size_t m_lineCount = 0;
  char m_pending = 0;
  bool m_hasPending = false;
};
