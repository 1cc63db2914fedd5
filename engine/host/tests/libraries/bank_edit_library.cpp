// A library that edits the world's banks as an editing tool does: it puts
// shapes, sprites and palettes in and takes them out, shows a layer and has
// the viewpoint paths built again, each through its service slot.
#include "libclient/client_layer.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

std::int16_t LibraryInit() { return 0; }
std::int16_t LibraryExit() { return 0; }

EXPORT std::int16_t PutShape(const std::uint8_t* records, const char* name, std::int16_t n) {
  return ReplaceShape(records, name, n);
}
EXPORT std::int16_t TakeShape(std::int16_t n) { return ClearShape(n); }
EXPORT std::int16_t PutSprite(const std::uint8_t* image, const char* name, std::int16_t n) {
  return ReplaceSprite(image, name, n);
}
EXPORT std::int16_t TakeSprite(std::int16_t n) { return ClearSprite(n); }
EXPORT std::int16_t PutPalette(const std::uint8_t* records, std::int16_t n) { return ReplacePaletteRecord(records, n); }
EXPORT std::int16_t TakePalette(std::int16_t n) { return DeletePaletteRecord(n); }
EXPORT void HideLayer(int layer) {
  std::uint16_t& word = (*ViewerVariable<ServiceSlot::LayerBits>())[layer >> 4];
  word = static_cast<std::uint16_t>(word | (1u << (layer & 15)));
}
EXPORT void BuildPaths(const std::uint8_t* viewpoints) { SvcBuildMotionPaths(viewpoints); }
