#pragma once
// Basic types of our component runtime: class and interface ids, result codes,
// the three root interfaces and the automation value types.
//
// ABI contract: an interface is a struct of pure virtual functions declared in
// slot order, with no virtual destructor (a virtual destructor would take two
// slots and shift every slot number a component's callers rely on). Integer
// types are the fixed 32-bit ones of WinTypes.h.
//
// Text: WCHAR is char16_t, so wide strings are UTF-16 as on the platform the
// components were first written for; BSTR is UTF-16 too (length-prefixed).
// Names given to the runtime itself (ProgIDs, registry paths, GUID text) are UTF-8.
#include "base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

using HRESULT = std::int32_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
using DISPID = LONG;
using LCID = DWORD;
using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
// A window handle travels as a pointer-sized integer (the host's window id).
using HWND = std::uintptr_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT MAKE_HRESULT_FROM_U32(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_FROM_U32(0x80004001);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_FROM_U32(0x80004002);
constexpr HRESULT E_POINTER = MAKE_HRESULT_FROM_U32(0x80004003);
constexpr HRESULT E_ABORT = MAKE_HRESULT_FROM_U32(0x80004004);
constexpr HRESULT E_FAIL = MAKE_HRESULT_FROM_U32(0x80004005);
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_FROM_U32(0x8000FFFF);
constexpr HRESULT E_PENDING = MAKE_HRESULT_FROM_U32(0x8000000A);
constexpr HRESULT E_ACCESSDENIED = MAKE_HRESULT_FROM_U32(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_FROM_U32(0x8007000E);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_FROM_U32(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_FROM_U32(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MAKE_HRESULT_FROM_U32(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = MAKE_HRESULT_FROM_U32(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = MAKE_HRESULT_FROM_U32(0x80040151);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_FROM_U32(0x80040154);
constexpr HRESULT SELFREG_E_TYPELIB = MAKE_HRESULT_FROM_U32(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = MAKE_HRESULT_FROM_U32(0x80040201);
constexpr HRESULT CO_E_CLASSSTRING = MAKE_HRESULT_FROM_U32(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MAKE_HRESULT_FROM_U32(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MAKE_HRESULT_FROM_U32(0x800401F9);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MAKE_HRESULT_FROM_U32(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MAKE_HRESULT_FROM_U32(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MAKE_HRESULT_FROM_U32(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MAKE_HRESULT_FROM_U32(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MAKE_HRESULT_FROM_U32(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = MAKE_HRESULT_FROM_U32(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = MAKE_HRESULT_FROM_U32(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MAKE_HRESULT_FROM_U32(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MAKE_HRESULT_FROM_U32(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MAKE_HRESULT_FROM_U32(0x8002000E);

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
constexpr GUID GUID_NULL{};

// Activation contexts; every class of ours lives in a shared library, so the
// in-process server and handler contexts are the only ones served.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Interface ids of the runtime's own interfaces (the well-known values).
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const IID IID_IDispatch;
extern const IID IID_IDispatchDescription;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// ---- automation values ----
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_HRESULT = 25,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_CLSID = 72,
  VT_BYREF = 0x4000,
};

struct IDispatch;
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  unsigned short reserved1 = 0, reserved2 = 0, reserved3 = 0;
  union {
    LONG lVal;
    ULONG ulVal;
    SHORT iVal;
    LONGLONG llVal;
    ULONGLONG ullVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    char* pszVal;     // VT_LPSTR: UTF-8, owned by whoever made the variant
    WCHAR* pwszVal;   // VT_LPWSTR: UTF-16, owned by whoever made the variant
    IUnknown* punkVal;
    IDispatch* pdispVal;
    GUID* puuid;
    LONG* plVal;      // VT_BYREF|VT_I4, VT_BYREF|VT_INT
    ULONG* pulVal;    // VT_BYREF|VT_UI4
    BSTR* pbstrVal;   // VT_BYREF|VT_BSTR
    WCHAR** ppwszVal; // VT_BYREF|VT_LPWSTR (the callee stores a CoTaskMemAlloc'd string)
    void* byref;
  };
  VARIANT() : llVal(0) {}
};

// Arguments in reverse order: rgvarg[cArgs - 1] is the first argument.
struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

struct EXCEPINFO {
  WORD wCode = 0;
  WORD wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  DWORD dwHelpContext = 0;
  void* pvReserved = nullptr;
  void* pfnDeferredFillIn = nullptr;
  HRESULT scode = 0;
};

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr DISPID DISPID_UNKNOWN = -1;

struct ITypeInfo;  // not provided: GetTypeInfo answers E_NOTIMPL

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // Names are UTF-8 here (our runtime's choice); matching ignores ASCII case.
  virtual HRESULT GetIDsOfNames(REFIID riid, const char** names, UINT cNames, LCID lcid,
                                DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) = 0;
};
