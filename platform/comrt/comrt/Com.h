#pragma once
// The runtime's calls: initialisation per thread, activation of classes through
// the registration store, GUID text, task memory and BSTR strings.
#include <comrt/Types.h>

#include <optional>
#include <string>
#include <string_view>

// Per-thread initialisation count. The first call on a thread returns S_OK,
// later ones S_FALSE; every successful call needs one CoUninitialize.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();

// Reads "CLSID\{…}\InprocServer32" from the registration store, loads that
// library (absolute paths only; loaded libraries stay loaded for the life of
// the process) and asks its DllGetClassObject for the class factory.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, void* reserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);

// ProgID (UTF-8) to class id. A version-independent ProgID whose key names a
// CurVer is followed to that version's CLSID.
HRESULT CLSIDFromProgID(const char* progId, CLSID* clsid);
// Accepts "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces required) or a ProgID.
HRESULT CLSIDFromString(const char* text, CLSID* clsid);
// Writes the braced upper-case form (38 characters and a terminator) into buf.
int StringFromGUID2(REFGUID guid, WCHAR* buf, int cchMax);

void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* p);

// BSTR: UTF-16, 32-bit byte length stored before the characters, terminated.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);

namespace comrt {

// GUID text in the registry's braced upper-case form.
std::string GuidToString(const GUID& g);
// Parses the braced form (case ignored); std::nullopt for anything else.
std::optional<GUID> GuidFromString(std::string_view text);

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
std::size_t WcsLen(const WCHAR* s);
// A BSTR made from UTF-8 text.
BSTR SysAllocUtf8(std::string_view s);

// Full path of the shared object that contains the given address (dladdr),
// made absolute; empty when it cannot be found.
std::string ModulePathOf(const void* addressInModule);

// The registered library path of a class (empty when not registered).
std::string InprocServerPath(REFCLSID rclsid);

}  // namespace comrt
