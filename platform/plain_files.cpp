/*
 * Looks at, lists, creates, renames and removes files and folders through the Fs calls, turning
 * their results into plain return codes. The two folder makers return the errno value itself,
 * while the other int functions return -1 on failure. Making nested folders and predicting a real
 * path both first make the path absolute, then work on its separate components. No state is kept
 * between calls.
 */
#include "platform/plain_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_calls.h"
#include "platform/path_map.h"

namespace {

// `path` made absolute against the current folder; "" when that is unknown.
std::string Absolute(const char* path) {
  if (path[0] == '/') return path;
  char current[PATH_BUFFER_SIZE];
  if (!GetCurrentFolderPath(current, sizeof current)) return {};
  return std::string(current) + path;
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b"; "." and ".." are kept for the caller to
// handle.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

}  // namespace

int LookAtPath(const char* path, bool followLinks, PathFacts* facts) {
  *facts = PathFacts{};
  struct stat st {};
  // A missing name is an answer, not a failure: the facts stay at kind NONE.
  if (FsStatus(path, &st, followLinks) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  facts->kind = S_ISREG(st.st_mode)   ? PathKind::FILE
                : S_ISDIR(st.st_mode) ? PathKind::FOLDER
                : S_ISLNK(st.st_mode) ? PathKind::LINK
                                      : PathKind::OTHER;
  facts->mode = st.st_mode & 07777;
  facts->size = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int FolderNames(const char* path, std::vector<std::string>* names) {
  names->clear();
  DIR* list = FsOpenFolder(path);
  if (list == nullptr) return -1;
  while (const dirent* entry = readdir(list)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names->push_back(entry->d_name);
  }
  FsEndList(list);
  // readdir gives no fixed order, so sorting makes the result repeatable.
  std::sort(names->begin(), names->end());
  return 0;
}

int MakePlainFolder(const char* path) { return FsMakeFolder(path, 0755) == 0 ? 0 : errno; }

int MakePlainFolders(const char* path) {
  const std::string absolute = Absolute(path);
  if (absolute.empty()) return ENOENT;
  std::string prefix;
  for (const std::string& part : Components(absolute)) {
    prefix += "/" + part;
    struct stat st {};
    // Links are followed here, so a link to a folder on the way counts as that folder.
    if (FsStatus(prefix.c_str(), &st, true) == 0 && S_ISDIR(st.st_mode)) continue;
    if (FsMakeFolder(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int RemoveEmptyFolder(const char* path) { return FsRemoveFolder(path) == 0 ? 0 : -1; }

int RenamePath(const char* from, const char* to) { return FsRename(from, to) == 0 ? 0 : -1; }

int RemovePath(const char* path) { return FsUnlink(path) == 0 ? 0 : -1; }

int WriteNewFile(const char* path, const void* data, std::size_t n) {
  // O_EXCL makes sure the file is this call's own, so the removal on failure cannot hit an older
  // file.
  const int fd = FsOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = FsWrite(fd, bytes + done, n - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  const bool written = done == n && FsSync(fd) == 0;
  // Saved now because the close and the unlink below may change errno.
  const int error = errno;
  if (FsClose(fd) == 0 && written) return 0;
  // Half a file would be taken for the whole one by the next reader.
  FsUnlink(path);
  errno = written ? EIO : (error != 0 ? error : EIO);
  return -1;
}

// Drops trailing parts until the system can resolve what is left, then applies the dropped ones as
// text. If /a/link leads to /b and holds no "new", then "/a/link/new/../x" resolves at "/a/link",
// and "new", ".." and "x" turn /b into "/b/x".
std::string WouldBeRealPath(const char* path) {
  const std::string absolute = Absolute(path);
  if (absolute.empty()) return {};
  const std::vector<std::string> parts = Components(absolute);
  // The longest leading part that the system can resolve; the rest is not
  // there and is taken as written.
  std::size_t known = parts.size();
  char resolved[PATH_MAX];
  std::string real = "/";
  for (;; --known) {
    std::string prefix;
    for (std::size_t i = 0; i < known; ++i) prefix += "/" + parts[i];
    // Nothing resolved, so the root stays as the base and known is 0.
    if (prefix.empty()) break;
    if (FsRealPath(prefix.c_str(), resolved) != nullptr) {
      real = resolved;
      break;
    }
    // Only a missing part may be taken as written; after another error, such as denied access, a
    // link could be hidden there.
    if (errno != ENOENT && errno != ENOTDIR) return {};
  }
  std::vector<std::string> out = Components(real);
  for (std::size_t i = known; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      // At the root ".." has nothing to remove and stays there, as in the file system.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(parts[i]);
  }
  std::string joined;
  for (const std::string& part : out) joined += "/" + part;
  return joined.empty() ? "/" : joined;
}
