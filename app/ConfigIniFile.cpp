#include "app/ConfigIniFile.h"

#include "framework/Trace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {
constexpr const char* kBlanks = " \t\n\r";

bool isCommentChar(char c) { return c == '#' || c == ';'; }

// The path of a temporary file beside target that does not exist yet.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path tmp = target;
    tmp += ".tmp" + std::to_string(rd() % 1000000);
    std::error_code ec;
    if (!std::filesystem::exists(tmp, ec)) return tmp;
  }
  std::filesystem::path tmp = target;
  return tmp += ".tmp";
}
}  // namespace

std::string CConfigIniFile::Trim(const std::string& str, const std::string& chars, int side) {
  size_t first = 0;
  size_t last = str.size();
  if (side == 0 || side == 1) {
    first = str.find_first_not_of(chars);
    if (first == std::string::npos) return {};
  }
  if (side == 0 || side == 2) {
    const size_t pos = str.find_last_not_of(chars);
    if (pos == std::string::npos) return {};
    last = pos + 1;
  }
  return first < last ? str.substr(first, last - first) : std::string();
}

bool CConfigIniFile::Load(const std::string& fileName, std::vector<CConfigIniRecord>& records) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  records.clear();
  std::string pending;  // comment lines waiting for the next entry
  std::string section;
  std::string raw;
  // getline also returns a last line that has no line end.
  while (std::getline(in, raw)) {
    std::string line = Trim(raw, kBlanks);
    if (line.empty()) continue;
    CConfigIniRecord rec;
    if (isCommentChar(line[0])) {
      const std::string rest = Trim(line.substr(1), kBlanks);
      const bool entry = (!rest.empty() && rest[0] == '[') || rest.find('=') != std::string::npos;
      if (!entry) {
        pending += line + "\n";
        continue;
      }
      rec.commentChar = line[0];
      line = rest;
    }
    if (line[0] == '[') {
      std::string name = line.substr(1);
      if (const size_t close = name.find(']'); close != std::string::npos) name.erase(close);
      rec.section = name;
      section = name;
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      rec.section = section;
      rec.key = line.substr(0, eq);
      rec.value = line.substr(eq + 1);
    } else {
      // Neither a section nor an entry: kept, as it stood, like a comment.
      pending += line + "\n";
      continue;
    }
    rec.comments = std::move(pending);
    pending.clear();
    records.push_back(std::move(rec));
  }
  if (!pending.empty()) {
    CConfigIniRecord tail;
    tail.comments = std::move(pending);
    tail.commentsOnly = true;
    records.push_back(std::move(tail));
  }
  return !in.bad();
}

bool CConfigIniFile::Save(const std::string& fileName, const std::vector<CConfigIniRecord>& records) {
  std::ostringstream text;
  for (const auto& r : records) {
    text << r.comments;
    if (r.commentsOnly) continue;
    text << r.commentChar;
    if (r.key.empty())
      text << '[' << r.section << ']';
    else
      text << r.key << '=' << r.value;
    text << '\n';
  }
  const std::filesystem::path target(fileName);
  const std::filesystem::path tmp = temporaryBeside(target);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::string data = text.str();
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  pel::trace("file", fileName);
  return true;
}

std::string CConfigIniFile::GetValue(const std::string& key, const std::string& section,
                                     const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (!Load(fileName, records)) return {};
  for (const auto& r : records)
    if (!r.commentsOnly && r.section == section && r.key == key) return r.value;
  return {};
}

bool CConfigIniFile::SetValue(const std::string& key, const std::string& value, const std::string& section,
                              const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (!Load(fileName, records)) return false;
  auto entry = [&](const std::string& k, const std::string& v) {
    CConfigIniRecord r;
    r.section = section;
    r.key = k;
    r.value = v;
    return r;
  };
  auto inSection = [&](const CConfigIniRecord& r) { return !r.commentsOnly && r.section == section; };
  auto firstOfSection = std::find_if(records.begin(), records.end(), inSection);
  if (firstOfSection == records.end()) {
    // New section at the end, before the comments that close the file.
    auto at = (!records.empty() && records.back().commentsOnly) ? records.end() - 1 : records.end();
    at = records.insert(at, entry("", ""));
    records.insert(at + 1, entry(key, value));
  } else {
    auto existing = std::find_if(records.begin(), records.end(),
                                 [&](const CConfigIniRecord& r) { return inSection(r) && r.key == key; });
    if (existing == records.end())
      records.insert(firstOfSection + 1, entry(key, value));
    else
      existing->value = value;
  }
  return Save(fileName, records);
}

bool CConfigIniFile::RecordExists(const std::string& key, const std::string& section, const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (!Load(fileName, records)) return false;
  return std::any_of(records.begin(), records.end(), [&](const CConfigIniRecord& r) {
    return !r.commentsOnly && r.section == section && r.key == key;
  });
}

bool CConfigIniFile::SectionExists(const std::string& section, const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (!Load(fileName, records)) return false;
  return std::any_of(records.begin(), records.end(),
                     [&](const CConfigIniRecord& r) { return !r.commentsOnly && r.section == section; });
}
