/*
 * Copies hairstyles from one library into another, checking their pictures on the way and making
 * thumbnails where none is stored. ImportHairstyles does the work by feeding
 * StoreHairstylesTogether one hairstyle per callback. ImportHairstylesPumping runs it on a worker
 * thread while the caller's thread keeps calling pump, and ImportHairstylesReporting wraps that
 * and turns exceptions into message texts. Names of hairstyles with unreadable pictures collect in
 * leftOut, which LeftOutText can word as one sentence.
 */
#include "app/LibraryImport.h"

#include "imagekit/CxImage.h"
#include "imagekit/PictureCheck.h"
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
  // The height keeps the proportions at width 80, rounded down: 600 x 800 gives 800 * 80 / 600 =
  // 106. A very flat picture such as 2000 x 20 gives 0, which the resample call raises to 1.
  const long h = w ? static_cast<long>(image.GetHeight() * 80u / w) : 120;
  if (!small.Resample2(80, h > 0 ? h : 1, IM_BILINEAR, OM_REPEAT) || !small.Encode(out, CXIMAGE_TYPE_PNG) ||
      out.empty()) {
    out.clear();
    return false;
  }
  return true;
}

bool IsStoredPictureReadable(const StoredPicture& picture) {
  switch (picture.column) {
    case PictureColumn::Main: {
      // A type outside 1 to 15 is checked as JPG; ImportHairstyles passes 0 when the set has no
      // record.
      const int type = picture.imageType >= 1 && picture.imageType <= 15 ? picture.imageType : CXIMAGE_TYPE_JPG;
      return cxcheck::IsPictureReadable(picture.data, picture.size, type);
    }
    case PictureColumn::Small:
      // Small pictures may be in either format: EncodeHairThumbnail itself writes PNG.
      return cxcheck::IsPictureReadable(picture.data, picture.size, CXIMAGE_TYPE_JPG) ||
             cxcheck::IsPictureReadable(picture.data, picture.size, CXIMAGE_TYPE_PNG);
    case PictureColumn::Left:
    case PictureColumn::Back:
    case PictureColumn::Customer: break;
  }
  return cxcheck::IsPictureReadable(picture.data, picture.size, CXIMAGE_TYPE_JPG);
}

std::string ImportedHairstyleName(const CLibraryStoreNameSet& set) {
  std::string name = "no. " + std::to_string(set.GetSymbolID());
  const std::string description = set.GetNumRecords() > 0 ? set.GetRecord(0).Description : std::string();
  if (!description.empty()) name += " \"" + description + "\"";
  return name;
}

std::string LeftOutText(const std::vector<std::string>& leftOut) {
  if (leftOut.empty()) return {};
  constexpr std::size_t kNamed = 10;
  const std::size_t n = leftOut.size();
  std::string text = std::to_string(n) + (n == 1 ? " hairstyle was" : " hairstyles were") +
                     " left out: a picture of " + (n == 1 ? "it" : "theirs") +
                     " cannot be read (a damaged picture, or bytes that are no picture): ";
  // At most ten names are listed: with 12 left out, ten are named and ", and 2 more" follows.
  for (std::size_t i = 0; i < n && i < kNamed; ++i) text += (i ? ", " : "") + leftOut[i];
  if (n > kNamed) text += ", and " + std::to_string(n - kNamed) + " more";
  return text + ".";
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

// Turns an absent picture into a null pointer, to go with its length of 0.
const BYTE* OrNull(const std::vector<BYTE>& v) { return v.empty() ? nullptr : v.data(); }

}  // namespace

namespace {
// Does IsStoredPictureReadable accept bytes of that column (absent ones are accepted)?
bool Readable(PictureColumn column, int imageType, const std::vector<BYTE>& bytes) {
  // An absent picture passes, so only bytes that are there and cannot be read keep a hairstyle
  // out.
  return bytes.empty() || IsStoredPictureReadable(StoredPicture{column, imageType, bytes.data(), bytes.size()});
}
}  // namespace

int ImportHairstyles(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, const ImportProgress& progress,
                     std::vector<std::string>* leftOut) {
  const int n = static_cast<int>(entries.size());
  std::set<int> done;
  // p and i live outside the callback: out receives pointers into p, which must still hold after
  // the callback returns, and i lets the next call go on where this one stopped.
  Pending p;
  int i = 0;
  // One transaction for the whole import: a kill, a database error or any
  // other failure half way leaves the library as it was, so a retry stores
  // every hairstyle once.
  const int stored = target.StoreHairstylesTogether([&](CLibraryDb::HairstyleToStore& out) {
    for (; i < n; ++i) {
      if (progress) progress(i, n);
      const CLibraryStoreNameSet& from = *entries[i];
      // A symbol ID is taken once. It is noted before the pictures are looked at, so a later entry
      // with the same ID is skipped even if the first one was left out.
      if (!done.insert(from.GetSymbolID()).second) continue;
      const std::vector<BYTE> column = ReadAllBytes(from.GetStream().get());
      // A hairstyle without a main picture is passed over and does not appear in leftOut.
      if (IsPictureAbsent(column.size())) continue;
      p = Pending{from, {}, {}, {}, {}};
      // Only the copy loses its ID; the source set keeps it, which is why the name for leftOut is
      // made from there.
      p.set.SetSymbolID(-1);
      // Cuts the declaration off the front, so that the readability check and the thumbnail
      // decoder see the picture's own bytes. The offset relies on the absence test above.
      p.main.assign(column.begin() + kXmlDeclarationSize, column.end());
      p.small = ReadAllBytes(from.GetStreamSmall().get());
      if (IsPictureAbsent(p.small.size())) p.small.clear();
      p.side = ReadAllBytes(from.GetStreamLeft().get());
      if (IsPictureAbsent(p.side.size()))
        p.side.clear();  // without a side picture the back picture is not looked at
      else if (p.back = ReadAllBytes(from.GetStreamBack().get()); IsPictureAbsent(p.back.size()))
        p.back.clear();
      const int type = from.GetNumRecords() > 0 ? from.GetRecord(0).Info.ImageType : 0;
      if (!Readable(PictureColumn::Main, type, p.main) || !Readable(PictureColumn::Small, 0, p.small) ||
          !Readable(PictureColumn::Left, 0, p.side) || !Readable(PictureColumn::Back, 0, p.back)) {
        if (leftOut) leftOut->push_back(ImportedHairstyleName(from));
        continue;
      }
      // Comes after the checks, so the main picture has already passed. If no thumbnail can be
      // made, the field stays empty and is handed over as null.
      if (p.small.empty()) p.small = Thumbnail(p.main);
      out.set = &p.set;
      out.pictures.main = p.main.data();
      out.pictures.mainLength = static_cast<int>(p.main.size());
      out.pictures.small = OrNull(p.small);
      out.pictures.smallLength = static_cast<int>(p.small.size());
      out.pictures.side = OrNull(p.side);
      out.pictures.sideLength = static_cast<int>(p.side.size());
      out.pictures.back = OrNull(p.back);
      out.pictures.backLength = static_cast<int>(p.back.size());
      // The return skips the loop's own increment; without this line the next call would meet the
      // same entry again and drop it as a duplicate.
      ++i;
      return true;
    }
    // False tells the store that no hairstyle is left.
    return false;
  });
  // Reports the full count even when entries were skipped or the list was empty; an exception
  // passes it by.
  if (progress) progress(n, n);
  return stored;
}

int ImportHairstylesPumping(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, int pumpEvery,
                            const ImportProgress& pump, std::vector<std::string>* leftOut) {
  const int total = static_cast<int>(entries.size());
  // Progress arrives on the worker thread, so it only leaves a number here for the caller's thread
  // to read. Relaxed order is enough because no other data depends on it; the result travels
  // through the future.
  std::atomic<int> done{0};
  // The lambda refers to locals and to leftOut, so the worker must end before this function does.
  // A future from std::async waits in its destructor, which holds even if pump throws. The caller
  // must not touch the target or leftOut meanwhile.
  std::future<int> result = std::async(std::launch::async, [&] {
    return ImportHairstyles(target, entries, [&](int d, int) { done.store(d, std::memory_order_relaxed); }, leftOut);
  });
  // At least 1 ms, so that zero or a negative interval does not make the loop spin.
  const auto every = std::chrono::milliseconds(std::max(1, pumpEvery));
  // pump runs at least once, even for an empty import. The wait ends early when the worker
  // finishes, so the last number pump sees may be below total.
  do {
    if (pump) pump(done.load(std::memory_order_relaxed), total);
  } while (result.wait_for(every) != std::future_status::ready);
  return result.get();  // rethrows
}

ImportOutcome ImportHairstylesReporting(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, int pumpEvery,
                                        const ImportProgress& pump) {
  // This holds because the import is a single transaction, which a failure undoes as a whole.
  const std::string kept = " Nothing was imported; the hair library is as it was.";
  ImportOutcome outcome;
  try {
    outcome.stored = ImportHairstylesPumping(target, entries, pumpEvery, pump, &outcome.leftOut);
  } catch (const StoreError& e) {
    outcome.error = std::string(e.what()) + kept;
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, which would catch bad_alloc as
    // well.
    outcome.error = "There is not enough memory to import the hair library." + kept;
  } catch (const std::exception& e) {
    outcome.error = std::string("The import failed: ") + e.what() + "." + kept;
  } catch (...) {
    outcome.error = "The import failed." + kept;
  }
  if (!outcome.error.empty()) outcome.leftOut.clear();  // nothing was imported, nothing left out
  return outcome;
}

}  // namespace pel
