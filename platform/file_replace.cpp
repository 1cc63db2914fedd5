#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/data_folders.h"
#include "platform/file_calls.h"

namespace {

// A new file carries the sticky bit, which means nothing on a Linux file,
// until it has its name: a file under a writer's temporary name with that bit
// and no lock on it is one whose save never finished.
constexpr mode_t WRITING_MARK = S_ISVTX;
constexpr int NAME_VARIANTS = 10;
constexpr int MAX_LINK_HOPS = 40;

// Keeps errno across clean-up work.
struct KeepErrno {
  int saved = errno;
  ~KeepErrno() { errno = saved; }
};

// The folder the replacement's names are relative to.
int Dir(const FileReplacement& r) { return r.folder >= 0 ? r.folder : AT_FDCWD; }

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The n-th name a writer may use for a new file: its own name first, then
// numbered variants.
std::string Variant(const std::string& folder, const std::string& name, int n) {
  return Join(folder, n == 0 ? name : name + "~" + std::to_string(n));
}

// `path` with links at its name followed to the file they name (which need
// not exist yet). False (errno ELOOP) for a chain that never ends.
bool FollowLinks(const std::string& path, std::string* out) {
  std::string at = path;
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    struct stat st;
    if (FsStatus(at.c_str(), &st, false) != 0 || !S_ISLNK(st.st_mode)) {
      *out = at;
      return true;
    }
    std::vector<char> text(st.st_size > 0 ? std::size_t(st.st_size) + 1 : 4096);
    ssize_t n = FsReadLink(at.c_str(), text.data(), text.size());
    if (n < 0 || std::size_t(n) >= text.size()) {
      *out = at;
      return true;
    }
    std::string next(text.data(), std::size_t(n));
    at = next[0] == '/' ? next : Join(FolderOf(at), next);
  }
  errno = ELOOP;
  return false;
}

// What a save knows of one of its target's generations.
struct Generation {
  std::string path;
  bool exists = false;
  struct stat st {};
};

Generation Examine(int dir, const std::string& path) {
  Generation g;
  g.path = path;
  if (!path.empty() && FsStatusAt(dir, path.c_str(), &g.st, false) == 0) g.exists = true;
  return g;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes from `folder` what crashed saves left under the writer's names: new
// files nobody is writing, and, where the save keeps backups (only their
// rotation makes links), names that are only a second link to one of the
// target's generations. Anything else under those names is left alone.
// What was removed goes to *removed: in the data folder `dataFolder`, with
// what the gone writer of a new file still held for it.
void RemoveLeftovers(int dir, const std::string& folder, const std::string& name,
                     const std::vector<Generation>& generations, bool rotates, const std::string& dataFolder,
                     DataUse* removed) {
  KeepErrno keep;
  for (int n = 0; n < NAME_VARIANTS; ++n) {
    std::string path = Variant(folder, name, n);
    // The target or a backup may carry a temporary name of its own.
    bool generation = false;
    for (const Generation& g : generations) generation = generation || g.path == path;
    struct stat st;
    if (generation || FsStatusAt(dir, path.c_str(), &st, false) != 0) continue;
    bool redundant = false;
    if (rotates && S_ISREG(st.st_mode)) {
      for (const Generation& g : generations) {
        if (g.exists && SameFile(g.st, st)) redundant = true;
      }
    }
    const bool abandoned = !redundant && IsAbandonedNewFile(dir, path.c_str(), st);
    if (!redundant && !abandoned) continue;
    const std::int64_t held = abandoned && !dataFolder.empty() ? LetGoOfGoneWriter(dataFolder, st) : 0;
    removed->bytes -= held;
    if (FsUnlinkAt(dir, path.c_str()) == 0) {
      removed->bytes -= S_ISREG(st.st_mode) ? st.st_size : 0;
      --removed->entries;
    }
  }
}

// Creates a new file under the first free name of the first `variants` of
// the writer's names in `folder`, marked as being written, and locks it:
// with the permission bits *mode, or, with `masked`, with those any new file
// gets under the process's creation mask (read back into *mode). The
// descriptor, or -1 (EEXIST: every name taken).
int CreateNewFile(int dir, const std::string& folder, const std::string& name, bool masked, mode_t* mode,
                  std::string* path, int variants = NAME_VARIANTS) {
  for (int n = 0; n < variants; ++n) {
    std::string candidate = Variant(folder, name, n);
    int fd = FsOpenAt(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      (masked ? 0666 : 0600) | WRITING_MARK);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    *path = candidate;
    // The bits the mask left are read back; given bits are set again, as the
    // mask may have cut them short.
    struct stat st {};
    if (masked ? FsStatusOfOpen(fd, &st) != 0 : FsSetMode(fd, *mode | WRITING_MARK) != 0) {
      KeepErrno keep;
      FsClose(fd);
      FsUnlinkAt(dir, candidate.c_str());
      return -1;
    }
    if (masked) *mode = st.st_mode & 0777;
    // Without locks (some network folders) a crashed save's file is only
    // left where it is; nothing depends on the lock but that clean-up.
    FsLock(fd);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  if (const int error = BookDataWrite(fd, static_cast<std::int64_t>(n)); error != 0) {
    errno = error;
    return false;
  }
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = FsWrite(fd, bytes, n);
    if (put <= 0) {
      // Where the file's position is now, its meter cannot tell.
      SetDataFilePosition(fd, -1);
      if (put == 0) errno = EIO;
      return false;
    }
    bytes += put;
    n -= std::size_t(put);
  }
  return true;
}

// Flushes a folder's entries (a rename or a new link in it) to the disk.
// Folders that cannot be flushed on their kind of file system are let be.
bool SyncFolder(int dir, const std::string& folder) {
  // The open folder of a data folder's file is flushed as it is.
  const bool open = folder == "." && dir != AT_FDCWD;
  int fd = open ? dir : FsOpenAt(dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = FsSync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  KeepErrno keep;
  if (!open) FsClose(fd);
  return ok;
}

// A second copy of the file `from` under a new name in `folder`: a second
// link where the file system has them (*copy is then -1), else a copy written
// like any new file, still open, marked and locked in *copy until it has its
// name. Its path goes to *path; false on failure (nothing left behind).
bool MakeSpare(int dir, const Generation& from, const std::string& folder, const std::string& name,
               std::string* path, int* copy) {
  *copy = -1;
  for (int n = 0; n < NAME_VARIANTS; ++n) {
    std::string candidate = Variant(folder, name, n);
    if (FsLinkAt(dir, from.path.c_str(), candidate.c_str()) == 0) {
      *path = candidate;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return false;
    break;
  }
  int in = FsOpenAt(dir, from.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  mode_t mode = from.st.st_mode & 06777;
  int out = CreateNewFile(dir, folder, name, false, &mode, path);
  if (out < 0) {
    KeepErrno keep;
    FsClose(in);
    return false;
  }
  std::vector<char> piece(65536);
  bool ok = true;
  for (;;) {
    ssize_t got = FsRead(in, piece.data(), piece.size());
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (!WriteAll(out, piece.data(), std::size_t(got))) {
      ok = false;
      break;
    }
  }
  ok = ok && FsSync(out) == 0;
  KeepErrno keep;
  FsClose(in);
  if (!ok) {
    FsClose(out);
    FsUnlinkAt(dir, path->c_str());
    return false;
  }
  *copy = out;
  return true;
}

// Makes the name `to` hold the file `from` holds, in one step: a spare copy
// made beside it and renamed over it.
bool CopyInto(int dir, const Generation& from, const std::string& to, const std::string& name) {
  std::string spare;
  int copy = -1;
  if (!MakeSpare(dir, from, FolderOf(to), name, &spare, &copy)) return false;
  if (FsRenameAt(dir, spare.c_str(), dir, to.c_str()) != 0) {
    KeepErrno keep;
    if (copy >= 0) FsClose(copy);
    FsUnlinkAt(dir, spare.c_str());
    return false;
  }
  if (copy < 0) return true;
  bool ok = FsSetMode(copy, from.st.st_mode & 06777) == 0;
  return FsClose(copy) == 0 && ok;
}

// Whether two generations hold the same bytes: one file under two names, or,
// where the file system has no links and each step made a copy, two files
// with equal content. Either way the step that would make one the other is
// already made (or changes nothing).
bool SameContent(int dir, const Generation& a, const Generation& b) {
  if (!a.exists || !b.exists) return false;
  if (SameFile(a.st, b.st)) return true;
  if (a.st.st_size != b.st.st_size) return false;
  int fa = FsOpenAt(dir, a.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fa < 0) return false;
  int fb = FsOpenAt(dir, b.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  bool same = fb >= 0;
  std::vector<char> pa(65536), pb(65536);
  while (same) {
    ssize_t na = FsRead(fa, pa.data(), pa.size());
    ssize_t nb = na > 0 ? FsRead(fb, pb.data(), std::size_t(na)) : 0;
    if (na < 0 || nb != na) same = false;
    if (!same || na == 0) break;
    same = std::memcmp(pa.data(), pb.data(), std::size_t(na)) == 0;
  }
  KeepErrno keep;
  FsClose(fa);
  if (fb >= 0) FsClose(fb);
  return same;
}

// Shifts the generations: the first backup's content to the second backup,
// the target's to the first. Each step keeps every name filled; a step that a
// crashed save already made is recognised by the two names holding the same
// bytes, and skipped.
bool RotateBackups(const FileReplacement& r) {
  const int dir = Dir(r);
  Generation target = Examine(dir, r.target);
  if (!target.exists) return true;
  Generation first = Examine(dir, r.firstBackup);
  Generation second = Examine(dir, r.secondBackup);
  for (const Generation* g : {&target, &first, &second}) {
    if (g->exists && !S_ISREG(g->st.st_mode)) {
      errno = S_ISDIR(g->st.st_mode) ? EISDIR : EEXIST;
      return false;
    }
  }
  if (SameContent(dir, first, target)) return true;
  if (!r.secondBackup.empty() && first.exists && !SameContent(dir, second, first) &&
      !CopyInto(dir, first, r.secondBackup, r.temporaryName)) {
    return false;
  }
  return CopyInto(dir, target, r.firstBackup, r.temporaryName);
}

// What the target's names (its own and its backups') hold now.
DataUse HeldUnder(const FileReplacement& r) {
  DataUse held;
  const std::string* names[] = {&r.target, &r.firstBackup, &r.secondBackup};
  for (std::size_t i = 0; i < 3; ++i) {
    if (names[i]->empty() || (i > 0 && *names[i] == *names[0]) || (i > 1 && *names[i] == *names[1])) continue;
    struct stat st;
    if (FsStatusAt(Dir(r), names[i]->c_str(), &st, false) != 0) continue;
    ++held.entries;
    if (S_ISREG(st.st_mode)) held.bytes += st.st_size;
  }
  return held;
}

// Runs `step`, a change to the replacement's names: in a data folder under
// the accounts' lock, booked as it says with what the new file's writes
// booked ahead let go (`ended`, null: nothing); errno as the step left it.
template <typename Step>
void InFolder(FileReplacement* r, const DataMeterEnd* ended, Step step) {
  if (r->dataFolder.empty()) {
    step();
    return;
  }
  int error = 0;
  ChangeDataFolder(r->dataFolder, 0, 0, ended, [&] {
    const DataUse made = step();
    error = errno;
    return made;
  });
  errno = error;
}

// Ends the replacement's hold on its data folder.
void LeaveFolder(FileReplacement* r) {
  KeepErrno keep;
  if (r->folder >= 0) FsClose(r->folder);
  r->folder = -1;
  r->dataFolder.clear();
}

// Lets go of the new file (metered while it is written in a data folder):
// its size as its writes booked it, and what they booked ahead in *ended.
std::int64_t CloseNewFile(FileReplacement* r, DataMeterEnd* ended) {
  KeepErrno keep;
  const std::int64_t size = r->handle != NO_FILE ? DataFileSize(r->handle) : 0;
  EndDataMeter(r->handle, ended);
  if (r->handle != NO_FILE) FsClose(r->handle);
  r->handle = NO_FILE;
  return size < 0 ? 0 : size;
}

// A target in a world's data folder: the replacement's names become names in
// the target's folder, opened from the data folder with no link followed at
// any component; a target that is itself a link is refused (ELOOP). 1 when it
// is one, 0 when not, -1 on failure.
int EnterDataFolder(const char* target, const char* firstBackup, const char* secondBackup, FileReplacement* r) {
  std::string dataFolder, below;
  if (!SplitDataPath(target, &dataFolder, &below) || below.empty()) return 0;
  auto folderOf = [](const std::string& path) {
    return path.find('/') == std::string::npos ? std::string() : FolderOf(path);
  };
  const std::string folder = folderOf(below);
  r->target = NameOf(below);
  for (auto [given, name] : {std::pair{firstBackup, &r->firstBackup}, std::pair{secondBackup, &r->secondBackup}}) {
    std::string backupFolder, backupBelow;
    if (given == nullptr || given[0] == 0) continue;
    if (!SplitDataPath(given, &backupFolder, &backupBelow) || backupFolder != dataFolder ||
        backupBelow.empty() || folderOf(backupBelow) != folder) {
      errno = EXDEV;
      return -1;
    }
    *name = NameOf(backupBelow);
  }
  r->folder = OpenDataFolder(dataFolder, folder, false);
  if (r->folder < 0) return -1;
  r->dataFolder = dataFolder;
  return 1;
}

// Creates the new file, first removing what crashed saves of the
// replacement's target left behind: in a data folder one step under the
// accounts' lock, the new file booked (EDQUOT when there is no room for it).
// A save whose temporary name is free finds nothing left there: what a
// crash leaves holds that name, or a numbered variant of it when the name
// was taken at the time; the names are examined only when it is taken (and
// always where the backups lie in another folder, whose names the target's
// do not tell of).
bool MakeNewFile(FileReplacement* r, const std::vector<Generation>& generations, bool masked) {
  const int dir = Dir(*r);
  const std::string folder = FolderOf(r->target);
  const bool rotates = !r->firstBackup.empty();
  bool elsewhere = false;
  for (const std::string* backup : {&r->firstBackup, &r->secondBackup})
    elsewhere = elsewhere || (!backup->empty() && FolderOf(*backup) != folder);
  auto clear = [&] {
    DataUse removed;
    RemoveLeftovers(dir, folder, r->temporaryName, generations, rotates, r->dataFolder, &removed);
    for (const std::string* backup : {&r->firstBackup, &r->secondBackup}) {
      if (!backup->empty() && FolderOf(*backup) != folder) {
        RemoveLeftovers(dir, FolderOf(*backup), r->temporaryName, generations, rotates, r->dataFolder, &removed);
      }
    }
    return removed;
  };
  int error = 0;
  auto make = [&](int* file) {
    DataUse made;
    r->handle = -1;
    if (!elsewhere) r->handle = CreateNewFile(dir, folder, r->temporaryName, masked, &r->mode, &r->temporary, 1);
    if (elsewhere || (r->handle < 0 && errno == EEXIST)) {
      made = clear();
      r->handle = CreateNewFile(dir, folder, r->temporaryName, masked, &r->mode, &r->temporary);
    }
    error = errno;
    if (r->handle >= 0) ++made.entries;
    *file = r->handle;
    return made;
  };
  if (r->dataFolder.empty()) {
    int file = -1;
    make(&file);
  } else {
    // Metered from its making, with room for its first writes.
    if (const int full = MakeDataFile(r->dataFolder, make); full != 0) {
      // Full: what crashed saves left goes all the same.
      InFolder(r, nullptr, clear);
      error = full;
    }
    errno = error;
  }
  if (r->handle >= 0) return true;
  r->handle = NO_FILE;
  r->temporary.clear();
  return false;
}

}  // namespace

bool IsAbandonedNewFile(int dir, const char* name, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || (st.st_mode & WRITING_MARK) == 0 || st.st_uid != geteuid()) return false;
  int fd = FsOpenAt(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat now;
  bool abandoned = FsStatusOfOpen(fd, &now) == 0 && SameFile(now, st) && FsLock(fd) == 0;
  FsClose(fd);
  return abandoned;
}

int ProbeReadableFile(const char* path) {
  int fd = FsOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  struct stat st;
  int result = 1;
  if (FsStatusOfOpen(fd, &st) != 0) {
    result = -1;
  } else if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    result = -1;
  }
  KeepErrno keep;
  FsClose(fd);
  return result;
}

int ReadFileText(const char* path, std::string* out) {
  out->clear();
  int fd = FsOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  struct stat st;
  bool ok = FsStatusOfOpen(fd, &st) == 0;
  if (ok && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    ok = false;
  }
  std::vector<char> piece(65536);
  while (ok) {
    ssize_t got = FsRead(fd, piece.data(), piece.size());
    if (got < 0) ok = false;
    if (got <= 0) break;
    out->append(piece.data(), std::size_t(got));
  }
  if (!ok) {
    KeepErrno keep;
    FsClose(fd);
    out->clear();
    return -1;
  }
  if (FsClose(fd) != 0) {
    out->clear();
    return -1;
  }
  return 1;
}

int BeginFileReplacement(const char* target, const char* temporaryName, const char* firstBackup,
                         const char* secondBackup, FileReplacement* r) {
  *r = FileReplacement{};
  if (target == nullptr || target[0] == 0) {
    errno = EINVAL;
    return -1;
  }
  const int inData = EnterDataFolder(target, firstBackup, secondBackup, r);
  if (inData < 0) return -1;
  if (inData == 0) {
    if (!FollowLinks(target, &r->target)) return -1;
    if (firstBackup != nullptr && firstBackup[0] != 0) {
      r->firstBackup = firstBackup;
      if (secondBackup != nullptr) r->secondBackup = secondBackup;
    }
  }
  const int dir = Dir(*r);
  r->temporaryName = temporaryName != nullptr && temporaryName[0] != 0
                         ? std::string(temporaryName)
                         : NameOf(r->target) + ".new";
  const std::string& name = r->temporaryName;
  if (name.find('/') != std::string::npos) {
    LeaveFolder(r);
    errno = EINVAL;
    return -1;
  }
  std::vector<Generation> generations = {Examine(dir, r->target), Examine(dir, r->firstBackup),
                                         Examine(dir, r->secondBackup)};
  const Generation& current = generations[0];
  if (!r->dataFolder.empty() && current.exists && S_ISLNK(current.st.st_mode)) {
    LeaveFolder(r);
    errno = ELOOP;
    return -1;
  }
  // A new target gets the bits of any new file; a file replaced keeps its own.
  const bool replacing = current.exists && S_ISREG(current.st.st_mode);
  if (replacing) r->mode = current.st.st_mode & 06777;
  if (!MakeNewFile(r, generations, !replacing)) {
    LeaveFolder(r);
    return -1;
  }
  return 0;
}

int WriteReplacement(FileReplacement* r, const void* data, std::size_t n) {
  if (r->handle == NO_FILE) {
    errno = EBADF;
    return -1;
  }
  return WriteAll(r->handle, data, n) ? 0 : -1;
}

int CommitFileReplacement(FileReplacement* r) {
  if (r->handle == NO_FILE) {
    errno = EBADF;
    return -1;
  }
  const int dir = Dir(*r);
  bool ok = FsSync(r->handle) == 0;
  DataMeterEnd ended;
  const std::int64_t size = std::max<std::int64_t>(0, DataFileSize(r->handle));
  EndDataMeter(r->handle, &ended);
  // The backups turn and the new file takes the target's name, or goes, in
  // one step: what the target's names held before and hold after is booked,
  // the new file's own bytes and entry (booked as it was made) moved or let
  // go.
  InFolder(r, &ended, [&] {
    const DataUse before = r->dataFolder.empty() ? DataUse{} : HeldUnder(*r);
    if (ok && !r->firstBackup.empty()) ok = RotateBackups(*r);
    if (ok) ok = FsRenameAt(dir, r->temporary.c_str(), dir, r->target.c_str()) == 0;
    bool gone = ok;
    if (!ok) {
      KeepErrno keep;
      gone = FsUnlinkAt(dir, r->temporary.c_str()) == 0;
    }
    if (r->dataFolder.empty()) return DataUse{};
    KeepErrno keep;
    const DataUse after = HeldUnder(*r);
    return DataUse{after.bytes - before.bytes - (gone ? size : 0), after.entries - before.entries - (gone ? 1 : 0)};
  });
  if (!ok) {
    KeepErrno keep;
    FsClose(r->handle);
    r->handle = NO_FILE;
    r->temporary.clear();
    LeaveFolder(r);
    return -1;
  }
  // In place: the mark goes, and the file is let go. A crash just before
  // leaves only a meaningless sticky bit, which the next save drops.
  r->temporary.clear();
  r->placed = true;
  ok = FsSetMode(r->handle, r->mode) == 0;
  if (FsClose(r->handle) != 0) ok = false;
  r->handle = NO_FILE;
  ok = SyncFolder(dir, FolderOf(r->target)) && ok;
  for (const std::string* backup : {&r->firstBackup, &r->secondBackup}) {
    if (ok && !backup->empty() && FolderOf(*backup) != FolderOf(r->target)) {
      ok = SyncFolder(dir, FolderOf(*backup));
    }
  }
  LeaveFolder(r);
  return ok ? 0 : -1;
}

void AbandonFileReplacement(FileReplacement* r) {
  KeepErrno keep;
  DataMeterEnd ended;
  const std::int64_t size = CloseNewFile(r, &ended);
  InFolder(r, &ended, [&] {
    const bool gone = !r->temporary.empty() && FsUnlinkAt(Dir(*r), r->temporary.c_str()) == 0;
    return gone ? DataUse{-size, -1} : DataUse{};
  });
  r->temporary.clear();
  LeaveFolder(r);
}

int ReplaceFileContents(const char* target, const char* temporaryName, const void* data, std::size_t n) {
  FileReplacement r;
  if (BeginFileReplacement(target, temporaryName, nullptr, nullptr, &r) != 0) return -1;
  if (WriteReplacement(&r, data, n) != 0) {
    AbandonFileReplacement(&r);
    return -1;
  }
  return CommitFileReplacement(&r);
}
