/*
 * Holds the open stores of the program, one process-wide list for hair libraries and one for
 * customer databases, and looks up stores and sets across them. The static methods of both
 * collection classes mostly forward to the same templates, chosen by store type. A store's
 * position in its list is also its index, its item data in list controls and its offset in menus,
 * so removing a store renumbers those behind it. The lists have no lock of their own, so callers
 * must keep changes and walks from overlapping.
 */
#include "store/LibraryCollection.h"

#include "store/ListTarget.h"

#include <algorithm>
#include <set>

namespace {

// One list per store type; the lists live until the program ends and destroy
// their stores then, so the files are closed cleanly.
template <class StoreT>
std::vector<std::unique_ptr<StoreT>>& List() {
  static std::vector<std::unique_ptr<StoreT>> list;
  return list;
}

// Null is not added and comes back as null, so the loops below can use each entry without a test.
// The raw pointer is taken before the move, which leaves store empty.
template <class StoreT>
StoreT* AddTo(std::unique_ptr<StoreT> store) {
  StoreT* p = store.get();
  if (p) List<StoreT>().push_back(std::move(store));
  return p;
}

// Compares addresses without looking into store. Erasing destroys the store, so the caller's
// pointer dangles after a true result, and later stores move down by one position.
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

// Matches by name, not by address: store itself need not be in the list, and a different store of
// the same name counts.
template <class StoreT>
bool ContainsName(const StoreT* store) {
  if (!store) return false;
  const std::string name = store->GetName();
  for (const auto& s : List<StoreT>())
    if (s->GetName() == name) return true;
  return false;
}

template <class StoreT, class SetT>
bool ContainsSet(const SetT* set) {
  for (const auto& s : List<StoreT>())
    if (s->DoesExist(set)) return true;
  return false;
}

template <class StoreT>
StoreT* ByName(const std::string& name) {
  for (const auto& s : List<StoreT>())
    if (s->GetName() == name) return s.get();
  return nullptr;
}

// The return type follows the store's Extract, since the two store types give different set
// pointers. List order decides when several stores know the name.
template <class StoreT>
auto FirstExtract(const std::string& name) -> decltype(List<StoreT>().front()->Extract(name)) {
  for (const auto& s : List<StoreT>())
    if (auto set = s->Extract(name)) return set;
  return nullptr;
}

// OnIdle must not add or remove stores, because that would invalidate the running loop.
template <class StoreT>
void IdleAll() {
  for (const auto& s : List<StoreT>()) s->OnIdle();
}

// Each store type has its own key, but both start with the same text. A program that saves both
// collections has to set different keys first, or both write the same value.
template <class StoreT>
std::string& RegistryKey() {
  static std::string key = "Libraries";
  return key;
}

// Stores named A and B give "A,B". An empty list still writes an empty text, which replaces the
// names saved earlier.
template <class StoreT>
void SaveNames(const pel::ProfileWriter& writer) {
  std::string joined;
  for (const auto& s : List<StoreT>()) {
    if (!joined.empty()) joined += ",";
    joined += s->GetName();
  }
  if (writer) writer(RegistryKey<StoreT>(), "Libraries", joined);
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

bool CLibraryCollection::Contains(const CLibraryStore* store) { return ContainsName(store); }
bool CLibraryCollection::ContainsSymbol(const CLibraryStoreNameSet* set) { return ContainsSet<CLibraryStore>(set); }
CLibraryStore* CLibraryCollection::GetLibrary(const std::string& name) { return ByName<CLibraryStore>(name); }
pel::LibrarySetPtr CLibraryCollection::GetSymbol(const std::string& name) { return FirstExtract<CLibraryStore>(name); }
void CLibraryCollection::DoIdle() { IdleAll<CLibraryStore>(); }
void CLibraryCollection::SaveToRegistry(const pel::ProfileWriter& writer) { SaveNames<CLibraryStore>(writer); }
void CLibraryCollection::SetRegistryKey(const std::string& key) { RegistryKey<CLibraryStore>() = key; }
std::string CLibraryCollection::GetRegistryKey() { return RegistryKey<CLibraryStore>(); }
CLibraryStore* CLibraryCollection::Upgrade(CLibraryStore*) { return nullptr; }

void CLibraryCollection::FillLibraryNames(pel::IListTarget& list) {
  int position = 0;
  for (const auto& s : List<CLibraryStore>()) list.AddString(s->GetName(), position++);
}

// With firstId 100 the third store gets command 102, so command minus firstId is the index for
// GetLibraryByIndex.
void CLibraryCollection::FillLibraryNames(int firstId, pel::IMenuTarget& menu) {
  int position = 0;
  for (const auto& s : List<CLibraryStore>()) {
    menu.InsertItem(position, firstId + position, s->GetName());
    ++position;
  }
}

void CLibraryCollection::FillMatchingSymbols(pel::IListTarget& list, const std::string& text,
                                             const pel::IListTarget& selection) {
  // Happens before selection is read, so list and selection must be different controls.
  list.ResetContent();
  std::set<std::intptr_t> excluded;
  // Collects the positions to leave out, not those to search: with three stores and item 1
  // unselected, stores 0 and 2 are searched. A store without an item in selection is searched too.
  for (int i = 0; i < selection.GetCount(); ++i)
    if (!selection.GetSel(i)) excluded.insert(selection.GetItemData(i));
  int position = 0;
  for (const auto& s : List<CLibraryStore>()) {
    if (!excluded.count(position)) s->Find(text, list);
    ++position;
  }
}

bool CCustomerLibCollection::Contains(const CCustomerStore* store) { return ContainsName(store); }
bool CCustomerLibCollection::ContainsSymbol(const CCustomerStoreNameSet* set) {
  return ContainsSet<CCustomerStore>(set);
}
CCustomerStore* CCustomerLibCollection::GetLibrary(const std::string& name) { return ByName<CCustomerStore>(name); }
pel::CustomerSetPtr CCustomerLibCollection::GetSymbol(const std::string& name) {
  return FirstExtract<CCustomerStore>(name);
}
void CCustomerLibCollection::DoIdle() { IdleAll<CCustomerStore>(); }
void CCustomerLibCollection::SaveToRegistry(const pel::ProfileWriter& writer) { SaveNames<CCustomerStore>(writer); }
void CCustomerLibCollection::SetRegistryKey(const std::string& key) { RegistryKey<CCustomerStore>() = key; }
std::string CCustomerLibCollection::GetRegistryKey() { return RegistryKey<CCustomerStore>(); }
CCustomerStore* CCustomerLibCollection::Upgrade(CCustomerStore*) { return nullptr; }
