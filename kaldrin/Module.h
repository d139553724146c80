#pragma once
// Module-wide count of live objects and class factories (DllCanUnloadNow).
#include <atomic>

namespace kaldrin {
extern std::atomic<long> g_objectCount;
}
