// The one place where the platform layer calls the file system.
//
// Each function is the Linux call of the same meaning (same arguments, -1
// with errno on failure), passed through the test seam of
// platform/file_faults.h first. Only platform/ includes this header.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

int FsOpen(const char* path, int flags, mode_t mode = 0);
// The calls relative to the open folder `folder` (AT_FDCWD: as the plain
// calls), for code that must not follow a link between a folder it checked
// and the file it then changes.
int FsOpenAt(int folder, const char* path, int flags, mode_t mode = 0);
// FsOpen of an ordinary file only: the open never waits (a pipe without a
// writer, a device), and anything but a regular file is closed again with
// EISDIR for a folder, EINVAL for the rest (devices, pipes, sockets).
int FsOpenRegular(const char* path, int flags, mode_t mode = 0);
// mkstemp: a new file named after `pattern` (ending in XXXXXX, which the
// call replaces), open for reading and writing.
int FsOpenUnique(char* pattern);
// fopen, for the text the system itself keeps of the process (/proc).
std::FILE* FsOpenStream(const char* path, const char* mode);
// freopen (`path` null: the stream's mode changed, no file opened), and
// tmpfile: the C library's streams a loaded library asks for.
std::FILE* FsReopenStream(const char* path, const char* mode, std::FILE* stream);
std::FILE* FsTemporaryStream();
ssize_t FsRead(int fd, void* buffer, std::size_t n);
ssize_t FsWrite(int fd, const void* buffer, std::size_t n);
// pread and pwrite: at `offset`, the file's position left as it is.
ssize_t FsReadAt(int fd, void* buffer, std::size_t n, off_t offset);
ssize_t FsWriteAt(int fd, const void* buffer, std::size_t n, off_t offset);
// ftruncate.
int FsTruncate(int fd, off_t size);
off_t FsSeek(int fd, off_t offset, int whence);
int FsSync(int fd);
// Closes `fd` in every case (also after a crash in the seam, so that no
// descriptor leaks); -1 when the close reported an error.
int FsClose(int fd);
int FsRename(const char* from, const char* to);
int FsRenameAt(int fromFolder, const char* from, int toFolder, const char* to);
int FsLink(const char* from, const char* to);
int FsLinkAt(int folder, const char* from, const char* to);
int FsUnlink(const char* path);
int FsUnlinkAt(int folder, const char* path);
// stat, or lstat when `followLinks` is false.
int FsStatus(const char* path, struct stat* st, bool followLinks);
int FsStatusAt(int folder, const char* path, struct stat* st, bool followLinks);
int FsStatusOfOpen(int fd, struct stat* st);
// access: whether the user may read, write or run (`mode`) the file.
int FsAccess(const char* path, int mode);
// readlink: the link's text, not ended by a zero byte.
ssize_t FsReadLink(const char* path, char* buffer, std::size_t size);
// realpath into `resolved` (PATH_MAX bytes).
char* FsRealPath(const char* path, char* resolved);
// chdir.
int FsChangeFolder(const char* path);
int FsSetMode(int fd, mode_t mode);
// An exclusive advisory lock, without waiting.
int FsLock(int fd);
// flock with `how` (LOCK_EX, LOCK_SH, LOCK_UN, with LOCK_NB or not); a wait
// that a signal breaks off is taken up again.
int FsLockAs(int fd, int how);
int FsMakeFolder(const char* path, mode_t mode);
int FsMakeFolderAt(int folder, const char* path, mode_t mode);
// unlinkat with AT_REMOVEDIR: an empty folder.
int FsRemoveFolderAt(int folder, const char* path);
int FsRemoveFolder(const char* path);
// fdopendir of the open folder `fd` (which the stream then owns), and
// closedir: the names it holds are read with readdir.
DIR* FsListFolder(int fd);
// opendir: the folder `path` opened to be listed, ended with FsEndList.
DIR* FsOpenFolder(const char* path);
void FsEndList(DIR* list);
// fstatfs: the file system the open file `fd` lies on.
int FsFileSystemOf(int fd, struct statfs* fs);
// inotify_init1, not blocking and not handed to programs the viewer starts:
// a watcher, whose descriptor FsRead reads what changed in the folders it
// watches (and FsClose ends).
int FsStartWatching();
// inotify_add_watch of the folder open as `folder` (the folder itself,
// whatever its path leads to by now) for the changes `events`: a watch.
int FsWatchFolder(int watcher, int folder, std::uint32_t events);
// inotify_rm_watch.
int FsStopWatching(int watcher, int watch);
