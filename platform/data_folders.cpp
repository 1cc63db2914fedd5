#include "platform/data_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/file_calls.h"

namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr char WORLDS[] = "worlds";

struct Account {
  std::int64_t bytes = 0;
  int entries = 0;
};

// A file being written: the size it is booked at, and what its writes
// booked since it was metered.
struct Meter {
  std::string folder;
  std::int64_t size = 0;
  std::int64_t booked = 0;
};

struct Books {
  std::mutex mutex;
  // The user data folder the accounts were measured in; empty: not yet.
  std::string measuredIn;
  Account all;
  std::map<std::string, Account> folders;
  std::map<int, Meter> meters;
};

Books& TheBooks() {
  static Books books;
  return books;
}

// How many files are metered: a write to any other file passes without
// taking the lock.
std::atomic<int> g_metered{0};

bool PlainComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Calls visit(folder, name, st) for each entry of the folder `name` of the
// open folder `parent` (the folder open as `folder`), no link followed,
// until it answers false.
template <typename Visit>
void EachEntry(int parent, const char* name, Visit visit) {
  const int fd = openat(parent, name, FOLDER_FLAGS);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    const bool seen = fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!visit(dirfd(dir), e->d_name, seen ? &st : nullptr)) break;
  }
  closedir(dir);
}

// Adds what the folder `name` of the open folder `parent` holds, its
// subfolders' files included, to *use; the count stops a little past
// `limit` entries.
void MeasureBelow(int parent, const char* name, int depth, Account* use, int limit) {
  EachEntry(parent, name, [&](int folder, const char* entry, const struct stat* st) {
    if (use->entries > limit) return false;
    ++use->entries;
    if (st != nullptr && S_ISREG(st->st_mode)) use->bytes += st->st_size;
    if (st != nullptr && S_ISDIR(st->st_mode) && depth < WORLD_DATA_DEPTH_LIMIT)
      MeasureBelow(folder, entry, depth + 1, use, limit);
    return true;
  });
}

// What every data folder below the user data folder `users` holds, and all
// of them together; the walk stops a little past the bound of all.
void MeasureAll(const std::string& users, Account* all, std::map<std::string, Account>* folders) {
  const int usersFd = open(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (usersFd < 0) return;
  EachEntry(usersFd, WORLDS, [&](int worlds, const char* entry, const struct stat* st) {
    if (all->entries > WORLDS_DATA_ENTRIES_LIMIT) return false;
    ++all->entries;
    if (st != nullptr && S_ISREG(st->st_mode)) all->bytes += st->st_size;
    if (st == nullptr || !S_ISDIR(st->st_mode)) return true;
    Account folder;
    MeasureBelow(worlds, entry, 0, &folder, WORLD_DATA_ENTRIES_LIMIT);
    all->bytes += folder.bytes;
    all->entries += folder.entries;
    (*folders)[entry] = folder;
    return true;
  });
  close(usersFd);
}

// The accounts, measured now if they never were (or were measured for
// another user data folder). The caller holds the lock.
void EnsureMeasured(Books& b) {
  const std::string users = UserDataFolder();
  if (b.measuredIn == users) return;
  b.measuredIn = users;
  b.all = {};
  b.folders.clear();
  MeasureAll(users, &b.all, &b.folders);
}

void TellFull(const std::string& folder) {
  static bool toldFolder = false;
  static bool toldAll = false;
  bool& told = folder.empty() ? toldAll : toldFolder;
  if (told) return;
  told = true;
  if (folder.empty()) {
    std::fprintf(stderr, "Orvane: the worlds' data folders are full (%lld MiB or %d files at most together)\n",
                 static_cast<long long>(WORLDS_DATA_BYTES_LIMIT >> 20), WORLDS_DATA_ENTRIES_LIMIT);
  } else {
    std::fprintf(stderr, "Orvane: the world's data folder %s/%s/%s is full (%lld MiB or %d files at most)\n",
                 UserDataFolder().c_str(), WORLDS, folder.c_str(), static_cast<long long>(WORLD_DATA_BYTES_LIMIT >> 20),
                 WORLD_DATA_ENTRIES_LIMIT);
  }
}

// Whether the accounts of `folder` ("": only that of all folders) have room
// for so much more; said once when not.
bool HasRoom(Books& b, const std::string& folder, std::int64_t bytes, int entries) {
  if (!folder.empty()) {
    const Account& a = b.folders[folder];
    if ((bytes > 0 && a.bytes + bytes > WORLD_DATA_BYTES_LIMIT) ||
        (entries > 0 && a.entries + entries > WORLD_DATA_ENTRIES_LIMIT)) {
      TellFull(folder);
      return false;
    }
  }
  if ((bytes > 0 && b.all.bytes + bytes > WORLDS_DATA_BYTES_LIMIT) ||
      (entries > 0 && b.all.entries + entries > WORLDS_DATA_ENTRIES_LIMIT)) {
    TellFull("");
    return false;
  }
  return true;
}

void Add(Books& b, const std::string& folder, std::int64_t bytes, int entries) {
  if (!folder.empty()) {
    Account& a = b.folders[folder];
    a.bytes += bytes;
    a.entries += entries;
  }
  b.all.bytes += bytes;
  b.all.entries += entries;
}

int Book(const std::string& folder, std::int64_t bytes, int entries, bool check) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  EnsureMeasured(b);
  if (check && !HasRoom(b, folder, bytes, entries)) return EDQUOT;
  Add(b, folder, bytes, entries);
  return 0;
}

// Opens the folder `name` of the open folder `parent` (no link followed),
// made first when `make` and missing, booked in the accounts of `bookIn`
// when `booked` ("": that of all folders alone). A descriptor or -1.
int StepInto(int parent, const std::string& name, bool make, bool booked, const std::string& bookIn) {
  if (!PlainComponent(name)) {
    errno = EACCES;
    return -1;
  }
  int fd = FsOpenAt(parent, name.c_str(), FOLDER_FLAGS);
  if (fd >= 0 || errno != ENOENT || !make) return fd;
  if (booked) {
    if (const int error = Book(bookIn, 0, 1, true); error != 0) {
      errno = error;
      return -1;
    }
  }
  if (FsMakeFolderAt(parent, name.c_str(), 0700) != 0) {
    const int error = errno;
    if (booked) Book(bookIn, 0, -1, false);
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  return FsOpenAt(parent, name.c_str(), FOLDER_FLAGS);
}

void SplitLast(const std::string& path, std::string* folder, std::string* name) {
  const std::size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The data folder and the open folder of a file of it: its descriptor
// (closed by the caller) and the file's name in it, or -1 with errno.
int OpenFolderOf(const std::string& path, std::string* folderName, std::string* name) {
  std::string below, folder;
  if (!SplitDataPath(path, folderName, &below) || below.empty()) {
    errno = EACCES;
    return -1;
  }
  SplitLast(below, &folder, name);
  return OpenDataFolder(*folderName, folder, false);
}

// The regular file `name` of the open folder `fd`: 0 with *st, or -1 with
// errno (EACCES for anything but a regular file).
int RegularIn(int fd, const std::string& name, struct stat* st) {
  if (FsStatusAt(fd, name.c_str(), st, false) != 0) return -1;
  if (S_ISREG(st->st_mode)) return 0;
  errno = EACCES;
  return -1;
}

}  // namespace

std::string UserDataFolder() {
  std::string folder;
  if (const char* dir = std::getenv("ORVANE_DATA_DIR"); dir != nullptr && dir[0] != 0) {
    if (dir[0] == '/') {
      folder = dir;
    } else {
      // A relative setting is taken where the viewer started.
      char here[PATH_MAX];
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
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string partial = folder.substr(0, slash);
    if (FsMakeFolder(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (FsStatus(folder.c_str(), &st, true) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool SplitDataPath(const std::string& path, std::string* folderName, std::string* below) {
  const std::string users = UserDataFolder();
  if (users.empty()) return false;
  // The user data folder as it is named, else as it really lies (asked only
  // when the path is not below the first).
  for (int form = 0; form < 2; ++form) {
    std::string root = users;
    if (form == 1) {
      char real[PATH_MAX];
      if (realpath(users.c_str(), real) == nullptr || users == real) return false;
      root = real;
    }
    const std::string prefix = (root == "/" ? std::string() : root) + "/" + WORLDS + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    *folderName = rest.substr(0, slash);
    *below = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (!PlainComponent(*folderName) || (slash != std::string::npos && below->empty())) return false;
    for (std::size_t at = 0; !below->empty() && at <= below->size();) {
      const std::size_t end = std::min(below->find('/', at), below->size());
      if (!PlainComponent(below->substr(at, end - at))) return false;
      at = end + 1;
    }
    return true;
  }
  return false;
}

int OpenDataFolder(const std::string& folderName, const std::string& below, bool make) {
  if (!PlainComponent(folderName)) {
    errno = EACCES;
    return -1;
  }
  {
    // Measured before anything changes, so that no change is counted twice.
    Books& b = TheBooks();
    std::lock_guard<std::mutex> lock(b.mutex);
    EnsureMeasured(b);
  }
  const std::string users = UserDataFolder();
  // The user data folder is the user's own: a link there is the user's
  // choice of where it lies.
  int fd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && make && MakePrivateFolders(users) == 0)
    fd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  auto step = [&](const std::string& name, bool booked, const std::string& bookIn) {
    const int next = StepInto(fd, name, make, booked, bookIn);
    const int error = errno;
    FsClose(fd);
    errno = error;
    fd = next;
    return fd >= 0;
  };
  if (!step(WORLDS, false, "") || !step(folderName, true, "")) return -1;
  for (std::size_t at = 0; !below.empty() && at <= below.size();) {
    const std::size_t end = std::min(below.find('/', at), below.size());
    if (!step(below.substr(at, end - at), true, folderName)) return -1;
    at = end + 1;
  }
  return fd;
}

int BookDataRoom(const std::string& folderName, std::int64_t bytes, int entries) {
  return Book(folderName, bytes, entries, true);
}

void BookDataChange(const std::string& folderName, std::int64_t bytes, int entries) {
  Book(folderName, bytes, entries, false);
}

bool DataEntriesLeft(const std::string& folderName, int entries) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  EnsureMeasured(b);
  return HasRoom(b, folderName, 0, entries);
}

std::int64_t DataBytesLeft(const std::string& folderName) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  EnsureMeasured(b);
  std::int64_t left = WORLDS_DATA_BYTES_LIMIT - b.all.bytes;
  if (!folderName.empty()) left = std::min(left, WORLD_DATA_BYTES_LIMIT - b.folders[folderName].bytes);
  return left < 0 ? 0 : left;
}

void MeterDataFile(int file, const std::string& folderName) {
  struct stat st;
  const std::int64_t size = fstat(file, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (b.meters.count(file) == 0) g_metered.fetch_add(1, std::memory_order_release);
  b.meters[file] = Meter{folderName, size, 0};
}

int BookDataWrite(int file, std::int64_t n) {
  if (g_metered.load(std::memory_order_acquire) == 0 || n <= 0) return 0;
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto it = b.meters.find(file);
  if (it == b.meters.end()) return 0;
  Meter& m = it->second;
  const off_t at = lseek(file, 0, SEEK_CUR);
  if (at < 0) return 0;  // the write itself fails the same way
  const std::int64_t end = static_cast<std::int64_t>(at) + n;
  if (end <= m.size) return 0;
  EnsureMeasured(b);
  if (!HasRoom(b, m.folder, end - m.size, 0)) return EDQUOT;
  Add(b, m.folder, end - m.size, 0);
  m.booked += end - m.size;
  m.size = end;
  return 0;
}

std::int64_t UnmeterDataFile(int file) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto it = b.meters.find(file);
  if (it == b.meters.end()) return 0;
  const std::int64_t booked = it->second.booked;
  b.meters.erase(it);
  g_metered.fetch_sub(1, std::memory_order_release);
  return booked;
}

int RemoveDataFile(const std::string& path) {
  std::string folderName, name;
  const int fd = OpenFolderOf(path, &folderName, &name);
  if (fd < 0) return -1;
  struct stat st;
  int result = RegularIn(fd, name, &st);
  if (result == 0) result = FsUnlinkAt(fd, name.c_str());
  const int error = errno;
  FsClose(fd);
  if (result == 0) BookDataChange(folderName, -static_cast<std::int64_t>(st.st_size), -1);
  errno = error;
  return result;
}

int RenameDataFile(const std::string& from, const std::string& to) {
  std::string fromFolder, fromName, toFolder, toName, below;
  const int fromFd = OpenFolderOf(from, &fromFolder, &fromName);
  if (fromFd < 0) return -1;
  // A file the user chose outside the data folders is named by its path.
  const bool outside = !SplitDataPath(to, &toFolder, &below);
  const int toFd = outside ? AT_FDCWD : OpenFolderOf(to, &toFolder, &toName);
  if (outside) toName = to;
  struct stat moved {}, replaced {};
  int result = -1;
  bool replacing = false;
  if (toFd < 0 && !outside) {
    // errno tells what the open found
  } else if (!outside && toFolder != fromFolder) {
    errno = EXDEV;
  } else if (RegularIn(fromFd, fromName, &moved) == 0) {
    result = 0;
    if (!outside && FsStatusAt(toFd, toName.c_str(), &replaced, false) == 0) {
      // A name for the same file changes nothing the accounts hold.
      replacing = moved.st_dev != replaced.st_dev || moved.st_ino != replaced.st_ino;
      if (replacing && !S_ISREG(replaced.st_mode)) {
        errno = EACCES;
        result = -1;
      }
    }
  }
  if (result == 0) result = FsRenameAt(fromFd, fromName.c_str(), toFd, toName.c_str());
  const int error = errno;
  FsClose(fromFd);
  if (toFd >= 0) FsClose(toFd);
  if (result == 0 && outside) BookDataChange(fromFolder, -static_cast<std::int64_t>(moved.st_size), -1);
  if (result == 0 && replacing) BookDataChange(toFolder, -static_cast<std::int64_t>(replaced.st_size), -1);
  errno = error;
  return result;
}

DataUse BookedDataUse(const std::string& folderName) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  EnsureMeasured(b);
  const Account& a = folderName.empty() ? b.all : b.folders[folderName];
  return DataUse{a.bytes, a.entries};
}

DataUse MeasuredDataUse(const std::string& folderName) {
  Account all;
  std::map<std::string, Account> folders;
  MeasureAll(UserDataFolder(), &all, &folders);
  const Account& a = folderName.empty() ? all : folders[folderName];
  return DataUse{a.bytes, a.entries};
}
