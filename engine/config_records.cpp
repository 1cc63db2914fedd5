#include "engine/config_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/base/viewer_mode.h"
#include "engine/configured_parts.h"
#include "engine/device_part.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/base/exit_text.h"
#include "engine/host/library_loader.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_clock.h"
#include "include/little_endian.h"
#include "world/bank_fields.h"
#include "world/instantiate.h"
#include "world/part_banks.h"
#include "world/part_store.h"
#include "world/world_load.h"

namespace {

// Offsets in the general-settings body.
constexpr std::size_t kWorldSettingAt = 8;
constexpr std::size_t kKeyboardWordsAt = 9;
constexpr std::size_t kDetailBiasAt = 13;
constexpr std::size_t kDisplayModeAt = 15;
constexpr std::size_t kBackdropModeAt = 16;
constexpr std::size_t kDisplayListLimitAt = 17;
constexpr std::size_t kBackgroundColourAt = 21;
constexpr std::size_t kDetailLevelAt = 22;
constexpr std::size_t kViewFlagsAt = 23;
constexpr std::size_t kMovementLowAt = 27;
constexpr std::size_t kRotationStepAt = 29;
constexpr std::size_t kWorkBufferAt = 33;
constexpr std::size_t kKeptWordAt = 37;
constexpr std::size_t kMovementHighAt = 39;
constexpr std::size_t kSecondPeriodAt = 41;
constexpr std::size_t kFramePeriodAt = 43;
constexpr std::size_t kPointSizeAt = 45;
constexpr std::size_t kClockRateAt = 47;


// The dialogue timing words of the interface record.
constexpr std::size_t kTimingsAt = 75;

// The general settings a save writes back, as the engine holds them.
struct GeneralSettingsValues {
  std::int16_t detailBias;
  std::uint8_t displayMode;
  std::uint8_t backdropMode;
  std::uint8_t backgroundColour;
  std::int8_t detailLevel;
  std::uint32_t viewFlags;
  std::int32_t movementStep;
  std::uint16_t rotationStep;
  std::uint16_t keptWord;
  std::uint16_t secondPeriod;
  std::uint16_t framePeriod;
  std::uint16_t clockRate;
};

GeneralSettingsValues GeneralSettingsNow() {
  return {DetailBias,       CurrentDisplayMode, BackdropMode,        BackgroundColour,
          DetailLevel,      ViewFlags,          MovementStep,        RotationStep,
          KeptSettingsWord, SecondPeriod,       ShortestFramePeriod, WorldClockRate.load(std::memory_order_relaxed)};
}

// What a save compares the settings with, one per part a save writes into:
// the settings as the running world was set up, or as the last save wrote
// them into that part. A save writes only what differs from it, so a value
// nobody changed keeps the bytes its part was read with: a world's own
// settings, and what the engine sets by itself at the world's start (the
// view's mode, its drawing bits, the starting movement step), never become
// a part's. Unknown (nothing set up yet) means every setting is written.
struct SettingsBaseline {
  bool known = false;
  GeneralSettingsValues values{};
};
SettingsBaseline g_preferencesBaseline;
SettingsBaseline g_configurationBaseline;

// View flags a record keeps as it holds them: the palette setting, which the
// engine turns on by itself, and the frame bit every frame clears.
constexpr std::uint32_t kViewFlagsTheRecordKeeps = VIEW_FLAG_PALETTE_SETTING | VIEW_FLAG_LIMIT_ONCE;

void WriteGeneralSettings(std::uint8_t* b, SettingsBaseline& baseline) {
  const GeneralSettingsValues now = GeneralSettingsNow();
  const GeneralSettingsValues& then = baseline.values;
  const auto changed = [&](auto GeneralSettingsValues::*field) {
    return !baseline.known || now.*field != then.*field;
  };
  if (changed(&GeneralSettingsValues::detailBias)) {
    WriteU16LE(b + kDetailBiasAt, static_cast<std::uint16_t>(now.detailBias));
  }
  if (changed(&GeneralSettingsValues::displayMode)) b[kDisplayModeAt] = now.displayMode;
  if (changed(&GeneralSettingsValues::backdropMode)) b[kBackdropModeAt] = now.backdropMode;
  if (changed(&GeneralSettingsValues::backgroundColour)) b[kBackgroundColourAt] = now.backgroundColour;
  if (changed(&GeneralSettingsValues::detailLevel)) b[kDetailLevelAt] = static_cast<std::uint8_t>(now.detailLevel);
  // Flag by flag: only the bits that changed are the changes.
  std::uint32_t flags = baseline.known ? now.viewFlags ^ then.viewFlags : ~0u;
  flags &= ~(baseline.known ? kViewFlagsTheRecordKeeps : VIEW_FLAG_PALETTE_SETTING);
  WriteU32LE(b + kViewFlagsAt, (ReadU32LE(b + kViewFlagsAt) & ~flags) | (now.viewFlags & flags));
  if (changed(&GeneralSettingsValues::movementStep)) {
    auto step = static_cast<std::uint32_t>(now.movementStep);
    WriteU16LE(b + kMovementLowAt, static_cast<std::uint16_t>(step));
    WriteU16LE(b + kMovementHighAt, static_cast<std::uint16_t>(step >> 16));
  }
  if (changed(&GeneralSettingsValues::rotationStep)) WriteU16LE(b + kRotationStepAt, now.rotationStep);
  if (changed(&GeneralSettingsValues::keptWord)) WriteU16LE(b + kKeptWordAt, now.keptWord);
  if (changed(&GeneralSettingsValues::secondPeriod)) WriteU16LE(b + kSecondPeriodAt, now.secondPeriod);
  if (changed(&GeneralSettingsValues::framePeriod)) WriteU16LE(b + kFramePeriodAt, now.framePeriod);
  if (changed(&GeneralSettingsValues::clockRate)) WriteU16LE(b + kClockRateAt, now.clockRate);
}

std::uint8_t ReportByte() { return DriverEnv.reportPartErrors ? 1 : 0; }

std::int32_t SizePart(const char* name, const char* tag, std::uint8_t report) {
  return ConfigurationServices.getPartSize(name, tag, report);
}

// A part name must end inside its body; one that does not is no name.
bool PartName(const ConfigRecord& record, char (&name)[PART_NAME_FIELD]) {
  std::size_t limit = std::min(record.bodyLength, PART_NAME_FIELD);
  const void* end = std::memchr(record.body, 0, limit);
  if (end == nullptr) return false;
  std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - record.body);
  std::memcpy(name, record.body, n + 1);
  return true;
}

// The part-name kinds that set a bank's capacity, with their tags.
struct NamedPart {
  std::uint16_t kind;
  const char* tag;
  ConfiguredBank bank;
};
constexpr NamedPart kNamedParts[] = {
    {CONFIG_PALETTE, "PALT", BANK_PALETTE}, {CONFIG_SHAPES, "SHAP", BANK_SHAPES},
    {CONFIG_WORLD, "WRLD", BANK_WORLD},     {CONFIG_MESSAGES, "MESS", BANK_MESSAGES},
    {CONFIG_FONT, "FONT", BANK_FONT},       {CONFIG_SYSTEM_SPRITES, "SPRT", BANK_SYSTEM_SPRITES},
    {CONFIG_SPRITES, "SPRT", BANK_SPRITES}, {CONFIG_SOUNDS, "SOUN", BANK_SOUNDS},
};

const NamedPart* FindNamedPart(std::uint16_t kind) {
  for (const NamedPart& part : kNamedParts) {
    if (part.kind == kind) return &part;
  }
  return nullptr;
}

// Sizes a named part and raises its bank's capacity. Returns the size (0 or
// less: the part cannot be had). A record without a terminated name is
// passed over (returns 1).
std::int32_t SizeNamedPart(const ConfigRecord& record, const NamedPart& part, std::uint8_t report) {
  char name[PART_NAME_FIELD];
  if (!PartName(record, name)) return 1;
  // A world's part named outside the world is not even measured.
  std::string path;
  if (!ConfiguredPartPath(record, part.tag, &path)) return -1;
  std::int32_t size = SizePart(path.c_str(), part.tag, report);
  if (size > BankCapacity[part.bank]) BankCapacity[part.bank] = size;
  return size;
}

// Resources may still be in the old form: the new tag is tried quietly, the
// old one with the caller's reporting. The exit text that the quiet attempt
// may have written is put back once the part is sized.
std::int32_t SizeResourcePart(const ConfigRecord& record, ConfiguredBank bank, std::uint8_t report,
                              bool restoreOnFailure) {
  char name[PART_NAME_FIELD];
  if (!PartName(record, name)) return 1;
  std::string path;
  if (!ConfiguredPartPath(record, "RESC", &path)) return -1;
  const char* saved = ExitMessagePointer;
  std::int32_t size = SizePart(path.c_str(), "RESC", 0);
  if (size <= 0) size = SizePart(path.c_str(), "RSRC", report);
  if (size > 0 || restoreOnFailure) ExitMessagePointer = saved;
  if (size > BankCapacity[bank]) BankCapacity[bank] = size;
  return size;
}

static_assert(sizeof(ViewpointRecord) == VIEWPOINT_RECORD_SIZE);

// The built-in viewpoint: the whole display, no pictures, the end of the
// chain.
std::uint8_t* BuildBuiltInViewpoint(std::uint8_t* record) {
  ViewpointRecord builtIn{};
  builtIn.winflags = WIN_FULL | WIN_ASPECT;
  builtIn.backpicture = -1;
  builtIn.nextwin = -1;
  builtIn.backdrop = -1;
  std::memcpy(record, &builtIn, sizeof builtIn);
  return record;
}

void ResetViewpointTable() {
  std::fill(std::begin(ViewpointPointerTable), std::end(ViewpointPointerTable), nullptr);
  ViewpointPointerTable[0] = BuiltInViewpoint;
  ViewpointPointerCount = 1;
}

// Viewpoint records are written through the table (the frame writes the
// camera back into the current one); they lie in the configuration parts,
// which are the engine's own writable banks.
std::uint8_t* ViewpointBody(const ConfigRecord& record) { return const_cast<std::uint8_t*>(record.body); }

void AddViewpoint(const ConfigRecord& record) {
  if (record.bodyLength < VIEWPOINT_RECORD_SIZE) return;
  // The table's limit: further viewpoints are not taken.
  if (ViewpointPointerCount >= VIEWPOINT_TABLE_SIZE) return;
  ViewpointPointerTable[ViewpointPointerCount++] = ViewpointBody(record);
}

// The script follows the command number; a record without one has no script,
// and one whose code is broken is not taken.
void SetUserCommand(const ConfigRecord& record) {
  if (record.bodyLength < 2 || record.bodyLength > 0xFFFF) return;
  const std::uint8_t* code = record.body + 1;
  if (!CheckScriptWithin(code - 4, record.body + record.bodyLength)) return;
  UserCommandTable[record.body[0] & 127] = code;
  UserCommandLength[record.body[0] & 127] = static_cast<std::uint16_t>(record.bodyLength - 1);
}

ByteSpan Span(const ConfigRecord& record) {
  // The parts are banks the engine edits in place, so what it keeps of them
  // is writable (the device part's selection flags are written back).
  return {const_cast<std::uint8_t*>(record.body), record.bodyLength};
}

void ForgetPartPointers() {
  std::fill(std::begin(UserCommandTable), std::end(UserCommandTable), nullptr);
  DialogueAppearanceRecord = {CONFIG_INTERFACE, nullptr, 0};
  DriverEnv.keyboardTable = nullptr;
  DriverEnv.deviceRecords = {};
  DriverEnv.inputRecord30 = {};
}

// User commands and the kept records: the records whose bodies the engine
// points at, besides the viewpoints. A record too short for its kind is not
// kept. False for every other kind.
bool TakeRecordPointer(const ConfigRecord& record) {
  switch (record.kind) {
    case CONFIG_USER_COMMAND:
      SetUserCommand(record);
      return true;
    case CONFIG_INTERFACE:
      if (record.bodyLength >= INTERFACE_RECORD_SIZE) DialogueAppearanceRecord = record;
      return true;
    case CONFIG_KEYBOARD_TRANSLATION:
      if (record.bodyLength >= KEYBOARD_TRANSLATION_SIZE) DriverEnv.keyboardTable = record.body;
      return true;
    case CONFIG_DEVICE_PART:
      if (record.bodyLength >= 2) DriverEnv.deviceRecords = Span(record);  // room for the end mark
      return true;
    default:
      return false;
  }
}

// What start-up and a later world load both take from a record: viewpoints,
// the count of input settings, user commands and kept records. False for
// every other kind.
bool ApplyTableRecord(const ConfigRecord& record) {
  switch (record.kind) {
    case CONFIG_VIEWPOINT:
      AddViewpoint(record);
      return true;
    case CONFIG_INPUT_SETTINGS:
      ++InputSettingsRecordCount;
      return true;
    default:
      return TakeRecordPointer(record);
  }
}

// Both start with the built-in viewpoint and no input settings. A part
// applied right after the preferences puts its viewpoints over theirs at the
// same numbers, so a world that names no viewpoint of its own is seen through
// the preferences' views; any other pass clears the table, so that no entry
// outlives the part it points into.
void StartRecordTables(bool overPreferences) {
  if (overPreferences) {
    ViewpointPointerTable[0] = BuiltInViewpoint;
    ViewpointPointerCount = 1;
  } else {
    ResetViewpointTable();
  }
  InputSettingsRecordCount = 0;
}

void SetDialogueTimings(const ConfigRecord& record) {
  if (record.bodyLength < INTERFACE_RECORD_SIZE) return;
  const std::uint8_t* t = record.body + kTimingsAt;
  DialogueTimings = {ReadU16LE(t),     ReadU16LE(t + 2),  ReadU16LE(t + 4), ReadU16LE(t + 6),
                     ReadU16LE(t + 8), ReadU16LE(t + 10), ReadU16LE(t + 12)};
}

void SetMultiUser(const ConfigRecord& record) {
  if (record.bodyLength < MULTI_USER_RECORD_SIZE) return;
  const std::uint8_t* b = record.body;
  UserCount = static_cast<std::int16_t>(ReadU16LE(b));
  DriverEnv.station = ReadU16LE(b + 2);
  DriverEnv.connectionWait = ReadU32LE(b + 4);
  DriverEnv.timeOut = ReadU32LE(b + 8);
  DriverEnv.thirdNetworkValue = ReadU32LE(b + 12);
}

// The general settings that a world load sets again as well as start-up.
void ApplyWorldSettings(const std::uint8_t* b) {
  auto bias = static_cast<std::int16_t>(ReadU16LE(b + kDetailBiasAt));
  if (bias >= -10 && bias <= 10) DetailBias = bias;
  BackdropMode = b[kBackdropModeAt];
  BackgroundColour = b[kBackgroundColourAt];
  if (b[kDetailLevelAt] <= 4) DetailLevel = static_cast<std::int8_t>(b[kDetailLevelAt]);
  ViewFlags = ReadU32LE(b + kViewFlagsAt);
  std::uint32_t high = ReadU16LE(b + kMovementHighAt);
  MovementStep = static_cast<std::int32_t>((high << 16) | ReadU16LE(b + kMovementLowAt));
  RotationStep = ReadU16LE(b + kRotationStepAt);
  KeptSettingsWord = ReadU16LE(b + kKeptWordAt);
  std::uint16_t second = ReadU16LE(b + kSecondPeriodAt);
  SecondPeriod = second != 0 ? second : 100;
  std::uint16_t frame = ReadU16LE(b + kFramePeriodAt);
  ShortestFramePeriod = frame != 0 ? frame : 50;
  std::uint16_t rate = ReadU16LE(b + kClockRateAt);
  WorldClockRate.store(rate != 0 ? rate : BUILT_IN_CLOCK_RATE, std::memory_order_relaxed);
}

void ApplyGeneralSettings(const ConfigRecord& record) {
  if (record.bodyLength < GENERAL_SETTINGS_SIZE) return;
  const std::uint8_t* b = record.body;
  // A period of 0 leaves the request as an earlier record set it.
  for (int i = 0; i < 4; ++i) {
    std::uint16_t period = ReadU16LE(b + 2 * i);
    if (period != 0) DriverEnv.timerPeriods[i] = period;
  }
  WorldSetting = b[kWorldSettingAt];
  DriverEnv.keyboardWord0 = ReadU16LE(b + kKeyboardWordsAt);
  DriverEnv.keyboardWord1 = ReadU16LE(b + kKeyboardWordsAt + 2);
  DriverEnv.displayMode = b[kDisplayModeAt];
  // Each display list buffer is twice the limit: the limit stays small
  // enough for that to be a size the allocator can be asked for.
  std::uint32_t limit = ReadU32LE(b + kDisplayListLimitAt);
  DriverEnv.displayListLimit = std::clamp<std::uint32_t>(limit, 6000, 0x3FFFFFFF);
  std::uint32_t work = ReadU32LE(b + kWorkBufferAt);
  WorkBufferSize = work != 0 ? work : 4000;
  std::uint16_t pointSize = ReadU16LE(b + kPointSizeAt);
  if (pointSize >= 4 && pointSize <= 20) DriverEnv.polygonPointSize = pointSize;
  ApplyWorldSettings(b);
}

// At a later world load the configured timer requests are taken out of the
// timer driver and given to it again with the new periods, 0 included.
void RestartConfiguredTimers(const std::uint8_t* b) {
  for (int i = 0; i < 4; ++i) DriverEnv.timerPeriods[i] = ReadU16LE(b + 2 * i);
  RenewConfiguredTimerRequests();
}

// Points every selected driver whose device type has an entry in the device
// part at that entry's settings again, after the part moved; settings that
// neither part holds any more point at nothing.
void RefreshDriverSettings() {
  auto held = [](const std::uint8_t* p) {
    for (const ByteSpan* list : {&DriverEnv.configuration, &DriverEnv.preferences}) {
      if (list->data != nullptr && p >= list->data && p < list->data + list->length) return true;
    }
    return false;
  };
  for (auto& row : DeviceSettings) {
    for (DeviceEntryRef& entry : row) {
      if (entry.head != nullptr && !held(entry.head)) entry = {};
    }
  }
  WalkDeviceEntries(DriverEnv.deviceRecords, [](int driverClass, const DeviceEntryRef& entry) {
    for (int k = 0; k < SelectedDriverCounts[driverClass]; ++k) {
      int i = SelectedDriverLists[driverClass][k];
      if (i < DRIVERS_PER_CLASS && DeviceTypes[driverClass][i] == (entry.deviceType & 0xFF)) {
        DeviceSettings[driverClass][i] = entry;
      }
    }
  });
}

// The record lists of both parts, as driver control reads them.
void PublishConfigurationParts() {
  auto records = [](const ConfigurationPartBuffer& part) -> ByteSpan {
    if (part.buffer == nullptr || part.used <= static_cast<std::int32_t>(PART_HEADER_SIZE))
      return {};
    return {part.buffer + PART_HEADER_SIZE, static_cast<std::size_t>(part.used) - PART_HEADER_SIZE};
  };
  DriverEnv.configuration = records(ConfigurationPart);
  DriverEnv.preferences = records(PreferencesPart);
}

}  // namespace

bool IsWorldsRecord(const ConfigRecord& record) {
  const ByteSpan& world = DriverEnv.configuration;
  return world.data != nullptr && record.body >= world.data && record.body < world.data + world.length;
}

namespace {

// The library name of kinds 6 and 32. A world's device library is taken by
// its bare name, found where the installation keeps its own: the folder of a
// path the world gives is not followed.
bool LoadLibraryRecord(const ConfigRecord& record) {
  char name[PART_NAME_FIELD];
  if (!PartName(record, name)) return true;  // no name: nothing to load
  const char* bare = name;
  if (IsWorldsRecord(record)) {
    for (const char* c = name; *c != 0; ++c) {
      if (*c == '\\' || *c == '/' || *c == ':') bare = c + 1;
    }
  }
  return ConfigurationServices.loadConfiguredLibrary(bare) == 0;
}

}  // namespace

bool ConfigurationRecordWalk::Next(ConfigRecord* record) {
  PartRecord found;
  if (NextRecord(walk_, &found) != RECORD_STEP_RECORD) return false;
  *record = {found.kind, found.head + 4, static_cast<std::size_t>(found.length - 4)};
  return true;
}

ConfigurationPartBuffer ConfigurationPart = {nullptr, 0, 0};
ConfigurationPartBuffer PreferencesPart = {nullptr, 0, 0};

std::uint8_t BuiltInViewpoint[VIEWPOINT_RECORD_SIZE];
std::uint8_t* ViewpointPointerTable[VIEWPOINT_TABLE_SIZE] = {
    BuildBuiltInViewpoint(BuiltInViewpoint)};
int ViewpointPointerCount = 1;
const std::uint8_t* UserCommandTable[USER_COMMAND_COUNT] = {};
std::uint16_t UserCommandLength[USER_COMMAND_COUNT] = {};

std::uint8_t* UserCommandScript(int n) {
  if (n < 0 || n >= USER_COMMAND_COUNT) return nullptr;
  return const_cast<std::uint8_t*>(UserCommandTable[n]);
}

int InputSettingsRecordCount = 0;
ConfigRecord DialogueAppearanceRecord = {CONFIG_INTERFACE, nullptr, 0};
std::int32_t BankCapacity[BANK_COUNT] = {};
bool PreferencesOnlyConfiguration = false;
ConfigurationServiceTable ConfigurationServices = {GetPartSize, LoadConfiguredLibrary, nullptr};

void ClearConfigurationTables() {
  g_preferencesBaseline = {};
  g_configurationBaseline = {};
  ResetViewpointTable();
  ForgetPartPointers();
  InputSettingsRecordCount = 0;
  std::fill(std::begin(BankCapacity), std::end(BankCapacity), 0);
}

void SetConfigurationParts(const ConfigurationPartBuffer& configuration,
                           const ConfigurationPartBuffer& preferences) {
  ConfigurationPart = configuration;
  PreferencesPart = preferences;
  PublishConfigurationParts();
}

ConfigRecord FindConfigurationRecord(std::uint16_t kind, int n, int alsoKind,
                                     bool preferencesFirst) {
  if (n < 0) return {kind, nullptr, 0};
  auto other = static_cast<std::uint16_t>(alsoKind >= 0 ? alsoKind : kind);
  ByteSpan first = preferencesFirst ? DriverEnv.preferences : DriverEnv.configuration;
  ByteSpan second = preferencesFirst ? DriverEnv.configuration : DriverEnv.preferences;
  ConfigRecord found = FindConfigRecord(first, kind, other, n);
  if (found.body == nullptr) found = FindConfigRecord(second, kind, other, n);
  return found;
}

void ApplyConfiguration(const std::uint8_t* records, std::size_t length, bool overPreferences) {
  StartRecordTables(overPreferences);
  ConfigurationRecordWalk walk(records, length);
  ConfigRecord record;
  while (walk.Next(&record)) {
    if (record.kind > CONFIG_DEVICE_PART) continue;
    if (const NamedPart* part = FindNamedPart(record.kind)) {
      if (SizeNamedPart(record, *part, ReportByte()) <= 0) return;
      continue;
    }
    switch (record.kind) {
      case CONFIG_GENERAL:
        ApplyGeneralSettings(record);
        break;
      case CONFIG_SYSTEM_RESOURCES:
      case CONFIG_RESOURCES: {
        ConfiguredBank bank =
            record.kind == CONFIG_RESOURCES ? BANK_RESOURCES : BANK_SYSTEM_RESOURCES;
        if (SizeResourcePart(record, bank, ReportByte(), false) <= 0) return;
        break;
      }
      case CONFIG_DEVICE_LIBRARY:
      case CONFIG_FURTHER_DEVICE_LIBRARY:
        if (!LoadLibraryRecord(record)) return;
        break;
      case CONFIG_INTERFACE:
        ApplyTableRecord(record);
        SetDialogueTimings(record);
        break;
      case CONFIG_MULTI_USER:
        SetMultiUser(record);
        break;
      default:
        ApplyTableRecord(record);
        break;
    }
  }
}

std::int32_t ApplyConfigurationSizes(const std::uint8_t* records, std::size_t length) {
  // The world load applies the preferences (the preferences-only pass) and
  // then the world's configuration over them.
  static bool preferencesJustApplied = false;
  StartRecordTables(!PreferencesOnlyConfiguration && preferencesJustApplied);
  preferencesJustApplied = PreferencesOnlyConfiguration;
  ConfigurationRecordWalk walk(records, length);
  ConfigRecord record;
  while (walk.Next(&record)) {
    if (record.kind > CONFIG_DEVICE_PART) continue;
    if (PreferencesOnlyConfiguration && record.kind != CONFIG_GENERAL &&
        record.kind != CONFIG_VIEWPOINT && record.kind != CONFIG_INPUT_SETTINGS &&
        record.kind != CONFIG_INTERFACE && record.kind != CONFIG_DEVICE_PART) {
      continue;
    }
    switch (record.kind) {
      case CONFIG_GENERAL:
        if (record.bodyLength >= GENERAL_SETTINGS_SIZE) {
          ApplyWorldSettings(record.body);
          RestartConfiguredTimers(record.body);
        }
        break;
      case CONFIG_PALETTE:
      case CONFIG_SHAPES:
      case CONFIG_WORLD:
      case CONFIG_MESSAGES:
      case CONFIG_SPRITES:
      case CONFIG_SOUNDS:
        if (SizeNamedPart(record, *FindNamedPart(record.kind), 1) < 1) return -1;
        break;
      case CONFIG_RESOURCES:
        if (SizeResourcePart(record, BANK_RESOURCES, 1, true) < 1) return -1;
        break;
      default:
        // System resources, fonts and system sprites keep their start-up
        // capacities; libraries are loaded by the world load itself.
        ApplyTableRecord(record);
        break;
    }
  }
  return 0;
}

std::int32_t WriteConfigurationRecords(std::uint8_t* records, std::size_t length) {
  SettingsBaseline& baseline =
      PreferencesBank.buffer != nullptr && records == PreferencesBank.buffer + PART_HEADER_SIZE
          ? g_preferencesBaseline
          : g_configurationBaseline;
  ConfigurationRecordWalk walk(records, length);
  ConfigRecord record;
  while (walk.Next(&record)) {
    if (record.kind > CONFIG_SOUNDS) continue;
    auto* b = const_cast<std::uint8_t*>(record.body);
    switch (record.kind) {
      case CONFIG_GENERAL:
        if (record.bodyLength >= GENERAL_SETTINGS_SIZE) WriteGeneralSettings(b, baseline);
        break;
      case CONFIG_PALETTE:
      case CONFIG_SHAPES:
      case CONFIG_WORLD:
      case CONFIG_RESOURCES:
      case CONFIG_SOUNDS: {
        // The record keeps its length: a name that does not fit its body is
        // not written.
        const char* name = ConfigurationServices.bankFileName != nullptr
                               ? ConfigurationServices.bankFileName(record.kind)
                               : nullptr;
        if (name == nullptr) break;
        std::size_t n = std::strlen(name);
        if (n + 1 <= record.bodyLength) std::memcpy(b, name, n + 1);
        break;
      }
      default:
        break;
    }
  }
  // The part now holds the settings as they are.
  baseline = {true, GeneralSettingsNow()};
  return 0;
}

void RememberSettingsAsSetUp() {
  g_preferencesBaseline = {true, GeneralSettingsNow()};
  g_configurationBaseline = g_preferencesBaseline;
}

namespace {

// Replaces a range of one of the two configuration parts; the two public
// editors below differ only in the part.
std::ptrdiff_t ReplacePartRange(ConfigurationPartBuffer& part, std::uint8_t* dst, std::int32_t newLength,
                                std::int32_t oldLength, const std::uint8_t* src) {
  OutOfMemoryFlag = 0;
  // Only the records may be replaced, and only bytes the part holds.
  if (part.buffer == nullptr || dst < part.buffer + PART_HEADER_SIZE ||
      (src == nullptr && newLength > 0)) {
    OutOfMemoryFlag = 1;
    return 0;
  }
  BankFields bank{&part.buffer, &part.capacity, &part.used};
  // The part bank that holds the same block follows the edit: a save or a
  // later edit through the bank must never reach the block the edit left.
  PartBank* const banked = PreferencesBank.buffer == part.buffer     ? &PreferencesBank
                           : ConfigurationBank.buffer == part.buffer ? &ConfigurationBank
                                                                     : nullptr;
  std::uint32_t at = 0;
  BankEdit edit = EditBankAt(bank, dst, newLength, oldLength, src, BANK_GROWTH_HALF_AGAIN, nullptr,
                             nullptr, &at);
  if (banked != nullptr) {
    banked->buffer = part.buffer;
    banked->capacity = part.capacity;
    banked->used = part.used;
  }
  if (edit.outOfMemory) ShowOutOfMemoryAlert();
  if (!edit.done) {
    OutOfMemoryFlag = 1;
    return edit.moved;
  }
  PublishConfigurationParts();
  RebuildViewpointTable();
  return edit.moved;
}

}  // namespace

std::ptrdiff_t ReplacePreferencesRange(std::uint8_t* dst, std::int32_t newLength,
                                       std::int32_t oldLength, const std::uint8_t* src) {
  return ReplacePartRange(PreferencesPart, dst, newLength, oldLength, src);
}

std::int32_t ReplaceConfigurationBytes(std::uint8_t* dst, std::int32_t newLength, std::int32_t oldLength,
                                       const std::uint8_t* src) {
  const std::ptrdiff_t moved = ReplacePartRange(ConfigurationPart, dst, newLength, oldLength, src);
  return OutOfMemoryFlag != 0 ? 0 : static_cast<std::int32_t>(moved);
}

void RebuildViewpointTable() {
  std::fill(std::begin(ViewpointPointerTable) + 1, std::end(ViewpointPointerTable), nullptr);
  // Every pointer taken below points into the two parts: what either part no
  // longer holds must not survive as a pointer into a moved or freed buffer.
  ForgetPartPointers();
  int highest = 1;
  for (const ByteSpan* list : {&DriverEnv.preferences, &DriverEnv.configuration}) {
    int next = 1;  // the configuration's viewpoints replace the preferences' at the same numbers
    ConfigurationRecordWalk walk(*list);
    ConfigRecord record;
    while (walk.Next(&record)) {
      if (record.kind == CONFIG_VIEWPOINT) {
        if (record.bodyLength >= VIEWPOINT_RECORD_SIZE && next < VIEWPOINT_TABLE_SIZE) {
          ViewpointPointerTable[next++] = ViewpointBody(record);
        }
      } else if (record.kind == CONFIG_DEVICE_INPUT_SETTINGS) {
        DriverEnv.inputRecord30 = Span(record);
      } else {
        TakeRecordPointer(record);
      }
    }
    highest = std::max(highest, next);
  }
  ViewpointPointerCount = highest;
  RefreshDriverSettings();
  ReselectPointerZone();
  // The current input settings are selected again by number, so that the
  // drivers read them where the part now is.
  if (ProportionalSelector != 0xFF) {
    int current = ProportionalSelector;
    ProportionalSelector = 0xFF;
    ConfigureInputDevices(current);
  }
}
