#pragma once
// The reader of the hair library's XML export, apart from the store it is
// imported into: what CLibraryDb::LoadXML parses before it stores anything.
#include "store/SymbolInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class CStream;

namespace pel {

// One hairstyle of an export: its records and its four pictures (main, side,
// back, small; the main one without the XML declaration the store keeps).
struct LibraryXmlEntry {
  CLibraryStoreNameSet set;
  std::vector<std::uint8_t> pictures[4];
};

// Reads the SYMBOL elements of the LIBRARY elements of in. Throws
// pel::StoreError with the reader's message for malformed XML, when the
// document holds no LIBRARY element, or when a hairstyle has no main picture
// (path names the file in the messages). Touches no store.
std::vector<LibraryXmlEntry> ReadLibraryXml(CStream& in, const std::string& path);

}  // namespace pel
