#include "app/LibraryImport.h"

#include "imagekit/CxImage.h"
#include "store/Stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <new>
#include <set>

namespace pel {

bool EncodeHairThumbnail(const CxImage& image, std::vector<std::uint8_t>& out) {
  CxImage small;
  if (!image.IsValid() || !small.Copy(image)) return false;
  const DWORD w = image.GetWidth();
  const long h = w ? static_cast<long>(image.GetHeight() * 80u / w) : 120;
  if (!small.Resample2(80, h > 0 ? h : 1, IM_BILINEAR, OM_REPEAT) || !small.Encode(out, CXIMAGE_TYPE_PNG) ||
      out.empty()) {
    out.clear();
    return false;
  }
  return true;
}

namespace {

// The thumbnail of a picture file (its type detected from its bytes); empty
// when the picture cannot be read.
std::vector<BYTE> Thumbnail(const std::vector<BYTE>& file) {
  CxImage image;
  std::vector<BYTE> out;
  if (image.Decode(file.data(), file.size(), CXIMAGE_TYPE_UNKNOWN) && image.IsValid()) EncodeHairThumbnail(image, out);
  return out;
}

// One hairstyle read from the source.
struct Pending {
  CLibraryStoreNameSet set;
  std::vector<BYTE> main, small, side, back;  // main without the column's declaration
};

const BYTE* OrNull(const std::vector<BYTE>& v) { return v.empty() ? nullptr : v.data(); }

}  // namespace

int ImportHairstyles(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, const ImportProgress& progress) {
  const int n = static_cast<int>(entries.size());
  std::set<int> done;
  Pending p;
  int i = 0;
  // One transaction for the whole import: a kill, a database error or any
  // other failure half way leaves the library as it was, so a retry stores
  // every hairstyle once.
  const int stored = target.StoreHairstylesTogether([&](CLibraryDb::HairstyleToStore& out) {
    for (; i < n; ++i) {
      if (progress) progress(i, n);
      const CLibraryStoreNameSet& from = *entries[i];
      if (!done.insert(from.GetSymbolID()).second) continue;
      const std::vector<BYTE> column = ReadAllBytes(from.GetStream().get());
      if (IsPictureAbsent(column.size())) continue;
      p = Pending{from, {}, {}, {}, {}};
      p.set.SetSymbolID(-1);
      p.main.assign(column.begin() + kXmlDeclarationSize, column.end());
      p.small = ReadAllBytes(from.GetStreamSmall().get());
      if (IsPictureAbsent(p.small.size())) p.small = Thumbnail(p.main);
      p.side = ReadAllBytes(from.GetStreamLeft().get());
      if (IsPictureAbsent(p.side.size()))
        p.side.clear();  // without a side picture the back picture is not looked at
      else if (p.back = ReadAllBytes(from.GetStreamBack().get()); IsPictureAbsent(p.back.size()))
        p.back.clear();
      out.set = &p.set;
      out.pictures.main = p.main.data();
      out.pictures.mainLength = static_cast<int>(p.main.size());
      out.pictures.small = OrNull(p.small);
      out.pictures.smallLength = static_cast<int>(p.small.size());
      out.pictures.side = OrNull(p.side);
      out.pictures.sideLength = static_cast<int>(p.side.size());
      out.pictures.back = OrNull(p.back);
      out.pictures.backLength = static_cast<int>(p.back.size());
      ++i;
      return true;
    }
    return false;
  });
  if (progress) progress(n, n);
  return stored;
}

int ImportHairstylesPumping(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, int pumpEvery,
                            const ImportProgress& pump) {
  const int total = static_cast<int>(entries.size());
  std::atomic<int> done{0};
  std::future<int> result = std::async(std::launch::async, [&] {
    return ImportHairstyles(target, entries, [&](int d, int) { done.store(d, std::memory_order_relaxed); });
  });
  const auto every = std::chrono::milliseconds(std::max(1, pumpEvery));
  do {
    if (pump) pump(done.load(std::memory_order_relaxed), total);
  } while (result.wait_for(every) != std::future_status::ready);
  return result.get();  // rethrows
}

ImportOutcome ImportHairstylesReporting(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, int pumpEvery,
                                        const ImportProgress& pump) {
  const std::string kept = " Nothing was imported; the hair library is as it was.";
  ImportOutcome outcome;
  try {
    outcome.stored = ImportHairstylesPumping(target, entries, pumpEvery, pump);
  } catch (const StoreError& e) {
    outcome.error = std::string(e.what()) + kept;
  } catch (const std::bad_alloc&) {
    outcome.error = "There is not enough memory to import the hair library." + kept;
  } catch (const std::exception& e) {
    outcome.error = std::string("The import failed: ") + e.what() + "." + kept;
  } catch (...) {
    outcome.error = "The import failed." + kept;
  }
  return outcome;
}

}  // namespace pel
