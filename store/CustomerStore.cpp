/*
 * Keeps the customers of a SQLite database in memory as a snapshot, a map from NameID to record
 * handle, and writes changes back. Load builds a new snapshot and swaps it in, so a reader holding
 * the old one can finish with it. The methods that change customer records run one transaction
 * under m_dbMutex, release it and then call ReRead. Handles reach their store through a shared
 * link whose store pointer becomes null when the store is destroyed, so they may outlive it. A
 * customer's two picture lists are comma-separated ids in PIC and HistoryPIC.
 */
#include "store/CustomerStore.h"

#include "store/DbFiles.h"
#include "store/PictureCodec.h"
#include "framework/Prompt.h"
#include "store/Sqlite.h"
#include "store/StoreLink.h"
#include "store/Stream.h"
#include "store/SymbolInfo.h"

#include <cstdio>
#include <mutex>

namespace pel {

// valid is set only after the length, separators, digits and ranges have all passed; any failure
// returns a fresh default value, so no half-read date gets out. Since only lengths 10 and 19 get
// through, the separators can be indexed directly.
StoreDateTime StoreDateTime::FromText(std::string_view text) {
  StoreDateTime d;
  // Reads exactly n digits from pos and writes out only when all of them are digits. For "2024" v
  // grows 2, 20, 202, 2024. Signs and blanks are refused.
  auto digits = [&](std::size_t pos, std::size_t n, int& out) {
    if (pos + n > text.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    out = v;
    return true;
  };
  // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"
  if (!(text.size() == 10 || text.size() == 19)) return {};
  if (!digits(0, 4, d.year) || text[4] != '-' || !digits(5, 2, d.month) || text[7] != '-' || !digits(8, 2, d.day))
    return {};
  if (text.size() == 19 && (text[10] != ' ' || !digits(11, 2, d.hour) || text[13] != ':' ||
                            !digits(14, 2, d.minute) || text[16] != ':' || !digits(17, 2, d.second)))
    return {};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 || d.second > 59)
    return {};
  d.valid = true;
  return d;
}

// The long form is written even for a date that was read without a time; FromText accepts it
// again.
std::string StoreDateTime::ToText() const {
  if (!valid) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

// Blank items are skipped, so "12,,7," gives two ids, 12 and 7. Order and duplicates are kept,
// because callers address pictures by their position in the list.
std::vector<int> ParseIdList(std::string_view text) {
  std::vector<int> ids;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    // Without a further comma the position is npos, and substr then takes the whole rest as the
    // last item.
    std::string_view item = text.substr(0, comma);
    if (item.find_first_not_of(" \t") != std::string_view::npos) ids.push_back(AtoiClamped(item));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ids;
}

// An empty list becomes an empty text, which ParseIdList reads back as an empty list.
std::string FormatIdList(const std::vector<int>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  return out;
}

}  // namespace pel

namespace {

// An empty query field places no condition, and a customer whose own field is empty passes as
// well. Otherwise the query may stand anywhere in the candidate, ignoring ASCII case: "li" finds
// "Alice".
bool MatchField(const std::string& query, const std::string& candidate) {
  if (query.empty() || query == candidate || candidate.empty()) return true;
  return pel::AsciiLower(candidate).find(pel::AsciiLower(query)) != std::string::npos;
}

// Load reads these columns by position, 0 to 12, so a change of order here must be made there too.
const char kSelectCustomers[] =
    "SELECT [NameID], [SymbolID], [Name], [ShortCut], [Gender], [FaceType], [QQ], [Birthday], [CreateTime], "
    "[Tel], [MobileTel], [PIC], [HistoryPIC] FROM [CustomerInfor] ORDER BY [NameID]";
const char kDeleteCustomer[] = "DELETE FROM [CustomerInfor] WHERE [NameID]=?";
// SymbolID starts as 0 because the new NameID is not known until the row exists; kSetSymbolId then
// copies it over in the same transaction.
const char kInsertCustomer[] =
    "INSERT INTO [CustomerInfor]([SymbolID], [Name], [ShortCut], [Gender], [FaceType], [QQ], [Birthday], "
    "[CreateTime], [Tel], [MobileTel], [PIC], [HistoryPIC]) VALUES(0,?,?,?,?,?,?,?,?,?,?,?)";
// The eleven plain parameters number themselves 1 to 11 in BindRecord's order, and ?12 supplies
// both SymbolID and NameID. SymbolID therefore stands at the end of the column list here.
const char kInsertCustomerWithId[] =
    "INSERT INTO [CustomerInfor]([Name], [ShortCut], [Gender], [FaceType], [QQ], [Birthday], [CreateTime], "
    "[Tel], [MobileTel], [PIC], [HistoryPIC], [SymbolID], [NameID]) VALUES(?,?,?,?,?,?,?,?,?,?,?,?12,?12)";
const char kSetSymbolId[] = "UPDATE [CustomerInfor] SET [SymbolID]=[NameID] WHERE [NameID]=?";
const char kUpdateCustomer[] =
    "UPDATE [CustomerInfor] SET [SymbolID]=[NameID], [Name]=?, [ShortCut]=?, [Gender]=?, [FaceType]=?, [QQ]=?, "
    "[Birthday]=?, [CreateTime]=?, [Tel]=?, [MobileTel]=?, [PIC]=?, [HistoryPIC]=? WHERE [NameID]=?12";
const char kSelectPic[] = "SELECT [PIC] FROM [CustomerInfor] WHERE [NameID]=?";
const char kSelectHistoryPic[] = "SELECT [HistoryPIC] FROM [CustomerInfor] WHERE [NameID]=?";
// Both list updates take the text as parameter 1 and the NameID as parameter 2, which lets
// WriteList choose either one.
const char kUpdatePic[] = "UPDATE [CustomerInfor] SET [PIC]=?, [SymbolID]=[NameID] WHERE [NameID]=?";
const char kUpdateHistoryPic[] = "UPDATE [CustomerInfor] SET [HistoryPIC]=?, [SymbolID]=[NameID] WHERE [NameID]=?";

// An invalid date is stored as NULL and not as an empty text.
void BindDate(pel::db::Stmt& s, int index, const pel::StoreDateTime& d) {
  if (d.valid)
    s.bind(index, std::string_view(d.ToText()));
  else
    s.bindNull(index);
}

// Binds the eleven record columns as parameters 1..11 (the statements' order).
void BindRecord(pel::db::Stmt& s, const CustomerInfor& c) {
  s.bind(1, std::string_view(c.Name)).bind(2, std::string_view(c.ShortCut)).bind(3, c.Gender).bind(4, c.FaceType);
  s.bind(5, std::string_view(c.QQ));
  BindDate(s, 6, c.Birthday);
  BindDate(s, 7, c.CreateTime);
  s.bind(8, std::string_view(c.Tel)).bind(9, std::string_view(c.MobileTel));
  s.bind(10, std::string_view(c.PIC)).bind(11, std::string_view(c.HistoryPIC));
}

// The id list of a customer as the file holds it; false when there is no such customer.
bool ReadList(pel::db::Connection& db, int nameId, pel::PictureList list, std::vector<int>& ids) {
  // Reads the row and not the snapshot, inside the caller's transaction, so a list that has
  // changed since the last load is edited in its current state and not overwritten with an old
  // one.
  pel::db::Stmt s = db.query(list == pel::PictureList::Customer ? kSelectPic : kSelectHistoryPic);
  s.bind(1, nameId);
  if (!s.step()) return false;
  ids = pel::ParseIdList(s.columnText(0));
  return true;
}

// Does not check whether a row was changed; callers have just found the customer with ReadList in
// the same transaction.
void WriteList(pel::db::Connection& db, int nameId, pel::PictureList list, const std::vector<int>& ids) {
  db.query(list == pel::PictureList::Customer ? kUpdatePic : kUpdateHistoryPic)
      .bind(1, std::string_view(pel::FormatIdList(ids)))
      .bind(2, nameId)
      .run();
}

}  // namespace

// This object is the query and c the customer under test. All three fields must match, so an
// entirely blank query accepts every customer, while a null c matches nothing.
bool CustomerInfor::IsValid(const CustomerInfor* c) const {
  return c && MatchField(Name, c->Name) && MatchField(QQ, c->QQ) && MatchField(ShortCut, c->ShortCut);
}

// ---------------------------------------------------------------- CCustomerStoreNameSet

struct CCustomerStoreNameSet::IdLists {
  // A once_flag cannot be reset, so a changed record gets a whole new IdLists instead of having
  // this one cleared.
  std::once_flag parsed;
  std::vector<int> customer, history;
};

CCustomerStoreNameSet::CCustomerStoreNameSet(CCustomerStore* store)
    : m_link(store ? store->Link() : nullptr), m_ids(std::make_shared<IdLists>()) {}

// The caller may change PIC or HistoryPIC through the reference, so the parsed lists are dropped
// in advance. Once a list has been read again, later edits through an old reference go unnoticed;
// call this again before editing.
CustomerInfor& CCustomerStoreNameSet::GetCustomerInfor() {
  m_ids = std::make_shared<IdLists>();
  return m_Info;
}

void CCustomerStoreNameSet::SetCustomerInfor(const CustomerInfor& info) {
  m_Info = info;
  m_ids = std::make_shared<IdLists>();
}

// Parses both lists on first use, and call_once lets concurrent readers share that one parse. The
// returned reference belongs to the current IdLists and ends with it when the record is replaced.
const std::vector<int>& CCustomerStoreNameSet::Ids(pel::PictureList list) const {
  std::call_once(m_ids->parsed, [this] {
    m_ids->customer = pel::ParseIdList(m_Info.PIC);
    m_ids->history = pel::ParseIdList(m_Info.HistoryPIC);
  });
  return list == pel::PictureList::Customer ? m_ids->customer : m_ids->history;
}

CCustomerStoreNameSet::~CCustomerStoreNameSet() = default;

bool CCustomerStoreNameSet::Delete() const {
  if (!m_link) return false;
  // The shared lock keeps the store from being destroyed during the call, because the destructors
  // take the same mutex exclusively. The store pointer has to be tested after locking, since it
  // may have become null before.
  std::shared_lock lock(m_link->mutex);
  if (!m_link->store) return false;
  m_link->store->DeleteSymbol(*this);
  return true;
}

std::string CCustomerStoreNameSet::GetLibName() const {
  if (!m_link) return {};
  std::shared_lock lock(m_link->mutex);
  return m_link->store ? m_link->store->GetName() : std::string();
}

std::vector<int> CCustomerStoreNameSet::GetCustomerImageIds() const { return Ids(pel::PictureList::Customer); }
std::vector<int> CCustomerStoreNameSet::GetHistoryImageIds() const { return Ids(pel::PictureList::History); }
int CCustomerStoreNameSet::GetCustomerImageNum() const {
  return static_cast<int>(Ids(pel::PictureList::Customer).size());
}
int CCustomerStoreNameSet::GetHistoryImageNum() const { return static_cast<int>(Ids(pel::PictureList::History).size()); }

bool CCustomerStoreNameSet::GetImage(CxImage& image, int id) const {
  pel::IPictureCodec* codec = pel::pictureCodec();
  if (id == -1 || !codec || !m_link) return false;
  std::unique_ptr<CStream> stream;
  {
    std::shared_lock lock(m_link->mutex);
    if (!m_link->store) return false;
    try {
      stream = m_link->store->GetStream(id);
    } catch (const pel::StoreError&) {
      return false;
    }
  }
  if (!stream || pel::IsPictureAbsent(static_cast<std::size_t>(stream->GetLength()))) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->GetLength()));
  // A short read counts as failure, so the decoder is not given a truncated JPEG.
  if (stream->Read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) return false;
  return codec->DecodeJpeg(bytes.data(), bytes.size(), image);
}

// index is a position in the customer's list, not a picture id; out of range gives false.
bool CCustomerStoreNameSet::GetListImage(CxImage& image, pel::PictureList list, int index) const {
  const std::vector<int>& ids = Ids(list);
  if (index < 0 || index >= static_cast<int>(ids.size())) return false;
  return GetImage(image, ids[static_cast<std::size_t>(index)]);
}

bool CCustomerStoreNameSet::GetCustomerImage(CxImage& image, int index) const {
  return GetListImage(image, pel::PictureList::Customer, index);
}
bool CCustomerStoreNameSet::GetHistoryImage(CxImage& image, int index) const {
  return GetListImage(image, pel::PictureList::History, index);
}

bool CCustomerStoreNameSet::AddListImage(const CxImage& image, pel::PictureList list) const {
  pel::IPictureCodec* codec = pel::pictureCodec();
  if (!codec || !m_link || codec->GetType(image) == pel::kImageTypeGif) return false;
  std::vector<std::uint8_t> jpeg;
  // Encoding is done before the lock is taken, so the slow work does not hold up a store that is
  // being destroyed.
  if (!codec->EncodeJpeg(image, jpeg) || jpeg.empty()) return false;
  std::shared_lock lock(m_link->mutex);
  if (!m_link->store) return false;
  try {
    return m_link->store->AddPictureToList(m_NameID, list, jpeg) != -1;
  } catch (const pel::StoreError& e) {
    // The exception stops here: callers see false and find the reason through the store's
    // GetLastError.
    m_link->store->SetLastError(e.what());
    return false;
  }
}

bool CCustomerStoreNameSet::AddCustomerImage(const CxImage& image) const {
  return AddListImage(image, pel::PictureList::Customer);
}
bool CCustomerStoreNameSet::AddHistoryImage(const CxImage& image) const {
  return AddListImage(image, pel::PictureList::History);
}

bool CCustomerStoreNameSet::DelListImage(pel::PictureList list, int index) const {
  if (!m_link) return false;
  std::shared_lock lock(m_link->mutex);
  if (!m_link->store) return false;
  try {
    return m_link->store->DelPictureFromList(m_NameID, list, index);
  } catch (const pel::StoreError& e) {
    m_link->store->SetLastError(e.what());
    return false;
  }
}

bool CCustomerStoreNameSet::DelCustomerImage(int index) const {
  return DelListImage(pel::PictureList::Customer, index);
}
bool CCustomerStoreNameSet::DelHistoryImage(int index) const { return DelListImage(pel::PictureList::History, index); }

// ---------------------------------------------------------------- CCustomerStore

CCustomerStore::CCustomerStore()
    : m_link(std::make_shared<pel::CustomerStoreLink>()), m_state(std::make_shared<pel::CustomerSnapshot>()) {
  m_link->store = this;
}

CCustomerStore::~CCustomerStore() {
  // Waits until handle calls that hold the shared lock have returned; later calls find a null
  // store and fail quietly.
  std::unique_lock lock(m_link->mutex);
  m_link->store = nullptr;
}

std::string CCustomerStore::GetName() const { return m_state.Name(); }

std::string CCustomerStore::GetLastError() const { return m_state.LastError(); }

void CCustomerStore::SetLastError(const std::string& error) { m_state.SetLastError(error); }

void CCustomerStore::SetName(const std::string& name) { m_state.SetName(name); }

std::shared_ptr<const pel::CustomerSnapshot> CCustomerStore::GetSnapshot() const {
  return m_state.GetSnapshot();
}

void CCustomerStore::SetSnapshot(std::shared_ptr<const pel::CustomerSnapshot> snapshot) {
  m_state.SetSnapshot(std::move(snapshot));
}

// The local pointer keeps this snapshot alive even if a reload swaps in another during the loop.
// Matches are appended; result is not cleared first.
void CCustomerStore::Find(const CustomerInfor& query, std::vector<pel::CustomerSetPtr>& result) const {
  auto snapshot = GetSnapshot();
  for (const auto& [id, set] : *snapshot)
    if (query.IsValid(&set->GetCustomerInfor())) result.push_back(set);
}

pel::CustomerSetPtr CCustomerStore::Extract(const std::string&) const { return nullptr; }

// Compares object identity as well as the id. Each reload creates new handles, so one from before
// the reload no longer counts as existing, even if its customer is still there.
bool CCustomerStore::DoesExist(const CCustomerStoreNameSet* set) const {
  if (!set) return false;
  auto snapshot = GetSnapshot();
  auto it = snapshot->find(set->GetNameID());
  return it != snapshot->end() && it->second.get() == set;
}

// ---------------------------------------------------------------- CCustomerStoreDB

CCustomerStoreDB::CCustomerStoreDB() = default;

CCustomerStoreDB::~CCustomerStoreDB() {
  {
    // Detached here and not only in the base destructor, which would run after the database is
    // closed and this class's overrides are gone. From here on no handle can call in.
    std::unique_lock lock(Link()->mutex);
    Link()->store = nullptr;
  }
  Close();
}

// Callers hold m_dbMutex and call this first, so that a closed database throws before they use
// m_db directly in the same scope.
pel::db::Connection& CCustomerStoreDB::Db() {
  if (!m_db) throw pel::StoreError("The customer database is not open.");
  return *m_db;
}

bool CCustomerStoreDB::Attach(const std::string& path) {
  // Set before opening, so that the error report has the name and ReRead can try the same path
  // again after a failure. The name excludes ".mdb".
  SetName(path);
  std::string error;
  if (!OpenFile(path + ".mdb", [] { return true; }, error)) {
    ReportOpenError(GetName(), error);
    return false;
  }
  return Load();
}

// When the database is not open, the old snapshot stays. When it is open but an error was noted,
// the rows collected so far still replace the snapshot, the error is reported and the result is
// false.
bool CCustomerStoreDB::Load() {
  auto snapshot = std::make_shared<pel::CustomerSnapshot>();
  std::string error;
  const bool open = ReadOpen(
      [&](pel::db::Connection& db) {
        pel::db::Stmt s = db.query(kSelectCustomers);
        while (s.step()) {
          auto set = std::make_shared<CCustomerStoreNameSet>();
          // Set by hand because the handle is created without a store; without the link its image
          // and delete calls would all fail.
          set->m_link = Link();
          set->m_NameID = s.columnInt(0);
          set->m_SymbolID = s.columnInt(1);
          CustomerInfor& c = set->m_Info;
          c.Name = s.columnText(2);
          c.ShortCut = s.columnText(3);
          c.Gender = s.columnInt(4);
          c.FaceType = s.columnInt(5);
          c.QQ = s.columnText(6);
          c.Birthday = pel::StoreDateTime::FromText(s.columnText(7));
          c.CreateTime = pel::StoreDateTime::FromText(s.columnText(8));
          c.Tel = s.columnText(9);
          c.MobileTel = s.columnText(10);
          c.PIC = s.columnText(11);
          c.HistoryPIC = s.columnText(12);
          (*snapshot)[set->m_NameID] = std::move(set);
        }
      },
      error);
  if (!open) return false;
  SetSnapshot(std::move(snapshot));
  if (!error.empty()) ReportOpenError(GetName(), error);
  return error.empty();
}

// With no open database this becomes a new attempt to attach under the stored name.
void CCustomerStoreDB::ReRead() {
  if (IsOpen())
    Load();
  else
    Attach(GetName());
}

std::unique_ptr<CStream> CCustomerStoreDB::GetStream(int id) {
  if (id == -1) return nullptr;
  std::lock_guard lock(m_dbMutex);
  if (!m_db) return nullptr;
  return std::make_unique<CStreamImageDb>(*m_db, 1, id);
}

void CCustomerStoreDB::DeleteSymbol(const CCustomerStoreNameSet& set) {
  {
    std::lock_guard lock(m_dbMutex);
    pel::db::Transaction t(Db());
    m_db->query(kDeleteCustomer).bind(1, set.m_NameID).run();
    t.commit();
  }
  ReRead();
}

// id goes in as the stream's id and comes back as the id the stream reports after Flush. It is
// assigned after the commit, so a failure leaves the caller's value alone. No reload follows, as
// no customer record changes.
bool CCustomerStoreDB::Store(int& id, const BYTE* data, int length) {
  if (!data || length <= 0) return false;
  std::lock_guard lock(m_dbMutex);
  pel::db::Transaction t(Db());
  CStreamImageDb s(*m_db, 0, id);
  s.Write(data, length);
  s.Flush();
  t.commit();
  id = s.GetSymbolID();
  return true;
}

void CCustomerStoreDB::Store(CCustomerStoreNameSet& set) {
  int nameId = set.m_NameID;
  {
    std::lock_guard lock(m_dbMutex);
    pel::db::Transaction t(Db());
    // A SymbolID of -1 marks a customer that has not been stored yet; any other value takes the
    // update path.
    if (set.m_SymbolID == -1) {
      pel::db::Stmt s = m_db->query(kInsertCustomer);
      BindRecord(s, set.m_Info);
      s.run();
      nameId = static_cast<int>(m_db->lastInsertRowid());
      m_db->query(kSetSymbolId).bind(1, nameId).run();
    } else {
      // Updated in place under the same [NameID]: never deleted first, so a
      // failure cannot lose the customer.
      m_db->query(pel::kDeleteAttributes).bind(1, nameId).run();
      pel::db::Stmt s = m_db->query(kUpdateCustomer);
      BindRecord(s, set.m_Info);
      s.bind(12, nameId).run();
      // Must follow the update directly, since changes() reports on the latest modifying
      // statement.
      if (m_db->changes() == 0) {
        // The row is gone (deleted meanwhile): it comes back under its own NameID.
        pel::db::Stmt ins = m_db->query(kInsertCustomerWithId);
        BindRecord(ins, set.m_Info);
        ins.bind(12, nameId).run();
      }
    }
    m_db->query(pel::kDeleteAttributes).bind(1, nameId).run();
    t.commit();
  }
  // The handle takes its new ids only after the commit. If an insert throws, it keeps SymbolID -1
  // and can be stored again as a new customer.
  set.m_NameID = nameId;
  set.m_SymbolID = nameId;
  set.m_link = Link();
  ReRead();
}

// Picture and list entry share one transaction, so neither is kept without the other. The result
// is the new picture's id, or -1 when the data is empty, the id is -1 or the customer is gone.
int CCustomerStoreDB::AddPictureToList(int nameId, pel::PictureList list, const std::vector<std::uint8_t>& jpeg) {
  if (jpeg.empty() || nameId == -1) return -1;
  int id = -1;
  {
    std::lock_guard lock(m_dbMutex);
    pel::db::Transaction t(Db());
    std::vector<int> ids;
    if (!ReadList(*m_db, nameId, list, ids)) return -1;  // rolled back; nothing stored
    CStreamImageDb s(*m_db, 0, -1);
    s.Write(jpeg.data(), static_cast<int>(jpeg.size()));
    s.Flush();
    id = s.GetSymbolID();
    ids.push_back(id);
    WriteList(*m_db, nameId, list, ids);
    t.commit();
  }
  ReRead();
  return id;
}

// Takes only the id out of the list; the stored picture itself is not touched.
bool CCustomerStoreDB::DelPictureFromList(int nameId, pel::PictureList list, int index) {
  {
    std::lock_guard lock(m_dbMutex);
    pel::db::Transaction t(Db());
    std::vector<int> ids;
    if (!ReadList(*m_db, nameId, list, ids)) return false;
    // Checked against the list just read from the file, which may be shorter than the one the
    // caller's handle holds. Returning here leaves the transaction uncommitted.
    if (index < 0 || index >= static_cast<int>(ids.size())) return false;
    ids.erase(ids.begin() + index);
    WriteList(*m_db, nameId, list, ids);
    t.commit();
  }
  ReRead();
  return true;
}

// Adds the same extension as Attach, so both take the same path; the new database is not opened
// here.
bool CCustomerStoreDB::Create(const std::string& path) { return pel::CreateEmptyCustomerDb(path + ".mdb"); }
