#pragma once
// The two database files of the program and the file-level operations on them:
// creating an empty database with the schema, checking a file, backing up and
// restoring. Every function returns false with a readable text in *error (when
// given) and changes nothing of the live file on failure.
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
// (or none), every table and column the stores use, and a passing integrity check.
bool CheckDatabase(const std::string& file, DbKind kind, std::string* error = nullptr);

// Does file hold exactly the schema of that kind: our tables and our indexes,
// each made by the same CREATE statement as ours (compared without regard to
// case and spacing, so the same columns, types, keys, defaults, NOT NULL,
// CHECK, COLLATE and generated columns), and nothing else (no trigger, view or
// other table or index).
bool CheckSchemaIsOurs(const std::string& file, DbKind kind, std::string* error = nullptr);

// The one check of a database file from outside before the program reads it
// (restore and import): CheckDatabase, then CheckSchemaIsOurs. Every query it
// runs on the file is bounded (db::Connection::limitWork).
bool CheckSourceDatabase(const std::string& file, DbKind kind, std::string* error = nullptr);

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

// Replaces the live database by source after CheckSourceDatabase passed on it. The copy runs in one database transaction on the live file,
// so it lands whole or not at all. Close the stores over the live file (and stop
// their loaders) first.
bool RestoreDatabase(const std::string& liveFile, const std::string& source, DbKind kind,
                     std::string* error = nullptr);

}  // namespace pel
