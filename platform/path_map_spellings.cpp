#include "platform/path_map_spellings.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/statfs.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/file_calls.h"
#include "platform/text_case.h"

namespace {

// How many folders are kept (those looked at last), and the most names a
// folder may hold to be kept: a larger one is listed every time, as it
// would cost more to keep than the few looks at it save.
constexpr std::size_t KEPT_FOLDERS = 8;
constexpr std::size_t KEPT_NAMES_LIMIT = 65536;

// The changes of a kept folder that are reported: a name made, removed or
// moved in or out (a link made is a name made; a file renamed over another
// is a name moved in over one that stays), and the folder itself removed or
// moved. Its going, a lost report and its file system's unmounting are
// reported unasked.
constexpr std::uint32_t REPORTED = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t FOLDER_GONE = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

struct KeptFolder {
  std::string path;  // as the caller named it
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;
  // The names by their lower-case form, each set in byte order.
  std::unordered_map<std::string, std::set<std::string>> names;
  std::uint64_t used = 0;
};

struct Kept {
  std::mutex mutex;
  int watcher = -1;
  bool forked = false;
  std::uint64_t clock = 0;
  std::vector<KeptFolder> folders;
};

// Never destroyed: paths are still mapped while the program ends.
Kept& TheKept() {
  static Kept* const kept = [] {
    // A child made by fork shares the watcher with its parent: reports read
    // by one would be lost to the other. The child starts afresh.
    pthread_atfork(nullptr, nullptr, [] { TheKept().forked = true; });
    return new Kept;
  }();
  return *kept;
}

// Whether the file system of the open folder `fd` reports every change of
// its folders, whoever makes it: this machine's disks and memory do (the
// layers below a layered one change only through it); a network file system
// reports only this machine's own changes, a user-space one not even those.
bool ReportsEveryChange(int fd) {
  struct statfs fs {};
  if (FsFileSystemOf(fd, &fs) != 0) return false;
  switch (static_cast<std::uint32_t>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

std::string Lowered(const char* name) {
  std::string lowered(name);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

void AddName(KeptFolder& f, const char* name) { f.names[Lowered(name)].insert(name); }

void RemoveName(KeptFolder& f, const char* name) {
  const auto it = f.names.find(Lowered(name));
  if (it == f.names.end()) return;
  it->second.erase(name);
  if (it->second.empty()) f.names.erase(it);
}

// Ends the watch `watch` unless a kept folder (the same folder by another
// path) still reads it.
void EndWatchUnlessShared(Kept& k, int watch) {
  if (watch < 0 || k.watcher < 0) return;
  for (const KeptFolder& f : k.folders) {
    if (f.watch == watch) return;
  }
  FsStopWatching(k.watcher, watch);
}

void Forget(Kept& k, std::size_t at, bool endWatch) {
  const int watch = k.folders[at].watch;
  k.folders.erase(k.folders.begin() + static_cast<std::ptrdiff_t>(at));
  if (endWatch) EndWatchUnlessShared(k, watch);
}

void ForgetAll(Kept& k) {
  if (k.watcher >= 0) FsClose(k.watcher);
  k.watcher = -1;
  k.folders.clear();
}

// Applies one report to the kept folders it is about.
void Apply(Kept& k, const inotify_event& e, const char* name) {
  for (std::size_t i = 0; i < k.folders.size();) {
    KeptFolder& f = k.folders[i];
    if (f.watch != e.wd) {
      ++i;
    } else if ((e.mask & FOLDER_GONE) != 0) {
      Forget(k, i, (e.mask & IN_IGNORED) == 0);
    } else {
      if (e.len > 0 && (e.mask & (IN_CREATE | IN_MOVED_TO)) != 0) AddName(f, name);
      if (e.len > 0 && (e.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) RemoveName(f, name);
      ++i;
    }
  }
}

// Applies every report made since the last look. Whatever cannot be read
// or was lost makes every kept folder forgotten: a folder is never kept
// with a change missed.
void TakeReports(Kept& k) {
  alignas(inotify_event) char buffer[16384];
  while (k.watcher >= 0) {
    const ssize_t n = FsRead(k.watcher, buffer, sizeof buffer);
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      ForgetAll(k);
      return;
    }
    // A read that left room for a report more took every report there was;
    // one made since is made while this look is, as if after it.
    const bool all = static_cast<std::size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
      inotify_event e;
      std::memcpy(&e, buffer + at, sizeof e);
      const char* name = buffer + at + sizeof e;
      at += sizeof e + e.len;
      if ((e.mask & IN_Q_OVERFLOW) != 0 || at > static_cast<std::size_t>(n)) {
        ForgetAll(k);
        return;
      }
      // The name is padded with zero bytes to its report's length.
      if (e.len > 0 && std::memchr(name, 0, e.len) == nullptr) continue;
      Apply(k, e, name);
    }
    if (all) return;
  }
}

// Lists the folder `folder` for the name `name`, kept from now on when its
// changes can be reported: the watch is set before the folder is read, so
// that no change made while it is read goes unreported.
std::string ListAndKeep(Kept& k, const std::string& folder, const std::string& name) {
  const int fd = FsOpen(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  KeptFolder f;
  f.path = folder;
  struct stat st {};
  bool keep = FsStatusOfOpen(fd, &st) == 0 && ReportsEveryChange(fd);
  if (keep && k.watcher < 0) k.watcher = FsStartWatching();
  if (keep && k.watcher >= 0) f.watch = FsWatchFolder(k.watcher, fd, REPORTED);
  keep = f.watch >= 0;
  DIR* dir = FsListFolder(fd);
  if (dir == nullptr) {
    FsClose(fd);
    EndWatchUnlessShared(k, f.watch);
    return {};
  }
  std::string best;
  std::size_t count = 0;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (EqualIgnoringCase(e->d_name, name.c_str()) && (best.empty() || best > e->d_name)) best = e->d_name;
    if (keep && ++count <= KEPT_NAMES_LIMIT) AddName(f, e->d_name);
  }
  FsEndList(dir);
  if (!keep || count > KEPT_NAMES_LIMIT) {
    EndWatchUnlessShared(k, f.watch);
    return best;
  }
  f.device = st.st_dev;
  f.inode = st.st_ino;
  f.used = ++k.clock;
  if (k.folders.size() >= KEPT_FOLDERS) {
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < k.folders.size(); ++i) {
      if (k.folders[i].used < k.folders[oldest].used) oldest = i;
    }
    Forget(k, oldest, true);
  }
  k.folders.push_back(std::move(f));
  return best;
}

}  // namespace

std::string CaseBlindSpelling(const std::string& folder, const struct stat& found, const std::string& name) {
  Kept& k = TheKept();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (k.forked) {
    ForgetAll(k);
    k.forked = false;
  }
  TakeReports(k);
  for (std::size_t i = 0; i < k.folders.size();) {
    KeptFolder& f = k.folders[i];
    if (f.path != folder) {
      ++i;
    } else if (f.device != found.st_dev || f.inode != found.st_ino) {
      // The path leads to another folder by now.
      Forget(k, i, true);
    } else {
      f.used = ++k.clock;
      const auto it = f.names.find(Lowered(name.c_str()));
      return it == f.names.end() ? std::string() : *it->second.begin();
    }
  }
  return ListAndKeep(k, folder, name);
}
