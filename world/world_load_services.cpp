#include "world/world_load_services.h"

#include <cstring>

#include "platform/low_arena.h"
#include "platform/path_map.h"
#include "platform/temp_file.h"
#include "world/arj_extract.h"
#include "world/container_writer.h"
#include "world/instantiate.h"
#include "world/layers.h"
#include "world/motion_paths.h"
#include "world/palette_bank.h"
#include "world/part_store.h"

namespace {

// What the world database serves itself; the engine's services are joined
// by the program.
constexpr WorldEngineHooks DefaultEngineHooks() {
  WorldEngineHooks h{};
  h.freeMotionPaths = FreeMotionPaths;
  h.useDefaultPalette = UseBuiltInPalette;
  h.highestLayerUsed = HighestLayerUsed;
  h.ensureLayers = EnsureLayers;
  h.setUpWorld = SetUpWorld;
  return h;
}

// A compressed world is unpacked into a new folder of the viewer's private
// temporary folder, never beside the archive: the user's files there (one of
// the same name as a member above all) are not touched. The world is the last
// member written.
const char* UnpackArchivePrivately(const char* archivePath) {
  char folder[MAX_PATH_TEXT];
  if (!CreateTemporarySubfolder(folder, sizeof folder - 1)) return nullptr;
  const std::size_t n = std::strlen(folder);
  folder[n] = '/';
  folder[n + 1] = 0;
  // No world larger than the memory its parts are loaded into can be opened,
  // so nothing beyond that is unpacked.
  const char* unpacked = ExtractArchiveInto(archivePath, folder, LowArenaCapacity());
  if (unpacked == nullptr) {
    folder[n] = 0;
    RemoveTemporarySubfolder(folder);
  }
  return unpacked;
}

// Removes the folder an unpacked world lies in, with every member; a path
// that is not in such a folder is left alone.
void RemoveUnpackedArchive(const char* unpackedPath) {
  char folder[MAX_PATH_TEXT];
  if (unpackedPath == nullptr || std::strlen(unpackedPath) >= sizeof folder) return;
  std::strcpy(folder, unpackedPath);
  char* slash = std::strrchr(folder, '/');
  if (slash == nullptr) return;
  *slash = 0;
  RemoveTemporarySubfolder(folder);
}

constexpr WorldPartStore DefaultPartStore() {
  return WorldPartStore{ResolvePartPath, GetPartSize, LoadPart, SaveWorldParts, UnpackArchivePrivately,
                        RemoveUnpackedArchive};
}

}  // namespace

WorldPartStore PartStore = DefaultPartStore();
WorldEngineHooks WorldEngine = DefaultEngineHooks();

void RestoreWorldLoadServices() {
  PartStore = DefaultPartStore();
  WorldEngine = DefaultEngineHooks();
}
