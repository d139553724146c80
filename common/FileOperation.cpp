#include "common/FileOperation.h"

#include "common/FileCopy.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

CFExeption::CFExeption(const std::error_code& ec)
    : m_sError(ec.message()), m_dwError(static_cast<DWORD>(ec.value())) {}

CFExeption::CFExeption(std::string message) : m_sError(std::move(message)) {}

namespace {

// The path without trailing separators ("/a/b/" -> "/a/b"; "/" stays "/").
std::string withoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// "/a/./b/" -> "/a/b", for comparing two spellings of a path.
std::string normal(const std::string& p) {
  return withoutTrailingSlash(fs::path(p).lexically_normal().string());
}

// True when inner lies inside outer, compared by whole path components after
// resolving "." and ".." (so "/a/bc" is not inside "/a/b").
bool isInside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path i = fs::weakly_canonical(inner, ec);
  if (ec) i = inner.lexically_normal();
  fs::path o = fs::weakly_canonical(outer, ec);
  if (ec) o = outer.lexically_normal();
  auto [oe, ie] = std::mismatch(o.begin(), o.end(), i.begin(), i.end());
  return oe == o.end() || (std::next(oe) == o.end() && oe->empty());
}

// Restores the depth limit whatever way the copy ends.
class DepthLimitReset {
public:
  explicit DepthLimitReset(int& limit) : m_limit(limit) {}
  ~DepthLimitReset() { m_limit = -1; }
  DepthLimitReset(const DepthLimitReset&) = delete;
  DepthLimitReset& operator=(const DepthLimitReset&) = delete;

private:
  int& m_limit;
};

}  // namespace

int CFileOperation::CheckPath(const std::string& path) const {
  if (path.empty()) return 0;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return 0;
    return -1;
  }
  switch (st.type()) {
    case fs::file_type::not_found: return 0;
    case fs::file_type::directory: return 2;
    default: return 1;
  }
}

bool CFileOperation::Copy(const std::string& source, const std::string& destination) {
  DepthLimitReset reset(m_iRecursionLimit);
  try {
    DoCopy(source, destination);
  } catch (const CFExeption& e) {
    m_sError = e.GetErrorText();
    m_dwError = e.GetErrorCode();
    return false;
  } catch (const fs::filesystem_error& e) {
    m_sError = e.code().message();
    m_dwError = static_cast<DWORD>(e.code().value());
    return false;
  } catch (const std::bad_alloc&) {
    m_sError = std::make_error_code(std::errc::not_enough_memory).message();
    m_dwError = static_cast<DWORD>(ENOMEM);
    return false;
  }
  return true;
}

void CFileOperation::DoCopy(const std::string& sourceIn, const std::string& destinationIn) {
  const std::string source = withoutTrailingSlash(sourceIn);
  const std::string destination = withoutTrailingSlash(destinationIn);
  const int srcType = CheckPath(source);

  // A folder "copied" into the folder that already holds it: nothing to do.
  if (srcType == 2 && normal(destination) == normal(fs::path(normal(source)).parent_path().string())) {
    return;
  }

  // A folder copied into one of its own subfolders would meet its own copy
  // while it walks the tree; the number of levels between the two bounds
  // how deep the copy goes.
  if (srcType == 2 && isInside(destination, source)) {
    const auto slashes = [](const std::string& s) { return int(std::count(s.begin(), s.end(), '/')); };
    const int depth = slashes(destination) - slashes(source);
    if (depth >= 0) m_iRecursionLimit = depth;
  }

  // Texts name the paths as the caller gave them.
  if (srcType == 0) throw CFExeption(sourceIn + " not found");
  if (srcType < 0) throw CFExeption(std::make_error_code(std::errc::io_error));

  int dstType = CheckPath(destination);
  if (srcType == 1 && dstType == 1) {
    DoFileCopy(source, destination);
    return;
  }
  if (dstType == 0) throw CFExeption(destinationIn + " not found");
  if (dstType < 0) throw CFExeption(std::make_error_code(std::errc::io_error));
  if (srcType == 2 && dstType == 1) throw CFExeption("Wrong operation");
  if (srcType == 2 && dstType == 2) {
    std::error_code ec;
    if (fs::equivalent(fs::path(destination) / fs::path(source).filename(), source, ec)) return;
    DoFolderCopy(source, destination, m_iRecursionLimit);
    return;
  }
  // A file into a folder: under its own name there.
  DoFileCopy(source, (fs::path(destination) / fs::path(source).filename()).string());
}

void CFileOperation::DoFileCopy(const std::string& source, const std::string& destination) {
  if (!m_bOverwriteMode && CheckPath(destination) != 0) {
    throw CFExeption(std::make_error_code(std::errc::file_exists));
  }
  std::error_code ec;
  switch (pel::CopyFileAtomically(source, destination, ec)) {
    case pel::CopyResult::Copied: return;
    case pel::CopyResult::SameFile:
      throw CFExeption(source + " and " + destination + " are the same file");
    case pel::CopyResult::Failed: throw CFExeption(ec);
  }
}

void CFileOperation::DoFolderCopy(const std::string& source, const std::string& destinationParent,
                                  int depthLimit) {
  const fs::path src(source);
  const fs::path target = fs::path(destinationParent) / src.filename();
  std::error_code ec;
  fs::create_directory(target, ec);
  if (ec) throw CFExeption(ec);

  // The listing is taken before anything is written, so a copy made inside
  // the source (a folder copied into itself) is not copied again.
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec) throw CFExeption(ec);
  std::sort(entries.begin(), entries.end());

  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    if (entry.is_directory(ec)) {
      if (depthLimit == 0) continue;
      // A link to this folder or to one above it would copy forever.
      if (entry.is_symlink(ec) && isInside(src, fs::canonical(entry.path(), ec))) {
        throw CFExeption(std::make_error_code(std::errc::too_many_symbolic_link_levels));
      }
      DoFolderCopy(entry.path().string(), target.string(), depthLimit > 0 ? depthLimit - 1 : depthLimit);
    } else {
      DoFileCopy(entry.path().string(), (target / name).string());
    }
  }
}
