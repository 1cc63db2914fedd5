// Stops a save at every file call in turn, as a crash would, and checks what
// each crash left and that the next save puts everything right.
//
//   crash_table::CrashAtEveryCall(prepare, save, checkCrashed, checkSaved);
//
// For n = 1, 2, ...: `prepare()` puts the folder in its starting state,
// `save()` runs with its n-th file call and every later one doing nothing
// (platform/file_faults.h), `checkCrashed(n)` examines the folder; then the
// same `save()` runs again undisturbed and `checkSaved(n)` examines the
// result. The table ends with the first run that finishes before its crash
// point (an undisturbed save, checked with `checkSaved(0)`); the number of
// calls that save makes is returned.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/file_faults.h"

namespace crash_table {

// The files of a folder: name -> content ("-> text" for a link).
using Folder = std::map<std::string, std::string>;

inline Folder Snapshot(const std::string& folder) {
  Folder out;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char text[4096];
      ssize_t n = readlink(path.c_str(), text, sizeof text);
      out[name] = "-> " + std::string(text, n > 0 ? std::size_t(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      out[name] = "<folder>";
    } else {
      std::ifstream in(path, std::ios::binary);
      out[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  closedir(dir);
  return out;
}

// `folder` without the named entries.
inline Folder Without(Folder folder, std::initializer_list<std::string> names) {
  for (const std::string& name : names) folder.erase(name);
  return folder;
}

template <typename Prepare, typename Save, typename CheckCrashed, typename CheckSaved>
int CrashAtEveryCall(Prepare prepare, Save save, CheckCrashed checkCrashed, CheckSaved checkSaved) {
  for (int n = 1; n < 10000; ++n) {
    prepare();
    ClearFileFaults();
    CrashAtFileCall(n);
    save();
    const bool crashed = FileCrashReached();
    const int calls = FileCallsMade();
    ClearFileFaults();
    if (!crashed) {
      checkSaved(0);
      return calls;
    }
    checkCrashed(n);
    save();
    checkSaved(n);
  }
  return -1;
}

}  // namespace crash_table
