#pragma once
// The registration store: a small registry of keys and string values kept in
// one text file. Paths are relative to the class root and use '\' between
// levels ("CLSID\{…}\InprocServer32"); key and value names compare without
// regard to ASCII case. The default value of a key has the empty name.
//
// File format (UTF-8): one section per key, "[HKCR\<path>]", followed by its
// values, "@=<text>" for the default value and "<name>=<text>" for named ones.
// Lines starting with ';' or '#' are comments. Keys without values are kept.
//
// Location: $PELMONT_COM_REGISTRY, else $XDG_CONFIG_HOME/Pelmont200607/com-registry.ini,
// else ~/.config/Pelmont200607/com-registry.ini.
#include <comrt/Types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace comrt {

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class RegistryData {
 public:
  using Values = std::map<std::string, std::string, NoCaseLess>;

  bool HasKey(const std::string& path) const;
  // Creates the key and every missing parent. False for an invalid path.
  bool CreateKey(const std::string& path);
  // Deletes the key with all its subkeys; false when it did not exist.
  bool DeleteTree(const std::string& path);
  // Creates the key when needed. False when the name or text cannot be stored
  // (line ends, '=' in a name, invalid path).
  bool SetValue(const std::string& path, const std::string& name, const std::string& value);
  std::optional<std::string> GetValue(const std::string& path, const std::string& name = {}) const;
  const std::map<std::string, Values, NoCaseLess>& Keys() const { return keys_; }

  std::string Serialize() const;
  // Parses the file text; false (and a reason) for a malformed file.
  bool Parse(const std::string& text, std::string* error = nullptr);

 private:
  std::map<std::string, Values, NoCaseLess> keys_;
};

// The path of the store file, from the environment.
std::string RegistryPath();
// Reads the store; a missing file is an empty store (S_OK), an unreadable or
// malformed one REGDB_E_READREGDB.
HRESULT ReadRegistry(RegistryData& out);
// Runs edit on the current store under an exclusive lock (flock on
// "<path>.lock") and, when edit succeeds, writes the result to a temporary
// file in the same folder and renames it over the store. A failing edit
// writes nothing. Concurrent registrars are serialised by the lock.
HRESULT UpdateRegistry(const std::function<HRESULT(RegistryData&)>& edit);

// What a class registers (ProgIDs and type library optional).
struct ClassRegistration {
  CLSID clsid;
  std::string description;        // default value of the class and ProgID keys
  std::string progId;             // "Maker.Class.1", or empty
  std::string versionIndependentProgId;  // "Maker.Class", or empty
  std::string threadingModel = "Apartment";
  std::optional<GUID> typeLib;
  bool programmable = false;
};

// Registers one class: ProgID keys with CLSID (and CurVer for the
// version-independent one), then "CLSID\{…}" created anew with ProgID,
// VersionIndependentProgID, Programmable, InprocServer32 (the module path and
// ThreadingModel) and TypeLib.
bool RegisterClass(RegistryData& reg, const ClassRegistration& c, const std::string& modulePath);
// Removes what RegisterClass wrote; the "CLSID" key itself stays.
void UnregisterClass(RegistryData& reg, const ClassRegistration& c);

struct TypeLibRegistration {
  GUID libid;
  std::string version;  // "1.0"
  std::string helpString;
  struct Iface {
    IID iid;
    std::string name;
  };
  std::vector<Iface> interfaces;
};
bool RegisterTypeLib(RegistryData& reg, const TypeLibRegistration& t, const std::string& modulePath);
void UnregisterTypeLib(RegistryData& reg, const TypeLibRegistration& t);

}  // namespace comrt
