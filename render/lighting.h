// Lighting: facets take a colour down their palette ramp by the light that
// falls on them from up to 10 light sources over an ambient level.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct LightSource {
  std::uint16_t object;    // 0 for ExtraLight
  std::int32_t pos[3];     // lighting space: a direction for directional lights
  float axis[3];           // beam axis (the light's -z), unit length
  float beamExponent;
  float edgeFactor;
  float brightness;
  float fallOff;
  std::uint16_t flags;
  std::uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(LightSource) == 47);

constexpr int LIGHT_SOURCE_LIMIT = 10;
constexpr std::uint16_t LIGHT_ON = 0x8000;
constexpr std::uint16_t LIGHT_DIRECTIONAL = 0x2000;
constexpr std::uint16_t LIGHT_FACING_ONLY = 0x0800;
constexpr std::uint16_t LIGHT_FROM_ORIENTATION = 0x0400;
constexpr std::uint16_t LIGHT_KEEP_OWN_SLOT = 0x1000;

extern LightSource LightSources[LIGHT_SOURCE_LIMIT];
extern std::int16_t LightCount;
// A light record a library supplies (service slot 263), taken first.
extern const std::uint8_t* ExtraLight;
// The ambient level 0..255 (script variable "ambient") is AmbientLevel of
// the engine's settings.
// The light level of the last facet shaded, -1 for none.
extern float LastShade;

// The lighting pass over the tree from root, baking shades into the objects'
// colour records (mode 0 needs their base-colour records).
void RelightWorld(std::uint8_t* root, std::uint8_t mode);
void CollectLights(const std::uint8_t* run);
void LightObjectTree(std::uint8_t* run, std::uint8_t mode);

// The shaded colour of `facet` of base colour b. `map` is the shape's point
// map (its edge list, ActiveEdgeCount entries) naming PointBuffer entries.
std::int16_t ShadeFacet(const std::uint8_t* facet, const std::uint8_t* map, std::int16_t b);
