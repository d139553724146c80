// Palette files (the RIFF writer, the RIFF and JASC readers) and the palette dialog.
#include "workspace/DlgPalette.h"
#include "workspace/PaletteFile.h"

#include "framework/ScriptedPrompts.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<RGBQUAD> Ramp(int n) {
  std::vector<RGBQUAD> p(n);
  for (int i = 0; i < n; ++i) p[i] = {BYTE(i), BYTE(2 * i), BYTE(3 * i), BYTE(255 - i)};
  return p;
}

quint32 U32(const QByteArray& b, int at) {
  quint32 v;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

TEST(PaletteFile, SixteenColoursWriteNinetyTwoBytesAndReadBack) {
  const std::vector<RGBQUAD> p = Ramp(16);
  const QByteArray file = WriteRiffPalette(p.data(), 16);
  ASSERT_EQ(file.size(), 92);
  EXPECT_EQ(file.left(4), QByteArray("RIFF"));
  EXPECT_EQ(U32(file, 4), 84u);
  EXPECT_EQ(file.mid(8, 8), QByteArray("PAL data"));
  EXPECT_EQ(U32(file, 16), 72u);
  EXPECT_EQ(quint8(file[20]) | quint8(file[21]) << 8, 0x0300);
  EXPECT_EQ(quint8(file[22]) | quint8(file[23]) << 8, 16);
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
  const RGBQUAD grey{9, 9, 9, 7};
  QByteArray riff300 = WriteRiffPalette(Ramp(16).data(), 16);
  riff300[22] = char(300 & 0xFF), riff300[23] = char(300 >> 8);
  QByteArray riffShort = WriteRiffPalette(Ramp(8).data(), 8).left(24 + 4 * 3 + 2);  // count 8, 3 whole entries
  struct Case {
    const char* name;
    QByteArray data;
    int n;
    PaletteLoad status;
    bool mismatch;
    int read;
  };
  const Case cases[] = {
      {"300 colours", riff300, 16, PaletteLoad::TooMany, false, 0},
      {"8 into 16", WriteRiffPalette(Ramp(8).data(), 8), 16, PaletteLoad::Loaded, true, 8},
      {"truncated entries", riffShort, 16, PaletteLoad::Loaded, true, 3},
      {"jasc", "JASC-PAL\n0100\n2\n255 0 0\n0 255 0\n", 2, PaletteLoad::Loaded, false, 2},
      {"jasc 257", "JASC-PAL\n0100\n257\n", 2, PaletteLoad::TooMany, false, 0},
      {"jasc without count", "JASC-PAL\n0100", 2, PaletteLoad::NoCount, false, 0},
      {"jasc short triple", "JASC-PAL\n0100\n2\n1 2 3 4 5\n", 2, PaletteLoad::Loaded, false, 1},
      {"riff header cut", "RIFF1234", 2, PaletteLoad::Unknown, false, 0},
      {"unknown", "GIF89a", 2, PaletteLoad::Unknown, false, 0},
      {"empty", "", 2, PaletteLoad::Unknown, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RGBQUAD> p(16, grey);
    const PaletteLoadResult r = ReadPaletteFile(c.data, p.data(), c.n);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.countMismatch, c.mismatch);
    EXPECT_EQ(r.entriesRead, c.read);
    for (int i = c.read; i < 16; ++i) EXPECT_EQ(p[i], grey) << i;  // the rest keeps its values
  }
}

TEST(PaletteFile, JascSetsColoursClampedAndKeepsAlpha) {
  std::vector<RGBQUAD> p(2, RGBQUAD{1, 1, 1, 77});
  ReadPaletteFile("JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n300 -5 7\r\n", p.data(), 2);
  EXPECT_EQ(p[0], (RGBQUAD{0, 0, 255, 77}));
  EXPECT_EQ(p[1], (RGBQUAD{7, 0, 255, 77}));
}

TEST(PaletteDialog, HitTest) {
  struct Case {
    int x, y, n, expected;
  };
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
  void TearDown() override { pel::setPrompts(nullptr); }
  pel::ScriptedPrompts prompts;
  DlgPalette dialog;
  QTemporaryDir dir;
};

TEST_F(PaletteDialogTest, EditsColourOrAlphaOfTheCellDoubleClicked) {
  EXPECT_EQ(dialog.StatusText(), QStringLiteral(" I = 0, RGBA = (0,0,0,0)"));
  dialog.HoverAt(14, 26);
  EXPECT_EQ(dialog.StatusText(), QStringLiteral(" I = 0, RGBA = (0,0,0,0)"));  // entry 16 of 16: none
  dialog.HoverAt(14 + 12, 14);
  EXPECT_EQ(dialog.StatusText(), QStringLiteral(" I : 1, RGBA : 3, 2, 1, 254"));

  pel::PromptAnswer colour;
  colour.color = 0x00332211;  // COLORREF: red 0x11, green 0x22, blue 0x33
  prompts.push(colour);
  dialog.EditAt(14 + 2 * 12, 14);
  EXPECT_EQ(dialog.m_palette[2], (RGBQUAD{0x33, 0x22, 0x11, 253}));
  EXPECT_TRUE(dialog.m_bChanged);
  EXPECT_EQ(dialog.m_nSelected, 2);

  dialog.AlphaBox()->setChecked(true);
  colour.color = 0x00000040;
  prompts.push(colour);
  dialog.EditAt(14 + 3 * 12, 14);
  EXPECT_EQ(dialog.m_palette[3].rgbReserved, 0x40);
  EXPECT_EQ(dialog.m_palette[3].rgbRed, 9);

  prompts.push({pel::IDCANCEL});
  dialog.EditAt(14 + 4 * 12, 14);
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

  std::fill(std::begin(dialog.m_palette), std::end(dialog.m_palette), RGBQUAD{});
  prompts.push(answer);
  dialog.OnLoadPalette();
  EXPECT_EQ(dialog.m_palette[15], (RGBQUAD{15, 30, 45, 240}));
  EXPECT_TRUE(dialog.m_bChanged);

  QFile bad(dir.filePath("bad.pal"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("nothing here");
  bad.close();
  answer.path = bad.fileName().toStdString();
  prompts.push(answer);
  dialog.OnLoadPalette();
  EXPECT_EQ(prompts.records().back().text, "Unknown contents!");
  EXPECT_EQ(dialog.m_palette[15], (RGBQUAD{15, 30, 45, 240}));  // unchanged
}

TEST_F(PaletteDialogTest, OkTakesTheLoadMode) {
  dialog.accept();
  EXPECT_EQ(dialog.m_nLoadMode, 1);
}

}  // namespace
