#pragma once
// The hair-library store: every hairstyle of the file "internal.mdb", held in
// memory as immutable snapshots keyed by SymbolID, with read streams over the
// pictures and the write operations.
//
// Every write operation is one transaction (BEGIN IMMEDIATE ... COMMIT): all of
// it lands or none of it does. On a database error it rolls back and throws
// pel::StoreError; the records in memory are rebuilt only after a commit, so
// they always show what the file holds. A reread builds a new snapshot and never
// frees one that a reader still holds.
#include "store/StoreConnection.h"
#include "store/StoreError.h"
#include "store/StoreState.h"
#include "store/SymbolInfo.h"

#include "base/WinTypes.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLibaryExt;
class CxImage;

namespace pel {
namespace db {
class Connection;
}
class CPictureReader;
class IListTarget;
using LibrarySetPtr = std::shared_ptr<const CLibraryStoreNameSet>;
// Hairstyles in ascending SymbolID order.
using LibrarySnapshot = std::map<int, LibrarySetPtr>;

// The pictures of one hairstyle stored together. Null data (or 0 bytes) for the
// side, back and small pictures leaves them absent.
struct HairstylePictures {
  const BYTE* main = nullptr;  // picture file bytes, any image type
  int mainLength = 0;
  const BYTE* small = nullptr;  // 80-pixel thumbnail
  int smallLength = 0;
  const BYTE* side = nullptr;
  int sideLength = 0;
  const BYTE* back = nullptr;
  int backLength = 0;
};
}  // namespace pel

class CLibraryStore {
public:
  CLibraryStore();
  virtual ~CLibraryStore();
  CLibraryStore(const CLibraryStore&) = delete;
  CLibraryStore& operator=(const CLibraryStore&) = delete;

  // "Library" after construction, then the attached path (without extension).
  std::string GetName() const;

  // The current snapshot; it stays valid for as long as the caller holds it.
  std::shared_ptr<const pel::LibrarySnapshot> GetSnapshot() const;
  // Appends, in ascending SymbolID order, each set once for every one of its
  // records that filter accepts. result is not emptied first.
  void Find(const CSymbolInfo& filter, std::vector<pel::LibrarySetPtr>& result) const;
  // Name search: for every record whose name or description, ASCII letters
  // lower-cased, contains text (taken as it is), list receives the item
  // "name - description" with the record's NameID as item data.
  void Find(const std::string& text, pel::IListTarget& list) const;
  // Is set one of the sets of the current snapshot.
  bool DoesExist(const CLibraryStoreNameSet* set) const;
  // The first set, in ascending SymbolID order, with a record whose name equals
  // name with ASCII letters compared without case; null when none.
  pel::LibrarySetPtr Extract(const std::string& name) const;

  // Writes every hairstyle to the file path as XML (the element LIBRARY, one
  // SYMBOL per hairstyle holding the set's form), with the main, side, back and
  // small pictures UU-encoded (DATA, DATALEFT, DATABACK, DATASMALL) unless
  // withPictures is 0. The file is written whole or not at all. Throws
  // pel::StoreError when the file cannot be written or a picture not read.
  virtual void SaveXML(const std::string& path, int withPictures = 1);
  // Adds the hairstyles of such a file as new hairstyles. The whole file is
  // read before anything is stored; a malformed file throws pel::StoreError
  // with the parser's text and stores nothing. Returns the number added; the
  // base store adds nothing.
  virtual int LoadXML(const std::string& path);
  // Pictures of a symbol file; the stores here keep none.
  virtual bool LoadSymbol(CLibaryExt*, CLibraryStoreNameSet*, std::list<CxImage*>&) { return false; }

  virtual void ReRead() = 0;
  // Read streams over a stored set's pictures; null for SymbolID -1 or when the
  // store is not open. Throws StoreError when the file cannot be read.
  std::unique_ptr<CStream> GetMethodArchive(const CLibraryStoreNameSet& set);
  std::unique_ptr<CStream> GetMethodLeft(const CLibraryStoreNameSet& set);
  std::unique_ptr<CStream> GetMethodBack(const CLibraryStoreNameSet& set);
  std::unique_ptr<CStream> GetMethodSmall(const CLibraryStoreNameSet& set);
  virtual std::unique_ptr<CStream> OpenPictureStream(int symbolId, pel::PictureColumn column) = 0;

  virtual bool Attach(const std::string& path) = 0;
  virtual bool MustUpgrade() { return false; }
  virtual bool Upgrade(CLibraryStore*) { return false; }
  virtual void DeleteSymbol(const CLibraryStoreNameSet& set) = 0;
  virtual bool Store(CLibraryStoreNameSet& set, const BYTE* data, int length) = 0;
  virtual bool StoreLeft(const CLibraryStoreNameSet& set, const BYTE* data, int length) = 0;
  virtual bool StoreBack(const CLibraryStoreNameSet& set, const BYTE* data, int length) = 0;
  virtual bool StoreSmall(const CLibraryStoreNameSet& set, const BYTE* data, int length) = 0;
  virtual void OnIdle() {}
  virtual bool Create(const std::string& path) = 0;

  // The link that sets of this store hold (see StoreLink.h).
  const std::shared_ptr<pel::LibraryStoreLink>& Link() const { return m_link; }

protected:
  void SetName(const std::string& name);
  void SetSnapshot(std::shared_ptr<const pel::LibrarySnapshot> snapshot);

private:
  std::shared_ptr<pel::LibraryStoreLink> m_link;
  pel::StoreState<pel::LibrarySnapshot> m_state;
};

class CLibraryDb : public CLibraryStore, public pel::StoreConnection {
public:
  CLibraryDb();
  ~CLibraryDb() override;

  // Opens path + ".mdb" and reads every hairstyle. A missing file leaves the
  // store empty and shows nothing; a file that cannot be opened or read shows
  // "Cannot open library <path>.\r\n<error>" and keeps what was read. True when
  // the file was read whole. An import source is attached read-only: nothing
  // can be written to it, its permissions are never changed, and every query
  // on it is bounded (pel::db::Connection::limitWork).
  bool Attach(const std::string& path) override;
  bool AttachReadOnly(const std::string& path);

  // Reads the table [Name] again into a new snapshot.
  void ReRead() override;

  // Stores a hairstyle with its main picture (the declaration is put before it).
  // A stored set loses its old records and picture row, side, back and small
  // pictures included; the set gets its new SymbolID. False, with nothing
  // written, for empty data.
  bool Store(CLibraryStoreNameSet& set, const BYTE* data, int length) override;
  // Stores a hairstyle and all its pictures in one transaction; reread false
  // leaves the snapshot for one ReRead at the end of an import.
  bool StoreHairstyle(CLibraryStoreNameSet& set, const pel::HairstylePictures& pictures, bool reread = true);
  // Several new hairstyles in one transaction: all of them land or none (a
  // hairstyle is never stored in part). Each set receives its SymbolID. The
  // number stored: the batch's size, or 0 when one of them lacks a main
  // picture or records (then nothing is written).
  struct HairstyleToStore {
    CLibraryStoreNameSet* set = nullptr;
    pel::HairstylePictures pictures;
  };
  int StoreHairstyles(std::vector<HairstyleToStore>& batch, bool reread = true);
  // New hairstyles as next() hands them out, one at a time (false: no more),
  // all in one transaction: every one of them lands or none does. One without
  // a main picture or records is skipped; the sets are not changed. Whatever
  // next() or the database throws rolls the whole back and reaches the caller.
  // The snapshot is not reread. Returns the number stored.
  int StoreHairstylesTogether(const std::function<bool(HairstyleToStore&)>& next);
  // Replace the side, back or small picture of a stored set. False, with
  // nothing written, for a set not stored (SymbolID -1) or empty data.
  bool StoreLeft(const CLibraryStoreNameSet& set, const BYTE* data, int length) override;
  bool StoreBack(const CLibraryStoreNameSet& set, const BYTE* data, int length) override;
  bool StoreSmall(const CLibraryStoreNameSet& set, const BYTE* data, int length) override;
  // Deletes the hairstyle's [Name] rows, their [Attribute] rows and its [Symbol] row.
  void DeleteSymbol(const CLibraryStoreNameSet& set) override;
  int LoadXML(const std::string& path) override;
  // True when the file is attached read-only (an import source, or a file
  // that could not be made writable): every write then throws pel::StoreError.
  bool IsReadOnly() const;

  std::unique_ptr<CStream> OpenPictureStream(int symbolId, pel::PictureColumn column) override;

  // Creates an empty hair library at path + ".mdb" (never over an existing file).
  bool Create(const std::string& path) override;

protected:
  void DeleteSymbol(int symbolId);

private:
  // Writes one hairstyle inside the caller's transaction (m_dbMutex held); returns its new SymbolID.
  int WriteHairstyle(const CLibraryStoreNameSet& set, const pel::HairstylePictures& pictures);
  bool AttachFile(const std::string& path, bool readOnly);
  bool Load();
  bool StorePicture(const CLibraryStoreNameSet& set, pel::PictureColumn column, const BYTE* data, int length);
  // The open connection for a write; throws when the store is closed or read-only.
  // Call with m_dbMutex held.
  pel::db::Connection& Writable();
};
