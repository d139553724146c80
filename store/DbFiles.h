#pragma once
// The two database files of the program and the file-level operations on them:
// creating an empty database with the schema, checking a file, backing up and
// restoring. Every function returns false with a readable text in *error (when
// given) and changes nothing of the live file on failure.
#include "store/Stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pel {

enum class DbKind { HairLibrary, Customers };

// The file names in the hair-library folder (the contents are SQLite databases).
inline constexpr char kLibraryFileName[] = "internal.mdb";
inline constexpr char kCustomerFileName[] = "Customer.mdb";
// The same without extension, as the stores' Attach takes them.
inline constexpr char kLibraryBaseName[] = "internal";
inline constexpr char kCustomerBaseName[] = "Customer";

// Both schemas have an [Attribute] table of [NameID]s; the stores delete a
// record's rows with this statement.
inline constexpr char kDeleteAttributes[] = "DELETE FROM [Attribute] WHERE [NameID]=?";

// Identify our files (PRAGMA application_id).
inline constexpr int kLibraryApplicationId = 0x50484C42;
inline constexpr int kCustomerApplicationId = 0x50435553;

// Creates a new database of that kind with the full schema at file (written to
// a temporary file in the same folder, then renamed). Refuses an existing file.
bool CreateEmptyDb(DbKind kind, const std::string& file, std::string* error = nullptr);
inline bool CreateEmptyLibraryDb(const std::string& file, std::string* error = nullptr) {
  return CreateEmptyDb(DbKind::HairLibrary, file, error);
}
inline bool CreateEmptyCustomerDb(const std::string& file, std::string* error = nullptr) {
  return CreateEmptyDb(DbKind::Customers, file, error);
}

// Is file a sound database of that kind: the SQLite header, our application id
// (or none), every table and column the stores use, and a passing integrity
// check. The integrity check reads every row and evaluates every index's
// expressions: a file from outside goes through CheckSourceDatabase instead.
bool CheckDatabase(const std::string& file, DbKind kind, std::string* error = nullptr);

// Does file hold exactly the schema of that kind: our tables and our indexes,
// each made by the same CREATE statement as ours (compared without regard to
// case and spacing, so the same columns, types, keys, defaults, NOT NULL,
// CHECK, COLLATE and generated columns), SQLite's table of AUTOINCREMENT
// counters as SQLite makes it, and nothing else (no trigger, view, other table
// or index, automatic index of a UNIQUE constraint). The statistics tables of
// ANALYZE are let through when SQLite's own (RestoreDatabase drops them).
// Reads nothing but the file's header and its schema table.
bool CheckSchemaIsOurs(const std::string& file, DbKind kind, std::string* error = nullptr);

// The largest id the stores keep (they hold ids as int).
inline constexpr std::int64_t kLargestId = 0x7FFFFFFF;

// The one check of a database file from outside before the program reads it
// (restore and import): the header, CheckSchemaIsOurs before any row is read,
// then CheckDatabase, then the ids: every row id of a table with AUTOINCREMENT
// and every counter of the AUTOINCREMENT table (one at most per table of ours,
// none for another table) within 1..kLargestId (a counter may be 0). Every
// query it runs on the file is bounded (db::Connection::limitWork).
bool CheckSourceDatabase(const std::string& file, DbKind kind, std::string* error = nullptr);

// A stored picture as a check of a file from outside sees it.
struct StoredPicture {
  PictureColumn column = PictureColumn::Main;
  int imageType = 0;                   // the main picture: the image type its hairstyle's first record names
  const std::uint8_t* data = nullptr;  // the picture file (the main picture untransformed, without its declaration)
  std::size_t size = 0;
};
// Can the picture be read as the program reads that column? (The image kit
// answers; the stores do not decode pictures.)
using PictureCheck = std::function<bool(const StoredPicture&)>;

// What FindDamagedPictures found.
struct PictureSurvey {
  int records = 0;       // hairstyles of a hair library (those with records), pictures of a customer database
  std::vector<int> ids;  // the SymbolIDs of those with a picture that check refuses, ascending
};
// Reads every stored picture of file (columns that count as absent are
// skipped) and asks check about each. Bounded like CheckSourceDatabase; run
// it after that check passed. Throws StoreError when the file cannot be read.
PictureSurvey FindDamagedPictures(const std::string& file, DbKind kind, const PictureCheck& check);

// Is path one of liveFiles, one of their -wal, -shm and -journal files, or a
// symbolic or hard link to one of them (compared by device and inode; a path
// that does not exist yet by where it resolves to).
bool IsLiveDatabasePath(const std::string& path, const std::vector<std::string>& liveFiles);

// Copies the live database (a consistent snapshot, also while it is open) to
// target: written to a temporary file beside target, synced, then renamed over
// it. Refuses a target that IsLiveDatabasePath finds among liveFile and
// otherLiveFiles. Before it writes, it removes the temporary files that backups
// of processes no longer running left in target's folder.
bool BackupDatabase(const std::string& liveFile, const std::string& target, std::string* error = nullptr,
                    const std::vector<std::string>& otherLiveFiles = {});

// Replaces the live database by source after CheckSourceDatabase passed on it
// and, when pictures is given, FindDamagedPictures found no damaged record.
// The statistics of ANALYZE are not taken over. The copy runs in one database
// transaction on the live file, so it lands whole or not at all. Close the
// stores over the live file (and stop their loaders) first.
bool RestoreDatabase(const std::string& liveFile, const std::string& source, DbKind kind,
                     std::string* error = nullptr, const PictureCheck& pictures = {});

}  // namespace pel
