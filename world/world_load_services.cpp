#include "world/world_load_services.h"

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

constexpr WorldPartStore DefaultPartStore() {
  return WorldPartStore{ResolvePartPath, GetPartSize, LoadPart, SaveWorldParts, ExtractArchive};
}

}  // namespace

WorldPartStore PartStore = DefaultPartStore();
WorldEngineHooks WorldEngine = DefaultEngineHooks();

void RestoreWorldLoadServices() {
  PartStore = DefaultPartStore();
  WorldEngine = DefaultEngineHooks();
}
