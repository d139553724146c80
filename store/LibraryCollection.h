#pragma once
// The program-wide registries of open stores. The lists own their stores:
// Clear destroys them (closing their files); sets handed out before stay
// readable, and their streams and picture operations then return null/false.
#include "store/CustomerStore.h"
#include "store/LibraryStore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pel {
class IListTarget;
class IMenuTarget;
// Where SaveToRegistry writes: (key, value name, text).
using ProfileWriter = std::function<void(const std::string& key, const std::string& name, const std::string& value)>;
}  // namespace pel

class CLibraryCollection {
public:
  CLibraryCollection() = delete;
  // Appends the store; returns it for the caller's own (non-owning) pointer.
  static CLibraryStore* Add(std::unique_ptr<CLibraryStore> store);
  static void Clear();
  // Deletes one store; false when it is not in the list.
  static bool Remove(CLibraryStore* store);
  static int GetCount();
  // The store at index, or null past the end.
  static CLibraryStore* GetLibraryByIndex(int index);
  // Each store's Find in list order; result keeps what it held.
  static void FillMatchingSymbols(const CSymbolInfo& filter, std::vector<pel::LibrarySetPtr>& result);

  // Is a store of the same name (exact comparison) in the list.
  static bool Contains(const CLibraryStore* store);
  // Does any store's DoesExist accept the set.
  static bool ContainsSymbol(const CLibraryStoreNameSet* set);
  // The first store of that name (exact comparison), or null.
  static CLibraryStore* GetLibrary(const std::string& name);
  // The first set that a store's Extract finds for the name, or null.
  static pel::LibrarySetPtr GetSymbol(const std::string& name);
  static void DoIdle();
  // Writes the store names joined by "," as the value "Libraries" under the
  // collection's key.
  static void SaveToRegistry(const pel::ProfileWriter& writer);
  static void SetRegistryKey(const std::string& key);
  static std::string GetRegistryKey();
  // Never gives a replacement store: null.
  static CLibraryStore* Upgrade(CLibraryStore* store);
  // The store names, item data = position.
  static void FillLibraryNames(pel::IListTarget& list);
  // One item per store at positions 0, 1, ... running command firstId + position.
  static void FillLibraryNames(int firstId, pel::IMenuTarget& menu);
  // Empties list, then runs the name search Find(text, list) of every store
  // whose position is not the item data of an unselected item of selection.
  static void FillMatchingSymbols(pel::IListTarget& list, const std::string& text, const pel::IListTarget& selection);
};

class CCustomerLibCollection {
public:
  CCustomerLibCollection() = delete;
  static CCustomerStore* Add(std::unique_ptr<CCustomerStore> store);
  static void Clear();
  static bool Remove(CCustomerStore* store);
  static int GetCount();
  static CCustomerStore* GetLibraryByIndex(int index);
  static void FillMatchingSymbols(const CustomerInfor& query, std::vector<pel::CustomerSetPtr>& result);

  static bool Contains(const CCustomerStore* store);
  static bool ContainsSymbol(const CCustomerStoreNameSet* set);
  static CCustomerStore* GetLibrary(const std::string& name);
  // The first set a store's Extract finds; the customer stores find none.
  static pel::CustomerSetPtr GetSymbol(const std::string& name);
  static void DoIdle();
  static void SaveToRegistry(const pel::ProfileWriter& writer);
  static void SetRegistryKey(const std::string& key);
  static std::string GetRegistryKey();
  static CCustomerStore* Upgrade(CCustomerStore* store);
};
