// Reading single parts from loose files and container members.
#pragma once

#include <cstdint>

// The part's size in bytes after its header was checked against `tag`, or -1
// (the error reported as `report` says).
std::int32_t GetPartSize(const char* path, const char* tag, std::uint8_t report);

// Reads the part (header included) into `buffer`: the bytes read, or -1.
std::int32_t LoadPart(const char* path, void* buffer, std::int32_t capacity, const char* tag,
                      std::uint8_t report);
