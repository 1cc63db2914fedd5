// Old resource parts: resource parts written before version 4 ("RSRC"),
// converted into the current form when they are loaded.
//
// An old part holds after its header an i16 dialogue count D, a directory of
// D 20-byte entries {u16 root item, u16 unused, name from byte 4}, a table of
// 27-byte items numbered from 0 and linked by one-byte sibling and child
// numbers relative to their dialogue's root, and texts and T_EDINFO blocks
// addressed by offsets from the part's start. The conversion writes every
// dialogue as DialogueItem records with typed attribute slots and its texts
// behind each record, in a new buffer; the old part is only read.
//
// Old parts come with worlds: every offset and link is checked against the
// part before it is followed, and a part that cannot be read as described is
// refused rather than half converted.
#pragma once

#include <cstdint>

// A converted part: a buffer from AllocateMemory that the caller owns.
struct ConvertedResources {
  std::uint8_t* buffer;
  std::uint32_t capacity;
  std::uint32_t used;
};

// What the conversion measures with the display and the dialogue system;
// the program joins them. A null slot measures nothing: a text is taken to
// fit, and a field's width in characters is 255.
struct OldResourceMeasures {
  // The width in pixels of `text` drawn in font `font` (a measure-only text
  // request to the current display driver).
  std::int32_t (*textWidth)(const char* text, std::uint16_t font);
  // The width of system sprite `n` (a list field's button).
  std::int32_t (*systemSpriteWidth)(int n);
  // The width of one character of font `font`.
  std::int32_t (*characterWidth)(std::uint16_t font);
};
extern OldResourceMeasures OldResourceMeasure;

// Converts the old part of `size` bytes into a new buffer: true with `out`
// filled, false for a part that is not an old resource part ("RSRC" below
// version 4), that cannot be read as one, a dialogue whose root item is not
// a dialogue, or memory that runs out.
bool ConvertOldResources(const std::uint8_t* old, std::uint32_t size, ConvertedResources* out);
