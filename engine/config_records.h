// Configuration records: the settings, part names, libraries and devices of
// a world (its configuration part) and of the installation (the preferences
// part, YIS.CFG).
//
// A record is {u16 kind, u16 length including this 4-byte head, body}; a
// list ends at a negative kind. Every walk here is bounded by the length it
// is given: a record that runs past it, or whose length is below 4, ends the
// list. A record too short for what its kind needs is passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/driver_environment.h"
#include "engine/viewpoint_record.h"
#include "world/part_format.h"

// Record kinds.
constexpr std::uint16_t CONFIG_GENERAL = 0;
constexpr std::uint16_t CONFIG_PALETTE = 1;    // part name, "PALT"
constexpr std::uint16_t CONFIG_VIEWPOINT = 2;  // a 119-byte viewpoint record, gauges
constexpr std::uint16_t CONFIG_POINTER_ZONES = 3;
constexpr std::uint16_t CONFIG_KEY_TABLE = 4;
constexpr std::uint16_t CONFIG_BINARY_BLOCK = 5;
constexpr std::uint16_t CONFIG_DEVICE_LIBRARY = 6;     // the device-driver library
constexpr std::uint16_t CONFIG_SHAPES = 7;             // part name, "SHAP"
constexpr std::uint16_t CONFIG_WORLD = 8;              // part name, "WRLD"
constexpr std::uint16_t CONFIG_USER_COMMAND = 9;       // command number, compiled script
constexpr std::uint16_t CONFIG_MESSAGES = 11;          // part name, "MESS"
constexpr std::uint16_t CONFIG_SYSTEM_RESOURCES = 13;  // part name, "RESC" or old "RSRC"
constexpr std::uint16_t CONFIG_FONT = 14;              // part name, "FONT"
constexpr std::uint16_t CONFIG_INPUT_SETTINGS = 15;
constexpr std::uint16_t CONFIG_VARIABLE_SLOTS = 16;
constexpr std::uint16_t CONFIG_SYSTEM_SPRITES = 17;  // part name, "SPRT"
constexpr std::uint16_t CONFIG_KEY_ENTRIES = 18;
constexpr std::uint16_t CONFIG_RESOURCES = 20;  // part name, "RESC" or old "RSRC"
constexpr std::uint16_t CONFIG_INPUT_OVERLAY = 21;
constexpr std::uint16_t CONFIG_SPRITES = 22;  // part name, "SPRT"
constexpr std::uint16_t CONFIG_APPLICATION_LIBRARY = 23;
constexpr std::uint16_t CONFIG_INTERFACE = 24;  // interface colours, dialogue timings
constexpr std::uint16_t CONFIG_MULTI_USER = 26;
constexpr std::uint16_t CONFIG_SOUNDS = 27;           // part name, "SOUN"
constexpr std::uint16_t CONFIG_SYSTEM_MESSAGES = 29;  // part name, "MESS"
constexpr std::uint16_t CONFIG_DEVICE_INPUT_SETTINGS = 30;
constexpr std::uint16_t CONFIG_KEYBOARD_TRANSLATION = 31;  // 512 bytes
constexpr std::uint16_t CONFIG_FURTHER_DEVICE_LIBRARY = 32;
constexpr std::uint16_t CONFIG_DEVICE_PART = 33;
constexpr std::uint16_t CONFIG_APPLICATION_ENTRY = 34;
constexpr std::uint16_t CONFIG_LIBRARY_KIND_8 = 35;

// Body sizes the engine needs before it reads a record of a kind.
constexpr std::size_t GENERAL_SETTINGS_SIZE = 49;  // through the clock rate at 47
constexpr std::size_t VIEWPOINT_RECORD_SIZE = 119;  // sizeof(ViewpointRecord)
constexpr std::size_t INTERFACE_RECORD_SIZE = 89;
constexpr std::size_t MULTI_USER_RECORD_SIZE = 16;
constexpr std::size_t KEYBOARD_TRANSLATION_SIZE = 512;
// Part names live in 80-byte fields (record length 84).
constexpr std::size_t PART_NAME_FIELD = 80;

// Steps through a record list, giving each record as a ConfigRecord (kind,
// body, body length; engine/driver_environment.h). Next gives false at the
// end of the list, at the end of the bytes, or at a record that does not fit
// them.
class ConfigurationRecordWalk {
 public:
  ConfigurationRecordWalk(const std::uint8_t* records, std::size_t length)
      : walk_{records, records != nullptr ? records + length : nullptr, true} {}
  explicit ConfigurationRecordWalk(ByteSpan list)
      : ConfigurationRecordWalk(list.data, list.length) {}
  bool Next(ConfigRecord* record);

 private:
  RecordWalk walk_;
};

// --- The two configuration parts in memory ------------------------------------

// A configuration part: the whole part, its 256-byte header included.
// `capacity` bytes are allocated (the preferences part with AllocateMemory,
// since editing it may reallocate it); `used` bytes hold the part. A null
// buffer means there is no such part.
struct ConfigurationPartBuffer {
  std::uint8_t* buffer;
  std::uint32_t capacity;
  std::uint32_t used;
};

extern ConfigurationPartBuffer ConfigurationPart;  // the world's
extern ConfigurationPartBuffer PreferencesPart;    // the installation's

// The loader of the parts hands them here (and again after it moves them);
// their record lists (from offset 256 to the used end) become
// DriverEnv.configuration and DriverEnv.preferences.
void SetConfigurationParts(const ConfigurationPartBuffer& configuration,
                           const ConfigurationPartBuffer& preferences);

// Whether `record` lies in the world's configuration (not the preferences,
// which are the installation's).
bool IsWorldsRecord(const ConfigRecord& record);

// The n-th record (from 0) of `kind`, or of either `kind` or `alsoKind`
// (-1 for none): counted in the configuration part, and when that has fewer
// than n + 1, counted again from 0 in the preferences part. With
// `preferencesFirst` the two parts are taken the other way round.
ConfigRecord FindConfigurationRecord(std::uint16_t kind, int n, int alsoKind = -1,
                                     bool preferencesFirst = false);

// --- What the records set ------------------------------------------------------

// The viewpoint table (ViewpointPointerTable, ViewpointPointerCount,
// BuiltInViewpoint; engine/viewpoint_record.h) is filled here: entry 0 is
// BuiltInViewpoint, entries 1..50 point at the bodies of kind-2 records; the
// count includes entry 0.

// Entry n: the compiled script of user command n (command 0x8000 + n), and
// the bytes of its record from the script on. A record whose byte code does
// not end inside it, or whose variable blocks do not fit, is not taken.
constexpr int USER_COMMAND_COUNT = 128;
extern const std::uint8_t* UserCommandTable[USER_COMMAND_COUNT];
extern std::uint16_t UserCommandLength[USER_COMMAND_COUNT];

// The user commands as the dispatcher runs them: the script of command n, and
// the run of such a script inside its own record (its code and variables are
// the only part of the configuration it may write).
std::uint8_t* UserCommandScript(int n);

// Number of input-settings records (kind 15) applied.
extern int InputSettingsRecordCount;

// The last applied interface record (kind 24; body null when none), which
// the overlays and the dialogue drawing read. The keyboard translation table
// (kind 31), the device part (kind 33) and the input settings by device type
// (kind 30) go to DriverEnv (engine/driver_environment.h), where driver
// control reads them.
extern ConfigRecord DialogueAppearanceRecord;

// Bank capacities that the named parts need, raised to each part's size as
// the records are applied. The part banks take them when they allocate.
enum ConfiguredBank : int {
  BANK_PALETTE,
  BANK_SHAPES,
  BANK_WORLD,
  BANK_MESSAGES,
  BANK_FONT,
  BANK_SYSTEM_SPRITES,
  BANK_SPRITES,
  BANK_SOUNDS,
  BANK_SYSTEM_RESOURCES,
  BANK_RESOURCES,
  BANK_COUNT
};
extern std::int32_t BankCapacity[BANK_COUNT];

// While set, ApplyConfigurationSizes applies only kinds 0, 2, 15, 24 and 33.
extern bool PreferencesOnlyConfiguration;

// Empties what the records set (viewpoint table back to the built-in entry,
// user commands, kept records, counts, capacities, the settings a save
// compares with), as the engine's start does before it applies any
// configuration.
void ClearConfigurationTables();

// --- Services the records hand work to ------------------------------------------

// The services the records hand work to, by slot, so that a test can stand
// in for them. The part store's GetPartSize and the library loader's
// LoadConfiguredLibrary fill the first two; the part banks fill the third.
struct ConfigurationServiceTable {
  // Size of a part after its header check, or -1 (error reported as
  // `report` says: 0 into the exit text, nonzero as an alert).
  std::int32_t (*getPartSize)(const char* path, const char* tag, std::uint8_t report);
  // Loads a device library (kinds 6 and 32); 0, or -1.
  std::int16_t (*loadConfiguredLibrary)(const char* name);
  // The current file name of the bank that a part-name record of `kind`
  // names, or null when unknown. Empty: names are left as they are.
  const char* (*bankFileName)(std::uint16_t kind);
};
extern ConfigurationServiceTable ConfigurationServices;

// --- Applying and writing back --------------------------------------------------

// Applies a record list at start-up: settings, viewpoints, user commands,
// bank capacities of the named parts, device libraries, multi-user and
// dialogue settings. Stops at a part that cannot be sized (size 0 or less)
// or a library that cannot be loaded, leaving the rest unapplied.
// `overPreferences`: the preferences were applied just before, and this
// part's viewpoints go over theirs at the same numbers (those it does not
// replace stay); otherwise the viewpoint table starts anew.
void ApplyConfiguration(const std::uint8_t* records, std::size_t length, bool overPreferences = false);

// Applies a record list again at a later world load: the settings a world
// load depends on and the sizes of the named parts. 0, or -1 when a named
// part could not be sized.
std::int32_t ApplyConfigurationSizes(const std::uint8_t* records, std::size_t length);

// Writes the engine's current settings and bank file names back into a
// record list before it is saved. Once a world is set up, only the settings
// that changed since then (or since the last write into the same part: the
// preferences' or the world's) are written; the others keep the record's own
// bytes. Returns 0.
std::int32_t WriteConfigurationRecords(std::uint8_t* records, std::size_t length);

// The world is set up: the engine's settings as they now stand are what a
// later save compares with. ClearConfigurationTables forgets them.
void RememberSettingsAsSetUp();

// Replaces `oldLength` bytes at `dst` inside the preferences part by
// `newLength` bytes from `src` (which may lie inside the part), growing the
// part by half again as often as needed. Returns how far the part moved (new
// start minus old start). On failure the out-of-memory alert is shown,
// OutOfMemoryFlag is set and the distance moved so far is returned; a range
// outside the part's records is refused the same way without an alert.
std::ptrdiff_t ReplacePreferencesRange(std::uint8_t* dst, std::int32_t newLength,
                                       std::int32_t oldLength, const std::uint8_t* src);

// The same for the world's configuration part, as the viewpoint editing
// calls it: how far the part moved, or 0 with OutOfMemoryFlag set when it
// could not grow (the part is then unchanged).
std::int32_t ReplaceConfigurationBytes(std::uint8_t* dst, std::int32_t newLength, std::int32_t oldLength,
                                       const std::uint8_t* src);

// Takes the viewpoint, user-command and kept-record pointers again from the
// two parts (preferences first, so the configuration's records win at the
// same numbers) after either part moved or changed, points the selected
// drivers at their settings in the device part again and re-reads the
// current input-device settings.
void RebuildViewpointTable();
