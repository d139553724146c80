#pragma once
// Putting a written file in place: the bytes go to a temporary file beside the
// target, which is synced and then renamed over it, so a failed save or a power
// cut leaves the old file or the new one, never a mix or an empty file. The
// file keeps what the user set on it: its mode, owner and group, the symbolic
// link that leads to it, the hard links it has. Failures are texts that name
// the file and the reason. Used by the picture saves and the settings files.
#include <cstdio>
#include <functional>
#include <string>

#include <sys/uio.h>

namespace pel {

// Writes the file's bytes; false when it could not. A writer that fails for a
// reason of its own (an encoder's error) keeps its own message; a failed write
// of the file (the stream's error flag set) is reported with the system's reason.
// ASSUMPTION: the stream is written from start to end: it has no descriptor
// (fileno gives -1) and cannot seek.
using FileWriter = std::function<bool(std::FILE* file)>;

// Writes the ranges into file after what was written through it before, as
// fwrite of each range in turn would, but in as few system calls as the stream
// allows (a writer of large rows need not copy them into one buffer). A
// failure is reported by the file's placement like a failed fwrite. The
// ranges are used up.
bool WriteGathered(std::FILE* file, iovec* ranges, int count);

enum class Placed {
  Done,          // the file is in place
  WriterFailed,  // the writer failed for a reason of its own; nothing changed
  Failed,        // the file could not be written or put in place; error says why
  AllNamesTaken  // (new files only) every name offered exists
};

// Writes `path` anew: when it is a symbolic link, the file the links lead to.
// An existing file keeps its mode, and its owner and group where this user may
// give them; a file with more than one hard link is rewritten in place (from
// the complete, synced temporary file), so every name keeps showing it. A new
// file gets the mode of an ordinary new file.
Placed ReplaceFile(const std::string& path, const FileWriter& write, std::string& error);

// Writes a new file under the first of name(1), name(2), ... that does not
// exist when the file is put in place: the check and the placing are one step,
// so a file another writer made meanwhile is never replaced. An empty name ends
// the list. All names are in one folder. The name taken goes to *saved.
Placed CreateNewFile(const std::function<std::string(int)>& name, const FileWriter& write, std::string* saved,
                     std::string& error);

// The texts of a failure, naming the file and the reason (errno's text).
std::string CannotCreateText(const std::string& path, int err);
std::string CannotWriteText(const std::string& path, int err);

// The temporary files are named ".~save-" and six characters. One that a save
// which never finished left behind (the program was killed, the power failed)
// is removed by a later save into the same folder once it is certainly stale:
// a regular file of this user, unchanged for more than a day, and not locked
// (every save holds a lock on its temporary file while it lives, and the lock
// dies with its process). Removes those of `folder`.
void RemoveStaleTemporaryFiles(const std::string& folder);

// The system calls that differ between file systems (some have neither
// renameat2's no-replace rename nor hard links) and the syncs, replaceable by
// tests; nullptr puts the real ones back.
struct FileSystemCalls {
  int (*renameNoReplace)(const char* from, const char* to);  // renameat2(..., RENAME_NOREPLACE)
  int (*link)(const char* from, const char* to);
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
void SetFileSystemCallsForTest(const FileSystemCalls* calls);
const FileSystemCalls& RealFileSystemCalls();

}  // namespace pel
