#include "PlainTables.h"

namespace comrt_call {
IDispatch* WrapPlainObject(const CLSID&, IUnknown*) { return nullptr; }
}
