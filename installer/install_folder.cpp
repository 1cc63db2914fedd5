#include "installer/install_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/text_case.h"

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

// The real path of the chosen folder; "" when it is not there.
std::string ChosenFolder(const InstallState& state) {
  const std::string mapped = MappedPath(state.installDir);
  return mapped.empty() ? std::string() : RealFolder(mapped);
}

// `real` relative to `folder`, or "" when it does not lie below it.
std::string Below(const std::string& real, const std::string& folder) {
  if (folder.empty() || real.size() <= folder.size() + 1 || !FolderInside(real, folder)) return {};
  return real.substr(folder == "/" ? 1 : folder.size() + 1);
}

// The chosen folder's list, read once; an entry that is not a plain path
// below the folder names nothing.
const std::vector<std::string>& EarlierFiles(InstallState& state) {
  if (state.earlierListRead) return state.earlierFiles;
  state.earlierListRead = true;
  const std::string folder = ChosenFolder(state);
  std::string text;
  if (folder.empty() || ReadFileText((folder + "/" + INSTALLED_LIST_NAME).c_str(), &text) != 1) {
    return state.earlierFiles;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(at, end - at);
    at = end + 1;
    if (IsPlainRelativePath(entry.c_str()) && entry.find('\\') == std::string::npos) {
      state.earlierFiles.push_back(entry);
    }
  }
  return state.earlierFiles;
}

}  // namespace

bool IsInstalledList(const std::string& real) {
  const std::size_t slash = real.find_last_of('/');
  return EqualIgnoringCase(real.c_str() + (slash == std::string::npos ? 0 : slash + 1), INSTALLED_LIST_NAME);
}

bool MayReplaceFile(InstallState& state, const std::string& real) {
  if (IsInstalledList(real)) return false;
  if (MayChangeFile(state, real)) return true;
  const std::string entry = Below(real, ChosenFolder(state));
  const std::vector<std::string>& earlier = EarlierFiles(state);
  return !entry.empty() && std::find(earlier.begin(), earlier.end(), entry) != earlier.end();
}

void RecordInstalledFile(InstallState& state, const std::string& real) {
  NoteInstalledFile(state, real);
  const std::string folder = ChosenFolder(state);
  const std::string entry = Below(real, folder);
  if (entry.empty()) return;
  EarlierFiles(state);  // read before the first entry is added
  std::vector<std::string>& listed = state.earlierFiles;
  if (std::find(listed.begin(), listed.end(), entry) != listed.end()) return;
  listed.push_back(entry);
  std::string text;
  for (const std::string& name : listed) text += name + "\n";
  // Written beside it and renamed over it: the list is never cut short.
  ReplaceFileContents((folder + "/" + INSTALLED_LIST_NAME).c_str(), nullptr, text.data(), text.size());
}

std::string SafeInstallFolder(const InstallState& state) {
  if (state.dataDir[0] != '/') return {};
  std::string folder = JoinInstallPath(state.dataDir, "program");
  return InstallFolderProblem(folder.c_str()).empty() ? folder : std::string();
}

// The real path `folder` (Windows-style or Linux, relative to the current
// folder) would have: the part that is there judged by where its links
// lead, "." and ".." in the rest taken as written. "" when it cannot be
// told.
std::string WouldBeRealFolder(const char* folder) {
  std::string mapped;
  if (folder == nullptr || MapPath(folder, &mapped) != 0) return {};
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(mapped, error);
  if (error) return {};
  std::string real = std::filesystem::weakly_canonical(full, error).string();
  if (error) return {};
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  return real;
}

std::string InstallFolderProblem(const char* folder) {
  const std::string real = WouldBeRealFolder(folder);
  if (real.empty()) return {};
  if (real == "/") return "is the root of the file system";
  if (HoldsHome(real)) return "holds your home folder";
  const std::string settings = RealFolder(WindowsDirectory());
  if (FolderInside(settings, real)) return "holds the viewer's settings";
  if (FolderInside(real, settings)) return "lies in the folder of the viewer's settings";
  return {};
}

std::string ProposedFolderProblem(const InstallState& state, const char* folder) {
  if (std::string problem = InstallFolderProblem(folder); !problem.empty()) return problem;
  const std::string real = WouldBeRealFolder(folder);
  const std::string data = WouldBeRealFolder(state.dataDir);
  if (real.empty() || (!data.empty() && FolderInside(real, data))) return {};
  for (const std::string& home : HomeFolders()) {
    if (!FolderInside(real, home) || real.size() <= home.size()) continue;
    const std::string below = real.substr(home == "/" ? 0 : home.size());
    if (below.find("/.") != std::string::npos) {
      return "lies in a hidden folder of your home, where programs keep their settings";
    }
  }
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
