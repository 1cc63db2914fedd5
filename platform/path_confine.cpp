/*
 * Tells whether a path lies inside one of several allowed folders, and whether a folder holds the
 * user's home. Both questions end in FolderInside, which compares names as text, so the folders
 * are first resolved by RealFolder. MapPathInside builds its answer from the resolved folder it
 * tested, not from the path it was given.
 */
#include "platform/path_confine.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/file_calls.h"
#include "platform/path_map.h"

// The added slash makes the match end at a whole name: /srv/database is not inside /srv/data. The
// root "/" already ends in one. An empty root, as left by a failed resolve, holds nothing.
bool FolderInside(const std::string& folder, const std::string& root) {
  if (root.empty()) return false;
  if (folder == root) return true;
  const std::string prefix = root == "/" ? root : root + "/";
  return folder.compare(0, prefix.size(), prefix) == 0;
}

namespace {

// The account's own home folder as the user database names it ("" for
// none), looked up once per user: the database does not change under a
// running program, and reading it is a file read of its own each time.
std::string AccountHome() {
  static std::mutex mutex;
  static uid_t known = static_cast<uid_t>(-1);
  static std::string home;
  std::lock_guard<std::mutex> lock(mutex);
  if (const uid_t user = getuid(); user != known) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    home.clear();
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
      home = found->pw_dir;
    // Set after a failed lookup too, so an account without a usable home is remembered as "" and
    // not looked up again.
    known = user;
  }
  return home;
}

}  // namespace

std::vector<std::string> HomeFolders() {
  std::vector<std::string> homes;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') homes.push_back(RealFolder(home));
  if (const std::string account = AccountHome(); !account.empty()) homes.push_back(RealFolder(account));
  std::erase(homes, std::string());
  return homes;
}

bool HoldsHome(const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  for (const std::string& home : HomeFolders()) {
    // The home is the inner folder here, so a parent of it counts as well as the home itself.
    if (FolderInside(home, folder)) return true;
  }
  return false;
}

int MapPathInside(const char* path, const char* const* folders, int count, std::string* out) {
  std::string mapped;
  if (const int error = MapPath(path, &mapped); error != 0) return error;
  const std::size_t slash = mapped.rfind('/');
  // A slash at position 0 is kept as the folder: "/a" splits into "/" and "a", "/a/b" into "/a"
  // and "b".
  const std::string folder = slash == std::string::npos ? std::string() : mapped.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
  // "." and ".." would lead to a folder other than the one tested below; an empty name means the
  // path ended in a slash.
  if (name.empty() || name == "." || name == "..") return EACCES;
  const std::string real = RealFolder(folder);
  if (real.empty()) return ENOENT;
  bool allowed = false;
  for (int i = 0; i < count && !allowed; ++i) {
    std::string root;
    // A folder that cannot be mapped is passed over and allows nothing, as does a count of 0.
    if (folders[i] == nullptr || MapPath(folders[i], &root) != 0) continue;
    allowed = FolderInside(real, RealFolder(root));
  }
  if (!allowed) return EACCES;
  const std::string file = real == "/" ? "/" + name : real + "/" + name;
  struct stat st;
  // A name that does not exist yet passes, so the caller can create it; `out` is written only on
  // success.
  if (FsStatus(file.c_str(), &st, false) == 0 && (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))) return EACCES;
  *out = file;
  return 0;
}
