#pragma once
// A small reader and writer of INI files that keeps the file as the user wrote
// it: comment lines stay before the entry they stood above, commented-out
// entries ("#key=value", ";key=value") are kept (and found by GetValue), and
// a rewrite goes to a temporary file in the same folder that is then renamed
// over the file, so a failed write leaves the old file as it was. The new file
// keeps the old one's mode and (where this user may give them) owner and
// group; a file name that is a symbolic link is written through to the file
// the link leads to (the temporary file beside that one), and stays a link.
//
// Lines: a line is a section header only when it begins with '[' (after an
// optional comment character); a key line holds '=' (key and value are split
// at the first '=' and not trimmed); the last line counts even without a line
// end; lines that are neither, and comment lines after the last entry, are
// kept as comment text. A UTF-8 byte-order mark at the start of a line (the
// file's own, or one an editor left inside) is skipped and not written back.
// A record that would not read back as itself is refused: a line break in a
// section, key or value, a key that opens a section or holds '=', blanks that
// reading trims away. Save and SetValue then return false and write nothing,
// since the next read would split or change the entry.
#include <string>
#include <vector>

struct CConfigIniRecord {
  std::string comments;      // comment lines before this entry, each ended by "\n"
  char commentChar = ' ';    // '#' or ';' for a commented-out entry, ' ' for a live one
  std::string section;
  std::string key;           // empty for a section header
  std::string value;
  bool commentsOnly = false; // holds only comment lines (those after the last entry)
  bool keyLine = false;      // a key line even when the key is empty ("=value"); records
                             // with an empty key and no keyLine are section headers
  bool IsSectionHeader() const { return !commentsOnly && key.empty() && !keyLine; }
};

class CConfigIniFile {
public:
  // False when the file cannot be read; else records holds its entries.
  static bool Load(const std::string& fileName, std::vector<CConfigIniRecord>& records);
  // False when the file cannot be written (then it is unchanged).
  static bool Save(const std::string& fileName, const std::vector<CConfigIniRecord>& records);
  // The value of the first entry (live or commented out) with this section and
  // key, compared exactly; empty when there is none or the file cannot be read.
  static std::string GetValue(const std::string& key, const std::string& section, const std::string& fileName);
  // Sets or adds the entry; false (and nothing written) when the file cannot be
  // read, else the result of the save.
  static bool SetValue(const std::string& key, const std::string& value, const std::string& section,
                       const std::string& fileName);
  static bool RecordExists(const std::string& key, const std::string& section, const std::string& fileName);
  static bool SectionExists(const std::string& section, const std::string& fileName);
  // side 0 both ends, 1 left end only, 2 right end only.
  static std::string Trim(const std::string& str, const std::string& chars, int side = 0);
};
