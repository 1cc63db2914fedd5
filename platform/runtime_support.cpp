/*
 * Provides temporary names, streams, removal and renaming on top of the platform's file calls.
 */
#include "platform/runtime_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_calls.h"

// Needs room for 15 bytes, the NUL included. The file made to claim the name is closed but not
// removed here.
bool CreateTemporaryFileName(char* buffer, std::size_t size) {
  static const char kPattern[] = "/tmp/orvXXXXXX";
  if (buffer == nullptr || size < sizeof kPattern) return false;
  std::memcpy(buffer, kPattern, sizeof kPattern);
  int fd = FsOpenUnique(buffer);
  if (fd < 0) return false;
  FsClose(fd);
  return true;
}

std::FILE* RuntimeOpenStream(const char* path, const char* mode) { return FsOpenStream(path, mode); }

std::FILE* RuntimeReopenStream(const char* path, const char* mode, std::FILE* stream) {
  return FsReopenStream(path, mode, stream);
}

std::FILE* RuntimeTemporaryStream() { return FsTemporaryStream(); }

int RuntimeRemove(const char* path) {
  if (FsUnlink(path) == 0) return 0;
  // Only a name that turns out to be a folder gets the second try.
  return errno == EISDIR && FsRemoveFolder(path) == 0 ? 0 : -1;
}

// The arguments swap places here.
int RuntimeRenameNewFirst(const char* newName, const char* oldName) { return FsRename(oldName, newName); }
