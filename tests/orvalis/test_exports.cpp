// The shared library exports its two functions undecorated and the image kit's
// classes (decorated), nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "orvalis/Orvalis.h"

namespace {

// The library's exported names, decorated or demangled (nm -C).
std::set<std::string> ExportedNames(bool demangle) {
  // The -D switch reads the dynamic symbol table, --defined-only drops what the library imports,
  // and --just-symbols prints the name alone, so a line of output can go into the set as it is.
  const std::string command =
      std::string("nm -D --defined-only --just-symbols ") + (demangle ? "-C " : "") + ORVALIS_SHARED_LIBRARY;
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    names.insert(s);
  }
  // pclose returns the command's exit status. Without this check a failing nm would look like a
  // library with few or no exports.
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(Exports, TwoPlainFunctionsAndTheImageKitClasses) {
  std::set<std::string> plain;
  // C++ names decorated under the Itanium ABI begin with _Z, so what remains here are the names
  // with C linkage.
  for (const std::string& n : ExportedNames(false))
    if (n.rfind("_Z", 0) != 0) plain.insert(n);
  EXPECT_EQ(plain, (std::set<std::string>{"FaceWarp", "FindFaceContour"}));

  const char* classes[] = {"CxImage::", "CxImageJPG::", "CxExifInfo::", "CQuantizer::", "CDibData::", "CFloodFill::"};
  const char* extras[] = {"vtable for ", "typeinfo for ", "typeinfo name for "};
  std::set<std::string> decorated;
  for (const std::string& n : ExportedNames(true)) {
    // Demangling leaves the plain names as they are, so they turn up in this second listing too
    // and are passed over.
    if (plain.count(n)) continue;
    decorated.insert(n);
    bool known = false;
    // rfind with position 0 can match only at the start. A free function that merely takes a
    // CxImage parameter therefore does not count as a member.
    for (const char* c : classes) known = known || n.rfind(c, 0) == 0;
    // These names carry the class after the prefix. One with "::" in it belongs to a namespace or
    // a nested class, so "vtable for CxImage" passes and a table of an orvalis:: class does not.
    for (const char* e : extras) known = known || (n.rfind(e, 0) == 0 && n.find("::") == std::string::npos);
    EXPECT_TRUE(known) << "exported by mistake: " << n;
  }
  // What a client needs to make, read, write and free a picture.
  for (const char* needed : {"CxImage::CxImage()", "CxImage::~CxImage()", "CxImage::Create(", "CxImage::Decode(",
                             "CxImage::Encode(", "CxImage::Load(", "CxImage::Save(", "CxImage::Rotate2(",
                             "vtable for CxImage"}) {
    // Matching the beginning lets "CxImage::Create(" accept any parameter list.
    const bool found = std::any_of(decorated.begin(), decorated.end(),
                                   [&](const std::string& n) { return n.rfind(needed, 0) == 0; });
    EXPECT_TRUE(found) << needed;
  }
}

TEST(Exports, NullArgumentsAreRefused) {
  void* lib = dlopen(ORVALIS_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // dlsym finds the function by its undecorated name and returns an untyped pointer. Nothing
  // checks the cast, so these signatures must be changed together with the exported declarations.
  auto find = reinterpret_cast<int (*)(CxImage*, const FaceBox*, ContourPoints*)>(dlsym(lib, "FindFaceContour"));
  auto warp = reinterpret_cast<int (*)(CxImage*, const ContourPoints*, const ContourPoints*)>(dlsym(lib, "FaceWarp"));
  ASSERT_NE(find, nullptr);
  ASSERT_NE(warp, nullptr);
  ContourPoints out;
  const FaceBox box{0, 10, 0, 10};
  EXPECT_EQ(find(nullptr, &box, &out), 0);
  EXPECT_TRUE(out.xs.empty());
  EXPECT_EQ(warp(nullptr, &out, &out), 0);
  // The handle is closed last because find and warp point into the library.
  dlclose(lib);
}

}  // namespace
