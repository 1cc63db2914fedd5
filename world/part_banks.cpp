#include "world/part_banks.h"

#include <cstring>

#include "engine/alert_box.h"
#include "engine/system_messages.h"
#include "world/memory_blocks.h"

std::uint16_t PartModifiedFlags = 0;
std::uint8_t OutOfMemoryFlag = 0;

PartBank ConfigurationBank;
PartBank WorldBank;
PartBank ShapeBank;
PartBank PaletteBank;
PartBank FontBank;
PartBank SystemResourceBank;
PartBank MessageBank;
PartBank PreferencesBank;
PartBank ResourceBank;
PartBank SpriteBank;
PartBank SoundBank;
PartBank SystemMessageBank;

BinaryBlock BinaryBlocks[BINARY_BLOCK_COUNT];
char BinaryBlockFolder[BANK_FOLDER_SIZE] = {};
char BinaryBlockFileName[BANK_FILE_NAME_SIZE] = {};

namespace {

// The number character of block `index`: '1' to '9', then 'A' onwards.
char BlockNumberCharacter(int index) {
  const char* first = SystemMessage(MESSAGE_BINARY_BLOCK_FIRST);
  int base = first[0] != 0 ? static_cast<unsigned char>(first[0]) : '1';
  int c = base + index;
  if (base == '1' && c > '9') c = 'A' + (c - '9' - 1);
  if (c < 0x21 || c > 0x7E) c = '_';
  return static_cast<char>(c);
}

}  // namespace

void CopyFieldText(char* out, std::size_t size, const char* text) {
  if (text == nullptr) text = "";
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  std::memset(out + n, 0, size - n);
}

void DefaultBinaryBlockName(int index, char out[BINARY_BLOCK_NAME_SIZE]) {
  CopyFieldText(out, BINARY_BLOCK_NAME_SIZE, SystemMessage(MESSAGE_BINARY_BLOCK_NAME));
  constexpr std::size_t kNumberAt = 8;
  if (std::strlen(out) > kNumberAt) out[kNumberAt] = BlockNumberCharacter(index);
}

void ResetBinaryBlocks() {
  for (int i = 0; i < BINARY_BLOCK_COUNT; ++i) {
    BinaryBlock& b = BinaryBlocks[i];
    FreeMemory(b.buffer);
    b.buffer = nullptr;
    b.capacity = 0;
    b.used = 0;
    DefaultBinaryBlockName(i, b.name);
  }
}

void FreePartBank(PartBank& bank) {
  FreeMemory(bank.buffer);
  bank.buffer = nullptr;
  bank.capacity = 0;
  bank.used = 0;
  for (const std::uint8_t** p : bank.owned) {
    if (p != nullptr) *p = nullptr;
  }
}

bool AllocatePartBank(PartBank& bank, std::uint32_t capacity) {
  FreePartBank(bank);
  if (capacity > 0x7FFFFE00u) return false;
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(capacity)));
  if (block == nullptr) return false;
  bank.buffer = block;
  bank.capacity = capacity;
  return true;
}

bool FillPartBank(PartBank& bank, const std::uint8_t* part, std::uint32_t size,
                  std::uint32_t spare) {
  if (std::uint64_t{size} + spare > 0x7FFFFE00u) return false;
  if (!AllocatePartBank(bank, size + spare)) return false;
  std::memcpy(bank.buffer, part, size);
  bank.used = size;
  return true;
}

void SetPartBankPlace(PartBank& bank, const char* folder, const char* fileName) {
  CopyFieldText(bank.folder, sizeof bank.folder, folder);
  CopyFieldText(bank.fileName, sizeof bank.fileName, fileName);
}

bool AttachBankPointer(PartBank& bank, const std::uint8_t** pointer) {
  for (const std::uint8_t**& slot : bank.owned) {
    if (slot == pointer) return true;
  }
  for (const std::uint8_t**& slot : bank.owned) {
    if (slot == nullptr) {
      slot = pointer;
      return true;
    }
  }
  return false;
}

void DetachBankPointer(PartBank& bank, const std::uint8_t** pointer) {
  for (const std::uint8_t**& slot : bank.owned) {
    if (slot == pointer) slot = nullptr;
  }
}

std::uint32_t GrownBankCapacity(std::uint32_t capacity, std::uint64_t needed) {
  std::uint64_t c = capacity;
  while (c < needed) {
    std::uint64_t next = c * 3 / 2;
    // A capacity of 0 or 1 does not grow by half; start it at what is needed.
    if (next <= c) next = needed;
    c = next;
    if (c > 0x7FFFFE00u) return 0;
  }
  return static_cast<std::uint32_t>(c);
}

namespace {

// Moves `p` by `distance` when it pointed into [old, old + extent].
template <typename Pointer>
void Follow(Pointer& p, const std::uint8_t* old, std::size_t extent, std::ptrdiff_t distance) {
  if (p == nullptr) return;
  auto address = reinterpret_cast<std::uintptr_t>(p);
  auto start = reinterpret_cast<std::uintptr_t>(old);
  if (address < start || address > start + extent) return;
  p = reinterpret_cast<Pointer>(address + static_cast<std::uintptr_t>(distance));
}

}  // namespace

std::ptrdiff_t EditPartBank(PartBank& bank, std::uint8_t** at, std::int32_t newLength,
                            std::int32_t oldLength, const std::uint8_t* source,
                            std::span<std::uint8_t** const> extra) {
  OutOfMemoryFlag = 0;
  if (at == nullptr || *at == nullptr || bank.buffer == nullptr || newLength < 0 || oldLength < 0)
    return 0;
  std::uint8_t* old = bank.buffer;
  const std::size_t offset = static_cast<std::size_t>(*at - old);
  if (*at < old || offset + static_cast<std::size_t>(oldLength) > bank.used) return 0;

  // ReplaceBytes keeps 8 bytes spare behind the data.
  const std::uint64_t needed =
      std::uint64_t{bank.used} + static_cast<std::uint64_t>(newLength) + 8 -
      static_cast<std::uint64_t>(oldLength);
  std::ptrdiff_t distance = 0;
  if (needed > bank.capacity) {
    // The whole growth is worked out first and done in one reallocation: a
    // failure then leaves the block, and every pointer into it, untouched.
    std::uint32_t grown = GrownBankCapacity(bank.capacity, needed);
    void* moved = grown == 0 ? nullptr
                             : ReallocateMemory(bank.buffer, static_cast<std::int32_t>(grown));
    if (moved == nullptr) {
      ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY), 3, 1);
      OutOfMemoryFlag = 1;
      return 0;
    }
    auto* fresh = static_cast<std::uint8_t*>(moved);
    distance = fresh - old;
    const std::size_t extent = bank.capacity;
    bank.buffer = fresh;
    bank.capacity = grown;
    if (distance != 0) {
      for (const std::uint8_t** p : bank.owned) {
        if (p != nullptr) Follow(*p, old, extent, distance);
      }
      for (std::uint8_t** p : extra) {
        if (p != nullptr) Follow(*p, old, extent, distance);
      }
      Follow(source, old, extent, distance);
      *at = fresh + offset;
    }
  }
  std::uint8_t* limit = bank.buffer + bank.capacity;
  const auto tail = static_cast<std::int32_t>(bank.used - offset);
  if (ReplaceBytes(*at, newLength, oldLength, limit, source, tail) != 0) {
    ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY), 3, 1);
    OutOfMemoryFlag = 1;
    return distance;
  }
  bank.used = static_cast<std::uint32_t>(bank.used + newLength - oldLength);
  return distance;
}
