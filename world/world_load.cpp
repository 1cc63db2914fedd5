#include "world/world_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/alert_box.h"
#include "engine/base/shell_services.h"
#include "engine/base/system_messages.h"
#include "engine/base/viewer_mode.h"
#include "platform/file_io.h"
#include "platform/path_map.h"
#include "platform/text_case.h"
#include "platform/world_files.h"
#include "platform/world_read_answers.h"
#include "world/default_parts.h"
#include "world/file_information.h"
#include "world/file_names.h"
#include "world/file_selector.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/own_saves.h"
#include "world/world_file_kinds.h"
#include "world/world_load_services.h"

char CurrentWorldPath[WORLD_PATH_SIZE] = {};
std::uint32_t WorldsPlaced = 0;
std::uint8_t WorldNamed = 0;

namespace {

bool g_chainStarted = false;
char g_chainStart[WORLD_PATH_SIZE] = {};

// The pointer image a whole-world operation puts back at its end.
std::int32_t g_recordedPointer = 0;

// The banks a world load or reset frees (fonts, system resources and
// preferences stay).
PartBank* const kWorldBanks[] = {&ConfigurationBank, &WorldBank,   &ShapeBank, &PaletteBank,
                                 &MessageBank,       &ResourceBank, &SpriteBank};

void RecordPointerImage() {
  if (WorldEngine.currentPointerImage != nullptr)
    g_recordedPointer = WorldEngine.currentPointerImage();
}

void SetPointer(std::int32_t image) {
  if (WorldEngine.setPointerImage != nullptr) WorldEngine.setPointerImage(image);
}

void MarkViewBusy(bool busy) {
  SetWaitCursor(busy ? 1 : -1);
  ViewBusy = busy ? 1 : 0;
  if (WorldEngine.relayoutView != nullptr) WorldEngine.relayoutView();
}

// Whatever points into a bank (the sound drivers that read the sounds bank
// from the timer thread first of all) lets go of it as the bank is freed.
void FreeWorldBanks() {
  for (PartBank* bank : kWorldBanks) FreePartBank(*bank);
  if (WorldEngine.freeMotionPaths != nullptr) WorldEngine.freeMotionPaths();
  FreePartBank(SoundBank);
}

void ForgetWorldTables() {
  ResetBinaryBlocks();
  if (WorldEngine.forgetWorldTables != nullptr) WorldEngine.forgetWorldTables();
}

// Gives the folders and names of the parts a configuration may not name.
void SetSecondaryPlaces(const char* folder) {
  CopyFieldText(BinaryBlockFolder, sizeof BinaryBlockFolder, folder);
  SetPartBankPlace(SoundBank, folder, "NOTNAMED.SND");
  SetPartBankPlace(MessageBank, folder, "NOTNAMED.MSG");
  SetPartBankPlace(ResourceBank, folder, "NOTNAMED.RSC");
  SetPartBankPlace(SpriteBank, folder, "NOTNAMED.SPR");
}

// Sets the configuration bank's folder and name from `path` (resolved as a
// configuration part).
void PlaceConfiguration(const char* path) {
  const char* resolved = PartStore.resolvePartPath != nullptr
                             ? PartStore.resolvePartPath(path, "CNFG")
                             : path;
  char folder[PATH_BUFFER_SIZE];
  char name[PATH_BUFFER_SIZE];
  SplitPath(resolved, folder, name);
  SetPartBankPlace(ConfigurationBank, folder, name);
  ConfigurationBankFolder = ConfigurationBank.folder;
}

void SetUpLoadedWorld() {
  if (WorldEngine.fitViewpoints != nullptr) WorldEngine.fitViewpoints();
  if (WorldEngine.setPointerRange != nullptr) WorldEngine.setPointerRange();
  if (WorldEngine.selectViewpoint != nullptr) WorldEngine.selectViewpoint(0);
  if (WorldEngine.setUpWorld != nullptr && WorldBank.buffer != nullptr &&
      ShapeBank.buffer != nullptr) {
    WorldEngine.setUpWorld(WorldBank.buffer + PART_HEADER_SIZE, ShapeBank.buffer + PART_HEADER_SIZE);
  }
  if (WorldEngine.storeCamera != nullptr) WorldEngine.storeCamera();
  // Set up, the world runs with the view flags the world the viewer started
  // with runs with: a world looks the same however it was opened.
  if (WorldEngine.viewFlags != nullptr && WorldEngine.setViewFlags != nullptr)
    WorldEngine.setViewFlags(ViewFlagsAtWorldStart(WorldEngine.viewFlags()));
  if (WorldEngine.settingsSetUp != nullptr) WorldEngine.settingsSetUp();
}

std::int16_t CallLoader(std::int16_t (*loader)(int), int n) {
  return loader != nullptr ? loader(n) : -1;
}

bool IsCompressedWorldName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && EqualIgnoringCase(dot + 1, COMPRESSED_WORLD_EXTENSION);
}

// The system's messages and dialogues as the installation has them, read
// before a world's own: what the world before worded ends with it.
void LoadSystemParts() {
  CallLoader(WorldEngine.loadSystemMessages, 0);
  CallLoader(WorldEngine.loadSystemResources, 0);
}

// The Open World dialogue: the worlds of the folder of the world the user
// opened, the running world's name proposed (preselected only where it is
// there). The chosen path (copied, since the selector's buffer is reused),
// or null.
const char* ChooseWorldToOpen() {
  static char chosen[WORLD_PATH_SIZE];
  char folder[PATH_BUFFER_SIZE];
  if (!SelectorFolderForm(OwnOpenFolder(), folder, sizeof folder)) folder[0] = 0;
  const std::string pattern = std::string(folder) + "\\*." + WorldSaveExtension();
  const std::string name = OwnOpenName();
  const char* path = SelectFile(pattern.c_str(), name.c_str(), "Open", WORLD_SELECT_FLAGS);
  if (path == nullptr) return nullptr;
  CopyFieldText(chosen, sizeof chosen, path);
  return chosen;
}

// The alert for a world whose configuration misses the world, shapes or
// palette: the start-up exit text of the first that is missing.
MessageNumber MissingPartMessage() {
  if (WorldBank.capacity == 0) return MESSAGE_NO_WORLD_CAPACITY;
  if (ShapeBank.capacity == 0) return MESSAGE_NO_SHAPE_CAPACITY;
  return MESSAGE_NO_PALETTE_CAPACITY;
}

void OutOfMemoryAlert() { ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT), 3, 1); }

// Gives `bank` its named capacity plus 1000 bytes.
bool AllocateNamedBank(PartBank& bank) {
  const std::uint64_t capacity = std::uint64_t{bank.capacity} + 1000;
  if (capacity > 0x7FFFFE00u) return false;
  return AllocatePartBank(bank, static_cast<std::uint32_t>(capacity));
}

}  // namespace

std::uint16_t UnpackCompressedWorld(char* path, char* saved) {
  if (path == nullptr || saved == nullptr) return 0;
  char name[PATH_BUFFER_SIZE];
  SplitPath(path, nullptr, name);
  if (!IsCompressedWorldName(name)) return 0;
  if (PartStore.extractArchive == nullptr) return 0;
  const char* unpacked = PartStore.extractArchive(path);
  if (unpacked == nullptr) return 0;
  if (std::strlen(unpacked) >= WORLD_PATH_SIZE) {
    if (PartStore.removeUnpacked != nullptr) PartStore.removeUnpacked(unpacked);
    return 0;
  }
  CopyFieldText(saved, WORLD_PATH_SIZE, path);
  CopyFieldText(path, WORLD_PATH_SIZE, unpacked);
  return 0xFFFF;
}

void RemoveUnpackedWorld(char* path, const char* saved) {
  if (PartStore.removeUnpacked != nullptr) PartStore.removeUnpacked(path);
  CopyFieldText(path, WORLD_PATH_SIZE, saved);
}

std::int32_t UnloadWorldLibraries() {
  if (WorldEngine.unloadWorldLibraryModules != nullptr) WorldEngine.unloadWorldLibraryModules();
  // Only the preferences' libraries come back.
  std::uint8_t* hidden = ConfigurationBank.buffer;
  ConfigurationBank.buffer = nullptr;
  if (WorldEngine.loadConfiguredLibraries != nullptr) WorldEngine.loadConfiguredLibraries();
  ConfigurationBank.buffer = hidden;
  return 0;
}

std::int16_t ResetToDefaultWorld() {
  UnloadWorldLibraries();
  FreeWorldBanks();
  ForgetWorldTables();
  WorldFileInformation = {};

  WorldNamed = 0;
  if (WorldEngine.clearConfigurationPointers != nullptr)
    WorldEngine.clearConfigurationPointers(false);
  if (PreferencesBank.buffer != nullptr && WorldEngine.applyConfigurationSizes != nullptr) {
    WorldEngine.applyConfigurationSizes(PreferencesBank.buffer + PART_HEADER_SIZE, true);
  } else if (WorldEngine.setConfigurationCounts != nullptr) {
    WorldEngine.setConfigurationCounts({1, 0});
  }
  if (WorldEngine.selectDeviceDrivers != nullptr) WorldEngine.selectDeviceDrivers();
  if (WorldEngine.restartDrivers != nullptr) WorldEngine.restartDrivers();

  CurrentWorldPath[0] = 0;
  ++WorldsPlaced;
  char defaultPath[80];
  CopyFieldText(defaultPath, sizeof defaultPath, SystemMessage(MESSAGE_NOTNAMED));
  std::strncat(defaultPath, SystemMessage(MESSAGE_CFG_EXTENSION),
               sizeof defaultPath - std::strlen(defaultPath) - 1);
  char folder[PATH_BUFFER_SIZE];
  char name[PATH_BUFFER_SIZE];
  SplitPath(defaultPath, folder, name);
  SetPartBankPlace(ConfigurationBank, folder, name);
  ConfigurationBankFolder = ConfigurationBank.folder;
  SetSecondaryPlaces(folder);
  DefaultBinaryBlockName(0, BinaryBlockFileName);

  std::int16_t result = 0;
  const DefaultPart configuration = DefaultConfigurationPart();
  const bool allocated = FillPartBank(ConfigurationBank, configuration.bytes, configuration.size, 0) &&
                         AllocatePartBank(WorldBank, DEFAULT_WORLD_PART_SIZE) &&
                         AllocatePartBank(ShapeBank, DEFAULT_SHAPES_PART_SIZE) &&
                         AllocatePartBank(PaletteBank, DEFAULT_PALETTE_PART_SIZE);
  if (!allocated) {
    // Without memory for four small parts there is no world to show; the
    // banks stay empty and the caller hears of it.
    FreeWorldBanks();
    OutOfMemoryAlert();
    result = -1;
  } else {
    LoadSystemParts();
    CallLoader(WorldEngine.loadConfiguredWorld, 0);
    CallLoader(WorldEngine.loadConfiguredShapes, 0);
    CallLoader(WorldEngine.loadConfiguredPalette, 0);
    SetUpLoadedWorld();
  }

  PartModifiedFlags = 0;
  VersionQuestionMode = 0;
  SetWaitCursor(-1);
  SetPointer(g_recordedPointer);
  return result;
}

std::int32_t LoadWorld(const char* given) {
  if (given == nullptr) return -1;
  char path[WORLD_PATH_SIZE];
  CopyFieldText(path, sizeof path, given);
  CopyFieldText(CurrentWorldPath, sizeof CurrentWorldPath, path);
  ++WorldsPlaced;
  RecordPointerImage();
  SetPointer(BUSY_POINTER_IMAGE);
  MarkViewBusy(true);
  if (WorldEngine.clearDisplayPicture != nullptr) WorldEngine.clearDisplayPicture();

  std::uint8_t* preferences = PreferencesBank.buffer;
  PreferencesBank.buffer = nullptr;
  UnloadWorldLibraries();
  PreferencesBank.buffer = preferences;

  FreeWorldBanks();
  if (WorldEngine.forgetPointerZone != nullptr) WorldEngine.forgetPointerZone();
  if (WorldEngine.resetPropertyMenu != nullptr) WorldEngine.resetPropertyMenu();
  ForgetWorldTables();
  WorldNamed = 1;
  SetSecondaryPlaces(ConfigurationBank.folder);

  char saved[WORLD_PATH_SIZE] = {};
  const bool unpacked = UnpackCompressedWorld(path, saved) != 0;

  // Every failure below ends here: the default world, the unpacked file
  // gone, the view and pointer as they were.
  auto fail = [&]() -> std::int32_t {
    ResetToDefaultWorld();
    if (unpacked) RemoveUnpackedWorld(path, saved);
    VersionQuestionMode = 0;
    MarkViewBusy(false);
    SetPointer(g_recordedPointer);
    return -1;
  };

  if (PartStore.getPartSize == nullptr || PartStore.loadPart == nullptr) return fail();
  const std::int32_t size = PartStore.getPartSize(path, "CNFG", 1);
  if (size < 0) return fail();
  if (static_cast<std::uint64_t>(size) + 1000 > 0x7FFFFE00u ||
      !AllocatePartBank(ConfigurationBank, static_cast<std::uint32_t>(size) + 1000)) {
    OutOfMemoryAlert();
    return fail();
  }
  VersionQuestionMode = 1;
  const std::int32_t got = PartStore.loadPart(
      path, ConfigurationBank.buffer, static_cast<std::int32_t>(ConfigurationBank.capacity), "CNFG",
      1);
  if (got < 0) return fail();
  SetPartBankUsed(ConfigurationBank, static_cast<std::uint32_t>(got));
  // Every later step walks these records; a list that breaks off is a
  // damaged part, reported as such rather than half applied.
  if (!RecordListIsWhole(PartBodyWalk(ConfigurationBank.buffer, ConfigurationBank.used), false)) {
    ReportPartError(path, "CNFG", PART_ERROR_INVALID, 1);
    return fail();
  }

  PlaceConfiguration(path);
  if (WorldEngine.loadConfiguredLibraries != nullptr) WorldEngine.loadConfiguredLibraries();

  if (WorldEngine.clearConfigurationPointers != nullptr)
    WorldEngine.clearConfigurationPointers(true);
  const std::uint32_t kept =
      WorldEngine.viewFlags != nullptr ? WorldEngine.viewFlags() & VIEW_FLAGS_KEPT_ON_LOAD : 0;
  ConfigurationCounts preferenceCounts{1, 0};
  if (PreferencesBank.buffer != nullptr && WorldEngine.applyConfigurationSizes != nullptr) {
    WorldEngine.applyConfigurationSizes(PreferencesBank.buffer + PART_HEADER_SIZE, true);
    if (WorldEngine.configurationCounts != nullptr)
      preferenceCounts = WorldEngine.configurationCounts();
  }
  if (WorldEngine.applyConfigurationSizes != nullptr &&
      WorldEngine.applyConfigurationSizes(ConfigurationBank.buffer + PART_HEADER_SIZE, false) < 0)
    return fail();
  if (WorldEngine.configurationCounts != nullptr && WorldEngine.setConfigurationCounts != nullptr) {
    ConfigurationCounts now = WorldEngine.configurationCounts();
    now.viewpoints = std::max(now.viewpoints, preferenceCounts.viewpoints);
    now.inputSettings = std::max(now.inputSettings, preferenceCounts.inputSettings);
    WorldEngine.setConfigurationCounts(now);
  }
  if (WorldEngine.viewFlags != nullptr && WorldEngine.setViewFlags != nullptr)
    WorldEngine.setViewFlags((WorldEngine.viewFlags() & ~VIEW_FLAGS_KEPT_ON_LOAD) | kept);
  if (WorldEngine.applyKeyboardTranslation != nullptr) WorldEngine.applyKeyboardTranslation();

  if (WorldEngine.selectDeviceDrivers != nullptr) WorldEngine.selectDeviceDrivers();
  if (WorldEngine.restartDrivers != nullptr) WorldEngine.restartDrivers();

  if (WorldBank.capacity == 0 || ShapeBank.capacity == 0 || PaletteBank.capacity == 0) {
    ShowAlert(SystemMessage(MissingPartMessage()), 3, 1);
    return fail();
  }
  for (PartBank* bank : {&WorldBank, &ShapeBank, &PaletteBank}) {
    if (!AllocateNamedBank(*bank)) {
      OutOfMemoryAlert();
      return fail();
    }
  }
  for (PartBank* bank : {&MessageBank, &ResourceBank, &SpriteBank, &SoundBank}) {
    if (bank->capacity != 0 && !AllocateNamedBank(*bank)) {
      OutOfMemoryAlert();
      return fail();
    }
  }

  LoadSystemParts();
  if (CallLoader(WorldEngine.loadConfiguredWorld, 0) != 0) return fail();
  if (CallLoader(WorldEngine.loadConfiguredShapes, 0) != 0) return fail();
  CallLoader(WorldEngine.loadConfiguredMessages, 0);
  CallLoader(WorldEngine.loadConfiguredSounds, 0);
  CallLoader(WorldEngine.loadConfiguredResources, 0);
  if (WorldEngine.loadConfiguredBinaryBlocks != nullptr) WorldEngine.loadConfiguredBinaryBlocks();

  if (WorldEngine.useDefaultPalette != nullptr) WorldEngine.useDefaultPalette();
  if (CallLoader(WorldEngine.loadConfiguredPalette, 0) != 0) return fail();
  CallLoader(WorldEngine.loadConfiguredSprites, 0);

  // The information a container keeps is in a stored form this viewer does
  // not read; each world starts with an empty record.
  WorldFileInformation = {};
  if (unpacked) RemoveUnpackedWorld(path, saved);

  SetUpLoadedWorld();
  if (WorldEngine.ensureLayers != nullptr) {
    const std::uint16_t highest =
        WorldEngine.highestLayerUsed != nullptr ? WorldEngine.highestLayerUsed() : 0;
    WorldEngine.ensureLayers(static_cast<std::uint16_t>(highest + 1));
  }
  PartModifiedFlags = 0;
  VersionQuestionMode = 0;

  if (WorldEngine.setDocumentTitle != nullptr) WorldEngine.setDocumentTitle(CurrentWorldPath);
  if (WorldEngine.showFileInformation != nullptr) WorldEngine.showFileInformation(CurrentWorldPath, &WorldFileInformation);
  MarkViewBusy(false);
  SetPointer(g_recordedPointer);
  return 0;
}

std::int32_t SaveWorld(const char* given) {
  if (given == nullptr) return -1;
  RecordPointerImage();
  SetPointer(BUSY_POINTER_IMAGE);
  char path[WORLD_PATH_SIZE];
  CopyFieldText(path, sizeof path, WithSaveExtension(given, WorldSaveExtension()).c_str());
  if (WorldEngine.writeConfigurationRecords != nullptr && ConfigurationBank.buffer != nullptr)
    WorldEngine.writeConfigurationRecords(ConfigurationBank.buffer + PART_HEADER_SIZE);
  if (PartStore.saveWorldParts == nullptr || PartStore.saveWorldParts(path, SAVE_WORLD_MASK, 1) < 0) {
    SetPointer(g_recordedPointer);
    return -1;
  }
  RenewWorldReadYes(CurrentWorldPath, path);
  CopyFieldText(CurrentWorldPath, sizeof CurrentWorldPath, path);
  ++WorldsPlaced;
  PlaceConfiguration(path);
  PartModifiedFlags &= SAVE_WORLD_KEEPS_MODIFIED;
  SetPointer(g_recordedPointer);
  return 0;
}

void StartWorldChain(const char* worldPath) {
  CopyFieldText(g_chainStart, sizeof g_chainStart, worldPath != nullptr ? worldPath : "");
  g_chainStarted = true;
}

void EndWorldChain() {
  g_chainStart[0] = 0;
  g_chainStarted = false;
}

const char* WorldChainStart() { return g_chainStarted ? g_chainStart : nullptr; }

std::int32_t OpenWorldCommand() {
  if (WorldEngine.saveDirtySettings != nullptr && WorldEngine.saveDirtySettings() < 0) return -1;
  const char* chosen = ChooseWorldToOpen();
  if (chosen == nullptr) return -1;
  // The user chose it: its parts are read, and its files written, where a
  // world of its own keeps them from the start. The file of the world that
  // runs now (which the dialogue proposes, and which a world can have the
  // dialogue shown for) goes on in the chain it runs in: one Return does not
  // give a world that another one loaded a data folder of its own.
  if (WorldChainStart() == nullptr || WorldDataFolder(chosen) != WorldDataFolder(CurrentWorldPath))
    StartWorldChain(chosen);
  return LoadWorld(chosen);
}

std::int32_t SaveWorldAs() {
  const OwnSaveTarget target = ChooseOwnSaveTarget("Save World", WorldSaveStart(), WorldSaveExtension());
  if (target.folder.empty()) return -1;
  const std::string path = target.Path();
  if (path.size() >= WORLD_PATH_SIZE) {
    ShowPartErrorAlert(path.c_str(), PART_ERROR_READ_WRITE);
    return -1;
  }
  if (SaveWorld(path.c_str()) != 0) return -1;
  NoteOwnSave(path, true);
  return 0;
}

std::int32_t NewWorld() {
  if (WorldEngine.saveDirtySettings != nullptr && WorldEngine.saveDirtySettings() < 0) return -1;
  StartWorldChain("");
  RecordPointerImage();
  // Without memory for the default world the banks stay empty: the caller
  // must not take that for a new world.
  return ResetToDefaultWorld();
}

void FreeAllPartBanks() {
  FreeWorldBanks();
  for (PartBank* bank : {&FontBank, &SystemResourceBank, &PreferencesBank, &SystemMessageBank})
    FreePartBank(*bank);
  ResetBinaryBlocks();
}
