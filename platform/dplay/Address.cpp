/*
 * Turns x-directplay URLs into a host name and port and back, and reads the default port and
 * session password from the environment. An empty host name or a port of 0 means "not given": URL
 * leaves it out and GetComponentByName answers DPNERR_ADDRESSING. BuildFromURL parses into locals
 * and sets the fields last, so a rejected URL leaves the address unchanged.
 */
#include <dplay/DPlay.h>

#include <comrt/Com.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dp8 {

unsigned short DefaultPort() {
  if (const char* p = std::getenv("PELMONT_DPLAY_PORT"); p && *p) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // A setting that is not wholly a number in 1..65535, such as "80x" or "70000", falls through
    // to kDefaultPort.
    if (*end == '\0' && v > 0 && v < 65536) return static_cast<unsigned short>(v);
  }
  return kDefaultPort;
}

HRESULT Address::BuildFromURL(const char* url) {
  static constexpr std::string_view kScheme = "x-directplay:/";
  if (!url) return E_POINTER;
  std::string_view u(url);
  if (u.substr(0, kScheme.size()) != kScheme) return DPNERR_ADDRESSING;
  u.remove_prefix(kScheme.size());
  std::string host;
  unsigned short port = 0;
  while (!u.empty()) {
    const auto semi = u.find(';');
    const std::string_view part = u.substr(0, semi);
    u = semi == std::string_view::npos ? std::string_view() : u.substr(semi + 1);
    // Stray semicolons are harmless: "port=2302;;" leaves one empty part, which is skipped.
    if (part.empty()) continue;
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) return DPNERR_ADDRESSING;
    const std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
    if (key == "hostname") {
      if (value.empty() || value.size() > 255) return DPNERR_ADDRESSING;
      host.assign(value);
    } else if (key == "port") {
      unsigned long v = 0;
      // At most five digits keep v at 99999 or below, so it cannot overflow before the range
      // check; "70000" is refused there.
      if (value.empty() || value.size() > 5) return DPNERR_ADDRESSING;
      for (char c : value) {
        if (c < '0' || c > '9') return DPNERR_ADDRESSING;
        v = v * 10 + static_cast<unsigned long>(c - '0');
      }
      if (v == 0 || v > 65535) return DPNERR_ADDRESSING;
      port = static_cast<unsigned short>(v);
    }  // other components are ignored
  }
  hostname = host;
  this->port = port;
  return S_OK;
}

HRESULT Address::SetSP(const GUID& sp) {
  if (!(sp == CLSID_SP_TCPIP)) return DPNERR_INVALIDPARAM;
  sp_ = sp;
  return S_OK;
}

HRESULT Address::GetComponentByName(const char* name, char* buffer, DWORD* size) const {
  if (!name || !size) return E_POINTER;
  std::string value;
  if (std::strcmp(name, "hostname") == 0 && !hostname.empty()) value = hostname;
  else if (std::strcmp(name, "port") == 0 && port != 0) value = std::to_string(port);
  else return DPNERR_ADDRESSING;
  const DWORD needed = static_cast<DWORD>(value.size() + 1);
  // Sizes include the terminating zero, so port 2302 needs 5 bytes. Passing a null buffer is a way
  // to ask for the size.
  if (!buffer || *size < needed) {
    *size = needed;
    return DPNERR_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, value.c_str(), needed);
  *size = needed;
  return S_OK;
}

std::string Address::URL() const {
  std::string u = "x-directplay:/";
  bool first = true;
  if (!hostname.empty()) {
    u += "hostname=" + hostname;
    first = false;
  }
  if (port) u += std::string(first ? "" : ";") + "port=" + std::to_string(port);
  return u;
}

std::u16string SessionPasswordSetting() {
  const char* p = std::getenv("PELMONT_VIDEO_PASSWORD");
  return p ? comrt::Utf8ToUtf16(p) : std::u16string();
}

}  // namespace dp8
