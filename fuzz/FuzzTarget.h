#pragma once
// Every fuzz target defines LLVMFuzzerTestOneInput (and may define
// LLVMFuzzerInitialize). With PELMONT_FUZZ the libFuzzer driver calls them;
// otherwise ReplayMain.cpp replays a corpus through them.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// A target that has nothing to set up defines this in one line.
#define PELMONT_FUZZ_NO_INIT \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

// Stops the run with a message: a property the target checks does not hold.
[[noreturn]] void FuzzFailure(const char* what);
