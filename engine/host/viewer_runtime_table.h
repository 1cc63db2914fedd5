// The viewer's side of the runtime library table.
#pragma once

#include <cstdint>

#include "include/runtime_library_table.h"

// The table handed to every library with the service record.
extern RuntimeLibraryTable ViewerRuntimeLibraryTable;

// The two host words behind slots 128 and 129; they hold 0.
extern std::int16_t RuntimeLibraryWord1;
extern std::int16_t RuntimeLibraryWord2;

// Slot 130.
double ReturnDouble(std::uint32_t low, std::uint32_t high);

// The allocation slots. Blocks come from the low arena, so that a library's
// blocks fit 32-bit fields as the viewer's do. RuntimeFree and RuntimeRealloc
// also take blocks of the standard allocator, so memory moves freely between
// the viewer and its libraries in both directions.
void* RuntimeMalloc(std::size_t size);
void* RuntimeCalloc(std::size_t count, std::size_t size);
void* RuntimeRealloc(void* block, std::size_t size);
void RuntimeFree(void* block);
