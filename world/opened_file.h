// An open file that is closed when its guard goes, for the many ways out of
// a file operation.
#pragma once

#include "platform/file_io.h"

struct OpenedFile {
  FileHandle handle = NO_FILE;

  OpenedFile() = default;
  explicit OpenedFile(FileHandle h) : handle(h) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() { Close(); }

  bool IsOpen() const { return handle != NO_FILE; }
  // Closes now; false when the close reported an error (data that never
  // reached the disk).
  bool Close() {
    if (handle == NO_FILE) return true;
    FileHandle h = handle;
    handle = NO_FILE;
    return CloseFile(h) == 0;
  }
};
