// The records a library hands back to the viewer: its status after every call
// of its entry point, and the application it registers.
#pragma once

#include <cstdint>

struct RuntimeLibraryTable;
struct ServiceRecord;

// What APIEntryPoint returns a pointer to. The viewer reads only the status:
// 0 accepts a load, anything else refuses it.
struct LibraryStatus {
  std::int16_t status;
  char name[30];
};
static_assert(sizeof(LibraryStatus) == 32);

// The export every library carries. flag 0 attaches (both pointers valid),
// flag 1 detaches (both null); the fourth argument is the viewer's report flag,
// which libraries ignore.
using LibraryEntryPoint = LibraryStatus* (*)(RuntimeLibraryTable* table, ServiceRecord* record,
                                             std::int16_t flag, std::int16_t report);
constexpr const char LIBRARY_ENTRY_POINT_NAME[] = "APIEntryPoint";

// The handler of an application: command and a pointer-sized argument.
using ApplicationHandler = std::int32_t (*)(std::int32_t command, std::intptr_t argument);

// An application a library registers: three 32-bit addresses into the
// library's static data (libraries are loaded below 4 GiB). Found by its exact
// name while the library stays loaded.
struct ApplicationRecord {
  std::uint32_t name;         // const char*
  std::uint32_t description;  // const char*
  std::uint32_t handler;      // ApplicationHandler
};
static_assert(sizeof(ApplicationRecord) == 12);

// Puts an address of the library's own static data into a field of an
// ApplicationRecord. Libraries are loaded below 4 GiB, so this fails only when
// that went wrong; the address is then never truncated.
inline bool ApplicationAddress32(const void* p, std::uint32_t* out) {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  if (address > 0xFFFFFFFFu) return false;
  *out = static_cast<std::uint32_t>(address);
  return true;
}

// The command the loader sends a file-reader library that is already loaded,
// asking it to fill its service slots again.
constexpr std::int32_t FILE_READER_REFRESH_COMMAND = 0x04DA471C;
