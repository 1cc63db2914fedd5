#include "platform/data_accounts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/file_calls.h"
#include "platform/user_data_folder.h"

namespace {

using Account = DataUse;

// A file being written: the size it is booked at, its position, and what
// its writes booked since it was metered. Only the thread writing the file
// touches it; the accounts are taken only to book more room.
struct Meter {
  std::string folder;
  std::int64_t size = 0;
  std::int64_t position = -1;  // -1: to be asked
  std::int64_t booked = 0;
  // Booked ahead of the file's growth, not yet written: let go when the
  // metering ends.
  std::int64_t ahead = 0;
  // The size it had when metered, the file itself, and its slot in the
  // process's record (-1: none yet).
  std::int64_t start = 0;
  std::uint64_t inode = 0;
  int slot = -1;
};

// Far from the bounds a growing file books a piece ahead of its writes, so
// that the accounts are not taken again for every few bytes; within the
// last stretch every write books exactly what it adds, so that near a bound
// little room is held by files that may never use it.
constexpr std::int64_t BOOK_AHEAD = std::int64_t{256} << 10;
constexpr std::int64_t BOOK_EXACTLY_WITHIN = std::int64_t{16} << 20;

// The accounts are kept in files of "<user data folder>/accounts", beside
// "worlds": "ALL" for all folders together, "F-<name>" (or "H-<hash>" for a
// name too long for that) for each data folder, each one record
// "<bytes> <entries>\n" of fixed width, written in place. Every booking
// reads, checks and writes them under an exclusive lock on "lock"; the files
// stay open while the process runs. Each process that keeps the accounts
// holds a shared lock on "live" for as long as it runs: the first one to
// find nobody else there (the others ended, or crashed with room booked that
// they never used) measures all folders afresh. Each also keeps, in
// "P-<process number>" under an exclusive lock of its own, one slot for
// each file it is writing that booked room ahead: the end of the room
// booked, its size when metered, its inode and its data folder. One that
// finds such a record unlocked (its process gone) lets go of what each file
// booked beyond what it holds now. An account file that is
// missing, garbled or anything but a plain file is not believed: the folder
// it stands for is measured again (all of them, for "ALL"), and a link or
// folder in its place is removed, never followed.
constexpr char ACCOUNTS[] = "accounts";
constexpr char ALL_ACCOUNT[] = "ALL";
constexpr std::size_t ACCOUNT_NAME_LIMIT = 200;
constexpr int RECORD_SIZE = 32;
// A slot of a process's record: three numbers and a folder's name.
constexpr int HOLD_SLOT_SIZE = 3 * 21 + 256 + 1;

struct Books {
  std::mutex mutex;
  // The user data folder the accounts are kept for; empty: not yet.
  std::string users;
  // The accounts folder, its "lock", its "live" and this process's record;
  // -1 where they could not be had (a read-only disk): the accounts are
  // then this process's alone, in `local`.
  int folder = -1;
  int lock = -1;
  int live = -1;
  int own = -1;
  std::map<std::string, int> files;  // account file name -> open file
  std::map<std::string, Account> local;
  std::vector<bool> slots;  // the slots of `own` in use
};

Books& TheBooks() {
  static Books books;
  return books;
}

// The meters, by descriptor: those below METER_SLOTS without a lock, the
// rest under a mutex of their own (a file is written, or copied, while the
// books' mutex is held for a step).
constexpr int METER_SLOTS = 1024;
std::atomic<Meter*> g_meters[METER_SLOTS];
std::mutex g_farMutex;
std::map<int, std::unique_ptr<Meter>> g_farMeters;
// How many files are metered: a write to any other file passes at once.
std::atomic<int> g_metered{0};

Meter* FindMeter(int file) {
  if (g_metered.load(std::memory_order_acquire) == 0 || file < 0) return nullptr;
  if (file < METER_SLOTS) return g_meters[file].load(std::memory_order_acquire);
  std::lock_guard<std::mutex> lock(g_farMutex);
  auto it = g_farMeters.find(file);
  return it == g_farMeters.end() ? nullptr : it->second.get();
}

// Calls visit(folder, name, st) for each entry of the folder `name` of the
// open folder `parent` (the folder open as `folder`), no link followed,
// until it answers false; st is null for one not examined (all of them
// unless `examine`).
template <typename Visit>
void EachEntry(int parent, const char* name, Visit visit, bool examine = true) {
  const int fd = FsOpenAt(parent, name, FOLDER_FLAGS);
  if (fd < 0) return;
  DIR* dir = FsListFolder(fd);
  if (dir == nullptr) {
    FsClose(fd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    const bool seen = examine && FsStatusAt(dirfd(dir), e->d_name, &st, false) == 0;
    if (!visit(dirfd(dir), e->d_name, seen ? &st : nullptr)) break;
  }
  FsEndList(dir);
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
  const int usersFd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (usersFd < 0) return;
  EachEntry(usersFd, WORLDS_FOLDER, [&](int worlds, const char* entry, const struct stat* st) {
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
  FsClose(usersFd);
}

// What the data folder `name` below the user data folder `users` holds.
Account MeasureFolder(const std::string& users, const std::string& name) {
  Account use;
  const int usersFd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (usersFd < 0) return use;
  const int worlds = FsOpenAt(usersFd, WORLDS_FOLDER, FOLDER_FLAGS);
  if (worlds >= 0) {
    MeasureBelow(worlds, name.c_str(), 0, &use, WORLD_DATA_ENTRIES_LIMIT);
    FsClose(worlds);
  }
  FsClose(usersFd);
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

// Opens the plain file `name` of the open folder `folder` for reading and
// writing, made when missing, no link followed; whatever else stands under
// the name is removed first. A descriptor or -1.
int OpenPlainFile(int folder, const char* name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = FsOpenAt(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd >= 0 && FsStatusOfOpen(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    if (fd >= 0) FsClose(fd);
    if (FsUnlinkAt(folder, name) != 0) FsRemoveFolderAt(folder, name);
  }
  return -1;
}

// The open file of the account `name`, opened the first time; -1 when it
// cannot be had.
int AccountFd(Books& b, const std::string& name) {
  const std::string file = AccountFile(name);
  if (auto it = b.files.find(file); it != b.files.end()) return it->second;
  const int fd = OpenPlainFile(b.folder, file.c_str());
  if (fd >= 0) b.files[file] = fd;
  return fd;
}

// The account `name` as its file holds it: false when the file says nothing
// an account could be. *length: the length of what it holds.
bool ReadAccount(Books& b, const std::string& name, Account* out, ssize_t* length) {
  *length = 0;
  const int fd = AccountFd(b, name);
  if (fd < 0) return false;
  char text[64];
  const ssize_t n = FsReadAt(fd, text, sizeof text - 1, 0);
  *length = n;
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

// Writes the account in place; what a longer text held before beyond the
// record is cut off.
void WriteAccount(Books& b, const std::string& name, const Account& a, ssize_t length) {
  const int fd = AccountFd(b, name);
  if (fd < 0) return;
  char text[RECORD_SIZE + 1];
  std::snprintf(text, sizeof text, "%20lld %10d\n", static_cast<long long>(a.bytes), a.entries);
  if (FsWriteAt(fd, text, RECORD_SIZE, 0) == RECORD_SIZE && length > RECORD_SIZE) {
    if (FsTruncate(fd, RECORD_SIZE) != 0) {
      // The old text's end stays behind the record: the next reader finds
      // the file garbled and measures again.
    }
  }
}

void CloseShared(Books& b) {
  for (auto& [name, fd] : b.files) FsClose(fd);
  b.files.clear();
  b.slots.clear();
  for (int* fd : {&b.own, &b.live, &b.lock, &b.folder}) {
    if (*fd >= 0) FsClose(*fd);
    *fd = -1;
  }
}

// Opens (and makes) the accounts folder of `users`: false when it cannot
// be had.
bool OpenShared(Books& b, const std::string& users) {
  if (MakePrivateFolders(users) != 0) return false;
  const int usersFd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (usersFd < 0) return false;
  b.folder = FsOpenAt(usersFd, ACCOUNTS, FOLDER_FLAGS);
  if (b.folder < 0 && errno != ENOENT) {
    // A link or a file planted in the folder's place.
    if (FsUnlinkAt(usersFd, ACCOUNTS) != 0 && errno != ENOENT) {
      FsClose(usersFd);
      return false;
    }
  }
  if (b.folder < 0 && (FsMakeFolderAt(usersFd, ACCOUNTS, 0700) == 0 || errno == EEXIST))
    b.folder = FsOpenAt(usersFd, ACCOUNTS, FOLDER_FLAGS);
  FsClose(usersFd);
  if (b.folder >= 0) {
    b.lock = OpenPlainFile(b.folder, "lock");
    b.live = OpenPlainFile(b.folder, "live");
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
  }, false);
  for (const std::string& name : old) {
    if (FsUnlinkAt(b.folder, name.c_str()) != 0) FsRemoveFolderAt(b.folder, name.c_str());
  }
  Account all;
  MeasureAll(b.users, &all, nullptr);
  WriteAccount(b, "", all, 0);
}

std::string OwnRecordName() { return "P-" + std::to_string(getpid()); }

// Adds so much to `all` and to `mine` (unless it is `all`), neither below
// nothing.
void Add(Account& all, Account& mine, std::int64_t bytes, int entries) {
  for (Account* a : {&all, &mine}) {
    a->bytes = std::max<std::int64_t>(0, a->bytes + bytes);
    a->entries = std::max(0, a->entries + entries);
    if (&mine == &all) break;
  }
}

// The books whose accounts the calling thread is changing now, under their
// lock (LetGoOfGoneWriter runs within such a change).
thread_local Books* t_changing = nullptr;

// The accounts of all folders and of `folder` ("": only that of all),
// handed to `change`, which answers whether it changed them; they are then
// written back. The caller holds the mutex and the lock.
template <typename Change>
void UnderLock(Books& b, const std::string& folder, Change change) {
  Account all, mine;
  ssize_t allLength = 0, mineLength = 0;
  const bool allRead = ReadAccount(b, "", &all, &allLength);
  if (!allRead) MeasureAll(b.users, &all, nullptr);
  // A folder nobody booked in since the accounts were measured afresh is
  // as the disk says: whoever changes one books it first.
  const bool mineRead = folder.empty() || ReadAccount(b, folder, &mine, &mineLength);
  if (!mineRead) mine = MeasureFolder(b.users, folder);
  const Account allBefore = all, mineBefore = mine;
  Books* const outer = std::exchange(t_changing, &b);
  change(all, folder.empty() ? all : mine);
  t_changing = outer;
  auto same = [](const Account& x, const Account& y) { return x.bytes == y.bytes && x.entries == y.entries; };
  if (!allRead || !same(all, allBefore)) WriteAccount(b, "", all, allLength);
  if (!folder.empty() && (!mineRead || !same(mine, mineBefore))) WriteAccount(b, folder, mine, mineLength);
}

// The size of the file `inode` in the data folder `folder`, or -1 when it
// is not there.
std::int64_t SizeOfInode(const std::string& users, const std::string& folder, std::uint64_t inode) {
  std::int64_t size = -1;
  std::function<void(int, const char*, int)> walk = [&](int parent, const char* name, int depth) {
    EachEntry(parent, name, [&](int at, const char* entry, const struct stat* st) {
      if (st != nullptr && st->st_ino == inode && S_ISREG(st->st_mode)) size = st->st_size;
      if (st != nullptr && S_ISDIR(st->st_mode) && depth < WORLD_DATA_DEPTH_LIMIT) walk(at, entry, depth + 1);
      return size < 0;
    });
  };
  const int usersFd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (usersFd < 0) return -1;
  const int worlds = FsOpenAt(usersFd, WORLDS_FOLDER, FOLDER_FLAGS);
  if (worlds >= 0) {
    walk(worlds, folder.c_str(), 0);
    FsClose(worlds);
  }
  FsClose(usersFd);
  return size;
}

// A slot of a process's record: the end of the room its file booked, the
// file's size when metered, its inode and its data folder.
struct HoldSlot {
  std::int64_t end = 0;
  std::int64_t start = 0;
  std::uint64_t inode = 0;
  std::string folder;
};

// The slot at `at` of the record open as `fd`: false at the record's end;
// a slot that holds nothing (or nothing readable) has end 0.
bool ReadSlot(int fd, off_t at, HoldSlot* out) {
  char slot[HOLD_SLOT_SIZE + 1];
  if (FsReadAt(fd, slot, HOLD_SLOT_SIZE, at) != HOLD_SLOT_SIZE) return false;
  slot[HOLD_SLOT_SIZE] = 0;
  *out = HoldSlot{};
  long long end = 0, start = 0;
  unsigned long long inode = 0;
  int used = 0;
  if (std::sscanf(slot, "%19lld %19lld %20llu %n", &end, &start, &inode, &used) != 3 || end <= 0) return true;
  std::string folder(slot + used, HOLD_SLOT_SIZE - 1 - used);
  folder.erase(folder.find_last_not_of(' ') + 1);
  if (folder.empty() || folder.find('/') != std::string::npos) return true;
  *out = HoldSlot{end, start, inode, folder};
  return true;
}

void WriteSlot(int fd, off_t at, const HoldSlot& s) {
  char slot[HOLD_SLOT_SIZE + 1];
  std::snprintf(slot, sizeof slot, "%20lld %20lld %20llu %-256.256s\n", static_cast<long long>(s.end),
                static_cast<long long>(s.start), static_cast<unsigned long long>(s.inode), s.folder.c_str());
  FsWriteAt(fd, slot, HOLD_SLOT_SIZE, at);
}

// Lets go of what the files of the gone process whose record is open as
// `fd` booked beyond what they hold now. The caller holds the lock.
void ForgetRecord(Books& b, int fd) {
  HoldSlot s;
  for (off_t at = 0; ReadSlot(fd, at, &s); at += HOLD_SLOT_SIZE) {
    if (s.end <= 0) continue;
    const std::int64_t now = SizeOfInode(b.users, s.folder, s.inode);
    const std::int64_t unused = s.end - std::max<std::int64_t>(s.start, now);
    if (unused > 0) UnderLock(b, s.folder, [&](Account& all, Account& mine) { Add(all, mine, -unused, 0); });
  }
}

// The names of the records of other processes in the accounts folder (with
// this process's own number too before it has its own record: that is a
// gone process's whose number it got).
std::vector<std::string> OthersRecords(Books& b) {
  const std::string own = OwnRecordName();
  std::vector<std::string> records;
  EachEntry(b.folder, ".", [&](int, const char* entry, const struct stat*) {
    if (std::strncmp(entry, "P-", 2) == 0 && (b.own < 0 || own != entry)) records.emplace_back(entry);
    return true;
  }, false);
  return records;
}

// Lets go of the room that processes now gone booked ahead of their writes,
// as their records say. The caller holds the mutex and the lock.
void ForgetTheGone(Books& b) {
  for (const std::string& name : OthersRecords(b)) {
    const int fd = FsOpenAt(b.folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    if (FsLock(fd) == 0) {
      ForgetRecord(b, fd);
      FsUnlinkAt(b.folder, name.c_str());
    }
    FsClose(fd);
  }
}

// Writes the meter `m`'s slot of this process's record: the room booked
// for its file ending at `end` (0: none any more, the slot free).
void RecordHold(Books& b, Meter& m, std::int64_t end) {
  if (b.own < 0) return;
  if (m.slot < 0) {
    if (end == 0) return;
    const auto free = std::find(b.slots.begin(), b.slots.end(), false);
    m.slot = static_cast<int>(free - b.slots.begin());
    if (free == b.slots.end()) b.slots.push_back(true);
    else *free = true;
  }
  WriteSlot(b.own, static_cast<off_t>(m.slot) * HOLD_SLOT_SIZE, HoldSlot{end, m.start, m.inode, m.folder});
  if (end == 0) {
    b.slots[static_cast<std::size_t>(m.slot)] = false;
    m.slot = -1;
  }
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
  FsLockAs(b.lock, LOCK_EX);
  if (FsLockAs(b.live, LOCK_EX | LOCK_NB) == 0) {
    MeasureAfresh(b);
  } else {
    ForgetTheGone(b);
  }
  FsLockAs(b.live, LOCK_SH);
  const std::string own = OwnRecordName();
  FsUnlinkAt(b.folder, own.c_str());
  b.own = OpenPlainFile(b.folder, own.c_str());
  if (b.own >= 0 && FsLock(b.own) != 0) {
    FsClose(b.own);
    b.own = -1;
  }
  FsLockAs(b.lock, LOCK_UN);
}

// The accounts of all folders and of `folder` ("": only that of all),
// handed to `change`; first, with `forgetGone`, what processes now gone
// booked ahead is let go. The caller holds the mutex.
template <typename Change>
void WithAccounts(Books& b, const std::string& folder, Change change, bool forgetGone = false) {
  EnsureAccounts(b);
  if (b.folder < 0) {
    Account& all = b.local[""];
    change(all, folder.empty() ? all : b.local[folder]);
    return;
  }
  FsLockAs(b.lock, LOCK_EX);
  if (forgetGone) ForgetTheGone(b);
  UnderLock(b, folder, change);
  FsLockAs(b.lock, LOCK_UN);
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
                 UserDataFolder().c_str(), WORLDS_FOLDER, folder.c_str(), static_cast<long long>(WORLD_DATA_BYTES_LIMIT >> 20),
                 WORLD_DATA_ENTRIES_LIMIT);
  }
}

// Whether the accounts `all` and `mine` (of the folder `folder`; "": only
// that of all folders) have room for so much more.
bool Fits(const Account& all, const Account& mine, const std::string& folder, std::int64_t bytes, int entries,
          bool* folderFull) {
  *folderFull = !folder.empty() && ((bytes > 0 && mine.bytes + bytes > WORLD_DATA_BYTES_LIMIT) ||
                                    (entries > 0 && mine.entries + entries > WORLD_DATA_ENTRIES_LIMIT));
  if (*folderFull) return false;
  return !((bytes > 0 && all.bytes + bytes > WORLDS_DATA_BYTES_LIMIT) ||
           (entries > 0 && all.entries + entries > WORLDS_DATA_ENTRIES_LIMIT));
}

// Runs `change` on the accounts of `folder` when they have room for so
// much more: true, or false (said once) when not even after letting go of
// what processes now gone booked ahead.
template <typename Change>
bool WithRoom(Books& b, const std::string& folder, std::int64_t bytes, int entries, Change change,
              bool forgetGone = false) {
  bool room = false, folderFull = false;
  for (int attempt = 0; attempt < 2 && !room; ++attempt) {
    if (attempt == 1 && b.folder < 0) break;
    WithAccounts(
        b, folder,
        [&](Account& all, Account& mine) {
          room = Fits(all, mine, folder, bytes, entries, &folderFull);
          if (room) change(all, mine);
        },
        forgetGone || attempt == 1);
  }
  if (!room) TellFull(folderFull ? folder : std::string());
  return room;
}

int Book(const std::string& folder, std::int64_t bytes, int entries, bool check) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto add = [&](Account& all, Account& mine) { Add(all, mine, bytes, entries); };
  if (!check) {
    WithAccounts(b, folder, add);
    return 0;
  }
  return WithRoom(b, folder, bytes, entries, add) ? 0 : EDQUOT;
}

// Books more room for the meter `m`'s file to grow by `need` bytes, with a
// piece ahead far from the bounds. False when there is none.
// The room a file books ahead of its writes beyond the `need` bytes it
// books now, in the accounts `all` and `mine`.
std::int64_t AheadFor(const Account& all, const Account& mine, std::int64_t need) {
  const std::int64_t left = std::min(WORLDS_DATA_BYTES_LIMIT - all.bytes, WORLD_DATA_BYTES_LIMIT - mine.bytes) - need;
  return left > BOOK_EXACTLY_WITHIN ? BOOK_AHEAD : 0;
}

bool BookAhead(Meter& m, std::int64_t need) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  std::int64_t ahead = 0;
  const bool room = WithRoom(b, m.folder, need, 0, [&](Account& all, Account& mine) {
    ahead = AheadFor(all, mine, need);
    Add(all, mine, need + ahead, 0);
    RecordHold(b, m, m.start + m.booked + m.ahead + need + ahead);
  });
  if (room) m.ahead += need + ahead;
  return room;
}

// A meter for the open file `file` of the data folder `folder`, its size
// as it is now.
std::unique_ptr<Meter> NewMeter(int file, const std::string& folder) {
  struct stat st {};
  const bool regular = FsStatusOfOpen(file, &st) == 0 && S_ISREG(st.st_mode);
  auto meter = std::make_unique<Meter>();
  meter->folder = folder;
  meter->size = meter->start = regular ? st.st_size : 0;
  meter->inode = st.st_ino;
  return meter;
}

// Meters `file` with `meter` from now on.
void InstallMeter(int file, std::unique_ptr<Meter> meter) {
  bool added = false;
  std::lock_guard<std::mutex> lock(g_farMutex);
  if (file < METER_SLOTS) {
    Meter* old = g_meters[file].exchange(meter.release(), std::memory_order_acq_rel);
    added = old == nullptr;
    delete old;
  } else {
    added = g_farMeters.count(file) == 0;
    g_farMeters[file] = std::move(meter);
  }
  if (added) g_metered.fetch_add(1, std::memory_order_release);
}

// Ends the metering of `file`: its meter, or null when it had none.
std::unique_ptr<Meter> TakeMeter(int file) {
  if (FindMeter(file) == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_farMutex);
  std::unique_ptr<Meter> m;
  if (file < METER_SLOTS) {
    m.reset(g_meters[file].exchange(nullptr, std::memory_order_acq_rel));
  } else if (auto it = g_farMeters.find(file); it != g_farMeters.end()) {
    m = std::move(it->second);
    g_farMeters.erase(it);
  }
  if (m != nullptr) g_metered.fetch_sub(1, std::memory_order_release);
  return m;
}

}  // namespace

void OpenDataAccounts() {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  EnsureAccounts(b);
}

int BookDataRoom(const std::string& folderName, std::int64_t bytes, int entries) {
  return Book(folderName, bytes, entries, true);
}

void BookDataChange(const std::string& folderName, std::int64_t bytes, int entries) {
  Book(folderName, bytes, entries, false);
}

int ChangeDataFolder(const std::string& folderName, std::int64_t bytes, int entries, const DataMeterEnd* ended,
                     const std::function<DataUse()>& change) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto apply = [&](Account& all, Account& mine) {
    const DataUse made = change();
    const std::int64_t released = ended != nullptr ? ended->ahead : 0;
    Add(all, mine, made.bytes - released, made.entries);
    if (ended != nullptr && ended->slot >= 0) {
      Meter gone;
      gone.slot = ended->slot;
      RecordHold(b, gone, 0);
    }
  };
  if (bytes <= 0 && entries <= 0) {
    WithAccounts(b, folderName, apply);
    return 0;
  }
  return WithRoom(b, folderName, bytes, entries, apply) ? 0 : EDQUOT;
}

std::int64_t LetGoOfGoneWriter(const std::string& folderName, const struct stat& st) {
  Books* b = t_changing;
  if (b == nullptr || b->folder < 0) return 0;
  std::int64_t unused = 0;
  for (const std::string& name : OthersRecords(*b)) {
    // Taken whether or not the record is still locked: nobody holds the
    // file, so its writer is gone or going.
    const int fd = FsOpenAt(b->folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    HoldSlot s;
    for (off_t at = 0; ReadSlot(fd, at, &s); at += HOLD_SLOT_SIZE) {
      if (s.end <= 0 || s.inode != st.st_ino || s.folder != folderName) continue;
      unused += std::max<std::int64_t>(0, s.end - std::max<std::int64_t>(s.start, st.st_size));
      s.end = 0;
      WriteSlot(fd, at, s);
    }
    FsClose(fd);
  }
  return unused;
}

bool DataEntriesLeft(const std::string& folderName, int entries) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  return WithRoom(b, folderName, 0, entries, [](Account&, Account&) {});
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
  if (file < 0) return;
  InstallMeter(file, NewMeter(file, folderName));
}

int MakeDataFile(const std::string& folderName, const std::function<DataUse(int* file)>& make) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  const bool room = WithRoom(b, folderName, 0, 1, [&](Account& all, Account& mine) {
    int file = -1;
    const DataUse made = make(&file);
    Add(all, mine, made.bytes, made.entries);
    if (file < 0) return;
    const int error = errno;
    std::unique_ptr<Meter> m = NewMeter(file, folderName);
    m->position = m->start;
    m->ahead = AheadFor(all, mine, 0);
    Add(all, mine, m->ahead, 0);
    if (m->ahead > 0) RecordHold(b, *m, m->start + m->ahead);
    InstallMeter(file, std::move(m));
    errno = error;
  });
  return room ? 0 : EDQUOT;
}

int BookDataWrite(int file, std::int64_t n) {
  Meter* m = FindMeter(file);
  if (m == nullptr || n <= 0) return 0;
  if (m->position < 0) {
    const off_t at = FsSeek(file, 0, SEEK_CUR);
    if (at < 0) return 0;  // the write itself fails the same way
    m->position = at;
  }
  const std::int64_t end = m->position + n;
  if (end > m->size) {
    const std::int64_t growth = end - m->size;
    if (growth > m->ahead && !BookAhead(*m, growth - m->ahead)) return EDQUOT;
    m->ahead -= growth;
    m->booked += growth;
    m->size = end;
  }
  m->position = end;
  return 0;
}

std::int64_t DataFilePosition(int file) {
  const Meter* m = FindMeter(file);
  return m == nullptr ? -1 : m->position;
}

std::int64_t DataFileSize(int file) {
  const Meter* m = FindMeter(file);
  return m == nullptr ? -1 : m->size;
}

void SetDataFilePosition(int file, std::int64_t at) {
  if (Meter* m = FindMeter(file)) m->position = at;
}

std::int64_t EndDataMeter(int file, DataMeterEnd* ended) {
  *ended = DataMeterEnd{};
  const std::unique_ptr<Meter> m = TakeMeter(file);
  if (m == nullptr) return 0;
  *ended = DataMeterEnd{m->folder, m->ahead, m->slot};
  return m->booked;
}

DataUse BookedDataUse(const std::string& folderName) {
  Books& b = TheBooks();
  std::lock_guard<std::mutex> lock(b.mutex);
  DataUse use;
  WithAccounts(b, folderName, [&](Account&, Account& mine) { use = mine; }, true);
  return use;
}

DataUse MeasuredDataUse(const std::string& folderName) {
  Account all;
  std::map<std::string, Account> folders;
  MeasureAll(UserDataFolder(), &all, &folders);
  return folderName.empty() ? all : folders[folderName];
}

std::map<std::string, DataUse> MeasuredDataFolders() {
  Account all;
  std::map<std::string, Account> folders;
  MeasureAll(UserDataFolder(), &all, &folders);
  return folders;
}

DataBoundMet LastDataBoundMet(std::string* folderName) {
  BoundMet& met = TheBoundMet();
  std::lock_guard<std::mutex> lock(met.mutex);
  if (folderName != nullptr) *folderName = met.folder;
  return met.bound;
}
