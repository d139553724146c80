// The line form of templates: value encoding, every entity kind's round trip,
// and refusal of bad lines.
#include <gtest/gtest.h>

#include "ruvex/DiagramEntity.h"
#include "ruvex/ReportEntities.h"
#include "ruvex/TemplateText.h"

namespace {

// Puts the text form of report entities through its round trip and its refusals. Lines enter
// through CDiagramEntity::FromString and leave through GetString, while the value, number and
// colour helpers are also tried on their own. Accepted input is judged by comparing what is
// written back with what was read, refused input mostly by a fragment of the error text. The tests
// share nothing but the read-only table kCanonicalLines, which one of them reads by index, so new
// lines belong at its end.
TEST(RuvexLineForm, ValuesSurviveEncodingAndNeverSplitALine) {
  const QString cases[] = {
      QString(),
      QStringLiteral("plain"),
      QStringLiteral("two words = one value"),
      QStringLiteral("100% sure"),
      QStringLiteral("tab\there\r\nnew line"),
      QStringLiteral("发型设计效果"),
      QStringLiteral("%41 is not A"),
  };
  for (const QString& value : cases) {
    SCOPED_TRACE(value.toStdString());
    // The percent sign has to be escaped along with the separators: if "%41 is not A" were stored
    // as it stands, decoding would turn it into "A is not A".
    const QString encoded = ruvex::EncodeValue(value);
    // Items on a line are parted by spaces and a key from its value by "=", so one of these left
    // bare would cut the value short or start a new item.
    EXPECT_FALSE(encoded.contains(u' ') || encoded.contains(u'=') || encoded.contains(u'\n') ||
                 encoded.contains(u'\r') || encoded.contains(u'\t'));
    QString decoded;
    ASSERT_TRUE(ruvex::DecodeValue(encoded, &decoded));
    EXPECT_EQ(decoded, value);
  }
}

TEST(RuvexLineForm, BadEncodingsAreRefused) {
  // "%" and "%4" stop before two hex digits, "%G1" has a digit that is not hex, and "abc%" goes
  // wrong only after good characters. "%C3" opens a two-byte UTF-8 sequence that never gets its
  // second byte.
  const char* cases[] = {"%", "%4", "%G1", "abc%", "%FF%FE", "%C3"};  // the last two are not UTF-8
  for (const char* encoded : cases) {
    SCOPED_TRACE(encoded);
    // The marker text shows that a refusal writes nothing to the output, not even the good start
    // of "abc%".
    QString out = QStringLiteral("untouched");
    EXPECT_FALSE(ruvex::DecodeValue(QString::fromUtf8(encoded), &out));
    EXPECT_EQ(out, QStringLiteral("untouched"));
  }
}

// One line of each kind, written as this library writes it.
const char* const kCanonicalLines[] = {
    "box name=frame rect=10,20,300,400 pen=#000000,2 fill=none",
    "ellipse name=e%201 rect=5,5,50,60 page=2 pen=none fill=#FFEE00",
    "line name=diag rect=300,10,10,200 pen=#123ABC,3",
    "label name=title rect=40,20,754,60 text=Results%20of%20100%25 font=Liberation%20Sans,14,700,1 align=center "
    "valign=top color=#202020",
    "field name=date rect=40,70,400,95 text= font=Arial,10,400,0 align=right valign=bottom color=#000000",
    "picture name=pic1 rect=40,110,240,360 pen=#969696,1 fit=stretch",
    "grid name=g rect=40,900,754,1100 cols=3 widths=238,238,238 rowh=20 font=Arial,9,400,0 pen=#000000,1 "
    "color=#000000",
    "box name=newer rect=0,0,10,10 pen=#000000,1 fill=none shadow=3 note=a%20b",  // keys of a newer version
};

TEST(RuvexLineForm, EveryKindRoundTripsItsLine) {
  for (const char* line : kCanonicalLines) {
    SCOPED_TRACE(line);
    QString error;
    std::unique_ptr<CDiagramEntity> e = CDiagramEntity::FromString(QString::fromUtf8(line), &error);
    ASSERT_TRUE(e) << error.toStdString();
    // The comparison is with the literal line, so key order, upper-case colour digits and escapes
    // are all part of the format. The last line also shows that unknown keys are kept and written
    // after the known ones.
    EXPECT_EQ(e->GetString().toStdString(), line);
    // Comparing the lines of copy and original covers the name, the page and the unknown keys as
    // well as the fields of the kind.
    EXPECT_EQ(e->Clone()->GetString(), e->GetString());
  }
}

TEST(RuvexLineForm, KindsHaveTheirTypeCodes) {
  const std::pair<const char*, int> kinds[] = {{"grid", 1}, {"field", 2}, {"label", 3}, {"box", 4},
                                               {"ellipse", 5}, {"line", 6}, {"picture", 7}};
  for (const auto& [kind, code] : kinds) {
    SCOPED_TRACE(kind);
    auto e = CDiagramEntity::Create(QString::fromLatin1(kind));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetType(), code);
    // The kind word is also the first word of the written line, so GetKind has to give back
    // exactly what Create accepts.
    EXPECT_EQ(e->GetKind(), QString::fromLatin1(kind));
    // A default entity's line reads back as the same line.
    QString error;
    auto back = CDiagramEntity::FromString(e->GetString(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->GetString(), e->GetString());
  }
}

TEST(RuvexLineForm, ValuesAreReadIntoTheEntity) {
  QString error;
  auto e = CDiagramEntity::FromString(QString::fromUtf8(kCanonicalLines[3]), &error);
  // The cast gives null both for a refused line and for an entity of another class, so the one
  // assertion below covers both.
  auto* label = dynamic_cast<CReportEntityLabel*>(e.get());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->GetText(), QStringLiteral("Results of 100%"));
  EXPECT_EQ(label->GetFont().family, QStringLiteral("Liberation Sans"));
  EXPECT_EQ(label->GetFont().pointSize, 14);
  // The italic flag is the fourth item of font=, the 1 in "Liberation Sans,14,700,1".
  EXPECT_TRUE(label->GetFont().italic);
  EXPECT_EQ(label->GetAlignment(), Qt::AlignHCenter | Qt::AlignTop);
  // The four numbers of rect= are two corners, not a corner and a size. QRect counts both corners
  // in, so 40 to 754 has a width() of 715.
  EXPECT_EQ(label->GetRect(), QRect(QPoint(40, 20), QPoint(754, 60)));

  auto line = CDiagramEntity::FromString(QString::fromUtf8(kCanonicalLines[2]), &error);
  ASSERT_TRUE(line);
  // This line runs from (300,10) down to the left. Sorting its corners would make it run down to
  // the right, a different picture.
  EXPECT_EQ(line->GetRect().topLeft(), QPoint(300, 10));  // a line keeps its direction
  EXPECT_EQ(line->GetRect().bottomRight(), QPoint(10, 200));

  auto box = CDiagramEntity::FromString(u"box name=b rect=300,400,10,20", &error);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetRect(), QRect(QPoint(10, 20), QPoint(300, 400)));  // other kinds are normalised

  auto grid = CDiagramEntity::FromString(u"grid name=g rect=0,0,300,100 cols=3", &error);
  ASSERT_TRUE(grid);
  // With widths= left out the columns share the width of the rectangle: 300 over 3 columns gives
  // 100 each.
  EXPECT_EQ(dynamic_cast<CReportEntityGrid*>(grid.get())->GetColumnWidths(), (QList<int>{100, 100, 100}));

  auto extra = CDiagramEntity::FromString(QString::fromUtf8(kCanonicalLines[7]), &error);
  ASSERT_TRUE(extra);
  ASSERT_EQ(extra->GetExtraKeys().size(), 2);
  // Index 1 checks that unknown keys stay in the order of the line, and that "a%20b" is held
  // decoded.
  EXPECT_EQ(extra->GetExtraKeys()[1].value, QStringLiteral("a b"));
}

TEST(RuvexLineForm, BadLinesAreRefusedWithAReason) {
  // Several cases differ from a good line in a single detail. 99999999999999 does not fit in 32
  // bits, so it must be refused rather than wrapped into range. A carriage return inside the line
  // is an error, though one at its end is accepted by the next test.
  const struct {
    const char* line;
    const char* reason;  // part of the error text
  } cases[] = {
      {"", "empty"},
      {"   ", "empty"},
      {"blob name=x", "unknown object kind"},
      {"RVXTPL 1 size=1,1", "unknown object kind"},  // a header is not an object
      {"name=x box", "does not start"},
      {"box name=a name=b", "appears twice"},
      {"box rect=1,2,3", "bad rect"},
      {"box rect=1,2,3,x", "bad rect"},
      {"box rect=0,0,100001,5", "bad rect"},
      {"box rect=0,0,99999999999999,5", "bad rect"},
      {"box page=0", "bad page"},
      {"box page=101", "bad page"},
      {"box pen=#00000,1", "bad value for pen"},
      {"box pen=#000000,0", "bad value for pen"},
      {"box fill=red", "bad value for fill"},
      {"label font=Arial,0,400,0", "bad value for font"},
      {"label font=,10,400,0", "bad value for font"},
      {"label align=middle", "bad value for align"},
      {"label text=%ZZ", "bad value for \"text\""},
      {"picture fit=zoom", "bad value for fit"},
      {"grid cols=0", "bad value for cols"},
      {"grid cols=65", "bad value for cols"},
      {"grid cols=2 widths=10,20,30", "cols=2 but 3"},
      {"grid widths=10,0", "bad value for widths"},
      {"grid rowh=-4", "bad value for rowh"},
      {"box Name=x", "bad key"},
      {"box name=x loose", "not of the form key=value"},
      {"box name=a\tb", "control character"},
      {"box name=a\rrect=1,1,2,2", "control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh string for each case keeps the reason of an earlier line from satisfying the check.
    QString error;
    EXPECT_FALSE(CDiagramEntity::FromString(QString::fromUtf8(c.line), &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
  }
}

TEST(RuvexLineForm, ALineHandedOverWithItsLineEndIsRead) {
  for (const char16_t* line : {u"picture name=p rect=1,2,3,4 fit=aspect\r\n", u"picture name=p rect=1,2,3,4 fit=aspect\n",
                               u"picture name=p rect=1,2,3,4 fit=aspect"}) {
    QString error;
    auto e = CDiagramEntity::FromString(QStringView(line), &error);
    ASSERT_TRUE(e) << error.toStdString();
    // The input names no pen, yet the output has one: defaults are written out, in their fixed
    // place between rect and fit.
    EXPECT_EQ(e->GetString(), QStringLiteral("picture name=p rect=1,2,3,4 pen=#969696,1 fit=aspect"));
  }
}

TEST(RuvexLineForm, OverlongLinesAndTooManyItemsAreRefused) {
  QString error;
  // The value alone fills the limit, so the 11 characters of "label text=" put the line over it,
  // whatever the limit is.
  const QString longText = QStringLiteral("label text=") + QString(ruvex::kMaxLineBytes, u'a');
  EXPECT_FALSE(CDiagramEntity::FromString(longText, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("longer than"))) << error.toStdString();

  QString many = QStringLiteral("box");
  // The keys are k0, k1, k2 and so on, all different, so that the line is refused for its number
  // of items and not for a repeated key.
  for (int i = 0; i < ruvex::kMaxTokensPerLine + 1; ++i) many += QStringLiteral(" k%1=1").arg(i);
  EXPECT_FALSE(CDiagramEntity::FromString(many, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("more than"))) << error.toStdString();

  // One character over the limit for a text. Only the refusal is checked here, not its reason.
  const QString longValue = QStringLiteral("label text=") + QString(ruvex::kMaxTextChars + 1, u'a');
  EXPECT_FALSE(CDiagramEntity::FromString(longValue, &error));
}

TEST(RuvexLineForm, NumbersAreCheckedStrictly) {
  int v = 7;
  EXPECT_TRUE(ruvex::ParseInt(u"-12", -20, 20, &v));
  EXPECT_EQ(v, -12);
  // "21" is a proper number just above the range, and 2147483648 is one more than a 32-bit int
  // holds. The others are spellings that looser parsers let through: a plus sign, spaces, hex, an
  // exponent.
  for (const char16_t* bad : {u"", u"-", u"+3", u" 3", u"3 ", u"0x10", u"21", u"2147483648", u"1e3"}) {
    SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
    EXPECT_FALSE(ruvex::ParseInt(QStringView(bad), -20, 20, &v));
  }
  QColor color;
  EXPECT_TRUE(ruvex::ParseColor(u"#a0B1c2", &color));
  // Either case is read but upper case is written, so a line with lower-case colours does not come
  // back letter for letter.
  EXPECT_EQ(ruvex::FormatColor(color), QStringLiteral("#A0B1C2"));
}

}  // namespace
