#include "platform/data_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/file_calls.h"
#include "platform/file_replace.h"
#include "platform/path_confine.h"
#include "platform/user_data_folder.h"

namespace {

bool PlainComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Opens the folder `name` of the open folder `parent` (no link followed),
// made first when `make` and missing, booked in the accounts of `bookIn`
// when `booked` ("": that of all folders alone). A descriptor or -1.
int StepInto(int parent, const std::string& name, bool make, bool booked, const std::string& bookIn) {
  if (!PlainComponent(name)) {
    errno = EACCES;
    return -1;
  }
  int fd = FsOpenAt(parent, name.c_str(), FOLDER_FLAGS);
  if (fd >= 0 || errno != ENOENT || !make) return fd;
  int error = 0;
  auto makeFolder = [&] {
    if (FsMakeFolderAt(parent, name.c_str(), 0700) == 0) return DataUse{0, 1};
    if (errno != EEXIST) error = errno;
    return DataUse{};
  };
  if (!booked) {
    makeFolder();
  } else if (const int full = ChangeDataFolder(bookIn, 0, 1, nullptr, makeFolder); full != 0) {
    error = full;
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  return FsOpenAt(parent, name.c_str(), FOLDER_FLAGS);
}

// A path below a data folder as its folder ("" for the data folder itself)
// and its last name.
void SplitBelow(const std::string& path, std::string* folder, std::string* name) {
  const std::size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The data folder and the open folder of a file of it: its descriptor
// (closed by the caller) and the file's name in it, or -1 with errno.
int OpenFolderOf(const std::string& path, std::string* folderName, std::string* name) {
  std::string below, folder;
  if (!SplitDataPath(path, folderName, &below) || below.empty()) {
    errno = EACCES;
    return -1;
  }
  SplitBelow(below, &folder, name);
  return OpenDataFolder(*folderName, folder, false);
}

// The regular file `name` of the open folder `fd`: 0 with *st, or -1 with
// errno (EACCES for anything but a regular file).
int RegularIn(int fd, const std::string& name, struct stat* st) {
  if (FsStatusAt(fd, name.c_str(), st, false) != 0) return -1;
  if (S_ISREG(st->st_mode)) return 0;
  errno = EACCES;
  return -1;
}

// The "worlds" folder of the user data folder `users`, opened from it
// (made, with the folders above, when `make`): a descriptor or -1.
int OpenWorlds(const std::string& users, bool make) {
  // The user data folder is the user's own: a link there is the user's
  // choice of where it lies.
  int fd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && make && MakePrivateFolders(users) == 0)
    fd = FsOpen(users.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int worlds = StepInto(fd, WORLDS_FOLDER, make, false, "");
  const int error = errno;
  FsClose(fd);
  errno = error;
  return worlds;
}

// The "worlds" folder stays open while the program runs (for the user data
// folder it was opened for), so that each data folder is one step from it.
struct KeptWorlds {
  std::mutex mutex;
  std::string users;
  int fd = -1;
};

KeptWorlds& TheWorlds() {
  static KeptWorlds worlds;
  return worlds;
}

// Opens the data folder `folderName` from the kept "worlds" folder, made
// when `make` (booked as an entry of all folders). One that is not found
// is looked for again from the user data folder: the kept folder may have
// been removed or moved since.
int OpenFromWorlds(const std::string& folderName, bool make) {
  KeptWorlds& w = TheWorlds();
  std::lock_guard<std::mutex> lock(w.mutex);
  const std::string users = UserDataFolder();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (w.users != users || w.fd < 0 || attempt == 1) {
      const int fresh = OpenWorlds(users, make);
      if (fresh < 0) return -1;
      if (w.fd >= 0) FsClose(w.fd);
      w.fd = fresh;
      w.users = users;
      attempt = 1;
    }
    const int fd = StepInto(w.fd, folderName, make, true, "");
    if (fd >= 0 || errno != ENOENT || attempt == 1) return fd;
  }
  return -1;
}

}  // namespace

bool SplitDataPath(const std::string& path, std::string* folderName, std::string* below) {
  const std::string users = UserDataFolder();
  if (users.empty()) return false;
  // The user data folder as it is named, else as it really lies (asked only
  // when the path is not below the first).
  for (int form = 0; form < 2; ++form) {
    std::string root = users;
    if (form == 1) {
      root = RealFolder(users);
      if (root.empty() || root == users) return false;
    }
    const std::string prefix = (root == "/" ? std::string() : root) + "/" + WORLDS_FOLDER + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    *folderName = rest.substr(0, slash);
    *below = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (!PlainComponent(*folderName) || (slash != std::string::npos && below->empty())) return false;
    for (std::size_t at = 0; !below->empty() && at <= below->size();) {
      const std::size_t end = std::min(below->find('/', at), below->size());
      if (!PlainComponent(below->substr(at, end - at))) return false;
      at = end + 1;
    }
    return true;
  }
  return false;
}

int OpenDataFolder(const std::string& folderName, const std::string& below, bool make) {
  if (!PlainComponent(folderName)) {
    errno = EACCES;
    return -1;
  }
  OpenDataAccounts();
  int fd = OpenFromWorlds(folderName, make);
  if (fd < 0) return -1;
  for (std::size_t at = 0; !below.empty() && at <= below.size();) {
    const std::size_t end = std::min(below.find('/', at), below.size());
    const int next = StepInto(fd, below.substr(at, end - at), make, true, folderName);
    const int error = errno;
    FsClose(fd);
    errno = error;
    if (next < 0) return -1;
    fd = next;
    at = end + 1;
  }
  return fd;
}

namespace {

// What the gone writer of the file `name` of the open folder `fd` (found as
// `st`) still holds for it, let go now that the file leaves the folder: 0
// for a file that is not one a crashed save left.
std::int64_t HeldByGoneWriter(int fd, const std::string& name, const struct stat& st, const std::string& folderName) {
  return IsAbandonedNewFile(fd, name.c_str(), st) ? LetGoOfGoneWriter(folderName, st) : 0;
}

}  // namespace

int RemoveDataFile(const std::string& path) {
  std::string folderName, name;
  const int fd = OpenFolderOf(path, &folderName, &name);
  if (fd < 0) return -1;
  int result = -1, error = 0;
  ChangeDataFolder(folderName, 0, 0, nullptr, [&] {
    struct stat st;
    result = RegularIn(fd, name, &st);
    const std::int64_t held = result == 0 ? HeldByGoneWriter(fd, name, st, folderName) : 0;
    if (result == 0) result = FsUnlinkAt(fd, name.c_str());
    error = errno;
    // What was let go of a gone writer stays let go if the file stays.
    return result == 0 ? DataUse{-static_cast<std::int64_t>(st.st_size) - held, -1} : DataUse{-held, 0};
  });
  FsClose(fd);
  errno = error;
  return result;
}

namespace {

// Renames the regular file `fromName` of the open folder `fromFd` to
// `toName` of `toFd` (a path outside the data folders when `outside`): 0,
// or -1 with errno; what the accounts of the data folder lose goes to *freed.
int RenameIn(int fromFd, const std::string& fromName, int toFd, const std::string& toName, bool outside,
             const std::string& folderName, DataUse* freed) {
  struct stat moved {}, replaced {};
  if (RegularIn(fromFd, fromName, &moved) != 0) return -1;
  bool replacing = false;
  if (!outside && FsStatusAt(toFd, toName.c_str(), &replaced, false) == 0) {
    // A name for the same file changes nothing the accounts hold.
    replacing = moved.st_dev != replaced.st_dev || moved.st_ino != replaced.st_ino;
    if (replacing && !S_ISREG(replaced.st_mode)) {
      errno = EACCES;
      return -1;
    }
  }
  // The file that leaves the folder, whether moved out or replaced.
  const std::int64_t held = outside     ? HeldByGoneWriter(fromFd, fromName, moved, folderName)
                            : replacing ? HeldByGoneWriter(toFd, toName, replaced, folderName)
                                        : 0;
  if (FsRenameAt(fromFd, fromName.c_str(), toFd, toName.c_str()) != 0) {
    // Nothing left the folder: what was let go of its gone writer stays
    // let go, as its file is still there to hold its size.
    *freed = DataUse{-held, 0};
    return -1;
  }
  if (outside) *freed = DataUse{-static_cast<std::int64_t>(moved.st_size) - held, -1};
  if (replacing) *freed = DataUse{-static_cast<std::int64_t>(replaced.st_size) - held, -1};
  return 0;
}

}  // namespace

int RenameDataFile(const std::string& from, const std::string& to) {
  std::string fromFolder, fromName, toFolder, toName, below;
  const int fromFd = OpenFolderOf(from, &fromFolder, &fromName);
  if (fromFd < 0) return -1;
  // A file the user chose outside the data folders is named by its path.
  const bool outside = !SplitDataPath(to, &toFolder, &below);
  const int toFd = outside ? AT_FDCWD : OpenFolderOf(to, &toFolder, &toName);
  if (outside) toName = to;
  int result = -1, error = errno;
  if (toFd < 0 && !outside) {
    // errno tells what the open found
  } else if (!outside && toFolder != fromFolder) {
    error = EXDEV;
  } else {
    ChangeDataFolder(fromFolder, 0, 0, nullptr, [&] {
      DataUse freed;
      result = RenameIn(fromFd, fromName, toFd, toName, outside, fromFolder, &freed);
      error = errno;
      return freed;
    });
  }
  FsClose(fromFd);
  if (toFd >= 0) FsClose(toFd);
  errno = error;
  return result;
}
