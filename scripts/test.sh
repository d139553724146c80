#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and runs every test: the normal
# build, then the suites of parsers, stores, threads and memory once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the worker under ThreadSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Tests never touch the user's settings, caches or display.
TESTENV=$(mktemp -d)
trap 'rm -rf "$TESTENV"' EXIT
mkdir -p -m 0700 "$TESTENV/runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$TESTENV/runtime
export XDG_CONFIG_HOME=$TESTENV/config
export XDG_DATA_HOME=$TESTENV/data
export OPENBLAS_NUM_THREADS=1
export SANE_CONFIG_DIR=$ROOT/tests/sane
unset DISPLAY

# On CI nobody debugs the normal build: without debug information it compiles and
# links faster (see the README's budget of the test command).
if [[ ${CI:-} == true ]]; then BUILD_OPTIONS+=(-DPELMONT_DEBUG_INFO=none); fi
setup_all
log "running tests"
phase "tests" ctest --test-dir "$BUILD" --output-on-failure --no-tests=error --timeout 600 -j "$JOBS"

if [[ ${PELMONT_SKIP_SANITIZERS:-0} != 1 ]]; then
  SAN=$ROOT/build-asan
  log "building with sanitizers in $SAN"
  # Only the suites that exercise parsers, stores, threads and memory (those that
  # opt in with SANITIZE, see cmake/Pelmont.cmake); every test ran in the build above.
  phase "ASan configure" configure_tree "$SAN" -DCMAKE_BUILD_TYPE=Debug -DPELMONT_SANITIZE=ON -DPELMONT_BENCHMARKS=OFF
  phase "ASan build" build_targets "$SAN" pelmont_sanitized
  log "running tests with sanitizers"
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    phase "ASan tests" ctest --test-dir "$SAN" --output-on-failure --no-tests=error -j "$JOBS" -L sanitized
fi

if [[ ${PELMONT_SKIP_SANITIZERS:-0} != 1 ]]; then
  # The design document's worker threads, once more under ThreadSanitizer.
  TSAN=$ROOT/build-tsan
  log "building the worker tests with ThreadSanitizer in $TSAN"
  phase "TSan configure" configure_tree "$TSAN" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMONT_TSAN=ON -DPELMONT_BENCHMARKS=OFF
  phase "TSan build" build_targets "$TSAN" test_workspace_worker
  log "running the worker tests with ThreadSanitizer"
  TSAN_OPTIONS=halt_on_error=1:suppressions=$ROOT/tests/tsan.supp phase "TSan tests" ctest --test-dir "$TSAN" --output-on-failure --no-tests=error -R 'WorkerTest|CommandRunner'
fi
phase_summary
