// The shared library exports exactly the two functions, undecorated.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "orvalis/Orvalis.h"

namespace {

TEST(Exports, ExactlyTheTwoFunctions) {
  const std::string command = std::string("nm -D --defined-only ") + ORVALIS_SHARED_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    names.insert(s.substr(s.rfind(' ') + 1));
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"FaceWarp", "FindFaceContour"}));
}

TEST(Exports, NullArgumentsAreRefused) {
  void* lib = dlopen(ORVALIS_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto find = reinterpret_cast<int (*)(CxImage*, const FaceBox*, ContourPoints*)>(dlsym(lib, "FindFaceContour"));
  auto warp = reinterpret_cast<int (*)(CxImage*, const ContourPoints*, const ContourPoints*)>(dlsym(lib, "FaceWarp"));
  ASSERT_NE(find, nullptr);
  ASSERT_NE(warp, nullptr);
  ContourPoints out;
  const FaceBox box{0, 10, 0, 10};
  EXPECT_EQ(find(nullptr, &box, &out), 0);
  EXPECT_TRUE(out.xs.empty());
  EXPECT_EQ(warp(nullptr, &out, &out), 0);
  dlclose(lib);
}

}  // namespace
