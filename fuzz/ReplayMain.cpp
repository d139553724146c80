// Replays inputs through a fuzz target without libFuzzer: each argument is a
// file or a folder of files. Any crash, sanitizer report or failed property
// ends the run; otherwise it prints how many inputs ran and how long the
// slowest took, and fails when one took over the limit (--max-seconds=S).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  double limit = 0;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--max-seconds=", 0) == 0) {
      limit = std::atof(arg.c_str() + 14);
    } else if (fs::is_directory(arg)) {
      for (const auto& e : fs::recursive_directory_iterator(arg))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else {
      inputs.emplace_back(arg);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  LLVMFuzzerInitialize(&argc, &argv);
  double slowest = 0;
  std::string slowestName;
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 2;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto t0 = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s > slowest) {
      slowest = s;
      slowestName = p.filename().string();
    }
  }
  std::printf("replayed %zu inputs; slowest %.3f s (%s)\n", inputs.size(), slowest, slowestName.c_str());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 2;
  }
  if (limit > 0 && slowest > limit) {
    std::fprintf(stderr, "%s took %.3f s, over the limit of %.3f s\n", slowestName.c_str(), slowest, limit);
    return 1;
  }
  return 0;
}
