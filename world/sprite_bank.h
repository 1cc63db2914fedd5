// The sprite bank: the world's 8-bit images.
//
// After the 256-byte header: u16 entry count C, C SpriteEntrys of 8 bytes
// (sprites 1 to C - 1; entry 0 carries no image and its height bit 15 says the
// 768-byte part palette follows the directory), then the image blocks in any
// order, then the NameList of name runs {u16 7, u16 38, u16 number,
// char name[32]} and 0xFFFF. An image block is width x height pixels, the
// hot-spot pair when the width word has bit 14, and a palette of its own when
// the height word has bit 15.
//
// While loaded the directory holds the blocks' 32-bit addresses (the bank
// comes from AllocateMemory, below 4 GiB); they follow every move and growth
// of the bank. A file never holds addresses: SpriteAddressesToOffsets turns
// them back on the copy that is written.
#pragma once

#include <cstdint>

#include "driver_records.h"  // the SpriteEntry words' bits
#include "engine/base/viewer_mode.h"
#include "world/bank_fields.h"

constexpr int SPRITE_ENTRY_LIMIT = 1024;
constexpr int SPRITE_DIRECTORY = 258;  // the first entry
constexpr int SPRITE_ENTRY_SIZE = 8;
constexpr int SPRITE_PALETTE_SIZE = 768;
constexpr std::uint16_t SPRITE_NAME_KIND = 7;
constexpr int SPRITE_NAME_RUN_SIZE = 40;
constexpr int SPRITE_TABLE_ENTRY_SIZE = 9;  // {u32 name address, i32 number, u8}

// The bank's buffer, capacity and used size (the part banks own them).
extern BankFields SpriteBankFields;

// The number last added or cleared.
extern std::int16_t CurrentSprite;
// The bank's NameList, null when it has none.
extern std::uint8_t* SpriteNameList;
// The sprite bank's renewal (bank_pointers.h): the NameList located anew.
void RenewSpriteNameList();
// During an import, the imported file's part palette; else null.
extern const std::uint8_t* ImportPalette;
// Colour index to colour index, filled by BuildPaletteRemap.
extern std::uint8_t SpriteRemapTable[256];
// The system sprites' part, whose header a new sprite part copies (null: a
// header of our own is made).
extern const std::uint8_t* SystemSpritePart;

// Bytes of the image block that an entry's two words describe.
std::uint32_t SpriteBlockSize(std::uint16_t widthWord, std::uint16_t heightWord);

// Checks a sprite part image of `size` bytes as read from a file: the
// directory, the part palette and every image block inside the part and the
// blocks behind the directory. False: the part is broken.
bool CheckSpritePart(const std::uint8_t* part, std::uint32_t size);
// Turns the offsets of a checked part into addresses (false when an address
// does not fit 32 bits; the part is then unchanged).
bool SpriteOffsetsToAddresses(std::uint8_t* part);
// Turns the addresses of `copy`, a byte copy of the bank at `bank`, back into
// offsets for writing.
void SpriteAddressesToOffsets(std::uint8_t* copy, const std::uint8_t* bank);

// Takes the bank just loaded from a file: checks it, turns its offsets into
// addresses and finds its NameList. False when the part is broken (the caller
// reports it and empties the bank); the bank is then unchanged.
bool AdoptLoadedSpriteBank();

// Puts image {u16 width word, u16 height word, u32 block address} in as
// sprite n when 1 <= n < C, else in a free entry: the number, or -1 (nothing
// changed when the directory is full).
std::int16_t ReplaceSprite(const std::uint8_t* image, const char* name, std::int16_t n);
// 0, or -1 when n is not a sprite with an image.
std::int16_t ClearSprite(std::int16_t n);

// Adds an image (mode 0: the block may lie inside the bank; 2: outside; a
// null block gives width x height pixels of colour 1). `wanted` is an entry
// to use when it is empty. The number, or -1.
std::int16_t AddSpriteImage(std::uint16_t widthWord, std::uint16_t heightWord,
                            const std::uint8_t* block, int mode, std::int16_t wanted = 0);

// The bank's byte replacement with growth: how far the bank moved.
std::int32_t ReplaceSpriteBytes(std::uint8_t* position, std::int32_t newLength,
                                std::int32_t oldLength, std::uint8_t* end,
                                const std::uint8_t* source);

// Gives the bank a NameList when it has none.
void EnsureSpriteNameList();
// Registers the bank with the current display.
void PrepareSpritesForDisplay();

// Fills SpriteRemapTable for images drawn in `palette` (768 bytes): each
// index goes to the nearest of colours 16 to 255 of the current palette.
void BuildPaletteRemap(const std::uint8_t* palette);
// Brings one or all images into the current palette.
void RemapSpriteToPalette(std::int16_t n);
void RemapSpritesToPalette();

// Import: reads and holds another file's sprite part; the table of its
// sprites (from AllocateMemory; the caller frees it) or null.
std::uint8_t* LoadSpriteFile(const char* path);
// Adds the held sprites of `table`, reusing equal ones; every entry's number
// becomes the world's number: 0 or -1.
std::int16_t MergeImportedSprites(std::uint8_t* table);
// Export: a new sprite part (offsets, not addresses) of the table's sprites,
// renumbered 1, 2, ...; its size in *size. Null when out of memory.
std::uint8_t* BuildSpriteSubset(std::uint8_t* table, std::uint32_t* size);
// Frees the held imported part and drops the import palette.
void DropImportedSprites();
