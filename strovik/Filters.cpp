/*
 * Turns a friendly name into a GStreamer element in two steps: a table lookup, with overrides from
 * the environment, then the element factory.
 */
#include "strovik/Filters.h"

#include "strovik/Notify.h"

#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace strovik {

std::string FactoryForName(const std::string& friendlyName) {
  std::vector<std::pair<std::string, std::string>> table{
      {"Smart Tee", "tee"}, {"Add String", "textoverlay"}, {kCompressorName, "avenc_msmpeg4v2"}};
  if (const char* env = std::getenv("STROVIK_FILTERS")) {
    std::istringstream in(env);
    std::string entry;
    while (std::getline(in, entry, ';')) {
      const auto eq = entry.find('=');
      // Entries without an equals sign are skipped; the split is at the first one, so A=b=c maps A
      // to b=c.
      if (eq == std::string::npos) continue;
      const std::string name = entry.substr(0, eq), factory = entry.substr(eq + 1);
      bool replaced = false;
      for (auto& [n, f] : table)
        if (n == name) f = factory, replaced = true;
      if (!replaced) table.emplace_back(name, factory);
    }
  }
  for (const auto& [n, f] : table)
    if (n == friendlyName) return f;
  return {};
}

HRESULT FindFilterByName(const std::string& friendlyName, GstElement** out) {
  if (!out) return E_POINTER;
  if (!media::EnsureGstreamer()) {
    ShowMessage(kMsgWrongDeviceEnum);
    return E_FAIL;
  }
  const std::string factory = FactoryForName(friendlyName);
  // An unknown name, or an override such as "Name=" with nothing after it, ends here with *out
  // untouched.
  if (factory.empty()) return S_OK;
  GstElement* e = gst_element_factory_make(factory.c_str(), nullptr);
  if (e) *out = GST_ELEMENT(gst_object_ref_sink(e));
  return S_OK;
}

}  // namespace strovik
