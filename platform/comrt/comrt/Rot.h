#pragma once
// The running object table: a process-wide table of objects registered under
// item monikers (names), so that tools and other parts of the process can
// find a running object by name. Objects are held (AddRef) until revoked.
#include <comrt/Types.h>

#include <string>

// Returned by Register when the name was already registered; the new entry is
// registered all the same, with its own cookie.
constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = MAKE_HRESULT_FROM_U32(0x000401E7);
constexpr HRESULT MK_E_UNAVAILABLE = MAKE_HRESULT_FROM_U32(0x800401E3);
constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;

extern const IID IID_IMoniker;
extern const IID IID_IRunningObjectTable;

// Only what an item moniker needs: its display name ("!" + item for the
// usual delimiter "!").
struct IMoniker : IUnknown {
  virtual HRESULT GetDisplayName(std::string* name) = 0;
};

struct IRunningObjectTable : IUnknown {
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
  virtual HRESULT Revoke(DWORD cookie) = 0;
  virtual HRESULT IsRunning(IMoniker* name) = 0;   // S_OK or S_FALSE
  virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
};

// UTF-8 delimiter and item.
HRESULT CreateItemMoniker(const char* delimiter, const char* item, IMoniker** moniker);
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
