#include "platform/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "platform/file_calls.h"
#include "platform/path_map.h"

namespace {

std::mutex g_mutex;
std::string g_folder;
bool g_tried = false;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Callers hold g_mutex: the random device is not safe to share between threads.
std::string RandomText(std::size_t n) {
  static std::random_device device;
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(kAlphabet[device() % (sizeof kAlphabet - 1)]);
  return s;
}

void RemoveFolderAtExit() {
  // Only an empty folder goes: files a caller still owns are left alone.
  if (!g_folder.empty()) FsRemoveFolder(g_folder.c_str());
}

bool MakeFolder() {
  const char* base = std::getenv("TMPDIR");
  // A temporary library's path goes into the 80-byte name field of its
  // library slot, so the folder stays short enough for that.
  constexpr std::size_t kShortPath = 79;
  if (base == nullptr || base[0] != '/' || std::strlen(base) > kShortPath - 32) base = "/tmp";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string folder = std::string(base) + "/ORVANE-" + RandomText(8);
    if (FsMakeFolder(folder.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat st;
    if (FsStatus(folder.c_str(), &st, false) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
      return false;
    }
    g_folder = folder;
    std::atexit(RemoveFolderAtExit);
    return true;
  }
  return false;
}

}  // namespace

const char* TemporaryFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_tried) {
    g_tried = true;
    MakeFolder();
  }
  return g_folder.empty() ? nullptr : g_folder.c_str();
}

namespace {

// A new file `stem` + 5 random characters + "." + `extension` in the private
// folder. The extension keeps only its letters and digits (at most eight):
// it may come from outside, and never makes the name leave the folder; with
// none left it is "TMP".
FileHandle CreateNamed(const char* stem, const char* extension, char* out, std::size_t size) {
  const char* folder = TemporaryFolder();
  if (folder == nullptr || out == nullptr) return NO_FILE;
  std::string prefix;
  for (int i = 0; stem != nullptr && stem[i] != 0 && i < 3; ++i) {
    char c = stem[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') prefix.push_back(c);
  }
  std::string ending;
  for (const char* c = extension; c != nullptr && *c != 0 && ending.size() < 8; ++c) {
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) ending.push_back(*c);
  }
  ending.insert(0, ending.empty() ? ".TMP" : ".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string random;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      random = RandomText(5);
    }
    std::string path = std::string(folder) + "/" + prefix + random + ending;
    if (path.size() + 1 > size) {
      errno = ENAMETOOLONG;
      return NO_FILE;
    }
    int fd = FsOpen(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return NO_FILE;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return fd;
  }
  errno = EEXIST;
  return NO_FILE;
}

}  // namespace

FileHandle CreateTemporaryFile(const char* stem, char* out, std::size_t size) {
  return CreateNamed(stem, "TMP", out, size);
}

std::FILE* CreateTemporaryStream(const char* stem, const char* extension, char* out, std::size_t size) {
  const FileHandle handle = CreateNamed(stem, extension, out, size);
  if (handle == NO_FILE) return nullptr;
  std::FILE* file = fdopen(handle, "wb");
  if (file == nullptr) {
    FsClose(handle);
    FsUnlink(out);
  }
  return file;
}

bool CreateTemporarySubfolder(char* out, std::size_t size) {
  const char* folder = TemporaryFolder();
  if (folder == nullptr || out == nullptr) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string random;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      random = RandomText(5);
    }
    std::string path = std::string(folder) + "/" + random;
    if (path.size() + 1 > size) return false;
    if (FsMakeFolder(path.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
  }
  return false;
}

void RemoveTemporarySubfolder(const char* path) {
  const char* folder = TemporaryFolder();
  if (folder == nullptr || path == nullptr) return;
  const std::size_t n = std::strlen(folder);
  // Exactly one level below the private folder, a name of our own alphabet.
  if (std::strncmp(path, folder, n) != 0 || path[n] != '/' || path[n + 1] == 0) return;
  for (const char* c = path + n + 1; *c != 0; ++c)
    if (std::strchr(kAlphabet, *c) == nullptr) return;
  int dir = FsOpen(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  if (DIR* listing = FsListFolder(dir)) {
    while (dirent* entry = readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // Links are removed as links; a folder inside is never made by us.
      FsUnlinkAt(dirfd(listing), entry->d_name);
    }
    FsEndList(listing);
  } else {
    FsClose(dir);
  }
  FsRemoveFolder(path);
}
