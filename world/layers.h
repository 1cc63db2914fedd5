// Layers: the world's 256 object layers, their names and which are hidden.
//
// The names live in one record of kind 4 in the first run of the world
// part's NameList: {u16 4, u16 6 + 36 x count, u16 count, entries}, each entry
// {u16 id, char name[34]}; an entry's place in the list is not its id.
#pragma once

#include <cstdint>

constexpr std::uint16_t LAYER_LIST_KIND = 4;
constexpr int LAYER_ENTRY_SIZE = 36;
constexpr int LAYER_NAME_SIZE = 34;
constexpr int LAYER_LIMIT = 256;

// The count of the world's LayerList as last found or made; 0 when none.
extern std::uint16_t LayerCount;

// A set bit hides the layer: layer L is bit L & 15 of word L >> 4.
extern std::uint16_t LayerBits[16];
inline bool LayerHidden(std::uint16_t layer) {
  return layer < LAYER_LIMIT && (LayerBits[layer >> 4] & (1u << (layer & 15))) != 0;
}

// The LayerList record of the world part, or null; sets LayerCount. Only the
// NameList's first run is searched. A list whose count would run past its
// record is taken with the entries that fit.
std::uint8_t* FindLayerList();

// The highest layer any indexed object lies on; an object whose layer field
// is above 255 is moved to layer 0.
std::uint16_t HighestLayerUsed();

// Makes the LayerList hold at least n entries (making the list when the
// world has none): 0, or -1 when the world has no NameList or the bank cannot
// grow.
std::int32_t EnsureLayers(std::uint16_t n);

// The lowest id 0..255 that no entry of `list` uses, or -1.
std::int16_t FirstFreeLayerId(const std::uint8_t* list);
