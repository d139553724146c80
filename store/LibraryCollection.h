#pragma once
// The program-wide registries of open stores. The lists own their stores:
// Clear destroys them (closing their files); sets handed out before stay
// readable, and their streams and picture operations then return null/false.
#include "store/CustomerStore.h"
#include "store/LibraryStore.h"

#include <memory>
#include <vector>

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
};
