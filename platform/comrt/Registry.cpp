/*
 * Keeps class and type library registrations in one text file of bracketed keys and name=value
 * lines. Callers work on a RegistryData held in memory: reading parses the file into it, and
 * UpdateRegistry runs an edit on it and writes the result back. Writers take turns through a lock
 * file, and the new text replaces the old by rename, so readers need no lock. The Register and
 * Unregister functions change just the memory copy, so they are meant to run inside such an edit.
 */
#include <comrt/Registry.h>

#include <comrt/Com.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comrt {
namespace {

constexpr const char* kRootPrefix = "HKCR\\";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A path must survive being written as one "[HKCR\path]" line, so line breaks and the closing
// bracket are refused. Empty segments, as in "A\\\\B" or a trailing backslash, would give one key
// several spellings.
bool ValidPath(const std::string& p) {
  if (p.empty() || p.front() == '\\' || p.back() == '\\') return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\n' || c == '\r' || c == ']' || c == '\0') return false;
    if (c == '\\' && i + 1 < p.size() && p[i + 1] == '\\') return false;
  }
  return true;
}

bool ValidText(const std::string& s) {
  // The explicit length 3 is needed because the set contains a zero byte, where a plain C string
  // would end.
  return s.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Creates the missing directories from the top down. For "/a/b/x.ini" it makes "/a" and then
// "/a/b"; the search starts at 1 to skip the root slash.
bool MakeParentDirs(const std::string& file) {
  std::string dir;
  const auto slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  dir = file.substr(0, slash);
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      const std::string part = dir.substr(0, pos);
      // EEXIST is the normal case, and also covers another process making the directory at the
      // same moment. New directories are private to the user.
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = Lower(a[i]), y = Lower(b[i]);
    // Compared as unsigned, so bytes above 0x7F sort after ASCII whether or not char is signed on
    // the platform.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

bool RegistryData::HasKey(const std::string& path) const { return keys_.count(path) != 0; }

// Creates the ancestors too: "A\B\C" also adds "A" and "A\B". Keys already there keep their
// values, since try_emplace does not overwrite.
bool RegistryData::CreateKey(const std::string& path) {
  if (!ValidPath(path)) return false;
  for (std::size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1))
    keys_.try_emplace(path.substr(0, pos));
  keys_.try_emplace(path);
  return true;
}

// Returns false and removes nothing when the key itself is absent. The prefix ends in a backslash,
// so deleting "Foo" leaves "Foo.1" alone.
bool RegistryData::DeleteTree(const std::string& path) {
  auto it = keys_.find(path);
  if (it == keys_.end()) return false;
  const std::string prefix = path + "\\";
  it = keys_.erase(it);
  while (it != keys_.end() && StartsWithNoCase(it->first, prefix)) it = keys_.erase(it);
  // Subkeys sort right after their parent only when no sibling sorts between
  // "path" and "path\"; sweep the rest to be sure.
  for (auto j = keys_.begin(); j != keys_.end();) {
    if (StartsWithNoCase(j->first, prefix)) j = keys_.erase(j);
    else ++j;
  }
  return true;
}

bool RegistryData::SetValue(const std::string& path, const std::string& name, const std::string& value) {
  // Checked before CreateKey, so a refused value leaves no empty key behind. "=" would split the
  // line in the wrong place on reading, and "@" is how the file spells the default value, whose
  // name here is empty.
  if (!ValidText(value) || !ValidText(name) || name.find('=') != std::string::npos || name == "@") return false;
  if (!CreateKey(path)) return false;
  keys_[path][name] = value;
  return true;
}

// A missing key and a missing value both give nullopt; a value that is present but empty gives an
// empty string.
std::optional<std::string> RegistryData::GetValue(const std::string& path, const std::string& name) const {
  const auto it = keys_.find(path);
  if (it == keys_.end()) return std::nullopt;
  const auto v = it->second.find(name);
  if (v == it->second.end()) return std::nullopt;
  return v->second;
}

std::string RegistryData::Serialize() const {
  std::string out = "; Component registration store; written by the component runtime.\n";
  for (const auto& [path, values] : keys_) {
    out += "[";
    out += kRootPrefix;
    out += path;
    out += "]\n";
    for (const auto& [name, value] : values) {
      out += name.empty() ? "@" : name;
      out += "=";
      out += value;
      out += "\n";
    }
  }
  return out;
}

// Replaces the whole content. On a bad line the data is left empty, so a caller never continues
// with half a store.
bool RegistryData::Parse(const std::string& text, std::string* error) {
  keys_.clear();
  std::istringstream in(text);
  std::string line;
  std::string current;
  bool haveKey = false;
  int lineNo = 0;
  auto fail = [&](const char* why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    keys_.clear();
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // getline removes the line feed but leaves the carriage return of files edited with CRLF
    // endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail("unterminated section");
      // Drops the brackets, then the root: "[HKCR\A\B]" becomes "HKCR\A\B" and then "A\B". The key
      // is created even if no values follow.
      std::string path = line.substr(1, line.size() - 2);
      if (!StartsWithNoCase(path, kRootPrefix)) return fail("key outside HKCR");
      path.erase(0, std::strlen(kRootPrefix));
      if (!CreateKey(path)) return fail("invalid key path");
      current = path;
      haveKey = true;
      continue;
    }
    if (!haveKey) return fail("value before any key");
    // Splits at the first "=", so a value may contain more of them.
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail("missing '='");
    std::string name = line.substr(0, eq);
    if (name == "@") name.clear();
    keys_[current][name] = line.substr(eq + 1);
  }
  return true;
}

std::string RegistryPath() {
  if (const char* p = std::getenv("PELMONT_COM_REGISTRY"); p && *p) return p;
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, as it would make the store depend on the current
  // directory.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
  else base = "/tmp";
  return base + "/Pelmont200607/com-registry.ini";
}

namespace {
// A missing file is an empty store and a success, so the first registration can start from
// nothing. Callers set errno to 0 first, or a stale ENOENT could hide another error.
HRESULT ReadFileInto(const std::string& path, RegistryData& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    out = RegistryData{};
    return errno == ENOENT ? S_OK : REGDB_E_READREGDB;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  // Tests the input stream, not ss: copying an empty file sets the fail bit on ss, yet an empty
  // file is a valid store.
  if (f.bad()) return REGDB_E_READREGDB;
  return out.Parse(ss.str()) ? S_OK : REGDB_E_READREGDB;
}
}  // namespace

// Takes no lock. UpdateRegistry swaps the file in one step, so this opens either the old text or
// the new.
HRESULT ReadRegistry(RegistryData& out) {
  errno = 0;
  return ReadFileInto(RegistryPath(), out);
}

// Runs edit on the current data and saves it if edit succeeds. The edit must not call
// UpdateRegistry itself: flock on a second descriptor would wait for the lock this call holds.
HRESULT UpdateRegistry(const std::function<HRESULT(RegistryData&)>& edit) {
  const std::string path = RegistryPath();
  if (!MakeParentDirs(path)) return REGDB_E_WRITEREGDB;
  Fd lock;
  // A separate file carries the lock because the rename below replaces the store, and a lock on
  // the old file would not stop a writer opening the new one. The lock ends when the descriptor
  // closes.
  lock.fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock.fd < 0) return REGDB_E_WRITEREGDB;
  while (::flock(lock.fd, LOCK_EX) != 0)
    if (errno != EINTR) return REGDB_E_WRITEREGDB;

  // Read after the lock is taken, so changes saved by the previous writer are not overwritten.
  RegistryData data;
  errno = 0;
  if (HRESULT hr = ReadFileInto(path, data); FAILED(hr)) return hr;
  // A failed edit returns before anything is written, so partial changes in data are dropped.
  if (HRESULT hr = edit(data); FAILED(hr)) return hr;

  const std::string text = data.Serialize();
  // Placed beside the store so that rename stays within one file system and replaces it
  // atomically.
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  {
    Fd out;
    out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out.fd < 0) return REGDB_E_WRITEREGDB;
    std::size_t done = 0;
    // write may accept part of the text, so it continues from done until all is out.
    while (done < text.size()) {
      const ssize_t n = ::write(out.fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::unlink(tmp.c_str());
        return REGDB_E_WRITEREGDB;
      }
      done += static_cast<std::size_t>(n);
    }
    // Data is flushed before the rename; otherwise a crash could leave the store's name on an
    // incomplete file.
    if (::fsync(out.fd) != 0) {
      ::unlink(tmp.c_str());
      return REGDB_E_WRITEREGDB;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

// Writes the lookups in both directions: ProgID to class id, and class id to ProgID and library. A
// false return can leave some values already set in reg, so the caller should fail its edit rather
// than save them.
bool RegisterClass(RegistryData& reg, const ClassRegistration& c, const std::string& modulePath) {
  const std::string id = GuidToString(c.clsid);
  bool ok = true;
  if (!c.progId.empty()) {
    ok = ok && reg.SetValue(c.progId, "", c.description) && reg.SetValue(c.progId + "\\CLSID", "", id);
  }
  if (!c.versionIndependentProgId.empty()) {
    const std::string& vi = c.versionIndependentProgId;
    ok = ok && reg.SetValue(vi, "", c.description) && reg.SetValue(vi + "\\CLSID", "", id);
    // CLSIDFromProgID follows this entry from the version-independent name to the current version.
    if (!c.progId.empty()) ok = ok && reg.SetValue(vi + "\\CurVer", "", c.progId);
  }
  const std::string key = "CLSID\\" + id;
  // Without this, optional entries such as TypeLib or ThreadingModel from an earlier registration
  // would remain when the new one omits them.
  reg.DeleteTree(key);  // created anew
  ok = ok && reg.SetValue(key, "", c.description);
  if (!c.progId.empty()) ok = ok && reg.SetValue(key + "\\ProgID", "", c.progId);
  if (!c.versionIndependentProgId.empty())
    ok = ok && reg.SetValue(key + "\\VersionIndependentProgID", "", c.versionIndependentProgId);
  if (c.programmable) ok = ok && reg.CreateKey(key + "\\Programmable");
  // CoGetClassObject loads this path and accepts it only if it starts with "/".
  ok = ok && reg.SetValue(key + "\\InprocServer32", "", modulePath);
  if (!c.threadingModel.empty())
    ok = ok && reg.SetValue(key + "\\InprocServer32", "ThreadingModel", c.threadingModel);
  if (c.typeLib) ok = ok && reg.SetValue(key + "\\TypeLib", "", GuidToString(*c.typeLib));
  return ok;
}

// DeleteTree results are ignored, so removing a class that is not registered does no harm.
void UnregisterClass(RegistryData& reg, const ClassRegistration& c) {
  if (!c.progId.empty()) reg.DeleteTree(c.progId);
  if (!c.versionIndependentProgId.empty()) reg.DeleteTree(c.versionIndependentProgId);
  reg.DeleteTree("CLSID\\" + GuidToString(c.clsid));
}

bool RegisterTypeLib(RegistryData& reg, const TypeLibRegistration& t, const std::string& modulePath) {
  const std::string lib = GuidToString(t.libid);
  const std::string key = "TypeLib\\" + lib + "\\" + t.version;
  // Removes the whole library id, so other versions registered under it go as well.
  reg.DeleteTree("TypeLib\\" + lib);
  bool ok = reg.SetValue(key, "", t.helpString) && reg.SetValue(key + "\\0\\linux", "", modulePath) &&
            reg.SetValue(key + "\\FLAGS", "", "0");
  for (const auto& i : t.interfaces) {
    const std::string ik = "Interface\\" + GuidToString(i.iid);
    reg.DeleteTree(ik);
    ok = ok && reg.SetValue(ik, "", i.name) && reg.SetValue(ik + "\\TypeLib", "", lib) &&
         reg.SetValue(ik + "\\TypeLib", "Version", t.version);
  }
  return ok;
}

// The interface list must match the one registered, since entries under Interface are found
// through it and not through the library key.
void UnregisterTypeLib(RegistryData& reg, const TypeLibRegistration& t) {
  for (const auto& i : t.interfaces) reg.DeleteTree("Interface\\" + GuidToString(i.iid));
  reg.DeleteTree("TypeLib\\" + GuidToString(t.libid));
}

}  // namespace comrt
