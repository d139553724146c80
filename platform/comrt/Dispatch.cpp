/*
 * Looks up members in an interface table and turns VARIANT values into plain integers and text.
 * The argument converters in the header call the functions in detail, then apply their own range
 * checks or buffer handling. A false return means the variant holds no usable value, which the
 * caller there reports as a type mismatch.
 */
#include <comrt/Dispatch.h>

#include <cerrno>

namespace comrt {
namespace {
// Folds A to Z by hand, so the result does not depend on the process locale.
bool EqualNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

const MemberInfo* InterfaceInfo::Find(DISPID id) const {
  for (const auto& m : members)
    if (m.id == id) return &m;
  return nullptr;
}

// The first match in table order wins. The pointer refers into members and becomes invalid if that
// vector changes.
const MemberInfo* InterfaceInfo::Find(const char* name) const {
  if (!name) return nullptr;
  for (const auto& m : members)
    if (EqualNoCase(m.name, name)) return &m;
  return nullptr;
}

namespace detail {

// __int128 holds the full range of both signed and unsigned 64-bit values, so the caller can
// compare against the limits of its target type without wrapping first.
bool VariantToInt(const VARIANT& v, __int128& out) {
  switch (v.vt) {
    case VT_I2: out = v.iVal; return true;
    case VT_I4:
    case VT_INT: out = v.lVal; return true;
    case VT_UI4:
    case VT_UINT: out = v.ulVal; return true;
    case VT_I8: out = v.llVal; return true;
    case VT_UI8: out = v.ullVal; return true;
    case VT_BOOL: out = v.boolVal ? 1 : 0; return true;
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR: {
      std::string text;
      if (!VariantToUtf8(v, text) || text.empty()) return false;
      const bool neg = text[0] == '-';
      errno = 0;
      char* end = nullptr;
      // Negative text needs the signed parser: strtoull accepts "-1" and wraps it to the largest
      // 64-bit value.
      if (neg) {
        const long long x = std::strtoll(text.c_str(), &end, 0);
        if (errno || *end) return false;
        out = x;
      } else {
        if (text[0] == '+' || text[0] == ' ') return false;
        // Base 0 reads the prefix, so "0x10" gives 16 and "16" gives 16. errno catches overflow,
        // and a non-zero *end catches trailing characters as in "12abc".
        const unsigned long long x = std::strtoull(text.c_str(), &end, 0);
        if (errno || *end) return false;
        out = x;
      }
      return true;
    }
    default: return false;
  }
}

bool VariantToUtf8(const VARIANT& v, std::string& out) {
  switch (v.vt) {
    // The stored length is used, not a search for the terminator, so zero characters inside a BSTR
    // are kept. A null BSTR counts as empty text.
    case VT_BSTR: out = v.bstrVal ? Utf16ToUtf8({v.bstrVal, SysStringLen(v.bstrVal)}) : std::string(); return true;
    case VT_LPSTR: out = v.pszVal ? v.pszVal : ""; return true;
    case VT_LPWSTR: out = v.pwszVal ? Utf16ToUtf8({v.pwszVal, WcsLen(v.pwszVal)}) : std::string(); return true;
    default: return false;
  }
}

bool VariantToUtf16(const VARIANT& v, std::u16string& out) {
  switch (v.vt) {
    case VT_BSTR: out = v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string(); return true;
    case VT_LPWSTR: out = v.pwszVal ? std::u16string(v.pwszVal) : std::u16string(); return true;
    case VT_LPSTR: out = Utf8ToUtf16(v.pszVal ? v.pszVal : ""); return true;
    default: return false;
  }
}

}  // namespace detail
}  // namespace comrt
