#include "world/own_saves.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/part_kinds.h"
#include "engine/base/system_messages.h"
#include "platform/library.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/world_files.h"
#include "world/file_selector.h"
#include "world/part_format.h"
#include "world/world_load.h"

namespace {

constexpr std::size_t STEM_LIMIT = 8;

// The world the user opened: the chain's first, else (no chain, or one the
// user began with a new world) the one running, which only the user named.
std::string OpenedWorld() {
  const char* start = WorldChainStart();
  std::string world = start != nullptr && start[0] != 0 ? start : CurrentWorldPath;
  if (const int member = FindMemberSeparator(world.c_str()); member >= 0) world.resize(static_cast<std::size_t>(member));
  return world;
}

// The real folder of the file `world` (Windows-style or Linux); "" when
// there is none.
std::string RealFolderOfFile(const std::string& world) {
  std::string mapped;
  if (world.empty() || MapPath(world.c_str(), &mapped) != 0) return {};
  const std::size_t slash = mapped.rfind('/');
  if (slash == std::string::npos) return RealFolder(".");
  return RealFolder(slash == 0 ? "/" : mapped.substr(0, slash));
}

// Whether the real folder lies in a hidden folder of the home (one whose
// name, or that of a folder between it and the home, begins with a dot).
bool HiddenInHome(const std::string& folder) {
  for (const std::string& home : HomeFolders()) {
    if (folder == home || !FolderInside(folder, home)) continue;
    const std::string below = folder.substr(home == "/" ? 1 : home.size() + 1);
    if (below[0] == '.' || below.find("/.") != std::string::npos) return true;
  }
  return false;
}

// The folders one Return may not write into: the settings, the program's
// (as start-up chose it, and the running program's own), the hidden ones
// of the home.
bool KeptFromOneReturn(const std::string& folder) {
  for (const std::string& kept : {WindowsDirectory(), std::string(SystemFolderPath()), std::string(ProgramFolderPath())}) {
    const std::string real = RealFolder(kept);
    if (!real.empty() && FolderInside(folder, real)) return true;
  }
  return HiddenInHome(folder);
}

void SayNotSaved(const std::string& text) {
  const std::string said = text + " Nothing was saved.";
  ShowAlert(said.c_str(), ALERT_CAPTION_ERROR, ALERT_STYLE_OK);
}

bool EndsWithoutDot(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos;
}

// The pick as the file it writes, checked: the real path, or "" (said).
std::string CheckedPick(const char* chosen, const char* extension) {
  std::string path;
  if (MapPath(chosen, &path) != 0) {
    SayNotSaved(std::string(chosen) + " cannot be used as a file name.");
    return {};
  }
  if (EndsWithoutDot(path)) path += std::string(".") + extension;
  const std::string folder = RealFolderOfFile(path);
  if (folder.empty()) {
    SayNotSaved("The folder of " + path + " is not there.");
    return {};
  }
  const std::string real = (folder == "/" ? "" : folder) + path.substr(path.rfind('/'));
  if (CheckWorldWriteTarget(real) != 0) {
    SayNotSaved(real + " is not a plain file (a link, a folder or a device).");
    return {};
  }
  return real;
}

}  // namespace

std::string OwnSaveFolder() {
  const std::string world = OpenedWorld();
  const std::string folder = RealFolderOfFile(world);
  if (!folder.empty() && !HoldsUsersOwnFiles(folder) && !KeptFromOneReturn(folder)) return folder;
  const std::string data = ChainDataFolder(world.c_str());
  if (MakeDataFolder(data) != 0) return {};
  return RealFolder(data);
}

std::string OwnOpenFolder() {
  const std::string folder = RealFolderOfFile(OpenedWorld());
  return folder.empty() ? OwnSaveFolder() : folder;
}

const char* WorldSaveExtension() { return PartKindTable[PART_KIND_CONTAINER].extension; }

std::string ProposedSaveName(const char* name, const char* extension) {
  const std::string bare = BareFileName(name);
  std::string stem;
  for (char c : bare) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain || stem.size() == STEM_LIMIT) break;
    stem.push_back(c);
  }
  if (stem.empty()) stem = BuiltInSystemMessage(MESSAGE_NOTNAMED);
  return stem + "." + extension;
}

const char* ChooseOwnSaveTarget(const char* title, const char* name, const char* extension) {
  static char chosen[PATH_BUFFER_SIZE];
  const std::string folder = OwnSaveFolder();
  // The selector takes its folder from the pattern's Windows-style form: a
  // folder whose name that form changes would show another.
  char unmapped[PATH_BUFFER_SIZE];
  std::string back;
  if (folder.empty() || !UnmapPath(folder.c_str(), unmapped, sizeof unmapped) || MapPath(unmapped, &back) != 0 ||
      back != folder) {
    SayNotSaved("There is no folder to save in.");
    return nullptr;
  }
  const std::string pattern = std::string(unmapped) + "\\*." + extension;
  const std::string proposed = ProposedSaveName(name, extension);
  const char* shown = title != nullptr && IsSaveSelectorTitle(title) ? title : "Save";
  const char* picked = SelectFile(pattern.c_str(), proposed.c_str(), shown, 0);
  if (picked == nullptr) return nullptr;
  const std::string target = CheckedPick(picked, extension);
  if (target.empty() || !UnmapPath(target.c_str(), chosen, sizeof chosen)) return nullptr;
  return chosen;
}
