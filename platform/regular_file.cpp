/*
 * Opens regular files for reading and copies them in pieces, under a byte limit, into a
 * replacement the caller supplies.
 */
#include "platform/regular_file.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "platform/file_calls.h"

FileHandle OpenRegularFile(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return NO_FILE;
  }
  const int fd = FsOpenRegular(path, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? NO_FILE : fd;
}

std::int64_t RegularFileSize(FileHandle file) {
  struct stat st {};
  if (FsStatusOfOpen(file, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

int CopyRegularFile(FileHandle file, FileReplacement* replacement, std::int64_t limit) {
  // Starts over from the beginning, wherever earlier reads left the file.
  if (FsSeek(file, 0, SEEK_SET) != 0) return -1;
  std::vector<char> piece(65536);
  std::int64_t copied = 0;
  for (;;) {
    const ssize_t got = FsRead(file, piece.data(), piece.size());
    if (got < 0) return -1;
    if (got == 0) return 0;
    // A file that grows while it is copied is held to the limit all the same.
    if (got > limit - copied) {
      // Checked before the write: with a limit of 100000 and 65536 bytes copied, a piece over
      // 34464 bytes fails unwritten.
      errno = EFBIG;
      return -1;
    }
    if (WriteReplacement(replacement, piece.data(), static_cast<std::size_t>(got)) != 0) return -1;
    copied += got;
  }
}

void CloseRegularFile(FileHandle file) {
  if (file != NO_FILE) FsClose(file);
}
