#pragma once
// How records handed out by a store reach that store: every set holds a shared
// link, and the store empties the link (under the exclusive lock) when it is
// destroyed. A reader takes the shared lock for the length of one call, so a
// store is never destroyed under a reader and a set never points at a freed store.
#include <shared_mutex>

class CLibraryStore;
class CCustomerStore;

namespace pel {

struct LibraryStoreLink {
  std::shared_mutex mutex;
  CLibraryStore* store = nullptr;
};

struct CustomerStoreLink {
  std::shared_mutex mutex;
  CCustomerStore* store = nullptr;
};

}  // namespace pel
