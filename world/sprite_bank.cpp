/*
 * Keeps the world's sprite bank, one buffer with a directory, an optional part palette, image
 * blocks and a name list, and imports, adds, replaces, clears, recolours and extracts sprites. In
 * the bank the directory's image words are 32-bit addresses, in a stored part they are offsets.
 * Bytes are inserted and removed through EditAt and ReplaceSpriteBytes, which may move the bank,
 * so pointers into it must be fetched again after an edit. An import runs from LoadSpriteFile,
 * which keeps the part and returns a pick table, to MergeImportedSprites, which adds the chosen
 * sprites and drops the part.
 */
#include "world/sprite_bank.h"
#include "world/part_banks.h"

#include <algorithm>
#include <cstring>

#include "engine/base/alert_box.h"
#include "engine/base/message_format.h"
#include "engine/base/number_text.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/palette_bank.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/shape_store.h"
#include "world/sprite_display.h"

namespace {


// The sprite part of a file being imported, from LoadSpriteFile to the merge.
std::uint8_t* g_imported = nullptr;
// The bytes actually read into g_imported; they bound the search for its name list.
std::uint32_t g_importedSize = 0;

// Set while an edit inserts or removes bytes in front of image data: a block
// that starts exactly at the edit moves with it.
bool g_atPosition = false;

constexpr std::uint16_t kSpritesModified = 0x2000;
constexpr int kNewBankSize = SPRITE_DIRECTORY + SPRITE_ENTRY_SIZE;  // 266
// 32 characters and the closing zero.
constexpr int kTableNameSize = 33;

// Read through the bank's fields on each call, so it gives the right buffer even after an edit has
// moved it.
std::uint8_t* Bank() { return *SpriteBankFields.buffer; }
std::uint32_t Used() { return *SpriteBankFields.used; }

// The count includes entry 0, which is no sprite: sprites are numbered 1 to count - 1.
std::uint16_t CountOf(const std::uint8_t* part) { return ReadU16LE(part + 256); }
std::uint8_t* EntryOf(std::uint8_t* part, int i) {
  return part + SPRITE_DIRECTORY + SPRITE_ENTRY_SIZE * i;
}
const std::uint8_t* EntryOf(const std::uint8_t* part, int i) {
  return part + SPRITE_DIRECTORY + SPRITE_ENTRY_SIZE * i;
}
// An entry is a u16 width word, a u16 height word and a u32 image word. The two size words carry
// flags beside the size, so mask them before using them as dimensions.
std::uint16_t WidthWord(const std::uint8_t* part, int i) { return ReadU16LE(EntryOf(part, i)); }
std::uint16_t HeightWord(const std::uint8_t* part, int i) { return ReadU16LE(EntryOf(part, i) + 2); }
std::uint32_t ImageWord(const std::uint8_t* part, int i) { return ReadU32LE(EntryOf(part, i) + 4); }
std::uint8_t* ImageOf(const std::uint8_t* part, int i) {
  return static_cast<std::uint8_t*>(PointerFrom32(ImageWord(part, i)));
}
// All eight bytes must be zero. An entry with size words but no image is not free for a new
// sprite.
bool EntryEmpty(const std::uint8_t* part, int i) {
  return ReadU32LE(EntryOf(part, i)) == 0 && ImageWord(part, i) == 0;
}
// Entry 0 lends its height word to the whole part: the own-palette flag there says that a palette
// follows the directory.
bool HasPartPalette(const std::uint8_t* part) {
  return (HeightWord(part, 0) & SPRITE_HEIGHT_OWN_PALETTE) != 0;
}
// With a count of 3 the directory ends at 258 + 3 * 8 = 282, where the part palette or the first
// image block begins.
std::uint32_t DirectoryEnd(const std::uint8_t* part) {
  return SPRITE_DIRECTORY + SPRITE_ENTRY_SIZE * std::uint32_t{CountOf(part)};
}
// The part palette, or null.
std::uint8_t* PartPalette(std::uint8_t* part) {
  return HasPartPalette(part) ? part + DirectoryEnd(part) : nullptr;
}
// One byte a pixel, with the flags masked away: 16 by 10 gives 160.
std::uint32_t PixelBytes(std::uint16_t w, std::uint16_t h) {
  return std::uint32_t{static_cast<std::uint16_t>(w & SPRITE_SIZE_MASK)} *
         (h & SPRITE_SIZE_MASK);
}
// Where an image's own palette is (or would go): after its pixels and the
// hot-spot pair.
std::uint32_t OwnPaletteOffset(std::uint16_t w, std::uint16_t h) {
  return PixelBytes(w, h) + ((w & SPRITE_WIDTH_HOT_SPOT) != 0 ? 4 : 0);
}

// Gives 0 for a pointer that does not fit in 32 bits, the same value that marks an entry without
// an image.
std::uint32_t Address(const void* p) {
  std::uint32_t a = 0;
  return TryAddress32(p, &a) ? a : 0;
}

// Changes the bank's count and the display's copy together, so the two do not drift apart when the
// directory grows or shrinks.
void SetCount(std::uint16_t c) {
  WriteU16LE(Bank() + 256, c);
  if (SpriteDisplay.worldSpriteCount != nullptr) *SpriteDisplay.worldSpriteCount = c;
}

// The name list is the last thing in the bank, so it is bounded by the used length.
NameListBounds BankNames() {
  if (SpriteNameList == nullptr) return {nullptr, nullptr};
  return {SpriteNameList, Bank() + Used()};
}

// Called by the bank edit when the buffer moves. Image words that pointed into the old buffer are
// shifted by the distance moved; zero words and addresses outside the old buffer stay as they are.
// The subtraction comes after the start test, so it cannot wrap.
void FollowSpriteBank(std::intptr_t delta, const std::uint8_t* oldStart, std::uint32_t oldCapacity,
                      void*) {
  std::uint8_t* bank = Bank();
  const auto start = reinterpret_cast<std::uintptr_t>(oldStart);
  for (int i = 1; i < CountOf(bank); ++i) {
    const std::uint32_t image = ImageWord(bank, i);
    if (image != 0 && image >= start && image - start < oldCapacity) {
      WriteU32LE(EntryOf(bank, i) + 4, static_cast<std::uint32_t>(image + delta));
    }
  }
  FollowBankMove(SpriteNameList, delta, oldStart, oldCapacity);
}

// Replaces bytes at an offset of the bank; false when out of memory.
bool EditAt(std::uint32_t at, std::int32_t newLength, std::int32_t oldLength,
            const std::uint8_t* source, bool atPosition) {
  // ReplaceSpriteBytes has no parameter for this choice, so it travels in a file-level flag,
  // cleared again at once so that direct callers get the default.
  g_atPosition = atPosition;
  ReplaceSpriteBytes(Bank() + at, newLength, oldLength, Bank() + *SpriteBankFields.capacity, source);
  g_atPosition = false;
  return OutOfMemoryFlag == 0;
}

// The end of the directory, the part palette and every image block: where a
// new block goes.
std::uint32_t EndOfImages() {
  std::uint8_t* bank = Bank();
  std::uint32_t end = DirectoryEnd(bank) + (HasPartPalette(bank) ? SPRITE_PALETTE_SIZE : 0);
  for (int i = 1; i < CountOf(bank); ++i) {
    if (ImageWord(bank, i) == 0) continue;
    const std::uint32_t blockEnd = static_cast<std::uint32_t>(ImageOf(bank, i) - bank) +
                                   SpriteBlockSize(WidthWord(bank, i), HeightWord(bank, i));
    end = std::max(end, blockEnd);
  }
  return end;
}

// A new bank of one empty entry 0, with the system sprites' header.
bool MakeSpriteBank() {
  auto* bank = static_cast<std::uint8_t*>(AllocateMemory(kNewBankSize));
  if (bank == nullptr) return false;
  std::memset(bank, 0, kNewBankSize);
  if (SystemSpritePart != nullptr) {
    // Only the header is taken from the system sprites; the count and entry 0 are set here.
    std::memcpy(bank, SystemSpritePart, PART_HEADER_SIZE);
  } else {
    std::memcpy(bank, PartSignature, PART_SIGNATURE_SIZE);
    TagBytes(PartKindTag(PART_KIND_SPRITE), AsPartHeader(bank)->tag);
    SetPartVersion(*AsPartHeader(bank), 4, 0);
  }
  // A copied header still holds offsets into the system part, which mean nothing in a bank of 266
  // bytes.
  SetPartNameListOffset(*AsPartHeader(bank), 0);
  SetPartSecondSectionOffset(*AsPartHeader(bank), 0);
  *SpriteBankFields.buffer = bank;
  *SpriteBankFields.capacity = kNewBankSize;
  *SpriteBankFields.used = kNewBankSize;
  // The bank starts without a name list; EnsureSpriteNameList adds one before the first sprite is
  // named.
  SpriteNameList = nullptr;
  SetCount(1);
  return true;
}

// A name text cut to what its record holds.
void CopyName(char out[33], const std::uint8_t* record) {
  std::memset(out, 0, 33);
  const std::uint16_t length = ReadU16LE(record + 2);
  // The name follows a six-byte record head, so a record of 38 bytes has room for 32. A shorter
  // record limits the copy, and one of 6 bytes or less gives an empty name.
  const int room = length > 6 ? std::min(length - 6, 32) : 0;
  for (int i = 0; i < room && record[6 + i] != 0; ++i) out[i] = static_cast<char>(record[6 + i]);
  out[31] = 0;
}

// Inserts a name run for `number` right after the NameList's first run, or
// renames its record: false when out of memory.
bool NameSprite(std::int16_t number, const char* name) {
  auto* record = const_cast<std::uint8_t*>(
      FindItemRecord(static_cast<std::uint16_t>(number), SPRITE_NAME_KIND, BankNames()));
  // A record under 38 bytes cannot take the 32 name bytes written below, so it is treated like a
  // missing one and a new run is inserted.
  if (record == nullptr || ReadU16LE(record + 2) < 38) {
    RecordWalk walk{SpriteNameList, Bank() + Used(), false};
    // Skipping the first run leaves the walk at the place of insertion. Without a name list, or
    // with a broken first run, nothing is named.
    if (SpriteNameList == nullptr || !SkipRecordRun(walk)) return false;
    std::uint8_t run[SPRITE_NAME_RUN_SIZE] = {};
    WriteU16LE(run, SPRITE_NAME_KIND);
    WriteU16LE(run + 2, 38);
    // The run is the 38-byte record and this end word, 40 bytes in all.
    WriteU16LE(run + 38, 0xFFFF);
    const auto at = static_cast<std::uint32_t>(walk.at - Bank());
    if (!EditAt(at, SPRITE_NAME_RUN_SIZE, 0, run, false)) return false;
    // The edit may have moved the bank, so the record is found again from its offset.
    record = Bank() + at;
  }
  WriteU16LE(record + 4, static_cast<std::uint16_t>(number));
  std::memset(record + 6, 0, 32);
  // At most 31 characters go into the 32 cleared bytes, so the stored name ends in a zero.
  if (name != nullptr) std::strncpy(reinterpret_cast<char*>(record + 6), name, 31);
  return true;
}

bool NameTaken(const char* name) {
  bool taken = false;
  NameListBounds names = BankNames();
  if (names.list == nullptr) return false;
  RecordWalk walk{names.list, names.end, false};
  PartRecord r;
  for (;;) {
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_BROKEN) break;
    if (step == RECORD_STEP_END) {
      // The end of one run is not the end of the list. The list ends where another 0xFFFF follows,
      // or where fewer than two bytes are left.
      if (names.end - walk.at < 2 || ReadU16LE(walk.at) == 0xFFFF) break;
      continue;
    }
    if (r.kind == SPRITE_NAME_KIND && r.length >= 6) {
      char existing[33];
      CopyName(existing, r.head);
      if (std::strcmp(existing, name) == 0) taken = true;
    }
  }
  return taken;
}

// Sums of absolute colour differences, searched over 16 to 255.
std::uint8_t NearestColour(const std::uint8_t* rgb, const std::uint8_t* palette) {
  int best = 16;
  int bestDistance = 1 << 30;
  for (int j = 16; j < 256; ++j) {
    const std::uint8_t* c = palette + 3 * j;
    const int distance = std::abs(rgb[0] - c[0]) + std::abs(rgb[1] - c[1]) + std::abs(rgb[2] - c[2]);
    // A strict comparison, so the lowest index wins among equally near colours.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = j;
      if (distance == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// The map must have 256 entries, since any pixel value can index it.
void RemapPixels(std::uint8_t* pixels, std::uint32_t count, const std::uint8_t* map) {
  for (std::uint32_t i = 0; i < count; ++i) pixels[i] = map[pixels[i]];
}

// A missing palette equals nothing, not even another missing one, so callers treat it as
// different.
bool SamePalette(const std::uint8_t* a, const std::uint8_t* b) {
  return a != nullptr && b != nullptr && std::memcmp(a, b, SPRITE_PALETTE_SIZE) == 0;
}

}  // namespace

BankFields SpriteBankFields = FieldsOf(SpriteBank);
std::int16_t CurrentSprite = 0;
std::uint8_t* SpriteNameList = nullptr;
// Points into the imported part while an import is open, so it must be cleared whenever that part
// is freed.
const std::uint8_t* ImportPalette = nullptr;
// Shared working table: each BuildPaletteRemap overwrites it, so it is good only until the next
// one.
std::uint8_t SpriteRemapTable[256] = {};
const std::uint8_t* SystemSpritePart = nullptr;

// The whole block is pixels, hot-spot pair and own palette, in that order: 16 by 10 with both
// extras takes 160 + 4 + 768 = 932 bytes. The size comes from the flags alone, so flags and bytes
// must be changed together.
std::uint32_t SpriteBlockSize(std::uint16_t widthWord, std::uint16_t heightWord) {
  return OwnPaletteOffset(widthWord, heightWord) +
         ((heightWord & SPRITE_HEIGHT_OWN_PALETTE) != 0 ? SPRITE_PALETTE_SIZE : 0);
}

// Checks a part whose image words are still offsets. It must pass before SpriteOffsetsToAddresses,
// which does no range checks of its own. Each block has to lie behind the directory and part
// palette and end inside the part.
bool CheckSpritePart(const std::uint8_t* part, std::uint32_t size) {
  if (part == nullptr || size < SPRITE_DIRECTORY) return false;
  const std::uint16_t count = CountOf(part);
  if (count < 1 || count > SPRITE_ENTRY_LIMIT || DirectoryEnd(part) > size) return false;
  const std::uint32_t first = DirectoryEnd(part) + (HasPartPalette(part) ? SPRITE_PALETTE_SIZE : 0);
  if (first > size) return false;
  struct Span {
    std::uint32_t start, end;
  };
  Span spans[SPRITE_ENTRY_LIMIT];
  int n = 0;
  for (int i = 1; i < count; ++i) {
    const std::uint32_t offset = ImageWord(part, i);
    if (offset == 0) continue;
    // Added in 64 bits, so an offset near the top of the 32-bit range cannot wrap round and pass
    // the size test.
    const std::uint64_t end = std::uint64_t{offset} + SpriteBlockSize(WidthWord(part, i), HeightWord(part, i));
    if (offset < first || end > size) return false;
    // A block of no bytes cannot overlap anything and is left out of the comparison.
    if (end > offset) spans[n++] = {offset, static_cast<std::uint32_t>(end)};
  }
  // Blocks never share bytes: an edit of one must not change another.
  std::sort(spans, spans + n, [](const Span& a, const Span& b) { return a.start < b.start; });
  // Once the spans are sorted by start, any overlap shows up between two neighbours, so one pass
  // is enough.
  for (int i = 1; i < n; ++i) {
    if (spans[i].start < spans[i - 1].end) return false;
  }
  return true;
}

// Works out all addresses first and writes them only when each one fits in 32 bits, so a failure
// leaves the part's offsets untouched.
bool SpriteOffsetsToAddresses(std::uint8_t* part) {
  const std::uint16_t count = CountOf(part);
  std::uint32_t addresses[SPRITE_ENTRY_LIMIT] = {};
  for (int i = 1; i < count; ++i) {
    const std::uint32_t offset = ImageWord(part, i);
    if (offset != 0 && !TryAddress32(part + offset, &addresses[i])) return false;
  }
  for (int i = 1; i < count; ++i) WriteU32LE(EntryOf(part, i) + 4, addresses[i]);
  return true;
}

// The addresses in the copy still refer to the bank, so the bank's start is what gets subtracted,
// not the copy's.
void SpriteAddressesToOffsets(std::uint8_t* copy, const std::uint8_t* bank) {
  const auto start = reinterpret_cast<std::uintptr_t>(bank);
  for (int i = 1; i < CountOf(copy); ++i) {
    const std::uint32_t image = ImageWord(copy, i);
    if (image != 0) WriteU32LE(EntryOf(copy, i) + 4, static_cast<std::uint32_t>(image - start));
  }
}

void RenewSpriteNameList() {
  std::uint8_t* bank = Bank();
  // An offset of 0 stands for no name list; one at or past the used length is ignored in the same
  // way.
  const std::uint32_t names = bank != nullptr && Used() >= PART_HEADER_SIZE ? PartNameListOffset(*AsPartHeader(bank)) : 0;
  SpriteNameList = names >= 1 && names < Used() ? bank + names : nullptr;
}

// Takes over a bank just loaded into the buffer, with its image words still offsets. It must run
// once per load: a second run would take the addresses for offsets.
bool AdoptLoadedSpriteBank() {
  std::uint8_t* bank = Bank();
  if (bank == nullptr || !CheckSpritePart(bank, Used()) || !SpriteOffsetsToAddresses(bank)) return false;
  const std::uint32_t names = PartNameListOffset(*AsPartHeader(bank));
  SpriteNameList = names >= 1 && names < Used() ? bank + names : nullptr;
  CurrentSprite = 0;
  if (SpriteDisplay.worldSpriteCount != nullptr) *SpriteDisplay.worldSpriteCount = CountOf(bank);
  return true;
}

// Edits the bank and then repairs what points into it. If the buffer moves, FollowSpriteBank
// shifts the image words by the distance; the loop below then adjusts them for the bytes inserted
// or removed. Returns the distance moved, so failure shows only in OutOfMemoryFlag.
std::int32_t ReplaceSpriteBytes(std::uint8_t* position, std::int32_t newLength,
                                std::int32_t oldLength, std::uint8_t*, const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  std::uint32_t at = 0;
  const BankEdit edit = EditBankAt(SpriteBankFields, position, newLength, oldLength, source,
                                   BANK_GROWTH_EDIT_PLUS_64K, FollowSpriteBank, nullptr, &at);
  if (!edit.done) {
    if (edit.outOfMemory) ShowOutOfMemoryAlert();
    OutOfMemoryFlag = 1;
    return static_cast<std::int32_t>(edit.moved);
  }
  std::uint8_t* bank = Bank();
  const std::int32_t d = newLength - oldLength;
  if (d != 0) {
    // Blocks behind the edit move with it; one that starts at the edit moves
    // only when the edit goes in front of image data; one whose bytes were
    // removed is left at the edit.
    const std::uintptr_t edited = reinterpret_cast<std::uintptr_t>(bank) + at;
    const std::uintptr_t removedEnd = edited + static_cast<std::uint32_t>(oldLength);
    // Removing 8 bytes at offset 290 brings a block from 298 down to 290, while a block at 282
    // stays. Inserting 8 bytes at 290 moves a block that starts there only when g_atPosition is
    // set.
    for (int i = 1; i < CountOf(bank); ++i) {
      const std::uint32_t image = ImageWord(bank, i);
      if (image == 0) continue;
      std::uintptr_t moved = image;
      if ((image == edited && g_atPosition) || (image > edited && image >= removedEnd)) {
        moved = image + d;
      } else if (image > edited) {
        moved = edited;
      }
      WriteU32LE(EntryOf(bank, i) + 4, static_cast<std::uint32_t>(moved));
    }
  }
  // Taken from the header again after the edit instead of adjusting the old pointer.
  const std::uint32_t names = PartNameListOffset(*AsPartHeader(bank));
  SpriteNameList = names != 0 && names < Used() ? bank + names : nullptr;
  return static_cast<std::int32_t>(edit.moved);
}

void EnsureSpriteNameList() {
  std::uint8_t* bank = Bank();
  if (bank == nullptr) return;
  const std::uint32_t names = PartNameListOffset(*AsPartHeader(bank));
  if (names >= 1 && names < Used()) {
    SpriteNameList = bank + names;
    return;
  }
  // The list goes behind the last image block, which keeps it at the end of the bank.
  const std::uint32_t at = EndOfImages();
  // Two end words: an empty first run and the end of the list. NameSprite relies on that first
  // run, because it inserts new names right behind it.
  const std::uint8_t empty[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (!EditAt(at, 4, 0, empty, false)) return;
  SetPartNameListOffset(*AsPartHeader(Bank()), at);
  SpriteNameList = Bank() + at;
}

// Hands the bank's directory to the display, shares one save buffer out among the sprites and
// places each of them. It also marks the sprites as modified, so callers that must not do so
// restore PartModifiedFlags afterwards.
void PrepareSpritesForDisplay() {
  std::uint8_t* bank = Bank();
  if (bank == nullptr || SpriteDisplay.setSpriteBank == nullptr) return;
  const std::uint16_t count = CountOf(bank);
  if (CurrentSprite >= count) return;
  std::uint32_t pairsAddress = 0;
  const std::uint16_t status =
      SpriteDisplay.setSpriteBank(count, Address(EntryOf(bank, 0)), 1, &pairsAddress);
  const auto* pairs = static_cast<const std::uint8_t*>(PointerFrom32(pairsAddress));
  if (status == 0 && pairs == nullptr) return;  // no display to tell
  if (status != 0) {
    ShowOutOfMemoryAlert();
    return;
  }
  std::uint64_t total = 0;
  // The display answers with eight bytes a sprite: the size of its save area, then a word that is
  // passed on to placeSprite below.
  for (int i = 0; i < count; ++i) total += ReadU32LE(pairs + 8 * i);
  std::uint8_t* save = nullptr;
  if (SpriteDisplay.resizeSaveArea != nullptr) {
    save = total > 0x7FFFFF00u ? nullptr : SpriteDisplay.resizeSaveArea(static_cast<std::uint32_t>(total));
    // A null buffer is a failure only when some sprite needs room; a total of 0 carries on without
    // one.
    if (save == nullptr && total != 0) {
      ShowOutOfMemoryAlert();
      return;
    }
  }
  std::uint32_t piece = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint16_t w = WidthWord(bank, i);
    const std::uint16_t h = HeightWord(bank, i);
    std::uint8_t* area = nullptr;
    // Sprites flagged as having no save area take nothing from the buffer. The total counted them
    // too, so the pieces handed out cannot run past it.
    if ((w & SPRITE_WIDTH_NO_SAVE_AREA) == 0 && save != nullptr) {
      area = save + piece;
      if (ReadU32LE(pairs + 8 * i) >= 2) WriteU16LE(area, 0);
      piece += ReadU32LE(pairs + 8 * i);
    }
    if (SpriteDisplay.placeSprite != nullptr) {
      // The current sprite is placed with 2, the others with 1.
      SpriteDisplay.placeSprite(i, w & SPRITE_SIZE_MASK, h & SPRITE_SIZE_MASK,
                                i == CurrentSprite ? 2 : 1, ReadU32LE(pairs + 8 * i + 4), area);
    }
  }
  PartModifiedFlags |= kSpritesModified;
}

// Stores one image block and returns its sprite number, or -1. It makes sure of a part palette,
// finds or adds a directory entry, puts the block behind the last image and then settles whether
// the sprite needs a palette of its own. It does not mark the bank as modified; the callers do
// that first.
std::int16_t AddSpriteImage(std::uint16_t widthWord, std::uint16_t heightWord,
                            const std::uint8_t* block, int, std::int16_t wanted) {
  if (Bank() == nullptr) return -1;
  if (block == nullptr) {
    // Without a block there are no hot-spot or palette bytes to store, so the flags that promise
    // them are dropped.
    widthWord &= static_cast<std::uint16_t>(SPRITE_SIZE_MASK | SPRITE_WIDTH_NO_SAVE_AREA);
    heightWord &= SPRITE_SIZE_MASK;
  }
  const std::uint32_t size = SpriteBlockSize(widthWord, heightWord);
  if (!HasPartPalette(Bank())) {
    // The first image block may start exactly at the end of the directory, so it has to move
    // behind the new palette. The flag in entry 0 is set only after the bytes are there, since
    // PartPalette goes by it.
    if (!EditAt(DirectoryEnd(Bank()), SPRITE_PALETTE_SIZE, 0, CurrentPaletteColours, true)) return -1;
    WriteU16LE(EntryOf(Bank(), 0) + 2, HeightWord(Bank(), 0) | SPRITE_HEIGHT_OWN_PALETTE);
  }
  int number = 0;
  const int count = CountOf(Bank());
  // The wanted number is used only if its entry is free; otherwise the lowest free entry is taken,
  // and only then does the directory grow.
  if (wanted >= 1 && wanted < count && EntryEmpty(Bank(), wanted)) number = wanted;
  for (int i = 1; number == 0 && i < count; ++i) {
    if (EntryEmpty(Bank(), i)) number = i;
  }
  if (number == 0) {
    if (count >= SPRITE_ENTRY_LIMIT) {
      ShowAlert(SystemMessage(MESSAGE_SPRITE_DIRECTORY_FULL), 3, 1);
      return -1;
    }
    const std::uint8_t empty[SPRITE_ENTRY_SIZE] = {};
    // The new entry goes in front of the part palette, and palette and images shift by 8 bytes.
    // The count is raised afterwards, because the place of insertion is worked out from the old
    // one.
    if (!EditAt(DirectoryEnd(Bank()), SPRITE_ENTRY_SIZE, 0, empty, true)) return -1;
    number = count;
    SetCount(static_cast<std::uint16_t>(count + 1));
  }
  const std::uint32_t place = EndOfImages();
  if (!EditAt(place, static_cast<std::int32_t>(size), 0, block, false)) return -1;
  // A sprite made without a block is filled with colour index 1.
  if (block == nullptr) std::memset(Bank() + place, 1, PixelBytes(widthWord, heightWord));
  std::uint8_t* entry = EntryOf(Bank(), number);
  WriteU16LE(entry, widthWord);
  WriteU16LE(entry + 2, heightWord);
  // The offset is still right after the edit; the bank's address may not be, so it is read again
  // here.
  WriteU32LE(entry + 4, Address(Bank() + place));
  CurrentSprite = static_cast<std::int16_t>(number);

  const std::uint32_t own = place + OwnPaletteOffset(widthWord, heightWord);
  const bool hasOwn = (heightWord & SPRITE_HEIGHT_OWN_PALETTE) != 0;
  const std::uint8_t* partPalette = PartPalette(Bank());
  const std::uint8_t* give = nullptr;
  // The incoming pixels refer to the import palette or, without one, to the current colours. If
  // those differ from the part palette, the sprite needs its own copy, unless its block already
  // brings one.
  if (ImportPalette != nullptr && !SamePalette(ImportPalette, partPalette)) {
    give = hasOwn ? nullptr : ImportPalette;
  } else if (ImportPalette == nullptr && !SamePalette(CurrentPaletteColours, partPalette)) {
    give = hasOwn ? nullptr : CurrentPaletteColours;
  } else if (hasOwn && SamePalette(Bank() + own, partPalette)) {
    // An own palette equal to the part palette adds nothing, so its bytes are removed and the flag
    // is cleared with them.
    if (!EditAt(own, 0, SPRITE_PALETTE_SIZE, nullptr, false)) return -1;
    entry = EntryOf(Bank(), number);
    WriteU16LE(entry + 2, heightWord & static_cast<std::uint16_t>(~SPRITE_HEIGHT_OWN_PALETTE));
  }
  if (give != nullptr) {
    if (!EditAt(own, SPRITE_PALETTE_SIZE, 0, give, true)) return -1;
    // A block of no pixels starts where its palette goes: it stays put.
    entry = EntryOf(Bank(), number);
    WriteU32LE(entry + 4, Address(Bank() + place));
    WriteU16LE(entry + 2, heightWord | SPRITE_HEIGHT_OWN_PALETTE);
  }
  // PrepareSpritesForDisplay sets the modified bit, and restoring the flags leaves that decision
  // to the caller.
  const std::uint16_t modified = PartModifiedFlags;
  PrepareSpritesForDisplay();
  PartModifiedFlags = modified;
  return static_cast<std::int16_t>(number);
}

// `image` is laid out like a directory entry: two size words and a 32-bit block address, 0 for a
// blank sprite. A bank is made if there is none. Callers should use the number returned, since the
// sprite may land in a different free entry than n.
std::int16_t ReplaceSprite(const std::uint8_t* image, const char* name, std::int16_t n) {
  if (image == nullptr) return -1;
  const std::uint16_t widthWord = ReadU16LE(image);
  const std::uint16_t heightWord = ReadU16LE(image + 2);
  const auto* block = static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(image + 4)));
  std::int16_t wanted = 0;
  if (Bank() != nullptr) {
    const int count = CountOf(Bank());
    // There is room if n is replaced, the directory can still grow, or some entry is free. This is
    // settled before anything is cleared.
    bool room = (n >= 1 && n < count) || count < SPRITE_ENTRY_LIMIT;
    for (int i = 1; !room && i < count; ++i) room = EntryEmpty(Bank(), i);
    // A full directory changes nothing, not even another sprite's name.
    if (!room) {
      ShowAlert(SystemMessage(MESSAGE_SPRITE_DIRECTORY_FULL), 3, 1);
      return -1;
    }
    if (n >= 1 && n < count) {
      ClearSprite(n);
      wanted = n;
    }
  }
  if (Bank() == nullptr && !MakeSpriteBank()) return -1;
  PartModifiedFlags |= kSpritesModified;
  EnsureSpriteNameList();
  if (OutOfMemoryFlag != 0 || SpriteNameList == nullptr) return -1;
  const std::int16_t number = AddSpriteImage(widthWord, heightWord, block, 2, wanted);
  if (number < 0) return -1;
  if (!NameSprite(number, name)) return -1;
  return number;
}

// Removes the sprite's name run and its directory entry, returning -1 if n is out of range or
// already empty. The last entry is cut off along with any empty ones before it; one in the middle
// is only zeroed, so that later sprites keep their numbers.
std::int16_t ClearSprite(std::int16_t n) {
  std::uint8_t* bank = Bank();
  if (bank == nullptr || n < 1 || n >= CountOf(bank) || EntryEmpty(bank, n)) return -1;
  CurrentSprite = n;
  const NameListBounds names = BankNames();
  const std::uint8_t* record =
      FindItemRecord(static_cast<std::uint16_t>(n), SPRITE_NAME_KIND, names);
  // Only a name run of its own goes: its record opens it and 0xFFFF ends it.
  if (record != nullptr && record - 2 >= names.list && ReadU16LE(record - 2) == 0xFFFF &&
      ReadU16LE(record + 2) == 38 && names.end - record >= SPRITE_NAME_RUN_SIZE &&
      ReadU16LE(record + 38) == 0xFFFF) {
    // Takes out the record and the end word behind it, 40 bytes. The end word in front stays, as
    // it closes the run before.
    if (!EditAt(static_cast<std::uint32_t>(record - Bank()), 0, SPRITE_NAME_RUN_SIZE, nullptr, false)) {
      return -1;
    }
  }
  bank = Bank();
  if (n == CountOf(bank) - 1) {
    do {
      const std::uint16_t count = CountOf(Bank());
      // With the count lowered first, the new directory end is the start of the dropped entry:
      // from 5 to 4 it is 258 + 32 = 290, and the 8 bytes there are removed.
      SetCount(static_cast<std::uint16_t>(count - 1));
      // Falls in step with the count, so the last remaining entry becomes the current one.
      CurrentSprite = static_cast<std::int16_t>(CurrentSprite - 1);
      if (!EditAt(DirectoryEnd(Bank()), 0, SPRITE_ENTRY_SIZE, nullptr, true)) return -1;
    } while (CountOf(Bank()) >= 2 && EntryEmpty(Bank(), CountOf(Bank()) - 1));
  } else {
    std::memset(EntryOf(bank, n), 0, SPRITE_ENTRY_SIZE);
  }
  PrepareSpritesForDisplay();
  // With only entry 0 left there is no sprite to keep, so the modified bit goes too.
  if (CountOf(Bank()) <= 1) PartModifiedFlags &= static_cast<std::uint16_t>(~kSpritesModified);
  return 0;
}

// Fills SpriteRemapTable so that entry i is the index of the current colour nearest to colour i of
// the given palette. The results lie between 16 and 255, so a caller that wants index 0 kept must
// set that entry itself.
void BuildPaletteRemap(const std::uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    SpriteRemapTable[i] = NearestColour(palette + 3 * i, CurrentPaletteColours);
  }
}

// Converts one sprite's pixels to the current colours and then brings its palette into line. The
// sprite ends up with no palette of its own if the part palette already matches, and with a copy
// of the current colours otherwise.
void RemapSpriteToPalette(std::int16_t n) {
  std::uint8_t* bank = Bank();
  if (bank == nullptr || n < 1 || n >= CountOf(bank) || ImageWord(bank, n) == 0) return;
  const std::uint16_t w = WidthWord(bank, n);
  const std::uint16_t h = HeightWord(bank, n);
  const std::uint32_t pixels = PixelBytes(w, h);
  if (pixels == 0) return;
  // Kept as an offset, because the palette edits below may move the bank.
  const auto place = static_cast<std::uint32_t>(ImageOf(bank, n) - bank);
  const std::uint32_t own = place + OwnPaletteOffset(w, h);
  const bool hasOwn = (h & SPRITE_HEIGHT_OWN_PALETTE) != 0;
  // The sprite's own palette takes precedence over the part palette. With neither, the meaning of
  // the pixels is unknown and they are left alone.
  const std::uint8_t* source = hasOwn ? bank + own : PartPalette(bank);
  if (source == nullptr) return;
  if (!SamePalette(source, CurrentPaletteColours)) {
    BuildPaletteRemap(source);
    if (!hasOwn) SpriteRemapTable[0] = 0;
    RemapPixels(bank + place, pixels, SpriteRemapTable);
  }
  const std::uint8_t* partPalette = PartPalette(bank);
  if (hasOwn) {
    if (partPalette != nullptr && SamePalette(partPalette, CurrentPaletteColours)) {
      if (!EditAt(own, 0, SPRITE_PALETTE_SIZE, nullptr, false)) return;
      WriteU16LE(EntryOf(Bank(), n) + 2, h & static_cast<std::uint16_t>(~SPRITE_HEIGHT_OWN_PALETTE));
    } else {
      // Same size in the same place, so no edit is needed.
      std::memcpy(bank + own, CurrentPaletteColours, SPRITE_PALETTE_SIZE);
    }
  } else if (!SamePalette(partPalette, CurrentPaletteColours)) {
    // The part palette still describes the old colours, so this sprite has to carry the new ones
    // itself.
    if (!EditAt(own, SPRITE_PALETTE_SIZE, 0, CurrentPaletteColours, true)) return;
    WriteU32LE(EntryOf(Bank(), n) + 4, Address(Bank() + place));
    WriteU16LE(EntryOf(Bank(), n) + 2, h | SPRITE_HEIGHT_OWN_PALETTE);
  }
}

// Converts the sprites one by one before touching the part palette, because sprites without their
// own palette still read it as their source. Once the part palette holds the current colours, the
// sprites' own copies are redundant and are taken out again.
void RemapSpritesToPalette() {
  if (Bank() == nullptr) return;
  for (int i = 1; i < CountOf(Bank()); ++i) {
    RemapSpriteToPalette(static_cast<std::int16_t>(i));
    if (OutOfMemoryFlag != 0) return;
  }
  if (std::uint8_t* partPalette = PartPalette(Bank())) {
    std::memcpy(partPalette, CurrentPaletteColours, SPRITE_PALETTE_SIZE);
  } else {
    if (!EditAt(DirectoryEnd(Bank()), SPRITE_PALETTE_SIZE, 0, CurrentPaletteColours, true)) return;
    WriteU16LE(EntryOf(Bank(), 0) + 2, HeightWord(Bank(), 0) | SPRITE_HEIGHT_OWN_PALETTE);
  }
  for (int i = 1; i < CountOf(Bank()); ++i) {
    const std::uint16_t w = WidthWord(Bank(), i);
    const std::uint16_t h = HeightWord(Bank(), i);
    if (ImageWord(Bank(), i) == 0 || (h & SPRITE_HEIGHT_OWN_PALETTE) == 0) continue;
    // Worked out afresh for each sprite, since taking out an earlier palette moves the blocks
    // behind it.
    const auto own = static_cast<std::uint32_t>(ImageOf(Bank(), i) - Bank()) + OwnPaletteOffset(w, h);
    if (!EditAt(own, 0, SPRITE_PALETTE_SIZE, nullptr, false)) return;
    WriteU16LE(EntryOf(Bank(), i) + 2, h & static_cast<std::uint16_t>(~SPRITE_HEIGHT_OWN_PALETTE));
  }
  PrepareSpritesForDisplay();
}

// Ends an import. ImportPalette may point into the freed part, so it is cleared together with it.
void DropImportedSprites() {
  FreeMemory(g_imported);
  g_imported = nullptr;
  g_importedSize = 0;
  ImportPalette = nullptr;
}

// Reads a sprite part, keeps it for MergeImportedSprites and returns a table of names and numbers
// to pick from, or null. Any earlier import is dropped first. When ImportColourMap is set, the
// pixels are already converted to the current colours here, so the merge sees them as such.
std::uint8_t* LoadSpriteFile(const char* path) {
  DropImportedSprites();
  const char* tag = PartKindTag(PART_KIND_SPRITE);
  const std::int32_t size = GetPartSize(path, tag, 2);
  if (size < 0) return nullptr;
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(size));
  if (part == nullptr) {
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  const std::int32_t read = LoadPart(path, part, size, tag, 1);
  if (read < 0) {
    FreeMemory(part);
    return nullptr;
  }
  // Checked against the bytes actually read, not the size reported before, and while the image
  // words are still offsets.
  if (!CheckSpritePart(part, static_cast<std::uint32_t>(read)) || !SpriteOffsetsToAddresses(part)) {
    ReportPartError(path, tag, PART_ERROR_INVALID, 1);
    FreeMemory(part);
    return nullptr;
  }
  g_imported = part;
  g_importedSize = static_cast<std::uint32_t>(read);
  ImportPalette = PartPalette(part);
  const std::uint16_t count = CountOf(part);
  for (int i = 1; i < count; ++i) {
    const std::uint16_t w = WidthWord(part, i);
    const std::uint16_t h = HeightWord(part, i);
    if (SpriteDisplay.sizeSprite != nullptr) {
      SpriteDisplay.sizeSprite(i, w & SPRITE_SIZE_MASK, h & SPRITE_SIZE_MASK);
    }
    if (ImportColourMap == nullptr || ImageWord(part, i) == 0) continue;
    std::uint8_t* pixels = ImageOf(part, i);
    // Both palette cases build a map from the palette the file carries; ImportColourMap itself is
    // used only for pixels that come with no palette.
    if ((h & SPRITE_HEIGHT_OWN_PALETTE) != 0) {
      BuildPaletteRemap(pixels + OwnPaletteOffset(w, h));
      // Index 0 maps to itself, which the nearest-colour search from 16 up would never give.
      SpriteRemapTable[0] = 0;
      // The converted pixels no longer match their own palette, so the flag is dropped. The
      // palette bytes stay behind the block, but SpriteBlockSize no longer counts them.
      WriteU16LE(EntryOf(part, i) + 2, h & static_cast<std::uint16_t>(~SPRITE_HEIGHT_OWN_PALETTE));
      RemapPixels(pixels, PixelBytes(w, h), SpriteRemapTable);
    } else if (const std::uint8_t* palette = PartPalette(part)) {
      BuildPaletteRemap(palette);
      SpriteRemapTable[0] = 0;
      RemapPixels(pixels, PixelBytes(w, h), SpriteRemapTable);
    } else {
      RemapPixels(pixels, PixelBytes(w, h), ImportColourMap);
    }
  }
  // The pixels now use the current colours, and a null ImportPalette makes AddSpriteImage compare
  // with those.
  if (ImportColourMap != nullptr) ImportPalette = nullptr;

  // Room for count - 1 sprites, the entry for importing all and an end entry, whose zero name
  // address stops the loops over the table. The name texts follow the entries in the same
  // allocation, so freeing the table frees both.
  const std::uint32_t entries = count + 2u;
  const std::uint32_t tableSize = SPRITE_TABLE_ENTRY_SIZE * entries + kTableNameSize * (count + 1u);
  auto* table = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(tableSize)));
  if (table != nullptr) {
    std::memset(table, 0, tableSize);
    char* names = reinterpret_cast<char*>(table + SPRITE_TABLE_ENTRY_SIZE * entries);
    std::uint32_t e = 0;
    auto add = [&](const char* text, std::int32_t number) {
      // At most 32 characters are copied into a 33-byte slot, so each name stays closed by a zero.
      std::memcpy(names, text, strnlen(text, kTableNameSize - 1));  // table cleared above
      WriteU32LE(table + SPRITE_TABLE_ENTRY_SIZE * e, Address(names));
      WriteU32LE(table + SPRITE_TABLE_ENTRY_SIZE * e + 4, static_cast<std::uint32_t>(number));
      names += kTableNameSize;
      ++e;
    };
    if (ViewModeByte == VIEW_MODE_WORLD_EDITING || ViewModeByte == VIEW_MODE_LIBRARY_VIEW) add(SystemMessage(MESSAGE_IMPORT_ALL), 0);
    const NameListBounds loadedNames = LocateNameList(part, static_cast<std::int32_t>(g_importedSize));
    for (int i = 1; i < count; ++i) {
      // Entries without an image are not offered.
      if (ImageWord(part, i) == 0) continue;
      char text[kTableNameSize] = {};
      if (const std::uint8_t* record =
              FindItemRecord(static_cast<std::uint16_t>(i), SPRITE_NAME_KIND, loadedNames)) {
        CopyName(text, record);
      } else {
        // The unnamed-sprite text with the number in three places from the
        // eighth character.
        std::strncpy(text, SystemMessage(MESSAGE_UNNAMED_SPRITE), kTableNameSize - 1);
        // Pads a short text to ten characters so the number has a place to go: a text of 4 gets
        // spaces at 4 to 9, and the number is then written at 7 to 9.
        for (std::size_t k = std::strlen(text); k < 10; ++k) text[k] = ' ';
        FormatDecimal(i, text + 7, 3);
      }
      add(text, i);
    }
  } else {
    ImportPalette = nullptr;
  }
  // The bank's own sizes go back to the display.
  std::uint8_t* bank = Bank();
  const int bankCount = bank != nullptr ? CountOf(bank) : 0;
  if (SpriteDisplay.worldSpriteCount != nullptr) {
    *SpriteDisplay.worldSpriteCount = static_cast<std::uint16_t>(bankCount);
  }
  // The display was given the file's sizes above. With 10 entries in the file and 4 in the bank,
  // sprites 1 to 3 get their bank sizes back and 4 to 9 are set to 0 by 0.
  for (int i = 1; SpriteDisplay.sizeSprite != nullptr && i < std::max<int>(count, bankCount); ++i) {
    if (i < bankCount) {
      SpriteDisplay.sizeSprite(i, WidthWord(bank, i) & SPRITE_SIZE_MASK, HeightWord(bank, i) & SPRITE_SIZE_MASK);
    } else {
      SpriteDisplay.sizeSprite(i, 0, 0);
    }
  }
  return table;
}

// Adds the table's sprites to the bank in two passes and writes each one's bank number back into
// the table. The first pass looks for sprites already in the bank, the second adds the rest with
// their names. The import is dropped on every way out, so a table can be merged once.
std::int16_t MergeImportedSprites(std::uint8_t* table) {
  if (table == nullptr || g_imported == nullptr) {
    DropImportedSprites();
    return -1;
  }
  std::uint8_t* part = g_imported;
  const int loadedCount = CountOf(part);
  int fresh = 0;
  for (std::uint8_t* e = table; ReadU32LE(e) != 0; e += SPRITE_TABLE_ENTRY_SIZE) {
    const std::int32_t s = ReadI32LE(e + 4);
    // Numbers that name no image in the file, such as the 0 of the import-all entry, become 0 and
    // are passed over later.
    if (s < 1 || s >= loadedCount || ImageWord(part, s) == 0) {
      WriteU32LE(e + 4, 0);
      continue;
    }
    const std::uint16_t w = WidthWord(part, s);
    const std::uint16_t h = HeightWord(part, s);
    std::int32_t same = 0;
    for (int k = 1; Bank() != nullptr && k < CountOf(Bank()) && same == 0; ++k) {
      if (ImageWord(Bank(), k) != 0 && WidthWord(Bank(), k) == w && HeightWord(Bank(), k) == h &&
          std::memcmp(ImageOf(Bank(), k), ImageOf(part, s), PixelBytes(w, h)) == 0) {
        same = k;
      }
    }
    if (same != 0) {
      // The sign tells the two kinds of number apart: a sprite found as number 7 in the bank is
      // stored as -7, while a positive number is still one of the file's and has to be added.
      WriteU32LE(e + 4, static_cast<std::uint32_t>(-same));
    } else {
      ++fresh;
    }
  }
  // Turns the negative marks still in the table back into bank numbers, so an early exit does not
  // leave them behind.
  auto finish = [&](std::int16_t result) {
    for (std::uint8_t* e = table; ReadU32LE(e) != 0; e += SPRITE_TABLE_ENTRY_SIZE) {
      const std::int32_t v = ReadI32LE(e + 4);
      if (v < 0) WriteU32LE(e + 4, static_cast<std::uint32_t>(-v));
    }
    DropImportedSprites();
    return result;
  };
  // When there is nothing new to add, the bank is neither created nor marked as modified.
  if (fresh == 0) return finish(0);
  if (Bank() == nullptr && !MakeSpriteBank()) {
    ShowOutOfMemoryAlert();
    return finish(-1);
  }
  PartModifiedFlags |= kSpritesModified;
  EnsureSpriteNameList();
  if (OutOfMemoryFlag != 0) return finish(-1);
  // These bounds lie in the imported part, which bank edits do not move, so they hold for the
  // whole loop.
  const NameListBounds loadedNames = LocateNameList(part, static_cast<std::int32_t>(g_importedSize));
  for (std::uint8_t* e = table; ReadU32LE(e) != 0; e += SPRITE_TABLE_ENTRY_SIZE) {
    const std::int32_t s = ReadI32LE(e + 4);
    if (s <= 0) {
      // Undoes the mark from the first pass: -7 becomes 7, and 0 stays 0.
      WriteU32LE(e + 4, static_cast<std::uint32_t>(-s));
      continue;
    }
    const std::int16_t number = AddSpriteImage(WidthWord(part, s), HeightWord(part, s), ImageOf(part, s), 2);
    if (number < 0) return finish(-1);
    WriteU32LE(e + 4, static_cast<std::uint32_t>(number));
    const std::uint8_t* record =
        FindItemRecord(static_cast<std::uint16_t>(s), SPRITE_NAME_KIND, loadedNames);
    // A sprite without a name in the file is added without one.
    if (record == nullptr || SpriteNameList == nullptr) continue;
    char name[33];
    CopyName(name, record);
    if (NameTaken(name)) {
      // A clash is settled by a suffix made from the new number. Writing it over an existing '['
      // part replaces an old suffix instead of adding a second one behind it.
      char* cut = std::strchr(name, '[');
      if (cut == nullptr) cut = name + std::strlen(name);
      // The room shrinks with the position: a name of 5 characters leaves 27 bytes for the suffix
      // and its zero.
      FormatSystemMessage(cut, static_cast<std::size_t>(name + 32 - cut), MESSAGE_NAME_SUFFIX,
                          {IntegerArgument(number)});
    }
    if (!NameSprite(number, name)) return finish(-1);
  }
  return finish(0);
}

// Copies the listed sprites into a new part, numbered from 1 in table order, with offsets for
// image words as a stored part has them. The bank itself is not changed, but the table's valid
// entries are rewritten with the new numbers. Returns null if there is no table or bank, or memory
// runs out.
std::uint8_t* BuildSpriteSubset(std::uint8_t* table, std::uint32_t* size) {
  std::uint8_t* bank = Bank();
  if (table == nullptr || bank == nullptr) return nullptr;
  const int count = CountOf(bank);
  std::uint64_t data = 0;
  int valid = 0;
  for (std::uint8_t* e = table; ReadU32LE(e) != 0; e += SPRITE_TABLE_ENTRY_SIZE) {
    const std::int32_t s = ReadI32LE(e + 4);
    if (s < 1 || s >= count) continue;
    // Entry 0 takes one place in the directory, so one sprite fewer than the limit fits. The
    // copying loop stops at the same number.
    if (valid + 1 >= SPRITE_ENTRY_LIMIT) break;
    ++valid;
    if (ImageWord(bank, s) != 0) data += SpriteBlockSize(WidthWord(bank, s), HeightWord(bank, s));
  }
  // An upper bound: 1026 is the 258 bytes before the directory and a 768-byte palette, and each
  // sprite is counted with a 40-byte name run whether it has a name or not. Two sprites need up to
  // 24 + 1026 + 120 + 4 = 1174 bytes beside their image data.
  const std::uint64_t total = data + 8u * (valid + 1) + 1026 + 40u * (valid + 1) + 4;
  auto* part = total > 0x7FFFFF00u ? nullptr : static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(total)));
  if (part == nullptr) {
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  std::memset(part, 0, static_cast<std::size_t>(total));
  std::memcpy(part, bank, PART_HEADER_SIZE);
  WriteU16LE(part + 256, static_cast<std::uint16_t>(valid + 1));
  // The new part gets a part palette in any case, the current colours if the bank has none, so its
  // flag is set without a test.
  WriteU16LE(EntryOf(part, 0) + 2, SPRITE_HEIGHT_OWN_PALETTE);
  std::uint32_t at = DirectoryEnd(part);
  const std::uint8_t* palette = PartPalette(bank);
  std::memcpy(part + at, palette != nullptr ? palette : CurrentPaletteColours, SPRITE_PALETTE_SIZE);
  at += SPRITE_PALETTE_SIZE;
  const NameListBounds names = BankNames().list != nullptr ? BankNames()
                               : LocateNameList(bank, static_cast<std::int32_t>(Used()));
  std::int16_t renamed[SPRITE_ENTRY_LIMIT] = {};
  int k = 0;
  for (std::uint8_t* e = table; ReadU32LE(e) != 0 && k < valid; e += SPRITE_TABLE_ENTRY_SIZE) {
    const std::int32_t s = ReadI32LE(e + 4);
    if (s < 1 || s >= count) continue;
    ++k;
    std::uint8_t* entry = EntryOf(part, k);
    WriteU16LE(entry, WidthWord(bank, s));
    WriteU16LE(entry + 2, HeightWord(bank, s));
    // An entry without an image keeps its size words, and its image word stays 0 from the clearing
    // above.
    if (ImageWord(bank, s) != 0) {
      const std::uint32_t blockSize = SpriteBlockSize(WidthWord(bank, s), HeightWord(bank, s));
      std::memcpy(part + at, ImageOf(bank, s), blockSize);
      WriteU32LE(entry + 4, at);
      at += blockSize;
    }
    // The table entry is about to be overwritten with the new number, so the old one is kept here
    // for the name lookup below.
    renamed[k] = static_cast<std::int16_t>(s);
    WriteU32LE(e + 4, static_cast<std::uint32_t>(k));
  }
  SetPartNameListOffset(*AsPartHeader(part), at);
  // The header was copied from the bank, so its second-section offset must not carry over to this
  // part.
  SetPartSecondSectionOffset(*AsPartHeader(part), 0);
  // The empty first run, the same beginning EnsureSpriteNameList gives the bank.
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  for (int i = 1; i <= k; ++i) {
    const std::uint8_t* record =
        FindItemRecord(static_cast<std::uint16_t>(renamed[i]), SPRITE_NAME_KIND, names);
    if (record == nullptr) continue;
    char name[33];
    CopyName(name, record);
    WriteU16LE(part + at, SPRITE_NAME_KIND);
    WriteU16LE(part + at + 2, 38);
    WriteU16LE(part + at + 4, static_cast<std::uint16_t>(i));
    // Only 31 bytes are copied; the last byte of the 32-byte field is zero from the clearing
    // above.
    std::memcpy(part + at + 6, name, 31);
    WriteU16LE(part + at + 38, 0xFFFF);
    at += SPRITE_NAME_RUN_SIZE;
  }
  // A second end word in a row closes the list, which is what NameTaken stops at.
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  // The length really used, which can be less than was allocated.
  if (size != nullptr) *size = at;
  return part;
}
