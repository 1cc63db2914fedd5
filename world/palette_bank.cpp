#include "world/palette_bank.h"
#include "world/bank_pointers.h"
#include "world/part_banks.h"

#include <cstring>

#include "include/little_endian.h"
#include "include/part_header.h"
#include "world/part_format.h"

namespace {


// The system colours every palette starts with.
constexpr std::uint8_t kSystemColours[16][3] = {
    {0, 0, 0},       {0, 0, 0},     {0, 0, 167},     {171, 0, 0},     {0, 127, 0},   {171, 0, 171},
    {163, 167, 0},   {170, 170, 170}, {85, 85, 85},  {0, 187, 255},   {0, 0, 255},   {255, 0, 0},
    {0, 255, 0},     {204, 204, 204}, {255, 255, 0}, {255, 255, 255},
};

struct Ramp {
  int first;
  int length;
  std::uint8_t lightest[3];
};
// Colour ramps of the built-in palette, each from its lightest colour down.
// The shade table marks all of them but the brown one at 226.
constexpr Ramp kRamps[] = {
    {16, 32, {255, 255, 255}},  {48, 16, {255, 64, 64}},    {64, 16, {64, 255, 64}},
    {80, 8, {96, 96, 255}},     {88, 8, {255, 255, 96}},    {96, 8, {96, 255, 255}},
    {104, 8, {255, 96, 255}},   {112, 8, {255, 160, 64}},   {120, 8, {160, 255, 64}},
    {128, 8, {64, 160, 255}},   {136, 8, {255, 64, 160}},   {144, 8, {160, 64, 255}},
    {152, 8, {64, 255, 160}},   {160, 16, {255, 200, 160}}, {176, 16, {200, 160, 120}},
    {192, 16, {160, 200, 255}}, {208, 16, {200, 255, 200}}, {226, 14, {200, 140, 80}},
};
constexpr int kShadedRamps = 17;  // the ramps before the brown one

constexpr BuiltInPaletteTables MakeBuiltInTables() {
  BuiltInPaletteTables t{};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) t.colours[i * 3 + c] = kSystemColours[i][c];
  }
  int r = 0;
  for (const Ramp& ramp : kRamps) {
    for (int k = 0; k < ramp.length; ++k) {
      const int i = ramp.first + k;
      // The grey ramp reaches black; colour ramps stop one step short of it.
      const int steps = ramp.first == 16 ? ramp.length - 1 : ramp.length;
      for (int c = 0; c < 3; ++c) {
        t.colours[i * 3 + c] = static_cast<std::uint8_t>(ramp.lightest[c] * (steps - k) / steps);
      }
      if (r < kShadedRamps) t.shades[i] = static_cast<std::int8_t>(ramp.length - 1 - k);
    }
    ++r;
  }
  for (int i = 0; i < 256; ++i) {
    std::uint8_t* e = t.colourTable + i * COLOUR_ENTRY_SIZE;
    for (int k = 0; k < 4; ++k) e[k] = static_cast<std::uint8_t>(i);
  }
  // World colour 0 draws nothing; 224 and 225 are checkerboards that leave
  // every other pixel as it is.
  for (int k = 4; k < 8; ++k) t.colourTable[k] = 0xFF;
  constexpr std::uint8_t kChecker[2][8] = {{7, 7, 7, 7, 0, 0xFF, 0xFF, 0},
                                           {8, 8, 8, 8, 0, 0xFF, 0xFF, 0}};
  for (int k = 0; k < 8; ++k) {
    t.colourTable[224 * COLOUR_ENTRY_SIZE + k] = kChecker[0][k];
    t.colourTable[225 * COLOUR_ENTRY_SIZE + k] = kChecker[1][k];
  }
  return t;
}

// A palette source record must have its kind's exact length: the selection
// and the display read that many bytes behind it.
std::uint16_t ExpectedLength(std::uint16_t kind) {
  switch (kind) {
    case PALETTE_RECORD_COLOURS: return PALETTE_COLOURS_LENGTH;
    case PALETTE_RECORD_COLOUR_TABLE: return PALETTE_COLOUR_TABLE_LENGTH;
    case PALETTE_RECORD_SHADES: return PALETTE_SHADES_LENGTH;
    default: return 0;
  }
}

// The caller's run has no size of its own: a run longer than this, or with
// more records, is not a palette run.
constexpr std::uint32_t kMaxSourceRun = 1u << 20;
constexpr int kMaxSourceRecords = 256;

// The last record of each palette kind in `records`; false for a run that is
// broken or holds a palette record of the wrong length.
bool FindSources(const std::uint8_t* records, const std::uint8_t* sources[3]) {
  sources[0] = sources[1] = sources[2] = nullptr;
  if (records == nullptr) return false;
  std::uint32_t offset = 0;
  for (int count = 0; count <= kMaxSourceRecords; ++count) {
    const std::uint16_t kind = ReadU16LE(records + offset);
    if (kind == 0xFFFF) return true;
    const std::uint16_t length = ReadU16LE(records + offset + 2);
    if (length < 4 || offset + length > kMaxSourceRun) return false;
    if (kind <= PALETTE_RECORD_SHADES) {
      if (length != ExpectedLength(kind)) return false;
      sources[kind] = records + offset;
    }
    offset += length;
  }
  return false;
}

struct ListScan {
  bool ok;
  int counts[3];
  std::uint32_t nth[3];  // offset of the n-th record of each kind, 0 when none
  std::uint32_t end;     // offset of the closing end word
};

// Walks the bank's record list, counting the palette kinds from 1.
ListScan ScanList(int n) {
  ListScan s{false, {0, 0, 0}, {0, 0, 0}, 0};
  const std::uint8_t* bank = *PaletteBankFields.buffer;
  if (bank == nullptr) return s;
  RecordWalk walk = PartBodyWalk(bank, *PaletteBankFields.used);
  for (;;) {
    const std::uint8_t* at = walk.at;
    PartRecord r;
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_BROKEN) return s;
    if (step == RECORD_STEP_END) {
      s.end = static_cast<std::uint32_t>(at - bank);
      s.ok = true;
      return s;
    }
    if (r.kind <= PALETTE_RECORD_SHADES && ++s.counts[r.kind] == n) {
      s.nth[r.kind] = static_cast<std::uint32_t>(at - bank);
    }
  }
}

std::uint8_t* const* CurrentPointer(int i) {
  static std::uint8_t* const* const pointers[3] = {
      &CurrentPaletteRecord, &CurrentColourTable,
      reinterpret_cast<std::uint8_t* const*>(&LightShadeTable)};
  return pointers[i];
}

void SetCurrentPointer(int i, std::uint8_t* p) {
  if (i == 0) CurrentPaletteRecord = p;
  if (i == 1) CurrentColourTable = p;
  if (i == 2) LightShadeTable = reinterpret_cast<std::int8_t*>(p);
}

std::uint8_t* BuiltInTable(int i) {
  if (i == 0) return BuiltInPalette.colours;
  if (i == 1) return BuiltInPalette.colourTable;
  return reinterpret_cast<std::uint8_t*>(BuiltInPalette.shades);
}

void FollowPaletteBank(std::intptr_t delta, const std::uint8_t* oldStart, std::uint32_t oldCapacity,
                       void*) {
  FollowBankMove(CurrentPaletteRecord, delta, oldStart, oldCapacity);
  FollowBankMove(CurrentColourTable, delta, oldStart, oldCapacity);
  FollowBankMove(LightShadeTable, delta, oldStart, oldCapacity);
}

}  // namespace

BankFields PaletteBankFields = FieldsOf(PaletteBank);

constinit BuiltInPaletteTables BuiltInPalette = MakeBuiltInTables();

std::uint8_t* CurrentPaletteRecord = BuiltInPalette.colours;
std::uint8_t* CurrentColourTable = BuiltInPalette.colourTable;
std::int8_t* LightShadeTable = BuiltInPalette.shades;
std::uint8_t* CurrentPaletteColours = BuiltInPalette.colours;

BuiltInPaletteTables MakeBuiltInPaletteTables() { return MakeBuiltInTables(); }

namespace {
// The block the current tables may point into, as it was when the bank last
// let go of it.
const std::uint8_t* g_releasedBlock = nullptr;
std::uint32_t g_releasedCapacity = 0;

bool InReleasedBlock(const std::uint8_t* p) {
  return p != nullptr && g_releasedBlock != nullptr && p >= g_releasedBlock && p < g_releasedBlock + g_releasedCapacity;
}
}  // namespace

void ReleasePaletteTables() {
  g_releasedBlock = *PaletteBankFields.buffer;
  g_releasedCapacity = *PaletteBankFields.capacity;
}

void RenewPaletteTables() {
  const std::uint8_t* bank = *PaletteBankFields.buffer;
  const std::uint32_t used = *PaletteBankFields.used;
  // A table in the block the bank had stays only while that block is still
  // the bank's and the table still lies in its part; any other gives way to
  // the built-in table until a palette is selected from the new part.
  for (int i = 0; i < 3; ++i) {
    std::uint8_t* p = *CurrentPointer(i);
    if (!InReleasedBlock(p)) continue;
    if (bank == g_releasedBlock && p < bank + used) continue;
    SetCurrentPointer(i, BuiltInTable(i));
  }
  if (InReleasedBlock(CurrentPaletteColours) && (bank != g_releasedBlock || CurrentPaletteColours >= bank + used)) {
    CurrentPaletteColours = BuiltInPalette.colours;
  }
  g_releasedBlock = nullptr;
  g_releasedCapacity = 0;
}

void UseBuiltInPalette() {
  CurrentPaletteRecord = BuiltInPalette.colours;
  CurrentColourTable = BuiltInPalette.colourTable;
  LightShadeTable = BuiltInPalette.shades;
  CurrentPaletteColours = BuiltInPalette.colours;
}

std::intptr_t ReplacePaletteRange(std::uint8_t* position, std::int32_t newLength,
                                  std::int32_t oldLength, const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  std::uint32_t at = 0;
  BankChange change(PaletteBank);
  const BankEdit edit = EditBankAt(PaletteBankFields, position, newLength, oldLength, source,
                                   BANK_GROWTH_HALF_AGAIN, FollowPaletteBank, nullptr, &at);
  if (!edit.done) {
    OutOfMemoryFlag = 1;
    return edit.moved;
  }
  std::uint8_t* bank = *PaletteBankFields.buffer;
  // The current tables stay on their records: a record behind the edit moves
  // with it, and one that the edit removed gives way to the built-in table.
  const std::int32_t shift = newLength - oldLength;
  for (int i = 0; i < 3; ++i) {
    std::uint8_t* p = *CurrentPointer(i);
    if (p < bank || p >= bank + *PaletteBankFields.capacity) continue;
    const auto offset = static_cast<std::uint32_t>(p - bank);
    if (offset >= at + static_cast<std::uint32_t>(oldLength)) {
      SetCurrentPointer(i, p + shift);
    } else if (offset >= at && offset - at >= static_cast<std::uint32_t>(newLength)) {
      SetCurrentPointer(i, BuiltInTable(i));
    }
  }
  return edit.moved;
}

bool CheckPalettePart(const std::uint8_t* part, std::uint32_t size) {
  if (part == nullptr || size < PART_HEADER_SIZE + 2) return false;
  RecordWalk walk = PartBodyWalk(part, size);
  for (;;) {
    PartRecord r;
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_END) return true;
    if (step == RECORD_STEP_BROKEN) return false;
    if (r.kind <= PALETTE_RECORD_SHADES && r.length != ExpectedLength(r.kind)) return false;
  }
}

std::int16_t ReplacePaletteRecord(const std::uint8_t* records, std::int16_t n) {
  const std::uint8_t* sources[3];
  if (!FindSources(records, sources)) return -1;
  ListScan scan = ScanList(n);
  if (!scan.ok) return -1;
  if (n < 0) {
    int highest = scan.counts[0];
    for (int count : scan.counts) highest = count > highest ? count : highest;
    if (highest + 1 > 0x7FFF) return -1;
    n = static_cast<std::int16_t>(highest + 1);
  }
  if (n == 0) return 0;
  for (int kind = 0; kind < 3; ++kind) {
    if (sources[kind] == nullptr) continue;
    // Each kind's edits shift the places of the next kinds: look again.
    scan = ScanList(n);
    if (!scan.ok) return -1;
    const std::uint16_t length = ReadU16LE(sources[kind] + 2);
    if (scan.nth[kind] != 0) {
      ReplacePaletteRange(*PaletteBankFields.buffer + scan.nth[kind], length, length, sources[kind]);
      if (OutOfMemoryFlag != 0) return -1;
      continue;
    }
    for (int count = scan.counts[kind]; count < n; ++count) {
      ReplacePaletteRange(*PaletteBankFields.buffer + scan.end, length, 0, sources[kind]);
      if (OutOfMemoryFlag != 0) return -1;
      scan.end += length;
    }
  }
  return n;
}

std::int16_t DeletePaletteRecord(std::int16_t n) {
  std::uint8_t* bank = *PaletteBankFields.buffer;
  if (bank == nullptr) return -1;
  if (*PaletteBankFields.used < PART_HEADER_SIZE + 2) return -1;
  if (ReadU16LE(bank + PART_HEADER_SIZE) == 0xFFFF) return 0;
  int counts[3] = {0, 0, 0};
  std::uint32_t offset = PART_HEADER_SIZE;
  for (;;) {
    bank = *PaletteBankFields.buffer;
    RecordWalk walk{bank + offset, bank + *PaletteBankFields.used, true};
    PartRecord r;
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_END) return 0;
    if (step == RECORD_STEP_BROKEN) return -1;
    if (r.kind <= PALETTE_RECORD_SHADES && ++counts[r.kind] == n) {
      // The next record now stands where this one was.
      ReplacePaletteRange(bank + offset, 0, r.length, nullptr);
      if (OutOfMemoryFlag != 0) return -1;
      continue;
    }
    offset += r.length;
  }
}
