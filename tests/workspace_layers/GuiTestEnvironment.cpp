// One QGuiApplication for the whole test program (painting text and images
// needs it).
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_workspace_layers";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::unique_ptr<QGuiApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace
