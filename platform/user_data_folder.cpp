/*
 * Finds the user's data folder from the environment, hashes names and creates folders level by
 * level. The path is worked out anew at each call, so nothing here has to be set up first.
 */
#include "platform/user_data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/file_calls.h"

const int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::uint64_t NameHash(const std::string& name) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

std::string UserDataFolder() {
  std::string folder;
  if (const char* dir = std::getenv("ORVANE_DATA_DIR"); dir != nullptr && dir[0] != 0) {
    if (dir[0] == '/') {
      folder = dir;
    } else {
      // A relative setting is taken where the viewer started.
      char here[PATH_MAX];
      // The empty result is refused by MakePrivateFolders with EINVAL.
      if (getcwd(here, sizeof here) == nullptr) return {};
      folder = std::string(here) + "/" + dir;
    }
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    folder = std::string(xdg) + "/orvane";
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.local/share/orvane";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

int MakePrivateFolders(const std::string& folder) {
  if (folder.empty()) return EINVAL;
  // For "/a/b" this makes "/a", then "/a/b": searching from 1 skips the root slash, and at npos
  // substr takes the whole path.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string partial = folder.substr(0, slash);
    if (FsMakeFolder(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  // EEXIST is also what a plain file at the path gives, so the end result must be checked.
  if (FsStatus(folder.c_str(), &st, true) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
