/*
 * Maps the path and creates the file in one exclusive open, so nothing can take the name between a
 * check and the creation.
 */
#include "platform/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_calls.h"
#include "platform/path_map.h"

FileHandle CreateNewFile(const char* path) {
  std::string mapped;
  int error = MapPath(path, &mapped);
  if (error != 0) {
    errno = error;
    return NO_FILE;
  }
  int fd = FsOpen(mapped.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fd < 0 ? NO_FILE : fd;
}
