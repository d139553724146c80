/*
 * Reports a broken property and aborts, which libFuzzer records as a crash; the flush comes first
 * because abort need not write out buffered streams.
 */
#include "fuzz/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void FuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}
