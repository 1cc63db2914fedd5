/*
 * Edits the bytes of a loaded part in place and grows its block when an edit does not fit.
 * EditBankAt turns a pointer into an offset, has ReplaceBankBytes do the edit, then shifts the
 * header offsets. ReplaceBankBytes reaches buffer, capacity and used size through the owner's
 * addresses, so the owner sees a new block before the hook runs.
 */
#include "world/bank_fields.h"

#include <cstdint>

#include "engine/base/alert_box.h"
#include "include/part_header.h"
#include "engine/base/system_messages.h"
#include "world/memory_blocks.h"

namespace {

// ReplaceBytes keeps this many bytes free behind the data.
constexpr std::uint64_t kSpare = 8;

}  // namespace

std::uint32_t GrownBankCapacity(std::uint32_t capacity, std::uint64_t needed, BankGrowthRule rule) {
  std::uint64_t next = capacity;
  while (next < needed) {
    std::uint64_t step = 0;
    if (rule == BANK_GROWTH_HALF_AGAIN) {
      // Capacity 1000 with 2000 needed goes to 1500, then 2250.
      step = next * 3 / 2;
      // A bank of a byte or two would never grow by half again.
      if (step <= next) step = next + 256;
    } else {
      step = needed - kSpare + 65536;
      if (step <= next) step = next + 65536;
    }
    next = step;
    // The limit keeps the result positive when the caller casts it to a signed 32-bit size.
    if (next > 0x7FFFFF00u) return 0;
  }
  return static_cast<std::uint32_t>(next);
}

BankEdit ReplaceBankBytes(const BankFields& bank, std::uint32_t at, std::int32_t newLength,
                          std::int32_t oldLength, const std::uint8_t* source, BankGrowthRule rule,
                          BankMoveHook hook, void* context) {
  BankEdit result{false, false, 0};
  std::uint8_t* buffer = *bank.buffer;
  const std::uint32_t used = *bank.used;
  const std::uint32_t capacity = *bank.capacity;
  // Testing at > used first keeps used - at from wrapping below zero.
  if (buffer == nullptr || newLength < 0 || oldLength < 0 || used > capacity || at > used ||
      static_cast<std::uint32_t>(oldLength) > used - at) {
    return result;
  }
  // Summed in 64 bits, so a large edit cannot wrap and seem to fit. With 100 used, 20 new and 5
  // old bytes it is 123.
  const std::uint64_t needed =
      std::uint64_t{used} + static_cast<std::uint64_t>(newLength) + kSpare - static_cast<std::uint64_t>(oldLength);
  if (newLength > oldLength && needed > capacity) {
    const std::uint32_t next = GrownBankCapacity(capacity, needed, rule);
    void* moved = next == 0 ? nullptr : ReallocateMemory(buffer, static_cast<std::int32_t>(next));
    if (moved == nullptr) {
      result.outOfMemory = true;
      return result;
    }
    auto* block = static_cast<std::uint8_t*>(moved);
    const std::intptr_t delta = block - buffer;
    // A source inside the old block must follow it, or the copy would read memory already given
    // back.
    if (source != nullptr && source >= buffer && source < buffer + capacity) source += delta;
    *bank.buffer = block;
    *bank.capacity = next;
    // Set before the bytes are replaced, so a caller learns of the move even when done stays
    // false.
    result.moved = delta;
    if (hook != nullptr && delta != 0) hook(delta, buffer, capacity, context);
    buffer = block;
  }
  if (ReplaceBytes(buffer + at, newLength, oldLength, buffer + *bank.capacity, source,
                   static_cast<std::int32_t>(used - at)) != 0) {
    return result;
  }
  *bank.used = static_cast<std::uint32_t>(std::int64_t{used} + newLength - oldLength);
  result.done = true;
  return result;
}

void ShowOutOfMemoryAlert() { ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT), 3, 1); }

BankEdit EditBankAt(const BankFields& bank, std::uint8_t* position, std::int32_t newLength,
                    std::int32_t oldLength, const std::uint8_t* source, BankGrowthRule rule,
                    BankMoveHook hook, void* context, std::uint32_t* at) {
  std::uint8_t* buffer = *bank.buffer;
  if (buffer == nullptr || position < buffer || position > buffer + *bank.used) {
    return BankEdit{false, false, 0};
  }
  *at = static_cast<std::uint32_t>(position - buffer);
  // Kept from before the edit, which changes *bank.used, because the header offsets still describe
  // the old layout.
  const std::uint32_t oldUsed = *bank.used;
  const BankEdit edit = ReplaceBankBytes(bank, *at, newLength, oldLength, source, rule, hook, context);
  const std::int32_t d = newLength - oldLength;
  if (!edit.done || d == 0) return edit;
  // Only an offset that pointed into the part moves with its bytes: one from
  // a broken file that pointed outside would otherwise wrap into the header.
  auto moves = [&](std::uint32_t offset) {
    return offset >= PART_HEADER_SIZE && offset >= *at && offset <= oldUsed;
  };
  // Read from *bank.buffer again, since the edit may have moved the block and left `buffer` stale.
  PartHeader& header = *AsPartHeader(*bank.buffer);
  const std::uint32_t names = PartNameListOffset(header);
  // With an edit at 200 and d = -4, an offset of 300 becomes 296; the unsigned sum wraps to the
  // right value.
  if (moves(names)) SetPartNameListOffset(header, names + d);
  const std::uint32_t second = PartSecondSectionOffset(header);
  if (moves(second)) SetPartSecondSectionOffset(header, second + d);
  return edit;
}
