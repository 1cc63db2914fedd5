// The library loader: up to 100 libraries loaded at run time, each attached
// through its export APIEntryPoint with the runtime library table and the
// service record.
//
// Where a library may come from: the program folder, or a folder the user's
// preferences name as trusted. A library stored in a world container, or named
// by a path elsewhere, is code that came with a world; it is refused with a
// message unless the preferences allow world libraries, and always in plug-in
// mode, where the world comes from a web page.
#pragma once

#include <cstdint>

#include "include/library_status.h"

constexpr int LIBRARY_SLOT_COUNT = 100;
constexpr int LIBRARY_PATH_SIZE = 80;

// LIBRARY_KIND: what a slot was loaded for.
constexpr std::uint16_t LIBRARY_KIND_FILE = 0;        // configuration kinds 6, 32, 23; the file reader
constexpr std::uint16_t LIBRARY_KIND_NO_FILE = 4;     // configuration kind 34: an entry without a file
constexpr std::uint16_t LIBRARY_KIND_EXTENSION = 8;   // configuration kind 35
constexpr std::uint16_t LIBRARY_KIND_MASK = 0x000C;
constexpr std::uint16_t LIBRARY_FLAG_CONFIGURED = 1;  // a device library, unloaded only at exit
constexpr std::uint16_t LIBRARY_FLAG_RESIDENT = 2;    // from the preferences, or the file reader

// Results of LoadLibraryModule besides a slot index.
constexpr std::uint16_t LIBRARY_LOAD_NO_SLOT = 0xFFFF;   // no free slot, or extraction failed
constexpr std::uint16_t LIBRARY_LOAD_FAILED = 0xFFE2;    // not loaded, or no APIEntryPoint
constexpr std::uint16_t LIBRARY_LOAD_REFUSED = 0xFFE3;   // the library's status was not 0

// The module of an entry without a library file.
inline void* const LIBRARY_MODULE_NO_FILE = reinterpret_cast<void*>(~std::uintptr_t{0});

// One loaded library. The entry, status and module are kept pointer-sized:
// they are the viewer's own and never cross into a 32-bit record.
struct LibrarySlot {
  LibraryEntryPoint entry;     // null for an entry without a file
  LibraryStatus* status;       // what the entry point returned last
  void* module;                // null: free slot
  char name[LIBRARY_PATH_SIZE];
  std::uint16_t kind_and_flags;
  ApplicationRecord application;
  // A copy extracted from a world container, in the private temporary folder
  // under a new unpredictable name; removed when the library is unloaded.
  // Empty otherwise.
  char temporary_file[256];
};

extern LibrarySlot LibrarySlots[LIBRARY_SLOT_COUNT];

// The index of the slot being filled; service slot 409 points at it while a
// library initialises.
extern std::int16_t LoadingSlotIndex;

// The slot of the file-reader library, -1 when it is not loaded.
extern std::int16_t FileReaderLibraryIndex;

// Loads a library into the first free slot and attaches it. `report` 0 makes a
// load error the exit text, anything else shows it. Returns the slot index or
// one of the LIBRARY_LOAD_ results.
std::uint16_t LoadLibraryModule(const char* path, std::uint8_t report, std::uint16_t kind);

// Detaches and frees the library in slot `index`. Returns its status word, 0
// for an entry without a file, -1 for a free slot.
std::int16_t UnloadLibraryModule(std::int16_t index);

// A device library named by configuration kinds 6 and 32. 0 or -1.
std::int16_t LoadConfiguredLibrary(const char* name);

// One library record of a configuration (kinds 23, 34 and 35), its name
// already resolved to a path.
struct ConfiguredLibrary {
  std::uint16_t configuration_kind;
  const char* path;
};

// Loads the preferences' libraries (resident; the pass ends at the first one
// that is already loaded), then the configuration's. 0, or -1 at the first
// library that cannot be loaded.
std::int16_t LoadConfiguredLibraries(const ConfiguredLibrary* preferences, int preference_count,
                                     const ConfiguredLibrary* configuration,
                                     int configuration_count, std::uint8_t report);

// Exit-list handlers: the device libraries, and all the others; each unloads
// from slot 99 down to 0.
std::int16_t UnloadConfiguredLibraries();
void UnloadAllLibraries();

// Makes the file-reader services (service slots 414 to 418) available,
// loading the library that system message 148 names when needed. 0 or -1.
std::int16_t EnsureFileReaderLibrary();

// Service slots 410 and 411.
std::int16_t RegisterApplication(std::int16_t index, const ApplicationRecord* record);
const ApplicationRecord* FindApplication(const char* name);

// Where libraries may come from, as the preferences say. Trusted folders are
// separated by ';'.
void SetTrustedLibraryFolders(const char* folders);
void SetWorldLibrariesAllowed(bool allowed);
void SetLibraryPluginMode(bool plugin_mode);

// Copies a member of a world container into a file. Extraction belongs to the
// world container's reader, which installs this; without it a library inside
// a container cannot be loaded.
using ContainerMemberExtractor = bool (*)(const char* member_path, const char* destination);
void SetContainerMemberExtractor(ContainerMemberExtractor extractor);

// The last message the loader showed or made the exit text.
struct LibraryLoaderMessage {
  char caption[64];
  char text[384];
};
const LibraryLoaderMessage& LastLibraryLoaderMessage();
