/*
 * Parses the text held in hair records, matches records against a query and gives a hairstyle set
 * its records, placement and pictures. A set does not point at its store: it shares a link, takes
 * the link's shared lock for a stream or name request and finds a null store once the store is
 * gone. Such a request then yields null or an empty string instead of failing. Copies of a set
 * share the same link.
 */
#include "store/SymbolInfo.h"

#include "store/LibraryStore.h"
#include "store/Stream.h"
#include "store/StoreLink.h"

#include <climits>
#include <mutex>

namespace pel {

int AtoiClamped(std::string_view text) {
  std::size_t i = 0;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capped one above INT_MAX, so that a minus sign can still give exactly INT_MIN. Capping in
    // each round also keeps value far from overflowing, however many digits follow.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<int> ParsePlacementList(std::string_view text) {
  std::vector<int> values;
  std::string_view rest = text;
  for (;;) {
    std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos || comma == 0) break;
    values.push_back(AtoiClamped(rest.substr(0, comma)));
    rest = rest.substr(comma + 1);
  }
  // With "10,,20", 10 is stored, rest becomes ",20", the comma at 0 ends the loop and ",20"
  // converts to 0. A trailing comma leaves rest empty, so "1,2," adds nothing after 2.
  if (!rest.empty()) values.push_back(AtoiClamped(rest));
  return values;
}

}  // namespace pel

namespace {
// The query text must occur in the candidate's, ASCII letters folded.
bool ContainsFolded(const std::string& candidate, const std::string& query) {
  return pel::AsciiLower(candidate).find(pel::AsciiLower(query)) != std::string::npos;
}
}  // namespace

bool CSymbolInfo::IsValid(const CSymbolInfo* c) const {
  if (!c) return false;
  // Accessories (3, 4) match only a query of the same kind; a query of 0 takes
  // 0, 1 and 2, and a candidate of 0 matches queries 0, 1 and 2.
  if (HairGender == 0 && c->HairGender > 2) return false;
  if (c->HairGender == 0 && HairGender > 2) return false;
  if (HairGender != 0 && c->HairGender != 0 && HairGender != c->HairGender) return false;
  // A 0 on either side matches anything: a query size of 2 accepts records with 0 or 2 and refuses
  // 3. ImageType, the placement and ProcessFile take no part in matching.
  const int pairs[][2] = {{HairType, c->HairType},     {HairUse, c->HairUse},     {HairSize, c->HairSize},
                          {HairLength, c->HairLength}, {Direction, c->Direction}};
  for (const auto& p : pairs)
    if (p[0] != 0 && p[1] != 0 && p[0] != p[1]) return false;
  // A record without label text fails a name search, whereas in the next test a record without
  // face shapes fits any shape.
  if (!OtherText1.empty() && OtherText1 != c->OtherText1 && !ContainsFolded(c->OtherText1, OtherText1)) return false;
  if (!OtherText3.empty() && !c->OtherText3.empty() && !ContainsFolded(c->OtherText3, OtherText3)) return false;
  return true;
}

// ---------------------------------------------------------------- CLibraryStoreNameSet

CLibraryStoreNameSet::CLibraryStoreNameSet(CLibraryStore* store) : m_link(store ? store->Link() : nullptr) {}

CLibraryStoreNameSet::~CLibraryStoreNameSet() = default;

void CLibraryStoreNameSet::Blank() {
  CLibraryStoreSymbol r;
  r.Name = "New symbol";
  r.Reference = "U?";
  r.Description = "New symbol";
  r.m_pSet = this;
  r.m_nIndex = 0;
  m_Records.assign(1, r);
  // An id of -1 makes the stream getters return null, although the link to the store is kept.
  m_SymbolID = -1;
  PPP = 1;
  ORIENTATION = 0;
}

CLibraryStoreSymbol& CLibraryStoreNameSet::GetRecord(int index) {
  // at() throws std::out_of_range for a bad index; a negative one becomes a huge unsigned number
  // and throws too.
  CLibraryStoreSymbol& r = m_Records.at(static_cast<std::size_t>(index));
  r.m_pSet = this;
  r.m_nIndex = index;
  return r;
}

const CLibraryStoreSymbol& CLibraryStoreNameSet::GetRecord(int index) const {
  return m_Records.at(static_cast<std::size_t>(index));
}

// The copied back-links may still name another set until the non-const GetRecord resets them.
void CLibraryStoreNameSet::SetRecords(const std::vector<CLibraryStoreSymbol>& records) { m_Records = records; }

void CLibraryStoreNameSet::PushBackRecord(CLibraryStoreSymbol& record) {
  record.m_pSet = this;
  record.m_nIndex = GetNumRecords();
  m_Records.push_back(record);
}

bool CLibraryStoreNameSet::GetImageInfor(tagHAIR_IMAGE_INFOR* out) const {
  if (m_Records.empty() || !out) return false;
  std::vector<int> v = pel::ParsePlacementList(m_Records.front().Info.OtherText2);
  // Numbers after the fourth are ignored.
  if (v.size() < 4) return false;
  out->left = v[0];
  out->top = v[1];
  out->right = v[2];
  out->bottom = v[3];
  out->scale = 1.0;
  return true;
}

std::unique_ptr<CStream> CLibraryStoreNameSet::OpenStream(pel::PictureColumn column) const {
  if (m_SymbolID == -1 || !m_link) return nullptr;
  std::shared_lock lock(m_link->mutex);
  // Tested only under the lock, since the store can empty the link at any moment before it is
  // taken.
  if (!m_link->store) return nullptr;
  try {
    return m_link->store->OpenPictureStream(m_SymbolID, column);
  } catch (const pel::StoreError&) {
    return nullptr;  // a picture that cannot be read is absent
  }
}

std::unique_ptr<CStream> CLibraryStoreNameSet::GetStream() const { return OpenStream(pel::PictureColumn::Main); }
std::unique_ptr<CStream> CLibraryStoreNameSet::GetStreamLeft() const { return OpenStream(pel::PictureColumn::Left); }
std::unique_ptr<CStream> CLibraryStoreNameSet::GetStreamBack() const { return OpenStream(pel::PictureColumn::Back); }
std::unique_ptr<CStream> CLibraryStoreNameSet::GetStreamSmall() const { return OpenStream(pel::PictureColumn::Small); }

std::string CLibraryStoreNameSet::GetLibName() const {
  if (!m_link) return {};
  std::shared_lock lock(m_link->mutex);
  return m_link->store ? m_link->store->GetName() : std::string();
}
