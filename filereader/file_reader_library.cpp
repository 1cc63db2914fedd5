// ORVREAD: the file-reader library. The viewer loads it on demand to fetch
// files that lie outside a world container (pictures, binary blocks, worlds
// named by a plain path): it opens a file by name, copies it to a named file
// and closes it. It converts no picture formats, so its palette loader
// declines every file and the viewer reads palette parts itself.
//
// Its memory is the viewer's, through the client layer.
#include <cstdint>

#include "libclient/client_layer.h"
#include "platform/regular_file.h"
#include "platform/world_files.h"

namespace {

constexpr char kApplicationName[] = "ORVREAD";
constexpr char kApplicationDescription[] = "ORVREAD fetches files for the viewer.";

// The copy mode the viewer asks for: create the destination or replace it.
constexpr std::int32_t kCreateOrReplace = 3;

FileHandle g_open_file = NO_FILE;

// Slot 414: the size of the open file, -1 when none is open.
std::int32_t FileReaderSize() {
  if (g_open_file == NO_FILE) return -1;
  const std::int64_t size = RegularFileSize(g_open_file);
  return size < 0 || size > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(size);
}

// Slot 415.
std::int32_t FileReaderClose() {
  CloseRegularFile(g_open_file);
  g_open_file = NO_FILE;
  return 0;
}

// Slot 416: 0 when the file is open for reading, -1 otherwise. One file is
// open at a time; opening another closes the first. Only an ordinary file
// opens, and the open never waits: a device or a pipe under the name is
// refused at once.
std::int32_t FileReaderOpen(const char* path) {
  FileReaderClose();
  g_open_file = OpenRegularFile(path);
  return g_open_file != NO_FILE ? 0 : -1;
}

// Slot 417: copies the whole open file into `destination`. 0, or -1 when no
// file is open, the mode is not create-or-replace, a transfer fails or the
// file holds more than any world's file does. The copy goes to a new file
// beside the destination, which replaces it only once it is complete and on
// the disk: a failed fetch leaves the destination as it was and nothing
// beside it.
std::int32_t FileReaderFetch(const char* destination, std::int32_t mode) {
  if (g_open_file == NO_FILE || destination == nullptr || mode != kCreateOrReplace) return -1;
  const std::int64_t size = RegularFileSize(g_open_file);
  if (size < 0 || size > WORLD_FILE_BYTES_LIMIT) return -1;
  FileReplacement out;
  if (BeginFileReplacement(destination, nullptr, nullptr, nullptr, &out) != 0) return -1;
  if (CopyRegularFile(g_open_file, &out, WORLD_FILE_BYTES_LIMIT) != 0) {
    AbandonFileReplacement(&out);
    return -1;
  }
  return CommitFileReplacement(&out) == 0 ? 0 : -1;
}

// Slot 418: no picture formats are converted here.
std::int32_t FileReaderLoadPalette(const char*) { return -1; }

template <typename Function>
void* Slot(Function* function) {
  return reinterpret_cast<void*>(function);
}

void FillServiceSlots() {
  ServiceRecord* record = LiveServiceRecord();
  record->slot[ServiceSlot::FileReaderService0] = Slot(&FileReaderSize);
  record->slot[ServiceSlot::FileReaderClose] = Slot(&FileReaderClose);
  record->slot[ServiceSlot::FileReaderOpen] = Slot(&FileReaderOpen);
  record->slot[ServiceSlot::FileReaderFetch] = Slot(&FileReaderFetch);
  record->slot[ServiceSlot::FileReaderLoadPalette] = Slot(&FileReaderLoadPalette);
}

std::int32_t FileReaderHandler(std::int32_t command, std::intptr_t) {
  if (command == FILE_READER_REFRESH_COMMAND) FillServiceSlots();
  return 0;
}

}  // namespace

std::int16_t LibraryInit() {
  ApplicationRecord record{};
  if (!MakeApplicationRecord(kApplicationName, kApplicationDescription, &FileReaderHandler, &record) ||
      RegisterApplication(&record) != 0)
    return -1;
  FillServiceSlots();
  return 0;
}

std::int16_t LibraryExit() { return static_cast<std::int16_t>(FileReaderClose()); }
