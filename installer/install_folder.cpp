#include "installer/install_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/profile.h"

namespace {

// Whether the real path `real` is one this run put in place or lies in a
// folder it made.
bool Ours(const InstallState& state, const std::string& real) {
  if (std::find(state.installedFiles.begin(), state.installedFiles.end(), real) != state.installedFiles.end()) {
    return true;
  }
  return std::any_of(state.createdFolders.begin(), state.createdFolders.end(),
                     [&](const std::string& folder) { return FolderInside(real, folder); });
}

// Renames every entry that is `from` or lies below it; with `to` empty the
// entries go.
void Rename(std::vector<std::string>& entries, const std::string& from, const std::string& to) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (!FolderInside(*it, from)) {
      ++it;
    } else if (to.empty()) {
      it = entries.erase(it);
    } else {
      *it = to + it->substr(from.size());
      ++it;
    }
  }
}

}  // namespace

std::string SafeInstallFolder(const InstallState& state) {
  if (state.dataDir[0] != '/') return {};
  std::string folder = JoinInstallPath(state.dataDir, "program");
  return InstallFolderProblem(folder.c_str()).empty() ? folder : std::string();
}

std::string InstallFolderProblem(const char* folder) {
  std::string mapped;
  if (folder == nullptr || MapPath(folder, &mapped) != 0) return {};
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(mapped, error);
  if (error) return {};
  // The part that is there is judged by where its links lead; "." and ".."
  // in the rest are taken as written.
  std::string real = std::filesystem::weakly_canonical(full, error).string();
  if (error || real.empty()) return {};
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  if (real == "/") return "is the root of the file system";
  if (HoldsHome(real)) return "holds your home folder";
  const std::string settings = RealFolder(WindowsDirectory());
  if (FolderInside(settings, real)) return "holds the viewer's settings";
  if (FolderInside(real, settings)) return "lies in the folder of the viewer's settings";
  return {};
}

std::string RealFilePath(const char* path) {
  std::string mapped;
  if (path == nullptr || MapPath(path, &mapped) != 0) return {};
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(mapped, error);
  const std::string name = full.filename().string();
  if (error || name.empty() || name == "." || name == "..") return {};
  const std::string folder = RealFolder(full.parent_path().string());
  if (folder.empty()) return {};
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool MayChangeFile(const InstallState& state, const std::string& real) {
  if (real.empty()) return true;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(real, error);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  return Ours(state, real);
}

void NoteInstalledFile(InstallState& state, const std::string& real) {
  if (!real.empty() && !Ours(state, real)) state.installedFiles.push_back(real);
}

void NoteCreatedFolder(InstallState& state, const std::string& real) {
  if (!real.empty() && !Ours(state, real)) state.createdFolders.push_back(real);
}

void NoteMovedFile(InstallState& state, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  Rename(state.installedFiles, from, to);
  Rename(state.createdFolders, from, to);
  NoteInstalledFile(state, to);
}
