#include "platform/world_files.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_calls.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/profile.h"

namespace {

constexpr std::size_t SAFE_NAME_LIMIT = 32;

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

void SplitLast(const std::string& path, std::string* folder, std::string* name) {
  const std::size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The place of real folder `folder` below real folder `root` ("" for the
// root itself).
std::string BelowRoot(const std::string& folder, const std::string& root) {
  if (folder == root) return {};
  return folder.substr(root == "/" ? 1 : root.size() + 1);
}

std::string RealOfFolder(const char* folder) {
  if (folder == nullptr || folder[0] == 0) return {};
  std::string mapped;
  if (MapPath(folder, &mapped) != 0) return {};
  return RealFolder(mapped);
}

bool IsRelativeName(const char* name) {
  return name[0] != '\\' && name[0] != '/' && std::strchr(name, ':') == nullptr;
}

// A relative name made only of plain components (no empty one, no "." or
// ".."), joined with '/'; false for any other name.
bool PlainRelative(const char* name, std::string* out) {
  std::string joined, part;
  for (const char* c = name;; ++c) {
    if (*c != '\\' && *c != '/' && *c != 0) {
      part.push_back(*c);
      continue;
    }
    if (part.empty() || part == "." || part == "..") return false;
    joined += (joined.empty() ? "" : "/") + part;
    part.clear();
    if (*c == 0) break;
  }
  *out = joined;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return FsStatus(path.c_str(), &st, false) == 0;
}

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Whether real folder `folder` holds the user's home: the root, the home
// folder ($HOME, or the account's own) or a folder above it. "A world's
// folder and below" would there be every private file of the user (keys,
// mail, the viewer's own settings with the station link's key), so such a
// folder lends a world nothing of its own but the world's file.
bool HoldsHome(const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  std::string homes[2];
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') homes[0] = RealFolder(home);
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    homes[1] = RealFolder(found->pw_dir);
  }
  for (const std::string& home : homes) {
    if (!home.empty() && FolderInside(home, folder)) return true;
  }
  return false;
}

// The real path of a file (its folder's links followed), "" when its folder
// is not there.
std::string RealOfFile(const char* path) {
  if (path == nullptr || path[0] == 0) return {};
  std::string mapped, folder, name;
  if (MapPath(path, &mapped) != 0) return {};
  SplitLast(mapped, &folder, &name);
  const std::string real = RealFolder(folder);
  return real.empty() ? std::string() : JoinPath(real, name);
}

struct FolderUse {
  std::int64_t bytes = 0;
  int entries = 0;
};

// What `folder` holds, its subfolders' files included (links are not
// followed); the count stops a little past the entries limit.
void Measure(const std::string& folder, FolderUse* use, int depth = 0) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (use->entries > WORLD_DATA_ENTRIES_LIMIT) break;
    ++use->entries;
    const std::string path = JoinPath(folder, e->d_name);
    struct stat st;
    if (FsStatus(path.c_str(), &st, false) != 0) continue;
    if (S_ISREG(st.st_mode)) use->bytes += st.st_size;
    if (S_ISDIR(st.st_mode) && depth < WORLD_DATA_DEPTH_LIMIT) Measure(path, use, depth + 1);
  }
  closedir(dir);
}

// Whether a world may put a file at `path` of its data folder `data`, whose
// missing folders it would make too: not when the folder's other files hold
// as much as a world's data folder may, or the new entries would pass its
// count. Said once on standard error, so the user learns
// why the world's saving fails.
int CheckDataRoom(const std::string& data, const std::string& path) {
  FolderUse use;
  Measure(data, &use);
  int added = 0;
  struct stat st;
  // A file written anew gives up the bytes it held.
  if (FsStatus(path.c_str(), &st, false) == 0 && S_ISREG(st.st_mode)) use.bytes -= st.st_size;
  for (std::string at = path; at.size() > data.size() && FsStatus(at.c_str(), &st, false) != 0;) {
    ++added;
    at.resize(at.rfind('/'));
  }
  if (use.bytes < WORLD_DATA_BYTES_LIMIT && use.entries + added <= WORLD_DATA_ENTRIES_LIMIT) return 0;
  static bool told = false;
  if (!told) {
    told = true;
    std::fprintf(stderr, "Orvane: the world's data folder %s is full (%lld MiB or %d files at most)\n", data.c_str(),
                 static_cast<long long>(WORLD_DATA_BYTES_LIMIT >> 20), WORLD_DATA_ENTRIES_LIMIT);
  }
  return EDQUOT;
}

// The file `relative` below `root` as the path mapping finds it (existing
// components in any letter case), confined to `root`: 0 or an errno value.
int InsideFolder(const std::string& root, const std::string& relative, std::string* out) {
  const char* folders[] = {root.c_str()};
  return MapPathInside(JoinPath(root, relative).c_str(), folders, 1, out);
}

// The real folder whose files (and its folders') a world may read where
// they are of a world's kinds: the world's folder, unless it holds the
// user's home; "" for none.
std::string LentFolder(const WorldFilePlaces& places) {
  const std::string world = RealOfFolder(places.worldFolder);
  return HoldsHome(world) ? std::string() : world;
}

}  // namespace

std::string UserDataFolder() {
  if (const char* dir = std::getenv("ORVANE_DATA_DIR"); dir != nullptr && dir[0] != 0) {
    if (dir[0] == '/') return dir;
    // A relative setting is taken where the viewer started.
    char here[PATH_MAX];
    return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + dir : std::string();
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/orvane";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/orvane";
}

std::string WorldDataFolder(const char* worldPath) {
  std::string world = worldPath != nullptr ? worldPath : "";
  if (const int member = FindMemberSeparator(world.c_str()); member >= 0) world.resize(static_cast<std::size_t>(member));
  std::string full;
  if (!world.empty() && MapPath(world.c_str(), &full) == 0) {
    // The same world named two ways (relative, through a link) keeps one
    // data folder.
    std::string folder, name;
    SplitLast(full, &folder, &name);
    const std::string real = RealFolder(folder);
    if (!real.empty()) full = JoinPath(real, name);
  }
  std::string folder, name;
  SplitLast(full, &folder, &name);
  std::string safe;
  for (char c : name) {
    if (safe.size() == SAFE_NAME_LIMIT) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || (c == '.' && !safe.empty());
    safe.push_back(plain ? c : '_');
  }
  if (safe.empty()) safe = "unnamed";
  char hash[16];
  std::snprintf(hash, sizeof hash, "%012llx", static_cast<unsigned long long>(Fnv1a(full) & 0xFFFFFFFFFFFFull));
  return UserDataFolder() + "/worlds/" + safe + "-" + hash;
}

std::string ViewerDataFolder() { return UserDataFolder() + "/viewer"; }

int MakePrivateFolders(const std::string& folder) {
  if (folder.empty()) return EINVAL;
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string partial = folder.substr(0, slash);
    if (FsMakeFolder(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (FsStatus(folder.c_str(), &st, true) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string SelectorFolderFor(const char* folder, const WorldFilePlaces& places, bool save) {
  const std::string data = places.dataFolder != nullptr ? places.dataFolder : "";
  if (!save) {
    const std::string lent = LentFolder(places);
    const std::string real = RealOfFolder(folder);
    const std::string settings = RealFolder(WindowsDirectory());
    const bool own = !real.empty() && !FolderInside(real, settings) &&
                     (FolderInside(real, lent) || FolderInside(real, RealFolder(data)));
    if (own) return real;
    if (!lent.empty()) return lent;
  }
  if (data.empty() || MakePrivateFolders(data) != 0) return {};
  return RealFolder(data);
}

std::int64_t WorldFileRoom(const std::string& dataFolder, const std::string& target) {
  const std::string data = RealFolder(dataFolder);
  std::string folder, name;
  SplitLast(target, &folder, &name);
  if (data.empty() || !FolderInside(RealFolder(folder), data)) return WORLD_FILE_BYTES_LIMIT;
  FolderUse use;
  Measure(data, &use);
  struct stat st;
  if (FsStatus(target.c_str(), &st, false) == 0 && S_ISREG(st.st_mode)) use.bytes -= st.st_size;
  const std::int64_t left = WORLD_DATA_BYTES_LIMIT - use.bytes;
  return left < 0 ? 0 : left < WORLD_FILE_BYTES_LIMIT ? left : WORLD_FILE_BYTES_LIMIT;
}

int CheckWorldReadable(const std::string& path) {
  struct stat st;
  if (FsStatus(path.c_str(), &st, false) != 0) return errno;
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return EACCES;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (st.st_size > WORLD_FILE_BYTES_LIMIT) return EFBIG;
  return 0;
}

int CheckWorldWriteTarget(const std::string& path) {
  struct stat st;
  if (FsStatus(path.c_str(), &st, false) != 0) return errno == ENOENT ? 0 : errno;
  return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

int CheckSavePick(const std::string& chosen, const std::string& offered, const WorldFilePlaces& places) {
  const std::string real = RealOfFile(chosen.c_str());
  if (real.empty()) return ENOENT;
  if (real == RealOfFile(offered.c_str())) {
    std::string folder, name;
    SplitLast(real, &folder, &name);
    const std::string data = RealFolder(places.dataFolder != nullptr ? places.dataFolder : "");
    if (data.empty() || !FolderInside(folder, data)) return EACCES;
  }
  return CheckWorldWriteTarget(real);
}

int PlaceChosenFile(const std::string& chosen, WorldFileUse use, const WorldFilePlaces& places, std::string* out) {
  if (use == WorldFileUse::CHANGE) return EACCES;
  std::string folder, name;
  SplitLast(chosen, &folder, &name);
  const std::string real = RealFolder(folder);
  const std::string data = RealFolder(places.dataFolder != nullptr ? places.dataFolder : "");
  // An open dialogue shows the world's folder with a file selected, which
  // one Return takes: there the world reads by its own rules, whoever
  // picked.
  const bool worlds = FolderInside(real, data) || (use == WorldFileUse::READ && FolderInside(real, LentFolder(places)));
  if (!real.empty() && worlds) return PlaceWorldFile(chosen.c_str(), use, places, out);
  const int error = use == WorldFileUse::READ ? CheckWorldReadable(chosen) : CheckWorldWriteTarget(chosen);
  if (error == 0) *out = chosen;
  return error;
}

int PlaceWorldFile(const char* name, WorldFileUse use, const WorldFilePlaces& places, std::string* out) {
  if (name == nullptr || name[0] == 0 || places.dataFolder == nullptr || places.dataFolder[0] != '/') return EINVAL;
  const std::string world = RealOfFolder(places.worldFolder);
  const std::string data = places.dataFolder;
  const std::string program = RealOfFolder(places.programFolder);
  // A world kept in the home folder, or above it, reads of its folder only
  // its own file; a program folder there lends it nothing.
  const bool worldHoldsHome = HoldsHome(world);
  const std::string worldFile = RealOfFile(places.worldFile);
  const std::string programToRead = HoldsHome(program) ? std::string() : program;
  // Beside the world, and in the program folder, only the files a world is
  // made of, and the world's own file whatever its name.
  auto ofAWorldsKind = [&](const std::string& file) {
    return (places.worldKind != nullptr && places.worldKind(file.c_str())) || (!file.empty() && file == worldFile);
  };
  auto lentByWorld = [&](const std::string& file) { return !worldHoldsHome || (!file.empty() && file == worldFile); };
  // Other worlds' data, the viewer's own and its settings are no world's to
  // read, even where they lie below its folder.
  const std::string users = RealFolder(UserDataFolder());
  const std::string settings = RealFolder(WindowsDirectory());
  const bool worldAmongData = FolderInside(world, users);
  auto othersData = [&](const std::string& realFolder) {
    return (!worldAmongData && FolderInside(realFolder, users)) || FolderInside(realFolder, settings);
  };

  // Where the name lies: a place in the world's own tree (read from the
  // data folder first, written only there), or a file of the program folder
  // read as it is.
  std::string relative;
  bool inData = false;
  std::string direct;
  if (!IsRelativeName(name) || !PlainRelative(name, &relative)) {
    std::string full = name;
    if (IsRelativeName(name)) {
      if (world.empty()) return EACCES;
      full = world + "/" + name;
    }
    std::string mapped;
    if (const int error = MapPath(full.c_str(), &mapped); error != 0) return error;
    std::string folder, base;
    SplitLast(mapped, &folder, &base);
    if (base.empty() || base == "." || base == "..") return EACCES;
    const std::string real = RealFolder(folder);
    if (real.empty()) return ENOENT;
    const std::string realData = RealFolder(data);
    if (!realData.empty() && FolderInside(real, realData)) {
      relative = JoinPath(BelowRoot(real, realData), base);
      inData = true;
    } else if (othersData(real)) {
      return EACCES;
    } else if (!world.empty() && FolderInside(real, world) && lentByWorld(JoinPath(real, base))) {
      relative = JoinPath(BelowRoot(real, world), base);
    } else if (use == WorldFileUse::READ && FolderInside(real, programToRead) && ofAWorldsKind(base)) {
      direct = JoinPath(real, base);
    } else {
      return EACCES;
    }
  }
  if (!direct.empty()) {
    const int error = CheckWorldReadable(direct);
    if (error == 0 || error == EFBIG) *out = direct;
    return error;
  }

  std::string path;
  switch (use) {
    case WorldFileUse::READ: {
      const int error = InsideFolder(data, relative, &path);
      if (error == 0 && Exists(path)) break;
      if (error != 0 && error != ENOENT) return error;
      if (inData || world.empty()) return ENOENT;
      if (const int worldError = InsideFolder(world, relative, &path); worldError != 0) return worldError;
      std::string folder, file;
      SplitLast(path, &folder, &file);
      if (othersData(RealFolder(folder)) || !lentByWorld(path)) return EACCES;
      // Another file beside the world is not there for it, so that a world
      // cannot even learn which of the user's files lie beside it.
      if (!ofAWorldsKind(path)) return ENOENT;
      break;
    }
    case WorldFileUse::WRITE: {
      std::string mapped;
      if (const int error = MapPath(JoinPath(data, relative).c_str(), &mapped); error != 0) return error;
      // Every folder the world makes is counted against its room, so none
      // lies deeper than the count looks.
      if (std::count(relative.begin(), relative.end(), '/') > WORLD_DATA_DEPTH_LIMIT) return ENAMETOOLONG;
      if (const int error = CheckDataRoom(data, mapped); error != 0) return error;
      std::string folder, base;
      SplitLast(mapped, &folder, &base);
      if (const int error = MakePrivateFolders(folder); error != 0) return error;
      if (const int error = InsideFolder(data, relative, &path); error != 0) return error;
      // However the user's data folder was placed, a world never writes
      // into the program folder.
      SplitLast(path, &folder, &base);
      if (FolderInside(RealFolder(folder), program)) return EACCES;
      if (const int error = CheckWorldWriteTarget(path); error != 0) return error;
      *out = path;
      return 0;
    }
    case WorldFileUse::CHANGE: {
      if (const int error = InsideFolder(data, relative, &path); error != 0) return error;
      struct stat st;
      if (FsStatus(path.c_str(), &st, false) != 0) return errno;
      if (!S_ISREG(st.st_mode)) return EACCES;
      *out = path;
      return 0;
    }
  }
  const int error = CheckWorldReadable(path);
  if (error == 0 || error == EFBIG) *out = path;
  return error;
}
