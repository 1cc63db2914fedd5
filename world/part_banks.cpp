/*
 * Holds the loaded parts and the binary blocks in memory and carries out the changes to their
 * buffers. A part bank is emptied, given a block by allocation, copy or adoption, then edited in
 * place; these functions hold a BankChange while they work, so that pointers kept elsewhere are
 * renewed with the block. Binary blocks live instead in parallel tables of 32-bit addresses, sizes
 * and capacities, which SetBlock writes together when a buffer changes. OutOfMemoryFlag carries
 * the outcome of the last bank edit to its caller.
 */
#include "world/part_banks.h"

#include <algorithm>
#include <cstring>

#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "world/bank_pointers.h"
#include "world/memory_blocks.h"

// No function here writes this word itself, so code that edits a bank has to set the part's bit.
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
std::uint32_t MessageTable[MESSAGE_TABLE_SIZE] = {};

std::uint32_t BinaryBlockBuffers[BINARY_BLOCK_COUNT] = {};
std::uint32_t BinaryBlockSizes[BINARY_BLOCK_COUNT] = {};
std::uint32_t BinaryBlockCapacities[BINARY_BLOCK_COUNT] = {};
char BinaryBlockNames[BINARY_BLOCK_COUNT][BINARY_BLOCK_NAME_SIZE] = {};
char BinaryBlockFolder[BANK_FOLDER_SIZE] = {};
char BinaryBlockFileName[BANK_FILE_NAME_SIZE] = {};

namespace {

// The number character of block `index`: '1' to '9', then 'A' onwards.
char BlockNumberCharacter(int index) {
  const char* first = SystemMessage(MESSAGE_BINARY_BLOCK_FIRST);
  int base = first[0] != 0 ? static_cast<unsigned char>(first[0]) : '1';
  int c = base + index;
  // The jump over the characters between '9' and 'A' is made only for base '1': index 9 gives code
  // 58, one past '9', and becomes 'A'; index 31 gives 'W'. Another base simply counts on, and ends
  // as '_' outside printable ASCII.
  if (base == '1' && c > '9') c = 'A' + (c - '9' - 1);
  if (c < 0x21 || c > 0x7E) c = '_';
  return static_cast<char>(c);
}

}  // namespace

void CopyFieldText(char* out, std::size_t size, const char* text) {
  if (text == nullptr) text = "";
  std::size_t n = std::strlen(text);
  // The size must be at least 1, as size - 1 would wrap round for 0.
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  std::memset(out + n, 0, size - n);
}

void DefaultBinaryBlockName(int index, char out[BINARY_BLOCK_NAME_SIZE]) {
  CopyFieldText(out, BINARY_BLOCK_NAME_SIZE, SystemMessage(MESSAGE_BINARY_BLOCK_NAME));
  constexpr std::size_t kNumberAt = 8;
  // A message text of eight characters or fewer has no place for the number, so the blocks would
  // then share one name.
  if (std::strlen(out) > kNumberAt) out[kNumberAt] = BlockNumberCharacter(index);
}

namespace {

bool IsBlockNumber(int n) { return n >= 0 && n < BINARY_BLOCK_COUNT; }

void SetBlock(int n, std::uint32_t address, std::uint32_t capacity, std::uint32_t used) {
  BinaryBlockBuffers[n] = address;
  BinaryBlockCapacities[n] = capacity;
  BinaryBlockSizes[n] = used;
}

}  // namespace

std::uint8_t* BinaryBlockData(int n) {
  return IsBlockNumber(n) ? static_cast<std::uint8_t*>(PointerFrom32(BinaryBlockBuffers[n])) : nullptr;
}

std::uint32_t BinaryBlockUsed(int n) { return IsBlockNumber(n) ? BinaryBlockSizes[n] : 0; }

bool BinaryBlockContent(int n, const std::uint8_t** data, std::uint32_t* size) {
  const std::uint8_t* bytes = BinaryBlockData(n);
  // The null test also covers a bad block number, so it has to come before the tables are indexed.
  if (bytes == nullptr || BinaryBlockSizes[n] == 0) return false;
  *data = bytes;
  *size = std::min(BinaryBlockSizes[n], BinaryBlockCapacities[n]);
  return *size != 0;
}

bool TakeBinaryBlockBuffer(int n, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t used) {
  std::uint32_t address = 0;
  // The address is tried before the old buffer is freed, so a refusal changes nothing. The buffer
  // must not be the one the block already has, which is freed next.
  if (!IsBlockNumber(n) || !TryAddress32(buffer, &address)) return false;
  FreeMemory(BinaryBlockData(n));
  SetBlock(n, address, buffer != nullptr ? capacity : 0, buffer != nullptr ? std::min(used, capacity) : 0);
  return true;
}

bool GrowBinaryBlock(int n, std::uint32_t size) {
  // ReallocateMemory takes a signed 32-bit size; a larger request would turn negative in the cast.
  if (!IsBlockNumber(n) || size > 0x7FFFFFFFu) return false;
  if (size <= BinaryBlockCapacities[n] && BinaryBlockBuffers[n] != 0) return true;
  void* grown = ReallocateMemory(BinaryBlockData(n), static_cast<std::int32_t>(size));
  std::uint32_t address = 0;
  if (grown == nullptr) return false;
  if (!TryAddress32(grown, &address)) {
    // Not reachable with the low arena; the block would be lost to libraries.
    FreeMemory(grown);
    // The reallocation has already replaced the old buffer, so its address must not stay in the
    // table: the block ends empty and its content is lost.
    SetBlock(n, 0, 0, 0);
    return false;
  }
  SetBlock(n, address, size, std::min(BinaryBlockSizes[n], size));
  return true;
}

void SetBinaryBlockUsed(int n, std::uint32_t used) {
  if (IsBlockNumber(n)) BinaryBlockSizes[n] = std::min(used, BinaryBlockCapacities[n]);
}

void FreeBinaryBlocks() {
  // The table holds the addresses to free, so it is cleared only afterwards.
  for (int i = 0; i < BINARY_BLOCK_COUNT; ++i) FreeMemory(BinaryBlockData(i));
  ForgetBinaryBlocks();
}

void ForgetBinaryBlocks() {
  for (int i = 0; i < BINARY_BLOCK_COUNT; ++i) {
    SetBlock(i, 0, 0, 0);
    std::memset(BinaryBlockNames[i], 0, BINARY_BLOCK_NAME_SIZE);
  }
}

void EmptyBinaryBlocks(int count) {
  for (int i = 0; i < count && i < BINARY_BLOCK_COUNT; ++i) {
    // Capacity and address stay, so GrowBinaryBlock returns at once for a next load that fits.
    BinaryBlockSizes[i] = 0;
    DefaultBinaryBlockName(i, BinaryBlockNames[i]);
  }
}

void ResetBinaryBlocks() {
  FreeBinaryBlocks();
  for (int i = 0; i < BINARY_BLOCK_COUNT; ++i) DefaultBinaryBlockName(i, BinaryBlockNames[i]);
}

namespace {

void FreeBlock(PartBank& bank) {
  FreeMemory(bank.buffer);
  bank.buffer = nullptr;
  bank.capacity = 0;
  bank.used = 0;
}

}  // namespace

void FreePartBank(PartBank& bank) {
  BankChange change(bank);
  FreeBlock(bank);
}

bool AllocatePartBank(PartBank& bank, std::uint32_t capacity) {
  BankChange change(bank);
  FreeBlock(bank);
  // The limit keeps the cast to a signed size positive. It is tested after the old block is freed,
  // so a refused capacity still leaves the bank empty.
  if (capacity > 0x7FFFFE00u) return false;
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(capacity)));
  if (block == nullptr) return false;
  bank.buffer = block;
  bank.capacity = capacity;
  return true;
}

bool FillPartBank(PartBank& bank, const std::uint8_t* part, std::uint32_t size,
                  std::uint32_t spare) {
  // The sum is taken in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32. A refusal here
  // comes before the bank is touched, unlike a failed allocation, which leaves it empty.
  if (std::uint64_t{size} + spare > 0x7FFFFE00u) return false;
  BankChange change(bank);
  FreeBlock(bank);
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(size + spare)));
  if (block == nullptr) return false;
  // The source must lie outside the bank's former block, which is already freed.
  std::memcpy(block, part, size);
  bank.buffer = block;
  bank.capacity = size + spare;
  bank.used = size;
  return true;
}

void AdoptPartBuffer(PartBank& bank, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t used) {
  BankChange change(bank);
  FreeBlock(bank);
  bank.buffer = buffer;
  bank.capacity = capacity;
  // The used size is not cut to the capacity here, so the caller must pass a matching pair.
  bank.used = buffer != nullptr ? used : 0;
}

void SetPartBankUsed(PartBank& bank, std::uint32_t used) {
  BankChange change(bank);
  bank.used = bank.buffer != nullptr ? std::min(used, bank.capacity) : 0;
}

void SetPartBankPlace(PartBank& bank, const char* folder, const char* fileName) {
  CopyFieldText(bank.folder, sizeof bank.folder, folder);
  CopyFieldText(bank.fileName, sizeof bank.fileName, fileName);
}

namespace {

struct MoveContext {
  std::uint8_t** at;
  std::span<std::uint8_t** const> extra;
};

// Moves the edit position and the editor's own pointers with the block (the
// bank's table rows renew theirs after the edit).
void FollowPartBank(std::intptr_t delta, const std::uint8_t* oldStart, std::uint32_t oldCapacity,
                    void* context) {
  auto& c = *static_cast<MoveContext*>(context);
  // One past the end counts too: an end pointer names the byte after the data.
  const std::uint32_t extent = oldCapacity + 1;
  for (std::uint8_t** p : c.extra) {
    if (p != nullptr) FollowBankMove(*p, delta, oldStart, extent);
  }
  FollowBankMove(*c.at, delta, oldStart, extent);
}

}  // namespace

std::ptrdiff_t EditPartBank(PartBank& bank, std::uint8_t** at, std::int32_t newLength,
                            std::int32_t oldLength, const std::uint8_t* source,
                            std::span<std::uint8_t** const> extra) {
  OutOfMemoryFlag = 0;
  // A position equal to buffer + used is accepted, which lets an edit append. Any position refused
  // here returns 0 with OutOfMemoryFlag clear, so the caller cannot tell it from an edit that left
  // the bank in place.
  if (at == nullptr || *at == nullptr || bank.buffer == nullptr || *at < bank.buffer ||
      *at > bank.buffer + bank.used)
    return 0;
  BankChange change(bank);
  MoveContext context{at, extra};
  const BankEdit edit =
      ReplaceBankBytes(FieldsOf(bank), static_cast<std::uint32_t>(*at - bank.buffer), newLength,
                       oldLength, source, BANK_GROWTH_HALF_AGAIN, FollowPartBank, &context);
  if (edit.outOfMemory) {
    ShowOutOfMemoryAlert();
    OutOfMemoryFlag = 1;
  }
  return edit.moved;
}
