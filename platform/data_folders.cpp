#include "platform/data_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
#include <vector>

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
  // Booked ahead of the file's growth, not yet written: let go when the
  // metering ends.
  std::int64_t ahead = 0;
};

// Far from the bounds a growing file books a piece ahead of its writes, so
// that the accounts' files are not read and written again for every few
// bytes; within the last stretch every write books exactly what it adds,
// so that near a bound little room is held by files that may never use it.
constexpr std::int64_t BOOK_AHEAD = std::int64_t{256} << 10;
constexpr std::int64_t BOOK_EXACTLY_WITHIN = std::int64_t{16} << 20;

// The accounts are kept in files of "<user data folder>/accounts", beside
// "worlds", so that every viewer (and plug-in) writing into the data folders
// at the same time books into the same ones: "ALL" for all folders
// together, "F-<name>" (or "H-<hash>" for a name too long for that) for
// each data folder, each a line "<bytes> <entries>". Every booking reads,
// checks and writes them under an exclusive lock on "lock". Each process
// that keeps the accounts holds a shared lock on "live" for as long as it
// runs: the first one to find nobody else there (the others ended, or
// crashed with room booked that they never used) measures all folders
// afresh. An account file that is missing, garbled or anything but a plain
// file is not believed: the folder it stands for is measured again (all of
// them, for "ALL"), and a link or folder in its place is removed, never
// followed.
constexpr char ACCOUNTS[] = "accounts";
constexpr char ALL_ACCOUNT[] = "ALL";
constexpr std::size_t ACCOUNT_NAME_LIMIT = 200;

struct Books {
  std::mutex mutex;
  // The user data folder the accounts are kept for; empty: not yet.
  std::string users;
  // The accounts folder, its "lock" and its "live"; -1 where they could not
  // be had (a read-only disk): the accounts are then this process's alone,
  // in `local`.
  int folder = -1;
  int lock = -1;
  int live = -1;
  std::map<std::string, Account> local;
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
    if (folders != nullptr) (*folders)[entry] = folder;
    return true;
  });
  close(usersFd);
}

// What the data folder `name` below the user data folder `users` holds.
Account MeasureFolder(const std::string& users, const std::string& name) {
  Account use;
  const int usersFd = open(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (usersFd < 0) return use;
  const int worlds = openat(usersFd, WORLDS, FOLDER_FLAGS);
  if (worlds >= 0) {
    MeasureBelow(worlds, name.c_str(), 0, &use, WORLD_DATA_ENTRIES_LIMIT);
    close(worlds);
  }
  close(usersFd);
  return use;
}

// The account file of the data folder `name` ("" for all of them).
std::string AccountFile(const std::string& name) {
  if (name.empty()) return ALL_ACCOUNT;
  if (name.size() <= ACCOUNT_NAME_LIMIT) return "F-" + name;
  char text[24];
  std::snprintf(text, sizeof text, "H-%016llx", static_cast<unsigned long long>(NameHash(name)));
  return text;
}

// Opens the plain file `name` of the open folder `folder` for `flags`, no
// link followed; whatever else stands under the name is removed first when
// `replace`. A descriptor or -1.
int OpenPlainFile(int folder, const char* name, int flags, bool replace) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    if (fd >= 0) close(fd);
    if (!replace || (fd < 0 && errno == ENOENT)) return -1;
    if (unlinkat(folder, name, 0) != 0) unlinkat(folder, name, AT_REMOVEDIR);
  }
  return -1;
}

// The account `name` as its file holds it: false when the file is missing
// or says nothing an account could be.
bool ReadAccount(const Books& b, const std::string& name, Account* out) {
  const int fd = OpenPlainFile(b.folder, AccountFile(name).c_str(), O_RDONLY, false);
  if (fd < 0) return false;
  char text[64];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  long long bytes = -1, entries = -1;
  int used = 0;
  if (std::sscanf(text, "%19lld %9lld\n%n", &bytes, &entries, &used) != 2 || used != n) return false;
  if (bytes < 0 || entries < 0 || bytes > (std::int64_t{1} << 50) || entries > 100 * WORLDS_DATA_ENTRIES_LIMIT)
    return false;
  out->bytes = bytes;
  out->entries = static_cast<int>(entries);
  return true;
}

void WriteAccount(const Books& b, const std::string& name, const Account& a) {
  const int fd = OpenPlainFile(b.folder, AccountFile(name).c_str(), O_WRONLY | O_CREAT, true);
  if (fd < 0) return;
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%lld %d\n", static_cast<long long>(a.bytes), a.entries);
  if (pwrite(fd, text, static_cast<std::size_t>(n), 0) == n) {
    if (ftruncate(fd, n) != 0) {
      // A longer old text stays behind the new one: the next reader finds
      // the file garbled and measures again.
    }
  }
  close(fd);
}

// Takes the lock `how` on `fd`, waiting as long as it takes: a signal (the
// timer's) that breaks the wait off does not leave the caller without it.
void Lock(int fd, int how) {
  while (flock(fd, how) != 0 && errno == EINTR) {
  }
}

void CloseShared(Books& b) {
  for (int* fd : {&b.live, &b.lock, &b.folder}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// Opens (and makes) the accounts folder of `users`: false when it cannot
// be had.
bool OpenShared(Books& b, const std::string& users) {
  if (MakePrivateFolders(users) != 0) return false;
  const int usersFd = open(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (usersFd < 0) return false;
  b.folder = openat(usersFd, ACCOUNTS, FOLDER_FLAGS);
  if (b.folder < 0 && errno != ENOENT) {
    // A link or a file planted in the folder's place.
    if (unlinkat(usersFd, ACCOUNTS, 0) != 0 && errno != ENOENT) {
      close(usersFd);
      return false;
    }
  }
  if (b.folder < 0 && (mkdirat(usersFd, ACCOUNTS, 0700) == 0 || errno == EEXIST))
    b.folder = openat(usersFd, ACCOUNTS, FOLDER_FLAGS);
  close(usersFd);
  if (b.folder >= 0) {
    b.lock = OpenPlainFile(b.folder, "lock", O_RDWR | O_CREAT, true);
    b.live = OpenPlainFile(b.folder, "live", O_RDWR | O_CREAT, true);
  }
  if (b.folder < 0 || b.lock < 0 || b.live < 0) {
    CloseShared(b);
    return false;
  }
  return true;
}

// Alone among the processes that keep the accounts: each one that ever
// booked is gone, so the files are measured afresh. The caller holds the
// lock.
void MeasureAfresh(Books& b) {
  std::vector<std::string> old;
  EachEntry(b.folder, ".", [&](int, const char* entry, const struct stat*) {
    if (std::strcmp(entry, "lock") != 0 && std::strcmp(entry, "live") != 0) old.emplace_back(entry);
    return true;
  });
  for (const std::string& name : old) {
    if (unlinkat(b.folder, name.c_str(), 0) != 0) unlinkat(b.folder, name.c_str(), AT_REMOVEDIR);
  }
  Account all;
  MeasureAll(b.users, &all, nullptr);
  WriteAccount(b, "", all);
}

// The accounts kept for the user data folder of now. The caller holds the
// mutex.
void EnsureAccounts(Books& b) {
  const std::string users = UserDataFolder();
  if (b.users == users) return;
  CloseShared(b);
  b.local.clear();
  b.users = users;
  if (users.empty() || !OpenShared(b, users)) {
    Account all;
    std::map<std::string, Account> folders;
    MeasureAll(users, &all, &folders);
    b.local = std::move(folders);
    b.local[""] = all;
    return;
  }
  Lock(b.lock, LOCK_EX);
  if (flock(b.live, LOCK_EX | LOCK_NB) == 0) MeasureAfresh(b);
  Lock(b.live, LOCK_SH);
  flock(b.lock, LOCK_UN);
}

// The accounts of all folders and of `folder` ("": only that of all),
// handed to `change`, which answers whether it changed them; they are then
// written back. The caller holds the mutex.
template <typename Change>
void WithAccounts(Books& b, const std::string& folder, Change change) {
  EnsureAccounts(b);
  if (b.folder < 0) {
    Account& all = b.local[""];
    change(all, folder.empty() ? all : b.local[folder]);
    return;
  }
  Lock(b.lock, LOCK_EX);
  Account all, mine;
  const bool allRead = ReadAccount(b, "", &all);
  if (!allRead) MeasureAll(b.users, &all, nullptr);
  // A folder nobody booked in since the accounts were measured afresh is
  // as the disk says: whoever changes one books it first.
  const bool mineRead = folder.empty() || ReadAccount(b, folder, &mine);
  if (!mineRead) mine = MeasureFolder(b.users, folder);
  const Account allBefore = all, mineBefore = mine;
  change(all, folder.empty() ? all : mine);
  auto same = [](const Account& x, const Account& y) { return x.bytes == y.bytes && x.entries == y.entries; };
  if (!allRead || !same(all, allBefore)) WriteAccount(b, "", all);
  if (!folder.empty() && (!mineRead || !same(mine, mineBefore))) WriteAccount(b, folder, mine);
  flock(b.lock, LOCK_UN);
}

// The bound the last refused change met, for LastDataBoundMet.
struct BoundMet {
  std::mutex mutex;
  DataBoundMet bound = DataBoundMet::NONE;
  std::string folder;
};
BoundMet& TheBoundMet() {
  static BoundMet met;
  return met;
}

void TellFull(const std::string& folder) {
  {
    BoundMet& met = TheBoundMet();
    std::lock_guard<std::mutex> lock(met.mutex);
    met.bound = folder.empty() ? DataBoundMet::ALL : DataBoundMet::FOLDER;
    met.folder = folder;
  }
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

// Whether the accounts `all` and `mine` (of the folder `folder`; "": only
// that of all folders) have room for so much more; said once when not.
bool HasRoom(const Account& all, const Account& mine, const std::string& folder, std::int64_t bytes, int entries) {
  if (!folder.empty()) {
    if ((bytes > 0 && mine.bytes + bytes > WORLD_DATA_BYTES_LIMIT) ||
        (entries > 0 && mine.entries + entries > WORLD_DATA_ENTRIES_LIMIT)) {
      TellFull(folder);
      return false;
    }
  }
  if ((bytes > 0 && all.bytes + bytes > WORLDS_DATA_BYTES_LIMIT) ||
      (entries > 0 && all.entries + entries > WORLDS_DATA_ENTRIES_LIMIT)) {
    TellFull("");
    return false;
  }
  return true;
}

// Adds so much to `all` and to `mine` (unless it is `all`), neither below
// nothing.
void Add(Account& all, Account& mine, std::int64_t bytes, int entries) {
  for (Account* a : {&all, &mine}) {
    a->bytes = std::max<std::int64_t>(0, a->bytes + bytes);
    a->entries = std::max(0, a->entries + entries);
    if (&mine == &all) break;
  }
}

int Book(const std::string& folder, std::int64_t bytes, int entries, bool check) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  int result = 0;
  WithAccounts(b, folder, [&](Account& all, Account& mine) {
    if (check && !HasRoom(all, mine, folder, bytes, entries)) {
      result = EDQUOT;
      return;
    }
    Add(all, mine, bytes, entries);
  });
  return result;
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

// A path below a data folder as its folder ("" for the data folder itself)
// and its last name.
void SplitBelow(const std::string& path, std::string* folder, std::string* name) {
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
  SplitBelow(below, &folder, name);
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
    EnsureAccounts(b);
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
  bool room = false;
  WithAccounts(b, folderName, [&](Account& all, Account& mine) { room = HasRoom(all, mine, folderName, 0, entries); });
  return room;
}

std::int64_t DataBytesLeft(const std::string& folderName) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  std::int64_t left = 0;
  WithAccounts(b, folderName, [&](Account& all, Account& mine) {
    left = WORLDS_DATA_BYTES_LIMIT - all.bytes;
    if (!folderName.empty()) left = std::min(left, WORLD_DATA_BYTES_LIMIT - mine.bytes);
  });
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
  const std::int64_t growth = end - m.size;
  if (growth > m.ahead) {
    const std::int64_t need = growth - m.ahead;
    bool room = false;
    std::int64_t ahead = 0;
    WithAccounts(b, m.folder, [&](Account& all, Account& mine) {
      room = HasRoom(all, mine, m.folder, need, 0);
      if (!room) return;
      const std::int64_t left = std::min(WORLDS_DATA_BYTES_LIMIT - all.bytes, WORLD_DATA_BYTES_LIMIT - mine.bytes) - need;
      if (left > BOOK_EXACTLY_WITHIN) ahead = BOOK_AHEAD;
      Add(all, mine, need + ahead, 0);
    });
    if (!room) return EDQUOT;
    m.ahead += need + ahead;
  }
  m.ahead -= growth;
  m.booked += growth;
  m.size = end;
  return 0;
}

std::int64_t UnmeterDataFile(int file) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto it = b.meters.find(file);
  if (it == b.meters.end()) return 0;
  const std::int64_t booked = it->second.booked;
  if (const std::int64_t ahead = it->second.ahead; ahead > 0) {
    WithAccounts(b, it->second.folder, [&](Account& all, Account& mine) { Add(all, mine, -ahead, 0); });
  }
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
  DataUse use;
  WithAccounts(b, folderName, [&](Account&, Account& mine) { use = DataUse{mine.bytes, mine.entries}; });
  return use;
}

DataUse MeasuredDataUse(const std::string& folderName) {
  Account all;
  std::map<std::string, Account> folders;
  MeasureAll(UserDataFolder(), &all, &folders);
  const Account& a = folderName.empty() ? all : folders[folderName];
  return DataUse{a.bytes, a.entries};
}

DataBoundMet LastDataBoundMet(std::string* folderName) {
  BoundMet& met = TheBoundMet();
  std::lock_guard<std::mutex> lock(met.mutex);
  if (folderName != nullptr) *folderName = met.folder;
  return met.bound;
}
