// Stand-ins for the services of part_store_pending.h until they arrive.
#include "world/part_store_pending.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/driver_control.h"
#include "platform/new_file.h"

namespace {
constexpr std::int32_t PIECE = 65000;
}

std::int32_t ReadWholeFile(const char* path, void* buffer, std::int32_t n) {
  PauseTimerDriver();
  FileHandle f = OpenFile(path, FILE_OPEN_READ);
  if (f == NO_FILE) {
    ResumeTimerDriver();
    return -1;
  }
  std::int32_t total = 0;
  bool failed = false;
  auto* b = static_cast<std::uint8_t*>(buffer);
  while (total < n) {
    std::int32_t piece = n - total < PIECE ? n - total : PIECE;
    std::int32_t got = ReadFile(f, b + total, piece);
    if (got < 0) failed = true;
    if (got <= 0) break;
    total += got;
  }
  if (CloseFile(f) != 0) failed = true;
  ResumeTimerDriver();
  return failed ? -1 : total;
}

std::int32_t WriteWholeFile(const char* path, const void* buffer, std::int32_t n) {
  PauseTimerDriver();
  FileHandle f = OpenFile(path, FILE_OPEN_CREATE);
  if (f == NO_FILE) {
    ResumeTimerDriver();
    return -1;
  }
  std::int32_t total = 0;
  const auto* b = static_cast<const std::uint8_t*>(buffer);
  while (total < n) {
    std::int32_t piece = n - total < PIECE ? n - total : PIECE;
    if (WriteFile(f, b + total, piece) != piece) break;
    total += piece;
  }
  bool closed = CloseFile(f) == 0;
  ResumeTimerDriver();
  return closed && total == n ? n : -1;
}

std::int32_t GetFileSize(const char* path) {
  FileStatus st;
  if (StatFile(path, &st) != 0 || st.size > INT32_MAX) return -1;
  return std::int32_t(st.size);
}

FileHandle CreateTemporaryFile(const char* stem, char* out, std::size_t size) {
  static unsigned serial = 0;
  const char* base = std::getenv("TMPDIR");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(out, size, "%s/%.3s%05u.TMP", base ? base : "/tmp", stem,
                  (unsigned(std::rand()) + serial++) % 100000u);
    FileHandle f = CreateNewFile(out);
    if (f != NO_FILE) return f;
  }
  return NO_FILE;
}

std::uint32_t GetProfileString(const char*, const char*, const char* fallback, char* out,
                               std::uint32_t size, const char*) {
  std::snprintf(out, size, "%s", fallback ? fallback : "");
  return std::uint32_t(std::strlen(out));
}

void StopAllSounds() {}
