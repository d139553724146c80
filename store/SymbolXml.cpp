// The serialised forms of the record classes: XML through CXMLWriter and
// CXMLReader, and the binary form through CStream.
#include "store/LibraryStore.h"
#include "store/SymbolInfo.h"
#include "store/StoreLink.h"
#include "store/Xml.h"

#include <mutex>
#include <shared_mutex>

#include <cstring>

namespace {

// The attributes of a record, one element each, in CSymbolInfo order.
struct InfoInt {
  const char* tag;
  int CSymbolInfo::*field;
};
// SaveInfo and LoadInfo both walk this table, so one new row here is enough to have a field
// written and read back. Row order sets the order of the elements on output; reading accepts them
// in any order.
const InfoInt kInfoInts[] = {{"DIRECTION", &CSymbolInfo::Direction}, {"HAIRGENDER", &CSymbolInfo::HairGender},
                             {"HAIRTYPE", &CSymbolInfo::HairType},   {"HAIRLENGTH", &CSymbolInfo::HairLength},
                             {"IMAGETYPE", &CSymbolInfo::ImageType}, {"HAIRSIZE", &CSymbolInfo::HairSize},
                             {"HAIRUSE", &CSymbolInfo::HairUse}};
struct InfoText {
  const char* tag;
  std::string CSymbolInfo::*field;
};
const InfoText kInfoTexts[] = {{"OTHERTEXT1", &CSymbolInfo::OtherText1},
                               {"OTHERTEXT3", &CSymbolInfo::OtherText3},
                               {"OTHERTEXT2", &CSymbolInfo::OtherText2},
                               {"PROCESSFILE", &CSymbolInfo::ProcessFile}};

void SaveInfo(CXMLWriter& w, const CSymbolInfo& info) {
  w.addTag("INFO");
  for (const InfoInt& f : kInfoInts) w.addTag(f.tag, info.*(f.field));
  for (const InfoText& f : kInfoTexts) w.addTag(f.tag, info.*(f.field));
  w.closeTag();
}

// Expects the reader to stand on the INFO start tag. A field whose element is missing keeps the
// value it had, and the next nextTag call skips an element with an unknown name.
void LoadInfo(CXMLReader& r, CSymbolInfo& info) {
  r.intoTag();
  std::string name;
  while (r.nextTag(name)) {
    for (const InfoInt& f : kInfoInts)
      if (name == f.tag) r.getChildData(info.*(f.field));
    for (const InfoText& f : kInfoTexts)
      if (name == f.tag) r.getChildData(info.*(f.field));
  }
  r.outofTag();
}

// Writes the object's bytes in the machine's own order, so the width of T is part of the binary
// format.
template <class T>
void WritePod(CStream& s, T v) {
  s.Write(&v, sizeof v);
}
// True only when the stream delivered all the bytes of T.
template <class T>
bool ReadPod(CStream& s, T& v) {
  return s.Read(&v, sizeof v) == static_cast<int>(sizeof v);
}

}  // namespace

// ---------------------------------------------------------------- CSymbolField

void CSymbolField::SaveXML(CXMLWriter& w, bool brief) const {
  // The brief form leaves out VALUE and POS, so a field saved that way comes back without its
  // value and place.
  w.addTag("FIELD");
  w.addTag("NAME", Name);
  w.addTag("DEFAULT", Default);
  // Going through unsigned first keeps a negative Type at its 32-bit pattern instead of
  // sign-extending it where long is wider.
  w.addTag("FT", static_cast<unsigned long>(static_cast<unsigned>(Type)));
  if (!brief) {
    w.addTag("VALUE", Value);
    w.addTag("POS", CDPoint{X, Y});
  }
  w.closeTag();
}

void CSymbolField::LoadXML(CXMLReader& r) {
  r.intoTag();
  std::string name;
  while (r.nextTag(name)) {
    if (name == "NAME") {
      r.getChildData(Name);
    } else if (name == "DEFAULT") {
      r.getChildData(Default);
    } else if (name == "FT") {
      // The unsigned long overload parses hexadecimal, which matches how SaveXML writes FT;
      // reading straight into the int would parse decimal.
      unsigned long t = 0;
      r.getChildData(t);
      Type = static_cast<int>(t);
    } else if (name == "VALUE") {
      r.getChildData(Value);
    } else if (name == "POS") {
      // Starts from the current position because POS text that does not hold two numbers leaves p
      // unchanged.
      CDPoint p{X, Y};
      r.getChildData(p);
      X = p.x;
      Y = p.y;
    }
  }
  r.outofTag();
}

// The binary form has no tags, so this order and these widths must stay in step with Load.
void CSymbolField::Save(CStream& s) const {
  s.WriteString(Name);
  s.WriteString(Value);
  s.WriteString(Default);
  WritePod(s, X);
  WritePod(s, Y);
  WritePod(s, static_cast<std::int32_t>(Type));
}

void CSymbolField::Load(CStream& s) {
  s.ReadString(Name);
  s.ReadString(Value);
  s.ReadString(Default);
  std::int32_t t = 0;
  ReadPod(s, X);
  ReadPod(s, Y);
  ReadPod(s, t);
  Type = t;
}

// ---------------------------------------------------------------- CSymbolRecord

void CSymbolRecord::SaveXML(CXMLWriter& w) const {
  // Writes the contents only; the caller opens and closes the enclosing element, as
  // CLibraryStoreNameSet::SaveXML does with DETAILS. The type attribute has to come before the
  // child data, since the writer refuses attributes once an element has content.
  w.addTag("NAME");
  w.addAttribute("type", NameType);
  w.addChildData(Name);
  w.closeTag();
  w.addTag("REF");
  w.addAttribute("type", ReferenceType);
  w.addChildData(Reference);
  w.closeTag();
  w.addTag("DESCRIPTION", Description);
  SaveInfo(w, Info);
  for (const CSymbolField& f : Fields) f.SaveXML(w, true);
}

void CSymbolRecord::LoadXML(CXMLReader& r) {
  // Only the field list is emptied first; other members keep their values when their element is
  // missing.
  Fields.clear();
  r.intoTag();
  std::string name;
  while (r.nextTag(name)) {
    if (name == "NAME") {
      r.getAttribute("type", NameType);
      r.getChildData(Name);
    } else if (name == "REF") {
      r.getAttribute("type", ReferenceType);
      r.getChildData(Reference);
    } else if (name == "DESCRIPTION") {
      r.getChildData(Description);
    } else if (name == "INFO") {
      LoadInfo(r, Info);
    } else if (name == "FIELD") {
      CSymbolField f;
      f.LoadXML(r);
      Fields.push_back(std::move(f));
    }
  }
  r.outofTag();
}

bool CSymbolRecord::LoadSymbol(CStream* stream) const {
  // Tests only that a stream is there and can report its length without throwing; none of its
  // contents are read.
  if (!stream) return false;
  try {
    (void)stream->GetLength();
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------- CLibraryStoreNameSet

void CLibraryStoreNameSet::SaveXML(CXMLWriter& w) const {
  w.addTag("PPP", static_cast<int>(PPP));
  w.addTag("ORIENTATION", ORIENTATION);
  for (const CLibraryStoreSymbol& r : m_Records) {
    w.addTag("DETAILS");
    r.SaveXML(w);
    w.closeTag();
  }
}

// A tag not known here is offered to the callback while the reader still stands on it, so the
// callback may read the element. If it does not, the next nextTag call skips it.
void CLibraryStoreNameSet::LoadXML(CXMLReader& r, const std::function<void(const std::string& name)>& other) {
  Blank();
  std::vector<CLibraryStoreSymbol> records;
  r.intoTag();
  std::string name;
  while (r.nextTag(name)) {
    if (name == "PPP") {
      r.getChildData(PPP);
    } else if (name == "ORIENTATION") {
      r.getChildData(ORIENTATION);
    } else if (name == "DETAILS") {
      CLibraryStoreSymbol rec;
      rec.LoadXML(r);
      // Each record points back to this set and knows its place in it: the first DETAILS element
      // gets index 0, the second 1.
      rec.m_pSet = this;
      rec.m_nIndex = static_cast<int>(records.size());
      records.push_back(std::move(rec));
    } else if (other) {
      other(name);
    }
  }
  r.outofTag();
  // With no DETAILS in the input, the records left by Blank stay in place.
  if (!records.empty()) m_Records = std::move(records);
}

void CLibraryStoreNameSet::Save(CStream& s) const {
  // Only the first record has a place in the binary form. An empty set writes a default record
  // instead, so the layout is the same either way.
  CLibraryStoreSymbol empty;
  const CLibraryStoreSymbol& first = m_Records.empty() ? empty : m_Records.front();
  s.WriteString(first.Name);
  s.WriteString(first.Reference);
  s.WriteString(first.Description);
  WritePod(s, PPP);
  // Packs the field count into bits 0-15, NameType into 16-23 and ReferenceType into 24-31. Three
  // fields with types 1 and 2 give 0x02010003.
  std::uint32_t word = (static_cast<std::uint32_t>(first.Fields.size()) & 0xFFFFu) |
                       ((static_cast<std::uint32_t>(first.NameType) & 0xFFu) << 16) |
                       ((static_cast<std::uint32_t>(first.ReferenceType) & 0xFFu) << 24);
  WritePod(s, word);
  // Masked like the count in the word, so that the number of fields written agrees with the number
  // Load will expect.
  std::size_t n = first.Fields.size() & 0xFFFFu;
  for (std::size_t i = 0; i < n; ++i) first.Fields[i].Save(s);
}

bool CLibraryStoreNameSet::Load(CStream& s) {
  Blank();
  // Relies on Blank leaving at least one record.
  CLibraryStoreSymbol& r = m_Records.front();
  s.ReadString(r.Name);
  s.ReadString(r.Reference);
  s.ReadString(r.Description);
  std::uint32_t word = 0;
  if (!ReadPod(s, PPP) || !ReadPod(s, word)) return false;
  r.NameType = static_cast<int>((word >> 16) & 0xFF);
  r.ReferenceType = static_cast<int>(word >> 24);
  const std::uint32_t count = word & 0xFFFF;
  r.Fields.clear();
  // On a false return, the fields read so far stay in the record.
  for (std::uint32_t i = 0; i < count; ++i) {
    // Every field takes at least 32 bytes: a count the stream cannot hold ends here.
    if (s.GetLength() - s.GetPos() < 32) return false;
    CSymbolField f;
    f.Load(s);
    r.Fields.push_back(std::move(f));
  }
  return true;
}

bool CLibraryStoreNameSet::GetMethod(CLibaryExt* ext, CDPoint& point, std::list<CxImage*>& images) {
  std::unique_ptr<CStream> stream = GetStream();
  if (stream) {
    bool ok = !m_Records.empty() && m_Records.front().LoadSymbol(stream.get());
    // The orientation is taken from the stream even when LoadSymbol has failed.
    ORIENTATION = stream->GetOrientation();
    return ok;
  }
  (void)point;  // symbol files place nothing here
  if (!m_link) return false;
  // The shared lock is held through the store's LoadSymbol call, so code that takes the mutex
  // exclusively cannot change the link meanwhile.
  std::shared_lock lock(m_link->mutex);
  return m_link->store ? m_link->store->LoadSymbol(ext, this, images) : false;
}
