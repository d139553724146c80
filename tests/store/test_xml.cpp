/*
 * Checks the XML writer and reader against each other and against fixed texts, then the hairstyle
 * records that are saved through them. Documents are built in memory streams; the reader moves
 * with nextTag among siblings, and intoTag and outofTag change the level and must be paired.
 * Malformed input has to end in a CXMLException with a known text, and binary data travels as
 * encoded lines with a declared size. The last tests take sets and fields through their XML and
 * binary forms.
 */
#include "store/Stream.h"
#include "store/SymbolInfo.h"
#include "store/Xml.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include <string>
#include <vector>

namespace {

const std::string kDecl = pel::kXmlDeclaration;

std::string Text(const CMemStream& s) { return std::string(s.Bytes().begin(), s.Bytes().end()); }

CMemStream Input(const std::string& text) { return CMemStream(std::vector<std::uint8_t>(text.begin(), text.end())); }

// A repeatable pattern. Without the shifted term the sequence would start again after 256 bytes,
// and a decoder that mixed up blocks could go unnoticed. The byte at 8 is (307 ^ 1) cut to 8 bits,
// which is 50.
std::vector<BYTE> Pattern(std::size_t n) {
  std::vector<BYTE> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>((i * 37 + 11) ^ (i >> 3));
  return v;
}

// Reads a document's first element at the document level and returns the
// message of the exception it throws ("" when it parses).
std::string ParseError(const std::string& doc) {
  CMemStream in = Input(doc);
  // The reader is constructed inside the try, so an error thrown while it starts up is reported
  // like one thrown by nextTag.
  try {
    CXMLReader r(&in);
    std::string name;
    while (r.nextTag(name)) {
    }
    return "";
  } catch (const CXMLException& e) {
    return e.what();
  }
}

// ---------------------------------------------------------------- writer

TEST(XmlWriter, WritesTheDeclarationAndTheElementForms) {
  struct Case {
    const char* label;
    void (*write)(CXMLWriter&);
    std::string expected;
  };
  // An element that got no content closes itself, and each closing ends the line. addTag with a
  // value opens, fills and closes in one step, so the next addTag makes a sibling. An unsigned
  // long is written as six hex digits, 255 as 0000FF, and a point is divided by 5, (10, 20) as
  // 2,4.
  const Case cases[] = {
      {"child data", [](CXMLWriter& w) {
         w.addTag("A");
         w.internal_addChildData("x");
         w.closeTag();
       }, "<A>x</A>\n"},
      {"empty element", [](CXMLWriter& w) {
         w.addTag("A");
         w.closeTag();
       }, "<A/>\n"},
      {"attribute in apostrophes", [](CXMLWriter& w) {
         w.addTag("A");
         w.addAttribute("n", 5);
         w.addAttribute("t", std::string("a'b"));
         w.closeTag();
       }, "<A n='5' t='a&#039;b'/>\n"},
      {"nested", [](CXMLWriter& w) {
         w.addTag("A");
         w.addTag("B", 7);
         w.addTag("C");
         w.closeTag();
         w.closeTag();
       }, "<A><B>7</B>\n<C/>\n</A>\n"},
      {"escaped text", [](CXMLWriter& w) { w.addTag("T", std::string("a<b&\"c\"")); },
       "<T>a&lt;b&amp;&quot;c&quot;</T>\n"},
      {"typed values", [](CXMLWriter& w) {
         w.addTag("R");
         w.addTag("U", 4000000000u);
         w.addTag("H", 255ul);
         w.addTag("D", 0.5);
         w.addTag("P", CDPoint{10, 20});
         w.closeTag();
       }, "<R><U>4000000000</U>\n<H>0000FF</H>\n<D>0.5</D>\n<P>2,4</P>\n</R>\n"},
      {"comment", [](CXMLWriter& w) { w.addComment("note"); }, "\n<!--note-->\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CMemStream out;
    {
      CXMLWriter w(&out);
      c.write(w);
    }
    EXPECT_EQ(Text(out), kDecl + c.expected);
  }
}

TEST(XmlWriter, TheDeclarationIsThirtyNineBytes) {
  CMemStream out;
  // Constructing the writer is enough to write the declaration: 38 characters and a line feed. The
  // length matters beyond XML, since the same 39 bytes lead the main picture column and fix where
  // the picture starts.
  CXMLWriter w(&out);
  EXPECT_EQ(out.GetLength(), 39);
  EXPECT_EQ(Text(out), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

TEST(XmlWriter, MisuseThrowsItsText) {
  struct Case {
    const char* label;
    void (*write)(CXMLWriter&);
    const char* message;
  };
  // An attribute is allowed while the start tag is still open. Child data and a child element both
  // end that, even when the child has been closed again. The remaining cases act with no element
  // open.
  const Case cases[] = {
      {"attribute after child data", [](CXMLWriter& w) {
         w.addTag("A");
         w.internal_addChildData("x");
         w.internal_addAttribute("b", "c");
       }, "ERR_XML_HAVE_CHILD_DATA"},
      {"attribute after a child element", [](CXMLWriter& w) {
         w.addTag("A");
         w.addTag("B");
         w.closeTag();
         w.internal_addAttribute("b", "c");
       }, "ERR_XML_HAVE_CHILD_DATA"},
      {"attribute without element", [](CXMLWriter& w) { w.internal_addAttribute("b", "c"); }, "ERR_XML_NO_TAG"},
      {"child data without element", [](CXMLWriter& w) { w.internal_addChildData("x"); }, "ERR_XML_NO_TAG"},
      {"encoded data without element", [](CXMLWriter& w) {
         const BYTE b[1] = {1};
         w.addChildDataUUencode(b, 1);
       }, "ERR_XML_NO_TAG"},
      {"close without element", [](CXMLWriter& w) { w.closeTag(); }, "ERR_XML_NO_TAG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CMemStream out;
    CXMLWriter w(&out);
    try {
      c.write(w);
      ADD_FAILURE() << "no exception";
    } catch (const CXMLException& e) {
      EXPECT_STREQ(e.what(), c.message);
      // Room for 7 characters and the terminating zero, so the longer message must arrive cut to
      // "ERR_XML".
      char small[8];
      EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
      EXPECT_EQ(std::string(small), std::string(c.message).substr(0, 7));
    }
  }
}

TEST(XmlWriter, ConvertsToTheCharsetItIsGiven) {
  CMemStream out;
  CXMLWriter w(&out);
  // The first name is the target and the second the source, so the two bytes C3 A9 become the
  // single byte E9. The declaration was written by the constructor and still says UTF-8.
  w.SetCharset("ISO-8859-1", "UTF-8");
  w.addTag("T", std::string("caf\xC3\xA9"));
  EXPECT_EQ(Text(out), kDecl + "<T>caf\xE9</T>\n");
}

// ---------------------------------------------------------------- tag parser

TEST(XmlParser, EveryStateGivesItsErrorText) {
  struct Case {
    const char* doc;
    int state;
  };
  // Each document fails in the state named; the text is the state's.
  const Case cases[] = {
      {"<>", 0},           {"<", 0},           {"</>", 1},         {"<a=", 2},        {"<a\"", 2},
      {"<a =", 3},         {"<a &>", 3},       {"<a b>", 4},       {"<a b/", 4},      {"<a b >", 5},
      {"<a b c", 5},       {"<a b=>", 6},      {"<a b= /", 6},     {"<a b=c\"", 7},   {"<a b=c=", 7},
      {"<a b=\"c", 8},     {"<a b='c", 9},     {"<a/x>", 10},      {"<a/", 10},       {"<!>", 11},
      {"<!->", 12},        {"<!-- x", 13},     {"<!-- x ->", 14},  {"<!-- x --", 15}, {"<?a b='1'? x", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    // Several states share a text, so this comparison shows the kind of error but cannot tell
    // states with the same text apart.
    EXPECT_EQ(ParseError(c.doc), xml_parse_tag::ErrorText(c.state));
  }
  // The loop above compares two results of the program with each other; these literals fix the
  // texts themselves.
  EXPECT_STREQ(xml_parse_tag::ErrorText(0), "XML parse error: Expecting tag name");
  EXPECT_STREQ(xml_parse_tag::ErrorText(2), "XML parse error: Expecting tag name");
  EXPECT_STREQ(xml_parse_tag::ErrorText(3), "XML parse error: Expecting attribute name or end of tag");
  EXPECT_STREQ(xml_parse_tag::ErrorText(4), "XML parse error: Expecting attribute name or end of tag");
  EXPECT_STREQ(xml_parse_tag::ErrorText(5), "XML parse error: Expecting =");
  EXPECT_STREQ(xml_parse_tag::ErrorText(6), "XML parse error: Expecting attribute value");
  EXPECT_STREQ(xml_parse_tag::ErrorText(9), "XML parse error: Expecting attribute value");
  EXPECT_STREQ(xml_parse_tag::ErrorText(10), "XML parse error: Expecting end of XML tag");
  EXPECT_STREQ(xml_parse_tag::ErrorText(15), "XML parse error: Expecting end of XML tag");
}

TEST(XmlParser, ReadsTagsAndAttributes) {
  struct Case {
    const char* doc;
    const char* name;
    std::map<std::string, std::string> attributes;
  };
  // An unquoted value ends at ">" or "/>", while inside quotes "/>" is plain text. Comments and
  // processing instructions are passed over, so the element after them is the first tag returned.
  // A reference that is too long becomes a single "?".
  const Case cases[] = {
      {"<a b=c>", "a", {{"b", "c"}}},
      {"<a b=c/>", "a", {{"b", "c"}}},
      {"<a b = 'x y' c=\"z\">", "a", {{"b", "x y"}, {"c", "z"}}},
      {"<a b='&lt;&amp;&gt;&quot;'>", "a", {{"b", "<&>\""}}},
      {"<a b=&amp;c>", "a", {{"b", "&c"}}},
      {"<a b=\"&#x4E2D;\">", "a", {{"b", "\xE4\xB8\xAD"}}},
      {"<a b='&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;x'>", "a", {{"b", "?x"}}},
      {"<a b='/>'/>", "a", {{"b", "/>"}}},
      {"<!-- c -- x - y --><a>", "a", {}},
      {"<?pi x='1'?><a\n\tb='2'\r\n>", "a", {{"b", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    CMemStream in = Input(c.doc);
    CXMLReader r(&in);
    std::string name;
    ASSERT_TRUE(r.nextTag(name));
    EXPECT_EQ(name, c.name);
    for (const auto& [k, v] : c.attributes) {
      std::string value;
      EXPECT_TRUE(r.internal_getAttribute(k.c_str(), value)) << k;
      EXPECT_EQ(value, v);
    }
    // A missing attribute is reported by the result, not by an exception.
    std::string missing;
    EXPECT_FALSE(r.internal_getAttribute("zz", missing));
  }
}

TEST(XmlParser, DecodesEntities) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  // Code points become UTF-8: 20AC splits into the groups 0010, 000010 and 101100, which gives E2
  // 82 AC. Zero, surrogates, values above 10FFFF and unknown names give "?", and &apos; counts as
  // unknown here. The long row of zeros gives "?" too, although its value would be 65, because the
  // reference exceeds the length limit.
  const Case cases[] = {
      {"&#65;", "A"},
      {"&#x41;&#X42;", "AB"},
      {"&apos;", "?"},
      {"&lt;&gt;&amp;&quot;", "<>&\""},
      {"&#039;", "'"},
      {"&#xE9;", "\xC3\xA9"},                  // not cut to one byte
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#233;", "\xC3\xA9"},
      {"&#0;", "?"},
      {"&#xD800;", "?"},
      {"&#x110000;", "?"},
      {"&#99999999999;", "?"},
      {"&#x;", "?"},
      {"&#12a;", "?"},
      {"&bogus;", "?"},
      {"a & b", "a ? b"},                       // the character after "&" is kept
      {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;x", "?x"},   // 32 characters: the longest name kept
      {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;x", "?x"},  // 33 characters: one unknown reference
      {"&#00000000000000000000000000000000000000065;", "?"},
      {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b", "? b"},  // no ";": the blank is read again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CMemStream in = Input(std::string("<t>") + c.text + "</t>");
    CXMLReader r(&in);
    std::string name;
    ASSERT_TRUE(r.nextTag(name));
    EXPECT_EQ(r.internal_getChildData(), c.decoded);
  }
}

TEST(XmlParser, AnEntityCutByTheEndOfInputDecodesWhatWasRead) {
  // Ends inside an unquoted value, with neither the ";" of the reference nor the ">" of the tag.
  CMemStream in = Input("<t b=&amp");
  CXMLReader r(&in);
  std::string name;
  try {
    r.nextTag(name);
    ADD_FAILURE();
  } catch (const CXMLException& e) {
    // The value was decoded, then the tag ended early.
    EXPECT_STREQ(e.what(), "XML parse error: Expecting attribute value");
  }
}

// ---------------------------------------------------------------- reader navigation

TEST(XmlReader, WalksNestedElements) {
  // Mixes indentation, a comment, text, a self-closed element and nested levels, so the walk below
  // meets each of them between siblings.
  const std::string doc = kDecl +
                          "<ROOT v='1'>\n"
                          "  <!-- a comment -->\n"
                          "  <A>text &amp; more</A>\n"
                          "  <E/>\n"
                          "  <B><C>1</C><D x='y'/><C>2</C></B>\n"
                          "  <SKIP><DEEP><DEEPER>z</DEEPER></DEEP></SKIP>\n"
                          "  <N>42</N>\n"
                          "</ROOT>\n";
  CMemStream in = Input(doc);
  CXMLReader r(&in);
  std::string name;
  ASSERT_TRUE(r.nextTag(name));
  EXPECT_EQ(name, "ROOT");
  int v = 0;
  EXPECT_TRUE(r.getAttribute("v", v));
  EXPECT_EQ(v, 1);
  r.intoTag();
  std::vector<std::string> seen;
  int n = 0;
  std::vector<int> cs;
  // Elements that are not entered, such as SKIP, are passed over together with what they contain
  // by the next call of nextTag.
  while (r.nextTag(name)) {
    seen.push_back(name);
    if (name == "A") {
      EXPECT_EQ(r.internal_getChildData(), "text & more");
    } else if (name == "E") {
      // A self-closed element can be entered like any other: it has no children, and it must still
      // be left with outofTag.
      r.intoTag();
      std::string inner;
      EXPECT_FALSE(r.nextTag(inner));
      r.outofTag();
    } else if (name == "B") {
      r.intoTag();
      std::string inner;
      while (r.nextTag(inner))
        if (inner == "C") {
          int c = 0;
          r.getChildData(c);
          cs.push_back(c);
        }
      r.outofTag();
    } else if (name == "N") {
      r.getChildData(n);
    }
  }
  // When nextTag finds no further sibling, it puts the name of the enclosing element into its
  // argument; at the document level the name is empty, as the end of this test shows.
  EXPECT_EQ(name, "ROOT");
  r.outofTag();
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "E", "B", "SKIP", "N"}));
  EXPECT_EQ(cs, (std::vector<int>{1, 2}));
  EXPECT_EQ(n, 42);
  EXPECT_FALSE(r.nextTag(name));
  EXPECT_EQ(name, "");
}

// Leaves A while B is the current child. A caller may stop reading an element at any child, and
// outofTag still brings it to the position behind the end tag.
TEST(XmlReader, LeavingAnElementEarlyConsumesItsRest) {
  CMemStream in = Input("<R><A><B>1</B><C>2</C></A><Z/></R>");
  CXMLReader r(&in);
  std::string name;
  ASSERT_TRUE(r.nextTag(name));
  r.intoTag();
  ASSERT_TRUE(r.nextTag(name));
  EXPECT_EQ(name, "A");
  r.intoTag();
  ASSERT_TRUE(r.nextTag(name));
  EXPECT_EQ(name, "B");
  r.outofTag();  // C and </A> are consumed
  ASSERT_TRUE(r.nextTag(name));
  EXPECT_EQ(name, "Z");
  EXPECT_FALSE(r.nextTag(name));
  r.outofTag();
}

TEST(XmlReader, MismatchedOrMissingEndTagsThrow) {
  const char* docs[] = {
      "<A><B></A></B>",
      "<A><B>x</C></A>",
      "<A><B>x",        // the input ends inside B
      "<A>",
      "<A></A></B>",    // an end tag at the document level
      "</A><A/>",       // ... before any element
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    CMemStream in = Input(doc);
    CXMLReader r(&in);
    std::string name;
    // The whole walk is inside the try because the documents fail at different calls: "</A><A/>"
    // at the first nextTag, an unclosed element while its content is read, and "<A></A></B>" in
    // the last loop, after A was read without error.
    try {
      ASSERT_TRUE(r.nextTag(name));
      r.intoTag();
      while (r.nextTag(name)) {
      }
      r.outofTag();
      while (r.nextTag(name)) {
      }
      ADD_FAILURE() << "no exception";
    } catch (const CXMLException& e) {
      EXPECT_STREQ(e.what(), "XML parse error: The closing XML tag does not match the opening tag");
    }
  }
}

TEST(XmlReader, TakesTheDeclaredEncoding) {
  // The byte E9 stands in an attribute and in the text, and another byte above 7F follows after a
  // line feed, so the conversion must cover both places and go on past the end of a line.
  std::string doc = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<T a='\xE9'>caf\xE9\nna\xEFve</T>";
  CMemStream in = Input(doc);
  CXMLReader r(&in);
  std::string name;
  ASSERT_TRUE(r.nextTag(name));
  std::string a;
  r.internal_getAttribute("a", a);
  EXPECT_EQ(a, "\xC3\xA9");
  EXPECT_EQ(r.internal_getChildData(), "caf\xC3\xA9\nna\xC3\xAFve");
}

TEST(XmlReader, EncodingsNamedAfterTheInputRanOutEndInAResultOrAParseError) {
  // Declarations that switch the converter on, off and on again once the
  // stream has given everything it holds.
  const std::string docs[] = {
      std::string("<?xml encoding=\"\"><?xml encoding=\"r\"><?xml encoding=\"\">") + '\0',
      "<?xml encoding='r'><?xml encoding='UTF7'><?xml encoding='r'><?xml encoding='UTF-16'><a>x</a>",
      "<?xml encoding='UTF7'><?xml encoding='r'><?xml encoding='ISO-8859-1'><a>\xE9</a>",
  };
  for (const std::string& doc : docs) {
    SCOPED_TRACE(doc);
    // Anything but a parse error (a length error, say) fails the test.
    const std::string error = ParseError(doc);
    // An empty text means that the document parsed. Otherwise the message must start with the
    // common prefix, which rfind checks at position 0.
    EXPECT_TRUE(error.empty() || error.rfind("XML parse error: ", 0) == 0) << error;
  }
}

TEST(XmlReader, UnmakesTypedValues) {
  int i = 0;
  // Leading blanks are skipped and the conversion stops at the first character that is not a
  // digit.
  CXMLReader::unmakeString(" -12abc", i);
  EXPECT_EQ(i, -12);
  CXMLReader::unmakeString("99999999999", i);
  // Too large a number is clamped to the limit of the type and does not wrap round.
  EXPECT_EQ(i, INT32_MAX);
  unsigned long h = 0;
  // An unsigned long is read as hexadecimal and an unsigned int as decimal, which mirrors how the
  // writer formats the two types.
  CXMLReader::unmakeString("0000FF", h);
  EXPECT_EQ(h, 255ul);
  unsigned u = 0;
  CXMLReader::unmakeString("4000000000", u);
  EXPECT_EQ(u, 4000000000u);
  double d = 0;
  CXMLReader::unmakeString("0.25", d);
  EXPECT_EQ(d, 0.25);
  CDPoint p;
  // Multiplies by 5 what the writer divided: 2,4 becomes (10, 20).
  CXMLReader::unmakeString("2,4", p);
  EXPECT_EQ(p, (CDPoint{10, 20}));
  BYTE b = 0;
  CXMLReader::unmakeString("7", b);
  EXPECT_EQ(b, 7);
}

// ---------------------------------------------------------------- UU coding

TEST(XmlUU, RoundTripsAndKeepsFortyFiveBytesALine) {
  // The sizes cover no data, incomplete groups of three bytes, and both sides of the 45-byte line.
  for (std::size_t n : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 90u, 1000u}) {
    SCOPED_TRACE(n);
    const std::vector<BYTE> data = Pattern(n);
    CMemStream out;
    {
      CXMLWriter w(&out);
      w.addTag("PIC");
      w.addChildDataUUencode(data.data(), static_cast<unsigned>(n));
      w.closeTag();
    }
    const std::string text = Text(out);
    EXPECT_NE(text.find("<UUENCODE size='" + std::to_string(n) + "'>\n"), std::string::npos);
    // One line per 45 bytes, each led by its count + 32.
    std::size_t lines = 0, full = 0;
    // Skips the three characters that end the start tag, so p begins at the count character of the
    // first line.
    std::size_t start = text.find("'>\n") + 3;
    std::size_t end = text.find("</UUENCODE>");
    for (std::size_t p = start; p < end;) {
      // The count character may itself be escaped ('M' = 45 + 32 is not).
      ++lines;
      if (text[p] == 'M') ++full;
      p = text.find('\n', p) + 1;
    }
    // For 46 bytes this is 90 / 45 = 2 lines, one of them full; for 1000 bytes it is 23 lines with
    // 22 full ones; for none it is 0.
    EXPECT_EQ(lines, (n + 44) / 45);
    EXPECT_EQ(full, n / 45);

    CMemStream in(out.Bytes());
    CXMLReader r(&in);
    std::string name;
    ASSERT_TRUE(r.nextTag(name));
    EXPECT_EQ(name, "PIC");
    r.intoTag();
    ASSERT_TRUE(r.nextTag(name));
    EXPECT_EQ(name, "UUENCODE");
    std::vector<BYTE> back;
    // A start value that matches no size in the loop, so the decoder has to set the length even
    // for empty data.
    unsigned length = 99;
    r.getChildDataUUdecode(back, length);
    EXPECT_EQ(length, n);
    EXPECT_EQ(back, data);
    // Decoding has consumed the end tag of UUENCODE, so the next call finds the end of PIC and not
    // leftover data.
    EXPECT_FALSE(r.nextTag(name));
    r.outofTag();
    EXPECT_FALSE(r.nextTag(name));
  }
}

TEST(XmlUU, APictureReadsBackThroughNextTagAndDecodeOnTheEncodedElement) {
  // The bytes of a 2 x 2 BMP file at 24 bits, between texts and elements.
  std::vector<BYTE> picture = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                               1, 0, 24, 0};
  // Fills the header up to 54 bytes with zeros.
  picture.resize(54, 0);
  // Two rows of two pixels take 6 bytes each and are padded to 8, so 16 bytes follow the header
  // and the file has 70 bytes, as its size field says.
  for (BYTE b : {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0}) picture.push_back(b);
  CMemStream out;
  {
    CXMLWriter w(&out);
    w.addTag("SYMBOL");
    w.addTag("NAME", std::string("Bob & fringe"));
    w.addTag("DATA");
    w.addChildDataUUencode(picture.data(), static_cast<unsigned>(picture.size()));
    w.closeTag();
    // An element behind the picture, to show that the reader stands at the right place after
    // decoding.
    w.addTag("PPP", 2);
    w.closeTag();
  }
  CMemStream in(out.Bytes());
  CXMLReader r(&in);
  std::string name;
  ASSERT_TRUE(r.nextTag(name));
  ASSERT_EQ(name, "SYMBOL");
  r.intoTag();
  ASSERT_TRUE(r.nextTag(name));
  ASSERT_EQ(name, "NAME");
  // The text of NAME was not read; nextTag passes over it to the next sibling.
  ASSERT_TRUE(r.nextTag(name));
  ASSERT_EQ(name, "DATA");
  r.intoTag();
  ASSERT_TRUE(r.nextTag(name));
  ASSERT_EQ(name, "UUENCODE");
  std::vector<BYTE> data;
  unsigned length = 0;
  r.getChildDataUUdecode(data, length);
  EXPECT_EQ(length, picture.size());
  EXPECT_EQ(data, picture);
  EXPECT_FALSE(r.nextTag(name));
  r.outofTag();
  // The reading goes on after the picture.
  ASSERT_TRUE(r.nextTag(name));
  EXPECT_EQ(name, "PPP");
  int ppp = 0;
  r.getChildData(ppp);
  EXPECT_EQ(ppp, 2);
  EXPECT_FALSE(r.nextTag(name));
  r.outofTag();
  EXPECT_FALSE(r.nextTag(name));
}

TEST(XmlUU, EscapedCharactersOfTheCodeDecode) {
  // Bytes whose 6-bit groups give the characters " & ' < and > " & ' of the
  // code; the line's count character (6 + 32) is "&" too.
  const std::vector<BYTE> data = {0x08, 0x61, 0xDC, 0x78, 0x21, 0x87};
  // The bytes 08 61 DC split into the 6-bit values 2, 6, 7 and 28, and adding 32 gives the
  // characters " & ' and <. The bytes 78 21 87 give 30, 2, 6 and 7, hence > " & and '. The decoder
  // must therefore resolve the references before it counts characters.
  CMemStream out;
  {
    CXMLWriter w(&out);
    w.addTag("P");
    w.addChildDataUUencode(data.data(), static_cast<unsigned>(data.size()));
    w.closeTag();
  }
  const std::string text = Text(out);
  EXPECT_NE(text.find("'>\n&amp;&quot;&amp;&#039;&lt;&gt;&quot;&amp;&#039;\n</UUENCODE>"), std::string::npos) << text;
  CMemStream in(out.Bytes());
  CXMLReader r(&in);
  std::string name;
  ASSERT_TRUE(r.nextTag(name));
  r.intoTag();
  ASSERT_TRUE(r.nextTag(name));
  std::vector<BYTE> back;
  unsigned length = 0;
  r.getChildDataUUdecode(back, length);
  EXPECT_EQ(back, data);
}

TEST(XmlUU, UntrustedSizesAreRefusedBeforeAllocatingAndLeaveTheCallersBytes) {
  struct Case {
    const char* label;
    std::string doc;
  };
  // In "#86)C" the leading "#" is 35 - 32 = 3 bytes, and the rest decodes to "abc". Declared with
  // size 6, that line is too short; with size 3 on the child, the call on the parent still fails.
  const Case cases[] = {
      {"size far beyond the input", "<UUENCODE size='4294967295'>\n!80``\n</UUENCODE>"},
      {"size beyond the cap", "<UUENCODE size='99999999999999'>\n</UUENCODE>"},
      {"negative size", "<UUENCODE size='-1'>\n</UUENCODE>"},
      {"size not a number", "<UUENCODE size='x'>\n</UUENCODE>"},
      {"no size", "<UUENCODE>\n</UUENCODE>"},
      {"data shorter than its size", "<UUENCODE size='6'>\n#86)C\n</UUENCODE>"},
      {"self-closing with a size", "<UUENCODE size='3'/>"},
      // The element around the encoded one has no size of its own.
      {"called on the parent", "<P><UUENCODE size='3'>\n#86)C\n</UUENCODE></P>"},
      // The input runs out while the declaration's converter fills its first
      // line: nothing of it is left, whatever was read before.
      {"size at the cap after the input ran out", "<?xml encoding=\"UTF7\"><UUENCODE size='1073741824'>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CMemStream in = Input(c.doc);
    CXMLReader r(&in);
    std::string name;
    ASSERT_TRUE(r.nextTag(name));
    // Known contents that must survive the exception, so a caller never sees a half-filled result.
    std::vector<BYTE> back{7, 8, 9};
    unsigned length = 3;
    try {
      r.getChildDataUUdecode(back, length);
      ADD_FAILURE() << "no exception";
    } catch (const CXMLException& e) {
      EXPECT_STREQ(e.what(), pel::xml::kErrUUData);
    }
    EXPECT_EQ(back, (std::vector<BYTE>{7, 8, 9}));
    EXPECT_EQ(length, 3u);
    // The declared sizes run up to gigabytes, so a small capacity shows that no memory was
    // reserved on the strength of the attribute.
    EXPECT_LT(back.capacity(), 1024u);
  }
}

TEST(XmlUU, AnEmptyEncodedElementGivesNoBytes) {
  // Both the self-closed and the open form count as valid empty data. The caller's old bytes and
  // length must be cleared, and the reader must go on with the sibling Q.
  for (const char* doc : {"<UUENCODE size='0'/><Q/>", "<UUENCODE size='0'>\n</UUENCODE><Q/>"}) {
    SCOPED_TRACE(doc);
    CMemStream in = Input(doc);
    CXMLReader r(&in);
    std::string name;
    ASSERT_TRUE(r.nextTag(name));
    std::vector<BYTE> back{1, 2};
    unsigned length = 5;
    r.getChildDataUUdecode(back, length);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(r.nextTag(name));
    EXPECT_EQ(name, "Q");
  }
}

TEST(XmlReader, DamagedDocumentsEndInAParseErrorOrAResult) {
  // A small export, damaged byte by byte: every outcome is a result or a
  // CXMLException, never a crash or an allocation the input cannot back.
  CMemStream out;
  {
    CXMLWriter w(&out);
    w.addTag("LIBRARY");
    w.addAttribute("name", std::string("x'y"));
    w.addTag("SYMBOL");
    w.addTag("PPP", 1);
    w.addTag("DETAILS");
    w.addTag("DESCRIPTION", std::string("a<b"));
    w.closeTag();
    w.addTag("DATA");
    const std::vector<BYTE> pic = Pattern(100);
    w.addChildDataUUencode(pic.data(), 100);
    w.closeTag();
    w.closeTag();
    w.closeTag();
  }
  const std::vector<std::uint8_t> good = out.Bytes();
  // Mostly characters with a meaning in markup, references or attributes, and besides them a
  // digit, a letter, a zero byte and a byte that cannot occur in UTF-8.
  const char replacements[] = {'<', '>', '/', '=', '\'', '"', '&', '!', '-', '?', ' ', '9', 'A', '\0', '\xFF'};
  // A fixed seed gives the same damaged documents in each run, so a failure can be repeated.
  std::uint32_t seed = 7;
  int errors = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<std::uint8_t> doc = good;
    // Makes one to three replacements, depending on the round.
    for (int k = 0; k <= round % 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      // The shifts take higher bits of the seed, as the lowest bits of such a generator repeat
      // after short periods.
      std::size_t at = (seed >> 8) % doc.size();
      doc[at] = static_cast<std::uint8_t>(replacements[(seed >> 4) % sizeof replacements]);
    }
    // Every fifth round also cuts the document, to a length from 0 to one byte less than the
    // whole.
    if (round % 5 == 4) doc.resize((seed >> 3) % doc.size());
    CMemStream in(doc);
    try {
      CXMLReader r(&in);
      std::string name;
      // Follows the path of an import: the outer element, then its children, each loaded as a set.
      // Damage may change names and nesting, so the names are not checked here.
      while (r.nextTag(name)) {
        r.intoTag();
        while (r.nextTag(name)) {
          CLibraryStoreNameSet set;
          // The callback enters the element it is called for and decodes each child as encoded
          // data. It has to leave the element again, or the set would go on reading at the wrong
          // level.
          set.LoadXML(r, [&](const std::string&) {
            std::string inner;
            r.intoTag();
            while (r.nextTag(inner)) {
              std::vector<BYTE> data;
              unsigned length = 0;
              r.getChildDataUUdecode(data, length);
              EXPECT_EQ(data.size(), length);
            }
            r.outofTag();
          });
        }
        r.outofTag();
      }
    } catch (const CXMLException& e) {
      ++errors;
      EXPECT_EQ(std::string(e.what()).rfind("XML parse error: ", 0), 0u) << e.what();
    }
  }
  // Guards the test itself: with few errors in 600 rounds, the damage would hardly reach the
  // parser's error paths.
  EXPECT_GT(errors, 100);
}

// ---------------------------------------------------------------- record forms

CLibraryStoreNameSet SampleSet() {
  // Values with markup characters, an apostrophe and multi-byte text make the escaping part of
  // each comparison, and the numbers differ from the defaults.
  CLibraryStoreNameSet set;
  set.Blank();
  set.PPP = 3;
  set.ORIENTATION = 2;
  CLibraryStoreSymbol& a = set.GetRecord(0);
  a.Name = "Bob <short>";
  a.Reference = "R&1";
  a.NameType = 2;
  a.ReferenceType = 5;
  a.Description = "\xE7\x9F\xAD\xE5\x8F\x91 'quoted'";
  a.Info.HairGender = 1;
  a.Info.HairType = 2;
  a.Info.HairLength = 3;
  a.Info.Direction = 1;
  a.Info.ImageType = 4;
  a.Info.HairSize = 2;
  a.Info.HairUse = 3;
  a.Info.OtherText1 = "label";
  a.Info.OtherText2 = "10,20,300,400";
  a.Info.OtherText3 = "135";
  a.Info.ProcessFile = "cut.txt";
  // The value is empty and the position is zero on purpose: the brief form leaves both out, so the
  // field can still be compared whole after reading.
  a.Fields.push_back(CSymbolField{"F1", "", "def", 0, 0, 10});
  CLibraryStoreSymbol b;
  b.Description = "second";
  b.Info.HairGender = 2;
  set.PushBackRecord(b);
  return set;
}

TEST(XmlRecords, ASetRoundTripsThroughItsXmlForm) {
  const CLibraryStoreNameSet set = SampleSet();
  CMemStream out;
  {
    CXMLWriter w(&out);
    // The caller writes the enclosing element; SaveXML adds the content of the set to whatever
    // element is open.
    w.addTag("SYMBOL");
    set.SaveXML(w);
    w.closeTag();
  }
  const std::string text = Text(out);
  EXPECT_NE(text.find("<PPP>3</PPP>\n<ORIENTATION>2</ORIENTATION>\n<DETAILS><NAME type='2'>Bob &lt;short&gt;</NAME>"),
            std::string::npos);
  EXPECT_NE(text.find("<FIELD><NAME>F1</NAME>\n<DEFAULT>def</DEFAULT>\n<FT>00000A</FT>\n</FIELD>"), std::string::npos);

  CMemStream in(out.Bytes());
  CXMLReader r(&in);
  std::string name;
  ASSERT_TRUE(r.nextTag(name));
  CLibraryStoreNameSet back;
  // Called while the reader stands on SYMBOL and without intoTag before it, since LoadXML enters
  // and leaves the element itself.
  back.LoadXML(r);
  EXPECT_EQ(back.PPP, 3);
  EXPECT_EQ(back.ORIENTATION, 2);
  // The XML form carries no SymbolID, so a loaded set counts as not yet stored.
  EXPECT_EQ(back.GetSymbolID(), -1);
  ASSERT_EQ(back.GetNumRecords(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CLibraryStoreSymbol& x = set.GetRecord(i);
    const CLibraryStoreSymbol& y = back.GetRecord(i);
    EXPECT_EQ(y.Name, x.Name);
    EXPECT_EQ(y.Reference, x.Reference);
    EXPECT_EQ(y.NameType, x.NameType);
    EXPECT_EQ(y.ReferenceType, x.ReferenceType);
    EXPECT_EQ(y.Description, x.Description);
    EXPECT_EQ(y.Info, x.Info);
    EXPECT_EQ(y.Fields, x.Fields);  // brief fields: the value and position are not written
  }
}

TEST(XmlRecords, AFullFieldKeepsItsValueAndScaledPosition) {
  // The initializers are name, value, default, position and FT. The position is a multiple of 5,
  // so it comes back exactly: 10 is written as 2 and read as 2 * 5.
  const CSymbolField f{"N", "v&", "d", 10, 20, 255};
  CMemStream out;
  {
    CXMLWriter w(&out);
    // Passing false asks for the full form, with VALUE and POS after the elements of the brief
    // one.
    f.SaveXML(w, false);
  }
  EXPECT_EQ(Text(out),
            kDecl + "<FIELD><NAME>N</NAME>\n<DEFAULT>d</DEFAULT>\n<FT>0000FF</FT>\n<VALUE>v&amp;</VALUE>\n"
                    "<POS>2,4</POS>\n</FIELD>\n");
  CMemStream in(out.Bytes());
  CXMLReader r(&in);
  std::string name;
  ASSERT_TRUE(r.nextTag(name));
  CSymbolField back;
  back.LoadXML(r);
  EXPECT_EQ(back, f);
}

TEST(XmlRecords, BinaryFormRoundTripsAndRefusesShortInput) {
  CLibraryStoreNameSet set = SampleSet();
  // Fractions and a negative number, since the binary form must keep positions exactly and not in
  // steps of 5.
  set.GetRecord(0).Fields.push_back(CSymbolField{"F2", "val", "", 1.5, -2.25, 3});
  CMemStream out;
  set.Save(out);
  CMemStream in(out.Bytes());
  CLibraryStoreNameSet back;
  ASSERT_TRUE(back.Load(in));
  // The sample set has two records, but the binary form gives back the first alone; PPP of the set
  // comes along with it.
  ASSERT_EQ(back.GetNumRecords(), 1);
  const CLibraryStoreSymbol& r = back.GetRecord(0);
  EXPECT_EQ(r.Name, "Bob <short>");
  EXPECT_EQ(r.Reference, "R&1");
  EXPECT_EQ(r.NameType, 2);
  EXPECT_EQ(r.ReferenceType, 5);
  EXPECT_EQ(back.PPP, 3);
  EXPECT_EQ(r.Fields, set.GetRecord(0).Fields);

  // A field count the bytes cannot hold stops reading.
  std::vector<std::uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 10);
  CMemStream shortIn(cut);
  CLibraryStoreNameSet partial;
  EXPECT_FALSE(partial.Load(shortIn));
}

}  // namespace
