#pragma once
// Copying one file so that the target is either the complete copy or left as
// it was: the bytes go to a temporary file in the target's folder, every write
// is checked, the temporary file is flushed to disk and then renamed over the
// target. A copy of a file onto itself (through any path) is refused.
#include <filesystem>
#include <system_error>

namespace pel {

enum class CopyResult {
  Copied,
  SameFile,  // source and target are the same file: nothing was done
  Failed,    // see the error code; the target is as it was
};

// Copies source over target (created or replaced). On Failed, ec holds the
// reason; on SameFile, ec is std::errc::file_exists.
CopyResult CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                              std::error_code& ec);

}  // namespace pel
