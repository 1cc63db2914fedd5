// NPORVN32: what a browser and the installer read about the library.
#include <cstdint>

#include "libclient/version_record.h"

#define NP_EXPORT extern "C" __attribute__((visibility("default")))

// The version strings a browser reads to learn the plug-in's types: three
// parallel lists whose entries are separated by "|".
struct PluginVersionString {
  const char* key;
  const char* value;
};

namespace {

constexpr PluginVersionString kStrings[] = {
    {"MIMEType", "x-world/x-zwd|x-world/x-zwc"},
    {"FileExtents", "zwd|zwc"},
    {"FileOpenName", "Virtual World (*.zwd)|Virtual World Compressed (*.zwc)"},
    {"FileVersion", "1.0.0.2"},
    {"ProductVersion", "1.0.0.2"},
    {"ProductName", "Orvane plug-in"},
    {"FileDescription", "Shows Orvane worlds in web pages"},
    {nullptr, nullptr},
};

constexpr OrvaneVersionRecord kVersion = {ORVANE_VERSION_MAGIC, 1, 0, 0, 2};

}  // namespace

// The string block, ended by an entry with a null key.
NP_EXPORT const PluginVersionString* PluginVersionStrings() { return kStrings; }

NP_EXPORT const OrvaneVersionRecord* OrvaneGetVersionRecord() { return &kVersion; }
