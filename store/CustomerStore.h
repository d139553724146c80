#pragma once
// Customer records and the customer store over "Customer.mdb": every customer
// in memory as immutable snapshots keyed by NameID, their pictures as JPEG rows
// of [CustomerSymbol], and each customer's two picture-id lists ([PIC] and
// [HistoryPIC], decimal ids joined by ",").
//
// Every write operation is one transaction; on a database error it rolls back
// and throws pel::StoreError, and the records in memory are rebuilt only after
// a commit. A changed customer is updated in place under the same [NameID].
#include "store/StoreConnection.h"
#include "store/StoreError.h"
#include "store/StoreState.h"

#include "base/WinTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CStream;
class CxImage;
class CCustomerStore;
class CCustomerStoreNameSet;

namespace pel {
namespace db {
class Connection;
}
class CPictureReader;
struct CustomerStoreLink;

// A date and time as the customer table keeps it: text "YYYY-MM-DD HH:MM:SS";
// an invalid (unset) value is stored as NULL. Year 0 is allowed (a birthday
// entered without its year).
struct StoreDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool valid = false;

  static StoreDateTime FromText(std::string_view text);  // invalid unless the text is well formed
  std::string ToText() const;                            // empty when invalid
  bool operator==(const StoreDateTime&) const = default;
};

// Id-list text: numbers separated by commas; empty items are skipped (so ",,"
// loses nothing), an item is read with the C library's decimal conversion.
std::vector<int> ParseIdList(std::string_view text);
// "%d" for the first id and ",%d" for each further one; no length cap.
std::string FormatIdList(const std::vector<int>& ids);

enum class PictureList { Customer, History };  // [PIC], [HistoryPIC]

using CustomerSetPtr = std::shared_ptr<const ::CCustomerStoreNameSet>;
// Customers in ascending NameID order.
using CustomerSnapshot = std::map<int, CustomerSetPtr>;
}  // namespace pel

struct CustomerInfor {
  std::string Reserved1;  // not used by the system
  std::string Name;
  std::string ShortCut;
  int Gender = 0;
  int FaceType = 0;
  std::string QQ;  // messenger account
  pel::StoreDateTime Birthday;
  pel::StoreDateTime CreateTime;
  std::string Reserved2;  // not used by the system
  std::string Tel;
  std::string MobileTel;
  std::string PIC;         // ids of the customer's pictures
  std::string HistoryPIC;  // ids of the customer's history pictures

  // Does candidate match this query: Name, QQ and ShortCut each match when the
  // query's is empty, the candidate's is empty, they are equal, or the
  // candidate's contains the query's with ASCII letters folded.
  bool IsValid(const CustomerInfor* candidate) const;
  bool IsValid(const CustomerInfor& candidate) const { return IsValid(&candidate); }
  bool operator==(const CustomerInfor&) const = default;
};

// One customer. Sets handed out by the store are immutable snapshots; their
// picture operations act on the store under the set's NameID and return false
// when the store is closed.
class CCustomerStoreNameSet {
public:
  explicit CCustomerStoreNameSet(CCustomerStore* store = nullptr);
  CCustomerStoreNameSet(const CCustomerStoreNameSet&) = default;
  CCustomerStoreNameSet& operator=(const CCustomerStoreNameSet&) = default;
  virtual ~CCustomerStoreNameSet();

  // For a change of the record before it is stored (not while another thread reads the set).
  CustomerInfor& GetCustomerInfor();
  const CustomerInfor& GetCustomerInfor() const { return m_Info; }
  void SetCustomerInfor(const CustomerInfor& info);
  int GetSymbolID() const { return m_SymbolID; }
  void SetSymbolID(int id) { m_SymbolID = id; }
  int GetNameID() const { return m_NameID; }
  void SetNameID(int id) { m_NameID = id; }

  // Deletes this customer from its store; false when there is no store.
  bool Delete() const;
  std::string GetLibName() const;

  // The picture ids of the two lists, in order (for a loader thread that reads
  // them through its own CPictureReader). Each list is parsed once.
  std::vector<int> GetCustomerImageIds() const;
  std::vector<int> GetHistoryImageIds() const;
  int GetCustomerImageNum() const;
  int GetHistoryImageNum() const;
  // Decodes the picture whose id stands at index of the list; false for an index
  // outside the list or a picture that cannot be read or decoded.
  bool GetCustomerImage(CxImage& image, int index) const;
  bool GetHistoryImage(CxImage& image, int index) const;
  // Stores the picture as JPEG and appends its id to the list, in one
  // transaction. False when nothing was stored: a GIF picture, no codec
  // installed, encoding failed, the customer or its store is gone, or a
  // database error (its text then in the store's GetLastError).
  bool AddCustomerImage(const CxImage& image) const;
  bool AddHistoryImage(const CxImage& image) const;
  // Removes the id at index from the list; the picture row stays. False for an
  // index outside the list or a database error (as above).
  bool DelCustomerImage(int index) const;
  bool DelHistoryImage(int index) const;

  int Reserved1 = 0;  // copied with the set, never read by the stores
  int Reserved2 = 0;

protected:
  bool GetImage(CxImage& image, int id) const;

private:
  friend class CCustomerStoreDB;
  bool GetListImage(CxImage& image, pel::PictureList list, int index) const;
  bool AddListImage(const CxImage& image, pel::PictureList list) const;
  bool DelListImage(pel::PictureList list, int index) const;

  // The two id lists of m_Info, parsed at their first use. Copies of a set
  // share them; a change of the record starts new ones.
  struct IdLists;
  const std::vector<int>& Ids(pel::PictureList list) const;

  std::shared_ptr<pel::CustomerStoreLink> m_link;
  int m_SymbolID = -1;
  int m_NameID = -1;
  CustomerInfor m_Info;
  std::shared_ptr<IdLists> m_ids;
};

class CCustomerStore {
public:
  CCustomerStore();
  virtual ~CCustomerStore();
  CCustomerStore(const CCustomerStore&) = delete;
  CCustomerStore& operator=(const CCustomerStore&) = delete;

  std::string GetName() const;
  std::shared_ptr<const pel::CustomerSnapshot> GetSnapshot() const;
  // Appends, in ascending NameID order, every customer the query accepts; result
  // is not emptied first.
  void Find(const CustomerInfor& query, std::vector<pel::CustomerSetPtr>& result) const;
  bool DoesExist(const CCustomerStoreNameSet* set) const;
  // Customers are not found by name: always null.
  pel::CustomerSetPtr Extract(const std::string& name) const;

  virtual void ReRead() = 0;
  // A read stream over picture id; null for -1 or a closed store.
  virtual std::unique_ptr<CStream> GetStream(int id) = 0;
  virtual bool Attach(const std::string& path) = 0;
  virtual void DeleteSymbol(const CCustomerStoreNameSet& set) = 0;
  // Stores picture bytes as a new row (the old row of id, when not -1, is
  // deleted); id becomes the new row's id. False for empty data.
  virtual bool Store(int& id, const BYTE* data, int length) = 0;
  // Adds a new customer (SymbolID -1) or updates a stored one in place; the set
  // receives its NameID and SymbolID.
  virtual void Store(CCustomerStoreNameSet& set) = 0;
  // Stores a picture row and appends its id to the customer's list, in one
  // transaction. The new id, or -1 when nothing was stored (no such customer,
  // empty data).
  virtual int AddPictureToList(int nameId, pel::PictureList list, const std::vector<std::uint8_t>& jpeg) = 0;
  // Removes the id at index of the customer's list; false when the index is
  // outside the list or the customer is gone.
  virtual bool DelPictureFromList(int nameId, pel::PictureList list, int index) = 0;
  virtual void OnIdle() {}
  virtual bool Create(const std::string& path) = 0;

  const std::shared_ptr<pel::CustomerStoreLink>& Link() const { return m_link; }

  // The text of the last database error that a set's picture operation turned
  // into a false result.
  std::string GetLastError() const;
  void SetLastError(const std::string& error);

protected:
  void SetName(const std::string& name);
  void SetSnapshot(std::shared_ptr<const pel::CustomerSnapshot> snapshot);

private:
  std::shared_ptr<pel::CustomerStoreLink> m_link;
  pel::StoreState<pel::CustomerSnapshot> m_state;
};

class CCustomerStoreDB : public CCustomerStore, public pel::StoreConnection {
public:
  CCustomerStoreDB();
  ~CCustomerStoreDB() override;

  // Opens path + ".mdb" and reads every customer. A file that cannot be opened
  // (a missing one included) or read shows "Cannot open library <path>.\r\n<error>"
  // and keeps what was read. True when the file was read whole.
  bool Attach(const std::string& path) override;
  void ReRead() override;
  std::unique_ptr<CStream> GetStream(int id) override;
  void DeleteSymbol(const CCustomerStoreNameSet& set) override;
  bool Store(int& id, const BYTE* data, int length) override;
  void Store(CCustomerStoreNameSet& set) override;
  int AddPictureToList(int nameId, pel::PictureList list, const std::vector<std::uint8_t>& jpeg) override;
  bool DelPictureFromList(int nameId, pel::PictureList list, int index) override;
  bool Create(const std::string& path) override;

private:
  bool Load();
  pel::db::Connection& Db();  // throws when not open; call with m_dbMutex held
};
