#include "platform/runtime_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_calls.h"

bool CreateTemporaryFileName(char* buffer, std::size_t size) {
  static const char kPattern[] = "/tmp/orvXXXXXX";
  if (buffer == nullptr || size < sizeof kPattern) return false;
  std::memcpy(buffer, kPattern, sizeof kPattern);
  int fd = FsOpenUnique(buffer);
  if (fd < 0) return false;
  FsClose(fd);
  return true;
}
