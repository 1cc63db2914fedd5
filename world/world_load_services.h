// What a whole-world load, save and reset need from the rest of the viewer.
//
// The world loader drives the part store, the container writer, the
// extraction of compressed worlds, the library loader, the configuration, the
// drivers, the viewpoints and the shell. It reaches each of them through one
// slot of the two tables below: the world database fills what it serves
// itself, the program joins the rest, tests replace slots.
//
// A null slot means the service is absent: the step that needs it does
// nothing (an engine step) or fails (a part store step, so that no world is
// taken from a store that is not there).
#pragma once

#include <cstdint>

struct FileInformation;

// ---- The part store, the container writer and archive extraction ---------

struct WorldPartStore {
  // Full, upper-case path of a part; a static buffer the next call
  // overwrites. Never fails.
  const char* (*resolvePartPath)(const char* name, const char* tag);
  // Size of the part after its header was checked, or -1 (error reported).
  std::int32_t (*getPartSize)(const char* path, const char* tag, std::uint8_t report);
  // Bytes read into `buffer` (header included), or -1 (error reported).
  std::int32_t (*loadPart)(const char* path, void* buffer, std::int32_t capacity, const char* tag,
                           std::uint8_t report);
  // Writes the selected banks as one new world container; its length, or -1.
  // The target and its backups are replaced only once the new file is whole.
  std::int32_t (*saveWorldParts)(const char* path, std::uint32_t mask, std::uint8_t report);
  // Unpacks a compressed world into a private temporary folder; the path of
  // the world, the last member written (a static buffer), or null on any error.
  const char* (*extractArchive)(const char* archivePath);
  // Removes what extractArchive unpacked, given the world's path; nothing
  // outside the private folder.
  void (*removeUnpacked)(const char* unpackedPath);
};

// Starts with the part store, the container writer and the ARJ extraction;
// tests and libraries may put their own in a slot.
extern WorldPartStore PartStore;

// ---- Engine services -----------------------------------------------------

// Counts a configuration leaves behind that a world load keeps the larger of.
struct ConfigurationCounts {
  std::uint16_t viewpoints;
  std::uint16_t inputSettings;
};

struct WorldEngineHooks {
  // Pointer image and the shell's view.
  std::int32_t (*currentPointerImage)();
  void (*setPointerImage)(std::int32_t image);  // -68: system sprite 68, busy
  void (*relayoutView)();
  void (*setDocumentTitle)(const char* path);
  // After a load: the world's information, shown when it asks for it.
  std::int32_t (*showFileInformation)(const char* path, const FileInformation* information);

  // Displays and sounds, before banks they may read are freed (what points
  // into the banks themselves follows them through bank_pointers.h).
  void (*clearDisplayPicture)();   // empty picture request to the display
  void (*stopAllSounds)();
  void (*forgetPointerZone)();
  // Points the current menu at "PROP_MENU0" as the selected input device
  // decides it.
  void (*resetPropertyMenu)();

  // Tables other parts of the viewer fill from the world's parts.
  void (*forgetWorldTables)();     // MessageTable, UserCommandTable, counts and numbers
  void (*freeMotionPaths)();

  // Libraries.
  void (*unloadWorldLibraryModules)();  // slots 99..0 not marked configured
  std::int32_t (*loadConfiguredLibraries)();

  // Configuration.
  // The kept pointers of kinds 24 and 33, and of kind 31 when `keyboardToo`.
  void (*clearConfigurationPointers)(bool keyboardToo);
  std::int32_t (*applyConfigurationSizes)(std::uint8_t* records, bool preferencesOnly);
  ConfigurationCounts (*configurationCounts)();
  void (*setConfigurationCounts)(ConfigurationCounts counts);
  std::uint32_t (*viewFlags)();
  void (*setViewFlags)(std::uint32_t flags);
  void (*applyKeyboardTranslation)();    // the kind-31 table to the keyboard driver
  void (*writeConfigurationRecords)(std::uint8_t* records);
  void (*selectDeviceDrivers)();
  void (*restartDrivers)();

  // The system's own messages and dialogues, read again for every world so
  // that nothing a world worded outlives it; each 0 or -1.
  std::int16_t (*loadSystemMessages)(int n);
  std::int16_t (*loadSystemResources)(int n);
  // Configured parts; each 0 or -1.
  std::int16_t (*loadConfiguredWorld)(int n);
  std::int16_t (*loadConfiguredShapes)(int n);
  std::int16_t (*loadConfiguredPalette)(int n);
  std::int16_t (*loadConfiguredMessages)(int n);
  std::int16_t (*loadConfiguredSounds)(int n);
  std::int16_t (*loadConfiguredResources)(int n);
  std::int16_t (*loadConfiguredBinaryBlocks)();
  std::int16_t (*loadConfiguredSprites)(int n);
  // Points the palette bank's current tables at the built-in palette (the
  // default palette part's records) until the world's palette is loaded.
  void (*useDefaultPalette)();

  // Setting up the loaded world.
  void (*fitViewpoints)();
  void (*setPointerRange)();
  void (*selectViewpoint)(int n);
  void (*setUpWorld)(std::uint8_t* worldRecords, std::uint8_t* shapeRecords);
  void (*storeCamera)();           // the camera back into the current viewpoint
  // The world is set up: the settings as they now stand are what a later
  // save of the preferences or the world compares with.
  void (*settingsSetUp)();
  std::uint16_t (*highestLayerUsed)();
  std::int32_t (*ensureLayers)(std::uint16_t n);

  // The save prompt every command that replaces the world asks first; -1
  // when the user cancels.
  std::int32_t (*saveDirtySettings)();
  // Shows a line of the viewer's own in the frame's status line (where a
  // save says what it wrote).
  void (*showStatusText)(const char* text);
};

// Starts with what the world database serves itself (motion paths, the
// built-in palette, layers, set-up); the program joins the engine's.
extern WorldEngineHooks WorldEngine;

// Puts both tables back to how they start.
void RestoreWorldLoadServices();

