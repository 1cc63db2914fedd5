// The viewer's allocation functions and in-place byte replacement.
//
// Part banks, script blocks and everything a library allocates through the
// service record come from here, so every block lies in the low arena and its
// address fits a 32-bit field.
#pragma once

#include <cstdint>

// A block of (n with its low 8 bits cleared) + 256 bytes, so every block has
// 1 to 256 spare bytes. A request whose rounded size is not a positive signed
// 32-bit number is refused (null). Clears errno first.
void* AllocateMemory(std::int32_t n);

// Resizes a block (a null block allocates); the content is kept up to the
// smaller size and the block may move. On failure null is returned and the
// old block stays valid; a refused size returns the block unchanged.
void* ReallocateMemory(void* block, std::int32_t n);

// Frees a block; null is allowed. Returns 0.
int FreeMemory(void* block);

// The size a request of n bytes takes, or -1 when it is refused.
std::int32_t RoundedAllocationSize(std::int32_t n);

// Replaces old_length bytes at `at` by new_length bytes from `source` inside a
// buffer whose capacity ends at `limit`; `tail_length` is the number of used
// bytes from `at` to the end of the buffer's data. Returns 0, or -1 without
// changing anything when a growing edit would leave fewer than 8 spare bytes.
// A source that lies inside the buffer after `at` is followed as it moves.
std::int16_t ReplaceBytes(std::uint8_t* at, std::int32_t new_length, std::int32_t old_length,
                          std::uint8_t* limit, const std::uint8_t* source,
                          std::int32_t tail_length);

// ---- Whole-file transfer --------------------------------------------------
// Files move in pieces of at most FILE_PIECE_SIZE bytes: n bytes above it go as
// (n - 1) / 65000 full pieces and one piece with the rest. Each function opens
// its file (a system path, platform/path_map.h) in binary mode, pauses the
// timer driver around its work and closes the file on every way out.

constexpr std::int32_t FILE_PIECE_SIZE = 65000;

// Reads up to n bytes of the file into `buffer`; returns the number read
// (fewer than n when the file is shorter), or -1 when the file cannot be
// opened, a read fails or closing fails.
std::int32_t ReadWholeFile(const char* path, void* buffer, std::int32_t n);

// Replaces the file by n bytes: they are written to a new file beside it
// ("<name>.new"), which is flushed to the disk and renamed over it, so that a
// full disk or a crash never leaves the file cut short (platform/
// file_replace.h). Returns n when all is in place, else -1 with the file as it
// was.
std::int32_t WriteWholeFile(const char* path, const void* buffer, std::int32_t n);

// The file's length, or -1 when it cannot be opened or measured (or does not
// fit a signed 32-bit number).
std::int32_t GetFileSize(const char* path);
