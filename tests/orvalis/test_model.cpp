// The model file: exact layout, refusal of damaged files, read-only files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "orvalis/AamModel.h"
#include "orvalis/FaceContour.h"
#include "tools/orvalis_synth/Picture.h"
#include "tests/orvalis/TestSupport.h"

namespace orvalis {
namespace {

template <typename T>
T At(const std::vector<unsigned char>& bytes, std::size_t offset) {
  // Some doubles in the file start at offsets that are not multiples of 8, such as 545396, so the
  // value is copied out bytewise. Reading through a cast pointer would be undefined there.
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}
template <typename T>
void Put(std::vector<unsigned char>& bytes, std::size_t offset, T v) {
  std::memcpy(bytes.data() + offset, &v, sizeof v);
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  // Binary mode keeps the bytes as they are, and opening for output empties an existing file, so
  // no tail of a longer earlier one remains.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ModelFile, WriterAndReaderAgreeOnTheLayout) {
  const std::vector<unsigned char>& bytes = test::FixtureBytes();
  ASSERT_EQ(bytes.size(), kModelFileBytes);
  AamModel m;
  std::string error;
  ASSERT_TRUE(ParseModel(bytes.data(), bytes.size(), m, &error)) << error;
  // Parsing and writing back must give the same bytes, so a field that either side drops or
  // misplaces shows up here.
  EXPECT_EQ(SerializeModel(m), bytes);
  // Block starts land on the right fields.
  EXPECT_EQ(At<std::int32_t>(bytes, 152), m.triangles[0]);
  // The offsets follow from the block sizes: 152 + 4 * 291 triangle indices = 1316, and 1316 + 4 *
  // 32883 pixel indices = 132848, where the reference shape begins. Changing the size of a block
  // moves the offsets after it, here and in the table of damages.
  EXPECT_EQ(At<std::int32_t>(bytes, 1316), m.pixelIndices[0]);
  EXPECT_EQ(At<double>(bytes, 132848), m.referenceShape[0]);
  EXPECT_EQ(At<double>(bytes, 133808), m.meanShape[0]);
  EXPECT_EQ(At<double>(bytes, 148208), m.hessian[0]);
  EXPECT_EQ(At<std::int32_t>(bytes, 150800), m.pixelTriangles[0]);
  EXPECT_EQ(At<double>(bytes, 545396), m.steepestDescent[0]);
  EXPECT_EQ(At<double>(bytes, kModelFileBytes - 8), m.steepestDescent.back());
  // Every index is from 1; the inverse Hessian is one.
  for (std::int32_t v : m.triangles) EXPECT_GE(v, 1);
  for (std::int32_t v : m.pixelTriangles) EXPECT_GE(v, 1);
  for (int r = 0; r < kParams; ++r)
    for (int c = 0; c < kParams; ++c) {
      double sum = 0;
      // Both matrices are stored row by row, and their product must be the identity.
      for (int k = 0; k < kParams; ++k) sum += m.hessian[r * kParams + k] * m.hessianInverse[k * kParams + c];
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-6);
    }
}

TEST(ModelFile, PixelIndexCoordinates) {
  // Indices run down columns of 480 and start from 1. The rows show x = (v - 1) / 480 + 1 in whole
  // numbers and y = v % 480, so the last index of a column has y = 0: 480 gives (1, 0) and 481
  // gives (2, 1).
  const struct {
    std::int32_t v;
    double x, y;
  } rows[] = {{1, 1, 1}, {480, 1, 0}, {481, 2, 1}, {960, 2, 0}, {307199, 640, 479}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.v);
    double x = -1, y = -1;
    PixelCoordinates(r.v, x, y);
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
  }
}

// One way to spoil a good file: apply changes the bytes in place, and message is a piece of the
// error text that must result.
struct Damage {
  const char* name;
  std::function<void(std::vector<unsigned char>&)> apply;
  const char* message;
};

// Offsets with 4 * 290 and 4 * 32882 hit the last element of their arrays, so a check that stops
// one short is caught. The file of zeros breaks several rules at once, yet the triangle index must
// be the one reported, which fixes that check ahead of the others it would fail.
const Damage kDamages[] = {
    {"one byte short", [](auto& b) { b.pop_back(); }, "5280547 bytes"},
    {"one byte long", [](auto& b) { b.push_back(0); }, "5280549 bytes"},
    {"all zeros", [](auto& b) { std::fill(b.begin(), b.end(), 0); }, "triangle index 0"},
    {"triangle index 0", [](auto& b) { Put<std::int32_t>(b, 152, 0); }, "triangle index 0"},
    {"triangle index 61", [](auto& b) { Put<std::int32_t>(b, 152 + 4 * 290, 61); }, "triangle index 61"},
    {"pixel triangle 98", [](auto& b) { Put<std::int32_t>(b, 150800 + 4 * 7, 98); }, "pixel triangle 98"},
    {"pixel index 0", [](auto& b) { Put<std::int32_t>(b, 1316, 0); }, "pixel index 0"},
    {"pixel index 307201", [](auto& b) { Put<std::int32_t>(b, 1316 + 4 * 32882, 307201); }, "pixel index 307201"},
    {"NaN in steepest descent", [](auto& b) { Put<double>(b, 545396 + 8 * 1000, NAN); }, "not a finite"},
    {"infinite mode limit", [](auto& b) { Put<double>(b, 40, INFINITY); }, "not a finite"},
    {"singular Hessian",
     [](auto& b) { std::fill(b.begin() + 148208, b.begin() + 150800, 0); }, "cannot be inverted"},
    {"flat reference shape",
     [](auto& b) {
       // All 60 points land on (5, 5), which makes every triangle flat while each number is still
       // finite and so passes the finiteness check.
       for (int i = 0; i < 120; ++i) Put<double>(b, 132848 + 8 * i, 5.0);
     },
     "reference shape"},
};

TEST(ModelFile, DamagedFilesAreRefused) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    // Each round starts from a fresh copy of the good bytes, so the damages do not add up and the
    // message can be tied to one of them.
    std::vector<unsigned char> bytes = test::FixtureBytes();
    d.apply(bytes);
    AamModel m;
    std::string error;
    EXPECT_FALSE(ParseModel(bytes.data(), bytes.size(), m, &error));
    EXPECT_NE(error.find(d.message), std::string::npos) << error;
  }
}

TEST(ModelFile, DamagedFileInTheCurrentFolderFailsTheFitAndAppendsNothing) {
  test::TempCurrentDir dir;
  const synth::OwnedPicture picture = synth::ToPicture(cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 90, 90)));
  // The box is 240 x 240 and lies inside the 640 x 480 picture, so the refusal below has to come
  // from the model file and not from the box.
  const FaceBox box{200, 440, 120, 360};
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    std::vector<unsigned char> bytes = test::FixtureBytes();
    d.apply(bytes);
    WriteFile(kModelFileName, bytes);
    ContourPoints out{{1.0}, {2.0}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindFaceContourIn(picture.view, &box, &out), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error_fread_AAM_data.out read error!"), std::string::npos);
    EXPECT_EQ(out.xs, std::vector<double>{1.0});
    EXPECT_EQ(out.ys, std::vector<double>{2.0});
  }
}

TEST(ModelFile, ReadOnlyFileLoads) {
  test::TempCurrentDir dir;
  WriteFile(kModelFileName, test::FixtureBytes());
  // With the write bits gone, a loader that opened the file for update as well as for reading
  // would be denied under ordinary permissions.
  std::filesystem::permissions(kModelFileName, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  AamModel m;
  std::string error;
  EXPECT_TRUE(LoadModel(kModelFileName, m, &error)) << error;
}

TEST(ModelFile, MissingFileIsAnError) {
  test::TempCurrentDir dir;
  AamModel m;
  std::string error;
  EXPECT_FALSE(LoadModel(kModelFileName, m, &error));
  // The text tells a file that is absent from one that was opened and then refused for its
  // content.
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace orvalis
