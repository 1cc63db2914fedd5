/*
 * Turns a folder access check into an errno value.
 */
#include "platform/folder_write.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"

int FolderWriteError(const std::string& folder) {
  if (folder.empty()) return ENOENT;
  // Creating an entry needs search permission besides write.
  if (FsAccess(folder.c_str(), W_OK | X_OK) == 0) return 0;
  return errno != 0 ? errno : EACCES;
}
