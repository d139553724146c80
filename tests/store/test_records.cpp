/*
 * Checks the in-memory rules of hairstyle records and sets, without a database. It covers how one
 * record used as a filter accepts another, which image type is used for a stored one, how a
 * placement text becomes a rectangle, and what Blank and PushBackRecord do to a set. Most tests
 * walk a table of cases and build new objects for each row, so no case depends on the one before
 * it.
 */
#include "store/SymbolInfo.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The other fields keep their defaults, so the result of a match depends on the gender alone.
CSymbolInfo Gender(int g) {
  CSymbolInfo i;
  i.HairGender = g;
  return i;
}

// Filter 0 takes candidates 0 to 2, and candidate 0 passes filters 0 to 2, so 0 works as "any"
// from either side but does not reach 3 and 4. The table is symmetric: 1 against 2 fails both
// ways.
TEST(SymbolInfoIsValid, GenderMatrix) {
  // filter x candidate for HairGender 0..4: accessories match only their own kind.
  const bool expect[5][5] = {
      {true, true, true, false, false},    // filter 0
      {true, true, false, false, false},   // filter 1
      {true, false, true, false, false},   // filter 2
      {false, false, false, true, false},  // filter 3
      {false, false, false, false, true},  // filter 4
  };
  for (int f = 0; f < 5; ++f)
    for (int c = 0; c < 5; ++c) {
      SCOPED_TRACE("filter " + std::to_string(f) + " candidate " + std::to_string(c));
      // Needs a name because IsValid takes a pointer to the candidate.
      CSymbolInfo cand = Gender(c);
      EXPECT_EQ(Gender(f).IsValid(&cand), expect[f][c]);
    }
}

// Numbers reject just when both sides are non-zero and differ. OtherText1 and OtherText3 look for
// the filter's text inside the candidate's, but treat an empty candidate differently: "ab" against
// an empty OtherText1 fails, while "3" against an empty OtherText3 passes. Case is folded for
// plain ASCII letters.
TEST(SymbolInfoIsValid, IntegersAndTexts) {
  // The setters are lambdas without captures, which convert to these plain function pointers.
  struct Case {
    const char* label;
    void (*setFilter)(CSymbolInfo&);
    void (*setCand)(CSymbolInfo&);
    bool match;
  };
  const Case cases[] = {
      {"type differs", [](CSymbolInfo& f) { f.HairType = 1; }, [](CSymbolInfo& c) { c.HairType = 2; }, false},
      {"type zero on candidate", [](CSymbolInfo& f) { f.HairType = 1; }, [](CSymbolInfo&) {}, true},
      {"use differs", [](CSymbolInfo& f) { f.HairUse = 3; }, [](CSymbolInfo& c) { c.HairUse = 1; }, false},
      {"size differs", [](CSymbolInfo& f) { f.HairSize = 1; }, [](CSymbolInfo& c) { c.HairSize = 2; }, false},
      {"length differs", [](CSymbolInfo& f) { f.HairLength = 1; }, [](CSymbolInfo& c) { c.HairLength = 2; }, false},
      {"direction differs", [](CSymbolInfo& f) { f.Direction = 1; }, [](CSymbolInfo& c) { c.Direction = 3; }, false},
      {"direction equal", [](CSymbolInfo& f) { f.Direction = 2; }, [](CSymbolInfo& c) { c.Direction = 2; }, true},
      {"image type ignored", [](CSymbolInfo& f) { f.ImageType = 4; }, [](CSymbolInfo& c) { c.ImageType = 3; }, true},
      {"placement and file ignored", [](CSymbolInfo& f) { f.OtherText2 = "1,2,3,4"; f.ProcessFile = "a"; },
       [](CSymbolInfo& c) { c.OtherText2 = "9"; c.ProcessFile = "b"; }, true},
      {"text1 ab in xABy", [](CSymbolInfo& f) { f.OtherText1 = "ab"; }, [](CSymbolInfo& c) { c.OtherText1 = "xABy"; }, true},
      {"text1 ab equal", [](CSymbolInfo& f) { f.OtherText1 = "ab"; }, [](CSymbolInfo& c) { c.OtherText1 = "ab"; }, true},
      {"text1 ab in empty", [](CSymbolInfo& f) { f.OtherText1 = "ab"; }, [](CSymbolInfo&) {}, false},
      {"text1 AB in xaby", [](CSymbolInfo& f) { f.OtherText1 = "AB"; }, [](CSymbolInfo& c) { c.OtherText1 = "xaby"; }, true},
      {"text1 CJK", [](CSymbolInfo& f) { f.OtherText1 = "短发"; }, [](CSymbolInfo& c) { c.OtherText1 = "女士短发A"; }, true},
      {"text1 full-width letter does not fold",
       [](CSymbolInfo& f) { f.OtherText1 = "\xEF\xBD\x81"; },  // U+FF41 full-width a
       [](CSymbolInfo& c) { c.OtherText1 = "\xEF\xBC\xA1"; },  // U+FF21 full-width A
       false},
      {"text1 Latin-1 letter does not fold", [](CSymbolInfo& f) { f.OtherText1 = "é"; },
       [](CSymbolInfo& c) { c.OtherText1 = "É"; }, false},
      {"text3 3 in 135", [](CSymbolInfo& f) { f.OtherText3 = "3"; }, [](CSymbolInfo& c) { c.OtherText3 = "135"; }, true},
      {"text3 3 in empty", [](CSymbolInfo& f) { f.OtherText3 = "3"; }, [](CSymbolInfo&) {}, true},
      {"text3 3 in 12", [](CSymbolInfo& f) { f.OtherText3 = "3"; }, [](CSymbolInfo& c) { c.OtherText3 = "12"; }, false},
      {"empty filter matches all", [](CSymbolInfo&) {},
       [](CSymbolInfo& c) { c.HairType = 2; c.HairUse = 1; c.HairSize = 3; c.HairLength = 5; c.Direction = 1;
                            c.OtherText1 = "x"; c.OtherText3 = "4"; c.HairGender = 2; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CSymbolInfo f, cand;
    c.setFilter(f);
    c.setCand(cand);
    EXPECT_EQ(f.IsValid(&cand), c.match);
  }
}

// Stored values outside 1 to 15 fall back to 3: 0, 16 and -2 give 3, while the limits 1 and 15
// stay as they are.
TEST(SymbolInfo, EffectiveImageType) {
  const std::pair<int, int> cases[] = {{0, 3}, {1, 1}, {4, 4}, {15, 15}, {16, 3}, {-2, 3}};
  for (auto [stored, used] : cases) {
    CSymbolInfo i;
    i.ImageType = stored;
    EXPECT_EQ(i.EffectiveImageType(), used) << stored;
  }
}

// The placement text needs at least four values, and a fifth is ignored. A trailing comma adds no
// value, so "1,2,3," has three and fails.
TEST(GetImageInfor, PlacementTable) {
  struct Case {
    const char* text;
    bool ok;
    int l, t, r, b;
  };
  const Case cases[] = {
      {"10,20,300,400", true, 10, 20, 300, 400},
      {"5,6,7", false, 0, 0, 0, 0},
      {"5,6,7,8,9", true, 5, 6, 7, 8},
      {",1,2,3,4", false, 0, 0, 0, 0},       // a leading comma gives the single value 0
      {"10,,20,30,40", false, 0, 0, 0, 0},   // ",," ends the list with 0: 10, 0
      {" 7x,8,9,10", true, 7, 8, 9, 10},     // blanks skipped, conversion stops at x
      {"-5,+6,a,9", true, -5, 6, 0, 9},      // no digits give 0
      {"1,2,3,99999999999", true, 1, 2, 3, INT_MAX},  // clamped, never undefined
      {"1,2,3,-99999999999", true, 1, 2, 3, INT_MIN},
      {"", false, 0, 0, 0, 0},
      {"1,2,3,", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CLibraryStoreNameSet set;
    set.Blank();
    set.GetRecord(0).Info.OtherText2 = c.text;
    // Start values that no case yields, so a failing call that writes part of the result is
    // noticed.
    tagHAIR_IMAGE_INFOR out{-1, -2, -3, -4, 7.5};
    EXPECT_EQ(set.GetImageInfor(&out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out.left, c.l);
      EXPECT_EQ(out.top, c.t);
      EXPECT_EQ(out.right, c.r);
      EXPECT_EQ(out.bottom, c.b);
      // The text holds no scale, so a successful call sets 1.0 in place of the 7.5 put in above.
      EXPECT_EQ(out.scale, 1.0);
    } else {  // untouched
      EXPECT_EQ(out.left, -1);
      EXPECT_EQ(out.top, -2);
      EXPECT_EQ(out.right, -3);
      EXPECT_EQ(out.bottom, -4);
      EXPECT_EQ(out.scale, 7.5);
    }
  }
  // Without a record there is no text to parse, so the call returns false instead of reading
  // record 0.
  CLibraryStoreNameSet empty;
  tagHAIR_IMAGE_INFOR out;
  EXPECT_FALSE(empty.GetImageInfor(&out));
}

TEST(LibraryStoreNameSet, BlankAndBackLinks) {
  CLibraryStoreNameSet set;
  EXPECT_EQ(set.GetSymbolID(), -1);
  EXPECT_EQ(set.GetNumRecords(), 0);
  CLibraryStoreSymbol r;
  // Three records and a SymbolID are put in first, so that Blank has something to discard: one new
  // record remains and the id returns to -1.
  for (int i = 0; i < 3; ++i) set.PushBackRecord(r);
  set.SetSymbolID(12);
  set.Blank();
  ASSERT_EQ(set.GetNumRecords(), 1);
  EXPECT_EQ(set.GetRecord(0).Name, "New symbol");
  EXPECT_EQ(set.GetRecord(0).Reference, "U?");
  EXPECT_EQ(set.GetRecord(0).Description, "New symbol");
  EXPECT_EQ(set.GetRecord(0).NameID, -1);
  EXPECT_EQ(set.GetSymbolID(), -1);
  EXPECT_EQ(set.PPP, 1);
  EXPECT_EQ(set.ORIENTATION, 0);

  set.PushBackRecord(r);
  CLibraryStoreSymbol third;
  // Writes the index and the owning set into the argument as well as into the stored copy. The
  // blank record is 0 and r is 1, so this one gets 2.
  set.PushBackRecord(third);
  EXPECT_EQ(third.m_nIndex, 2);
  EXPECT_EQ(third.m_pSet, &set);
  EXPECT_EQ(set.GetRecord(2).m_nIndex, 2);
  // A set not stored has no streams and no library name.
  EXPECT_EQ(set.GetStream(), nullptr);
  EXPECT_EQ(set.GetStreamSmall(), nullptr);
  EXPECT_EQ(set.GetLibName(), "");
}

}  // namespace
