#pragma once
// The processor's wide vector registers, seen from the kit's scalar loops.

namespace cxsimd {

// Marks the upper halves of the wide vector registers clean. Library code
// that ran 256- or 512-bit instructions and left them dirty (the toolkit's
// raster painting does, between two mouse events) makes every scalar
// floating-point instruction that follows merge with them: the soft brush ran
// 2.2 times slower right after a repaint than on its own. Call it on the UI
// thread before per-event pixel work; it costs a cycle, and does nothing on a
// processor without AVX or in a build that itself emits AVX code (which pays
// no such merge).
inline void ClearUpperVectorState() {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__AVX__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace cxsimd
