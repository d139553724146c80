#include "store/LibraryCollection.h"

#include <algorithm>

namespace {

// One list per store type; the lists live until the program ends and destroy
// their stores then, so the files are closed cleanly.
template <class StoreT>
std::vector<std::unique_ptr<StoreT>>& List() {
  static std::vector<std::unique_ptr<StoreT>> list;
  return list;
}

template <class StoreT>
StoreT* AddTo(std::unique_ptr<StoreT> store) {
  StoreT* p = store.get();
  if (p) List<StoreT>().push_back(std::move(store));
  return p;
}

template <class StoreT>
bool RemoveFrom(StoreT* store) {
  auto& list = List<StoreT>();
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == store; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

template <class StoreT>
StoreT* At(int index) {
  auto& list = List<StoreT>();
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)].get() : nullptr;
}

}  // namespace

CLibraryStore* CLibraryCollection::Add(std::unique_ptr<CLibraryStore> store) { return AddTo(std::move(store)); }
void CLibraryCollection::Clear() { List<CLibraryStore>().clear(); }
bool CLibraryCollection::Remove(CLibraryStore* store) { return RemoveFrom(store); }
int CLibraryCollection::GetCount() { return static_cast<int>(List<CLibraryStore>().size()); }
CLibraryStore* CLibraryCollection::GetLibraryByIndex(int index) { return At<CLibraryStore>(index); }
void CLibraryCollection::FillMatchingSymbols(const CSymbolInfo& filter, std::vector<pel::LibrarySetPtr>& result) {
  for (const auto& store : List<CLibraryStore>()) store->Find(filter, result);
}

CCustomerStore* CCustomerLibCollection::Add(std::unique_ptr<CCustomerStore> store) { return AddTo(std::move(store)); }
void CCustomerLibCollection::Clear() { List<CCustomerStore>().clear(); }
bool CCustomerLibCollection::Remove(CCustomerStore* store) { return RemoveFrom(store); }
int CCustomerLibCollection::GetCount() { return static_cast<int>(List<CCustomerStore>().size()); }
CCustomerStore* CCustomerLibCollection::GetLibraryByIndex(int index) { return At<CCustomerStore>(index); }
void CCustomerLibCollection::FillMatchingSymbols(const CustomerInfor& query,
                                                 std::vector<pel::CustomerSetPtr>& result) {
  for (const auto& store : List<CCustomerStore>()) store->Find(query, result);
}
