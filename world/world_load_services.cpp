#include "world/world_load_services.h"

#include <cstdio>
#include <cstring>

#include "engine/config_records.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_control.h"
#include "engine/driver_environment.h"
#include "engine/engine_settings.h"
#include "engine/host/library_loader.h"
#include "platform/path_map.h"
#include "platform/temp_file.h"
#include "world/arj_extract.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/file_names.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/layers.h"
#include "world/motion_paths.h"
#include "world/palette_bank.h"
#include "world/shape_store.h"
#include "world/sprite_bank.h"
#include "world/world_load.h"
#include "sound_part.h"

namespace {

// What the least-behaviour loaders know of each part-name record kind.
struct NamedPart {
  int kind;
  PartBank* bank;
  const char* tag;
  DefaultPart (*template_)();  // copied while no world is named
  // The owner's check of a loaded part, or null for a plain record list.
  bool (*check)(const std::uint8_t* part, std::uint32_t size);
};

bool WholeRecordList(const std::uint8_t* part, std::uint32_t size) {
  return RecordListIsWhole(PartBodyWalk(part, size), false);
}

const NamedPart kNamedParts[] = {
    {8, &WorldBank, "WRLD", DefaultWorldPart, CheckWorldPart},
    {7, &ShapeBank, "SHAP", DefaultShapesPart, CheckShapePart},
    {1, &PaletteBank, "PALT", DefaultPalettePart, CheckPalettePart},
    {11, &MessageBank, "MESS", nullptr, WholeRecordList},
    {27, &SoundBank, "SOUN", nullptr, SoundPartIsWhole},
    {20, &ResourceBank, "RESC", nullptr, nullptr},
    {22, &SpriteBank, "SPRT", nullptr, nullptr},  // sized here, loaded by the display sprites
};

const NamedPart* FindNamedPart(int kind) {
  for (const NamedPart& p : kNamedParts) {
    if (p.kind == kind) return &p;
  }
  return nullptr;
}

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

// Record n of `kind` in `bank`'s configuration, or false.
bool FindRecord(const PartBank& bank, int kind, int& n, PartRecord* found) {
  RecordWalk walk = ConfigurationWalk(bank);
  if (walk.at == nullptr) return false;
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind != kind) continue;
    if (n == 0) {
      *found = r;
      return true;
    }
    --n;
  }
  return false;
}

// Record n of `kind`, counted in the configuration and then again from 0 in
// the preferences.
bool FindConfiguredRecord(int kind, int n, PartRecord* found) {
  int remaining = n;
  if (FindRecord(ConfigurationBank, kind, remaining, found)) return true;
  remaining = n;
  return FindRecord(PreferencesBank, kind, remaining, found);
}

void TakeNameLists() {
  WorldNameList = LocateNameList(WorldBank.buffer, static_cast<std::int32_t>(WorldBank.used));
  ShapeNameList = LocateNameList(ShapeBank.buffer, static_cast<std::int32_t>(ShapeBank.used));
}

std::int16_t LoadWorldPart(int n) { return LoadNamedPart(8, n); }
std::int16_t LoadShapesPart(int n) { return LoadNamedPart(7, n); }
std::int16_t LoadPalettePart(int n) { return LoadNamedPart(1, n); }
std::int16_t LoadMessagesPart(int n) { return LoadNamedPart(11, n); }
std::int16_t LoadSoundsPart(int n) { return LoadNamedPart(27, n); }
std::int16_t LoadResourcesPart(int n) { return LoadNamedPart(20, n); }

// Every kind-5 record names a binary block: the configuration's from block
// 0, then the preferences' again from block 0 over them.
std::int16_t LoadBinaryBlocks() {
  ResetBinaryBlocks();
  if (PartStore.getPartSize == nullptr || PartStore.loadPart == nullptr) return -1;
  const PartBank* lists[2] = {&ConfigurationBank, &PreferencesBank};
  for (const PartBank* bank : lists) {
    RecordWalk walk = ConfigurationWalk(*bank);
    if (walk.at == nullptr) continue;
    PartRecord r;
    int block = 0;
    while (block < BINARY_BLOCK_COUNT && NextRecord(walk, &r) == RECORD_STEP_RECORD) {
      if (r.kind != 5) continue;
      const int index = block++;
      BinaryBlock& b = BinaryBlocks[index];
      char name[80];
      if (!PartNameOf(r, name)) continue;
      const std::int32_t size = PartStore.getPartSize(name, nullptr, 0);
      if (size > 0 && static_cast<std::uint32_t>(size) > b.capacity) {
        void* grown = ReallocateMemory(b.buffer, size);
        if (grown == nullptr) return -1;
        b.buffer = static_cast<std::uint8_t*>(grown);
        b.capacity = static_cast<std::uint32_t>(size);
      }
      const std::int32_t got =
          size > 0 ? PartStore.loadPart(name, b.buffer, size, nullptr, 0) : -1;
      if (got <= 0) {
        FreeMemory(b.buffer);
        b.buffer = nullptr;
        b.capacity = 0;
        b.used = 0;
        DefaultBinaryBlockName(index, b.name);
        continue;
      }
      b.used = static_cast<std::uint32_t>(got);
      char folder[80];
      char file[80];
      SplitPath(name, folder, file);
      std::memcpy(b.name, file, BINARY_BLOCK_NAME_SIZE - 1);
      b.name[BINARY_BLOCK_NAME_SIZE - 1] = 0;
      if (index == 0) {
        std::memcpy(BinaryBlockFolder, folder, sizeof BinaryBlockFolder);
        std::memcpy(BinaryBlockFileName, file, sizeof BinaryBlockFileName);
      }
    }
  }
  return 0;
}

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

// The world's sprite part, named by a kind-22 record, into the sprite bank.
// The system sprites are the start-up's.
int LoadSpritePartIntoBank(const ConfigRecord& record, bool systemBank, ByteSpan* part) {
  if (systemBank || record.body == nullptr || PartStore.loadPart == nullptr ||
      SpriteBank.buffer == nullptr)
    return -1;
  char name[80];
  std::size_t n = 0;
  while (n < record.bodyLength && n < 79 && record.body[n] != 0) ++n;
  if (n == 0) return -1;
  std::memcpy(name, record.body, n);
  name[n] = 0;
  const std::int32_t got = PartStore.loadPart(
      name, SpriteBank.buffer, static_cast<std::int32_t>(SpriteBank.capacity), "SPRT", 1);
  if (got < 0) {
    SpriteBank.used = 0;
    return -1;
  }
  SpriteBank.used = static_cast<std::uint32_t>(got);
  char folder[80];
  char file[80];
  SplitPath(PartStore.resolvePartPath != nullptr ? PartStore.resolvePartPath(name, "SPRT") : name,
            folder, file);
  SetPartBankPlace(SpriteBank, folder, file);
  *part = ByteSpan{SpriteBank.buffer, SpriteBank.used};
  return 0;
}

std::int16_t LoadWorldSprites(int n) {
  if (DriverEnv.loadSpritePart == nullptr) DriverEnv.loadSpritePart = LoadSpritePartIntoBank;
  return LoadConfiguredSprites(n);
}

// Unloads, from slot 99 down, every library that is not a device library.
void UnloadNonConfiguredLibraries() {
  for (int i = LIBRARY_SLOT_COUNT - 1; i >= 0; --i) {
    const LibrarySlot& slot = LibrarySlots[i];
    if (slot.module != nullptr && (slot.kind_and_flags & LIBRARY_FLAG_CONFIGURED) == 0)
      UnloadLibraryModule(static_cast<std::int16_t>(i));
  }
}

// The library records (kinds 23, 34, 35) of a configuration bank, their
// names resolved to paths.
struct LibraryList {
  ConfiguredLibrary records[LIBRARY_SLOT_COUNT];
  char paths[LIBRARY_SLOT_COUNT][80];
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
    const char* path = r.kind == 34 || PartStore.resolvePartPath == nullptr
                           ? name
                           : PartStore.resolvePartPath(name, nullptr);
    char* kept = list.paths[list.count];
    std::snprintf(kept, sizeof list.paths[0], "%s", path);
    list.records[list.count++] = ConfiguredLibrary{r.kind, kept};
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
  DriverEnv.devicePart = {};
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

constexpr WorldEngineHooks DefaultEngineHooks() {
  WorldEngineHooks h{};
  h.currentPointerImage = PointerImageNow;
  h.setPointerImage = ShowPointerImage;
  h.stopAllSounds = StopAllSounds;
  h.handSoundBank = HandSoundBankToDrivers;
  h.selectDeviceDrivers = SelectDeviceDrivers;
  h.restartDrivers = RestartDrivers;
  h.setPointerRange = SetPointerRange;
  h.unloadWorldLibraryModules = UnloadNonConfiguredLibraries;
  h.freeMotionPaths = FreeMotionPaths;
  h.useDefaultPalette = UseBuiltInPalette;
  h.highestLayerUsed = HighestLayerUsed;
  h.ensureLayers = EnsureLayers;
  h.loadConfiguredLibraries = LoadLibrariesOfConfiguration;
  h.applyConfigurationSizes = ApplySizes;
  h.configurationCounts = CountsNow;
  h.setConfigurationCounts = SetCounts;
  h.viewFlags = ViewFlagsNow;
  h.setViewFlags = SetViewFlagsTo;
  h.clearConfigurationPointers = ForgetKeptRecords;
  h.writeConfigurationRecords = WriteRecords;
  h.loadConfiguredWorld = LoadWorldPart;
  h.loadConfiguredShapes = LoadShapesPart;
  h.loadConfiguredPalette = LoadPalettePart;
  h.loadConfiguredMessages = LoadMessagesPart;
  h.loadConfiguredSounds = LoadSoundsPart;
  h.loadConfiguredResources = LoadResourcesPart;
  h.loadConfiguredSprites = LoadWorldSprites;
  h.loadConfiguredBinaryBlocks = LoadBinaryBlocks;
  h.setUpWorld = SetUpWorld;
  return h;
}

// A compressed world is unpacked into a new folder of the viewer's private
// temporary folder, never beside the archive: the user's files there (one of
// the same name as a member above all) are not touched. The world is the last
// member written.
const char* UnpackArchivePrivately(const char* archivePath) {
  char folder[MAX_PATH_TEXT];
  if (!CreateTemporarySubfolder(folder, sizeof folder - 1)) return nullptr;
  const std::size_t n = std::strlen(folder);
  folder[n] = '/';
  folder[n + 1] = 0;
  const char* unpacked = ExtractArchiveInto(archivePath, folder);
  if (unpacked == nullptr) {
    folder[n] = 0;
    RemoveTemporarySubfolder(folder);
  }
  return unpacked;
}

// Removes the folder an unpacked world lies in, with every member; a path
// that is not in such a folder is left alone.
void RemoveUnpackedArchive(const char* unpackedPath) {
  char folder[MAX_PATH_TEXT];
  if (unpackedPath == nullptr || std::strlen(unpackedPath) >= sizeof folder) return;
  std::strcpy(folder, unpackedPath);
  char* slash = std::strrchr(folder, '/');
  if (slash == nullptr) return;
  *slash = 0;
  RemoveTemporarySubfolder(folder);
}

constexpr WorldPartStore DefaultPartStore() {
  return WorldPartStore{ResolvePartPath, GetPartSize, LoadPart, SaveWorldParts, UnpackArchivePrivately,
                        RemoveUnpackedArchive};
}

// The sprite directory holds addresses while the part is loaded and offsets
// in the file.
void SpriteImagesToFile(std::uint8_t* bank, std::int32_t) { SpriteAddressesToOffsets(bank, bank); }
void SpriteImagesToMemory(std::uint8_t* bank, std::int32_t) { SpriteOffsetsToAddresses(bank); }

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
    const BinaryBlock& b = BinaryBlocks[i];
    SavedBinaryBlock& saved = parts.blocks[i];
    std::memcpy(saved.name, b.name, sizeof saved.name);
    saved.name[sizeof saved.name - 1] = 0;
    saved.data = b.buffer;
    saved.length = b.buffer != nullptr ? static_cast<std::int32_t>(b.used) : 0;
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
  return &parts;
}

}  // namespace

std::int16_t LoadNamedPart(int kind, int n) {
  const NamedPart* part = FindNamedPart(kind);
  if (part == nullptr) return -1;
  PartBank& bank = *part->bank;
  PartRecord record;
  if (!FindConfiguredRecord(kind, n, &record)) return -1;
  char name[80];
  if (!PartNameOf(record, name)) return -1;

  if (!WorldNamed && part->template_ != nullptr) {
    const DefaultPart t = part->template_();
    if (bank.buffer == nullptr || bank.capacity < t.size) {
      if (!AllocatePartBank(bank, t.size)) return -1;
    }
    std::memcpy(bank.buffer, t.bytes, t.size);
    bank.used = t.size;
    SetPartBankPlace(bank, ConfigurationBank.folder, name);
  } else {
    if (PartStore.loadPart == nullptr || bank.buffer == nullptr) return -1;
    const std::int32_t got = PartStore.loadPart(name, bank.buffer,
                                                static_cast<std::int32_t>(bank.capacity),
                                                part->tag, 1);
    if (got < 0) {
      bank.used = 0;
      return -1;
    }
    bank.used = static_cast<std::uint32_t>(got);
    if (part->check != nullptr && !part->check(bank.buffer, bank.used)) {
      ReportPartError(name, part->tag, PART_ERROR_INVALID, 1);
      bank.used = 0;
      return -1;
    }
    char folder[80];
    char file[80];
    const char* resolved =
        PartStore.resolvePartPath != nullptr ? PartStore.resolvePartPath(name, part->tag) : name;
    SplitPath(resolved, folder, file);
    SetPartBankPlace(bank, folder, file);
  }
  if (kind == 8 || kind == 7) TakeNameLists();
  if (kind == 7) RebuildShapeIndex();
  return 0;
}

WorldPartStore PartStore = DefaultPartStore();
WorldEngineHooks WorldEngine = DefaultEngineHooks();

void RestoreWorldLoadServices() {
  PartStore = DefaultPartStore();
  WorldEngine = DefaultEngineHooks();
}


void ProvideBanksForSaving() { SetWorldPartsProvider(BanksForSaving); }

void ShareConfigurationWithDrivers() {
  ConfigurationServices.bankFileName = BankFileNameOf;
  SetConfigurationParts({ConfigurationBank.buffer, ConfigurationBank.capacity, ConfigurationBank.used},
                        {PreferencesBank.buffer, PreferencesBank.capacity, PreferencesBank.used});
}
