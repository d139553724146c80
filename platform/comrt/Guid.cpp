/*
 * Holds the value types the rest of the runtime builds on: GUID text, UTF-8 and UTF-16 conversion,
 * task memory, BSTR strings and VARIANT cleanup. GUIDs are formatted in one fixed form, which the
 * registry code uses in its key paths. BSTR functions share a hidden length prefix in front of the
 * characters, so allocation, length and release must agree on its size. VariantClear relies on
 * that layout when it frees a string.
 */
#include <comrt/Com.h>
#include "base/Utf8.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Our own extension: the member table behind an IDispatch (see Dispatch.h).
const IID IID_IDispatchDescription{0x5E1A0C3B, 0x7D42, 0x4F0E, {0x9A, 0x61, 0x3C, 0x2B, 0x8E, 0x14, 0xD7, 0x05}};

namespace comrt {

std::string GuidToString(const GUID& g) {
  // The text is 38 characters: 32 digits, 4 dashes and 2 braces. With the terminator that is 39
  // bytes.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buf;
}

std::optional<GUID> GuidFromString(std::string_view t) {
  // {8-4-4-4-12}
  if (t.size() != 38 || t.front() != '{' || t.back() != '}') return std::nullopt;
  // Offsets count the opening brace, so the first dash follows 1 + 8 characters, at 9.
  static constexpr int dashes[] = {9, 14, 19, 24};
  for (int d : dashes)
    if (t[d] != '-') return std::nullopt;
  // Reads n digits from pos. The length check above keeps the offsets used below inside the text,
  // and a dash or other non-digit makes it fail.
  auto hex = [&](std::size_t pos, std::size_t n, std::uint64_t& out) {
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = t[pos + i];
      int v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else return false;
      out = out * 16 + static_cast<std::uint64_t>(v);
    }
    return true;
  };
  GUID g;
  std::uint64_t v;
  if (!hex(1, 8, v)) return std::nullopt;
  g.Data1 = static_cast<std::uint32_t>(v);
  if (!hex(10, 4, v)) return std::nullopt;
  g.Data2 = static_cast<std::uint16_t>(v);
  if (!hex(15, 4, v)) return std::nullopt;
  g.Data3 = static_cast<std::uint16_t>(v);
  // The first two bytes of Data4 form the fourth group, at 20 and 22; the other six follow the
  // last dash, from 25 to 35.
  for (int i = 0; i < 2; ++i) {
    if (!hex(20 + 2 * i, 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<std::uint8_t>(v);
  }
  for (int i = 0; i < 6; ++i) {
    if (!hex(25 + 2 * i, 2, v)) return std::nullopt;
    g.Data4[2 + i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

// Bad input never fails the conversion: it yields U+FFFD and decoding resumes one byte later, so a
// valid character after a broken one is still found.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c >> 4) == 0xE) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c >> 3) == 0x1E) {
      n = 4;
      cp = c & 0x07;
    } else {
      n = 0;  // stray byte: replaced below
    }
    // Also covers a sequence cut off by the end of the text, which keeps the loop below from
    // reading past it.
    if (n == 0 || i + n > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (std::size_t k = 1; k < n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Surrogate values are not characters in their own right; letting one through would produce
    // broken UTF-16.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Beyond 16 bits a pair is needed. U+1F600 less 0x10000 is 0xF600, whose top ten bits 0x3D
    // give D83D and low ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t cp = s[i];
    // A high surrogate counts as part of a pair only when a low one follows. Either half alone
    // falls to the next branch and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    pel::AppendCodePointUtf8(out, cp);
  }
  return out;
}

std::size_t WcsLen(const WCHAR* s) {
  std::size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

BSTR SysAllocUtf8(std::string_view s) {
  const std::u16string w = Utf8ToUtf16(s);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

}  // namespace comrt

int StringFromGUID2(REFGUID guid, WCHAR* buf, int cchMax) {
  const std::string s = comrt::GuidToString(guid);
  // The count returned includes the terminator, so success gives 39. With a null or short buffer
  // the result is 0 and nothing is written.
  if (!buf || cchMax < static_cast<int>(s.size()) + 1) return 0;
  for (std::size_t i = 0; i < s.size(); ++i) buf[i] = static_cast<WCHAR>(s[i]);
  buf[s.size()] = 0;
  return static_cast<int>(s.size()) + 1;
}

// Asking for at least one byte means a null result signals failure, even for a request of zero.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

// The block is a 32-bit byte count, the characters and a terminator, and the pointer returned is
// to the characters. For "ab" the count is 4 and the block is 10 bytes. Null text gives a
// zero-filled string of the given length.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // At this limit the characters and terminator take 0x80000000 bytes, so the byte count still
  // fits its 32-bit prefix.
  if (length > 0x3FFFFFFF) return nullptr;
  auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  const std::uint32_t bytes = length * static_cast<std::uint32_t>(sizeof(OLECHAR));
  std::memcpy(block, &bytes, sizeof bytes);
  auto* s = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
  if (text) std::memcpy(s, text, length * sizeof(OLECHAR));
  else std::memset(s, 0, length * sizeof(OLECHAR));
  s[length] = 0;
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(comrt::WcsLen(text)));
}

void SysFreeString(BSTR s) {
  // Steps back over the prefix to the address malloc returned, so s must come from the functions
  // above and not point inside a string.
  if (s) std::free(reinterpret_cast<char*>(s) - sizeof(std::uint32_t));
}

UINT SysStringLen(BSTR s) {
  if (!s) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(s) - sizeof(std::uint32_t), sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

// Overwrites without releasing, so it suits fresh storage; a variant that owns something needs
// VariantClear.
void VariantInit(VARIANT* v) {
  if (!v) return;
  *v = VARIANT{};
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // The variant owns one reference. The reset below leaves it empty, so a second clear
      // releases nothing.
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      break;  // by-reference and pointer strings are not owned by the variant
  }
  *v = VARIANT{};
  return S_OK;
}
