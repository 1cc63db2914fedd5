// Services the part store calls that are being built elsewhere: whole-file
// transfer, private temporary files, profile strings and the sound stop. The
// declarations match those services; this header and its definitions go when
// they arrive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"

std::int32_t ReadWholeFile(const char* path, void* buffer, std::int32_t n);
std::int32_t WriteWholeFile(const char* path, const void* buffer, std::int32_t n);
std::int32_t GetFileSize(const char* path);
FileHandle CreateTemporaryFile(const char* stem, char* out, std::size_t size);
std::uint32_t GetProfileString(const char* section, const char* key, const char* fallback,
                               char* out, std::uint32_t size, const char* file);
void StopAllSounds();
