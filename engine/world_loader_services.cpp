#include "engine/world_loader_services.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/config_records.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/engine_settings.h"
#include "engine/host/library_loader.h"
#include "engine/input_poll.h"
#include "engine/driver_open.h"
#include "engine/sprite_bank_display.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/camera.h"
#include "engine/configured_parts.h"
#include "platform/address_space.h"
#include "world/container_writer.h"
#include "world/file_names.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/sprite_bank.h"
#include "world/world_load_services.h"

namespace {

// The record list of a configuration bank, bounded by its used size.
RecordWalk ConfigurationWalk(const PartBank& bank) {
  if (bank.buffer == nullptr) return {nullptr, nullptr};
  return PartBodyWalk(bank.buffer, bank.used);
}

// Copies a part-name body (NUL-terminated inside its record, at most 79
// characters) into `out`; false when the body holds no name.
bool PartNameOf(const PartRecord& record, char out[80]) {
  const std::uint8_t* body = record.head + 4;
  std::size_t room = record.length - 4u;
  if (room > 79) room = 79;
  std::size_t n = 0;
  while (n < room && body[n] != 0) ++n;
  if (n == 0) return false;
  std::memcpy(out, body, n);
  out[n] = 0;
  return true;
}

// The library records (kinds 23, 34, 35) of a configuration bank, their
// names resolved to paths. A bare name in the preferences names a library of
// the program folder itself, as at start-up: it stays bare, for the loader to
// find beside the program, and so matches the slot start-up filled.
struct LibraryList {
  ConfiguredLibrary records[LIBRARY_SLOT_COUNT];
  char paths[LIBRARY_SLOT_COUNT][PATH_BUFFER_SIZE];
  int count = 0;
};

void CollectLibraries(const PartBank& bank, LibraryList& list) {
  RecordWalk walk = ConfigurationWalk(bank);
  if (walk.at == nullptr) return;
  PartRecord r;
  while (list.count < LIBRARY_SLOT_COUNT && NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind != 23 && r.kind != 34 && r.kind != 35) continue;
    char name[80] = {};
    PartNameOf(r, name);
    const bool programLibrary = &bank == &PreferencesBank && std::strpbrk(name, "\\/:") == nullptr;
    const char* path = r.kind == 34 || programLibrary || PartStore.resolvePartPath == nullptr
                           ? name
                           : PartStore.resolvePartPath(name, nullptr);
    char* kept = list.paths[list.count];
    std::snprintf(kept, sizeof list.paths[0], "%s", path);
    list.records[list.count++] = ConfiguredLibrary{r.kind, kept};
  }
}

// The record list of the bank `records` lies in, with its length.
std::size_t RecordsLength(const std::uint8_t* records) {
  for (const PartBank* b : {&ConfigurationBank, &PreferencesBank}) {
    if (b->buffer != nullptr && records == b->buffer + PART_HEADER_SIZE && b->used > PART_HEADER_SIZE)
      return b->used - PART_HEADER_SIZE;
  }
  return 0;
}

// The banks a world's configuration sizes, with their entry in the
// configuration's capacity table.
struct SizedBank {
  PartBank* bank;
  ConfiguredBank entry;
};
const SizedBank kSizedBanks[] = {
    {&PaletteBank, BANK_PALETTE},   {&ShapeBank, BANK_SHAPES},   {&WorldBank, BANK_WORLD},
    {&MessageBank, BANK_MESSAGES},  {&SpriteBank, BANK_SPRITES}, {&SoundBank, BANK_SOUNDS},
    {&ResourceBank, BANK_RESOURCES},
};

// The sprite directory holds addresses while the part is loaded and offsets
// in the file.
void SpriteImagesToFile(std::uint8_t* bank, std::int32_t) { SpriteAddressesToOffsets(bank, bank); }
void SpriteImagesToMemory(std::uint8_t* bank, std::int32_t) { SpriteOffsetsToAddresses(bank); }

}  // namespace

std::int32_t PointerImageNow() { return CurrentPointerImage; }
void ShowPointerImage(std::int32_t image) { SetPointerImage(image); }

// Every selected sound driver gets the bank (or null before it goes).
void HandSoundBankToDrivers(const std::uint8_t* bank) {
  DriverEnv.soundBank = bank;
  for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_SOUND]; ++k) {
    const int i = SelectedDriverLists[DRIVER_CLASS_SOUND][k];
    CurrentDriverIndex[DRIVER_CLASS_SOUND] = static_cast<std::uint16_t>(i);
    CallDriverSlot(DRIVER_CLASS_SOUND, i, SOUND_SLOT_SET_BANK, reinterpret_cast<DriverWord>(bank));
  }
}

void LetSoundBankGo() {
  StopAllSounds();
  HandSoundBankToDrivers(nullptr);
}

void HandSoundBankAsItIs() { HandSoundBankToDrivers(SoundBank.used > 0 ? SoundBank.buffer : nullptr); }

// Unloads, from slot 99 down, every library that is not a device library.
void UnloadNonConfiguredLibraries() {
  for (int i = LIBRARY_SLOT_COUNT - 1; i >= 0; --i) {
    const LibrarySlot& slot = LibrarySlots[i];
    if (slot.module != nullptr && (slot.kind_and_flags & LIBRARY_FLAG_CONFIGURED) == 0)
      UnloadLibraryModule(static_cast<std::int16_t>(i));
  }
}

// The libraries the preferences and the configuration name (a hidden bank
// has its buffer null for the call and names none).
std::int32_t LoadLibrariesOfConfiguration() {
  static LibraryList preferences;
  static LibraryList configuration;
  preferences.count = 0;
  configuration.count = 0;
  CollectLibraries(PreferencesBank, preferences);
  CollectLibraries(ConfigurationBank, configuration);
  return LoadConfiguredLibraries(preferences.records, preferences.count, configuration.records,
                                 configuration.count, 1);
}

// The configuration's own sizing: the parts its records name are measured
// into its capacity table, which the banks then take.
std::int32_t ApplySizes(std::uint8_t* records, bool preferencesOnly) {
  PreferencesOnlyConfiguration = preferencesOnly;
  if (!preferencesOnly) {
    for (const SizedBank& s : kSizedBanks) BankCapacity[s.entry] = static_cast<std::int32_t>(s.bank->capacity);
  }
  const std::int32_t result = ApplyConfigurationSizes(records, RecordsLength(records));
  if (!preferencesOnly) {
    for (const SizedBank& s : kSizedBanks) {
      if (BankCapacity[s.entry] > 0 && static_cast<std::uint32_t>(BankCapacity[s.entry]) > s.bank->capacity)
        s.bank->capacity = static_cast<std::uint32_t>(BankCapacity[s.entry]);
    }
  }
  return result;
}

ConfigurationCounts CountsNow() {
  return {static_cast<std::uint16_t>(ViewpointPointerCount),
          static_cast<std::uint16_t>(InputSettingsRecordCount)};
}
void SetCounts(ConfigurationCounts counts) {
  ViewpointPointerCount = counts.viewpoints;
  InputSettingsRecordCount = counts.inputSettings;
}
std::uint32_t ViewFlagsNow() { return ViewFlags; }
void SetViewFlagsTo(std::uint32_t flags) { ViewFlags = flags; }

// The kept records of the interface (24), the device part (33) and, for a
// world load, the keyboard translation table (31).
void ForgetKeptRecords(bool keyboardToo) {
  DialogueAppearanceRecord = {CONFIG_INTERFACE, nullptr, 0};
  DriverEnv.deviceRecords = {};
  if (keyboardToo) DriverEnv.keyboardTable = nullptr;
}

void WriteRecords(std::uint8_t* records) { WriteConfigurationRecords(records, RecordsLength(records)); }

// The file name a part-name record of `kind` gets on a save.
const char* BankFileNameOf(std::uint16_t kind) {
  switch (kind) {
    case CONFIG_PALETTE: return PaletteBank.fileName;
    case CONFIG_SHAPES: return ShapeBank.fileName;
    case CONFIG_WORLD: return WorldBank.fileName;
    case CONFIG_RESOURCES: return ResourceBank.fileName;
    case CONFIG_SOUNDS: return SoundBank.fileName;
    default: return nullptr;
  }
}

// What the container writer saves: the banks as they stand.
WorldPartsForSaving* BanksForSaving() {
  static WorldPartsForSaving parts;
  auto bank = [](PartBank& b) {
    return SavedPartBank{b.buffer, b.buffer != nullptr ? static_cast<std::int32_t>(b.used) : 0};
  };
  parts.configuration = bank(ConfigurationBank);
  parts.preferences = bank(PreferencesBank);
  parts.world = bank(WorldBank);
  parts.shapes = bank(ShapeBank);
  parts.palette = bank(PaletteBank);
  parts.messages = bank(MessageBank);
  parts.sounds = bank(SoundBank);
  parts.resources = bank(ResourceBank);
  parts.sprites = bank(SpriteBank);
  for (int i = 0; i < SAVED_BINARY_BLOCKS; ++i) {
    SavedBinaryBlock& saved = parts.blocks[i];
    std::memcpy(saved.name, BinaryBlockNames[i], sizeof saved.name);
    saved.name[sizeof saved.name - 1] = 0;
    saved.data = BinaryBlockData(i);
    saved.length = saved.data != nullptr ? static_cast<std::int32_t>(BinaryBlockUsed(i)) : 0;
  }
  // The libraries that belong to the world: loaded, neither a device
  // library nor one of the preferences.
  static SavedLibrary libraries[LIBRARY_SLOT_COUNT];
  int count = 0;
  for (const LibrarySlot& slot : LibrarySlots) {
    if (slot.module == nullptr || slot.module == LIBRARY_MODULE_NO_FILE) continue;
    libraries[count++] = SavedLibrary{slot.name, slot.kind_and_flags};
  }
  parts.libraries = libraries;
  parts.libraryCount = count;
  // Only a sprite part the display sprites have taken holds addresses.
  const bool registered = WorldSpriteCount != 0;
  parts.spriteOffsetsToFile = registered ? SpriteImagesToFile : nullptr;
  parts.spriteOffsetsToMemory = registered ? SpriteImagesToMemory : nullptr;
  // Where the configuration was read from: its container's other members
  // go with the world. (A member's place may be its whole path as the
  // folder, with no name.)
  static char configurationPath[sizeof ConfigurationBank.folder + sizeof ConfigurationBank.fileName];
  std::snprintf(configurationPath, sizeof configurationPath, "%s%s", ConfigurationBank.folder,
                ConfigurationBank.fileName);
  parts.configurationPath = configurationPath[0] != 0 ? configurationPath : nullptr;
  return &parts;
}

void ShareConfigurationWithDrivers() {
  SetConfigurationParts({ConfigurationBank.buffer, ConfigurationBank.capacity, ConfigurationBank.used},
                        {PreferencesBank.buffer, PreferencesBank.capacity, PreferencesBank.used});
}

namespace {
PictureRequest g_no_picture{};
}  // namespace

void ClearDisplayPicture() {
  g_no_picture = PictureRequest{};
  CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_DRAW_PICTURE,
                 reinterpret_cast<DriverWord>(&g_no_picture));
}

void ForgetWorldSprites() {
  FreeWorldSpriteSaveAreas();
  ForgetWorldSpriteTable();
}

void ForgetPointerZone() {
  PointerZoneSelection = nullptr;
  SelectedZoneRecord = 0xFFFF;
  CurrentPointerZones = PointerZoneRecord{nullptr, 0};
}

void ForgetWorldTables() {
  std::fill(std::begin(MessageTable), std::end(MessageTable), 0u);
  ForgetWorldSpriteTable();
  std::fill(std::begin(UserCommandTable), std::end(UserCommandTable), nullptr);
  ResourceCount = 0;
  CurrentPalette = 0xFFFF;
  LastPictureDrawn = -1;
  LocalWorldViewpoint = 0xFF;
  ProportionalSelector = 0xFF;
}

void ApplyKeyboardTranslation() {
  if (KeyStateTable == nullptr || DriverEnv.keyboardTable == nullptr) return;
  void* translation = PointerFrom32(KeyStateTable->translationTable);
  if (translation != nullptr) std::memcpy(translation, DriverEnv.keyboardTable, 512);
}

void FitAllViewpoints() {
  for (int n = 0; n < ViewpointPointerCount; ++n) {
    ViewpointRecord* r = ViewpointAt(n);
    if (r != nullptr && r->xwinsize != VIEWPOINT_DISPLAY_ONLY) FitViewpointToDisplay(r);
  }
}

void SelectViewpointForWorld(int n) { SelectViewpoint(n); }

void StoreCameraIntoCurrentViewpoint() { StoreCameraInto(ViewpointAt(CurrentViewpoint)); }
