/*
 * Looks up object records through the object index and follows the links stored in them, giving
 * null instead of a pointer that leaves the world bank. ObjectHead and ObjectRecordOfKind start
 * from an object number; the child, sibling and parent functions start from a record, which they
 * read without checking it first, and test the place they arrive at with InWorldBank.
 */
#include "world/object_tree.h"

#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "world/insert_world_bytes.h"
#include "world/object_index.h"
#include "world/world_layout.h"

namespace {


// Child and sibling links are signed byte distances from the record that holds them, and 0 means
// no link. The sum is made on integers, so no pointer is used before the bank test.
std::uint8_t* Linked(const std::uint8_t* o, std::size_t field) {
  const std::int32_t offset = ReadI32LE(o + field);
  if (offset == 0) return nullptr;
  const auto* next = reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(o) +
                                                           static_cast<std::intptr_t>(offset));
  return InWorldBank(next, OBJECT_RECORD_SIZE) ? const_cast<std::uint8_t*>(next) : nullptr;
}

}  // namespace

bool InBank(const void* p, std::size_t length, const BankFields& bank) {
  if (p == nullptr || bank.buffer == nullptr || *bank.buffer == nullptr) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto start = reinterpret_cast<std::uintptr_t>(*bank.buffer);
  const std::uintptr_t used = *bank.used;
  // Testing length <= used first keeps the subtraction from wrapping: with used 100 and length 40,
  // offset 60 passes and 61 fails.
  return at >= start && length <= used && at - start <= used - length;
}

std::uint8_t* ObjectRecordOfKind(int n, int k, std::size_t minimum) {
  if (n < 0 || n >= OBJECT_NUMBER_LIMIT || k < 0 || k > ObjectIndex.highestKind[n]) return nullptr;
  const auto* slots = static_cast<const std::uint32_t*>(PointerFrom32(ObjectIndex.slots[n]));
  if (slots == nullptr) return nullptr;
  auto* record = static_cast<std::uint8_t*>(PointerFrom32(slots[k]));
  // Callers walk the record by its length: it must end inside the world.
  if (record == nullptr || ReadU16LE(record + 2) < minimum || !WorldRecordIsWhole(record)) return nullptr;
  return record;
}

std::uint8_t* ObjectHead(int n) { return ObjectRecordOfKind(n, SLOT_OBJECT, OBJECT_RECORD_SIZE); }

bool InWorldBank(const void* p, std::size_t length) { return InBank(p, length, WorldBankFields); }

std::uint8_t* FirstChildOf(const std::uint8_t* o) { return Linked(o, OBJECT_CHILD); }
std::uint8_t* NextSiblingOf(const std::uint8_t* o) { return Linked(o, OBJECT_SIBLING); }

// Unlike the other links, this one is an absolute 32-bit address.
std::uint8_t* ParentOf(const std::uint8_t* o) {
  auto* parent = static_cast<std::uint8_t*>(PointerFrom32(ReadU32LE(o + OBJECT_PARENT)));
  return InWorldBank(parent, OBJECT_RECORD_SIZE) ? parent : nullptr;
}

std::uint16_t ObjectNumberOf(const std::uint8_t* o) { return ReadU16LE(o + OBJECT_NUMBER); }

