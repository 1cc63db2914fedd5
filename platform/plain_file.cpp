/*
 * Wraps Linux file descriptors in small heap handles. A path first has its separators translated,
 * then an open call yields a handle or null. Reads, writes and seeks on one handle share the
 * descriptor's single position. Closing frees the handle, so it must come last and happen once;
 * the other calls on a handle need a non-null one.
 */
#include "platform/plain_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct PlainFile {
  int fd;
};

namespace {

// The world store writes Windows-style paths; the separators become ours.
std::string NativePath(const char* path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

// Takes over the descriptor; a negative one becomes null, so the callers can pass the result of
// open straight in.
PlainFile* Wrap(int fd) {
  if (fd < 0) return nullptr;
  return new PlainFile{fd};
}

}  // namespace

PlainFile* OpenPlainFileForReading(const char* path) {
  return Wrap(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
}

PlainFile* CreatePlainFile(const char* path) {
  return Wrap(::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

PlainFile* CreateUniquePlainFile(const char* folder, const char* prefix, char* path_out,
                                 std::size_t capacity) {
  // The count runs on across calls, so a later call starts at a fresh number. With prefix "W",
  // process 1234567 and count 0 the name is "W34567000.TMP".
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%05u%03u.TMP", prefix,
                  static_cast<unsigned>(::getpid()) % 100000u, (serial++) % 1000u);
    std::string full = std::string(folder) + name;
    // Checked before the open, so no file is created whose name could not be handed back.
    if (full.size() + 1 > capacity) return nullptr;
    int fd = ::open(NativePath(full.c_str()).c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      std::memcpy(path_out, full.c_str(), full.size() + 1);
      return Wrap(fd);
    }
    // Only a taken name is worth another number; other errors would simply repeat.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

std::int64_t ReadPlainFile(PlainFile* file, void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // One read may deliver less than asked, so it goes on until the buffer is full or a read returns
  // 0.
  while (done < size) {
    ssize_t n = ::read(file->fd, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool WritePlainFile(PlainFile* file, const void* buffer, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(file->fd, in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SeekPlainFile(PlainFile* file, std::int64_t position) {
  return position >= 0 && ::lseek(file->fd, position, SEEK_SET) == position;
}

std::int64_t PlainFilePosition(PlainFile* file) { return ::lseek(file->fd, 0, SEEK_CUR); }

std::int64_t PlainFileSize(PlainFile* file) {
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return -1;
  return st.st_size;
}

bool ClosePlainFile(PlainFile* file) {
  if (file == nullptr) return true;
  int rc = ::close(file->fd);
  // The handle goes even when close failed, so the caller must not close it again.
  delete file;
  return rc == 0;
}

bool RemovePlainFile(const char* path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool RenamePlainFile(const char* from, const char* to) {
  return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool PlainFileExists(const char* path) {
  return ::access(NativePath(path).c_str(), R_OK) == 0;
}

bool PlainFileIsReadOnly(const char* path) {
  std::string native = NativePath(path);
  // The first test keeps a missing file from counting as read-only, since the write test fails for
  // it too.
  return ::access(native.c_str(), F_OK) == 0 && ::access(native.c_str(), W_OK) != 0;
}
