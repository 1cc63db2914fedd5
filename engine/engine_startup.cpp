#include "engine/engine_startup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/viewer_mode.h"
#include "engine/config_records.h"
#include "engine/configured_parts.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_ring.h"
#include "engine/frame_cycle.h"
#include "engine/base/random.h"
#include "engine/base/shell_services.h"
#include "engine/screen_calls.h"
#include "engine/base/exit_text.h"
#include "engine/host/library_loader.h"
#include "engine/input_poll.h"
#include "engine/host/viewer_service_record.h"
#include "engine/program_folder.h"
#include "engine/base/system_messages.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_clock.h"
#include "include/display_list.h"
#include "platform/exit_list.h"
#include "platform/file_io.h"
#include "platform/library.h"
#include "platform/local_time.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/text_case.h"
#include "world/bank_pointers.h"
#include "world/default_parts.h"
#include "world/file_list.h"
#include "world/file_names.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/motion_paths.h"
#include "world/object_index.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/world_load.h"
#include "world/world_load_services.h"
#include "engine/display_list_buffers.h"

std::uint8_t StartUpDone = 0;
char ProgramFolder[PROGRAM_FOLDER_SIZE] = {};
char PreferencesFileName[16] = {};
char DeviceLibraryName[80] = {};
std::uint8_t* WorkBuffer = nullptr;
std::uint8_t* WorkBufferLastByte = nullptr;
std::uint8_t* ScratchBuffer = nullptr;
std::uint32_t ScratchBufferSize = 0;
std::uint8_t* DisplayListSecondHalf = nullptr;
EngineStartupServices EngineStartup = {};

namespace {

constexpr std::uint16_t kFailed = 0xFFFF;
constexpr std::size_t kPathSize = PATH_BUFFER_SIZE;
constexpr std::int32_t kRoom = 1000;  // added to every bank's capacity
constexpr std::uint32_t kScratchSize = 1000;
constexpr std::uint32_t kClearTwiceModeFlag = 0x40;
constexpr int kBusyPointer = -68;

constexpr char kNoPreferencesMemory[] = "ERROR: Cannot allocate memory for preferences file";
constexpr char kNoConfigurationMemory[] = "ERROR: Cannot allocate memory for configuration file";
constexpr char kNoSystemMessages[] =
    "ERROR: No system message data specifed (check environment variable)";
constexpr char kNoSystemMessageMemory[] = "ERROR: Cannot allocate memory for system messages";

// A compressed world unpacked by this start-up: its temporary container,
// removed at the end of start-up whichever way it ends.
struct UnpackedWorld {
  bool pending = false;
  char path[WORLD_PATH_SIZE] = {};
  char saved[WORLD_PATH_SIZE] = {};
} g_unpacked;

void RemoveUnpackedWorldIfAny() {
  if (!g_unpacked.pending) return;
  g_unpacked.pending = false;
  RemoveUnpackedWorld(g_unpacked.path, g_unpacked.saved);
}

std::uint16_t Fail() {
  RemoveUnpackedWorldIfAny();
  return kFailed;
}

std::uint16_t FailWith(const char* text) {
  SetExitText(text);
  return Fail();
}

std::uint16_t FailWithMessage(MessageNumber number) { return FailWith(SystemMessage(number)); }

// Writes a line of text that may come from a world's system messages: control
// characters are shown as '?' so no text can steer the terminal.
void WriteLine(const char* text) {
  for (const char* p = text != nullptr ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    std::fputc(c < 0x20 || c == 0x7F ? '?' : c, stdout);
  }
  std::fputc('\n', stdout);
}

// The exit-list entries whose work returns a status.
void UnloadConfiguredLibrariesAtExit() { UnloadConfiguredLibraries(); }

ByteSpan RecordsOf(const PartBank& bank) {
  if (bank.buffer == nullptr || bank.used <= PART_HEADER_SIZE) return {};
  return ByteSpan{bank.buffer + PART_HEADER_SIZE, bank.used - PART_HEADER_SIZE};
}

// Hands both configuration banks to the configuration records and to driver
// control.
void ShareConfigurationParts() {
  auto buffer = [](const PartBank& bank) {
    return ConfigurationPartBuffer{bank.buffer, bank.capacity, bank.used};
  };
  SetConfigurationParts(buffer(ConfigurationBank), buffer(PreferencesBank));
  DriverEnv.configuration = RecordsOf(ConfigurationBank);
  DriverEnv.preferences = RecordsOf(PreferencesBank);
}

void Append(char* out, std::size_t size, const char* text) {
  const std::size_t n = std::strlen(out);
  if (n + 1 < size) std::snprintf(out + n, size - n, "%s", text);
}

// "NOTNAMED" + "." + extension, from system messages that may only give
// plain names.
void DefaultName(char* out, std::size_t size, const char* extension) {
  out[0] = 0;
  Append(out, size, SystemFileNameText(MESSAGE_NOTNAMED));
  Append(out, size, SystemFileNameText(MESSAGE_DOT));
  Append(out, size, extension);
}

// ---- Empty tables ---------------------------------------------------------

void ForgetBank(PartBank& bank) {
  bank.buffer = nullptr;
  bank.capacity = 0;
  bank.used = 0;
}

void ClearEngineTables() {
  for (PartBank* bank : {&ConfigurationBank, &WorldBank, &ShapeBank, &PaletteBank, &FontBank,
                         &SystemResourceBank, &MessageBank, &PreferencesBank, &ResourceBank,
                         &SpriteBank, &SoundBank, &SystemMessageBank, &SystemSpriteBank}) {
    ForgetBank(*bank);
  }
  DriverEnv.keyboardTable = nullptr;
  StartUpDone = 0;
  DriverEnv.reportPartErrors = false;
  ClearConfigurationTables();
  std::fill(std::begin(KeyTable), std::end(KeyTable), 0u);
  ClearDriverSelection();
  ClearDriverControl();
  ForgetBinaryBlocks();
  if (EngineStartup.clearDdeTables != nullptr) EngineStartup.clearDdeTables();
  for (int d = 0; d < DRIVERS_PER_CLASS; ++d) {
    SystemSpritePlacements[d] = nullptr;
    WorldSpritePlacements[d] = nullptr;
  }
}

// ---- The program folder ---------------------------------------------------

std::string g_folder_notes;

// The one folder the preferences part, the system's own parts and the
// libraries come from (engine/program_folder.h), in Linux form and ending
// in "/", so that messages show its paths as the user knows them. What the
// choice passed over is written out at once, a line each, before any later
// step can fail.
void ReadProgramFolder() {
  char setting[PATH_BUFFER_SIZE];
  ReadPathPreference(setting, sizeof setting);
  const ProgramFolderChoice choice =
      ChooseProgramFolder(ProgramFolderPath(), setting, ProfilePath("Orvane.INI"), PreferencesFileName);
  g_folder_notes.clear();
  std::vector<std::string> notes;
  // A settings file that something else took the place of (a world saved
  // over it, say) is not read line by line: a stray "key=value" of it could
  // name the folders the viewer trusts.
  if (ProfileIsRefused("Orvane.INI"))
    notes.push_back("The settings file " + ProfilePath("Orvane.INI") +
                    " is not a settings file (it holds binary bytes): none of its settings is used.");
  notes.insert(notes.end(), choice.notes.begin(), choice.notes.end());
  for (const std::string& note : notes) {
    WriteLine(note.c_str());
    g_folder_notes += note + "\n";
  }
  std::fflush(stdout);
  SetSystemFolder(choice.folder.c_str());
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", choice.folder.c_str());
  const std::size_t n = std::strlen(ProgramFolder);
  if (n == 0 || ProgramFolder[n - 1] != '/') Append(ProgramFolder, sizeof ProgramFolder, "/");
  DriverEnv.programFolder = ProgramFolder;
}

// ---- The preferences ------------------------------------------------------

std::uint16_t LoadPreferences() {
  char path[PROGRAM_FOLDER_SIZE + 16];
  std::snprintf(path, sizeof path, "%s%s", ProgramFolder, PreferencesFileName);
  const char* tag = PartKindTag(PART_KIND_CONFIGURATION);
  // A missing preferences part is no error, so its part error is no exit text.
  const char* exitText = ExitMessagePointer;
  const std::int32_t size = GetPartSize(path, tag, 0);
  ExitMessagePointer = exitText;
  if (size <= 0) return 0;
  if (!AllocatePartBank(PreferencesBank, static_cast<std::uint32_t>(size))) {
    return FailWith(kNoPreferencesMemory);
  }
  const std::int32_t got = LoadPart(path, PreferencesBank.buffer, size, tag, 0);
  if (got < 0) {
    FreePartBank(PreferencesBank);
    return Fail();
  }
  SetPartBankUsed(PreferencesBank, static_cast<std::uint32_t>(got));
  char folder[kPathSize];
  char name[kPathSize];
  SplitPath(path, folder, name);
  SetPartBankPlace(PreferencesBank, folder, name);
  return 0;
}

// ---- The configuration: the world's or the built-in one -------------------

bool HasExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return false;
  for (const char* p = dot; *p; ++p) {
    if (*p == '\\' || *p == '/') return false;
  }
  return true;
}

bool IsAbsolute(const char* path) {
  return path[0] == '\\' || path[0] == '/' || (path[0] != 0 && path[1] == ':');
}

std::uint16_t LoadBuiltInConfiguration() {
  const DefaultPart part = DefaultConfigurationPart();
  if (!AllocatePartBank(ConfigurationBank, part.size + static_cast<std::uint32_t>(kRoom))) {
    return FailWith(kNoConfigurationMemory);
  }
  std::memcpy(ConfigurationBank.buffer, part.bytes, part.size);
  SetPartBankUsed(ConfigurationBank, part.size);
  char name[kPathSize];
  DefaultName(name, sizeof name, "CFG");
  char folder[kPathSize];
  SplitPath(name, folder, nullptr);
  SetPartBankPlace(ConfigurationBank, folder, name);
  BankCapacity[BANK_WORLD] = DefaultWorldPart().size;
  BankCapacity[BANK_SHAPES] = DefaultShapesPart().size;
  BankCapacity[BANK_PALETTE] = DefaultPalettePart().size;
  WorldNamed = 0;
  return 0;
}

// `path` made absolute with the current folder in this platform's own form,
// so that the world's path and every message about it name the world as the
// user knows it.
void MakeAbsolute(char (&path)[WORLD_PATH_SIZE]) {
  if (IsAbsolute(path)) return;
  char absolute[WORLD_PATH_SIZE];
  if (!GetCurrentFolderPath(absolute, sizeof absolute)) absolute[0] = 0;
  Append(absolute, sizeof absolute, path);
  std::memcpy(path, absolute, sizeof path);
}

// The world path the viewer names the world by: for a compressed world the
// compressed file itself, made absolute as the world's path is (the
// container was unpacked into a private temporary folder and is removed at
// the end of start-up).
void RememberWorldPath(const char* path) {
  if (!g_unpacked.pending) {
    CopyFieldText(CurrentWorldPath, sizeof CurrentWorldPath, path);
    return;
  }
  char compressed[WORLD_PATH_SIZE];
  std::snprintf(compressed, sizeof compressed, "%s", g_unpacked.saved);
  MakeAbsolute(compressed);
  CopyFieldText(CurrentWorldPath, sizeof CurrentWorldPath, compressed);
}

bool IsFile(const char* path) {
  FileStatus status{};
  return StatFile(path, &status) == 0 && (status.attributes & FILE_ATTRIBUTE_FOLDER_BIT) == 0;
}

std::uint16_t LoadWorldConfiguration(const char* worldPath) {
  char path[WORLD_PATH_SIZE];
  std::snprintf(path, sizeof path, "%s", worldPath);
  char saved[WORLD_PATH_SIZE] = {};
  if (UnpackCompressedWorld(path, saved) != 0) {
    g_unpacked.pending = true;
    std::memcpy(g_unpacked.path, path, sizeof path);
    std::memcpy(g_unpacked.saved, saved, sizeof saved);
  }
  // The path keeps the user's spelling: the messages show it as given, and
  // on Linux a folder's letters are part of its name.
  WorldNamed = 1;
  MakeAbsolute(path);

  const char* tag = PartKindTag(PART_KIND_CONFIGURATION);
  const char* exitText = ExitMessagePointer;
  std::int32_t size = GetPartSize(path, tag, 0);
  if (size < 0) {
    if (HasExtension(path)) return Fail();
    // A world named without its extension is its container. Only when there
    // is one does the name as given give way to it: otherwise what is wrong
    // with the file (or folder) the user named is the message, not that a
    // file the user never named is missing.
    char container[WORLD_PATH_SIZE] = {};
    Append(container, sizeof container, path);
    Append(container, sizeof container, SystemFileNameText(MESSAGE_DOT));
    Append(container, sizeof container, "ZWD");
    if (!IsFile(container)) return Fail();
    std::memcpy(path, container, sizeof path);
    size = GetPartSize(path, tag, 0);
    if (size < 0) return Fail();
  }
  ExitMessagePointer = exitText;

  RememberWorldPath(path);
  char resolved[WORLD_PATH_SIZE];
  std::snprintf(resolved, sizeof resolved, "%s", ResolvePartPath(path, tag));

  char folder[kPathSize];
  char name[kPathSize];
  SplitPath(resolved, folder, name);
  if (!AllocatePartBank(ConfigurationBank, static_cast<std::uint32_t>(size + kRoom))) {
    return FailWith(kNoConfigurationMemory);
  }
  const std::int32_t got = LoadPart(resolved, ConfigurationBank.buffer,
                                    static_cast<std::int32_t>(ConfigurationBank.capacity), tag, 0);
  if (got < 0) return Fail();
  SetPartBankUsed(ConfigurationBank, static_cast<std::uint32_t>(got));
  SetPartBankPlace(ConfigurationBank, folder, name);
  return 0;
}

// ---- The system messages --------------------------------------------------

std::uint16_t AllocateSystemMessages() {
  std::int32_t largest = 0;
  bool named = false;
  for (const PartBank* bank : {&ConfigurationBank, &PreferencesBank}) {
    ConfigurationRecordWalk walk(RecordsOf(*bank));
    ConfigRecord record;
    while (walk.Next(&record)) {
      if (record.kind != CONFIG_SYSTEM_MESSAGES) continue;
      named = true;
      const char* tag = PartKindTag(PART_KIND_MESSAGE);
      char path[kPathSize];
      if (!RecordPartName(record, path)) {
        ReportPartError("", tag, PART_ERROR_NOT_FOUND, 0);
        return Fail();
      }
      // A world's part outside the world is not even measured.
      std::string confined;
      if (!ConfiguredPartPath(record, tag, &confined)) return Fail();
      const std::int32_t size = GetPartSize(confined.c_str(), tag, 0);
      if (size <= 0) return Fail();
      largest = std::max(largest, size);
    }
  }
  if (!named) return FailWith(kNoSystemMessages);
  if (!AllocatePartBank(SystemMessageBank, static_cast<std::uint32_t>(largest + kRoom))) {
    return FailWith(kNoSystemMessageMemory);
  }
  LoadSystemMessages(0);
  return 0;
}

// ---- The parts' default names ---------------------------------------------

// The binary blocks' folder: a folder inside a world container is cut back
// to the folder that holds the container.
void BinaryBlockFolderOf(const char* folder, char out[kPathSize]) {
  CopyFieldText(out, kPathSize, folder);
  for (const char* mark : {SystemMessage(MESSAGE_MARK_ZWD_MEMBER), SystemMessage(MESSAGE_MARK_YVS_MEMBER)}) {
    if (mark[0] == 0) continue;
    char upper[kPathSize];
    for (std::size_t i = 0; i < kPathSize; ++i) upper[i] = AsciiUpper(out[i]);
    if (const char* at = std::strstr(upper, mark)) {
      out[at - upper] = 0;
      char container[kPathSize];
      SplitPath(out, container, nullptr);
      CopyFieldText(out, kPathSize, container);
      return;
    }
  }
}

void SetDefaultNames() {
  struct Named {
    PartBank* bank;
    const char* extension;
    bool configurationFolder;
  };
  const Named names[] = {
      {&WorldBank, "WLD", false},         {&ShapeBank, "SHP", false},
      {&SoundBank, "SND", true},          {&MessageBank, "MSG", true},
      {&SystemResourceBank, "RSC", true}, {&ResourceBank, "RSC", true},
      {&PaletteBank, "PAL", false},       {&SystemSpriteBank, "SPR", true},
      {&SpriteBank, "SPR", true},         {&FontBank, "FNT", false},
  };
  for (const Named& n : names) {
    char name[kPathSize];
    DefaultName(name, sizeof name, n.extension);
    SetPartBankPlace(*n.bank, n.configurationFolder ? ConfigurationBank.folder : n.bank->folder, name);
  }
  DefaultName(DeviceLibraryName, sizeof DeviceLibraryName, "DEV");
  DefaultName(BinaryBlockFileName, sizeof BinaryBlockFileName, "PCX");
  BinaryBlockFolderOf(ConfigurationBank.folder, BinaryBlockFolder);
}

// ---- The configurations applied -------------------------------------------

struct AppliedCounts {
  int viewpoints;
  int inputSettings;
};

AppliedCounts Apply(const PartBank& bank, bool overPreferences) {
  const ByteSpan records = RecordsOf(bank);
  ApplyConfiguration(records.data, records.length, overPreferences);
  return {ViewpointPointerCount, InputSettingsRecordCount};
}

void ApplyConfigurations(bool worldNamed) {
  CurrentDriverIndex[7] = 0;
  DriverEnv.inputRecord30 = {};
  AppliedCounts counts{ViewpointPointerCount, InputSettingsRecordCount};
  std::uint32_t preferenceFlags = 0;
  if (PreferencesBank.buffer != nullptr) {
    counts = Apply(PreferencesBank, false);
    preferenceFlags = ViewFlags & VIEW_FLAGS_KEPT_ON_LOAD;
    DriverEnv.screenFlag = (ViewFlags & VIEW_FLAG_PALETTE_SETTING) != 0 ? 1 : 0;
  }
  if (worldNamed) {
    const AppliedCounts world = Apply(ConfigurationBank, PreferencesBank.buffer != nullptr);
    ViewpointPointerCount = std::max(counts.viewpoints, world.viewpoints);
    InputSettingsRecordCount = std::max(counts.inputSettings, world.inputSettings);
    ViewFlags = (ViewFlags & ~VIEW_FLAGS_KEPT_ON_LOAD) | preferenceFlags;
  }
  AddExitFunction(UnloadConfiguredLibrariesAtExit);
}

// ---- Capacities and work buffers ------------------------------------------

std::uint16_t CheckCapacities() {
  const ConfiguredBank needed[] = {BANK_WORLD,           BANK_SHAPES, BANK_PALETTE,
                                   BANK_SYSTEM_RESOURCES, BANK_FONT,   BANK_SYSTEM_SPRITES};
  for (int i = 0; i < 6; ++i) {
    if (BankCapacity[needed[i]] != 0) continue;
    // A part the configuration names but that could not be sized stopped
    // the configuration there: its error says what is wrong, and with which
    // file, better than the capacity it left empty.
    if (ExitMessagePointer == PartErrorText) return Fail();
    return FailWithMessage(MESSAGE_NO_WORLD_CAPACITY + i);
  }
  return 0;
}

bool AllocateBank(PartBank& bank, ConfiguredBank capacity) {
  return AllocatePartBank(bank, static_cast<std::uint32_t>(BankCapacity[capacity] + kRoom));
}

std::uint16_t AllocateWorkBuffers() {
  const std::uint32_t workSize = std::max<std::uint32_t>(WorkBufferSize, 1);
  WorkBuffer = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(workSize)));
  if (WorkBuffer == nullptr) return FailWithMessage(MESSAGE_NO_WORK_BUFFER);
  WorkBufferLastByte = WorkBuffer + workSize - 1;
  *WorkBufferLastByte = 0xFF;
  if (!AllocateSlotStore(SLOT_STORE_INITIAL_ENTRIES)) return FailWithMessage(MESSAGE_NO_SLOT_STORE);
  ScratchBuffer = static_cast<std::uint8_t*>(AllocateMemory(kScratchSize));
  ScratchBufferSize = ScratchBuffer != nullptr ? kScratchSize : 0;
  if (AllocateDisplayLists(static_cast<std::int32_t>(DriverEnv.displayListLimit)) != 0)
    return FailWithMessage(MESSAGE_NO_DISPLAY_LISTS);
  DisplayListSecondHalf = DisplayListBuffers[0] + DisplayListLimit;
  if (!AllocateBank(SystemResourceBank, BANK_SYSTEM_RESOURCES))
    return FailWithMessage(MESSAGE_NO_SYSTEM_RESOURCE_BANK);
  if (!AllocateBank(FontBank, BANK_FONT)) return FailWithMessage(MESSAGE_NO_FONT_BANK);
  if (!AllocateBank(SystemSpriteBank, BANK_SYSTEM_SPRITES))
    return FailWithMessage(MESSAGE_NO_SYSTEM_SPRITE_BANK);
  return 0;
}

// ---- The drivers ----------------------------------------------------------

std::uint8_t g_heldSoundCount = 0;

void SelectDrivers() {
  DescribeDrivers();
  SelectDeviceDrivers();
  SaveSelectionAtStart();
  PrepareDriverInitRecord();
  // Sound opens last, once its bank can be had.
  g_heldSoundCount = SelectedDriverCounts[DRIVER_CLASS_SOUND];
  SelectedDriverCounts[DRIVER_CLASS_SOUND] = 0;
}

void MakeFirstDisplayCurrent() {
  if (SelectedDriverCounts[DRIVER_CLASS_DISPLAY] != 0) {
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = SelectedDriverLists[DRIVER_CLASS_DISPLAY][0];
  }
}

void Present(std::uint8_t mode) {
  PresentMode = mode;
  Screen.presentFrame();
  PresentMode = 0;
}

std::uint16_t OpenDrivers() {
  OpenTimerDriver();
  AddExitFunction(CloseTimerDriver);
  StartWorldClock();

  OpenKeyboardDriver();
  AddExitFunction(CloseKeyboardDriver);
  LoadConfiguredFont(0);
  RenewFontRecords();
  DriverEnv.palette = DefaultPaletteTable(0);

  OpenDisplayDrivers();
  AddExitFunction(CloseDisplayDrivers);
  if (AllocateSpritePlacements() != 0) return FailWithMessage(MESSAGE_NO_SPRITE_SAVE_AREAS);

  OpenSerialDriver();
  AddExitFunction(CloseSerialDriver);
  DescribeDriverClass(DRIVER_CLASS_INPUT);
  ConfigureInputDevices(0);
  OpenInputDevices();
  AddExitFunction(CloseInputDevices);

  LoadSystemResources(0);
  LoadSystemSprites(0);
  if (AllocatePointerSaveAreas() != 0) return FailWithMessage(MESSAGE_NO_SPRITE_SAVE_AREAS);

  MakeFirstDisplayCurrent();
  OpenMouseDriver();
  AddExitFunction(CloseMouseDriver);
  for (int n = 0; n < ViewpointPointerCount; ++n) {
    if (ViewpointRecord* record = ViewpointAt(n)) FitViewpointToDisplay(record);
  }
  if (CurrentMouseRecord != nullptr && CurrentPointerRecord != nullptr) {
    CurrentPointerRecord->x = CurrentMouseRecord->x;
    CurrentPointerRecord->y = CurrentMouseRecord->y;
  }
  EnterPointerHook();
  Present(1);
  return 0;
}

// ---- The world's banks ----------------------------------------------------

std::uint16_t AllocateWorldBanks() {
  struct Needed {
    PartBank* bank;
    ConfiguredBank capacity;
    MessageNumber message;
    bool always;
  };
  const Needed banks[] = {
      {&WorldBank, BANK_WORLD, MESSAGE_NO_WORLD_BANK, true},
      {&ShapeBank, BANK_SHAPES, MESSAGE_NO_SHAPE_BANK, true},
      {&PaletteBank, BANK_PALETTE, MESSAGE_NO_PALETTE_BANK, true},
      {&MessageBank, BANK_MESSAGES, MESSAGE_NO_MESSAGE_BANK, false},
      {&ResourceBank, BANK_RESOURCES, MESSAGE_NO_RESOURCE_BANK, false},
      {&SpriteBank, BANK_SPRITES, MESSAGE_NO_SPRITE_BANK, false},
      {&SoundBank, BANK_SOUNDS, MESSAGE_NO_SOUND_BANK, false},
  };
  for (const Needed& n : banks) {
    if (!n.always && BankCapacity[n.capacity] == 0) continue;
    if (!AllocateBank(*n.bank, n.capacity)) return FailWithMessage(n.message);
  }
  return 0;
}

// ---- The configured parts and the first picture ---------------------------

// The parts of the world, false when a world the user named has a world or
// shape part that did not load (its part error is the exit text).
bool LoadConfiguredParts() {
  ConfiguredLibrary preferences[LIBRARY_SLOT_COUNT];
  ConfiguredLibrary configuration[LIBRARY_SLOT_COUNT];
  // The names stay in the banks for as long as the loader reads them.
  static char names[2][LIBRARY_SLOT_COUNT][PART_NAME_FIELD];
  int counts[2] = {0, 0};
  ConfiguredLibrary* lists[2] = {preferences, configuration};
  const PartBank* banks[2] = {&PreferencesBank, &ConfigurationBank};
  for (int list = 0; list < 2; ++list) {
    const ByteSpan records = RecordsOf(*banks[list]);
    ConfigurationRecordWalk walk(records);
    ConfigRecord record;
    while (counts[list] < LIBRARY_SLOT_COUNT && walk.Next(&record)) {
      if (record.kind != CONFIG_APPLICATION_LIBRARY && record.kind != CONFIG_APPLICATION_ENTRY &&
          record.kind != CONFIG_LIBRARY_KIND_8)
        continue;
      char* name = names[list][counts[list]];
      if (!RecordPartName(record, name)) name[0] = 0;
      lists[list][counts[list]++] = ConfiguredLibrary{record.kind, name};
    }
  }
  LoadConfiguredLibraries(preferences, counts[0], configuration, counts[1], 0);
  LoadConfiguredSprites(0);
  LoadConfiguredBinaryBlocks();
  // A world the user named that cannot be shown ends the start, as it ends
  // a later open: the viewer never runs an empty world in its place.
  if (LoadConfiguredWorld(0) != 0 && WorldNamed != 0) return false;
  if (LoadConfiguredShapes(0) != 0 && WorldNamed != 0) return false;
  LoadConfiguredMessages(0);
  LoadConfiguredResources(0);
  // The sound drivers, opened before, are handed the sounds as they load.
  LoadConfiguredSounds(0);
  return true;
}

void ClearAndPresent() {
  MakeFirstDisplayCurrent();
  Screen.clearAllDisplays();
  Screen.presentFrame();
  const DisplayModeRecord* mode = DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]];
  if (mode != nullptr && (mode->flags & kClearTwiceModeFlag) != 0) Screen.clearAllDisplays();
}

void FreeBuffer(std::uint8_t*& buffer) {
  FreeMemory(buffer);
  buffer = nullptr;
}

}  // namespace

void RenewFontRecords() { DriverEnv.fontRecords = RecordsOf(FontBank).data; }

const char* ProgramFolderNotes() { return g_folder_notes.c_str(); }

std::uint16_t StartEngine(const char* worldPath) {
  ClearEngineTables();
  ResetExitText();
  AddExitFunction(ShutdownEngine);
  for (int i = 0; i < 4; ++i) ConfiguredTimerRequestPointers[i] = &ConfiguredTimerRequests[i];

  std::snprintf(PreferencesFileName, sizeof PreferencesFileName, "YIS%sCFG",
                SystemFileNameText(MESSAGE_DOT));
  ReadProgramFolder();
  if (LoadPreferences() != 0) return kFailed;

  const bool worldNamed = worldPath != nullptr;
  if ((worldNamed ? LoadWorldConfiguration(worldPath) : LoadBuiltInConfiguration()) != 0) return kFailed;
  // The world the user named starts a chain: its data folder serves every
  // world it loads.
  StartWorldChain(CurrentWorldPath);
  ConfigurationBankFolder = ConfigurationBank.folder;
  ShareConfigurationParts();

  if (AllocateSystemMessages() != 0) return kFailed;
  SetDefaultNames();
  ApplyConfigurations(worldNamed);
  // Applying may have moved the preferences (device records written back).
  ShareConfigurationParts();

  if (CheckCapacities() != 0 || AllocateWorkBuffers() != 0) return kFailed;
  SelectDrivers();
  if (OpenDrivers() != 0) return kFailed;

  ResetExitText();
  if (worldNamed) SetPointerImage(kBusyPointer);
  if (AllocateWorldBanks() != 0) return kFailed;

  SelectedDriverCounts[DRIVER_CLASS_SOUND] = g_heldSoundCount;
  OpenSoundDrivers();
  AddExitFunction(CloseSoundDrivers);
  AddExitFunction(UnloadAllLibraries);

  DriverEnv.worldBufferVariable = &WorldBank.buffer;
  if (!LoadConfiguredParts()) return Fail();
  if (OpenNetworkLink() != 0) return Fail();

  ClearAndPresent();
  if (LoadConfiguredPalette(0) != 0 && WorldNamed != 0) return Fail();
  RemoveUnpackedWorldIfAny();

  ResetFileListMask();
  StartUpDone = 1;
  DriverEnv.reportPartErrors = true;
  return 0;
}

void StartWorld() {
  MovementStep = 100;
  SetViewPointSize(4);
  // The world's objects from the world and shape parts the banks hold.
  SetUpWorldAgain();
  SelectViewpoint(0);
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = SelectedDriverLists[DRIVER_CLASS_DISPLAY][0];
  StoreCameraInto(ViewpointAt(CurrentViewpoint));

  // The same world runs differently each time it starts.
  const LocalTime t = CurrentLocalTime();
  const std::uint32_t seed =
      ((static_cast<std::uint32_t>(t.minute) + static_cast<std::uint32_t>(t.second) * 256) * 32768 +
       static_cast<std::uint32_t>(t.hour) * 320 + static_cast<std::uint32_t>(t.day)) *
      8;
  Random(seed);

  EventRingReadIndex = EventRingWriteIndex;

  PointerViewpoint = 1;
  // The world counts as started already while the libraries' start-up hook
  // runs.
  EngineStarted = 1;
  // Every world starts with the same view flags, however it was opened.
  ViewFlags = ViewFlagsAtWorldStart(ViewFlags);
  PaletteSettingAtStart = (ViewFlags & VIEW_FLAG_PALETTE_SETTING) != 0 ? 1 : 0;
  SetViewPointSize(10);
  ViewpointChainHead = 1;
  CurrentViewpoint = 1;
  // No palette chosen yet: the next selection is always sent, and the first
  // frame hands the display the whole palette the configuration selected.
  CurrentPalette = 0xFFFF;
  PendingPaletteFirst = 0;
  PendingPaletteLast = 0xFF;

  CallApplicationHook(ServiceSlot::HookStartup);

  // The view's window size, whatever display mode the configuration named.
  DriverEnv.displayMode = 3;
  CurrentDisplayMode = 3;
  RememberSettingsAsSetUp();
}

void ShutdownEngine() {
  WriteLine(SystemMessage(MESSAGE_EMPTY));
  WriteLine(ExitMessagePointer);
  std::fflush(stdout);
  // The drivers and libraries have gone before: the banks go without their
  // rows of the bank pointer table, and the tables that pointed into them
  // are emptied below.
  const std::span<const BankPointerRow> rows = BankPointerTable();
  SetBankPointerTable({});
  for (PartBank* bank : {&ConfigurationBank, &SystemMessageBank, &WorldBank, &ShapeBank,
                         &PaletteBank, &MessageBank, &SystemResourceBank, &ResourceBank, &FontBank,
                         &SystemSpriteBank, &SpriteBank}) {
    FreePartBank(*bank);
  }
  SetBankPointerTable(rows);
  // The tables that pointed into the freed banks.
  RestoreBuiltInSystemMessages();
  UseBuiltInPalette();
  std::fill(std::begin(MessageTable), std::end(MessageTable), 0u);
  WorldNameList = {};
  ShapeNameList = {};
  FreeDisplayLists();
  DisplayListSecondHalf = nullptr;
  FreeSlotStore();
  FreeBuffer(WorkBuffer);
  WorkBufferLastByte = nullptr;
  FreeBuffer(ScratchBuffer);
  ScratchBufferSize = 0;
  FreeMotionPaths();
  if (EngineStartup.freeClipboard != nullptr) EngineStartup.freeClipboard();
  FreeSpritePlacements();
  FreeBinaryBlocks();
  EndWorldChain();
  // The next start chooses its folder again.
  SetSystemFolder(nullptr);
  StartUpDone = 0;
}
