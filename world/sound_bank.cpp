#include "world/sound_bank.h"

#include <cstring>
#include <vector>

#include "engine/base/part_kinds.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "include/sound_part.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/timer_pause.h"
#include "world/world_load_services.h"

namespace {

constexpr std::uint16_t SOUND_NAME_KIND = 6;
constexpr std::uint16_t NAME_RECORD_LENGTH = 38;
constexpr std::uint32_t NAME_RUN_SIZE = 40;
constexpr std::uint32_t NEW_BANK_CAPACITY = 1024;
// The entries of a part can number no more than its bytes allow.
constexpr std::uint32_t SOUND_COUNT_LIMIT = 0x10000;

// The sound part of the file being imported, from ImportSoundPart to the
// merge.
std::uint8_t* g_imported = nullptr;
std::uint32_t g_importedSize = 0;

BankFields Fields() { return FieldsOf(SoundBank); }

// The starts of the entries of a part whose entries were checked whole.
std::vector<std::uint32_t> EntryOffsets(const std::uint8_t* part, std::uint32_t size) {
  std::vector<std::uint32_t> at;
  std::uint32_t p = PART_HEADER_SIZE;
  while (p + 2 <= size && ReadU16LE(part + p) != SOUND_PART_END && at.size() < SOUND_COUNT_LIMIT) {
    if (size - p < SOUND_ENTRY_HEAD) break;
    const std::uint32_t length = SoundEntryLength(part + p);
    if (length < SOUND_ENTRY_MIN_LENGTH || length > size - p) break;
    at.push_back(p);
    p += length;
  }
  return at;
}

// The offset of the bank's end word of its entries.
std::uint32_t EntriesEnd(const std::uint8_t* part, std::uint32_t size) {
  const std::vector<std::uint32_t> at = EntryOffsets(part, size);
  return at.empty() ? PART_HEADER_SIZE : at.back() + SoundEntryLength(part + at.back());
}

const std::uint8_t* NameRecordOf(const std::uint8_t* part, std::uint32_t size, std::uint16_t number) {
  const NameListBounds names = LocateNameList(part, static_cast<std::int32_t>(size));
  if (names.list == nullptr) return nullptr;
  const std::uint8_t* r = FindItemRecord(number, SOUND_NAME_KIND, names);
  return r != nullptr && ReadU16LE(r + 2) >= NAME_RECORD_LENGTH ? r : nullptr;
}

void NameRun(std::uint8_t* run, std::uint16_t number, const char* name) {
  std::memset(run, 0, NAME_RUN_SIZE);
  WriteU16LE(run, SOUND_NAME_KIND);
  WriteU16LE(run + 2, NAME_RECORD_LENGTH);
  WriteU16LE(run + 4, number);
  if (name != nullptr) std::strncpy(reinterpret_cast<char*>(run + 6), name, SOUND_NAME_BYTES - 1);
  WriteU16LE(run + NAME_RECORD_LENGTH, 0xFFFF);
}

// The empty sound part: no entries, an empty NameList.
bool CreateSoundBank() {
  auto* bank = static_cast<std::uint8_t*>(AllocateMemory(NEW_BANK_CAPACITY));
  if (bank == nullptr) return false;
  std::memset(bank, 0, NEW_BANK_CAPACITY);
  PartHeader& h = *AsPartHeader(bank);
  std::memcpy(h.signature, PartSignature, PART_SIGNATURE_SIZE);
  std::strcpy(reinterpret_cast<char*>(bank + PART_HEADER_DESCRIPTION), "Default minimum sound file");
  bank[PART_HEADER_DESCRIPTION + 27] = 0x1A;
  std::memcpy(bank + PART_HEADER_TAG, PartKindTag(PART_KIND_SOUND), 4);
  SetPartNameListOffset(h, PART_HEADER_SIZE + 2);
  WriteU16LE(bank + 256, 0xFFFF);
  WriteU16LE(bank + 258, 0xFFFF);
  WriteU16LE(bank + 260, 0xFFFF);
  SoundBank.buffer = bank;
  SoundBank.capacity = NEW_BANK_CAPACITY;
  SoundBank.used = PART_HEADER_SIZE + 6;
  return true;
}

void HandBankToDrivers() {
  if (WorldEngine.handSoundBank != nullptr) WorldEngine.handSoundBank(SoundBank.buffer);
}

void StopSounds() {
  if (FileOperations.stopAllSounds != nullptr) FileOperations.stopAllSounds();
}

// Inserts `n` bytes at offset `at` of the bank; false when out of memory.
bool InsertAt(std::uint32_t at, const std::uint8_t* bytes, std::uint32_t n) {
  InsertSoundBytes(SoundBank.buffer + at, static_cast<std::int32_t>(n), 0, bytes);
  return OutOfMemoryFlag == 0;
}

}  // namespace

std::int32_t InsertSoundBytes(std::uint8_t* position, std::int32_t newLength, std::int32_t oldLength,
                              const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  // The drivers' voices read the bank: none may play while it moves.
  StopSounds();
  std::uint32_t at = 0;
  const BankEdit edit = EditBankAt(Fields(), position, newLength, oldLength, source, BANK_GROWTH_HALF_AGAIN,
                                   nullptr, nullptr, &at);
  if (edit.moved != 0) HandBankToDrivers();
  if (!edit.done) {
    if (edit.outOfMemory) ShowOutOfMemoryAlert();
    OutOfMemoryFlag = 1;
  }
  return static_cast<std::int32_t>(edit.moved);
}

void DropImportedSounds() {
  FreeMemory(g_imported);
  g_imported = nullptr;
  g_importedSize = 0;
}

std::uint8_t* ImportSoundPart(const char* path) {
  DropImportedSounds();
  if (path == nullptr) return nullptr;
  const char* tag = PartKindTag(PART_KIND_SOUND);
  std::uint8_t* part = nullptr;
  std::int32_t read = -1;
  {
    TimerPause pause;
    const std::int32_t size = GetPartSize(path, tag, 2);
    if (size < static_cast<std::int32_t>(PART_HEADER_SIZE)) return nullptr;
    part = static_cast<std::uint8_t*>(AllocateMemory(size));
    if (part == nullptr) {
      ShowOutOfMemoryAlert();
      return nullptr;
    }
    read = LoadPart(path, part, size, tag, 2);
  }
  if (read < 0 || !SoundPartIsWhole(part, static_cast<std::uint32_t>(read))) {
    if (read >= 0) ReportPartError(path, tag, PART_ERROR_INVALID, 2);
    FreeMemory(part);
    return nullptr;
  }
  const auto size = static_cast<std::uint32_t>(read);
  const std::vector<std::uint32_t> entries = EntryOffsets(part, size);
  const std::size_t count = entries.size();
  const std::size_t textAt = (count + 1) * SOUND_LIST_ENTRY_SIZE;
  auto* list = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(textAt + SOUND_NAME_BYTES * count + 8)));
  if (list == nullptr) {
    FreeMemory(part);
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  std::memset(list, 0, textAt + SOUND_NAME_BYTES * count + 8);
  std::size_t listed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char* text = reinterpret_cast<char*>(list + textAt + SOUND_NAME_BYTES * listed);
    if (const std::uint8_t* r = NameRecordOf(part, size, static_cast<std::uint16_t>(i))) {
      std::memcpy(text, r + 6, SOUND_NAME_BYTES - 1);
      if (std::strcmp(text, "__EMPTY") == 0) continue;
    } else {
      std::snprintf(text, SOUND_NAME_BYTES, "Sound %zu", i + 1);
    }
    std::uint8_t* e = list + SOUND_LIST_ENTRY_SIZE * listed;
    WriteU32LE(e, Address32(text));
    WriteU32LE(e + 4, static_cast<std::uint32_t>(i));
    ++listed;
  }
  if (listed == 0) {
    FreeMemory(list);
    FreeMemory(part);
    return nullptr;
  }
  g_imported = part;
  g_importedSize = size;
  return list;
}

std::int16_t MergeSounds(std::uint8_t* list) {
  StopSounds();
  if (SoundBank.buffer == nullptr || SoundBank.used < PART_HEADER_SIZE + 2) {
    FreePartBank(SoundBank);
    if (!CreateSoundBank()) {
      ShowOutOfMemoryAlert();
      DropImportedSounds();
      return -1;
    }
    HandBankToDrivers();
  }
  if (g_imported == nullptr || list == nullptr) return 0;
  const std::vector<std::uint32_t> imported = EntryOffsets(g_imported, g_importedSize);
  std::int16_t result = 0;
  for (std::uint8_t* e = list; ReadU32LE(e) != 0; e += SOUND_LIST_ENTRY_SIZE) {
    const std::uint32_t s = ReadU32LE(e + 4);
    if (s >= imported.size()) continue;
    const std::uint8_t* entry = g_imported + imported[s];
    const std::uint32_t length = SoundEntryLength(entry);
    const std::vector<std::uint32_t> own = EntryOffsets(SoundBank.buffer, SoundBank.used);
    std::int64_t same = -1;
    for (std::size_t k = 0; k < own.size() && same < 0; ++k)
      if (SoundEntryLength(SoundBank.buffer + own[k]) == length &&
          std::memcmp(SoundBank.buffer + own[k], entry, length) == 0)
        same = static_cast<std::int64_t>(k);
    if (same >= 0) {
      WriteU32LE(e + 4, static_cast<std::uint32_t>(same));
      continue;
    }
    const auto number = static_cast<std::uint16_t>(own.size());
    PartModifiedFlags |= PART_MASK_SOUNDS;
    if (!InsertAt(EntriesEnd(SoundBank.buffer, SoundBank.used), entry, length)) {
      result = -1;
      break;
    }
    // Its name goes right after the NameList's first run; a bank without a
    // NameList gets one at its end.
    if (LocateNameList(SoundBank.buffer, static_cast<std::int32_t>(SoundBank.used)).list == nullptr) {
      const std::uint8_t empty[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      const std::uint32_t end = SoundBank.used;
      if (!InsertAt(end, empty, sizeof empty)) {
        result = -1;
        break;
      }
      SetPartNameListOffset(*AsPartHeader(SoundBank.buffer), end);
    }
    const NameListBounds names = LocateNameList(SoundBank.buffer, static_cast<std::int32_t>(SoundBank.used));
    RecordWalk walk{names.list, names.end, false};
    if (!SkipRecordRun(walk)) {
      result = -1;
      break;
    }
    std::uint8_t run[NAME_RUN_SIZE];
    if (const std::uint8_t* r = NameRecordOf(g_imported, g_importedSize, static_cast<std::uint16_t>(s))) {
      NameRun(run, number, reinterpret_cast<const char*>(r + 6));
    } else {
      NameRun(run, number, static_cast<const char*>(PointerFrom32(ReadU32LE(e))));
    }
    if (!InsertAt(static_cast<std::uint32_t>(walk.at - SoundBank.buffer), run, NAME_RUN_SIZE)) {
      result = -1;
      break;
    }
    WriteU32LE(e + 4, number);
  }
  DropImportedSounds();
  return result;
}

std::uint8_t* BuildSoundSubset(std::uint8_t* list, std::uint32_t* size) {
  StopSounds();
  const std::uint8_t* bank = SoundBank.buffer;
  if (list == nullptr || bank == nullptr || SoundBank.used < PART_HEADER_SIZE + 2) return nullptr;
  const std::vector<std::uint32_t> own = EntryOffsets(bank, SoundBank.used);
  std::uint64_t total = PART_HEADER_SIZE + 2 + 4;
  std::size_t listed = 0;
  for (const std::uint8_t* e = list; ReadU32LE(e) != 0; e += SOUND_LIST_ENTRY_SIZE, ++listed) {
    const std::uint32_t s = ReadU32LE(e + 4);
    if (s < own.size()) total += SoundEntryLength(bank + own[s]) + NAME_RUN_SIZE;
  }
  if (total > 0x7FFFFF00u) return nullptr;
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(total)));
  if (part == nullptr) {
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  std::memset(part, 0, static_cast<std::size_t>(total));
  std::memcpy(part, bank, PART_HEADER_SIZE);
  std::uint32_t at = PART_HEADER_SIZE;
  std::vector<std::uint32_t> taken;
  for (std::uint8_t* e = list; ReadU32LE(e) != 0; e += SOUND_LIST_ENTRY_SIZE) {
    const std::uint32_t s = ReadU32LE(e + 4);
    if (s >= own.size()) continue;
    const std::uint32_t length = SoundEntryLength(bank + own[s]);
    std::memcpy(part + at, bank + own[s], length);
    at += length;
    WriteU32LE(e + 4, static_cast<std::uint32_t>(taken.size()));
    taken.push_back(s);
  }
  WriteU16LE(part + at, SOUND_PART_END);
  at += 2;
  SetPartNameListOffset(*AsPartHeader(part), at);
  SetPartSecondSectionOffset(*AsPartHeader(part), 0);
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  for (std::size_t k = 0; k < taken.size(); ++k) {
    const std::uint8_t* r = NameRecordOf(bank, SoundBank.used, static_cast<std::uint16_t>(taken[k]));
    if (r == nullptr) continue;
    char name[SOUND_NAME_BYTES] = {};
    std::memcpy(name, r + 6, SOUND_NAME_BYTES - 1);
    NameRun(part + at, static_cast<std::uint16_t>(k), name);
    at += NAME_RUN_SIZE;
  }
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  if (size != nullptr) *size = at;
  return part;
}
