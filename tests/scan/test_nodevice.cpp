// Acquisition when the library finds no device (its configuration names no
// backend): both commands show the message and nothing opens.
#include "framework/ScriptedPrompts.h"
#include "scan/Twain.h"

#include <gtest/gtest.h>

namespace {

class NullTwain : public CTwain {
public:
  void CopyImage(const QImage&, const pel::scan::ImageInfo&) override { ++copies; }
  int copies = 0;
};

TEST(NoDevice, CaptureAndSelectSourceShowTheMessage) {
  pel::ScriptedPrompts prompts;
  pel::setPrompts(&prompts);
  NullTwain twain;
  EXPECT_FALSE(twain.Acquire(-1));
  EXPECT_TRUE(twain.IsManagerOpen());
  EXPECT_FALSE(twain.IsSourceOpen());
  EXPECT_FALSE(twain.SelectSource());
  EXPECT_FALSE(twain.Transfer({}));
  EXPECT_EQ(twain.copies, 0);
  auto records = prompts.records();
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    EXPECT_EQ(r.kind, "message");
    EXPECT_EQ(r.text, "没有找到视频或相机设备");
  }
  twain.ReleaseTwain();
  EXPECT_FALSE(twain.IsManagerOpen());
  pel::setPrompts(nullptr);
}

}  // namespace
