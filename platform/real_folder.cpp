// The real path of a folder, kept from one look to the next. It lies with
// the file calls because the data folders ask it too.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/path_confine.h"
#include "platform/file_calls.h"

namespace {

// A folder's real path as last found, with the folder it names: taken again
// only while both the name and the real path still lead to that very folder,
// so a link planted or a folder moved since is seen at once.
struct KnownFolder {
  std::string real;
  dev_t device = 0;
  ino_t node = 0;
};

std::mutex g_knownMutex;
constexpr std::size_t KNOWN_FOLDERS_LIMIT = 256;

// Never destroyed: a folder may be looked up while the program ends.
std::map<std::string, KnownFolder>& Known() {
  static auto* known = new std::map<std::string, KnownFolder>;
  return *known;
}

bool SameFolder(const struct stat& st, const KnownFolder& known) {
  return S_ISDIR(st.st_mode) && st.st_dev == known.device && st.st_ino == known.node;
}

}  // namespace

std::string RealFolder(const std::string& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  // A name that leads to no folder has no real path: one look tells.
  struct stat st;
  if (FsStatus(name, &st, true) != 0 || !S_ISDIR(st.st_mode)) return {};
  // A relative name depends on the current folder: it is never kept.
  const bool keep = folder[0] == '/';
  if (keep) {
    std::lock_guard<std::mutex> lock(g_knownMutex);
    const auto it = Known().find(folder);
    struct stat again;
    if (it != Known().end() && SameFolder(st, it->second) &&
        (it->second.real == folder ||
         (FsStatus(it->second.real.c_str(), &again, true) == 0 && SameFolder(again, it->second))))
      return it->second.real;
  }
  char real[PATH_MAX];
  if (FsRealPath(name, real) == nullptr) return {};
  if (FsStatus(real, &st, true) != 0 || !S_ISDIR(st.st_mode)) return {};
  if (keep) {
    std::lock_guard<std::mutex> lock(g_knownMutex);
    if (Known().size() >= KNOWN_FOLDERS_LIMIT) Known().clear();
    Known()[folder] = KnownFolder{real, st.st_dev, st.st_ino};
  }
  return real;
}
