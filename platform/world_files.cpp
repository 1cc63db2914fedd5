#include "platform/world_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/data_folders.h"
#include "platform/file_calls.h"
#include "platform/file_chooser.h"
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
bool PlainComponents(const char* name, std::string* out) {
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

// The file `relative` below `root` as the path mapping finds it (existing
// components in any letter case), confined to `root`: 0 or an errno value.
int InsideFolder(const std::string& root, const std::string& relative, std::string* out) {
  const char* folders[] = {root.c_str()};
  return MapPathInside(JoinPath(root, relative).c_str(), folders, 1, out);
}

// The real folder an open dialogue of the world shows when the world names
// none of its own: the world's folder, unless it holds the user's home
// (whose every file is private); "" for none.
std::string ShownWorldFolder(const WorldFilePlaces& places) {
  const std::string world = RealOfFolder(places.worldFolder);
  return HoldsHome(world) ? std::string() : world;
}

// Whether the real folder `folder` holds a regular file named `offered` or
// one the selector pattern `pattern` matches.
bool HoldsMatchingFile(const std::string& folder, const char* pattern, const std::string& offered) {
  DIR* listing = folder.empty() ? nullptr : FsOpenFolder(folder.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name != offered && !ChooserPatternMatches(pattern, name.c_str())) continue;
    struct stat st;
    if (FsStatus(JoinPath(folder, name).c_str(), &st, false) == 0 && S_ISREG(st.st_mode)) {
      found = true;
      break;
    }
  }
  FsEndList(listing);
  return found;
}

// The part of a selector pattern after its folder ("*.SAV" of
// "C:\GAMES\*.SAV").
std::string FilesOfPattern(const char* pattern) {
  const std::string text = pattern != nullptr ? pattern : "";
  const std::size_t cut = text.find_last_of("\\/:");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// The file of the world `worldPath` names: a member path stands for its
// container.
std::string WorldFileOf(const char* worldPath) {
  std::string world = worldPath != nullptr ? worldPath : "";
  if (const int member = FindMemberSeparator(world.c_str()); member >= 0) world.resize(static_cast<std::size_t>(member));
  return world;
}

}  // namespace

bool PlainNameBelow(const char* name, std::string* out) {
  return name != nullptr && IsRelativeName(name) && PlainComponents(name, out);
}

std::string WorldDataFolder(const char* worldPath) {
  const std::string world = WorldFileOf(worldPath);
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
  std::snprintf(hash, sizeof hash, "%012llx", static_cast<unsigned long long>(NameHash(full) & 0xFFFFFFFFFFFFull));
  return UserDataFolder() + "/" + WORLDS_FOLDER + "/" + safe + "-" + hash;
}

std::string RealWorldFile(const char* worldPath) { return RealOfFile(WorldFileOf(worldPath).c_str()); }

std::string ViewerDataFolder() { return UserDataFolder() + "/viewer"; }

std::string ChainDataFolder(const char* worldPath) {
  const std::string world = WorldFileOf(worldPath);
  std::string mapped;
  if (!world.empty() && MapPath(world.c_str(), &mapped) == 0) {
    std::string folder, below;
    for (const std::string& path : {mapped, RealOfFile(world.c_str())}) {
      if (SplitDataPath(path, &folder, &below) && !below.empty()) return UserDataFolder() + "/" + WORLDS_FOLDER + "/" + folder;
    }
  }
  return WorldDataFolder(worldPath);
}

int MakeDataFolder(const std::string& dataFolder) {
  std::string folder, below;
  if (!SplitDataPath(dataFolder, &folder, &below) || !below.empty()) return EACCES;
  const int fd = OpenDataFolder(folder, "", true);
  if (fd < 0) return errno;
  FsClose(fd);
  return 0;
}

SelectorFolders SelectorFoldersFor(const char* folder, const char* pattern, const char* offered,
                                   const WorldFilePlaces& places, bool save) {
  const std::string dataPath = places.dataFolder != nullptr ? places.dataFolder : "";
  const std::string world = ShownWorldFolder(places);
  std::string data = RealFolder(dataPath);
  SelectorFolders folders;
  if (!save) {
    const std::string real = RealOfFolder(folder);
    const std::string settings = RealFolder(WindowsDirectory());
    const bool own = !real.empty() && !FolderInside(real, settings) &&
                     (FolderInside(real, world) || FolderInside(real, data));
    // The games the world saved come first: one Return in its load
    // dialogue opens what one Return in its save dialogue wrote.
    if (HoldsMatchingFile(data, FilesOfPattern(pattern).c_str(), BareFileName(offered))) {
      folders.shown = data;
    } else {
      folders.shown = own ? real : world;
    }
    if (!folders.shown.empty()) {
      folders.other = folders.shown == data ? world : data;
      return folders;
    }
  }
  if (dataPath.empty() || MakeDataFolder(dataPath) != 0) return {};
  data = RealFolder(dataPath);
  folders.shown = data;
  folders.other = world;
  return folders;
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
  if (!real.empty() && FolderInside(real, data)) return PlaceWorldFile(chosen.c_str(), use, places, out);
  const int error = use == WorldFileUse::READ ? CheckWorldReadable(chosen) : CheckWorldWriteTarget(chosen);
  if (error == 0) *out = chosen;
  return error;
}

namespace {

// The real path the Linux folder `folder` has, or while it is not there the
// one it will have once made: that of the nearest folder above it that is
// there, and the rest of its name. "" only when no folder above it is there.
std::string PlannedRealFolder(const std::string& folder) {
  // The names below the folder found, last first; a ".." cancels the name
  // before it, as it will once the names are folders.
  std::vector<std::string> rest;
  int cancelled = 0;
  for (std::string at = folder.empty() ? std::string(".") : folder;;) {
    if (cancelled == 0) {
      if (std::string planned = RealFolder(at); !planned.empty()) {
        for (auto name = rest.rbegin(); name != rest.rend(); ++name) planned = JoinPath(planned, *name);
        return planned;
      }
    }
    std::string above, name;
    SplitLast(at, &above, &name);
    if (above == at) return {};
    if (name == "..") {
      ++cancelled;
    } else if (!name.empty() && name != "." && cancelled > 0) {
      --cancelled;
    } else if (!name.empty() && name != ".") {
      rest.push_back(name);
    }
    at = above;
  }
}

// The real path of the data folder `dataFolder` (made or not): below the
// user data folder, reached following no link below "worlds".
std::string RealDataFolder(const std::string& dataFolder) {
  std::string name, below;
  if (!SplitDataPath(dataFolder, &name, &below) || !below.empty()) return PlannedRealFolder(dataFolder);
  const std::string users = PlannedRealFolder(UserDataFolder());
  return users.empty() ? std::string() : JoinPath(JoinPath(users, WORLDS_FOLDER), name);
}

// Other worlds' data, the viewer's own and its settings are no world's to
// read, even where they lie below its folder (nor the accounts of the data
// folders). Only those folders of the user data folder are: the installer
// puts the program folder beside them.
bool OthersData(const RealWorldPlaces& real, const std::string& realFolder) {
  return (!real.worldAmongData && FolderInside(realFolder, real.worlds)) || FolderInside(realFolder, real.viewer) ||
         FolderInside(realFolder, real.accounts) || FolderInside(realFolder, real.settings);
}

// A world kept in the home folder, or above it, names of its folder only
// its own file.
bool LentByWorld(const RealWorldPlaces& real, const std::string& file) {
  return !real.worldHoldsHome || (!file.empty() && file == real.worldFile);
}

// Of the files beside the world and below it only its own file is its own,
// whatever the folder: no list of the places where the user keeps files
// (a messenger's downloads, a mail program's attachments, a stick) is ever
// whole. The rest waits for the user's yes (asked here, the first time).
bool ReadBeside(const WorldFilePlaces& places, const RealWorldPlaces& real, const std::string& file) {
  if (file == real.worldFile) return true;
  return places.besideAllowed != nullptr && places.besideAllowed();
}

// Where a name that is not a plain relative one lies: a place in the data
// folder (*inData) or in the world's tree (*relative), or a file of the
// program folder read as it is (*direct). 0 or an errno value.
int PlaceNamed(const char* name, WorldFileUse use, const WorldFilePlaces& places, const RealWorldPlaces& real,
               std::string* relative, bool* inData, std::string* direct) {
  std::string full = name;
  if (IsRelativeName(name)) {
    if (real.world.empty()) return EACCES;
    full = real.world + "/" + name;
  }
  std::string mapped;
  if (const int error = MapPath(full.c_str(), &mapped); error != 0) return error;
  std::string folder, base;
  SplitLast(mapped, &folder, &base);
  if (base.empty() || base == "." || base == "..") return EACCES;
  const std::string realFolder = RealFolder(folder);
  if (realFolder.empty()) return ENOENT;
  if (FolderInside(realFolder, real.data)) {
    *relative = JoinPath(BelowRoot(realFolder, real.data), base);
    *inData = true;
  } else if (OthersData(real, realFolder)) {
    return EACCES;
  } else if (!real.world.empty() && FolderInside(realFolder, real.world) &&
             LentByWorld(real, JoinPath(realFolder, base))) {
    *relative = JoinPath(BelowRoot(realFolder, real.world), base);
  } else if (use == WorldFileUse::READ && FolderInside(realFolder, real.programToRead) &&
             places.worldKind != nullptr && places.worldKind(base.c_str())) {
    // In the program folder only the files a world is made of.
    *direct = JoinPath(realFolder, base);
  } else {
    return EACCES;
  }
  return 0;
}

// A read of `relative`: from the data folder first, else (unless the name
// was the data folder's) from the world's tree.
int PlaceRead(const std::string& relative, bool inData, const WorldFilePlaces& places, const RealWorldPlaces& real,
              std::string* out) {
  std::string path;
  const int error = InsideFolder(places.dataFolder, relative, &path);
  if (error != 0 && error != ENOENT) return error;
  if (error != 0 || !Exists(path)) {
    if (inData || real.world.empty()) return ENOENT;
    if (const int worldError = InsideFolder(real.world, relative, &path); worldError != 0) return worldError;
    std::string folder, file;
    SplitLast(path, &folder, &file);
    if (OthersData(real, RealFolder(folder)) || !LentByWorld(real, path)) return EACCES;
    // Only a file the world could read is asked for: a name that is nowhere
    // (a saved game the world has not made yet) is not there, and a link,
    // a folder, a device or a pipe is never read. A file of the user's the
    // world may not read is not there for it either, so that a world cannot
    // even learn which of the user's files lie beside it.
    if (const int readable = CheckWorldReadable(path); readable != 0 && readable != EFBIG) return readable;
    if (!ReadBeside(places, real, path)) return ENOENT;
  }
  const int readable = CheckWorldReadable(path);
  if (readable == 0 || readable == EFBIG) *out = path;
  return readable;
}

// A write of `relative` in the data folder `data`: its folders made, the
// target checked.
int PlaceWrite(const std::string& data, const std::string& relative, const RealWorldPlaces& real, std::string* out) {
  std::string mapped;
  if (const int error = MapPath(JoinPath(data, relative).c_str(), &mapped); error != 0) return error;
  // Every folder the world makes is counted in its accounts, so none
  // lies deeper than they are measured.
  if (std::count(relative.begin(), relative.end(), '/') > WORLD_DATA_DEPTH_LIMIT) return ENAMETOOLONG;
  std::string dataName, below;
  if (!SplitDataPath(mapped, &dataName, &below) || below.empty()) return EACCES;
  const bool inFolder = below.find('/') != std::string::npos;
  std::string folder, base;
  SplitLast(below, &folder, &base);
  if (!inFolder) folder.clear();
  // The folders it adds and the file must all fit before a folder is made;
  // a file alone is booked, and refused, as the writer makes it.
  if (inFolder) {
    int added = 0;
    struct stat st;
    for (std::string at = mapped; at.size() > data.size() && FsStatus(at.c_str(), &st, false) != 0;) {
      ++added;
      at.resize(at.rfind('/'));
    }
    if (added > 1 && !DataEntriesLeft(dataName, added)) return EDQUOT;
  }
  const int fd = OpenDataFolder(dataName, folder, true);
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? EACCES : errno;
  struct stat st;
  const int found = FsStatusAt(fd, base.c_str(), &st, false);
  FsClose(fd);
  if (found == 0 && (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))) return EACCES;
  if (found == 0 && !S_ISREG(st.st_mode)) return EINVAL;
  // However the user's data folder was placed, a world never writes into
  // the program folder. The folders below the data folder were just
  // reached following no link: their real path is the data folder's.
  if (real.data.empty() || FolderInside(JoinPath(real.data, folder), real.program)) return EACCES;
  *out = mapped;
  return 0;
}

// A removal or rename of `relative`, an existing regular file of the data
// folder `data`, named as the places name the data folder: removed or
// renamed from it by descriptor.
int PlaceChange(const std::string& data, const std::string& relative, std::string* out) {
  std::string path;
  if (const int error = InsideFolder(data, relative, &path); error != 0) return error;
  struct stat st;
  if (FsStatus(path.c_str(), &st, false) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  std::string mapped;
  if (const int error = MapPath(JoinPath(data, relative).c_str(), &mapped); error != 0) return error;
  *out = mapped;
  return 0;
}

}  // namespace

RealWorldPlaces LookUpWorldFilePlaces(const WorldFilePlaces& places) {
  RealWorldPlaces real;
  real.world = RealOfFolder(places.worldFolder);
  real.worldFile = RealOfFile(places.worldFile);
  real.program = RealOfFolder(places.programFolder);
  // A world kept in the home folder, or above it, names of its folder only
  // its own file; a program folder there lends it nothing.
  real.worldHoldsHome = HoldsHome(real.world);
  real.programToRead = HoldsHome(real.program) ? std::string() : real.program;
  if (places.dataFolder != nullptr) real.data = RealDataFolder(places.dataFolder);
  const std::string users = UserDataFolder();
  real.worlds = PlannedRealFolder(users + "/" + WORLDS_FOLDER);
  real.viewer = PlannedRealFolder(ViewerDataFolder());
  real.accounts = PlannedRealFolder(users + "/accounts");
  real.settings = PlannedRealFolder(WindowsDirectory());
  real.worldAmongData = FolderInside(real.world, real.worlds);
  return real;
}

int PlaceWorldFile(const char* name, WorldFileUse use, const WorldFilePlaces& places, std::string* out) {
  if (name == nullptr || name[0] == 0 || places.dataFolder == nullptr || places.dataFolder[0] != '/') return EINVAL;
  return PlaceWorldFile(name, use, places, LookUpWorldFilePlaces(places), out);
}

int PlaceWorldFile(const char* name, WorldFileUse use, const WorldFilePlaces& places, const RealWorldPlaces& real,
                   std::string* out) {
  if (name == nullptr || name[0] == 0 || places.dataFolder == nullptr || places.dataFolder[0] != '/') return EINVAL;
  // Where the name lies: a place in the world's own tree (read from the
  // data folder first, written only there), or a file of the program folder
  // read as it is.
  std::string relative;
  bool inData = false;
  std::string direct;
  if (!PlainNameBelow(name, &relative)) {
    if (const int error = PlaceNamed(name, use, places, real, &relative, &inData, &direct); error != 0) return error;
  }
  if (!direct.empty()) {
    const int error = CheckWorldReadable(direct);
    if (error == 0 || error == EFBIG) *out = direct;
    return error;
  }
  switch (use) {
    case WorldFileUse::READ:
      return PlaceRead(relative, inData, places, real, out);
    case WorldFileUse::WRITE:
      return PlaceWrite(places.dataFolder, relative, real, out);
    case WorldFileUse::CHANGE:
      return PlaceChange(places.dataFolder, relative, out);
  }
  return EINVAL;
}
