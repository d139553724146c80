#include "app/LibraryImport.h"

#include "imagekit/CxImage.h"
#include "store/Stream.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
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

// One hairstyle read from the source, waiting for its batch.
struct Pending {
  CLibraryStoreNameSet set;
  std::vector<BYTE> main, small, side, back;  // main without the column's declaration
};

const BYTE* OrNull(const std::vector<BYTE>& v) { return v.empty() ? nullptr : v.data(); }

}  // namespace

int ImportHairstyles(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, const ImportProgress& progress,
                     int batchTime) {
  const int n = static_cast<int>(entries.size());
  std::set<int> done;
  std::deque<Pending> pending;
  std::vector<CLibraryDb::HairstyleToStore> batch;
  int stored = 0;
  QElapsedTimer sinceCommit;
  sinceCommit.start();
  const auto commit = [&] {
    batch.clear();
    for (Pending& p : pending) {
      HairstylePictures pictures;
      pictures.main = p.main.data();
      pictures.mainLength = static_cast<int>(p.main.size());
      pictures.small = OrNull(p.small);
      pictures.smallLength = static_cast<int>(p.small.size());
      pictures.side = OrNull(p.side);
      pictures.sideLength = static_cast<int>(p.side.size());
      pictures.back = OrNull(p.back);
      pictures.backLength = static_cast<int>(p.back.size());
      batch.push_back({&p.set, pictures});
    }
    stored += target.StoreHairstyles(batch, false);  // throws StoreError
    pending.clear();
    sinceCommit.restart();
  };
  for (int i = 0; i < n; ++i) {
    if (progress) progress(i, n);
    const CLibraryStoreNameSet& from = *entries[i];
    if (!done.insert(from.GetSymbolID()).second) continue;
    const std::vector<BYTE> column = ReadAllBytes(from.GetStream().get());
    if (IsPictureAbsent(column.size())) continue;
    Pending& p = pending.emplace_back(Pending{from, {}, {}, {}, {}});
    p.set.SetSymbolID(-1);
    p.main.assign(column.begin() + kXmlDeclarationSize, column.end());
    p.small = ReadAllBytes(from.GetStreamSmall().get());
    if (IsPictureAbsent(p.small.size())) p.small = Thumbnail(p.main);
    p.side = ReadAllBytes(from.GetStreamLeft().get());
    if (IsPictureAbsent(p.side.size()))
      p.side.clear();  // without a side picture the back picture is not looked at
    else if (p.back = ReadAllBytes(from.GetStreamBack().get()); IsPictureAbsent(p.back.size()))
      p.back.clear();
    if (sinceCommit.elapsed() >= batchTime) commit();
  }
  if (!pending.empty()) commit();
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

}  // namespace pel
