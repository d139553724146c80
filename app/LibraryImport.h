#pragma once
// Importing the hairstyles of another hair library into ours: the work of the
// import command without its window, so that the command, the tests and the
// benchmark run the same code.
#include "store/DbFiles.h"
#include "store/LibraryStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CxImage;

namespace pel {

// The small picture of a hairstyle as the library keeps it: 80 pixels wide,
// proportional height (120 for a zero-width picture), bilinear with repeated
// edges, as PNG. False (out unchanged or empty) when it cannot be made.
bool EncodeHairThumbnail(const CxImage& image, std::vector<std::uint8_t>& out);

// Can a stored picture be read as the program reads its column: the main
// picture by the image type its record names (JPEG for a code outside
// 1..15), the small picture as JPEG or PNG, the side, back and customer
// pictures as JPEG. The check of restores and imports (see cxcheck).
bool IsStoredPictureReadable(const StoredPicture& picture);

// Called before each listed record: done of total records handled so far.
using ImportProgress = std::function<void(int done, int total)>;

// A hairstyle of the source as the import names it: its number there and its
// description, e.g. `no. 7 "Long curls"`.
std::string ImportedHairstyleName(const CLibraryStoreNameSet& set);

// Stores the hairstyles listed (records of another library, as Find gives
// them) in target as new hairstyles and returns how many were stored.
//
// CONTRACT:
// - a hairstyle listed once per record is imported once (by its SymbolID);
//   one without a main picture is skipped; one with a picture that
//   IsStoredPictureReadable refuses (of those it would store) is left out and
//   its name (ImportedHairstyleName) added to *leftOut; a missing thumbnail is
//   made from the main picture (its type detected from its bytes);
// - the whole import is one transaction: an interruption (a crash, a kill)
//   or anything thrown (a database error, memory running out while reading
//   the source) leaves target as it was, so importing the same file again
//   stores every hairstyle once; what was thrown reaches the caller;
// - target is not re-read: the caller does that once at the end.
int ImportHairstyles(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries,
                     const ImportProgress& progress = {}, std::vector<std::string>* leftOut = nullptr);

// ImportHairstyles on a worker thread, while the calling thread runs
// pump(done, total) every pumpEvery milliseconds (and once at the start) until
// the import ends: the caller's window stays painted however long a commit
// waits for the disk. Returns what ImportHairstyles returns, and rethrows on
// the calling thread what it throws. While it runs, neither target nor the
// library the entries come from may be used by anyone else.
int ImportHairstylesPumping(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, int pumpEvery,
                            const ImportProgress& pump, std::vector<std::string>* leftOut = nullptr);

// What an import under a window ended with: the number stored, or the text
// of what went wrong (then nothing was stored).
struct ImportOutcome {
  int stored = 0;
  std::string error;                 // empty when the import succeeded
  std::vector<std::string> leftOut;  // the hairstyles left out for a picture that cannot be read
};

// The sentence that names the hairstyles left out (the first ten of them);
// empty for none.
std::string LeftOutText(const std::vector<std::string>& leftOut);

// ImportHairstylesPumping that catches whatever the import throws and turns it
// into a readable text.
ImportOutcome ImportHairstylesReporting(CLibraryDb& target, const std::vector<LibrarySetPtr>& entries, int pumpEvery,
                                        const ImportProgress& pump);

}  // namespace pel
