/*
 * Passes file system calls through a gate that can count, log and refuse them. Most wrappers give
 * Guarded a kind, a path and a lambda holding the real call; Guarded asks Admit, then runs the
 * lambda or sets errno and returns the failure value. Calls on a descriptor take their path from a
 * map that opening fills and closing empties. The fault setters change the same Seam under its
 * mutex and switch recording on, and it then stays on.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_faults.h"

namespace {

// A standing fault: a match does not use it up, so it holds until ClearFileFaults.
struct KindFault {
  std::string call;
  std::string pathPart;  // empty: any path
  int errorNumber;
};

// The seam's state. Nothing is recorded until a test first clears the
// faults, so the program itself pays only one atomic load per call.
struct Seam {
  std::mutex mutex;
  bool recording = false;
  int calls = 0;
  // An absolute call number, 0 for none. After 5 calls, FailFileCall(2) stores 7, and the seventh
  // call fails.
  int failAt = 0;
  int failError = 0;
  int crashAt = 0;
  bool crashed = false;
  std::vector<KindFault> kindFaults;
  std::vector<std::string> log;
  // Descriptors opened before recording began have no entry; their calls are logged by kind alone.
  std::map<int, std::string> openPaths;  // descriptor -> path it was opened with
};

// Never destroyed: files are still removed while the program ends.
Seam& TheSeam() {
  static auto* seam = new Seam;
  return *seam;
}

std::atomic<bool> g_recording{false};

// Past this limit the log stops growing, but calls are still counted and faults still apply.
constexpr std::size_t MAX_LOG = 100000;

// Decides whether the call may go ahead: true to make it, false when it must
// fail with *error and change nothing.
bool Admit(const char* call, const std::string& path, int* error) {
  if (!g_recording.load(std::memory_order_acquire)) return true;
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Counted and logged before any fault is tried, so refused calls appear too.
  ++s.calls;
  if (s.log.size() < MAX_LOG) s.log.push_back(path.empty() ? call : std::string(call) + " " + path);
  // The flag stays set, so later calls fail as well; tested first, a crash's EIO wins over the
  // other faults.
  if (s.crashAt != 0 && s.calls >= s.crashAt) s.crashed = true;
  if (s.crashed) {
    *error = EIO;
    return false;
  }
  if (s.failAt != 0 && s.calls == s.failAt) {
    *error = s.failError;
    return false;
  }
  // The first match in the order added decides. The kind must be equal, the path need only contain
  // the part.
  for (const KindFault& f : s.kindFaults) {
    if (f.call == call && (f.pathPart.empty() || path.find(f.pathPart) != std::string::npos)) {
      *error = f.errorNumber;
      return false;
    }
  }
  return true;
}

std::string PathOf(int fd) {
  if (!g_recording.load(std::memory_order_acquire)) return std::string();
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.openPaths.find(fd);
  // Returns a copy, since another thread may erase the entry once the lock is gone.
  return it == s.openPaths.end() ? std::string() : it->second;
}

void NoteOpen(int fd, const char* path) {
  if (fd < 0 || !g_recording.load(std::memory_order_acquire)) return;
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.openPaths[fd] = path;
}

void NoteClosed(int fd) {
  if (!g_recording.load(std::memory_order_acquire)) return;
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.openPaths.erase(fd);
}

// Runs `act` when the seam admits the call, else fails it with its error
// and `failed` (-1, or a null pointer).
template <typename Result, typename Act>
Result Guarded(const char* call, const std::string& path, Act act, Result failed = Result(-1)) {
  int error = 0;
  if (!Admit(call, path, &error)) {
    errno = error;
    return failed;
  }
  // Here errno is whatever the real call leaves. Callers returning pointers pass nullptr as
  // `failed`, because the default would turn -1 into a non-null pointer.
  return act();
}

}  // namespace

int FsOpen(const char* path, int flags, mode_t mode) { return FsOpenAt(AT_FDCWD, path, flags, mode); }

int FsOpenAt(int folder, const char* path, int flags, mode_t mode) {
  int fd = Guarded<int>("open", path, [&] { return openat(folder, path, flags, mode); });
  NoteOpen(fd, path);
  return fd;
}

// The type is checked on the open descriptor, so the path cannot come to name another file between
// check and use. The seam sees several calls: open and status, then close when the file is turned
// down.
int FsOpenRegular(const char* path, int flags, mode_t mode) {
  const int fd = FsOpen(path, flags | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (FsStatusOfOpen(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  if (error == 0) return fd;
  FsClose(fd);
  // Restored after FsClose, which may have changed errno.
  errno = error;
  return -1;
}

int FsOpenUnique(char* pattern) {
  // The name is known only once the call made it: the log shows the pattern.
  int fd = Guarded<int>("open", pattern, [&] { return mkstemp(pattern); });
  // By now mkstemp has written the real name into `pattern`, so later calls on the descriptor are
  // logged under it.
  NoteOpen(fd, pattern);
  return fd;
}

// The gate covers the opening alone: what the C library then reads or writes through the stream is
// not counted.
std::FILE* FsOpenStream(const char* path, const char* mode) {
  return Guarded<std::FILE*>("open", path, [&] { return std::fopen(path, mode); }, nullptr);
}

std::FILE* FsReopenStream(const char* path, const char* mode, std::FILE* stream) {
  return Guarded<std::FILE*>("open", path != nullptr ? path : "", [&] { return std::freopen(path, mode, stream); },
                             nullptr);
}

std::FILE* FsTemporaryStream() {
  return Guarded<std::FILE*>("open", "", [&] { return std::tmpfile(); }, nullptr);
}

ssize_t FsRead(int fd, void* buffer, std::size_t n) {
  return Guarded<ssize_t>("read", PathOf(fd), [&] {
    ssize_t got;
    // The retry is inside the lambda, so a read broken off by signals still counts as one call.
    do got = read(fd, buffer, n);
    while (got < 0 && errno == EINTR);
    return got;
  });
}

// May write fewer than `n` bytes; the caller must go on with the rest.
ssize_t FsWrite(int fd, const void* buffer, std::size_t n) {
  return Guarded<ssize_t>("write", PathOf(fd), [&] {
    ssize_t put;
    do put = write(fd, buffer, n);
    while (put < 0 && errno == EINTR);
    return put;
  });
}

ssize_t FsReadAt(int fd, void* buffer, std::size_t n, off_t offset) {
  return Guarded<ssize_t>("read", PathOf(fd), [&] {
    ssize_t got;
    do got = pread(fd, buffer, n, offset);
    while (got < 0 && errno == EINTR);
    return got;
  });
}

ssize_t FsWriteAt(int fd, const void* buffer, std::size_t n, off_t offset) {
  return Guarded<ssize_t>("write", PathOf(fd), [&] {
    ssize_t put;
    do put = pwrite(fd, buffer, n, offset);
    while (put < 0 && errno == EINTR);
    return put;
  });
}

int FsTruncate(int fd, off_t size) {
  return Guarded<int>("truncate", PathOf(fd), [&] { return ftruncate(fd, size); });
}

off_t FsSeek(int fd, off_t offset, int whence) {
  return Guarded<off_t>("seek", PathOf(fd), [&] { return lseek(fd, offset, whence); });
}

int FsSync(int fd) { return Guarded<int>("sync", PathOf(fd), [&] { return fsync(fd); }); }

int FsClose(int fd) {
  std::string path = PathOf(fd);
  // The entry goes before the descriptor does: after close another thread may be given the same
  // number, and a late erase would drop its path.
  NoteClosed(fd);
  int error = 0;
  if (!Admit("close", path, &error)) {
    // The descriptor goes in any case; a crash loses nothing by closing it,
    // as the system would at the end of the process.
    close(fd);
    errno = error;
    return -1;
  }
  // Not repeated on EINTR: Linux has released the descriptor even then, and a second close could
  // hit another file.
  return close(fd);
}

int FsRename(const char* from, const char* to) { return FsRenameAt(AT_FDCWD, from, AT_FDCWD, to); }

int FsRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
  // Both names form one path, so a fault's path part can match either of them.
  return Guarded<int>("rename", std::string(from) + " " + to,
                      [&] { return renameat(fromFolder, from, toFolder, to); });
}

int FsLink(const char* from, const char* to) { return FsLinkAt(AT_FDCWD, from, to); }

int FsLinkAt(int folder, const char* from, const char* to) {
  // With flags 0 a symbolic link is itself linked, not its target; an existing `to` gives EEXIST.
  return Guarded<int>("link", std::string(from) + " " + to, [&] { return linkat(folder, from, folder, to, 0); });
}

int FsUnlink(const char* path) { return FsUnlinkAt(AT_FDCWD, path); }

int FsUnlinkAt(int folder, const char* path) {
  return Guarded<int>("remove", path, [&] { return unlinkat(folder, path, 0); });
}

int FsStatus(const char* path, struct stat* st, bool followLinks) {
  return FsStatusAt(AT_FDCWD, path, st, followLinks);
}

int FsStatusAt(int folder, const char* path, struct stat* st, bool followLinks) {
  return Guarded<int>("status", path,
                      [&] { return fstatat(folder, path, st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW); });
}

int FsStatusOfOpen(int fd, struct stat* st) {
  return Guarded<int>("status", PathOf(fd), [&] { return fstat(fd, st); });
}

int FsAccess(const char* path, int mode) {
  return Guarded<int>("access", path, [&] { return access(path, mode); });
}

ssize_t FsReadLink(const char* path, char* buffer, std::size_t size) {
  return Guarded<ssize_t>("readlink", path, [&] { return readlink(path, buffer, size); });
}

char* FsRealPath(const char* path, char* resolved) {
  return Guarded<char*>("realpath", path, [&] { return realpath(path, resolved); }, nullptr);
}

int FsChangeFolder(const char* path) {
  return Guarded<int>("chdir", path, [&] { return chdir(path); });
}

int FsSetMode(int fd, mode_t mode) {
  return Guarded<int>("mode", PathOf(fd), [&] { return fchmod(fd, mode); });
}

int FsLock(int fd) {
  // A lock held elsewhere gives EWOULDBLOCK at once. The lock belongs to the open file, so a
  // second open in this process conflicts too.
  return Guarded<int>("lock", PathOf(fd), [&] { return flock(fd, LOCK_EX | LOCK_NB); });
}

int FsLockAs(int fd, int how) {
  return Guarded<int>("lock", PathOf(fd), [&] {
    int result;
    do result = flock(fd, how);
    while (result != 0 && errno == EINTR);
    return result;
  });
}

int FsRemoveFolderAt(int folder, const char* path) {
  // Shares the kind "remove" with FsUnlinkAt, so one fault covers files and folders.
  return Guarded<int>("remove", path, [&] { return unlinkat(folder, path, AT_REMOVEDIR); });
}

int FsRemoveFolder(const char* path) { return FsRemoveFolderAt(AT_FDCWD, path); }

DIR* FsOpenFolder(const char* path) {
  DIR* list = Guarded<DIR*>("list", path, [&] { return opendir(path); }, nullptr);
  if (list != nullptr) NoteOpen(dirfd(list), path);
  return list;
}

// On success `fd` must be ended through FsEndList, not closed as well; on failure it is still the
// caller's to close.
DIR* FsListFolder(int fd) {
  return Guarded<DIR*>("list", PathOf(fd), [&] { return fdopendir(fd); }, nullptr);
}

void FsEndList(DIR* list) {
  // Taken first, as closedir releases the descriptor.
  const int fd = dirfd(list);
  std::string path = PathOf(fd);
  NoteClosed(fd);
  int error = 0;
  // The answer is dropped: the call is counted and may reach a crash point, but the list is closed
  // regardless.
  Admit("close", path, &error);
  closedir(list);
}

int FsFileSystemOf(int fd, struct statfs* fs) {
  return Guarded<int>("status", PathOf(fd), [&] { return fstatfs(fd, fs); });
}

int FsStartWatching() {
  // The watcher gets no path entry, and reading it with nothing pending fails with EAGAIN.
  return Guarded<int>("watch", std::string(), [&] { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); });
}

int FsWatchFolder(int watcher, int folder, std::uint32_t events) {
  // The open folder is named through the process's own descriptors, so that
  // the watch is on the folder that was opened, not on what a path names.
  char self[32];
  // Needs a real descriptor, not AT_FDCWD. The longest text is 14 characters plus 11 for an int
  // and the ending zero, 26 of the 32 bytes.
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", folder);
  return Guarded<int>("watch", PathOf(folder), [&] { return inotify_add_watch(watcher, self, events); });
}

int FsStopWatching(int watcher, int watch) {
  return Guarded<int>("watch", std::string(), [&] { return inotify_rm_watch(watcher, watch); });
}

int FsMakeFolder(const char* path, mode_t mode) { return FsMakeFolderAt(AT_FDCWD, path, mode); }

int FsMakeFolderAt(int folder, const char* path, mode_t mode) {
  return Guarded<int>("folder", path, [&] { return mkdirat(folder, path, mode); });
}

void FailFileCall(int call, int errorNumber) {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Counted from now, so 1 means the next call. There is one such slot: a later request replaces
  // an earlier one.
  s.failAt = s.calls + call;
  s.failError = errorNumber;
  g_recording.store(true, std::memory_order_release);
}

void FailFileCalls(const char* call, const char* pathPart, int errorNumber) {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.kindFaults.push_back({call, pathPart != nullptr ? pathPart : "", errorNumber});
  g_recording.store(true, std::memory_order_release);
}

void CrashAtFileCall(int call) {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.crashAt = s.calls + call;
  // Lets calls through again until the new point: after 3 calls, CrashAtFileCall(2) admits call 4
  // and refuses from call 5 on.
  s.crashed = false;
  g_recording.store(true, std::memory_order_release);
}

void ClearFileFaults() {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The open paths are kept, since files opened earlier may still be in use.
  s.calls = 0;
  s.failAt = 0;
  s.failError = 0;
  s.crashAt = 0;
  s.crashed = false;
  s.kindFaults.clear();
  s.log.clear();
  g_recording.store(true, std::memory_order_release);
}

int FileCallsMade() {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls;
}

bool FileCrashReached() {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Set by the call that reaches the point, not by CrashAtFileCall.
  return s.crashed;
}

std::vector<std::string> FileCallLog() {
  Seam& s = TheSeam();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.log;
}
