#pragma once
// How much memory pictures read at once may take: a quarter of the physical
// memory. A small file can describe many large pictures (a GIF of thousands of
// frames on a large canvas); reading them all is refused before anything is
// allocated when they would take more than that.
#include <cstdint>
#include <unistd.h>

namespace pel {

inline std::uint64_t PictureMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t(1) << 30;  // unknown: 1 GB
  return std::uint64_t(pages) * std::uint64_t(pageSize) / 4;
}

// The bytes count pictures of width x height take at 4 bytes a pixel.
inline std::uint64_t PicturesBytes(std::uint64_t count, std::uint64_t width, std::uint64_t height) {
  return count * width * height * 4;
}

}  // namespace pel
