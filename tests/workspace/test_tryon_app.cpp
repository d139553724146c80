// The program's own road for a hairstyle: the main frame's ApplyHairStyle and
// SetActiveHairColor reach the current design window's view, and the result
// bar's rendering of it holds the hair.
#include "app/AppConfig.h"
#include "tests/app/AppTest.h"
#include "imagekit/CxImage.h"
#include "panels/result/IResultBarHost.h"
#include "app/MainFrm.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/ProcessDoc.h"
#include "workspace/ProcessView.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TryOnAppTest, FrameApplyHairStyleReachesTheDesignViewAndItsRendering) {
  // The program folder is a temporary one.
  static QTemporaryDir program;
  ASSERT_TRUE(program.isValid());
  g_appConfig = CAppConfig(program.path());
  StartTheApp();
  CMainFrame* frame = GetMainFrame();
  ASSERT_NE(frame, nullptr);
  CxImage hair;
  hair.Create(20, 10, 24);
  for (long y = 0; y < 10; ++y)
    for (long x = 0; x < 20; ++x) hair.SetPixelColor(x, y, RGBQUAD{30, 40, 200, 0});

  // No design window: nothing to reach, nothing happens.
  frame->ApplyHairStyle(&hair, tagHAIR_IMAGE_INFOR{10, 10, 30, 20, 1.0});
  EXPECT_EQ(frame->GetActiveDesignView(), nullptr);

  // A design window made from a picture, as a capture makes one.
  QImage q(70, 50, QImage::Format_RGB32);
  q.fill(QColor(0, 90, 180));
  ASSERT_TRUE(frame->CopyImage(q));
  QCoreApplication::processEvents();
  auto* view = dynamic_cast<CHairRetrieveView*>(frame->GetActiveDesignView());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->GetDocument()->IsBusy(); }, 10000));

  // The layer lands at 0.67 of the library placement.
  frame->ApplyHairStyle(&hair, tagHAIR_IMAGE_INFOR{15, 15, 45, 30, 1.0});
  ASSERT_NE(view->GetHairLayer(), nullptr);
  EXPECT_EQ(view->GetHairLayer()->GetRect(), QRectF(10, 10, 20, 10));
  frame->SetActiveHairColor(RGB(40, 160, 60));
  EXPECT_EQ(view->GetHairLayer()->GetTint(), RGB(40, 160, 60));

  // What "Add to result" keeps: the photo with the (tinted) hair on it.
  CxImage out;
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetResultBarHost()->RenderActiveComposition(out); }, 10000));
  ASSERT_EQ(out.GetWidth(), 70u);
  const RGBQUAD inside = out.GetPixelColor(15, 50 - 1 - 15, false);
  const RGBQUAD outside = out.GetPixelColor(5, 50 - 1 - 5, false);
  EXPECT_GT(inside.rgbGreen, inside.rgbRed);
  EXPECT_EQ(outside.rgbBlue, 180);
  EXPECT_EQ(outside.rgbGreen, 90);
  theApp.CloseAllDocuments(true);
}

}  // namespace
