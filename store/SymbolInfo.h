#pragma once
// The hairstyle value types: the attribute-and-filter record CSymbolInfo, the
// placement tagHAIR_IMAGE_INFOR, the hair record CSymbolRecord and its stored
// form CLibraryStoreSymbol, and the hairstyle CLibraryStoreNameSet.
// Text is UTF-8.
#include "store/Stream.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CLibraryStore;
class CLibaryExt;
class CxImage;
class CXMLWriter;
class CXMLReader;
struct CDPoint;

namespace pel {
struct LibraryStoreLink;
enum class PictureColumn : int;

// C-library decimal conversion (leading blanks, optional sign, digits up to the
// first non-digit, 0 without digits), clamped to the int range instead of overflowing.
int AtoiClamped(std::string_view text);
// Lower-cases ASCII letters only; every other byte stays as it is, so UTF-8
// text is searched byte by byte and full-width or accented letters never fold.
std::string AsciiLower(std::string_view text);
// The placement-text rule: numbers separated by commas; a comma at the start of
// what remains ends the list with one last number converted from that rest
// ("10,,20" gives 10, 0 and ",1,2" gives 0).
std::vector<int> ParsePlacementList(std::string_view text);
}  // namespace pel

// Attributes of a hair record, and the same fields used as a query.
struct CSymbolInfo {
  int Direction = 0;   // 0 any; 1 front, 2 side 45, 3 side 90
  int HairGender = 0;  // 0 any; 1 female, 2 male; 3 hat, 4 glasses (accessories)
  int HairType = 0;    // 0 any; 1.. curl
  int HairLength = 0;  // 0 any; 1.. length
  int ImageType = 0;   // image type code of the main picture; stored in the column [Name]
  int HairSize = 0;    // 0 any; 1.. size
  int HairUse = 0;     // 0 any; 1.. category
  std::string OtherText1;  // label text; in a query: a name search text
  std::string OtherText3;  // face shapes "1".."6"; in a query: one face shape; "" = any
  std::string OtherText2;  // placement "x1,y1,x2,y2"
  std::string ProcessFile; // haircut-procedure file name

  // Does candidate (a record's attributes) satisfy this query.
  bool IsValid(const CSymbolInfo* candidate) const;
  bool IsValid(const CSymbolInfo& candidate) const { return IsValid(&candidate); }

  // The image type a reader uses: 3 (JPEG) for any stored value outside 1..15.
  int EffectiveImageType() const { return ImageType >= 1 && ImageType <= 15 ? ImageType : 3; }

  bool operator==(const CSymbolInfo&) const = default;
};

struct tagHAIR_IMAGE_INFOR {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  double scale = 1.0;
};

// A named field of a record with its position; kept only by the serialised
// forms (the database store neither reads nor writes fields).
struct CSymbolField {
  std::string Name, Value, Default;
  double X = 0.0, Y = 0.0;
  int Type = 0;

  // Element FIELD: NAME, DEFAULT, FT ("%06X") and, unless brief, VALUE and POS
  // (the position scaled by 0.2). The writer has no open FIELD yet.
  void SaveXML(CXMLWriter& writer, bool brief) const;
  // Reads the children of a FIELD element the reader stands on.
  void LoadXML(CXMLReader& reader);
  // Binary: name, value, default (length-prefixed), X and Y (8 bytes each), type (4 bytes).
  void Save(CStream& stream) const;
  void Load(CStream& stream);
  bool operator==(const CSymbolField&) const = default;
};

// One hair record (one row of the table [Name]).
struct CSymbolRecord {
  std::string Name;         // never stored; records read back have an empty name
  std::string Reference;
  std::string Description;  // column [Description]
  int NameType = 0;
  int ReferenceType = 0;
  int NameID = -1;          // the row's [NameID]; -1 for a record not yet stored
  CSymbolInfo Info;
  std::vector<CSymbolField> Fields;  // not stored by the database store
  int Extra = 0;

  // NAME (attribute type, the name as content), REF (attribute type), DESCRIPTION,
  // INFO (the attributes, one child element each), then one brief FIELD per
  // field, into the element the writer has open. LoadXML reads the same
  // children (full FIELD elements too) of the element the reader stands on.
  void SaveXML(CXMLWriter& writer) const;
  void LoadXML(CXMLReader& reader);
  // Asks stream for its length: true, or false when that fails.
  bool LoadSymbol(CStream* stream) const;
};

// A hair record inside a hairstyle. The back-links name the owning set and the
// record's index in it; they are set by the set's own operations, and a copy
// keeps them as they are. Nothing of the store reads them.
struct CLibraryStoreSymbol : CSymbolRecord {
  const class CLibraryStoreNameSet* m_pSet = nullptr;
  int m_nIndex = 0;
};

// One hairstyle: the records that share one picture row of [Symbol].
// Sets handed out by a store are immutable snapshots (shared_ptr<const ...>);
// they stay readable after the store changes or closes, and their stream
// getters then return null.
class CLibraryStoreNameSet {
public:
  explicit CLibraryStoreNameSet(CLibraryStore* store = nullptr);
  CLibraryStoreNameSet(const CLibraryStoreNameSet&) = default;
  CLibraryStoreNameSet& operator=(const CLibraryStoreNameSet&) = default;
  virtual ~CLibraryStoreNameSet();

  // One record "New symbol" / "U?"; SymbolID -1, PPP 1, ORIENTATION 0.
  void Blank();
  int GetNumRecords() const { return static_cast<int>(m_Records.size()); }
  // The record at index (0 .. GetNumRecords()-1); the non-const form first sets
  // the record's back-links to this set and that index.
  CLibraryStoreSymbol& GetRecord(int index);
  const CLibraryStoreSymbol& GetRecord(int index) const;
  void SetRecords(const std::vector<CLibraryStoreSymbol>& records);
  // Sets the record's back-links (this set, the current count) and appends a copy.
  void PushBackRecord(CLibraryStoreSymbol& record);
  const std::vector<CLibraryStoreSymbol>& Records() const { return m_Records; }

  // Placement of the hairstyle from the first record's OtherText2. With fewer
  // than four numbers (or no record) out is left as it is and the result is false.
  bool GetImageInfor(tagHAIR_IMAGE_INFOR* out) const;

  // New read streams over the four pictures, from the owning store; null when
  // the set is not stored (SymbolID -1) or its store is closed.
  std::unique_ptr<CStream> GetStream() const;
  std::unique_ptr<CStream> GetStreamLeft() const;
  std::unique_ptr<CStream> GetStreamBack() const;
  std::unique_ptr<CStream> GetStreamSmall() const;
  // The owning store's name; empty when there is none (any more).
  std::string GetLibName() const;

  // PPP, ORIENTATION, then one DETAILS element per record, into the element the
  // writer has open. LoadXML replaces the records from the children of the
  // element the reader stands on (after Blank; SymbolID stays -1).
  // other, when given, is called (the reader standing on it) for each child
  // element the form does not know; otherwise such elements are skipped.
  void SaveXML(CXMLWriter& writer) const;
  void LoadXML(CXMLReader& reader, const std::function<void(const std::string& name)>& other = {});
  // Binary form: the first record's name, reference and description, PPP (one
  // byte), a 4-byte word (field count in the low half, name type and reference
  // type in the bytes of the high half), then each field's binary form.
  void Save(CStream& stream) const;
  // Reads the binary form after Blank. False when the stream ends early.
  bool Load(CStream& stream);
  // With the main picture stream: the first record's LoadSymbol answers and
  // ORIENTATION becomes the stream's orientation; without one the store's
  // LoadSymbol answers (false when there is no store).
  bool GetMethod(CLibaryExt* ext, CDPoint& point, std::list<CxImage*>& images);

  int GetSymbolID() const { return m_SymbolID; }
  void SetSymbolID(int id) { m_SymbolID = id; }

  unsigned char PPP = 0;
  int ORIENTATION = 0;

private:
  friend class CLibraryDb;
  std::unique_ptr<CStream> OpenStream(pel::PictureColumn column) const;

  std::vector<CLibraryStoreSymbol> m_Records;
  std::shared_ptr<pel::LibraryStoreLink> m_link;
  int m_SymbolID = -1;
};
