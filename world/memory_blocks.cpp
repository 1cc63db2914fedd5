#include "world/memory_blocks.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "world/timer_pause.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"
#include "platform/low_arena.h"

namespace {

// Moves inside a bank go in steps of this many bytes.
constexpr std::int32_t kMoveStep = 32000;

}  // namespace

std::int32_t RoundedAllocationSize(std::int32_t n) {
  auto un = static_cast<std::uint32_t>(n);
  std::uint32_t rounded = (un & ~std::uint32_t{255}) + 256;
  if (un >= 0x7FFFFF00u || rounded > 0x7FFFFFFFu) return -1;
  return static_cast<std::int32_t>(rounded);
}

void* AllocateMemory(std::int32_t n) {
  errno = 0;
  std::int32_t size = RoundedAllocationSize(n);
  if (size < 0) return nullptr;
  return LowArenaAllocate(static_cast<std::size_t>(size));
}

void* ReallocateMemory(void* block, std::int32_t n) {
  std::int32_t size = RoundedAllocationSize(n);
  if (size < 0) return block;
  if (block == nullptr) return LowArenaAllocate(static_cast<std::size_t>(size));
  return LowArenaReallocate(block, static_cast<std::size_t>(size));
}

int FreeMemory(void* block) {
  // The arena keeps its bookkeeping outside the blocks, so no heap walk is
  // needed after a free to catch damage done by a block's user.
  LowArenaFree(block);
  return 0;
}

std::int16_t ReplaceBytes(std::uint8_t* at, std::int32_t new_length, std::int32_t old_length,
                          std::uint8_t* limit, const std::uint8_t* source,
                          std::int32_t tail_length) {
  if (new_length < 0 || old_length < 0 || tail_length < 0 || limit < at) return -1;
  const std::int64_t room = limit - at;
  if (new_length == old_length) {
    if (source != nullptr && new_length > 0) std::memmove(at, source, static_cast<size_t>(new_length));
    return 0;
  }
  if (new_length > old_length) {
    const std::int64_t grow = new_length - old_length;
    if (std::int64_t{tail_length} + 8 > room - grow) return -1;
    // Move [at, limit - grow) up by `grow`, from its end downwards.
    std::int64_t remaining = room - grow;
    while (remaining > 0) {
      std::int64_t step = remaining < kMoveStep ? remaining : kMoveStep;
      remaining -= step;
      std::memmove(at + remaining + grow, at + remaining, static_cast<size_t>(step));
    }
  } else {
    const std::int64_t shrink = old_length - new_length;
    // Move [at + shrink, limit) down to at, from its start upwards.
    std::int64_t done = 0;
    const std::int64_t total = room - shrink;
    while (done < total) {
      std::int64_t step = total - done < kMoveStep ? total - done : kMoveStep;
      std::memmove(at + done, at + shrink + done, static_cast<size_t>(step));
      done += step;
    }
  }
  if (source != nullptr && source >= at && source < limit) {
    source += new_length - old_length;
  }
  if (source != nullptr && new_length > 0) std::memmove(at, source, static_cast<size_t>(new_length));
  return 0;
}

namespace {

// The size of the piece that starts `done` bytes into a transfer of n.
std::int32_t PieceSize(std::int32_t n, std::int32_t done) {
  std::int32_t rest = n - done;
  return rest > FILE_PIECE_SIZE ? FILE_PIECE_SIZE : rest;
}

// Opens a file with the timer driver paused; when the open fails the driver
// is resumed at once, otherwise the caller resumes it after closing.
FileHandle OpenPaused(const char* path, FileOpenMode mode) {
  FileOperations.pauseTimer();
  FileHandle file = OpenFile(path, mode);
  if (file == NO_FILE) FileOperations.resumeTimer();
  return file;
}

}  // namespace

std::int32_t ReadWholeFile(const char* path, void* buffer, std::int32_t n) {
  if (n < 0 || (buffer == nullptr && n > 0)) return -1;
  FileHandle file = OpenPaused(path, FILE_OPEN_READ);
  if (file == NO_FILE) return -1;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int32_t total = 0;
  bool failed = false;
  // Every piece is asked for, also after a short one, so the count is the
  // sum of what each piece delivered.
  for (std::int32_t offset = 0; offset < n; offset += FILE_PIECE_SIZE) {
    std::int32_t piece = PieceSize(n, offset);
    if (piece > n - total) piece = n - total;  // never past the caller's n bytes
    std::int32_t got = ReadFile(file, bytes + total, piece);
    if (got < 0) {
      failed = true;
      break;
    }
    total += got;
  }
  if (CloseFile(file) != 0) failed = true;
  FileOperations.resumeTimer();
  return failed ? -1 : total;
}

std::int32_t WriteWholeFile(const char* path, const void* buffer, std::int32_t n) {
  if (n < 0 || (buffer == nullptr && n > 0)) return -1;
  std::string mapped;
  if (int error = MapPath(path, &mapped); error != 0) {
    errno = error;
    return -1;
  }
  // Never in place: the old file stays whole until the new one is complete
  // and on the disk, whatever stops the write.
  FileOperations.pauseTimer();
  FileReplacement file;
  bool ok = BeginFileReplacement(mapped.c_str(), nullptr, nullptr, nullptr, &file) == 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::int32_t offset = 0; ok && offset < n; offset += FILE_PIECE_SIZE) {
    const std::int32_t piece = PieceSize(n, offset);
    ok = WriteFile(file.handle, bytes + offset, piece) == piece;
  }
  if (ok) {
    ok = CommitFileReplacement(&file) == 0;
  } else {
    AbandonFileReplacement(&file);
  }
  const int error = errno;
  FileOperations.resumeTimer();
  errno = error;
  return ok ? n : -1;
}

std::int32_t GetFileSize(const char* path) {
  FileHandle file = OpenPaused(path, FILE_OPEN_READ);
  if (file == NO_FILE) return -1;
  std::int64_t end = SeekFile(file, 0, FILE_SEEK_END);
  const bool closed = CloseFile(file) == 0;
  FileOperations.resumeTimer();
  if (!closed || end < 0 || end > 0x7FFFFFFF) return -1;
  return static_cast<std::int32_t>(end);
}
