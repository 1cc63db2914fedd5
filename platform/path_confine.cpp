#include "platform/path_confine.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/path_map.h"

std::string RealFolder(const std::string& folder) {
  char real[PATH_MAX];
  if (realpath(folder.empty() ? "." : folder.c_str(), real) == nullptr) return {};
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return real;
}

bool FolderInside(const std::string& folder, const std::string& root) {
  if (root.empty()) return false;
  if (folder == root) return true;
  const std::string prefix = root == "/" ? root : root + "/";
  return folder.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> HomeFolders() {
  std::vector<std::string> homes;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') homes.push_back(RealFolder(home));
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    homes.push_back(RealFolder(found->pw_dir));
  }
  std::erase(homes, std::string());
  return homes;
}

bool HoldsHome(const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  for (const std::string& home : HomeFolders()) {
    if (FolderInside(home, folder)) return true;
  }
  return false;
}

int MapPathInside(const char* path, const char* const* folders, int count, std::string* out) {
  std::string mapped;
  if (const int error = MapPath(path, &mapped); error != 0) return error;
  const std::size_t slash = mapped.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : mapped.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return EACCES;
  const std::string real = RealFolder(folder);
  if (real.empty()) return ENOENT;
  bool allowed = false;
  for (int i = 0; i < count && !allowed; ++i) {
    std::string root;
    if (folders[i] == nullptr || MapPath(folders[i], &root) != 0) continue;
    allowed = FolderInside(real, RealFolder(root));
  }
  if (!allowed) return EACCES;
  const std::string file = real == "/" ? "/" + name : real + "/" + name;
  struct stat st;
  if (lstat(file.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))) return EACCES;
  *out = file;
  return 0;
}
