#include "world/world_file_kinds.h"

#include <string>

#include "engine/base/part_kinds.h"
#include "platform/path_map.h"
#include "platform/text_case.h"

namespace {

// The files a world names beside the part kinds' own: a container under its
// other extension, a compressed world, the pictures the display driver
// decodes (binary blocks and backdrops) and the sound files the sound bank
// imports.
constexpr const char* kLoadedFiles[] = {"YCA", COMPRESSED_WORLD_EXTENSION, "PCX", "LBM", "WAV", "SMP"};

bool Same(const char* a, const char* b) { return a[0] != 0 && EqualIgnoringCase(a, b); }

// The extension of the file `name`, or null for a name without one.
const char* ExtensionOf(const std::string& base) {
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? nullptr : base.c_str() + dot + 1;
}

}  // namespace

bool IsWorldFileName(const char* name) {
  const std::string base = BareFileName(name);
  const char* extension = ExtensionOf(base);
  if (extension == nullptr) return false;
  for (const PartKindTexts& kind : PartKindTable) {
    if (Same(kind.extension, extension) || Same(kind.textExtension, extension)) return true;
  }
  for (const char* loaded : kLoadedFiles) {
    if (Same(loaded, extension)) return true;
  }
  return false;
}
