#include "world/own_saves.h"

#include <cstring>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/part_kinds.h"
#include "engine/base/system_messages.h"
#include "platform/folder_write.h"
#include "platform/library.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/text_case.h"
#include "platform/world_files.h"
#include "world/file_selector.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/world_load.h"
#include "world/world_load_services.h"

namespace {

constexpr std::size_t STEM_LIMIT = 8;

// The world file last saved, and the chain of worlds it was saved in: a
// world the user opens afterwards starts a chain of its own, whose file is
// the one it was opened from.
std::string g_savedWorld;
std::string g_savedInChain;

// The chain running now, as a key ("" and no chain differ).
std::string ChainKey() {
  const char* start = WorldChainStart();
  return start == nullptr ? std::string(1, '\0') : std::string("=") + start;
}

// The world the user opened: the chain's first, else (no chain, or one the
// user began with a new world) the one running, which only the user named.
std::string OpenedWorld() {
  const char* start = WorldChainStart();
  std::string world = start != nullptr && start[0] != 0 ? start : CurrentWorldPath;
  if (const int member = FindMemberSeparator(world.c_str()); member >= 0) world.resize(static_cast<std::size_t>(member));
  return world;
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The real folder of the file `path` (Windows-style or Linux); "" when
// there is none.
std::string RealFolderOfFile(const std::string& path) {
  std::string mapped;
  if (path.empty() || MapPath(path.c_str(), &mapped) != 0) return {};
  const std::string folder = FolderPart(mapped);
  return RealFolder(folder.empty() ? "." : folder);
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

// The folders a world's save never starts in: the settings, the program's
// (as start-up chose it, and the running program's own), the hidden ones
// of the home. The preferences and the system resources are saved where
// start-up reads them all the same.
bool KeptForTheViewer(const std::string& folder) {
  for (const std::string& kept : {WindowsDirectory(), std::string(SystemFolderPath()), std::string(ProgramFolderPath())}) {
    const std::string real = RealFolder(kept);
    if (!real.empty() && FolderInside(folder, real)) return true;
  }
  return HiddenInHome(folder);
}

// Why no file can be saved in the real folder `folder`; "" when one can.
std::string WhyNotWritable(const std::string& folder) {
  if (KeptForTheViewer(folder)) return "it holds the viewer's own files";
  if (const int error = FolderWriteError(folder); error != 0) return std::strerror(error);
  return {};
}

void SayNotSaved(const std::string& text) {
  const std::string said = text + " Nothing was saved.";
  ShowAlert(said.c_str(), ALERT_CAPTION_ERROR, ALERT_STYLE_OK);
}

// Whether `name` is a plain name of `extension`'s kind: what a save
// proposes on its own, in any letter case.
bool PlainNameOfKind(const std::string& name, const char* extension) {
  return !name.empty() && EqualIgnoringCase(ProposedSaveName(name.c_str(), extension).c_str(), name.c_str());
}

// The real path of the file of `bank`: a member of a container stands as
// a file of its name beside the container (a dialogue shows no container
// as a folder). "" when its folder is not there.
std::string RealFileOfBank(const PartBank& bank) {
  if (bank.fileName[0] == 0) return {};
  std::string path = std::string(bank.folder) + bank.fileName;
  std::string name;
  if (const int member = FindMemberSeparator(path.c_str()); member >= 0) {
    name = path.substr(static_cast<std::size_t>(member) + 1);
    path.resize(static_cast<std::size_t>(member));
  }
  std::string mapped;
  if (MapPath(path.c_str(), &mapped) != 0) return {};
  const std::string folder = RealFolderOfFile(mapped);
  if (folder.empty()) return {};
  if (name.empty()) name = NamePart(mapped);
  return (folder == "/" ? "" : folder) + "/" + name;
}

// The pick as the file it writes, checked: the real folder and the name
// there (in the spelling of a file already there), or none (said).
OwnSaveTarget CheckedPick(const std::string& picked, const char* extension) {
  // The writer reads a backslash as a separator: such a name would be
  // written elsewhere than checked.
  if (picked.find('\\') != std::string::npos) {
    SayNotSaved(picked + " cannot be used as a file name.");
    return {};
  }
  const std::string path = WithSaveExtension(picked, extension);
  const std::string folder = RealFolder(FolderPart(path).empty() ? "." : FolderPart(path));
  if (folder.empty()) {
    SayNotSaved("The folder of " + path + " is not there.");
    return {};
  }
  OwnSaveTarget target{folder, ResolveComponent(folder, NamePart(path))};
  if (CheckWorldWriteTarget(target.Path()) != 0) {
    SayNotSaved(target.Path() + " is not a plain file (a link, a folder or a device).");
    return {};
  }
  return target;
}

}  // namespace

std::string UsersWorldFile() {
  if (!g_savedWorld.empty() && g_savedInChain == ChainKey()) return g_savedWorld;
  const std::string opened = OpenedWorld();
  return opened.empty() ? std::string() : RealWorldFile(opened.c_str());
}

std::string OwnDataFolder() {
  const std::string data = ChainDataFolder(OpenedWorld().c_str());
  if (MakeDataFolder(data) != 0) return {};
  return RealFolder(data);
}

OwnSaveStart WorldSaveStart() {
  OwnSaveStart start;
  const std::string file = UsersWorldFile();
  const std::string name = NamePart(file);
  const std::string folder = FolderPart(file);
  const std::string data = OwnDataFolder();
  std::string why;
  if (!file.empty()) {
    // A world saved in its data folder before is saved there again.
    why = !data.empty() && FolderInside(folder, data) ? std::string() : WhyNotWritable(folder);
    if (why.empty()) {
      // The user's own file under its own name; one that is not a world
      // container (a compressed world, a loose configuration) is never
      // written over with one: its stem with the container's extension.
      const std::size_t dot = name.rfind('.');
      const bool container = dot != std::string::npos && EqualIgnoringCase(name.c_str() + dot + 1, WorldSaveExtension());
      return {folder, container ? name : ProposedSaveName(name.c_str(), WorldSaveExtension())};
    }
  }
  start.folder = data;
  start.name = ProposedSaveName(file.empty() ? ConfigurationBank.fileName : name.c_str(), WorldSaveExtension());
  if (!why.empty() && !start.folder.empty())
    start.notice = folder + " cannot be written (" + why + "). The world is saved in its data folder, " + start.folder + ".";
  return start;
}

OwnSaveStart PartSaveStart(const PartBank& bank, const char* extension, bool readAtStartUp) {
  const std::string file = RealFileOfBank(bank);
  const std::string folder = FolderPart(file);
  const std::string name = NamePart(file);
  const bool plain = PlainNameOfKind(name, extension);
  if (readAtStartUp) {
    // Start-up reads no other file: a folder that cannot take it ends the
    // save with its cause.
    if (file.empty() || !plain) return {{}, {}, "There is no file start-up reads these settings from.", true};
    if (const int error = FolderWriteError(folder); error != 0)
      return {folder, name, folder + " cannot be written (" + std::strerror(error) + ").", true};
    return {folder, name};
  }
  OwnSaveStart start{OwnDataFolder(), ProposedSaveName(bank.fileName, extension)};
  const std::string worldFolder = FolderPart(UsersWorldFile());
  const std::string openedFolder = RealFolderOfFile(OpenedWorld());
  const bool worlds = !folder.empty() && ((!worldFolder.empty() && FolderInside(folder, worldFolder)) ||
                                          (!openedFolder.empty() && FolderInside(folder, openedFolder)) ||
                                          (!start.folder.empty() && FolderInside(folder, start.folder)));
  if (!worlds || !plain) return start;
  // The data folder is the world's own, never kept from it.
  const std::string why = FolderInside(folder, start.folder) ? "" : WhyNotWritable(folder);
  if (why.empty()) return {folder, name};
  if (!start.folder.empty())
    start.notice = folder + " cannot be written (" + why + "). The part is saved in the world's data folder, " +
                   start.folder + ".";
  return start;
}

std::string OwnOpenFolder() {
  const std::string file = UsersWorldFile();
  const std::string folder = file.empty() ? RealFolderOfFile(OpenedWorld()) : FolderPart(file);
  return folder.empty() ? OwnDataFolder() : folder;
}

std::string OwnOpenName() {
  const std::string file = UsersWorldFile();
  return file.empty() ? ProposedSaveName(ConfigurationBank.fileName, WorldSaveExtension()) : NamePart(file);
}

const char* WorldSaveExtension() { return PartKindTable[PART_KIND_CONTAINER].extension; }

std::string WithSaveExtension(const std::string& path, const char* extension) {
  const std::size_t slash = path.find_last_of("\\/:");
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos) return path;
  return path + "." + extension;
}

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

OwnSaveTarget ChooseOwnSaveTarget(const char* title, const OwnSaveStart& start, const char* extension) {
  if (start.refused) {
    SayNotSaved(start.notice);
    return {};
  }
  char form[PATH_BUFFER_SIZE];
  if (!SelectorFolderForm(start.folder, form, sizeof form)) {
    SayNotSaved("There is no folder to save in.");
    return {};
  }
  if (!start.notice.empty()) ShowAlert(start.notice.c_str(), ALERT_CAPTION_ERROR, ALERT_STYLE_OK);
  // The world's folder and its data folder, one click away.
  const std::string worldFolder = OwnOpenFolder();
  const std::string data = OwnDataFolder();
  const std::string pattern = std::string(form) + "\\*." + extension;
  const char* shown = title != nullptr && IsSaveSelectorTitle(title) ? title : "Save";
  std::string picked;
  if (RunFileSelector(pattern.c_str(), start.name.c_str(), shown, worldFolder.c_str(),
                      data != worldFolder ? data.c_str() : nullptr, &picked) == nullptr)
    return {};
  return CheckedPick(picked, extension);
}

void NoteOwnSave(const std::string& path, bool world) {
  if (world) {
    g_savedWorld = path;
    g_savedInChain = ChainKey();
  }
  const std::string said = "Saved as " + path + ".";
  if (WorldEngine.showStatusText != nullptr) WorldEngine.showStatusText(said.c_str());
}
