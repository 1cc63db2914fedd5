// Stand-in for the part file store until it lands: loose files only.
#include "world/part_store.h"

#include "platform/file_io.h"
#include "world/part_format.h"

namespace {

// With a null `into`, only the header is read, into a local buffer; otherwise the whole file goes
// into `into` and its header is checked there. The check comes after the read, so a part it
// rejects has already overwritten the caller's buffer.
std::int32_t ReadHead(const char* path, const char* tag, std::uint8_t report, void* into,
                      std::int32_t capacity) {
  FileStatus status{};
  if (path == nullptr || StatFile(path, &status) != 0) {
    ReportPartError(path, tag, PART_ERROR_NOT_FOUND, report);
    return -1;
  }
  // The upper bound keeps the cast to a 32-bit size exact, and the lower one guarantees a whole
  // header to check.
  if (status.size < static_cast<std::int64_t>(PART_HEADER_SIZE) || status.size > 0x7FFFFFFF) {
    ReportPartError(path, tag, PART_ERROR_INVALID, report);
    return -1;
  }
  const auto size = static_cast<std::int32_t>(status.size);
  if (into != nullptr && size > capacity) {
    ReportPartError(path, tag, PART_ERROR_TOO_LARGE, report);
    return -1;
  }
  std::uint8_t header[PART_HEADER_SIZE];
  auto* target = into != nullptr ? static_cast<std::uint8_t*>(into) : header;
  const std::int32_t want = into != nullptr ? size : static_cast<std::int32_t>(PART_HEADER_SIZE);
  FileHandle file = OpenFile(path, FILE_OPEN_READ);
  if (file == NO_FILE) {
    ReportPartError(path, tag, PART_ERROR_READ_WRITE, report);
    return -1;
  }
  std::int32_t done = 0;
  // A read may return fewer bytes than asked for, so reading goes on until `want` is reached. Zero
  // or a negative result ends the loop, and the short total is then reported.
  while (done < want) {
    const std::int32_t n = ReadFile(file, target + done, want - done);
    if (n <= 0) break;
    done += n;
  }
  CloseFile(file);
  if (done != want) {
    ReportPartError(path, tag, PART_ERROR_READ_WRITE, report);
    return -1;
  }
  if (CheckPartHeader(path, target, tag, report) != 0) return -1;
  return size;
}

}  // namespace

std::int32_t GetPartSize(const char* path, const char* tag, std::uint8_t report) {
  return ReadHead(path, tag, report, nullptr, 0);
}

std::int32_t LoadPart(const char* path, void* buffer, std::int32_t capacity, const char* tag,
                      std::uint8_t report) {
  return ReadHead(path, tag, report, buffer, capacity);
}
