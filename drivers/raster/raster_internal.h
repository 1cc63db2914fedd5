// Pieces the rasteriser's files share; not part of its interface.
#pragma once

#include <cstdint>

// The entry of a colour in the table selected now.
const std::uint8_t* ColourEntry(std::uint8_t colour);
bool IsSolidEntry(const std::uint8_t* entry);
bool IsHiddenEntry(const std::uint8_t* entry);
// Fills row y from x0 to x1 (either order), clipped to the frame.
void FillRow(int y, int x0, int x1, const std::uint8_t* entry);
// One pixel of a line or a glyph: the entry's even-row pair or its odd-row
// pair, the byte of the pixel's address parity, written when unmasked.
void PlotPixel(int x, int y, bool evenPair, const std::uint8_t* entry);
void DrawLineWith(int x0, int y0, int x1, int y1, const std::uint8_t* entry);
// Entry 0 of sprite bank 0 always describes a save of the whole frame.
void SetFrameSaveEntry();
