#include "app/ConfigIniFile.h"

#include "framework/Trace.h"
#include "imagekit/FilePlacement.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
constexpr const char* kBlanks = " \t\n\r";

bool isCommentChar(char c) { return c == '#' || c == ';'; }

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A line without its blanks at both ends and without byte-order marks before
// its text (the file's own, or one an editor left inside): they are no text.
std::string cleanLine(const std::string& raw) {
  std::string line = CConfigIniFile::Trim(raw, kBlanks);
  while (line.compare(0, 3, kByteOrderMark) == 0) line = CConfigIniFile::Trim(line.substr(3), kBlanks);
  return line;
}

// One line of the file, read: false for a line that is neither a section header
// nor a key line (a comment, a stray line or an empty one). For a header,
// rec.section is its name; for a key line, rec.key and rec.value.
bool parseLine(const std::string& raw, CConfigIniRecord& rec) {
  std::string line = cleanLine(raw);
  if (line.empty()) return false;
  if (isCommentChar(line[0])) {
    const std::string rest = CConfigIniFile::Trim(line.substr(1), kBlanks);
    const bool entry = (!rest.empty() && rest[0] == '[') || rest.find('=') != std::string::npos;
    if (!entry) return false;
    rec.commentChar = line[0];
    line = rest;
  }
  if (line[0] == '[') {
    std::string name = line.substr(1);
    if (const size_t close = name.find(']'); close != std::string::npos) name.erase(close);
    rec.section = name;
    return true;
  }
  if (const size_t eq = line.find('='); eq != std::string::npos) {
    rec.key = line.substr(0, eq);
    rec.value = line.substr(eq + 1);
    rec.keyLine = true;
    return true;
  }
  return false;
}

// The line Save writes for a record (without its comments and line end).
std::string lineOf(const CConfigIniRecord& r) {
  return std::string(1, r.commentChar) + (r.IsSectionHeader() ? "[" + r.section + "]" : r.key + "=" + r.value);
}

// Whether the record's line reads back as the same record: no line break in
// it, and nothing that reading would trim away or take for something else
// (a key that opens a section, blanks at its ends).
bool readsBack(const CConfigIniRecord& r) {
  if (r.commentsOnly) return true;
  // A carriage return inside a line is text to the reader; only a line feed splits it.
  const auto hasLineFeed = [](const std::string& t) { return t.find('\n') != std::string::npos; };
  if (hasLineFeed(r.section) || hasLineFeed(r.key) || hasLineFeed(r.value)) return false;
  CConfigIniRecord back;
  if (!parseLine(lineOf(r), back)) return false;
  const char mark = r.commentChar == '#' || r.commentChar == ';' ? r.commentChar : ' ';
  if (back.commentChar != mark || back.IsSectionHeader() != r.IsSectionHeader()) return false;
  return r.IsSectionHeader() ? back.section == r.section : back.key == r.key && back.value == r.value;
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
    CConfigIniRecord rec;
    if (!parseLine(raw, rec)) {
      // Neither a section nor an entry: kept, as it stood, like a comment.
      const std::string line = cleanLine(raw);
      if (!line.empty()) pending += line + "\n";
      continue;
    }
    if (rec.IsSectionHeader()) section = rec.section;
    else rec.section = section;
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
  if (!std::all_of(records.begin(), records.end(), readsBack)) return false;
  std::ostringstream text;
  for (const auto& r : records) {
    text << r.comments;
    if (r.commentsOnly) continue;
    text << lineOf(r) << '\n';
  }
  // Through a temporary file beside the file the name leads to, synced and
  // renamed over it; the file keeps its mode, owner, group and links.
  const std::string data = text.str();
  std::string error;
  const pel::Placed placed = pel::ReplaceFile(
      fileName, [&data](std::FILE* file) { return std::fwrite(data.data(), 1, data.size(), file) == data.size(); },
      error);
  if (placed != pel::Placed::Done) return false;
  pel::trace("file", fileName);
  return true;
}

std::string CConfigIniFile::GetValue(const std::string& key, const std::string& section,
                                     const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (!Load(fileName, records)) return {};
  for (const auto& r : records)
    if (!r.commentsOnly && !r.IsSectionHeader() && r.section == section && r.key == key) return r.value;
  return {};
}

bool CConfigIniFile::SetValue(const std::string& key, const std::string& value, const std::string& section,
                              const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (hasLineBreak(key) || hasLineBreak(value) || hasLineBreak(section)) return false;
  if (!Load(fileName, records)) return false;
  auto entry = [&](const std::string& k, const std::string& v, bool keyLine) {
    CConfigIniRecord r;
    r.section = section;
    r.key = k;
    r.value = v;
    r.keyLine = keyLine;
    return r;
  };
  auto inSection = [&](const CConfigIniRecord& r) { return !r.commentsOnly && r.section == section; };
  auto firstOfSection = std::find_if(records.begin(), records.end(), inSection);
  if (firstOfSection == records.end()) {
    // New section at the end, before the comments that close the file.
    auto at = (!records.empty() && records.back().commentsOnly) ? records.end() - 1 : records.end();
    at = records.insert(at, entry("", "", false));
    records.insert(at + 1, entry(key, value, true));
  } else {
    auto existing = std::find_if(records.begin(), records.end(),
                                 [&](const CConfigIniRecord& r) {
                                   return inSection(r) && !r.IsSectionHeader() && r.key == key;
                                 });
    if (existing == records.end())
      records.insert(firstOfSection + 1, entry(key, value, true));
    else
      existing->value = value;
  }
  return Save(fileName, records);
}

bool CConfigIniFile::RecordExists(const std::string& key, const std::string& section, const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (!Load(fileName, records)) return false;
  return std::any_of(records.begin(), records.end(), [&](const CConfigIniRecord& r) {
    return !r.commentsOnly && !r.IsSectionHeader() && r.section == section && r.key == key;
  });
}

bool CConfigIniFile::SectionExists(const std::string& section, const std::string& fileName) {
  std::vector<CConfigIniRecord> records;
  if (!Load(fileName, records)) return false;
  return std::any_of(records.begin(), records.end(),
                     [&](const CConfigIniRecord& r) { return !r.commentsOnly && r.section == section; });
}
