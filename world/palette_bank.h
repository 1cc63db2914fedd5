// The palette bank: the world's palettes and the current palette's tables.
//
// A palette part holds records of three kinds after its 256-byte header: the
// 256 colours the display shows (kind 0), the colour table through which world
// colour numbers are drawn (kind 1) and the shade table lighting darkens along
// (kind 2). The records of each kind are counted separately in list order:
// palette n (from 1 for the services here) is the n-th record of each kind.
#pragma once

#include <cstdint>

#include "world/bank_fields.h"

constexpr std::uint16_t PALETTE_RECORD_COLOURS = 0;       // 256 x {red, green, blue}
constexpr std::uint16_t PALETTE_RECORD_COLOUR_TABLE = 1;  // 256 entries of 8 bytes
constexpr std::uint16_t PALETTE_RECORD_SHADES = 2;        // 256 x i8
constexpr std::uint16_t PALETTE_COLOURS_LENGTH = 772;
constexpr std::uint16_t PALETTE_COLOUR_TABLE_LENGTH = 2052;
constexpr std::uint16_t PALETTE_SHADES_LENGTH = 260;
constexpr int PALETTE_COLOUR_BYTES = 768;

// Colour-table entry: palette indices of the 2 x 2 pattern (even row even
// column, even odd, odd even, odd odd), then the four masks in the same order
// (0 writes the pixel, anything else leaves it).
constexpr int COLOUR_ENTRY_SIZE = 8;
constexpr int COLOUR_TABLE_BYTES = 256 * COLOUR_ENTRY_SIZE;

// The bank's buffer, capacity and used size (the part banks own them).
extern BankFields PaletteBankFields;

// The current palette, read by the renderer, lighting, the display and the
// script's colour functions. They point into the bank or at the built-in
// tables below, never at freed memory: the services here keep them on the same
// records while the bank moves and while records in front change.
extern std::uint8_t* CurrentPaletteRecord;   // body of the current kind-0 record
extern std::uint8_t* CurrentColourTable;     // body of the current kind-1 record
extern std::int8_t* LightShadeTable;         // body of the current kind-2 record
extern std::uint8_t* CurrentPaletteColours;  // the 768 bytes the display shows

// The built-in palette, colour table and shade table that stand in while no
// palette is selected: system colours 0-15, a grey ramp 16-47, colour ramps
// 48-223, a brown ramp 226-239; world colour 0 draws nothing and 224 and 225
// are checkerboards of palette indices 7 and 8.
// Nothing but the display's copy of the colours should be written here.
struct BuiltInPaletteTables {
  std::uint8_t colours[PALETTE_COLOUR_BYTES];
  std::uint8_t colourTable[COLOUR_TABLE_BYTES];
  std::int8_t shades[256];
};
extern BuiltInPaletteTables BuiltInPalette;

// The built-in tables as they are made, untouched by any display: the three
// record bodies of the default palette part.
BuiltInPaletteTables MakeBuiltInPaletteTables();

// Points the four current pointers at the built-in tables.
void UseBuiltInPalette();

// The palette bank's release and renewal (bank_pointers.h): a current table
// left in a block the bank no longer holds, or beyond its part, becomes the
// built-in table; a table in the block the bank keeps stays where its editor
// put it.
void ReleasePaletteTables();
void RenewPaletteTables();

// True when a palette part image of `size` bytes has a whole record list in
// which every record of kinds 0, 1 and 2 has its kind's length (the selection
// and the display read that many bytes). A loader refuses a part that fails.
bool CheckPalettePart(const std::uint8_t* part, std::uint32_t size);

// Puts the palette records of `records` (a run ended by 0xFFFF; the last
// record of each of kinds 0, 1 and 2 counts, others are passed over) in as
// palette n, or after the last palette when n is negative; kinds without a
// record in the run are left alone. Missing palettes up to n are filled with
// copies. Returns the number used, 0 for n = 0, or -1 when the bank could not
// grow (what was done stays) or the run is not a palette run.
std::int16_t ReplacePaletteRecord(const std::uint8_t* records, std::int16_t n);

// Removes the n-th record of each of kinds 0, 1 and 2: 0, or -1 when the bank
// could not be changed.
std::int16_t DeletePaletteRecord(std::int16_t n);

// Replaces oldLength bytes at `position` in the bank by newLength bytes from
// `source`, growing the bank by half again as needed; returns how far the bank
// moved. Sets OutOfMemoryFlag (and shows nothing) when it could not grow or
// when the range lies outside the bank's used bytes.
std::intptr_t ReplacePaletteRange(std::uint8_t* position, std::int32_t newLength,
                                  std::int32_t oldLength, const std::uint8_t* source);
