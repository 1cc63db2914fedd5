// The part banks: the loaded world in memory.
//
// One growable buffer per part kind, each holding a part exactly as it is
// stored (the 256-byte PartHeader, the RecordList from offset 256, trailing
// sections). Code elsewhere keeps pointers into the banks (NameLists, record
// pointers, the sound drivers' base); every holder is a row of the table of
// bank_pointers.h, and every function below that replaces, moves or frees a
// block renews the bank's rows in the same step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/path_map.h"
#include "world/bank_fields.h"

// ---- Modified bits -------------------------------------------------------

// Bits of PartModifiedFlags; an edit of a part sets its bit, a save or a load
// of the part clears it. The same codes select parts for a whole-world save.
constexpr std::uint16_t PART_MASK_CONFIGURATION = 0x0001;
constexpr std::uint16_t PART_MASK_WORLD = 0x0002;
constexpr std::uint16_t PART_MASK_SHAPES = 0x0004;
constexpr std::uint16_t PART_MASK_PALETTE = 0x0008;
constexpr std::uint16_t PART_MASK_FONTS = 0x0010;
constexpr std::uint16_t PART_MASK_SYSTEM_RESOURCES = 0x0020;
constexpr std::uint16_t PART_MASK_MESSAGES = 0x0100;
constexpr std::uint16_t PART_MASK_BINARY_BLOCKS = 0x0200;  // saving only
constexpr std::uint16_t PART_MASK_PREFERENCES = 0x0400;
constexpr std::uint16_t PART_MASK_RESOURCES = 0x0800;
constexpr std::uint16_t PART_MASK_SPRITES = 0x2000;
constexpr std::uint16_t PART_MASK_LIBRARIES = 0x4000;  // saving only
constexpr std::uint16_t PART_MASK_SOUNDS = 0x8000;

// PartModifiedFlags (the modified-bits word) and OutOfMemoryFlag are
// declared with the bank fields; they are defined here.

// ---- Banks ---------------------------------------------------------------

// A bank's folder and file name are the viewer's own texts (libraries reach
// them as texts through the service record): they hold any path Linux allows.
constexpr std::size_t BANK_FOLDER_SIZE = PATH_BUFFER_SIZE;
constexpr std::size_t BANK_FILE_NAME_SIZE = PATH_BUFFER_SIZE;

struct PartBank {
  std::uint8_t* buffer = nullptr;  // from AllocateMemory; null when empty
  std::uint32_t capacity = 0;      // bytes the bank may use
  std::uint32_t used = 0;          // bytes of the part held (what a save writes)
  char folder[BANK_FOLDER_SIZE] = {};        // folder or container path it came from
  char fileName[BANK_FILE_NAME_SIZE] = {};   // its file or member name
};

extern PartBank ConfigurationBank;      // "CNFG"
extern PartBank WorldBank;              // "WRLD"
extern PartBank ShapeBank;              // "SHAP"
extern PartBank PaletteBank;            // "PALT"
extern PartBank FontBank;               // "FONT", kept across world loads
extern PartBank SystemResourceBank;     // "RESC", kept across world loads
extern PartBank MessageBank;            // "MESS"
extern PartBank PreferencesBank;        // "CNFG", kept across world loads
extern PartBank ResourceBank;           // "RESC"
extern PartBank SpriteBank;             // "SPRT"
extern PartBank SoundBank;              // "SOUN"
extern PartBank SystemMessageBank;      // "MESS", loaded at start-up

// The world's own messages (shown by objects and scripts): entry k the
// 32-bit address of the body of the message part's record k, 0 where there
// is none (service slot 320; scripts and libraries read it as addresses).
constexpr int MESSAGE_TABLE_SIZE = 200;
extern std::uint32_t MessageTable[MESSAGE_TABLE_SIZE];

// ---- Binary blocks -------------------------------------------------------

constexpr int BINARY_BLOCK_COUNT = 32;
// 13 characters and the NUL, as a container directory entry stores them.
constexpr std::size_t BINARY_BLOCK_NAME_SIZE = 14;

// The blocks are kept as the tables libraries read through the service
// record: the 32-bit address of each block's buffer (0 when the block is
// empty; the buffers come from the low arena) and the bytes of it in use.
// Beside them each block's capacity and name. Every change of a buffer goes
// through the functions below, so an address and its size never disagree.
extern std::uint32_t BinaryBlockBuffers[BINARY_BLOCK_COUNT];
extern std::uint32_t BinaryBlockSizes[BINARY_BLOCK_COUNT];
extern std::uint32_t BinaryBlockCapacities[BINARY_BLOCK_COUNT];
extern char BinaryBlockNames[BINARY_BLOCK_COUNT][BINARY_BLOCK_NAME_SIZE];

// Block n's bytes, null when n is out of range or the block has no buffer.
std::uint8_t* BinaryBlockData(int n);
// Block n's used size in bytes (0 for a block out of range).
std::uint32_t BinaryBlockUsed(int n);
// Block n's bytes when it holds any: false when n is out of range, the block
// has no buffer or none of it is used. A size a library wrote beyond the
// buffer's capacity is cut to the capacity.
bool BinaryBlockContent(int n, const std::uint8_t** data, std::uint32_t* size);
// Makes `buffer` (a block of AllocateMemory, `capacity` bytes, `used` of them
// in use) block n's, freeing the one it had. False, with nothing changed and
// `buffer` still the caller's, when n is out of range or the buffer lies
// where a 32-bit address cannot name it.
bool TakeBinaryBlockBuffer(int n, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t used);
// Grows block n's buffer to at least `size` bytes, keeping its content. False
// when memory is short; the block is then unchanged.
bool GrowBinaryBlock(int n, std::uint32_t size);
// Sets the bytes in use of block n, at most its capacity.
void SetBinaryBlockUsed(int n, std::uint32_t used);
// Frees every block's buffer; sizes, capacities and names become empty.
void FreeBinaryBlocks();
// Forgets every block without freeing its buffer; sizes, capacities and
// names become empty.
void ForgetBinaryBlocks();
// Empties blocks 0 to count - 1 (used size 0, the buffer kept for the next
// load) and gives them their default names.
void EmptyBinaryBlocks(int count);

extern char BinaryBlockFolder[BANK_FOLDER_SIZE];
extern char BinaryBlockFileName[BANK_FILE_NAME_SIZE];  // the name last chosen

// Writes block `index`'s default name: system message 137 ("NOTNAMEDn.BIN")
// with its number character (index 8, the "n") made from message 138 ("1")
// plus the index. Block 0 is
// NOTNAMED1.BIN, block 8 NOTNAMED9.BIN; from block 9 on the number goes on as
// the letters A to W, so every name is a plain 8.3 name that fits its field.
void DefaultBinaryBlockName(int index, char out[BINARY_BLOCK_NAME_SIZE]);

// Frees all 32 blocks and gives them their default names.
void ResetBinaryBlocks();

// ---- Bank operations -----------------------------------------------------

// Frees the buffer and zeroes buffer, capacity and used size. Folder and
// name stay.
void FreePartBank(PartBank& bank);

// Frees the bank and allocates a new buffer of `capacity` bytes with nothing
// used. False (bank empty) when the allocation fails; no message is shown.
bool AllocatePartBank(PartBank& bank, std::uint32_t capacity);

// The bank takes `buffer` (from AllocateMemory, `capacity` bytes, `used` of
// them the part), freeing the block it had.
void AdoptPartBuffer(PartBank& bank, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t used);

// The bank now holds `used` bytes of a part read or copied into its block
// (at most its capacity).
void SetPartBankUsed(PartBank& bank, std::uint32_t used);

// Copies `text` (null: the empty text) into a field of `size` bytes, cut to
// fit, NUL-padded.
void CopyFieldText(char* out, std::size_t size, const char* text);

// Sets folder and name, each cut to fit its field.
void SetPartBankPlace(PartBank& bank, const char* folder, const char* fileName);

// The bank's three fields as the in-place editors take them.
constexpr BankFields FieldsOf(PartBank& bank) { return {&bank.buffer, &bank.capacity, &bank.used}; }

// Replaces `oldLength` bytes at `*at` (inside the used part of the bank) by
// `newLength` bytes from `source` (null: the new bytes are left as they
// were; `source` may lie inside the bank and is followed as it moves). When
// the result does not fit the capacity, the bank grows by half again (as
// often as needed) in one reallocation; `*at` and each pointer of `extra`
// that pointed into the old block is moved by the distance, and the bank's
// table rows are renewed.
//
// Returns the distance the bank moved (0 when it stayed). When it cannot
// grow: the out-of-memory alert is shown, OutOfMemoryFlag is set, the edit is
// not done and nothing has moved (result 0): the old block is kept as it was,
// so no pointer can be left pointing at freed memory.
std::ptrdiff_t EditPartBank(PartBank& bank, std::uint8_t** at, std::int32_t newLength,
                            std::int32_t oldLength, const std::uint8_t* source,
                            std::span<std::uint8_t** const> extra = {});

// Copies a complete part image into the bank (capacity at least `size` +
// `spare`), sets the used size; false when the allocation fails.
bool FillPartBank(PartBank& bank, const std::uint8_t* part, std::uint32_t size,
                  std::uint32_t spare);
