// What the per-part commands of the world database ask of the engine: the
// file-reader library for files outside a world, the palette selected anew
// after the palette bank changed, and the viewpoints drawn into sprite
// windows fitted again after the sprites changed. The program joins them to
// the commands' table (PartCommandCalls).
#pragma once

#include <cstdint>

// Copies the file at `path` into `destination` through the file-reader
// library (loaded on demand): 0, or -1 when the library is not there or the
// copy fails. Both are paths of the system.
std::int16_t FetchThroughFileReader(const char* path, const char* destination);

// 0 when the file-reader library's palette loader took the file at `path`.
std::int16_t LoadPaletteThroughFileReader(const char* path);

// The current palette selected anew from the palette bank: the one selected
// before (`keepSelection`) or palette 0.
void ReselectPalette(bool keepSelection);

// Every viewpoint drawn into a sprite window fitted to its display again.
void FitWindowViewpoints();
