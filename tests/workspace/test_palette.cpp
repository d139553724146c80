// Palette files (the RIFF writer, the RIFF and JASC readers) and the palette dialog.
#include "workspace/dialogs/DlgPalette.h"
#include "workspace/dialogs/PaletteFile.h"

#include "framework/ScriptedPrompts.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// RGBQUAD's fields run blue, green, red, reserved, so entry i has blue i, green 2i, red 3i and
// alpha 255 - i; entry 5 is blue 5, green 10, red 15, alpha 250. The differing channels make a
// swapped byte show up. BYTE(3 * i) wraps from i = 86 on, well above the sizes used here.
std::vector<RGBQUAD> Ramp(int n) {
  std::vector<RGBQUAD> p(n);
  for (int i = 0; i < n; ++i) p[i] = {BYTE(i), BYTE(2 * i), BYTE(3 * i), BYTE(255 - i)};
  return p;
}

// Copies four bytes in the host's byte order, so the expected sizes hold on a little-endian
// machine. memcpy avoids an unaligned read. Nothing checks the bounds: the caller must know that
// at + 4 lies within b.
quint32 U32(const QByteArray& b, int at) {
  quint32 v;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

TEST(PaletteFile, SixteenColoursWriteNinetyTwoBytesAndReadBack) {
  const std::vector<RGBQUAD> p = Ramp(16);
  const QByteArray file = WriteRiffPalette(p.data(), 16);
  // 24 header bytes, 16 * 4 bytes of entries and a closing dword make 92. This is an assertion
  // because the lines below index into the file at fixed offsets.
  ASSERT_EQ(file.size(), 92);
  EXPECT_EQ(file.left(4), QByteArray("RIFF"));
  // The RIFF size leaves out the tag and the size field itself: 92 - 8 = 84.
  EXPECT_EQ(U32(file, 4), 84u);
  EXPECT_EQ(file.mid(8, 8), QByteArray("PAL data"));
  // The data chunk's size counts what follows it: version and count (4), entries (64) and the
  // closing dword (4), 72 in all.
  EXPECT_EQ(U32(file, 16), 72u);
  EXPECT_EQ(quint8(file[20]) | quint8(file[21]) << 8, 0x0300);
  EXPECT_EQ(quint8(file[22]) | quint8(file[23]) << 8, 16);
  // Entry 5 starts at 24 + 20 = 44. Its first byte is red (15) although RGBQUAD stores blue first,
  // and its fourth, at 47, carries the alpha (250).
  EXPECT_EQ(quint8(file[24 + 4 * 5]), p[5].rgbRed);  // entries as red, green, blue, flags
  EXPECT_EQ(quint8(file[24 + 4 * 5 + 3]), p[5].rgbReserved);
  EXPECT_EQ(U32(file, 88), 0u);

  std::vector<RGBQUAD> back(16);
  const PaletteLoadResult r = ReadPaletteFile(file, back.data(), 16);
  EXPECT_EQ(r.status, PaletteLoad::Loaded);
  EXPECT_FALSE(r.countMismatch);
  EXPECT_EQ(back, p);  // alpha included
}

TEST(PaletteFile, LoadCases) {
  // The filler for entries that must not be written; its alpha of 7 also reveals a write that
  // touches only that byte.
  const RGBQUAD grey{9, 9, 9, 7};
  QByteArray riff300 = WriteRiffPalette(Ramp(16).data(), 16);
  // 300 is 0x012C, stored low byte first as 0x2C, 0x01. The chunk still holds only 16 entries, yet
  // TooMany is expected, so the limit on the count has to win over the check against the chunk
  // size.
  riff300[22] = char(300 & 0xFF), riff300[23] = char(300 >> 8);
  // A whole RIFF file of 8 entries, whose size fields are then damaged one by one.
  const QByteArray riff8 = WriteRiffPalette(Ramp(8).data(), 8);
  // Returns a fresh copy of riff8 with a little-endian dword replaced, so each case has just one
  // damaged field. Offset 4 is the RIFF size, 16 the chunk size.
  const auto withU32 = [&](int at, quint32 v) {
    QByteArray b = riff8;
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    return b;
  };
  // Our chunk size counts the trailing zero dword, so a count of 9 would still fit; 10 cannot.
  QByteArray riffCount10 = riff8;
  // Ten entries would need 4 + 40 = 44 bytes, while the chunk size says 40.
  riffCount10[22] = 10;
  QByteArray riffWave = riff8;
  riffWave.replace(8, 4, "WAVE");
  QByteArray riffNoTrailer = riff8.left(riff8.size() - 4);  // sizes of a writer without the zero dword
  // The 56 bytes left need a RIFF size of 48 (0x30) and a chunk size of 36 (0x24), which is 4 + 8
  // * 4. The explicit length 4 is needed because the literals contain zero bytes, at which a plain
  // conversion would stop.
  riffNoTrailer = riffNoTrailer.left(4) + QByteArray("\x30\0\0\0", 4) + riffNoTrailer.mid(8, 8) +
                  QByteArray("\x24\0\0\0", 4) + riffNoTrailer.mid(20);
  struct Case {
    const char* name;
    QByteArray data;
    // The number of entries the caller asks for, which may differ from the file's count.
    int n;
    PaletteLoad status;
    // Compares the file's count with n, not with the entries read: "jasc short triple" declares 2
    // for n = 2 and yields one entry, yet is no mismatch.
    bool mismatch;
    int read;
  };
  // riff8 is 60 bytes long, with a RIFF size of 52 and a chunk size of 40, so the "beyond the
  // file" cases, 53 and 41, are each one byte too many. A chunk size of 32 has room for seven
  // entries only. In the damaged JASC cases a good first entry must not be stored either.
  const Case cases[] = {
      {"300 colours", riff300, 16, PaletteLoad::TooMany, false, 0},
      {"8 into 16", WriteRiffPalette(Ramp(8).data(), 8), 16, PaletteLoad::Loaded, true, 8},
      {"8 into 4", riff8, 4, PaletteLoad::Loaded, true, 4},
      {"riff without the trailing dword", riffNoTrailer, 8, PaletteLoad::Loaded, false, 8},
      {"riff trailing bytes", riff8 + QByteArray(10, 'x'), 8, PaletteLoad::Loaded, false, 8},
      // RIFF damage: nothing is read, whatever part of it looks fine.
      {"riff cut inside the entries", riff8.left(24 + 4 * 3 + 2), 16, PaletteLoad::Damaged, false, 0},
      {"riff cut before the trailer", riff8.left(riff8.size() - 2), 8, PaletteLoad::Damaged, false, 0},
      {"riff count beyond the chunk", riffCount10, 16, PaletteLoad::Damaged, false, 0},
      {"riff size beyond the file", withU32(4, 4 * 8 + 21), 8, PaletteLoad::Damaged, false, 0},
      {"riff size huge", withU32(4, 0xFFFFFFFFu), 8, PaletteLoad::Damaged, false, 0},
      {"riff size below the chunk", withU32(4, 12), 8, PaletteLoad::Damaged, false, 0},
      {"chunk size beyond the file", withU32(16, 4 * 8 + 9), 8, PaletteLoad::Damaged, false, 0},
      {"chunk size huge", withU32(16, 0xFFFFFFF0u), 8, PaletteLoad::Damaged, false, 0},
      {"chunk size below the entries", withU32(16, 4 * 7 + 4), 8, PaletteLoad::Damaged, false, 0},
      {"riff not a palette", riffWave, 8, PaletteLoad::Damaged, false, 0},
      {"riff header cut", "RIFF1234", 2, PaletteLoad::Damaged, false, 0},
      {"riff header only", riff8.left(24), 8, PaletteLoad::Damaged, false, 0},
      {"jasc", "JASC-PAL\n0100\n2\n255 0 0\n0 255 0\n", 2, PaletteLoad::Loaded, false, 2},
      {"jasc crlf, more values than the count", "JASC-PAL\r\n0100\r\n1\r\n1 2 3\r\n4 5 6\r\n", 1,
       PaletteLoad::Loaded, false, 1},
      {"jasc 2 into 1", "JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n", 1, PaletteLoad::Loaded, true, 1},
      {"jasc 257", "JASC-PAL\n0100\n257\n", 2, PaletteLoad::TooMany, false, 0},
      {"jasc without count", "JASC-PAL\n0100", 2, PaletteLoad::NoCount, false, 0},
      {"jasc ending before the count", "JASC-PAL\n0100\n", 2, PaletteLoad::NoCount, false, 0},
      // Read up to the first incomplete entry.
      {"jasc short triple", "JASC-PAL\n0100\n2\n1 2 3 4 5\n", 2, PaletteLoad::Loaded, false, 1},
      {"jasc fewer entries than the count", "JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n", 4, PaletteLoad::Loaded, true, 2},
      {"jasc count but no entry", "JASC-PAL\n0100\n2\n", 2, PaletteLoad::Loaded, false, 0},
      // JASC damage.
      {"jasc value above 255", "JASC-PAL\n0100\n2\n255 0 0\n300 0 7\n", 2, PaletteLoad::Damaged, false, 0},
      {"jasc negative value", "JASC-PAL\n0100\n2\n255 0 0\n0 -5 7\n", 2, PaletteLoad::Damaged, false, 0},
      {"jasc value not a number", "JASC-PAL\n0100\n2\n255 0 0\n0 x5 7\n", 2, PaletteLoad::Damaged, false, 0},
      {"jasc value too long", "JASC-PAL\n0100\n1\n99999999999999999999 0 0\n", 1, PaletteLoad::Damaged, false, 0},
      {"jasc count not a number", "JASC-PAL\n0100\nabc\n1 2 3\n", 2, PaletteLoad::Damaged, false, 0},
      {"jasc count negative", "JASC-PAL\n0100\n-1\n", 2, PaletteLoad::Damaged, false, 0},
      {"jasc count empty", "JASC-PAL\n0100\n\n1 2 3\n", 2, PaletteLoad::Damaged, false, 0},
      {"jasc count huge", "JASC-PAL\n0100\n99999999999999999999\n", 2, PaletteLoad::Damaged, false, 0},
      // Past "JASC", the rest of the first line and the whole second line are skipped.
      {"jasc other header", "JASCPAL\n0100\n1\n1 2 3\n", 1, PaletteLoad::Loaded, false, 1},
      {"jasc header line with more", "JASC-PAL v2 \xff\r\n0100\n1\n1 2 3\n", 1, PaletteLoad::Loaded, false, 1},
      {"jasc version not a number", "JASC-PAL\nversion\n1\n1 2 3\n", 1, PaletteLoad::Loaded, false, 1},
      {"jasc version empty", "JASC\n\n2\n1 2 3\n4 5 6\n", 2, PaletteLoad::Loaded, false, 2},
      {"unknown", "GIF89a", 2, PaletteLoad::Unknown, false, 0},
      {"empty", "", 2, PaletteLoad::Unknown, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Always 16 entries, even when c.n is smaller, so that a write past c.n is caught: in "8 into
    // 4", entries 4 to 15 must still be grey.
    std::vector<RGBQUAD> p(16, grey);
    const PaletteLoadResult r = ReadPaletteFile(c.data, p.data(), c.n);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.countMismatch, c.mismatch);
    EXPECT_EQ(r.entriesRead, c.read);
    for (int i = c.read; i < 16; ++i) EXPECT_EQ(p[i], grey) << i;  // the rest keeps its values
  }
}

TEST(PaletteFile, JascSetsColoursAndKeepsAlpha) {
  // JASC lines carry no alpha, so the 77 must survive while the three colours are replaced.
  std::vector<RGBQUAD> p(2, RGBQUAD{1, 1, 1, 77});
  const PaletteLoadResult r = ReadPaletteFile("JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 255 7\r\n", p.data(), 2);
  EXPECT_EQ(r.status, PaletteLoad::Loaded);
  // The file's "255 0 0" is red, green, blue, which lands in RGBQUAD as 0, 0, 255. The extra
  // parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(p[0], (RGBQUAD{0, 0, 255, 77}));
  EXPECT_EQ(p[1], (RGBQUAD{7, 255, 0, 77}));
}

// Any cut of a RIFF file is read whole or refused untouched; a cut JASC file
// gives the entries complete before the cut (its last value may be cut in its
// digits), or nothing when it ends before its count.
TEST(PaletteFile, EveryCutOfAFileReadsWhatItHolds) {
  const QByteArray riff = WriteRiffPalette(Ramp(16).data(), 16);
  const QByteArray jasc = "JASC-PAL\n0100\n3\n10 20 30\n40 50 60\n70 80 90\n";
  // Stops before the newline: a cut of exactly these 15 bytes already gives the count 3 and loads
  // with no entries.
  const QByteArray countLine = "JASC-PAL\n0100\n3";
  for (const QByteArray& file : {riff, jasc})
    for (qsizetype len = 0; len < file.size(); ++len) {
      SCOPED_TRACE(file.left(4).toStdString() + " cut at " + std::to_string(len));
      const QByteArray cut = file.left(len);
      std::vector<RGBQUAD> p(16, RGBQUAD{9, 9, 9, 9});
      const PaletteLoadResult r = ReadPaletteFile(cut, p.data(), 16);
      if (file == riff) {
        EXPECT_NE(r.status, PaletteLoad::Loaded);
        EXPECT_EQ(p, std::vector<RGBQUAD>(16, RGBQUAD{9, 9, 9, 9}));
        continue;
      }
      if (len < countLine.size()) {
        // Under four bytes "JASC" is incomplete and the type can't be told; from 4 to 14 bytes the
        // type is known but the count is not.
        EXPECT_EQ(r.status, len < 4 ? PaletteLoad::Unknown : PaletteLoad::NoCount);
        EXPECT_EQ(p, std::vector<RGBQUAD>(16, RGBQUAD{9, 9, 9, 9}));
        continue;
      }
      ASSERT_EQ(r.status, PaletteLoad::Loaded);
      const QByteArray rest = cut.mid(countLine.size()).simplified();
      // Splitting an empty array gives one empty item, hence the separate test for no values.
      const int values = rest.isEmpty() ? 0 : int(rest.split(' ').size());
      // "10 20 30\n40 5" holds five values, so one entry is complete and the cut second one is not
      // stored.
      EXPECT_EQ(r.entriesRead, std::min(3, values / 3));
      for (int i = r.entriesRead; i < 16; ++i) EXPECT_EQ(p[size_t(i)], (RGBQUAD{9, 9, 9, 9})) << i;
      if (r.entriesRead > 0) {
        // Only red is checked, since a cut such as "10 20 3" completes the entry with a shortened
        // blue.
        EXPECT_EQ(p[0].rgbRed, 10);
      }
    }
}

TEST(PaletteDialog, HitTest) {
  struct Case {
    int x, y, n, expected;
  };
  // Cells are 12 pixels apart from (14, 14), 16 to a row, so the index is (y - 14) / 12 * 16 + (x
  // - 14) / 12. The last case gives 15 * 16 + 15 = 255. A cell at or past n counts as no hit, as
  // (14, 26) does for n = 16.
  const Case cases[] = {
      {14, 14, 256, 0},    {13, 20, 256, -1},  {20, 13, 256, -1}, {14, 26, 256, 16},  // the 17th cell
      {25, 14, 256, 0},    {26, 14, 256, 1},   {14 + 16 * 12, 14, 256, -1},            // past the last column
      {14, 26, 16, -1},    {14 + 15 * 12, 14 + 15 * 12, 256, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    EXPECT_EQ(DlgPalette::HitTest(c.x, c.y, c.n), c.expected);
  }
}

class PaletteDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    const std::vector<RGBQUAD> p = Ramp(16);
    dialog.SetPalette(p.data(), 16);
  }
  // The prompts object is a member and dies with the fixture, so the global pointer to it has to
  // be cleared first.
  void TearDown() override { pel::setPrompts(nullptr); }
  pel::ScriptedPrompts prompts;
  DlgPalette dialog;
  QTemporaryDir dir;
};

TEST_F(PaletteDialogTest, EditsColourOrAlphaOfTheCellDoubleClicked) {
  EXPECT_EQ(dialog.StatusText(), QStringLiteral(" I = 0, RGBA = (0,0,0,0)"));
  dialog.HoverAt(14, 26);
  EXPECT_EQ(dialog.StatusText(), QStringLiteral(" I = 0, RGBA = (0,0,0,0)"));  // entry 16 of 16: none
  // One cell to the right is entry 1 of the ramp; the status text lists it red first: 3, 2, 1,
  // 254.
  dialog.HoverAt(14 + 12, 14);
  EXPECT_EQ(dialog.StatusText(), QStringLiteral(" I : 1, RGBA : 3, 2, 1, 254"));

  pel::PromptAnswer colour;
  colour.color = 0x00332211;  // COLORREF: red 0x11, green 0x22, blue 0x33
  // The answer has to be queued before EditAt, which asks for the colour during the call.
  prompts.push(colour);
  dialog.EditAt(14 + 2 * 12, 14);
  // The picked colour replaces blue, green and red; alpha keeps its ramp value, 255 - 2 = 253.
  EXPECT_EQ(dialog.m_palette[2], (RGBQUAD{0x33, 0x22, 0x11, 253}));
  EXPECT_TRUE(dialog.m_bChanged);
  EXPECT_EQ(dialog.m_nSelected, 2);

  dialog.AlphaBox()->setChecked(true);
  // With the alpha box checked, the low byte of the picked colour, its red, becomes the alpha, and
  // the entry's own red stays 3 * 3 = 9.
  colour.color = 0x00000040;
  prompts.push(colour);
  dialog.EditAt(14 + 3 * 12, 14);
  EXPECT_EQ(dialog.m_palette[3].rgbReserved, 0x40);
  EXPECT_EQ(dialog.m_palette[3].rgbRed, 9);

  prompts.push({pel::IDCANCEL});
  dialog.EditAt(14 + 4 * 12, 14);
  // A cancelled prompt leaves the selection at the last edited cell, 3, not 4.
  EXPECT_EQ(dialog.m_nSelected, 3);
  dialog.EditAt(5, 5);  // left of the cells: nothing
}

TEST_F(PaletteDialogTest, SavesAndLoadsThroughTheFilePrompt) {
  const QString path = dir.filePath("p.pal");
  pel::PromptAnswer answer;
  answer.path = path.toStdString();
  prompts.push(answer);
  dialog.OnSavePalette();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.size(), 92);
  EXPECT_EQ(prompts.records()[0].caption, "Save file");

  // Cleared so that the values checked after loading can only have come from the file.
  std::fill(std::begin(dialog.m_palette), std::end(dialog.m_palette), RGBQUAD{});
  prompts.push(answer);
  dialog.OnLoadPalette();
  // Entry 15 of the ramp: blue 15, green 30, red 45, alpha 255 - 15.
  EXPECT_EQ(dialog.m_palette[15], (RGBQUAD{15, 30, 45, 240}));
  EXPECT_TRUE(dialog.m_bChanged);

  QFile bad(dir.filePath("bad.pal"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("nothing here");
  // Closing writes out the buffered bytes before the dialog opens the file by its path.
  bad.close();
  answer.path = bad.fileName().toStdString();
  prompts.push(answer);
  dialog.OnLoadPalette();
  EXPECT_EQ(prompts.records().back().text, "Unknown contents!");
  EXPECT_EQ(dialog.m_palette[15], (RGBQUAD{15, 30, 45, 240}));  // unchanged

  // A JASC file that ends before its count line: nothing changes, nothing is said.
  QFile early(dir.filePath("early.pal"));
  ASSERT_TRUE(early.open(QIODevice::WriteOnly));
  early.write("JASC-PAL\n0100\n");
  early.close();
  answer.path = early.fileName().toStdString();
  prompts.push(answer);
  // Taken just before the load, so the difference counts only the prompts this call shows.
  const size_t shown = prompts.records().size();
  dialog.OnLoadPalette();
  ASSERT_EQ(prompts.records().size(), shown + 1);  // the file prompt only
  EXPECT_NE(prompts.records().back().kind, "message");
  EXPECT_EQ(dialog.m_palette[15], (RGBQUAD{15, 30, 45, 240}));
}

TEST_F(PaletteDialogTest, OkTakesTheLoadMode) {
  // No control is touched beforehand, so the mode checked is the one a plain OK leaves.
  dialog.accept();
  EXPECT_EQ(dialog.m_nLoadMode, 1);
}

}  // namespace
