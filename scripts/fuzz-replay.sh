#!/usr/bin/env bash
# Replays every fuzz corpus (fuzz/corpus/<target>) through its target under
# AddressSanitizer and UndefinedBehaviorSanitizer: a regression check, not a
# campaign. Builds only the replay programs in the sanitizer build folder
# (build-asan, as scripts/test.sh makes it) and runs the ctest label "fuzz".
# scripts/test.sh's sanitizer run already includes these tests; this script is
# for running them alone.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SAN=${PELMONT_SANITIZE_BUILD_DIR:-$ROOT/build-asan}
if [[ ! -f $SAN/build.ninja ]]; then
  cmake -S "$ROOT" -B "$SAN" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELMONT_SANITIZE=ON -DPELMONT_BENCHMARKS=OFF
fi
log "building the fuzz replay programs in $SAN"
cmake --build "$SAN" -j "$JOBS" --target fuzz_all
log "replaying the fuzz corpora"
QT_QPA_PLATFORM=offscreen OPENBLAS_NUM_THREADS=1 \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$SAN" --output-on-failure --no-tests=error -j "$JOBS" -L fuzz
