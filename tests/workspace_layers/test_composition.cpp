// The photo and its layers composed into one picture at zoom 1.
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/layers/LayerComposition.h"
#include "workspace/layers/LayerPixels.h"
#include "tests/workspace_layers/LayerTestSupport.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace layertest;

namespace {

CxImage Photo(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) Put(img, long(x), long(y), Rgb{int(x * 4 % 256), int(y * 6 % 256), 150});
  return img;
}

Rgb Blend(Rgb under, Rgb over, int a) {
  return Rgb{(over.r * a + under.r * (255 - a) + 127) / 255, (over.g * a + under.g * (255 - a) + 127) / 255,
             (over.b * a + under.b * (255 - a) + 127) / 255};
}

// Checks every output pixel: blended hair where the layer lies, the photo
// elsewhere.
void ExpectComposed(const CxImage& out, const CxImage& photo, const CxImage& edit, QPoint at) {
  ASSERT_EQ(out.GetWidth(), photo.GetWidth());
  ASSERT_EQ(out.GetHeight(), photo.GetHeight());
  ASSERT_EQ(out.GetBpp(), 24);
  const QRect layer(at, QSize(int(edit.GetWidth()), int(edit.GetHeight())));
  for (long y = 0; y < long(out.GetHeight()); ++y) {
    for (long x = 0; x < long(out.GetWidth()); ++x) {
      const Rgb p = At(photo, x, y);
      Rgb expected = p;
      if (layer.contains(int(x), int(y))) {
        const long lx = x - at.x(), ly = y - at.y();
        expected = Blend(p, At(edit, lx, ly), AlphaAt(edit, lx, ly));
      }
      ASSERT_TRUE(Near(At(out, x, y), expected, 1)) << x << "," << y;
    }
  }
}

class CompositionAt : public ::testing::TestWithParam<QPoint> {};

TEST_P(CompositionAt, BlendsTheTintedHairWhereItLiesAndKeepsThePhotoElsewhere) {
  const QPoint at = GetParam();
  const CxImage photo = Photo(60, 40);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Hair(24, 12)));
  model.SetTint(RGB(140, 80, 30));
  CChartEditor editor;
  auto* layer = new CDiagramImage;
  layer->SetType(CDiagramImage::kHairType);
  layer->SetRect(at.x(), at.y(), at.x(), at.y());
  layer->SetContourObject(&model, 1);
  editor.AddObject(layer);
  editor.SelectObject(layer->GetId());
  CxImage out;
  ASSERT_TRUE(layers::RenderComposition(&photo, editor, out));
  ExpectComposed(out, photo, *model.GetEditCxImage(), at);
  EXPECT_EQ(editor.GetSelectedObject(), layer);  // the selection is left alone
}

INSTANTIATE_TEST_SUITE_P(Offsets, CompositionAt,
                         ::testing::Values(QPoint(0, 0), QPoint(13, 9), QPoint(-7, -3), QPoint(45, 33),
                                           QPoint(50, -5), QPoint(100, 100), QPoint(-30, 0)));

TEST(Composition, LaterLayersLieAboveEarlierOnesAndScaledLayersFillTheirRectangle) {
  const CxImage photo = Photo(30, 20);
  CChartEditor editor;
  auto bottom = CDiagramImage::CreateLayer(Flat(4, 4, Rgb{250, 0, 0}), QRectF(2, 2, 12, 8));  // stretched
  auto top = CDiagramImage::CreateLayer(Flat(5, 5, Rgb{0, 0, 250}), QRectF(8, 4, 5, 5));
  ASSERT_TRUE(bottom && top);
  editor.AddObject(std::move(bottom));
  editor.AddObject(std::move(top));
  CxImage out;
  ASSERT_TRUE(layers::RenderComposition(&photo, editor, out));
  for (long y = 0; y < 20; ++y) {
    for (long x = 0; x < 30; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      Rgb expected = At(photo, x, y);
      if (x >= 2 && x < 14 && y >= 2 && y < 10) expected = Rgb{250, 0, 0};
      if (x >= 8 && x < 13 && y >= 4 && y < 9) expected = Rgb{0, 0, 250};
      ASSERT_TRUE(Near(At(out, x, y), expected, 1));
    }
  }
}

// Some other entity kind: drawn through its own Draw.
class FilledEntity : public CGelChartEntity {
 public:
  void Draw(QPainter& painter, const QRectF& rect) override { painter.fillRect(rect, QColor(10, 200, 30)); }
};

TEST(Composition, OtherEntitiesAreDrawnThroughTheirOwnDraw) {
  const CxImage photo = Photo(20, 20);
  CChartEditor editor;
  auto* entity = new FilledEntity;
  entity->SetRect(15, 15, 25, 25);
  editor.AddObject(entity);
  CxImage out;
  ASSERT_TRUE(layers::RenderComposition(&photo, editor, out));
  EXPECT_TRUE(Near(At(out, 16, 17), Rgb{10, 200, 30}, 0));
  EXPECT_TRUE(Near(At(out, 19, 19), Rgb{10, 200, 30}, 0));
  EXPECT_TRUE(Near(At(out, 14, 17), At(photo, 14, 17), 0));
}

TEST(Composition, WithoutAPhotoTheLayersLieOnABlack800By600Picture) {
  CChartEditor editor;
  editor.AddObject(CDiagramImage::CreateLayer(Flat(3, 3, Rgb{9, 99, 199}), QRectF(797, 598, 3, 3)));
  CxImage out;
  ASSERT_TRUE(layers::RenderComposition(nullptr, editor, out));
  ASSERT_EQ(out.GetWidth(), 800u);
  ASSERT_EQ(out.GetHeight(), 600u);
  EXPECT_TRUE(Near(At(out, 0, 0), Rgb{0, 0, 0}, 0));
  EXPECT_TRUE(Near(At(out, 799, 599), Rgb{9, 99, 199}, 0));
  EXPECT_TRUE(Near(At(out, 797, 598), Rgb{9, 99, 199}, 0));
}

TEST(Composition, PalettePhotosAndPhotosWithAlphaBecomeOpaqueTrueColour) {
  CxImage pal;
  pal.Create(6, 4, 8);
  pal.SetPaletteColor(3, 33, 66, 99);
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 6; ++x) pal.SetPixelIndex(x, y, 3);
  CChartEditor editor;
  CxImage out;
  ASSERT_TRUE(layers::RenderComposition(&pal, editor, out));
  EXPECT_EQ(out.GetBpp(), 24);
  EXPECT_TRUE(Near(At(out, 2, 2), Rgb{33, 66, 99}, 0));

  CxImage withAlpha = Flat(4, 4, Rgb{200, 200, 200});
  withAlpha.AlphaCreate();
  withAlpha.AlphaSet(0, 0, 0);
  ASSERT_TRUE(layers::RenderComposition(&withAlpha, editor, out));
  EXPECT_FALSE(out.AlphaIsValid());
  EXPECT_TRUE(Near(At(out, 0, 3), Rgb{0, 0, 0}, 0));  // laid over the transparent colour
  EXPECT_TRUE(Near(At(out, 1, 1), Rgb{200, 200, 200}, 0));
}

// The saved composition: inside the layer the hair's luma with the tint's
// chroma, outside the photo's pixels.
TEST(Composition, SavedFileCarriesTheTintedHairOverThePhoto) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const CxImage photo = Photo(64, 48);
  CxImage hair = Flat(16, 16, Rgb{0, 0, 0});
  for (long y = 0; y < 16; ++y)
    for (long x = 0; x < 16; ++x) Put(hair, x, y, Rgb{int(60 + x * 8), int(50 + y * 6), int(40 + x * 3)});
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(hair));
  CChartEditor editor;
  auto* layer = new CDiagramImage;
  layer->SetType(CDiagramImage::kHairType);
  layer->SetContourObject(&model, 1);
  layer->SetRect(20, 10, 36, 26);
  editor.AddObject(layer);
  const COLORREF tint = RGB(170, 70, 40);
  model.SetTint(tint);
  layer->SetContourObject(&model, 0);

  CxImage out;
  ASSERT_TRUE(layers::RenderComposition(&photo, editor, out));
  const std::string path = (dir.path() + "/composition.png").toStdString();
  ASSERT_TRUE(out.Save(path, CXIMAGE_TYPE_PNG));
  CxImage saved;
  ASSERT_TRUE(saved.Load(path));
  const Yiq t = ToYiq(ToRgb(tint));
  for (long y = 0; y < 48; ++y) {
    for (long x = 0; x < 64; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const Rgb p = At(saved, x, y);
      if (x >= 20 && x < 36 && y >= 10 && y < 26) {
        const Yiq got = ToYiq(p);
        EXPECT_NEAR(got.y, ToYiq(At(hair, x - 20, y - 10)).y, 2);
        EXPECT_NEAR(got.i, t.i, 3);
        EXPECT_NEAR(got.q, t.q, 3);
      } else {
        ASSERT_TRUE(Near(p, At(photo, x, y), 0));
      }
    }
  }
}

}  // namespace

namespace {

// A layer large enough to be blended in several bands of rows at once.
TEST(Composition, LargeLayersAreBlendedWholeInBands) {
  const DWORD w = 1400, h = 1100;
  CxImage photo;
  photo.Create(w, h, 24);
  CxImage hair;
  hair.Create(w - 100, h - 50, 24);
  hair.AlphaCreate();
  for (DWORD y = 0; y < h; ++y) {
    BYTE* p = photo.GetBits(y);
    for (DWORD x = 0; x < w; ++x) {
      p[3 * x] = BYTE(x);
      p[3 * x + 1] = BYTE(y);
      p[3 * x + 2] = 77;
    }
  }
  for (DWORD y = 0; y < hair.GetHeight(); ++y) {
    BYTE* p = hair.GetBits(y);
    for (DWORD x = 0; x < hair.GetWidth(); ++x) {
      p[3 * x] = BYTE(x * 3);
      p[3 * x + 1] = BYTE(y * 5);
      p[3 * x + 2] = BYTE(x + y);
      hair.AlphaSet(long(x), long(y), BYTE((x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 90 : 255));
    }
  }
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(hair));
  CChartEditor editor;
  auto* layer = new CDiagramImage;
  layer->SetContourObject(&model, 1);
  layer->SetRect(150, -20, 150 + hair.GetWidth(), -20 + hair.GetHeight());
  editor.AddObject(layer);
  CxImage out;
  for (int pass = 0; pass < 2; ++pass) {  // the second reuses the output's buffers
    SCOPED_TRACE(pass);
    ASSERT_TRUE(layers::RenderComposition(&photo, editor, out));
    ExpectComposed(out, photo, *model.GetEditCxImage(), QPoint(150, -20));
  }
}

// Save, print and hand-over pass a fresh picture: the photo and the layer of
// its size are still written in one pass, into a picture made at the photo's
// size with the photo's attributes, its rows' padding zero (the width is odd).
TEST(Composition, OnePassTakesAFreshOrMismatchedOutput) {
  CxImage photo = Photo(61, 37);
  photo.SetXDPI(300);
  photo.SetYDPI(150);
  photo.SetJpegQuality(77);
  photo.SetType(CXIMAGE_TYPE_JPG);
  const CxImage hair = Hair(61, 37);
  CxImage smaller = Photo(20, 20), indexed, withAlpha = Photo(61, 37);
  indexed.Create(61, 37, 8);
  withAlpha.AlphaCreate();
  const struct {
    const char* name;
    CxImage dest;
  } cases[] = {{"empty", CxImage()}, {"other size", smaller}, {"palette", indexed}, {"with alpha", withAlpha}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage out = c.dest;
    ASSERT_TRUE(layers::CopyAndBlendOver(out, photo, hair, 0, 0));
    ExpectComposed(out, photo, hair, QPoint(0, 0));
    EXPECT_FALSE(out.AlphaIsValid());
    EXPECT_EQ(out.GetXDPI(), 300);
    EXPECT_EQ(out.GetYDPI(), 150);
    EXPECT_EQ(out.GetJpegQuality(), 77);
    EXPECT_EQ(out.GetType(), CXIMAGE_TYPE_JPG);
    ASSERT_EQ(out.GetEffWidth(), 184u);
    for (DWORD y = 0; y < out.GetHeight(); ++y) ASSERT_EQ(out.GetBits(y)[183], 0) << y;
  }
}

// Every source value, destination value and alpha: the blend is
// (src * a + dst * (255 - a)) / 255 rounded, whole groups of pixels and the
// ends of rows alike. Rows are 4093 pixels (not a multiple of any group).
TEST(Composition, BlendGivesTheRoundedFormulaForEveryValueAndAlpha) {
  constexpr DWORD kW = 4093, kH = (256u * 256 * 256 + kW - 1) / kW;
  CxImage dest, source;
  ASSERT_TRUE(dest.Create(kW, kH, 24));
  ASSERT_TRUE(source.Create(kW, kH, 24));
  ASSERT_TRUE(source.AlphaCreate());
  auto valuesAt = [](DWORD x, DWORD y) {
    const DWORD i = (y * kW + x) & 0xFFFFFF;
    return std::array<unsigned, 3>{i >> 16, (i >> 8) & 0xFF, i & 0xFF};  // alpha, source, dest
  };
  for (DWORD y = 0; y < kH; ++y) {
    BYTE* s = source.GetBits(y);
    BYTE* d = dest.GetBits(y);
    for (DWORD x = 0; x < kW; ++x) {
      const auto [a, sv, dv] = valuesAt(x, y);
      s[3 * x] = BYTE(sv);
      s[3 * x + 1] = BYTE(255 - sv);
      s[3 * x + 2] = BYTE(sv ^ 0x5A);
      d[3 * x] = BYTE(dv);
      d[3 * x + 1] = BYTE(dv ^ 0xA5);
      d[3 * x + 2] = BYTE(255 - dv);
      source.AlphaGetPointer(0, long(y))[x] = BYTE(a);
    }
  }
  layers::BlendOver(dest, source, 0, 0);
  auto blend = [](unsigned s, unsigned d, unsigned a) { return unsigned((s * a + d * (255 - a) + 127) / 255); };
  for (DWORD y = 0; y < kH; ++y) {
    const BYTE* d = dest.GetBits(y);
    for (DWORD x = 0; x < kW; ++x) {
      const auto [a, sv, dv] = valuesAt(x, y);
      const unsigned want[3] = {blend(sv, dv, a), blend(255 - sv, dv ^ 0xA5, a), blend(sv ^ 0x5A, 255 - dv, a)};
      ASSERT_TRUE(d[3 * x] == want[0] && d[3 * x + 1] == want[1] && d[3 * x + 2] == want[2])
          << "alpha " << a << " source " << sv << " dest " << dv << " at " << x << "," << y;
    }
  }
}

// A premultiplied picture over every destination value, with every alpha
// and every colour value up to and above the alpha: src + dst * (255 - a) /
// 255 rounded, at most 255, and the destination as it was under alpha 0;
// with the alpha changing from pixel to pixel and in long stretches (groups
// of transparent or opaque pixels), and at the ends of rows.
TEST(Composition, PremultipliedBlendGivesTheFormulaForEveryValueAndAlpha) {
  constexpr int kW = 4093, kH = (256 * 256 * 256 + kW - 1) / kW;
  const struct {
    const char* name;
    int alphaShift, sourceShift, destShift;
  } orders[] = {{"alpha changing every pixel", 0, 8, 16}, {"alpha changing every 65536 pixels", 16, 8, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    auto valuesAt = [&order](int x, int y) {
      const unsigned i = unsigned(y * kW + x) & 0xFFFFFF;
      return std::array<unsigned, 3>{(i >> order.alphaShift) & 0xFF, (i >> order.sourceShift) & 0xFF,
                                     (i >> order.destShift) & 0xFF};
    };
    QImage source(kW, kH, QImage::Format_ARGB32_Premultiplied);
    CxImage dest;
    ASSERT_FALSE(source.isNull());
    ASSERT_TRUE(dest.Create(kW, kH, 24));
    for (int y = 0; y < kH; ++y) {
      auto* s = reinterpret_cast<QRgb*>(source.scanLine(y));
      BYTE* d = dest.GetBits(DWORD(kH - 1 - y));
      for (int x = 0; x < kW; ++x) {
        const auto [a, sv, dv] = valuesAt(x, y);
        s[x] = (a << 24) | ((sv ^ 0x5A) << 16) | ((255 - sv) << 8) | sv;
        d[3 * x] = BYTE(dv);
        d[3 * x + 1] = BYTE(dv ^ 0xA5);
        d[3 * x + 2] = BYTE(255 - dv);
      }
    }
    layers::BlendOver(dest, source, 0, 0);
    auto blend = [](unsigned s, unsigned d, unsigned a) {
      return a == 0 ? d : std::min(255u, s + (d * (255 - a) + 127) / 255);
    };
    for (int y = 0; y < kH; ++y) {
      const BYTE* d = dest.GetBits(DWORD(kH - 1 - y));
      for (int x = 0; x < kW; ++x) {
        const auto [a, sv, dv] = valuesAt(x, y);
        const unsigned want[3] = {blend(sv, dv, a), blend(255 - sv, dv ^ 0xA5, a), blend(sv ^ 0x5A, 255 - dv, a)};
        ASSERT_TRUE(d[3 * x] == want[0] && d[3 * x + 1] == want[1] && d[3 * x + 2] == want[2])
            << "alpha " << a << " source " << sv << " dest " << dv << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace

namespace {

// A design with every kind of layer, over each kind of ground: the rows made
// one at a time are RenderComposition's picture byte for byte, and the files
// written from them are the files of that picture.
TEST(CompositionRows, AreTheWholeCompositionsRowsAndWriteItsFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The hair: tinted, with alpha, placed partly off the top.
  CImageObject hairModel;
  ASSERT_TRUE(hairModel.SetCxImage(Hair(24, 14)));
  hairModel.SetTint(RGB(150, 90, 40));
  // A layer stretched over a rectangle of another size, with alpha.
  CImageObject stretchedModel;
  ASSERT_TRUE(stretchedModel.SetCxImage(Hair(9, 6)));
  // A layer of its own size blended at half its alpha.
  CImageObject halfModel;
  CxImage half = Hair(10, 10);
  half.AlphaSetMax(128);
  ASSERT_TRUE(halfModel.SetCxImage(half));
  const auto addLayer = [](CChartEditor& editor, CImageObject& model, QRect r) {
    auto* layer = new CDiagramImage;
    layer->SetContourObject(&model, 1);
    layer->SetRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    editor.AddObject(layer);
  };
  CChartEditor editor;
  addLayer(editor, hairModel, QRect(5, -4, 24, 14));
  addLayer(editor, stretchedModel, QRect(12, 6, 23, 9));
  addLayer(editor, halfModel, QRect(30, 20, 10, 10));  // reaches past the right edge
  auto* drawn = new FilledEntity;
  drawn->SetRect(2, 25, 9, 40);  // past the bottom
  editor.AddObject(drawn);

  CxImage palette;
  palette.Create(37, 29, 8);
  for (long y = 0; y < 29; ++y)
    for (long x = 0; x < 37; ++x) palette.SetPixelIndex(x, y, BYTE(x * 7 + y));
  CxImage withAlpha = Photo(37, 29);
  withAlpha.AlphaCreate();
  for (long x = 0; x < 37; ++x) withAlpha.AlphaSet(x, 3, BYTE(x * 6));
  CxImage plain = Photo(37, 29);  // an odd width: padded rows
  plain.SetJpegQuality(81);
  plain.SetXDPI(200);
  const struct {
    const char* name;
    const CxImage* photo;
  } grounds[] = {{"photo", &plain}, {"palette photo", &palette}, {"photo with alpha", &withAlpha}, {"no photo", nullptr}};
  for (const auto& g : grounds) {
    SCOPED_TRACE(g.name);
    CxImage whole;
    ASSERT_TRUE(layers::RenderComposition(g.photo, editor, whole));
    const layers::CCompositionRows rows(g.photo, editor);
    ASSERT_TRUE(rows.IsValid());
    ASSERT_EQ(rows.GetWidth(), whole.GetWidth());
    ASSERT_EQ(rows.GetHeight(), whole.GetHeight());
    std::vector<BYTE> buffer(rows.RowBufferBytes());
    for (DWORD y = 0; y < whole.GetHeight(); ++y) {
      const BYTE* row = rows.GetRow(y, buffer.data());
      ASSERT_NE(row, nullptr);
      ASSERT_EQ(std::memcmp(row, whole.GetBits(y), size_t(whole.GetWidth()) * 3), 0) << "row " << y;
    }
    for (const int type : {CXIMAGE_TYPE_BMP, CXIMAGE_TYPE_JPG}) {
      const std::string fromRows = (dir.path() + "/rows").toStdString(), fromWhole = (dir.path() + "/whole").toStdString();
      ASSERT_TRUE(rows.Save(fromRows, type));
      ASSERT_TRUE(whole.Save(fromWhole, type));
      QFile a(QString::fromStdString(fromRows)), b(QString::fromStdString(fromWhole));
      ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
      EXPECT_EQ(a.readAll(), b.readAll()) << type;
    }
  }
  // A row no layer reaches is the photo's own, not a copy.
  const layers::CCompositionRows rows(&plain, editor);
  std::vector<BYTE> buffer(rows.RowBufferBytes());
  EXPECT_EQ(rows.GetRow(11, buffer.data()), plain.GetBits(11));  // row 17 from the top
  EXPECT_EQ(rows.GetRow(28, buffer.data()), buffer.data());      // the top row, under the hair
}

}  // namespace

namespace {

// A premultiplied picture of every kind of pixel: transparent, opaque and
// partly transparent, with colours that change from pixel to pixel.
QImage VariedPremultiplied(int w, int h, quint32 seed) {
  QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
  quint32 state = seed;
  const auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 24; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned pick = next() % 4;
      const int a = pick == 0 ? 0 : pick == 1 ? 255 : int(next());
      picture.setPixel(x, y, qPremultiply(qRgba(int(next()), int(next()), int(next()), a)));
    }
  }
  return picture;
}

// Enlarged row by row, a picture has the pixels Qt's smooth scaling gives it,
// whole rows and any part of a row.
TEST(SmoothEnlargement, GivesTheRowsOfQtsSmoothScaling) {
  const struct {
    QSize from, to;
  } cases[] = {
      {{1, 1}, {7, 5}},      {{2, 2}, {3, 3}},        {{5, 4}, {5, 9}},       {{6, 6}, {13, 6}},
      {{3, 1}, {300, 1}},    {{1, 3}, {1, 200}},      {{17, 9}, {18, 10}},    {{31, 17}, {64, 1000}},
      {{40, 30}, {41, 257}}, {{203, 211}, {1548, 1610}},  // a library hairstyle over a 12-megapixel photo
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x"
                                      << c.to.height());
    const QImage picture = VariedPremultiplied(c.from.width(), c.from.height(), quint32(c.to.width() * 31 + c.to.height()));
    ASSERT_TRUE(layers::SmoothEnlargement::Enlarges(c.from, c.to));
    const QImage expected = picture.scaled(c.to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(expected.size(), c.to);
    ASSERT_EQ(expected.format(), QImage::Format_ARGB32_Premultiplied);
    const layers::SmoothEnlargement enlarged(picture, c.to);
    const int w = c.to.width();
    std::vector<QRgb> row(static_cast<size_t>(w));
    // Parts of rows: the first pixel, the last, and a stretch in the middle.
    const std::array<std::pair<int, int>, 3> parts = {{{0, 1}, {w - 1, 1}, {w / 3, std::max(1, w / 2)}}};
    for (int y = 0; y < c.to.height(); ++y) {
      const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
      enlarged.Row(y, 0, w, row.data());
      ASSERT_EQ(std::memcmp(row.data(), want, size_t(w) * 4), 0) << "row " << y;
      for (const auto& [x0, n] : parts) {
        std::fill(row.begin(), row.end(), 0u);
        enlarged.Row(y, x0, n, row.data());
        ASSERT_EQ(std::memcmp(row.data(), want + x0, size_t(n) * 4), 0) << "row " << y << " from " << x0;
      }
    }
  }
  // Another format is taken as its premultiplied form, as Qt takes it.
  const QImage straight = VariedPremultiplied(9, 7, 5).convertToFormat(QImage::Format_ARGB32);
  const QImage expected = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(QSize(20, 15), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const layers::SmoothEnlargement enlarged(straight, QSize(20, 15));
  std::vector<QRgb> row(20);
  for (int y = 0; y < 15; ++y) {
    enlarged.Row(y, 0, 20, row.data());
    ASSERT_EQ(std::memcmp(row.data(), expected.constScanLine(y), 20 * 4), 0) << "row " << y;
  }
}

TEST(SmoothEnlargement, TakesOnlyEnlargements) {
  const struct {
    QSize from, to;
    bool enlarges;
  } cases[] = {
      {{10, 10}, {20, 20}, true},       {{10, 10}, {10, 11}, true},   {{10, 10}, {10, 10}, false},
      {{10, 10}, {9, 20}, false},       {{10, 10}, {20, 9}, false},   {{0, 10}, {20, 20}, false},
      {{65535, 1}, {65536, 2}, true},   {{65536, 1}, {70000, 2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x"
                                      << c.to.height());
    EXPECT_EQ(layers::SmoothEnlargement::Enlarges(c.from, c.to), c.enlarges);
  }
}

// A library hairstyle laid larger than its picture over a photo: the whole
// composition and its rows are the photo with the picture smoothly scaled
// by Qt and blended over it, also where the layer reaches past the photo.
TEST(Composition, EnlargedLayersAreQtsSmoothScalingBlendedOverThePhoto) {
  const CxImage photo = Photo(90, 70);
  CImageObject model;
  ASSERT_TRUE(model.SetCxImage(Hair(23, 17)));
  model.SetTint(RGB(120, 70, 40));
  for (const QRect placed : {QRect(10, 8, 61, 45), QRect(-20, 30, 75, 50)}) {
    SCOPED_TRACE(::testing::Message() << placed.x() << "," << placed.y());
    CChartEditor editor;
    auto* layer = new CDiagramImage;
    layer->SetType(CDiagramImage::kHairType);
    layer->SetContourObject(&model, 1);
    layer->SetRect(placed.left(), placed.top(), placed.right() + 1, placed.bottom() + 1);
    editor.AddObject(layer);

    CxImage expected;
    ASSERT_TRUE(layers::CopyPicture(photo, expected));
    layers::BlendOver(expected,
                      layers::ToPremultiplied(*model.GetEditCxImage())
                          .scaled(placed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                      placed.x(), placed.y());
    CxImage whole;
    ASSERT_TRUE(layers::RenderComposition(&photo, editor, whole));
    const layers::CCompositionRows rows(&photo, editor);
    ASSERT_TRUE(rows.IsValid());
    std::vector<BYTE> buffer(rows.RowBufferBytes());
    for (DWORD y = 0; y < photo.GetHeight(); ++y) {
      ASSERT_EQ(std::memcmp(whole.GetBits(y), expected.GetBits(y), 90 * 3), 0) << "row " << y;
      ASSERT_EQ(std::memcmp(rows.GetRow(y, buffer.data()), expected.GetBits(y), 90 * 3), 0) << "row " << y;
    }
  }
}

}  // namespace
