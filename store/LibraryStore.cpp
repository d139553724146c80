/*
 * Serves a hair library from an in-memory snapshot of hairstyles keyed by SymbolID and writes
 * changes to its SQLite file. Searches in CLibraryStore work on the snapshot alone; CLibraryDb
 * builds it in Load from the [Name] table, while picture bytes are fetched through streams on
 * request. Writes run in one transaction under m_dbMutex, and a later ReRead replaces the whole
 * snapshot, so sets handed out earlier are no longer the current ones. Sets reach their store
 * through a shared link, which is emptied when the store is destroyed.
 */
#include "store/LibraryStore.h"

#include "store/DbFiles.h"
#include "framework/Prompt.h"
#include "store/Sqlite.h"
#include "store/StoreLink.h"
#include "store/Stream.h"
#include "store/ListTarget.h"
#include "store/Xml.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Load reads these columns by position, 0 to 13, so a change of order here must be made there too.
// The [Name] column holds the image type as a number. The sort order fixes the order of the
// records within each set.
const char kSelectNames[] =
    "SELECT [NameID], [Name], [SymbolID], [Description], [HairGender], [HairType], [HairLength], [Direction], "
    "[OtherText1], [OtherText2], [OtherText3], [HairSize], [HairUse], [ProcessFile] FROM [Name] ORDER BY [NameID]";
const char kSelectNameIds[] = "SELECT [NameID] FROM [Name] WHERE [SymbolID]=?";
const char kDeleteName[] = "DELETE FROM [Name] WHERE [NameID]=?";
const char kDeleteSymbol[] = "DELETE FROM [Symbol] WHERE [SymbolID]=?";
// [NameID] is left out, so SQLite assigns it and WriteHairstyle asks for it afterwards. The
// thirteen parameters are bound there in this column order.
const char kInsertName[] =
    "INSERT INTO [Name]([Name], [SymbolID], [Description], [HairGender], [HairType], [HairLength], [Direction], "
    "[OtherText1], [OtherText2], [OtherText3], [HairSize], [HairUse], [ProcessFile]) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Deletes the [Name] rows of a hairstyle and their [Attribute] rows.
void DeleteNameRows(pel::db::Connection& db, int symbolId) {
  // The ids are gathered first, so the query is finished before the rows it walks are deleted.
  // They are also the sole way from a hairstyle to its [Attribute] rows, which carry no SymbolID
  // in the delete statement.
  std::vector<int> nameIds;
  {
    pel::db::Stmt s = db.query(kSelectNameIds);
    s.bind(1, symbolId);
    while (s.step()) nameIds.push_back(s.columnInt(0));
  }
  for (int id : nameIds) {
    db.query(pel::kDeleteAttributes).bind(1, id).run();
    db.query(kDeleteName).bind(1, id).run();
  }
}

bool HasBytes(const BYTE* data, int length) { return data && length > 0; }

}  // namespace

// ---------------------------------------------------------------- CLibraryStore

CLibraryStore::CLibraryStore()
    : m_link(std::make_shared<pel::LibraryStoreLink>()), m_state(std::make_shared<pel::LibrarySnapshot>()) {
  m_link->store = this;
}

CLibraryStore::~CLibraryStore() {
  // Waits for whoever holds the link's mutex. Sets may keep the link alive longer than the store,
  // and null tells them that it is gone.
  std::unique_lock lock(m_link->mutex);
  m_link->store = nullptr;
}

std::string CLibraryStore::GetName() const { return m_state.Name(); }

void CLibraryStore::SetName(const std::string& name) { m_state.SetName(name); }

std::shared_ptr<const pel::LibrarySnapshot> CLibraryStore::GetSnapshot() const {
  return m_state.GetSnapshot();
}

void CLibraryStore::SetSnapshot(std::shared_ptr<const pel::LibrarySnapshot> snapshot) {
  m_state.SetSnapshot(std::move(snapshot));
}

// Adds a set once per matching record: a hairstyle with two matching records appears twice. The
// local snapshot pointer keeps the map alive even if SetSnapshot swaps in another during the walk.
void CLibraryStore::Find(const CSymbolInfo& filter, std::vector<pel::LibrarySetPtr>& result) const {
  auto snapshot = GetSnapshot();
  for (const auto& [id, set] : *snapshot)
    for (const CLibraryStoreSymbol& r : set->Records())
      if (filter.IsValid(&r.Info)) result.push_back(set);
}

// The record's texts are lowered but text is not, so the caller must pass it in lower case: "bob"
// finds "Bob", "Bob" does not. An empty text matches each record. The item data is the NameID of
// the record, not the SymbolID.
void CLibraryStore::Find(const std::string& text, pel::IListTarget& list) const {
  auto snapshot = GetSnapshot();
  for (const auto& [id, set] : *snapshot)
    for (const CLibraryStoreSymbol& r : set->Records())
      if (pel::AsciiLower(r.Name).find(text) != std::string::npos ||
          pel::AsciiLower(r.Description).find(text) != std::string::npos)
        list.AddString(r.Name + " - " + r.Description, r.NameID);
}

pel::LibrarySetPtr CLibraryStore::Extract(const std::string& name) const {
  const std::string wanted = pel::AsciiLower(name);
  auto snapshot = GetSnapshot();
  for (const auto& [id, set] : *snapshot)
    for (const CLibraryStoreSymbol& r : set->Records())
      if (pel::AsciiLower(r.Name) == wanted) return set;
  return nullptr;
}

// Compares the object, not just the id. Load builds new sets, so one from before a re-read is
// refused although its SymbolID is still in the library.
bool CLibraryStore::DoesExist(const CLibraryStoreNameSet* set) const {
  if (!set) return false;
  auto snapshot = GetSnapshot();
  auto it = snapshot->find(set->GetSymbolID());
  return it != snapshot->end() && it->second.get() == set;
}

std::unique_ptr<CStream> CLibraryStore::GetMethodArchive(const CLibraryStoreNameSet& set) {
  return OpenPictureStream(set.GetSymbolID(), pel::PictureColumn::Main);
}
std::unique_ptr<CStream> CLibraryStore::GetMethodLeft(const CLibraryStoreNameSet& set) {
  return OpenPictureStream(set.GetSymbolID(), pel::PictureColumn::Left);
}
std::unique_ptr<CStream> CLibraryStore::GetMethodBack(const CLibraryStoreNameSet& set) {
  return OpenPictureStream(set.GetSymbolID(), pel::PictureColumn::Back);
}
std::unique_ptr<CStream> CLibraryStore::GetMethodSmall(const CLibraryStoreNameSet& set) {
  return OpenPictureStream(set.GetSymbolID(), pel::PictureColumn::Small);
}

// ---------------------------------------------------------------- CLibraryDb

CLibraryDb::CLibraryDb() = default;

CLibraryDb::~CLibraryDb() {
  // Readers reach this store through the link; empty it before the connection closes.
  {
    // Leaving this to the base destructor would be too late, because the members of this class are
    // destroyed by then. The lock is released before Close.
    std::unique_lock lock(Link()->mutex);
    Link()->store = nullptr;
  }
  Close();
}

bool CLibraryDb::Attach(const std::string& path) { return AttachFile(path, false); }

bool CLibraryDb::AttachReadOnly(const std::string& path) { return AttachFile(path, true); }

namespace {

// Makes file writable for its owner when the current user owns it; true when
// it can be written afterwards.
bool MakeWritable(const std::string& file) {
  // Adds the owner's write bit where it is missing, for example mode 0444 becomes 0644. Just the
  // owner or root may change the mode, so other users skip the attempt.
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  if (!(st.st_mode & S_IWUSR) && (st.st_uid == geteuid() || geteuid() == 0))
    chmod(file.c_str(), st.st_mode | S_IWUSR);
  // Reads the mode again, since the result of chmod is not looked at. The bit is tested besides
  // access because root can pass access without it.
  if (stat(file.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) && access(file.c_str(), W_OK) == 0;
}

}  // namespace

bool CLibraryDb::IsReadOnly() const {
  std::lock_guard lock(m_dbMutex);
  return m_db && m_db->readOnly();
}

// Call with m_dbMutex held, as the writing methods do. They pass the result straight to the
// Transaction, so a closed or read-only library throws before a transaction begins.
pel::db::Connection& CLibraryDb::Writable() {
  if (!m_db) throw pel::StoreError("The hair library is not open.");
  if (m_db->readOnly())
    throw pel::StoreError("The hair library " + m_db->file() + " is read-only; nothing was changed.");
  return *m_db;
}

// Path comes without extension: "internal" opens "internal.mdb". The name is set even when
// attaching fails, so a later ReRead tries the same file again.
bool CLibraryDb::AttachFile(const std::string& path, bool readOnly) {
  SetName(path);
  const std::string file = path + ".mdb";
  std::error_code ec;
  // With the error code, a failing lookup counts as a missing file instead of throwing. The store
  // is then closed and emptied, so that hairstyles of the former file do not show under the new
  // name.
  if (!IsOpenOn(file) && !std::filesystem::exists(file, ec)) {
    Close();
    SetSnapshot(std::make_shared<pel::LibrarySnapshot>());
    return false;
  }
  std::string error;
  // A file that cannot be made writable is still read, read-only.
  if (!OpenFile(file, [&] { return !readOnly && MakeWritable(file); }, error)) {
    ReportOpenError(GetName(), error);
    return false;
  }
  if (readOnly) {
    // An import source comes from outside: reading it may take only the work
    // its size can need.
    std::lock_guard lock(m_dbMutex);
    if (m_db) m_db->limitWork(pel::db::workLimitFor(file));
  }
  return Load();
}

// Builds a fresh snapshot aside and swaps it in at the end, so readers never see a half-filled one
// under construction. If ReadOpen returns false, the old snapshot stays. If it returns true with
// an error text, the rows read so far are published, the error is reported and the result is
// false.
bool CLibraryDb::Load() {
  auto snapshot = std::make_shared<pel::LibrarySnapshot>();
  std::string error;
  const bool open = ReadOpen(
      [&](pel::db::Connection& db) {
        pel::db::Stmt s = db.query(kSelectNames);
        // Remembers the set of the previous row to save a lookup. For SymbolIDs 5, 5, 7, 5 the map
        // is searched at the first, third and fourth row, and the fourth finds the set of 5 again
        // instead of making a second one.
        CLibraryStoreNameSet* last = nullptr;
        while (s.step()) {
          CLibraryStoreSymbol r;
          r.NameID = s.columnInt(0);
          r.Info.ImageType = s.columnInt(1);
          int symbolId = s.columnInt(2);
          r.Description = s.columnText(3);
          r.Info.HairGender = s.columnInt(4);
          r.Info.HairType = s.columnInt(5);
          r.Info.HairLength = s.columnInt(6);
          r.Info.Direction = s.columnInt(7);
          r.Info.OtherText1 = s.columnText(8);
          r.Info.OtherText2 = s.columnText(9);
          r.Info.OtherText3 = s.columnText(10);
          r.Info.HairSize = s.columnInt(11);
          r.Info.HairUse = s.columnInt(12);
          r.Info.ProcessFile = s.columnText(13);
          // Rows come in [NameID] order; the records of one hairstyle usually follow each other.
          if (!last || last->m_SymbolID != symbolId) {
            auto it = snapshot->find(symbolId);
            if (it == snapshot->end()) {
              auto set = std::make_shared<CLibraryStoreNameSet>();
              set->m_link = Link();
              set->m_SymbolID = symbolId;
              set->PPP = 1;
              it = snapshot->emplace(symbolId, std::move(set)).first;
            }
            // Not yet published: this function is the only owner of the sets it builds.
            last = const_cast<CLibraryStoreNameSet*>(it->second.get());
          }
          last->PushBackRecord(r);
        }
      },
      error);
  if (!open) return false;
  // What was read stays, as it did before; the message goes out without the lock held.
  SetSnapshot(std::move(snapshot));
  if (!error.empty()) ReportOpenError(GetName(), error);
  return error.empty();
}

// GetName returns the path without extension, which is the form Attach takes.
void CLibraryDb::ReRead() {
  if (IsOpen())
    Load();
  else
    Attach(GetName());
}

bool CLibraryDb::Store(CLibraryStoreNameSet& set, const BYTE* data, int length) {
  pel::HairstylePictures p;
  p.main = data;
  p.mainLength = length;
  return StoreHairstyle(set, p);
}

// Needs m_dbMutex held and a transaction open, both supplied by the callers, who also check that
// there is a main picture and a record. A SymbolID of -1 means not stored yet, so there are no old
// rows to delete. The set is left unchanged; the caller gets the new id as the result.
int CLibraryDb::WriteHairstyle(const CLibraryStoreNameSet& set, const pel::HairstylePictures& pictures) {
  int newId = -1;
  int oldId = set.m_SymbolID;
  if (oldId != -1) DeleteNameRows(*m_db, oldId);
  {
    // The main picture goes first because the [Name] rows and the other pictures need its id. The
    // XML declaration is written in front of the picture bytes.
    CStreamDb main(*m_db, 0, oldId);  // deletes the old picture row
    main.Write(pel::kXmlDeclaration, pel::kXmlDeclarationSize);
    main.Write(pictures.main, pictures.mainLength);
    main.Flush();
    newId = main.GetSymbolID();
  }
  for (const CLibraryStoreSymbol& r : set.m_Records) {
    const CSymbolInfo& i = r.Info;
    m_db->query(kInsertName)
        .bind(1, i.ImageType)
        .bind(2, newId)
        .bind(3, std::string_view(r.Description))
        .bind(4, i.HairGender)
        .bind(5, i.HairType)
        .bind(6, i.HairLength)
        .bind(7, i.Direction)
        .bind(8, std::string_view(i.OtherText1))
        .bind(9, std::string_view(i.OtherText2))
        .bind(10, std::string_view(i.OtherText3))
        .bind(11, i.HairSize)
        .bind(12, i.HairUse)
        .bind(13, std::string_view(i.ProcessFile))
        .run();
    // A new record must start without attributes; rows left under a reused NameID would otherwise
    // attach to it.
    m_db->query(pel::kDeleteAttributes).bind(1, m_db->lastInsertRowid()).run();
  }
  const std::pair<pel::PictureColumn, std::pair<const BYTE*, int>> more[] = {
      {pel::PictureColumn::Small, {pictures.small, pictures.smallLength}},
      {pel::PictureColumn::Left, {pictures.side, pictures.sideLength}},
      {pel::PictureColumn::Back, {pictures.back, pictures.backLength}}};
  // These pictures are optional: an empty one is skipped, and the others go to the row of newId.
  for (const auto& [column, bytes] : more) {
    if (!HasBytes(bytes.first, bytes.second)) continue;
    CStreamDbColumn s(*m_db, 0, newId, column);
    s.Write(bytes.first, bytes.second);
    s.Flush();
  }
  return newId;
}

// The batch holds the address of set, so the caller's own object receives the new SymbolID and
// link.
bool CLibraryDb::StoreHairstyle(CLibraryStoreNameSet& set, const pel::HairstylePictures& pictures, bool reread) {
  std::vector<HairstyleToStore> one{{&set, pictures}};
  return StoreHairstyles(one, reread) == 1;
}

// Checks the whole batch before writing: one entry without a set, main picture or record makes a
// batch of three store nothing and return 0. An empty batch also returns 0.
int CLibraryDb::StoreHairstyles(std::vector<HairstyleToStore>& batch, bool reread) {
  for (const HairstyleToStore& h : batch)
    if (!h.set || !HasBytes(h.pictures.main, h.pictures.mainLength) || h.set->m_Records.empty()) return 0;
  std::vector<int> ids;
  {
    std::lock_guard lock(m_dbMutex);
    pel::db::Transaction t(Writable());
    for (const HairstyleToStore& h : batch) ids.push_back(WriteHairstyle(*h.set, h.pictures));
    t.commit();
  }
  // The sets take their new ids after the commit, so an exception while writing leaves them with
  // the old ones.
  for (std::size_t i = 0; i < batch.size(); ++i) {
    batch[i].set->m_SymbolID = ids[i];
    batch[i].set->m_link = Link();
  }
  if (reread && !batch.empty()) ReRead();
  return static_cast<int>(batch.size());
}

// Pulls hairstyles from next until it returns false, so they need not be in memory together. The
// lock and the transaction stay held while next runs. Unlike StoreHairstyles, an unusable entry is
// skipped and not counted, the sets do not get their new ids, and the snapshot is not refreshed,
// so the caller has to call ReRead.
int CLibraryDb::StoreHairstylesTogether(const std::function<bool(HairstyleToStore&)>& next) {
  int stored = 0;
  std::lock_guard lock(m_dbMutex);
  pel::db::Transaction t(Writable());
  // Resetting h keeps pictures of one hairstyle from carrying over to the next.
  for (HairstyleToStore h; next(h); h = {}) {
    if (!h.set || !HasBytes(h.pictures.main, h.pictures.mainLength) || h.set->m_Records.empty()) continue;
    WriteHairstyle(*h.set, h.pictures);
    ++stored;
  }
  t.commit();
  return stored;
}

// Returns false for a set that was never stored or for empty data; a closed or read-only library
// throws instead. The inner block commits and unlocks before ReRead, whose outcome does not change
// the result.
bool CLibraryDb::StorePicture(const CLibraryStoreNameSet& set, pel::PictureColumn column, const BYTE* data,
                              int length) {
  if (set.m_SymbolID == -1 || !HasBytes(data, length)) return false;
  {
    std::lock_guard lock(m_dbMutex);
    pel::db::Transaction t(Writable());
    CStreamDbColumn s(*m_db, 0, set.m_SymbolID, column);
    s.Write(data, length);
    s.Flush();
    t.commit();
  }
  ReRead();
  return true;
}

bool CLibraryDb::StoreLeft(const CLibraryStoreNameSet& set, const BYTE* data, int length) {
  return StorePicture(set, pel::PictureColumn::Left, data, length);
}
bool CLibraryDb::StoreBack(const CLibraryStoreNameSet& set, const BYTE* data, int length) {
  return StorePicture(set, pel::PictureColumn::Back, data, length);
}
bool CLibraryDb::StoreSmall(const CLibraryStoreNameSet& set, const BYTE* data, int length) {
  return StorePicture(set, pel::PictureColumn::Small, data, length);
}

void CLibraryDb::DeleteSymbol(const CLibraryStoreNameSet& set) {
  if (set.m_SymbolID == -1) return;
  DeleteSymbol(set.m_SymbolID);
  ReRead();
}

// Leaves the snapshot as it is, so a caller can delete several hairstyles and call ReRead once.
// The single transaction keeps a [Symbol] row from staying behind without its [Name] rows.
void CLibraryDb::DeleteSymbol(int symbolId) {
  std::lock_guard lock(m_dbMutex);
  pel::db::Transaction t(Writable());
  DeleteNameRows(*m_db, symbolId);
  m_db->query(kDeleteSymbol).bind(1, symbolId).run();
  t.commit();
}

// Gives null for a set that was never stored or a closed library. The lock covers the making of
// the stream, not its later use.
std::unique_ptr<CStream> CLibraryDb::OpenPictureStream(int symbolId, pel::PictureColumn column) {
  if (symbolId == -1) return nullptr;
  std::lock_guard lock(m_dbMutex);
  if (!m_db) return nullptr;
  return std::make_unique<CStreamDbColumn>(*m_db, 1, symbolId, column);
}

// Makes the file but does not open it: Attach with the same path does that. The error text is
// dropped, so the caller learns just success or failure.
bool CLibraryDb::Create(const std::string& path) { return pel::CreateEmptyLibraryDb(path + ".mdb"); }
