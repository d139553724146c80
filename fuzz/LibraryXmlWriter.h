#pragma once
// Writes hairstyles as the hair library's XML export lays them out (LIBRARY,
// one SYMBOL per hairstyle with its records and pictures), into memory: the
// XML target's round trip and the seed maker use it.
#include <vector>

#include "store/LibraryXml.h"
#include "store/Stream.h"
#include "store/Xml.h"

namespace fuzzsupport {

inline std::vector<std::uint8_t> WriteLibraryXml(const std::vector<pel::LibraryXmlEntry>& entries) {
  static const char* const kPictureTags[4] = {"DATA", "DATALEFT", "DATABACK", "DATASMALL"};
  CMemStream out;
  CXMLWriter w(&out);
  w.addTag("LIBRARY");
  w.addAttribute("name", "fuzz");
  for (const pel::LibraryXmlEntry& e : entries) {
    w.addTag("SYMBOL");
    e.set.SaveXML(w);
    for (int i = 0; i < 4; ++i) {
      if (e.pictures[i].empty()) continue;
      w.addTag(kPictureTags[i]);
      w.addChildDataUUencode(e.pictures[i].data(), static_cast<unsigned>(e.pictures[i].size()));
      w.closeTag();
    }
    w.closeTag();
  }
  w.closeTag();
  return out.Bytes();
}

}  // namespace fuzzsupport
