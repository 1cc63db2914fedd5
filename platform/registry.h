// The registry: keys holding named, typed values, one text file per hive in
// the Windows directory (platform/profile.h), e.g. "HKEY_CURRENT_USER.REG".
//
// Key paths use backslashes and are matched ignoring letter case, as value
// names are. A file holds one "[key path]" line per key followed by its values:
//   "name"="text"          a REG_SZ value (the text and its terminating NUL)
//   "name"=dword:0000002a  a REG_DWORD value
//   "name"=hex(3):01,02    any other type or data, byte by byte
// with "@" standing for the unnamed value, and "\\" and "\"" inside quotes.
// Lines that do not read as one of these are kept out of the result. Every
// change rewrites the hive through a file beside it that is renamed into
// place, so a failed write never leaves half a hive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class RegistryHive { ClassesRoot, CurrentUser, LocalMachine, Users };

constexpr std::uint32_t REGISTRY_SZ = 1;
constexpr std::uint32_t REGISTRY_BINARY = 3;
constexpr std::uint32_t REGISTRY_DWORD = 4;

// The Linux path of a hive's file.
std::string RegistryHivePath(RegistryHive hive);

// True when the key exists.
bool RegistryKeyExists(RegistryHive hive, const char* key);

// Creates the key and every missing key above it. True when it exists after.
bool CreateRegistryKey(RegistryHive hive, const char* key);

// Reads a value: true with its type and bytes, false when the key or the
// value is missing.
bool QueryRegistryValue(RegistryHive hive, const char* key, const char* name,
                        std::uint32_t* type, std::string* data);

// Writes a value into an existing key. False when the key is missing or the
// hive cannot be written.
bool SetRegistryValue(RegistryHive hive, const char* key, const char* name, std::uint32_t type,
                      const void* data, std::size_t size);
