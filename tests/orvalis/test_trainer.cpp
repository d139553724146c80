// The trainer: exact format, same seed same file, too little data refused.
#include <gtest/gtest.h>

#include "tools/orvalis_train/Trainer.h"

namespace orvalis {
namespace {

TEST(Trainer, SameSeedGivesTheSameFile) {
  const auto samples = train::SyntheticSamples(11, 18);
  AamModel a, b;
  std::string error;
  train::Report report;
  ASSERT_TRUE(train::Train(samples, {}, a, &error, &report)) << error;
  ASSERT_TRUE(train::Train(train::SyntheticSamples(11, 18), {}, b, &error)) << error;
  const auto bytes = SerializeModel(a);
  EXPECT_EQ(bytes.size(), kModelFileBytes);
  EXPECT_EQ(bytes, SerializeModel(b));
  EXPECT_EQ(report.samplesUsed, 18);
  EXPECT_TRUE(std::isfinite(report.hessianCondition));
  // And it reads back.
  AamModel back;
  EXPECT_TRUE(ParseModel(bytes.data(), bytes.size(), back, &error)) << error;
}

TEST(Trainer, TooFewFacesAreRefused) {
  AamModel m;
  std::string error;
  EXPECT_FALSE(train::Train(train::SyntheticSamples(3, 5), {}, m, &error));
  EXPECT_NE(error.find("too few"), std::string::npos);
}

}  // namespace
}  // namespace orvalis
