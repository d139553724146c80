#pragma once
// Reference-counted, aggregatable component objects and their class factory.
//
// Impl derives from its interfaces and provides
//   bool QueryOwn(REFIID riid, void** ppv);   // its own interfaces (not IUnknown), no AddRef
//   static ModuleCount& Module();             // the library's lock count
// ComObject<Impl> adds the IUnknown methods. When created inside an outer
// object (aggregation), the interfaces' IUnknown methods delegate to the outer
// unknown, and the outer object holds the inner, non-delegating unknown.
#include <comrt/Com.h>

#include <atomic>
#include <new>

namespace comrt {

// IUnknown for an object with one interface I (id Iid): counted from 1 at
// creation, deleted by the last Release. Derived names this class a friend
// when its destructor is private.
template <class Derived, class I, const IID& Iid>
class SingleInterface : public I {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == Iid) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Live objects and server locks of one library; DllCanUnloadNow reads it.
class ModuleCount {
 public:
  void Lock() { ++count_; }
  void Unlock() { --count_; }
  long Value() const { return count_.load(); }

 private:
  std::atomic<long> count_{0};
};

template <class Impl>
class ComObject final : public Impl {
 public:
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object hands out only its inner unknown at creation.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    auto* obj = new (std::nothrow) ComObject(outer);
    if (!obj) return E_OUTOFMEMORY;
    const HRESULT hr = obj->inner_.QueryInterface(riid, ppv);
    obj->inner_.Release();  // drops the creation reference; deletes on failure
    return hr;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

 private:
  struct Inner final : IUnknown {
    ComObject* self;
    std::atomic<ULONG> refs{1};
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
      }
      if (!self->QueryOwn(riid, ppv)) return E_NOINTERFACE;
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
      const ULONG n = --refs;
      if (n == 0) delete self;
      return n;
    }
  };

  explicit ComObject(IUnknown* outer) {
    inner_.self = this;
    outer_ = outer ? outer : static_cast<IUnknown*>(&inner_);
    Impl::Module().Lock();
  }
  ~ComObject() { Impl::Module().Unlock(); }

  Inner inner_;
  IUnknown* outer_ = nullptr;
};

template <class Impl>
class ClassFactory final : public SingleInterface<ClassFactory<Impl>, IClassFactory, IID_IClassFactory> {
 public:
  ClassFactory() { Impl::Module().Lock(); }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return ComObject<Impl>::Create(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) Impl::Module().Lock();
    else Impl::Module().Unlock();
    return S_OK;
  }

 private:
  friend class SingleInterface<ClassFactory<Impl>, IClassFactory, IID_IClassFactory>;
  ~ClassFactory() { Impl::Module().Unlock(); }
};

// A new factory for Impl, queried for riid.
template <class Impl>
HRESULT GetFactory(REFIID riid, void** ppv) {
  auto* f = new (std::nothrow) ClassFactory<Impl>();
  if (!f) return E_OUTOFMEMORY;
  const HRESULT hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

}  // namespace comrt
