// A connect-and-close flood against a host whose process holds a large,
// fragmented heap (a salon program with big pictures open). Printed: the
// longest time the process's UI thread went between two of its 5 ms ticks
// while another thread connects to the host and closes again and again, and
// for reference what one return of freed memory to the system (malloc_trim)
// costs on that heap. The UI thread is the main thread, which made the heap
// and allocates a little on every tick, as a UI thread does.
// PELMONT_BENCH_HEAP_MB sets the heap's size (default 512).
#include "tests/dplay/PeerHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*>* g_heap = nullptr;
double g_longestGapMs = 0, g_trimMs = 0;
int g_connections = 0;

// Blocks of 8 KiB, every page touched, every other one freed: a heap with as
// many holes as blocks.
void MakeFragmentedHeap(std::size_t megabytes) {
  constexpr std::size_t kBlock = 8 << 10;
  g_heap = new std::vector<char*>(megabytes * (1 << 20) / kBlock);
  for (char*& p : *g_heap) {
    p = static_cast<char*>(std::malloc(kBlock));
    for (std::size_t i = 0; i < kBlock; i += 4096) p[i] = 1;
  }
  for (std::size_t i = 0; i < g_heap->size(); i += 2) {
    std::free((*g_heap)[i]);
    (*g_heap)[i] = nullptr;
  }
  ::malloc_trim(0);  // the first trim gives the holes back; later ones still walk them
}

void BM_ConnectCloseFlood(benchmark::State& state) {
  for (auto _ : state) {
    const unsigned short port = dptest::FreePort();
    dptest::TestPeer host(u"H");
    if (host.Host(port, u"Video Session", true, u"") != S_OK) {
      state.SkipWithError("the host did not start");
      return;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::thread flood([&] {
      for (int i = 0; !stop; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % 16);
        const int s = dptest::RawConnect(port, from.c_str());
        if (s >= 0) {
          ::close(s);
          ++connections;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    // The UI thread: a tick every 5 ms that allocates and frees a little.
    double longest = 0;
    const auto end = Clock::now() + std::chrono::seconds(3);
    auto last = Clock::now();
    for (int tick = 0; Clock::now() < end; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      void* p = std::malloc(static_cast<std::size_t>(64 + (tick * 97) % 4000));
      benchmark::DoNotOptimize(p);
      std::free(p);
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    stop = true;
    flood.join();
    g_longestGapMs = longest;
    g_connections = connections;
  }
}

// What one trim costs on this heap.
void BM_OneTrim(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    ::malloc_trim(0);
    g_trimMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
}

BENCHMARK(BM_ConnectCloseFlood)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OneTrim)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 512;
  if (const char* mb = std::getenv("PELMONT_BENCH_HEAP_MB")) megabytes = static_cast<std::size_t>(std::max(1, std::atoi(mb)));
  MakeFragmentedHeap(megabytes);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("connect-and-close flood (%d connections in 3 s) against a host holding a %zu MiB fragmented heap: "
              "longest UI-thread gap %.0f ms (goal under 50 ms)\n",
              g_connections, megabytes, g_longestGapMs);
  std::printf("one return of freed memory to the system on that heap: %.0f ms (for reference)\n", g_trimMs);
  benchmark::Shutdown();
  for (char* p : *g_heap) std::free(p);
  delete g_heap;
  return 0;
}
