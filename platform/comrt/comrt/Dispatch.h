#pragma once
// Dispatch by name and dispid from a static member table.
//
// A table lists an interface's methods with their dispids; each entry is made
// from the member function itself (comrt::Method<&IFoo::Bar>(1, "Bar")), so the
// parameter types recorded for callers and the conversions done by Invoke
// come from the one declaration. The table serves three uses: an object's
// IDispatch (DispatchImpl), the description callers read to build arguments
// (IDispatchDescription), and dispatch onto a plain interface that has no
// IDispatch of its own (TableDispatch, used by the command-line caller).
//
// Argument conversions (VARIANT -> parameter):
//   integers      VT_I2/I4/INT/UI4/I8/UI8/BOOL, or text (decimal or 0x hex); range checked
//   char*, unsigned char*   VT_LPSTR/BSTR/LPWSTR as UTF-8; the callee gets a buffer of at
//                 least 4096 bytes, so a method that writes a path into it stays in bounds
//   WCHAR*        VT_LPWSTR/BSTR/LPSTR as UTF-16
//   int*, DWORD*, WCHAR**   VT_BYREF|VT_I4, VT_BYREF|VT_UI4, VT_BYREF|VT_LPWSTR; VT_EMPTY gives NULL
//   GUID          VT_CLSID, or braced text
//   IUnknown*, IDispatch*   VT_UNKNOWN/VT_DISPATCH, VT_EMPTY gives NULL
#include <comrt/Com.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace comrt {

struct MemberInfo {
  DISPID id = 0;
  std::string name;
  std::string help;             // "method <name>"
  std::vector<VARTYPE> params;  // in declaration order
};

struct InterfaceInfo {
  IID iid;
  std::string name;
  std::string help;
  std::vector<MemberInfo> members;
  const MemberInfo* Find(DISPID id) const;
  const MemberInfo* Find(const char* name) const;  // ASCII case ignored
};

// Our extension interface: the member table behind an IDispatch.
struct IDispatchDescription : IUnknown {
  virtual const InterfaceInfo* GetInterfaceInfo() = 0;
};

namespace detail {

// Integer value of a variant, or false when it holds none.
bool VariantToInt(const VARIANT& v, __int128& out);
// Text of a variant as UTF-8 / UTF-16; false when it holds none.
bool VariantToUtf8(const VARIANT& v, std::string& out);
bool VariantToUtf16(const VARIANT& v, std::u16string& out);

template <class T, class = void>
struct Arg;

template <class T>
struct Arg<T, std::enable_if_t<std::is_integral_v<T>>> {
  static constexpr VARTYPE vt = sizeof(T) == 8   ? (std::is_signed_v<T> ? VT_I8 : VT_UI8)
                                : sizeof(T) == 2 ? (std::is_signed_v<T> ? VT_I2 : VT_UI2)
                                : sizeof(T) == 1 ? VT_UI1
                                                 : (std::is_signed_v<T> ? VT_I4 : VT_UI4);
  T value{};
  bool From(VARIANT& v) {
    __int128 x;
    if (!VariantToInt(v, x)) return false;
    if (x < static_cast<__int128>(std::numeric_limits<T>::min()) ||
        x > static_cast<__int128>(std::numeric_limits<T>::max()))
      return false;
    value = static_cast<T>(x);
    return true;
  }
  T Get() { return value; }
};

template <class C>
struct NarrowText {
  static constexpr VARTYPE vt = VT_LPSTR;
  std::string buf;
  bool null = false;
  bool From(VARIANT& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
      null = true;
      return true;
    }
    if (!VariantToUtf8(v, buf)) return false;
    const std::size_t len = buf.size();
    buf.resize(std::max<std::size_t>(len + 1, 4096), '\0');
    return true;
  }
  C* Get() { return null ? nullptr : reinterpret_cast<C*>(buf.data()); }
};
template <> struct Arg<char*> : NarrowText<char> {};
template <> struct Arg<const char*> : NarrowText<char> {};
template <> struct Arg<unsigned char*> : NarrowText<unsigned char> {};
template <> struct Arg<const unsigned char*> : NarrowText<unsigned char> {};

template <>
struct Arg<WCHAR*> {
  static constexpr VARTYPE vt = VT_LPWSTR;
  std::u16string buf;
  bool null = false;
  bool From(VARIANT& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
      null = true;
      return true;
    }
    return VariantToUtf16(v, buf);
  }
  WCHAR* Get() { return null ? nullptr : buf.data(); }
};
template <> struct Arg<const WCHAR*> : Arg<WCHAR*> {};

template <class P, VARTYPE Base>
struct ByRef {
  static constexpr VARTYPE vt = VT_BYREF | Base;
  P* ptr = nullptr;
  bool From(VARIANT& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return true;
    if ((v.vt & ~VT_BYREF) == Base || (Base == VT_I4 && v.vt == (VT_BYREF | VT_INT)) ||
        (Base == VT_UI4 && v.vt == (VT_BYREF | VT_UINT))) {
      if (!(v.vt & VT_BYREF)) return false;
      ptr = static_cast<P*>(v.byref);
      return true;
    }
    return false;
  }
  P* Get() { return ptr; }
};
template <> struct Arg<int*> : ByRef<int, VT_I4> {};
template <> struct Arg<unsigned int*> : ByRef<unsigned int, VT_UI4> {};
template <> struct Arg<WCHAR**> : ByRef<WCHAR*, VT_LPWSTR> {};

template <>
struct Arg<GUID> {
  static constexpr VARTYPE vt = VT_CLSID;
  GUID value{};
  bool From(VARIANT& v) {
    if (v.vt == VT_CLSID && v.puuid) {
      value = *v.puuid;
      return true;
    }
    std::string text;
    if (!VariantToUtf8(v, text)) return false;
    const auto g = GuidFromString(text);
    if (!g) return false;
    value = *g;
    return true;
  }
  GUID Get() { return value; }
};

template <class P, VARTYPE V>
struct InterfaceArg {
  static constexpr VARTYPE vt = V;
  P* ptr = nullptr;
  bool From(VARIANT& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return true;
    if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return false;
    ptr = static_cast<P*>(v.punkVal);
    return true;
  }
  P* Get() { return ptr; }
};
template <> struct Arg<IUnknown*> : InterfaceArg<IUnknown, VT_UNKNOWN> {};
template <> struct Arg<IDispatch*> : InterfaceArg<IDispatch, VT_DISPATCH> {};

template <class F>
struct MemFn;
template <class C, class... A>
struct MemFn<HRESULT (C::*)(A...)> {
  using Class = C;
  static std::vector<VARTYPE> VarTypes() { return {Arg<A>::vt...}; }

  template <HRESULT (C::*Fn)(A...)>
  static HRESULT Call(C* self, DISPPARAMS* p, UINT* argErr) {
    return CallImpl<Fn>(self, p, argErr, std::index_sequence_for<A...>{});
  }
  template <HRESULT (C::*Fn)(A...), std::size_t... I>
  static HRESULT CallImpl(C* self, DISPPARAMS* p, UINT* argErr, std::index_sequence<I...>) {
    constexpr UINT n = sizeof...(A);
    if (!p || p->cArgs != n) return DISP_E_BADPARAMCOUNT;
    if (p->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    std::tuple<Arg<A>...> args;
    UINT bad = 0;
    bool ok = true;
    // Arguments arrive last-first: rgvarg[n - 1] is the first.
    ((ok = ok && (std::get<I>(args).From(p->rgvarg[n - 1 - I]) || ((bad = n - 1 - I), false))), ...);
    if (!ok) {
      if (argErr) *argErr = bad;
      return DISP_E_TYPEMISMATCH;
    }
    return (self->*Fn)(std::get<I>(args).Get()...);
  }
};

}  // namespace detail

template <class I>
struct DispEntry {
  MemberInfo info;
  HRESULT (*call)(I*, DISPPARAMS*, UINT*) = nullptr;
};

// One table entry made from a member function of the interface.
template <auto Fn>
auto Method(DISPID id, const char* name) {
  using Traits = detail::MemFn<decltype(Fn)>;
  DispEntry<typename Traits::Class> e;
  e.info.id = id;
  e.info.name = name;
  e.info.help = std::string("method ") + name;
  e.info.params = Traits::VarTypes();
  e.call = &Traits::template Call<Fn>;
  return e;
}

template <class I>
class DispTable {
 public:
  DispTable(const IID& iid, const char* name, const char* help, std::vector<DispEntry<I>> entries)
      : entries_(std::move(entries)) {
    info_.iid = iid;
    info_.name = name;
    info_.help = help;
    for (const auto& e : entries_) info_.members.push_back(e.info);
  }
  const InterfaceInfo& Info() const { return info_; }

  HRESULT GetIDsOfNames(const char** names, UINT count, DISPID* ids) const {
    if (!names || !ids || count == 0) return E_POINTER;
    // Only the member name; parameter names are not part of the table.
    const MemberInfo* m = info_.Find(names[0]);
    ids[0] = m ? m->id : DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return m && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(I* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argErr) const {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    for (const auto& e : entries_) {
      if (e.info.id != id) continue;
      DISPPARAMS empty;
      if (result) VariantInit(result);
      return e.call(self, params ? params : &empty, argErr);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::vector<DispEntry<I>> entries_;
  InterfaceInfo info_;
};

// IDispatch and IDispatchDescription for an object whose dual interface I
// derives from IDispatch. Derived supplies `static const DispTable<I>& Table()`.
template <class I, class Derived>
class DispatchImpl : public I, public IDispatchDescription {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, const char** names, UINT count, LCID, DISPID* ids) override {
    return Derived::Table().GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argErr) override {
    return Derived::Table().Invoke(static_cast<I*>(this), id, flags, params, result, argErr);
  }
  const InterfaceInfo* GetInterfaceInfo() override { return &Derived::Table().Info(); }

 protected:
  // For QueryInterface: the dispatch-related interfaces of this object.
  bool QueryDispatch(REFIID riid, void** ppv) {
    if (riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(static_cast<I*>(this));
    else if (riid == IID_IDispatchDescription) *ppv = static_cast<IDispatchDescription*>(this);
    else return false;
    return true;
  }
};

// An IDispatch over a plain interface pointer, for callers (tests, the shell
// caller) that want to drive an interface without IDispatch by name. Holds a
// reference to the object.
template <class I>
class TableDispatch final : public IDispatch, public IDispatchDescription {
 public:
  TableDispatch(I* object, const DispTable<I>& table) : object_(object), table_(table) { object_->AddRef(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IDispatchDescription) *ppv = static_cast<IDispatchDescription*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const char** names, UINT count, LCID, DISPID* ids) override {
    return table_.GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argErr) override {
    return table_.Invoke(object_, id, flags, params, result, argErr);
  }
  const InterfaceInfo* GetInterfaceInfo() override { return &table_.Info(); }

 private:
  ~TableDispatch() { object_->Release(); }
  I* object_;
  const DispTable<I>& table_;
  ULONG refs_ = 1;
};

}  // namespace comrt
