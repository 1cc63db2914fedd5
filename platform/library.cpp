/*
 * Opens shared libraries and works out which file a library name means. A bare name is sought in
 * the system folder, which falls back to the program's folder until SetSystemFolder has chosen
 * one; a name with a folder part goes through MapPath instead. Folder and error texts are returned
 * as pointers into strings kept here, so a later call can replace what an earlier pointer shows.
 */
#include "platform/library.h"

#include "platform/path_map.h"
#include "platform/text_case.h"
#include "platform/file_calls.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One text per thread, valid until that thread's next OpenLibraryFile.
thread_local std::string g_last_error;
// Shared by all threads without a lock: SetSystemFolder must not run while another thread reads
// it.
std::string g_system_folder;

std::string FolderOfProgram() {
  if (const char* forced = std::getenv("ORVANE_PROGRAM_FOLDER"); forced != nullptr && *forced)
    return forced;
  char buffer[PATH_MAX];
  // The link text comes without a terminator, so one byte is kept back for it.
  ssize_t n = FsReadLink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  buffer[n] = '\0';
  char* slash = std::strrchr(buffer, '/');
  if (slash == nullptr) return ".";
  // A program directly under the root, such as "/viewer", lies in "/", not in "".
  if (slash == buffer) return "/";
  *slash = '\0';
  return buffer;
}

// A null `out` means the caller does not want this result and counts as success. The size includes
// the terminator: "abc" needs 4 bytes.
bool CopyOut(const std::string& text, char* out, std::size_t size) {
  if (out == nullptr) return true;
  if (text.size() + 1 > size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

void* OpenLibraryFile(const char* file) {
  g_last_error.clear();
  // RTLD_NOW makes an unresolved symbol fail here rather than at its first call; RTLD_LOCAL keeps
  // the exports from serving libraries loaded later.
  void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    g_last_error = why != nullptr ? why : "the library could not be opened";
  }
  return module;
}

void* FindLibraryExport(void* module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module, name);
}

void CloseLibraryFile(void* module) {
  if (module != nullptr) dlclose(module);
}

const char* LibraryErrorText() { return g_last_error.c_str(); }

const char* ProgramFolderPath() {
  // Looked up at each call: the test programs change the override.
  thread_local std::string folder;
  folder = FolderOfProgram();
  return folder.c_str();
}

// Trailing slashes are dropped, so "/opt/x//" becomes "/opt/x", but a lone "/" stays.
void SetSystemFolder(const char* folder) {
  g_system_folder = folder != nullptr ? folder : "";
  while (g_system_folder.size() > 1 && g_system_folder.back() == '/') g_system_folder.pop_back();
}

const char* SystemFolderPath() { return g_system_folder.empty() ? ProgramFolderPath() : g_system_folder.c_str(); }

bool SystemFolderChosen() { return !g_system_folder.empty(); }

bool HasFolderPart(const char* name) {
  return name != nullptr && (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr);
}

bool ResolveLibraryFile(const char* name, char* out, std::size_t out_size, char* folder_out,
                        std::size_t folder_size) {
  if (name == nullptr || *name == '\0') return false;
  struct stat info {};
  if (HasFolderPart(name)) {
    // A path in the system's own form: drive letters, backslashes, and every
    // component matched as the file system has it.
    std::string mapped;
    if (MapPath(name, &mapped) != 0) return false;
    if (FsStatus(mapped.c_str(), &info, true) != 0 || !S_ISREG(info.st_mode)) return false;
    std::size_t cut = mapped.rfind('/');
    std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : mapped.substr(0, cut);
    // `out` may already be filled when the folder does not fit, so both buffers count only when
    // the result is true.
    return CopyOut(mapped, out, out_size) && CopyOut(folder, folder_out, folder_size);
  }
  std::string folder = SystemFolderPath();
  std::string file(name);
  if (file == "." || file == "..") return false;
  std::string found;
  std::string exact = folder + "/" + file;
  if (FsStatus(exact.c_str(), &info, true) == 0 && S_ISREG(info.st_mode)) {
    found = exact;
  } else if (DIR* dir = FsOpenFolder(folder.c_str()); dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      // Several entries may differ only in case; the first regular file in directory order wins,
      // and a folder of that name is passed over.
      if (!EqualIgnoringCase(entry->d_name, file.c_str())) continue;
      std::string candidate = folder + "/" + entry->d_name;
      if (FsStatus(candidate.c_str(), &info, true) == 0 && S_ISREG(info.st_mode)) {
        found = candidate;
        break;
      }
    }
    FsEndList(dir);
  }
  if (found.empty()) return false;
  return CopyOut(found, out, out_size) && CopyOut(folder, folder_out, folder_size);
}

bool IsSameFolder(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  char real_a[PATH_MAX];
  char real_b[PATH_MAX];
  // Links and ".." are resolved on both sides before comparing, so a path that does not exist
  // makes the answer false.
  if (FsRealPath(a, real_a) == nullptr || FsRealPath(b, real_b) == nullptr) return false;
  return std::strcmp(real_a, real_b) == 0;
}
