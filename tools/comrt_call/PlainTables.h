#pragma once
// Member tables for classes that have no IDispatch of their own, so that the
// caller can drive them by name too.
#include <comrt/Types.h>

namespace comrt_call {
// An IDispatch over obj when the tool knows the class, else nullptr.
IDispatch* WrapPlainObject(const CLSID& clsid, IUnknown* obj);
}
