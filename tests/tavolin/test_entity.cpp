// The entity base: hit codes and marker zones at several zooms, cursors,
// selection look, the diagonal test and copying.
#include "tests/tavolin/TavolinTestSupport.h"

#include <gtest/gtest.h>

#include <QCursor>

#include <vector>

namespace {

using E = CGelChartEntity;

struct HitCase {
  double zoom;
  QPointF point;
  int code;
};

// An entity drawn at (100,100)-(200,180) in window pixels. A marker is 7 pixels
// wide, centred on its point: marker 2 covers x and y 97..103 at zoom >= 1.
TEST(GelChartEntity, HitCodesAndMarkerZonesFollowTheZoom) {
  const QRectF drawn(QPointF(100, 100), QPointF(200, 180));
  const std::vector<HitCase> cases = {
      // zoom 1 and 2: zones are the drawn markers
      {1.0, {96, 100}, E::kHitNone},
      {1.0, {97, 97}, E::kHitTopLeft},
      {1.0, {103, 103}, E::kHitTopLeft},  // where marker and body overlap: the marker
      {1.0, {104, 104}, E::kHitBody},
      {1.0, {150, 97}, E::kHitTop},
      {1.0, {203, 100}, E::kHitTopRight},
      {1.0, {204, 100}, E::kHitNone},
      {1.0, {100, 183}, E::kHitBottomLeft},
      {1.0, {150, 180}, E::kHitBottom},
      {1.0, {199, 179}, E::kHitBottomRight},
      {1.0, {100, 140}, E::kHitLeft},
      {1.0, {200, 140}, E::kHitRight},
      {1.0, {150, 140}, E::kHitBody},
      {1.0, {200, 150}, E::kHitNone},  // right edge is exclusive, below marker 9
      {1.0, {199, 150}, E::kHitBody},
      {2.0, {96, 100}, E::kHitNone},
      {2.0, {103, 103}, E::kHitTopLeft},
      {2.0, {104, 104}, E::kHitBody},
      // zoom 0.5: every side grows by trunc(7 * 2 - 7) = 7, marker 2 spans 90..110
      {0.5, {90, 90}, E::kHitTopLeft},
      {0.5, {89, 100}, E::kHitNone},
      {0.5, {110, 110}, E::kHitTopLeft},
      {0.5, {111, 111}, E::kHitBody},
      {0.5, {150, 90}, E::kHitTop},
      {0.5, {139, 90}, E::kHitNone},
      // zoom 0.25: sides grow by 21; marker 2 spans 76..124, marker 8 (y 116..164)
      // overlaps it and, tested later, wins
      {0.25, {76, 76}, E::kHitTopLeft},
      {0.25, {75, 100}, E::kHitNone},
      {0.25, {124, 110}, E::kHitTopLeft},
      {0.25, {100, 120}, E::kHitLeft},
      // a zoom the host never sets still gives the drawn zones
      {0.0, {96, 100}, E::kHitNone},
      {0.0, {97, 97}, E::kHitTopLeft},
  };
  E entity;
  for (const HitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " at " << c.point.x() << "," << c.point.y());
    EXPECT_EQ(entity.GetHitCode(c.point, drawn, c.zoom), c.code);
  }
}

TEST(GelChartEntity, OnANarrowEntityTheLastMarkerTestedWins) {
  E entity;
  const QRectF drawn(QPointF(100, 100), QPointF(104, 180));
  EXPECT_EQ(entity.GetHitCode(QPointF(102, 140), drawn, 1.0), E::kHitRight);  // 8 and 9 overlap
  EXPECT_EQ(entity.GetHitCode(QPointF(98, 140), drawn, 1.0), E::kHitLeft);
  EXPECT_EQ(entity.GetHitCode(QPointF(102, 100), drawn, 1.0), E::kHitTopRight);  // 2, 3, 4 overlap
}

TEST(GelChartEntity, HitCodeAgainstItsOwnRectangle) {
  E entity;
  entity.SetRect(10, 10, 50, 50);
  EXPECT_EQ(entity.GetHitCode(QPointF(12, 12), 1.0), E::kHitTopLeft);
  EXPECT_EQ(entity.GetHitCode(QPointF(30, 30), 1.0), E::kHitBody);
  EXPECT_EQ(entity.GetHitCode(QPointF(60, 30), 1.0), E::kHitNone);
}

TEST(GelChartEntity, CursorForEveryHitCode) {
  const std::vector<std::pair<int, Qt::CursorShape>> cases = {
      {1, Qt::SizeAllCursor},  {2, Qt::SizeFDiagCursor}, {7, Qt::SizeFDiagCursor}, {3, Qt::SizeVerCursor},
      {6, Qt::SizeVerCursor},  {4, Qt::SizeBDiagCursor}, {5, Qt::SizeBDiagCursor}, {8, Qt::SizeHorCursor},
      {9, Qt::SizeHorCursor},
  };
  E entity;
  for (const auto& [code, shape] : cases) {
    SCOPED_TRACE(code);
    const auto cursor = entity.GetCursor(code);
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->shape(), shape);
  }
  EXPECT_FALSE(entity.GetCursor(0).has_value());
  EXPECT_FALSE(entity.GetCursor(10).has_value());
}

TEST(GelChartEntity, SetRectNormalisesAReversedRectangle) {
  E entity;
  entity.SetRect(50, 60, 10, 20);
  EXPECT_EQ(entity.GetLeft(), 10);
  EXPECT_EQ(entity.GetTop(), 20);
  EXPECT_EQ(entity.GetRight(), 50);
  EXPECT_EQ(entity.GetBottom(), 60);
  EXPECT_EQ(entity.GetRect(), QRectF(10, 20, 40, 40));
}

TEST(GelChartEntity, DiagonalInRectangle) {
  struct Case {
    QRectF entity;
    QRectF rect;
    bool expected;
  };
  const std::vector<Case> cases = {
      {QRectF(0, 0, 100, 100), QRectF(40, 40, 20, 20), true},
      {QRectF(0, 0, 100, 100), QRectF(80, 0, 20, 20), false},  // inside the body, off the diagonal
      {QRectF(0, 0, 100, 100), QRectF(200, 200, 10, 10), false},
      {QRectF(0, 0, 100, 100), QRectF(-50, -50, 300, 300), true},  // the whole diagonal inside
      {QRectF(0, 50, 100, 0), QRectF(40, 40, 20, 20), true},       // a flat entity
      {QRectF(0, 50, 100, 0), QRectF(40, 60, 20, 20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.x() << "," << c.rect.y());
    E entity;
    entity.SetRect(c.entity);
    EXPECT_EQ(entity.BodyInRect(c.rect), c.expected);
  }
}

TEST(GelChartEntity, CloneCopiesStateButNotIdentityOrSelection) {
  CChartEditor editor;
  const int id = AddSolid(editor, kRed, 5, 6, 25, 36);
  CGelChartEntity* original = editor.GetObjectById(id);
  original->SetMinimumSize(QSize(4, 3));
  editor.SelectObject(id);
  const auto clone = original->Clone();
  EXPECT_EQ(clone->GetType(), "Solid");
  EXPECT_EQ(clone->GetRect(), original->GetRect());
  EXPECT_EQ(clone->GetMinimumSize(), QSize(4, 3));
  EXPECT_EQ(clone->GetId(), 0);
  EXPECT_FALSE(clone->IsSelected());
  EXPECT_EQ(static_cast<SolidEntity&>(*clone).colour(), kRed);
  EXPECT_NE(editor.AddObject(clone->Clone()), id);
}

TEST(GelChartEntity, SelectionMarkersAreDrawnAtTheCornersAndEdgeMiddles) {
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(kBackground);
  {
    QPainter painter(&image);
    E entity;
    entity.DrawSelectionMarkers(painter, QRectF(QPointF(20, 20), QPointF(60, 50)));
  }
  const QRgb marker = 0xFF0080FF;
  const QRgb outline = 0xFFA4D1FF;
  // 2 around (20,20), 7 around (60,50), 8 around (20,35), 6 around (40,50)
  EXPECT_EQ(image.pixel(17, 17), marker);
  EXPECT_EQ(image.pixel(23, 23), marker);
  EXPECT_EQ(image.pixel(16, 17), kBackground);
  EXPECT_EQ(image.pixel(63, 53), marker);
  EXPECT_EQ(image.pixel(64, 53), kBackground);
  EXPECT_EQ(image.pixel(17, 32), marker);
  EXPECT_EQ(image.pixel(17, 31), kBackground);
  EXPECT_EQ(image.pixel(40, 47), marker);
  // Inside the body nothing is painted; the dotted outline runs on its edge pixels.
  EXPECT_EQ(image.pixel(40, 35), kBackground);
  int outlinePixels = 0;
  for (int x = 24; x < 37; ++x) {
    outlinePixels += image.pixel(x, 20) == outline;
    EXPECT_EQ(image.pixel(x, 19), kBackground);
    EXPECT_EQ(image.pixel(x, 21), kBackground);
  }
  EXPECT_GE(outlinePixels, 4);  // dotted: some pixels, not all
  EXPECT_LT(outlinePixels, 13);
  for (int y = 24; y < 31; ++y) {
    EXPECT_EQ(image.pixel(60, y), kBackground) << y;  // the right edge pixel column is 59
  }
}

TEST(GelChartEntity, TextFormRoundTripsAndRefusesWhatItDoesNotKnow) {
  E entity;
  entity.SetType("Hair Image;2");
  entity.SetRect(10.5, -7, 312, 412.25);
  entity.SetMinimumSize(QSize(4, -1));
  const QString text = entity.GetString();
  EXPECT_EQ(text, "10.5;-7;312;412.25;4;-1;Hair Image;2");
  E back;
  ASSERT_TRUE(back.FromString(text));
  EXPECT_EQ(back.GetType(), "Hair Image;2");
  EXPECT_EQ(back.GetRect(), entity.GetRect());
  EXPECT_EQ(back.GetMinimumSize(), QSize(4, -1));
  const std::vector<QString> refused = {
      "", "1;2;3;4;5;6", "a;2;3;4;5;6;T", "1;2;3;nan;5;6;T", "1;2;3;inf;5;6;T",
      "1;2;3;1e300;5;6;T", "1;2;3;4;5.5;6;T", "1;2;3;4;5;99999999999;T",
  };
  for (const QString& bad : refused) {
    SCOPED_TRACE(bad.toStdString());
    E untouched;
    untouched.SetType("Kept");
    untouched.SetRect(1, 2, 3, 4);
    EXPECT_FALSE(untouched.FromString(bad));
    EXPECT_EQ(untouched.GetType(), "Kept");
    EXPECT_EQ(untouched.GetRect(), QRectF(1, 2, 2, 2));
  }
}

}  // namespace
