/*
 * Keeps a process-wide table of running objects that can be found by name. A caller makes an item
 * moniker, registers an object under it and gets a cookie; others look the object up with an equal
 * moniker until the cookie is revoked. Monikers are matched by display name, not by identity. The
 * table owns one reference per entry, and one mutex guards the entries and the cookie counter.
 */
#include <comrt/Rot.h>

#include <comrt/Object.h>

#include <atomic>
#include <map>
#include <mutex>
#include <new>

const IID IID_IMoniker{0x0000000F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IRunningObjectTable{0x00000010, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// The name is set once at construction and handed out as a copy, so it needs no lock.
class ItemMoniker final : public comrt::SingleInterface<ItemMoniker, IMoniker, IID_IMoniker> {
 public:
  explicit ItemMoniker(std::string name) : name_(std::move(name)) {}
  HRESULT GetDisplayName(std::string* name) override {
    if (!name) return E_POINTER;
    *name = name_;
    return S_OK;
  }

 private:
  std::string name_;
};

// One table per process; it lives until exit and is never deleted.
class RunningObjectTable final : public IRunningObjectTable {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IRunningObjectTable) {
      *ppv = static_cast<IRunningObjectTable*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The table is not counted. These fixed values satisfy the interface, and an extra Release
  // cannot destroy it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!object || !name || !cookie) return E_INVALIDARG;
    std::string key;
    // Asked for before locking, because the moniker may be the caller's own class and could call
    // back into the table.
    if (HRESULT hr = name->GetDisplayName(&key); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    bool already = false;
    // A name in use is reported but not refused: both entries stay, each with its own cookie.
    for (const auto& [c, e] : entries_) already = already || e.name == key;
    // This reference keeps the object alive until Revoke, even if its creator lets go.
    object->AddRef();
    *cookie = next_++;
    entries_[*cookie] = {key, object};
    return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }
  HRESULT Revoke(DWORD cookie) override {
    IUnknown* obj = nullptr;
    {
      std::lock_guard lock(m_);
      const auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      // The table's reference passes to obj here, so erasing the entry leaves exactly one Release
      // to do.
      obj = it->second.object;
      entries_.erase(it);
    }
    obj->Release();  // outside the lock: the object may call back into the table
    return S_OK;
  }
  HRESULT IsRunning(IMoniker* name) override {
    IUnknown* obj = nullptr;
    // Find adds a reference, which is dropped at once as only the answer matters. Errors,
    // including a null name, come back as S_FALSE.
    const HRESULT hr = Find(name, &obj);
    if (obj) obj->Release();
    return hr == S_OK ? S_OK : S_FALSE;
  }
  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return Find(name, object);
  }

 private:
  HRESULT Find(IMoniker* name, IUnknown** object) {
    if (!name) return E_INVALIDARG;
    std::string key;
    if (HRESULT hr = name->GetDisplayName(&key); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    // Entries are ordered by cookie, so with duplicate names the lowest cookie wins, normally the
    // earliest registration.
    for (const auto& [c, e] : entries_) {
      if (e.name != key) continue;
      // Taken under the lock; otherwise another thread's Revoke could release the last reference
      // before the caller has one.
      e.object->AddRef();
      *object = e.object;
      return S_OK;
    }
    return MK_E_UNAVAILABLE;
  }
  struct Entry {
    std::string name;
    IUnknown* object = nullptr;
  };
  std::mutex m_;
  std::map<DWORD, Entry> entries_;
  DWORD next_ = 1;
};

}  // namespace

HRESULT CreateItemMoniker(const char* delimiter, const char* item, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  if (!item) return E_INVALIDARG;
  *moniker = new (std::nothrow) ItemMoniker(std::string(delimiter ? delimiter : "") + item);
  return *moniker ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
  if (!table) return E_POINTER;
  // Initialisation of a local static is thread-safe, so concurrent first calls share one table.
  static RunningObjectTable* rot = new RunningObjectTable();
  *table = rot;
  return S_OK;
}
