#include "engine/world_file_access.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/engine_startup.h"
#include "engine/folder_consent.h"
#include "platform/data_folders.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/world_file_kinds.h"
#include "world/world_load.h"

namespace {

// The user's last choice (a Linux path), until one use takes it, and the
// one use it serves: a read (an open dialogue) or a write (a save dialogue).
std::string g_chosen;
WorldFileUse g_chosenUse = WorldFileUse::READ;

// Whether a use of a world's file may ask the user for a yes to read
// beside the world (never for a mere look, such as what a dialogue
// preselects).
bool g_mayAsk = true;

// The places of the running world (only its data folder when `dataOnly`)
// and what they are on the disk, kept while the world runs: a world's name
// is placed without looking them up again. They are looked up anew when
// anything they follow from changes: the world (loaded again, or another
// one), its chain, the program folder, the user data folder, the settings
// folder, the home folder. What a world can do does not change them
// (platform/world_files.h, RealWorldPlaces).
struct KeptPlaces {
  std::uint32_t placed = 0;
  std::string world, chain, program, users, settings, home;
  bool chained = false;
  std::string worldFolder, dataFolder, worldFile;
  RealWorldPlaces real;
};
// Shared with the uses under way: a use that waits for the user (asked
// whether the world may read beside it) keeps its places whatever a use
// meanwhile looks up anew.
std::shared_ptr<const KeptPlaces> g_kept[2];

WorldFilePlaces PlacesOf(const KeptPlaces& kept) {
  return {kept.worldFolder.c_str(),
          kept.dataFolder.c_str(),
          kept.program.empty() ? nullptr : kept.program.c_str(),
          kept.worldFile.empty() ? nullptr : kept.worldFile.c_str(),
          IsWorldFileName,
          g_mayAsk ? WorldMayReadBeside : WorldMayReadBesideUnasked};
}

std::shared_ptr<const KeptPlaces> RunningPlaces(bool dataOnly) {
  std::shared_ptr<const KeptPlaces>& kept = g_kept[dataOnly ? 1 : 0];
  const char* start = WorldChainStart();
  const char* home = std::getenv("HOME");
  KeptPlaces now;
  now.placed = WorldsPlaced;
  now.world = CurrentWorldPath;
  now.chained = start != nullptr;
  now.chain = start != nullptr ? start : "";
  now.program = dataOnly ? "" : ProgramFolder;
  now.users = UserDataFolder();
  now.settings = WindowsDirectory();
  now.home = home != nullptr ? home : "";
  if (kept != nullptr && kept->placed == now.placed && kept->world == now.world && kept->chained == now.chained &&
      kept->chain == now.chain && kept->program == now.program && kept->users == now.users &&
      kept->settings == now.settings && kept->home == now.home)
    return kept;
  now.worldFolder = dataOnly ? std::string() : WorldFolder();
  now.dataFolder = RunningWorldDataFolder();
  if (!dataOnly) now.worldFile = now.world;
  if (const int member = FindMemberSeparator(now.worldFile.c_str()); member >= 0)
    now.worldFile.resize(static_cast<std::size_t>(member));
  now.real = LookUpWorldFilePlaces(PlacesOf(now));
  kept = std::make_shared<const KeptPlaces>(std::move(now));
  return kept;
}

// The places of the running world (only its data folder when `dataOnly`)
// and what they are on the disk, handed to `use`.
template <typename Use>
auto WithPlaces(bool dataOnly, Use use) {
  const std::shared_ptr<const KeptPlaces> kept = RunningPlaces(dataOnly);
  return use(PlacesOf(*kept), kept->real);
}

bool TakeChosenFile(const char* name, WorldFileUse use, std::string* out) {
  // A save pick is for writing only: what was there before is not the
  // world's to read.
  if (g_chosen.empty() || use != g_chosenUse) return false;
  std::string mapped;
  if (MapPath(name, &mapped) != 0 || mapped != g_chosen) return false;
  std::string path;
  if (WithPlaces(false, [&](const WorldFilePlaces& places, const RealWorldPlaces&) {
        return PlaceChosenFile(g_chosen, use, places, &path);
      }) != 0)
    return false;
  *out = path;
  g_chosen.clear();
  return true;
}

int Place(const char* name, WorldFileUse use, bool dataOnly, std::string* out) {
  return WithPlaces(dataOnly, [&](const WorldFilePlaces& places, const RealWorldPlaces& real) {
    return PlaceWorldFile(name, use, places, real, out);
  });
}

}  // namespace

std::string WorldFolder() {
  std::string path = CurrentWorldPath;
  if (path.empty()) return {};
  const int member = FindMemberSeparator(path.c_str());
  if (member >= 0) path.resize(static_cast<std::size_t>(member));
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string RunningWorldDataFolder() {
  const char* start = WorldChainStart();
  return ChainDataFolder(start != nullptr ? start : CurrentWorldPath);
}

int WorldFilePath(const char* name, WorldFileUse use, std::string* out, bool* chosen) {
  if (chosen != nullptr) *chosen = false;
  if (name == nullptr || name[0] == 0) return EINVAL;
  if (TakeChosenFile(name, use, out)) {
    if (chosen != nullptr) *chosen = true;
    return 0;
  }
  return Place(name, use, false, out);
}

int WorldPartPath(const char* name, std::string* out) {
  if (name == nullptr || name[0] == 0) return EINVAL;
  if (TakeChosenFile(name, WorldFileUse::READ, out)) return 0;
  if (Place(name, WorldFileUse::READ, true, out) == 0) return 0;
  PartSearchEnabled = 1;
  const std::string resolved = ResolvePartPath(name, nullptr);
  const int member = FindMemberSeparator(resolved.c_str());
  const std::string file = member >= 0 ? resolved.substr(0, static_cast<std::size_t>(member)) : resolved;
  std::string checked;
  const int error = Place(file.c_str(), WorldFileUse::READ, false, &checked);
  // A container is read a member at a time, never whole: its size is no
  // bound on what a load takes.
  if (error != 0 && !(error == EFBIG && member >= 0)) return error;
  *out = checked + (member >= 0 ? resolved.substr(static_cast<std::size_t>(member)) : std::string());
  return 0;
}

bool WorldMayReadUnasked(const char* name) {
  g_mayAsk = false;
  std::string path;
  const int error = WorldFilePath(name, WorldFileUse::READ, &path);
  g_mayAsk = true;
  return error == 0;
}

SelectorFolders WorldSelectorFolders(const char* folder, const char* pattern, const char* offered, bool save) {
  return WithPlaces(false, [&](const WorldFilePlaces& places, const RealWorldPlaces&) {
    return SelectorFoldersFor(folder, pattern, offered, places, save);
  });
}

int CheckWorldSavePick(const std::string& chosen, const std::string& offered) {
  return WithPlaces(false, [&](const WorldFilePlaces& places, const RealWorldPlaces&) {
    return CheckSavePick(chosen, offered, places);
  });
}

void GrantChosenFile(const char* path, WorldFileUse use) {
  g_chosen.clear();
  std::string mapped;
  if (path == nullptr || use == WorldFileUse::CHANGE || MapPath(path, &mapped) != 0) return;
  g_chosen = mapped;
  g_chosenUse = use;
}
