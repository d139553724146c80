// End to end on synthetic faces with the model trained at build time.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <filesystem>
#include <random>

#include "orvalis/ContourFitter.h"
#include "tools/orvalis_eval/Evaluate.h"
#include "orvalis/FaceContour.h"
#include "tools/orvalis_synth/Picture.h"
#include "tools/orvalis_synth/SynthFace.h"
#include "tests/orvalis/TestSupport.h"

namespace orvalis {
namespace eval {
// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of Perturbation. Failure messages then show the name instead of the raw bytes of the struct.
void PrintTo(const Perturbation& p, std::ostream* os) { *os << p.name; }
}  // namespace eval
namespace {

// Shape arrays of 2 * N doubles hold all xs first and then all ys, so landmark i is at [i] and [N
// + i].
constexpr int N = kLandmarks;

// Held-out faces (seeds never used for training) under the perturbations a
// client's face box and lighting bring.
class FitAccuracy : public testing::TestWithParam<eval::Perturbation> {};

TEST_P(FitAccuracy, MedianErrorIsSmallAndWellBelowTheStart) {
  const eval::Summary s = eval::Evaluate(test::FixtureModel(), 2024, 30, GetParam());
  ASSERT_EQ(s.faces.size(), 30u);
  EXPECT_LT(s.medianNme, 0.04);
  // The fixed limit alone could be met by a start that was already close. This one asks the fit to
  // at least halve the median error of the start.
  EXPECT_LT(s.medianNme, 0.5 * s.medianStartNme);
  // The edge-guided jaw on clean faces.
  if (GetParam().name == "none") {
    EXPECT_LT(s.medianJawNme, 0.06);
  }
}

// The lambda turns each name into the ending of a test name, so the names must be unique and made
// of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    HeldOutFaces, FitAccuracy,
    testing::Values(eval::Perturbation{"none", 0.0, 1.0, 10.0, 1.0, 0.0},
                    eval::Perturbation{"gain_and_bias", 0.0, 1.0, 10.0, 0.75, 25.0},
                    eval::Perturbation{"rotation_15", 0.0, 1.0, 15.0, 1.0, 0.0},
                    eval::Perturbation{"box_smaller", 0.0, 0.9, 10.0, 1.0, 0.0}),
    [](const testing::TestParamInfo<eval::Perturbation>& info) { return info.param.name; });

TEST(FitFaces, FlatGreyPictureGivesTheStartPlacement) {
  const cv::Mat flat(480, 600, CV_8UC3, cv::Scalar(128, 128, 128));
  const synth::OwnedPicture picture = synth::ToPicture(flat);
  const FaceBox box{220, 380, 150, 330};
  ContourPoints out;
  ASSERT_EQ(FitFaceContour(picture.view, box, test::FixtureModel(), out), 1);
  double start[2 * N];
  // The expected placement comes from the same model, box and picture size as the fit. Width comes
  // first here, while the cv::Mat above takes rows first, so 600 and 480 change places.
  ASSERT_TRUE(eval::StartShape(test::FixtureModel(), 600, 480, box, start));
  for (int i = 0; i < N; ++i) {
    // Landmarks 8 to 24 are 17 points, which leaves 43 of the 60 to compare.
    if (i >= 8 && i <= 24) continue;  // the jaw may take the fallback placement
    EXPECT_NEAR(out.xs[i], start[i], 1e-6) << i;
    EXPECT_NEAR(out.ys[i], start[N + i], 1e-6) << i;
  }
}

TEST(FitFaces, BoxAtTheFrameBorderGivesTheStartPlacement) {
  std::mt19937 rng(99);
  const synth::Face face = synth::RandomFace(rng);
  const synth::OwnedPicture picture = synth::ToPicture(face.picture);
  // A box half outside the left edge: the start puts texture outside the frame.
  const int w = face.box.x1 - face.box.x0;
  // Writing the right edge as w - w / 2 keeps the full width for odd sizes too: w = 161 gives -80
  // to 81. The box is thus only moved, not shrunk, and its size cannot be what changes the result.
  const FaceBox box{-w / 2, w - w / 2, face.box.y0, face.box.y1};
  ContourPoints out;
  ASSERT_EQ(FitFaceContour(picture.view, box, test::FixtureModel(), out), 1);
  double start[2 * N];
  ASSERT_TRUE(eval::StartShape(test::FixtureModel(), face.picture.cols, face.picture.rows, box, start));
  for (int i = 0; i < N; ++i) {
    if (i >= 8 && i <= 24) continue;
    EXPECT_NEAR(out.xs[i], start[i], 1e-9) << i;
    EXPECT_NEAR(out.ys[i], start[N + i], 1e-9) << i;
  }
}

TEST(FitFaces, PointsAreAppendedAndGreyOrPaletteGiveTheSameFit) {
  std::mt19937 rng(4242);
  const synth::Face face = synth::RandomFace(rng);
  cv::Mat grey;
  // The colour picture is later held to this grey one within 1e-6, so the greys the fitter derives
  // from BGR have to agree closely with those of cvtColor.
  cv::cvtColor(face.picture, grey, cv::COLOR_BGR2GRAY);
  const synth::OwnedPicture colour = synth::ToPicture(face.picture);
  const synth::OwnedPicture ramp = synth::ToPicture(grey);
  // The same greys through a shuffled palette: indices differ from the greys.
  synth::OwnedPicture shuffled = synth::ToPicture(grey);
  for (int i = 0; i < 256; ++i) {
    const BYTE g = static_cast<BYTE>(i);
    // Entry 255 - i holds grey i, and the loop below replaces each stored byte b by 255 - b. Grey
    // 200 is stored as index 55, and entry 55 gives 200 back. Code that took indices for greys
    // would see the negative of the picture.
    shuffled.palette[255 - i] = RGBQUAD{g, g, g, 0};
  }
  for (BYTE& b : shuffled.bits) b = static_cast<BYTE>(255 - b);

  // List a begins with two pairs, so its landmark i is at 2 + i and it ends with 62 entries. Lists
  // b and c begin empty and are indexed by i directly.
  ContourPoints a{{-1.0, -2.0}, {-3.0, -4.0}}, b, c;
  ASSERT_EQ(FitFaceContour(colour.view, face.box, test::FixtureModel(), a), 1);
  ASSERT_EQ(FitFaceContour(ramp.view, face.box, test::FixtureModel(), b), 1);
  ASSERT_EQ(FitFaceContour(shuffled.view, face.box, test::FixtureModel(), c), 1);
  ASSERT_EQ(a.xs.size(), 62u);
  EXPECT_EQ(a.xs[0], -1.0);
  EXPECT_EQ(a.ys[1], -4.0);
  ASSERT_EQ(b.xs.size(), 60u);
  for (int i = 0; i < N; ++i) {
    EXPECT_NEAR(a.xs[2 + i], b.xs[i], 1e-6);
    EXPECT_NEAR(a.ys[2 + i], b.ys[i], 1e-6);
    EXPECT_NEAR(c.xs[i], b.xs[i], 1e-6);
    EXPECT_NEAR(c.ys[i], b.ys[i], 1e-6);
  }
}

TEST(FitFaces, DoubleSizePictureGivesDoubleCoordinates) {
  std::mt19937 rng(777);
  synth::RandomOptions options;
  // Equal limits leave the generator one width to draw, 640, so the enlarged picture is 1280 wide.
  options.minWidth = options.maxWidth = 640;
  const synth::Face face = synth::RandomFace(rng, options);
  cv::Mat big;
  cv::resize(face.picture, big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
  // FaceBox lists both x edges before the y edges.
  const FaceBox box2{2 * face.box.x0, 2 * face.box.x1, 2 * face.box.y0, 2 * face.box.y1};
  ContourPoints small, large;
  // The temporary picture lives until the end of the full expression, so its view is valid
  // throughout the call. Keeping only the view in a variable would leave it without its pixels.
  ASSERT_EQ(FitFaceContour(synth::ToPicture(face.picture).view, face.box, test::FixtureModel(), small), 1);
  ASSERT_EQ(FitFaceContour(synth::ToPicture(big).view, box2, test::FixtureModel(), large), 1);
  // Enlarging interpolates the pixels, so the two fits cannot agree exactly. The tolerance is 5
  // percent of the distance between one point of each eye, so it grows with the face: 100 pixels
  // apart allows 5.
  double iod = std::hypot(small.xs[27] - small.xs[33], small.ys[27] - small.ys[33]);
  for (int i = 0; i < N; ++i) {
    EXPECT_NEAR(large.xs[i] / 2, small.xs[i], 0.05 * iod) << i;
    EXPECT_NEAR(large.ys[i] / 2, small.ys[i], 0.05 * iod) << i;
  }
}

TEST(FitFaces, WithoutModelFileNothingIsAppended) {
  test::TempCurrentDir dir;
  std::mt19937 rng(5);
  const synth::Face face = synth::RandomFace(rng);
  const synth::OwnedPicture picture = synth::ToPicture(face.picture);
  ContourPoints out{{7.0}, {8.0}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindFaceContourIn(picture.view, &face.box, &out), 0);
  // The wording of this message is part of what is tested, so a change to it in the library must
  // be made here too.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error_fread_AAM_data.out read error!"),
            std::string::npos);
  EXPECT_EQ(out.xs.size(), 1u);
  EXPECT_EQ(out.ys.size(), 1u);
  // With the model in the current folder the same call succeeds.
  std::filesystem::copy_file(ORVALIS_FIXTURE_MODEL, kModelFileName);
  // The failed call before this one ran in the same process, so a failure to load must not be
  // remembered.
  EXPECT_EQ(FindFaceContourIn(picture.view, &face.box, &out), 1);
  EXPECT_EQ(out.xs.size(), 61u);
}

TEST(FitFaces, BadBoxesAreRefused) {
  const synth::OwnedPicture picture = synth::ToPicture(cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(90)));
  // Empty, inverted, outside; and boxes near the ends of int, whose width or
  // height does not even fit an int.
  const FaceBox boxes[] = {{100, 100, 50, 150},       {100, 200, 150, 50},          {500, 600, 10, 100},
                           {INT_MIN, INT_MAX, 50, 150}, {100, 200, -2147483000, 2147483000},
                           {-2147483000, 300, 50, 150}, {-1, 400, 50, 150}};
  // The last box overlaps the picture but is 401 wide against 400 columns, one too many. The list
  // is made anew for each box, so anything appended by a refused call shows up at once.
  for (const FaceBox& box : boxes) {
    ContourPoints out;
    EXPECT_EQ(FitFaceContour(picture.view, box, test::FixtureModel(), out), 0);
    EXPECT_TRUE(out.xs.empty());
  }
  ContourPoints out;
  // FitFaceContour takes the box by reference, so a null box can only be tried through the
  // function that takes pointers.
  EXPECT_EQ(FindFaceContourIn(picture.view, nullptr, &out), 0);
}

}  // namespace
}  // namespace orvalis
