/*
 * Checks that scripted answers are handed out in push order while each prompt is logged, and that
 * trace lines reach a file only while one is set. Both tests switch global state on and put it
 * back at the end.
 */
#include "framework/Prompt.h"
#include "framework/ScriptedPrompts.h"
#include "framework/Trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace pel;

TEST(ScriptedPrompts, AnswersInOrderAndRecordsEveryPrompt) {
  ScriptedPrompts s;
  setPrompts(&s);
  s.push(PromptAnswer{.button = IDNO});
  s.push(PromptAnswer{.button = IDOK, .path = "/tmp/a.png", .filterIndex = 3});
  EXPECT_EQ(MessageBox("Delete?", MB_YESNO), IDNO);
  FileDialogRequest req;
  req.open = false;
  req.title = "Save image file";
  ASSERT_TRUE(prompts().fileDialog(req));
  EXPECT_EQ(req.path, "/tmp/a.png");
  EXPECT_EQ(req.filterIndex, 3);
  // Nothing queued: a dialog is cancelled, a Yes/No box answers Yes.
  EXPECT_FALSE(prompts().fileDialog(req));
  EXPECT_EQ(MessageBox("Again?", MB_YESNO), IDYES);
  auto r = s.records();
  // Two answers were queued but four prompts shown, so unanswered prompts are recorded too.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].kind, "message");
  EXPECT_EQ(r[0].text, "Delete?");
  EXPECT_EQ(r[1].kind, "save");
  EXPECT_EQ(r[1].caption, "Save image file");
  // The installed object is a local, so it must be uninstalled before it goes out of scope.
  setPrompts(nullptr);
}

TEST(Trace, WritesLinesOnlyWhenAFileIsSet) {
  auto path = std::filesystem::temp_directory_path() / "pelmont_trace_test.txt";
  // A file left by an earlier run would fail the existence check below.
  std::filesystem::remove(path);
  setTraceFile("");
  trace("status", "ignored");
  EXPECT_FALSE(std::filesystem::exists(path));
  setTraceFile(path.string());
  trace("status", "Init COM Library");
  trace("title", "Image Preview");
  setTraceFile("");
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "status\tInit COM Library\ntitle\tImage Preview\n");
  std::filesystem::remove(path);
}
