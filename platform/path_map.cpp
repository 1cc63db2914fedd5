/*
 * Translates between drive-letter paths and Linux paths over one table of 26 drive roots, filled
 * from the environment on first use and guarded by a mutex. MapPath first tries to accept a plain
 * Linux path whole; anything else is walked component by component, each spelling being settled in
 * the folder found so far. UnmapPath goes the other way, searching the same table for the longest
 * fitting root. The rest cuts, joins or tidies path text, or reports the current folder.
 */
#include "platform/path_map.h"
#include "platform/text_case.h"
#include "platform/file_calls.h"
#include "platform/path_map_spellings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

// PATH_MAX counts the closing NUL and MAX_PATH_TEXT does not, hence the one added.
static_assert(MAX_PATH_TEXT + 1 == PATH_MAX, "paths as long as Linux allows");

namespace {

// Guards the three variables below. It is not recursive and DriveRoot takes it, so DriveRoot must
// not be called with it held.
std::mutex g_mutex;
std::string g_roots[26];
// Kept apart from the text because a mapped root may be empty, which mapping reads as "/".
bool g_mapped[26] = {};
bool g_initialised = false;

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// The caller holds g_mutex. SetDriveRoot runs this before it stores a root, so that a later first
// use cannot overwrite that root from the environment.
void InitialiseRoots() {
  if (g_initialised) return;
  g_initialised = true;
  g_roots[2] = "/";
  g_mapped[2] = true;
  for (int i = 0; i < 26; ++i) {
    char name[] = "ORVANE_DRIVE_A";
    // The size counts the NUL, so two back from it is the final letter: i = 3 gives
    // ORVANE_DRIVE_D.
    name[sizeof name - 2] = static_cast<char>('A' + i);
    // A variable set to empty text counts as unset, so drive C then keeps "/".
    if (const char* value = std::getenv(name); value != nullptr && value[0] != 0) {
      g_roots[i] = value;
      g_mapped[i] = true;
    }
  }
}


// The last link is not followed, so a link whose target is gone still counts as a name that is
// there.
bool Exists(const std::string& path) {
  struct stat st;
  return FsStatus(path.c_str(), &st, false) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  // An empty folder is the current one; a slash here would turn the name into one under the root.
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The first entry of `folder` (in byte order) equal to `name` ignoring
// case, else `name`: for a name not there as spelled. `seen`, when given, is
// the folder as just examined without following a link.
std::string ListedSpelling(const std::string& folder, const std::string& name, const struct stat* seen = nullptr) {
  struct stat found;
  // A link to a folder does not pass as a folder here and is examined again with links followed,
  // since the kept names are matched by the identity of the folder itself.
  if (seen != nullptr && S_ISDIR(seen->st_mode)) {
    found = *seen;
  } else if (FsStatus(folder.empty() ? "." : folder.c_str(), &found, true) != 0) {
    return name;
  }
  const std::string spelled = CaseBlindSpelling(folder, found, name);
  return spelled.empty() ? name : spelled;
}

}  // namespace

std::string ResolveComponent(const std::string& folder, const std::string& name) {
  return Exists(Join(folder, name)) ? name : ListedSpelling(folder, name);
}

void SetDriveRoot(char letter, const char* root) {
  int i = DriveIndex(letter);
  if (i < 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  InitialiseRoots();
  g_mapped[i] = root != nullptr;
  g_roots[i] = root != nullptr ? root : "";
}

const char* DriveRoot(char letter) {
  int i = DriveIndex(letter);
  if (i < 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  InitialiseRoots();
  // The pointer leads into g_roots itself, so it holds only until SetDriveRoot next changes that
  // drive.
  return g_mapped[i] ? g_roots[i].c_str() : nullptr;
}

namespace {

// With drive C at "/", "C:\WORLDS\A.TXT" starts as "/"; the first backslash ends an empty
// component and adds nothing, "WORLDS" may be found as "worlds", and "A.TXT" is then looked up in
// "/worlds".
int MapPathWithin(const char* path, std::size_t limit, std::string* out) {
  if (path == nullptr || path[0] == 0) return EINVAL;
  if (std::strlen(path) > limit) return ENAMETOOLONG;
  std::string result;
  const char* rest = path;
  if (DriveIndex(path[0]) >= 0 && path[1] == ':') {
    const char* root = DriveRoot(path[0]);
    if (root == nullptr) return ENOENT;
    result = root;
    // Left empty, the result would be taken for a path relative to the current folder.
    if (result.empty()) result = "/";
    rest = path + 2;
  } else if (path[0] == '\\') {
    const char* root = DriveRoot('C');
    if (root == nullptr) return ENOENT;
    result = root;
    if (result.empty()) result = "/";
  } else if (path[0] == '/') {
    result = "/";
  }
  const bool relative = result.empty();
  std::string component;
  auto flush = [&] {
    if (component.empty()) return;
    // Dots are kept for Linux to follow, not cancelled against the text: after a link, ".." leads
    // to the parent of the link's target.
    std::string spelled = (component == "." || component == "..")
                              ? component
                              : ResolveComponent(relative && result.empty() ? "" : result, component);
    result = Join(result, spelled);
    component.clear();
  };
  for (const char* p = rest; *p != 0; ++p) {
    if (*p == '\\' || *p == '/') {
      flush();
    } else {
      component.push_back(*p);
    }
  }
  // The last component has no separator after it to end it.
  flush();
  if (result.empty()) result = ".";
  *out = result;
  return 0;
}

// Whether `path` is a Linux path already in the form mapping gives: absolute,
// with no empty, "." or ".." component and no backslash.
bool PlainLinuxPath(const char* path) {
  if (path[0] != '/' || path[1] == 0) return false;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '\\') return false;
    if (*p != '/') continue;
    const char* next = p + 1;
    if (*next == 0 || *next == '/') return false;
    // Only whole "." and ".." components are refused; ".config" and "..a" pass.
    if (next[0] == '.' && (next[1] == 0 || next[1] == '/' || (next[1] == '.' && (next[2] == 0 || next[2] == '/'))))
      return false;
  }
  return true;
}

}  // namespace

int MapPath(const char* path, std::string* out) {
  // A plain Linux path that is there maps to itself: every component of it
  // exists as spelled, so each one would be found as it is. Looking it up
  // whole is one call instead of one a component.
  std::string whole = path != nullptr ? path : "";
  // Trailing slashes name no component.
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  // The untrimmed length is tested too, so that a path too long only by its trailing slashes still
  // ends as ENAMETOOLONG below.
  if (whole.size() <= MAX_PATH_TEXT && path != nullptr && std::strlen(path) <= MAX_PATH_TEXT &&
      PlainLinuxPath(whole.c_str())) {
    if (Exists(whole)) {
      *out = whole;
      return 0;
    }
    // So is the folder of a file not there yet; the file's own name, just
    // found missing as spelled, is looked for in any letter case as always.
    const std::size_t slash = whole.rfind('/');
    // For "/a" the slash is at 0, and the folder must be "/", not empty text.
    const std::string folder = whole.substr(0, slash == 0 ? 1 : slash);
    if (struct stat seen; FsStatus(folder.c_str(), &seen, false) == 0) {
      *out = Join(folder, ListedSpelling(folder, whole.substr(slash + 1), &seen));
      return 0;
    }
  }
  // A plain path whose folder is missing as spelled also comes here, as the walk can match each
  // folder in another letter case.
  return MapPathWithin(path, MAX_PATH_TEXT, out);
}

bool SetCurrentFolder(const char* path) {
  std::string mapped;
  if (MapPath(path, &mapped) != 0) return false;
  return FsChangeFolder(mapped.c_str()) == 0;
}

bool UnmapPath(const char* linuxPath, char* out, std::size_t size) {
  if (linuxPath == nullptr || out == nullptr || size == 0) return false;
  std::string result;
  if (linuxPath[0] == '/') {
    // The drive whose root is the longest prefix of the path.
    int best = -1;
    std::size_t bestLength = 0;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      InitialiseRoots();
      // With C at "/" and D at "/mnt/d", "/mnt/d/x" fits both and D wins by length 6 to 1, giving
      // "D:\x". "/mnt/data" fits only C, as the character after D's root is no slash.
      for (int i = 0; i < 26; ++i) {
        if (!g_mapped[i]) continue;
        std::string root = g_roots[i];
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        std::size_t n = root.size();
        bool under = root == "/" || (std::strncmp(linuxPath, root.c_str(), n) == 0 &&
                                     (linuxPath[n] == 0 || linuxPath[n] == '/'));
        // Of two drives with the same root, the earlier letter is kept.
        if (under && (best < 0 || n > bestLength)) {
          best = i;
          bestLength = n;
        }
      }
    }
    if (best >= 0) {
      result.push_back(static_cast<char>('A' + best));
      result.push_back(':');
      // The root "/" is also the path's first separator, so it is not cut off.
      const char* tail = linuxPath + (bestLength == 1 ? 0 : bestLength);
      for (const char* p = tail; *p != 0; ++p) result.push_back(*p == '/' ? '\\' : *p);
      // A path that is the drive's root itself leaves just "D:", which needs its backslash.
      if (result.size() == 2) result.push_back('\\');
    } else {
      result = linuxPath;
    }
  } else {
    for (const char* p = linuxPath; *p != 0; ++p) result.push_back(*p == '/' ? '\\' : *p);
  }
  if (result.size() + 1 > size) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

std::string BareFileName(const char* name) {
  if (name == nullptr) return {};
  const char* base = name;
  // The colon counts as a separator, so "C:notes.txt" gives "notes.txt".
  for (const char* c = name; *c != 0; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
  }
  // A leading tilde is the home folder (or another user's) to the toolkit's
  // selector, which would take "~" or "~name" as a folder to go to.
  while (*base == '~') ++base;
  const std::string bare = base;
  return bare == "." || bare == ".." ? std::string() : bare;
}

bool GetCurrentFolder(char* out, std::size_t size) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  if (!UnmapPath(buffer, out, size)) return false;
  std::size_t n = std::strlen(out);
  // A drive's root already comes back as "C:\" and takes no second separator.
  if (n > 0 && (out[n - 1] == '\\' || out[n - 1] == '/')) return true;
  if (n + 2 > size) return false;
  // A folder under no mapped drive kept its slashes, so it ends in one as well.
  out[n] = out[0] == '/' ? '/' : '\\';
  out[n + 1] = 0;
  return true;
}

bool GetCurrentFolderPath(char* out, std::size_t size) {
  char buffer[PATH_MAX];
  if (out == nullptr || getcwd(buffer, sizeof buffer) == nullptr) return false;
  std::string folder = buffer;
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  if (folder.size() + 1 > size) return false;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
  return true;
}

std::string ShownPath(const char* path) {
  std::string shown = path != nullptr ? path : "";
  if (shown.empty() || shown[0] != '/') return shown;
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  return shown;
}

int FindMemberSeparator(const char* path) {
  if (path == nullptr) return -1;
  static const char* const kMarks[] = {".ZWD\\", ".YCA\\", ".YVS\\", ".YAS\\"};
  for (const char* p = path; *p != 0; ++p) {
    for (const char* mark : kMarks) {
      std::size_t i = 0;
      while (mark[i] != 0 && p[i] != 0 && AsciiLower(p[i]) == AsciiLower(mark[i])) ++i;
      // Each mark is a dot and three letters before its backslash: in "A\W.ZWD\M" the dot is at 3
      // and the answer is 7. The first mark in the path decides.
      if (mark[i] == 0) return static_cast<int>(p - path) + 4;
    }
  }
  return -1;
}

bool SplitMemberPath(const char* path, char* container, std::size_t containerSize, char* member,
                     std::size_t memberSize) {
  int cut = FindMemberSeparator(path);
  if (cut < 0) return false;
  std::size_t containerLength = static_cast<std::size_t>(cut);
  std::size_t memberLength = std::strlen(path + cut + 1);
  // Both sizes are checked before either buffer is written, so a failure leaves both untouched.
  if (container != nullptr && containerLength + 1 > containerSize) return false;
  if (member != nullptr && memberLength + 1 > memberSize) return false;
  if (container != nullptr) {
    std::memcpy(container, path, containerLength);
    container[containerLength] = 0;
  }
  if (member != nullptr) std::memcpy(member, path + cut + 1, memberLength + 1);
  return true;
}
