/*
 * Puts file calls over the Fs wrappers and reports failure as -1, NO_FILE or false. Functions
 * given a path pass it through Mapped and stop if it is refused. A handle is a plain descriptor;
 * where a data folder's meter follows it, reads, writes and seeks keep the meter's position in
 * step with the descriptor's, or set it to -1 once it is unknown. StatFile and ListFolder both
 * build their attribute words with AttributesOfMode.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/data_folders.h"
#include "platform/file_calls.h"
#include "platform/path_map.h"

namespace {

FileTransferObserver g_observer = nullptr;

bool Mapped(const char* path, std::string* out) {
  int error = MapPath(path, out);
  // MapPath returns its error code, so it is copied into errno, where callers look for it.
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace

FileHandle OpenFile(const char* path, FileOpenMode mode) {
  std::string mapped;
  if (!Mapped(path, &mapped)) return NO_FILE;
  int flags = O_CLOEXEC;
  switch (mode) {
    case FILE_OPEN_READ: flags |= O_RDONLY; break;
    case FILE_OPEN_CREATE: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case FILE_OPEN_READ_WRITE: flags |= O_RDWR; break;
    default: errno = EINVAL; return NO_FILE;
  }
  // Only ordinary files: a device, a pipe or a socket under a file's name
  // would hang the viewer or feed it without end.
  int fd = FsOpenRegular(mapped.c_str(), flags, 0644);
  return fd < 0 ? NO_FILE : fd;
}

std::int32_t ReadFile(FileHandle file, void* buffer, std::int32_t n) {
  if (n < 0 || (buffer == nullptr && n > 0)) {
    errno = EINVAL;
    return -1;
  }
  // Told once per request, however many system calls the loop then makes.
  if (g_observer != nullptr) g_observer(false, n);
  std::int32_t done = 0;
  auto* b = static_cast<char*>(buffer);
  const std::int64_t at = DataFilePosition(file);
  while (done < n) {
    ssize_t got = FsRead(file, b + done, static_cast<size_t>(n - done));
    if (got < 0) {
      // A failed read drops the count of bytes already read, so the position kept before the call
      // no longer holds.
      SetDataFilePosition(file, -1);
      return -1;
    }
    // End of file gives a short count: asked for 100 with 60 left, the loop reads 60, then 0, and
    // returns 60.
    if (got == 0) break;
    done += static_cast<std::int32_t>(got);
  }
  if (at >= 0) SetDataFilePosition(file, at + done);
  return done;
}

std::int32_t WriteFile(FileHandle file, const void* buffer, std::int32_t n) {
  if (n < 0 || (buffer == nullptr && n > 0)) {
    errno = EINVAL;
    return -1;
  }
  if (g_observer != nullptr) g_observer(true, n);
  // A file being written into a world's data folder grows only as far as
  // the folder's accounts have room.
  if (const int error = BookDataWrite(file, n); error != 0) {
    errno = error;
    return -1;
  }
  std::int32_t done = 0;
  const auto* b = static_cast<const char*>(buffer);
  while (done < n) {
    ssize_t put = FsWrite(file, b + done, static_cast<size_t>(n - done));
    if (put < 0) {
      // The booking moved the meter's position past all `n` bytes.
      SetDataFilePosition(file, -1);
      // A partial write counts as a result: if 60 of 100 bytes went out before the error, this
      // returns 60, so callers must compare the result with `n`.
      return done > 0 ? done : -1;
    }
    done += static_cast<std::int32_t>(put);
  }
  return done;
}

std::int64_t SeekFile(FileHandle file, std::int64_t offset, FileSeekOrigin origin) {
  // A file written into a data folder has its position and size kept by its
  // meter: asking for them, or going where it already is, asks the system
  // nothing.
  if (const std::int64_t now = DataFilePosition(file); now >= 0 && offset == 0) {
    if (origin == FILE_SEEK_CURRENT) return now;
    // With position and size both 500, a seek to the end returns 500 at once; with size 800 it
    // goes on to FsSeek.
    if (origin == FILE_SEEK_END && now == DataFileSize(file)) return now;
  }
  int whence = origin == FILE_SEEK_SET ? SEEK_SET : origin == FILE_SEEK_CURRENT ? SEEK_CUR : SEEK_END;
  off_t at = FsSeek(file, static_cast<off_t>(offset), whence);
  SetDataFilePosition(file, at < 0 ? -1 : static_cast<std::int64_t>(at));
  return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

int CloseFile(FileHandle file) { return FsClose(file) == 0 ? 0 : -1; }

int RenameFile(const char* from, const char* to) {
  std::string a, b;
  if (!Mapped(from, &a) || !Mapped(to, &b)) return -1;
  return FsRename(a.c_str(), b.c_str()) == 0 ? 0 : -1;
}

int RemoveFile(const char* path) {
  std::string mapped;
  if (!Mapped(path, &mapped)) return -1;
  return FsUnlink(mapped.c_str()) == 0 ? 0 : -1;
}

int CreateFolder(const char* path) {
  std::string mapped;
  if (!Mapped(path, &mapped)) return -1;
  if (FsMakeFolder(mapped.c_str(), 0755) == 0) return 0;
  struct stat st;
  // EEXIST also comes up when a file has the name, so only a folder, or a link to one, counts as
  // success.
  if (errno == EEXIST && FsStatus(mapped.c_str(), &st, true) == 0 && S_ISDIR(st.st_mode)) return 0;
  return -1;
}

std::uint32_t AttributesOfMode(const char* name, unsigned mode, bool writable) {
  std::uint32_t a = 0;
  if (S_ISDIR(mode)) {
    a |= FILE_ATTRIBUTE_FOLDER_BIT;
  } else if (S_ISREG(mode)) {
    a |= FILE_ATTRIBUTE_ARCHIVE_BIT;
  } else {
    a |= FILE_ATTRIBUTE_SYSTEM_BIT;
  }
  if (!writable) a |= FILE_ATTRIBUTE_READONLY_BIT;
  // The bits add up: a regular file ".cfg" without write permission gives 0x20 + 0x01 + 0x02 =
  // 0x23.
  if (name != nullptr && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN_BIT;
  return a;
}

int StatFile(const char* path, FileStatus* status) {
  std::string mapped;
  if (!Mapped(path, &mapped)) return -1;
  struct stat st;
  if (FsStatus(mapped.c_str(), &st, true) != 0) return -1;
  if (status != nullptr) {
    std::size_t slash = mapped.find_last_of('/');
    // For "/data/a/.cfg" the last slash is at 7, so the name starts at 8; without a slash the
    // whole path is the name.
    const char* name = mapped.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    status->size = static_cast<std::int64_t>(st.st_size);
    status->attributes = AttributesOfMode(name, st.st_mode, (st.st_mode & S_IWUSR) != 0);
  }
  return 0;
}

std::int64_t FreeBytesAt(const char* folder) {
  std::string mapped;
  if (!Mapped(folder, &mapped)) return -1;
  struct statvfs fs;
  if (statvfs(mapped.c_str(), &fs) != 0) return -1;
  const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  // Clamped, because a larger unsigned count would turn negative in the signed result and look
  // like a failure.
  return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(bytes);
}

bool SameFile(const char* a, const char* b) {
  std::string first;
  std::string second;
  if (!Mapped(a, &first) || !Mapped(b, &second)) return false;
  struct stat sa;
  struct stat sb;
  // False also covers a path that cannot be examined, so it does not prove that two files differ.
  if (FsStatus(first.c_str(), &sa, true) != 0 || FsStatus(second.c_str(), &sb, true) != 0) return false;
  // Inode numbers are unique only within one file system, so the device must match too.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int ListFolder(const char* folder, FolderVisitor visit, void* context) {
  std::string mapped;
  if (!Mapped(folder, &mapped)) return -1;
  DIR* dir = FsOpenFolder(mapped.c_str());
  if (dir == nullptr) return -1;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = mapped + "/" + name;
    struct stat st;
    // An entry that cannot be examined, such as a link to nothing or a file just removed, is
    // skipped without failing the listing.
    if (FsStatus(full.c_str(), &st, true) != 0) continue;
    // The name lives only for this call, so a visitor that keeps it must copy it.
    visit(name.c_str(), AttributesOfMode(name.c_str(), st.st_mode, (st.st_mode & S_IWUSR) != 0),
          context);
  }
  FsEndList(dir);
  return 0;
}

void SetFileTransferObserver(FileTransferObserver observer) { g_observer = observer; }
