// The XML reader, as the hair library's import uses it and as a walk over any
// document. Bytes are taken as a library export: what the reader accepts is
// written again with the writer and must read back the same (texts up to a
// first zero byte, which the writer's C strings end at). Then the same bytes
// are walked element by element, entering, reading texts, attributes and
// encoded data as the element names choose.
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/LibraryXmlWriter.h"
#include "store/LibraryXml.h"
#include "store/StoreError.h"
#include "store/Stream.h"
#include "store/Xml.h"

PELMONT_FUZZ_NO_INIT

namespace {

std::string UpToZero(const std::string& s) { return s.substr(0, s.find('\0')); }

bool SameRecord(const CSymbolRecord& a, const CSymbolRecord& b) {
  const CSymbolInfo &x = a.Info, &y = b.Info;
  if (UpToZero(a.Name) != b.Name || UpToZero(a.Reference) != b.Reference ||
      UpToZero(a.Description) != b.Description || a.NameType != b.NameType || a.ReferenceType != b.ReferenceType)
    return false;
  if (x.Direction != y.Direction || x.HairGender != y.HairGender || x.HairType != y.HairType ||
      x.HairLength != y.HairLength || x.ImageType != y.ImageType || x.HairSize != y.HairSize ||
      x.HairUse != y.HairUse || UpToZero(x.OtherText1) != y.OtherText1 || UpToZero(x.OtherText2) != y.OtherText2 ||
      UpToZero(x.OtherText3) != y.OtherText3 || UpToZero(x.ProcessFile) != y.ProcessFile)
    return false;
  if (a.Fields.size() != b.Fields.size()) return false;
  for (std::size_t i = 0; i < a.Fields.size(); ++i) {
    // The export writes fields briefly: name, default and type.
    const CSymbolField &f = a.Fields[i], &g = b.Fields[i];
    if (UpToZero(f.Name) != g.Name || UpToZero(f.Default) != g.Default || f.Type != g.Type) return false;
  }
  return true;
}

void CheckLibrary(const std::vector<std::uint8_t>& input) {
  std::vector<pel::LibraryXmlEntry> entries;
  try {
    CMemStream in(input);
    entries = pel::ReadLibraryXml(in, "fuzz.xml");
  } catch (const pel::StoreError&) {
    return;  // refused with a message: fine
  }
  for (const pel::LibraryXmlEntry& e : entries)
    if (e.pictures[0].empty() || e.set.GetNumRecords() < 1) FuzzFailure("an accepted hairstyle without picture or record");

  std::vector<pel::LibraryXmlEntry> back;
  try {
    CMemStream again(fuzzsupport::WriteLibraryXml(entries));
    back = pel::ReadLibraryXml(again, "again.xml");
  } catch (const pel::StoreError&) {
    FuzzFailure("an export of accepted records does not read back");
  }
  if (back.size() != entries.size()) FuzzFailure("the export changed the number of hairstyles");
  for (std::size_t i = 0; i < back.size(); ++i) {
    const CLibraryStoreNameSet &a = entries[i].set, &b = back[i].set;
    if (a.PPP != b.PPP || a.ORIENTATION != b.ORIENTATION || a.GetNumRecords() != b.GetNumRecords())
      FuzzFailure("the export changed a hairstyle's values");
    for (int r = 0; r < a.GetNumRecords(); ++r)
      if (!SameRecord(a.GetRecord(r), b.GetRecord(r))) FuzzFailure("the export changed a record");
    for (int p = 0; p < 4; ++p)
      if (entries[i].pictures[p] != back[i].pictures[p]) FuzzFailure("the export changed a picture");
  }
}

// Walks the elements of the current level; the first letter of a name chooses
// what is done with the element.
void Walk(CXMLReader& r, int depth) {
  std::string name, text;
  while (r.nextTag(name)) {
    const char c = name.empty() ? 0 : name[0];
    if (c == 'U') {
      std::vector<BYTE> data;
      unsigned length = 0;
      r.getChildDataUUdecode(data, length);
      if (data.size() != length) FuzzFailure("decoded bytes differ from their size");
    } else if (c == 'T' || c == 'N') {
      r.getAttribute("type", text);
      int value = 0;
      r.getChildData(value);
    } else if (c == 'P') {
      CDPoint p;
      r.getChildData(p);
    } else if (depth < 64) {
      r.intoTag();
      Walk(r, depth + 1);
      r.outofTag();
    }
  }
}

void CheckWalk(const std::vector<std::uint8_t>& input) {
  try {
    CMemStream in(input);
    CXMLReader r(&in);
    Walk(r, 0);
  } catch (const CXMLException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<std::uint8_t> input(data, data + size);
  CheckLibrary(input);
  CheckWalk(input);
  return 0;
}
