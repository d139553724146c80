/*
 * Draws hairstyles as vector shapes in the coordinates of a 512 x 512 portrait, then stores them
 * in a hair library or lays them over a portrait for viewing. Each row of kStyles pairs a colour
 * with a cut, and the cut selects the frame, the outline and the hairline. DrawHair fills the
 * outline, adds random strands and a sheen, and returns an image the size of the frame.
 * FillDemoHairLibrary encodes several views of it and stores them with the frame as placement,
 * while RenderDemoPreview paints the front view at the frame's corner.
 */
#include "tools/demo_hairlib/DemoHair.h"

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "store/DbFiles.h"
#include "store/LibraryStore.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace pel::demo {
namespace {

// The value goes into the random seed in DrawHair, so reordering the cuts changes the drawn
// strands. A new cut needs a case in both Frame and Outline, or its picture is empty.
enum class Cut { Curly, LongSmooth, Pixie, ManShort };

struct Style {
  const char* name;
  Cut cut;
  QColor colour;
  int gender;  // 1 female, 2 male
  int type;    // 1 Smooth, 2 Curly
  int length;  // 1 Long, 2 Middle Long, 4 Short
  const char* faces;
};

// Colour and cut seed the random generator, so two rows that share both would come out as the same
// drawing. The row order is also the store order and the tile order of the preview.
const Style kStyles[] = {
    {"Chestnut curls", Cut::Curly, QColor(120, 70, 35), 1, 2, 2, "12"},
    {"Raven curls", Cut::Curly, QColor(35, 28, 26), 1, 2, 2, "24"},
    {"Honey curls", Cut::Curly, QColor(196, 150, 82), 1, 2, 2, "135"},
    {"Copper curls", Cut::Curly, QColor(160, 72, 30), 1, 2, 2, "26"},
    {"Long brunette", Cut::LongSmooth, QColor(82, 50, 30), 1, 1, 1, "123"},
    {"Long blonde", Cut::LongSmooth, QColor(214, 176, 104), 1, 1, 1, "25"},
    {"Black pixie", Cut::Pixie, QColor(30, 26, 28), 1, 1, 4, "24"},
    {"Gentleman's short", Cut::ManShort, QColor(58, 42, 32), 2, 1, 4, "3456"},
};

// The face of the demonstration portrait (512 x 512): the hair frames it.
constexpr double kCx = 228.0;   // head centre x
constexpr double kTop = 12.0;   // top of the hair
constexpr double kBrowY = 78.0; // where a fringe ends

// Picture rectangle of each cut, in portrait coordinates.
QRect Frame(Cut cut) {
  // A QRect built from two corner points includes both, so the Curly frame is 330 - 128 + 1 = 203
  // wide and 214 - 4 + 1 = 211 high. Drawing beyond the frame is lost, since DrawHair makes its
  // image exactly this size.
  switch (cut) {
    case Cut::Curly: return QRect(QPoint(128, 4), QPoint(330, 214));
    case Cut::LongSmooth: return QRect(QPoint(136, 4), QPoint(322, 280));
    case Cut::Pixie: return QRect(QPoint(148, 6), QPoint(310, 140));
    case Cut::ManShort: return QRect(QPoint(150, 6), QPoint(306, 130));
  }
  return {};
}

// The program puts a library hairstyle's layer at 0.67 of its stored
// placement (truncated): the smallest placement value that lands on v.
int PlacementValue(int v) {
  // For v = 128 the division gives 191.04, so n starts at 192, and 192 * 0.67 = 128.64 truncates
  // to 128, while 191 would give 127. The loop steps up if floating-point rounding leaves the
  // product just under v.
  int n = static_cast<int>(std::ceil(v / 0.67));
  while (static_cast<int>(std::trunc(n * 0.67)) < v) ++n;
  return n;
}

// A negative percent becomes a factor above 100 for darker(): -45 gives darker(145), which divides
// the brightness by 1.45.
QColor Shade(const QColor& c, int percent) { return percent >= 0 ? c.lighter(100 + percent) : c.darker(100 - percent); }

// The opening for the face: an oval below the hairline.
QPainterPath FaceOpening(double hairline) {
  // The oval spans y 66 to 190. A hairline of 78 keeps the hair between 66 and 78 as a fringe,
  // while 62 lies above the oval and opens all of it.
  QPainterPath face;
  face.addEllipse(QPointF(kCx + 2, 128), 45, 62);
  QPainterPath below;
  below.addRect(QRectF(0, hairline, 512, 512));
  return face.intersected(below);
}

// The outer outline of the hair mass.
QPainterPath Outline(Cut cut) {
  // Each path starts at the crown, runs down the right side of the picture, crosses back along the
  // inner edge and climbs the left side to its start. Many heights are absolute, so changing kTop
  // alone stretches the shape instead of moving it.
  QPainterPath p;
  switch (cut) {
    case Cut::Curly:
      p.moveTo(kCx, kTop);
      p.cubicTo(kCx + 70, kTop - 2, kCx + 95, 60, kCx + 88, 120);
      p.cubicTo(kCx + 84, 170, kCx + 100, 195, kCx + 70, 205);
      p.lineTo(kCx + 40, 150);
      p.lineTo(kCx - 40, 150);
      p.lineTo(kCx - 70, 205);
      p.cubicTo(kCx - 100, 195, kCx - 86, 170, kCx - 90, 120);
      p.cubicTo(kCx - 97, 60, kCx - 70, kTop - 2, kCx, kTop);
      break;
    case Cut::LongSmooth:
      p.moveTo(kCx, kTop);
      p.cubicTo(kCx + 64, kTop, kCx + 82, 60, kCx + 78, 120);
      p.cubicTo(kCx + 76, 190, kCx + 96, 240, kCx + 86, 272);
      p.cubicTo(kCx + 70, 262, kCx + 56, 250, kCx + 44, 230);
      p.lineTo(kCx + 40, 150);
      p.lineTo(kCx - 40, 150);
      p.lineTo(kCx - 50, 230);
      p.cubicTo(kCx - 62, 252, kCx - 78, 264, kCx - 90, 272);
      p.cubicTo(kCx - 98, 240, kCx - 80, 190, kCx - 82, 120);
      p.cubicTo(kCx - 86, 60, kCx - 66, kTop, kCx, kTop);
      break;
    case Cut::Pixie:
      p.moveTo(kCx, kTop + 2);
      p.cubicTo(kCx + 60, kTop, kCx + 80, 50, kCx + 74, 96);
      p.cubicTo(kCx + 72, 118, kCx + 62, 130, kCx + 52, 126);
      p.lineTo(kCx + 40, 80);
      p.lineTo(kCx - 40, 80);
      p.lineTo(kCx - 54, 126);
      p.cubicTo(kCx - 66, 128, kCx - 76, 116, kCx - 76, 96);
      p.cubicTo(kCx - 80, 50, kCx - 60, kTop, kCx, kTop + 2);
      break;
    case Cut::ManShort:
      p.moveTo(kCx, kTop + 4);
      p.cubicTo(kCx + 56, kTop + 2, kCx + 74, 44, kCx + 70, 90);
      p.lineTo(kCx + 62, 116);
      p.lineTo(kCx + 48, 76);
      p.lineTo(kCx - 48, 76);
      p.lineTo(kCx - 62, 116);
      p.lineTo(kCx - 70, 90);
      p.cubicTo(kCx - 74, 44, kCx - 56, kTop + 2, kCx, kTop + 4);
      break;
  }
  p.closeSubpath();
  return p;
}

// Curls: the outline grows bumps of small circles along its edge.
QPainterPath Curlify(const QPainterPath& outline, std::mt19937& rng) {
  QPainterPath bumps = outline;
  // The circles overlap the outline and one another. Winding fill counts the overlaps as inside,
  // and simplified() then merges everything into one shape, so the later pen stroke follows only
  // the outer edge.
  bumps.setFillRule(Qt::WindingFill);
  std::uniform_real_distribution<double> r(6.0, 11.0);
  const int n = 70;
  for (int i = 0; i < n; ++i) {
    const QPointF at = outline.pointAtPercent(static_cast<double>(i) / n);
    bumps.addEllipse(at, r(rng), r(rng));
  }
  return bumps.simplified();
}

void DrawStrands(QPainter& p, Cut cut, const QColor& base, const QRectF& bounds, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const bool curly = cut == Cut::Curly;
  const int count = curly ? 260 : 200;
  for (int i = 0; i < count; ++i) {
    const double side = u(rng) * 2.0 - 1.0;  // -1 left .. 1 right
    const double startX = kCx + side * 18.0;
    const double startY = kTop + 8 + u(rng) * 10;
    // The tip reaches 0.7 to 1.05 of the half width, so some strands can run past the hair; the
    // clip path set in DrawHair trims them.
    const double endX = kCx + side * (bounds.width() / 2.0) * (0.7 + 0.35 * u(rng));
    const double endY = bounds.top() + bounds.height() * (0.45 + 0.55 * u(rng));
    QPainterPath s;
    s.moveTo(startX, startY);
    if (curly) {
      const int steps = 24;
      const double phase = u(rng) * 6.28;
      for (int k = 1; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        // The quarter sine moves x quickly at first and slowly near the tip, so the strand swings
        // outwards and then falls. The phase terms add the curl, about 18 / 6.28 = 2.9 turns per
        // strand.
        const double x = startX + (endX - startX) * std::sin(t * 1.5707963);
        const double y = startY + (endY - startY) * t;
        s.lineTo(x + 5.0 * std::sin(phase + t * 18.0), y + 3.0 * std::cos(phase + t * 18.0));
      }
    } else {
      s.cubicTo(startX + side * 50, startY + 8, endX + side * 6, endY - (endY - startY) * 0.6, endX, endY);
    }
    QColor c = Shade(base, static_cast<int>(u(rng) * 90) - 40);
    c.setAlpha(110 + static_cast<int>(u(rng) * 110));
    p.setPen(QPen(c, 0.8 + u(rng) * 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(s);
  }
}

// The hair of one style in portrait coordinates, cut to its frame (transparent outside).
QImage DrawHair(const Style& style, bool back) {
  const QRect frame = Frame(style.cut);
  QImage img(frame.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-frame.topLeft());
  // The seed depends on the style alone, so a style repeats its drawing from run to run, and its
  // front and back views grow the same bumps.
  std::mt19937 rng(static_cast<unsigned>(style.colour.rgb()) ^ static_cast<unsigned>(style.cut));
  QPainterPath hair = Outline(style.cut);
  if (style.cut == Cut::Curly) hair = Curlify(hair, rng);
  if (!back) {
    const double hairline = style.cut == Cut::ManShort ? 62.0 : kBrowY;
    hair = hair.subtracted(FaceOpening(hairline));
  }
  const QRectF bounds = hair.boundingRect();
  // Body: a soft light from the upper left, darker towards the ends.
  QRadialGradient body(QPointF(kCx - 25, kTop + 40), bounds.height() * 0.9);
  body.setColorAt(0.0, Shade(style.colour, 45));
  body.setColorAt(0.45, style.colour);
  body.setColorAt(1.0, Shade(style.colour, -45));
  p.fillPath(hair, body);
  p.save();
  // The clip holds strands and sheen inside the hair. restore() lifts it before the outline is
  // stroked, which would otherwise lose the outer half of its line.
  p.setClipPath(hair);
  DrawStrands(p, style.cut, style.colour, bounds, rng);
  // A sheen band across the crown.
  QLinearGradient sheen(QPointF(0, kTop + 14), QPointF(0, kTop + 44));
  QColor hi = Shade(style.colour, 80);
  hi.setAlpha(0);
  // The gradient continues its end colours beyond the band, so zero alpha at both ends keeps the
  // rest of the hair unchanged.
  sheen.setColorAt(0.0, hi);
  hi.setAlpha(90);
  sheen.setColorAt(0.5, hi);
  hi.setAlpha(0);
  sheen.setColorAt(1.0, hi);
  p.fillRect(bounds, sheen);
  p.restore();
  p.setPen(QPen(Shade(style.colour, -60), 1.0));
  p.drawPath(hair);
  p.end();
  return img.convertToFormat(QImage::Format_ARGB32);
}

// JPEG has no alpha channel, so the transparent surroundings need a background before encoding.
QImage OnWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}

// The result is empty when the conversion to CxImage fails.
std::vector<BYTE> Jpeg(const QImage& image) {
  CxImage x;
  std::vector<BYTE> bytes;
  if (FromQImage(x, image)) x.Encode(bytes, CXIMAGE_TYPE_JPG);
  return bytes;
}

// PNG keeps the transparency around the hair, so the main picture can lie over a portrait.
std::vector<BYTE> Png(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<BYTE>(data.begin(), data.end());
}

}  // namespace

bool RenderDemoPreview(const std::string& portrait, const std::string& out) {
  const QImage face(QString::fromStdString(portrait));
  if (face.isNull()) return false;
  const int n = static_cast<int>(std::size(kStyles));
  const int cols = 4, cell = 256;
  // The division rounds the rows up: 8 styles in 4 columns need 2 rows, 9 would need 3.
  QImage sheet(cols * cell, ((n + cols - 1) / cols) * cell, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int i = 0; i < n; ++i) {
    QImage tile = face.convertToFormat(QImage::Format_RGB32);
    {
      QPainter t(&tile);
      // The hair is painted at unscaled portrait pixels, so it sits on the head only when the
      // portrait is 512 x 512. The inner block ends this painter before the tile is drawn.
      t.drawImage(Frame(kStyles[i].cut).topLeft(), DrawHair(kStyles[i], false));
    }
    p.drawImage(QRect((i % cols) * cell, (i / cols) * cell, cell, cell), tile);
  }
  p.end();
  return sheet.save(QString::fromStdString(out));
}

int DemoHairstyleCount() { return static_cast<int>(std::size(kStyles)); }

int FillDemoHairLibrary(const std::string& libraryFile, std::string* error) {
  namespace fs = std::filesystem;
  const std::string suffix = ".mdb";
  // The length is tested first because the start position for compare would wrap around on a
  // shorter name. A bare ".mdb" is refused too, as Attach below gets the name without its suffix.
  if (libraryFile.size() <= suffix.size() || libraryFile.compare(libraryFile.size() - suffix.size(), suffix.size(), suffix) != 0) {
    if (error) *error = "the library file must end in .mdb: " + libraryFile;
    return -1;
  }
  std::error_code ec;
  if (!fs::exists(libraryFile, ec) && !CreateEmptyLibraryDb(libraryFile, error)) return -1;
  CLibraryDb db;
  if (!db.Attach(libraryFile.substr(0, libraryFile.size() - suffix.size()))) {
    if (error) *error = "cannot open " + libraryFile;
    return -1;
  }
  if (!db.GetSnapshot()->empty()) return 0;
  int stored = 0;
  for (const Style& style : kStyles) {
    const QImage front = DrawHair(style, false);
    const QImage backView = DrawHair(style, true);
    // The side view is the back view squeezed to three fifths of its width, 203 to 121 pixels for
    // Curly.
    const QImage sideView = backView.scaled(backView.width() * 3 / 5, backView.height(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
    const QImage thumb = OnWhite(front).scaledToWidth(80, Qt::SmoothTransformation);
    const std::vector<BYTE> main = Png(front), small = Jpeg(thumb), side = Jpeg(OnWhite(sideView)),
                            back = Jpeg(OnWhite(backView));
    if (main.empty() || small.empty()) {
      if (error) *error = std::string("cannot encode ") + style.name;
      return -1;
    }
    CLibraryStoreNameSet set(&db);
    set.Blank();
    CLibraryStoreSymbol& r = set.GetRecord(0);
    r.Description = style.name;
    r.Info.Direction = 1;
    r.Info.HairGender = style.gender;
    r.Info.HairType = style.type;
    r.Info.HairLength = style.length;
    r.Info.ImageType = CXIMAGE_TYPE_PNG;
    r.Info.HairSize = 2;
    r.Info.HairUse = 1;
    r.Info.OtherText1 = style.name;
    r.Info.OtherText3 = style.faces;
    const QRect f = Frame(style.cut);
    // Left, top, right and bottom, the last two one past the final pixel. The Curly frame gives
    // "192,6,495,321", which scales back to 128, 4, 331 and 215.
    r.Info.OtherText2 = std::to_string(PlacementValue(f.left())) + "," + std::to_string(PlacementValue(f.top())) +
                        "," + std::to_string(PlacementValue(f.left() + f.width())) + "," +
                        std::to_string(PlacementValue(f.top() + f.height()));
    // This holds bare pointers into the vectors above, so they must stay alive and unchanged until
    // StoreHairstyle returns.
    pel::HairstylePictures pictures;
    pictures.main = main.data();
    pictures.mainLength = static_cast<int>(main.size());
    pictures.small = small.data();
    pictures.smallLength = static_cast<int>(small.size());
    pictures.side = side.data();
    pictures.sideLength = static_cast<int>(side.size());
    pictures.back = back.data();
    pictures.backLength = static_cast<int>(back.size());
    try {
      // Failure can arrive as false or as a StoreError; both end in -1 with a text.
      if (!db.StoreHairstyle(set, pictures, false)) {
        if (error) *error = std::string("cannot store ") + style.name;
        return -1;
      }
    } catch (const StoreError& e) {
      if (error) *error = e.what();
      return -1;
    }
    ++stored;
  }
  db.ReRead();
  return stored;
}

}  // namespace pel::demo
