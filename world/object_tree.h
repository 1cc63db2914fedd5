// Bounded access to the object tree: an object's records by kind, and the
// links between ObjectRecords, each followed only when it lands inside the
// world bank.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/bank_fields.h"

// True when [p, p + length) lies inside the used bytes of `bank`.
bool InBank(const void* p, std::size_t length, const BankFields& bank);

// The longest parent chain followed; a chain that loops ends here.
constexpr int OBJECT_CHAIN_LIMIT = 1024;

// Object n's record of kind k when it exists and its length word covers at
// least `minimum` bytes, else null.
std::uint8_t* ObjectRecordOfKind(int n, int k, std::size_t minimum);
// Object n's ObjectRecord, or null.
std::uint8_t* ObjectHead(int n);
// True when [p, p + length) lies inside the used bytes of the world bank.
bool InWorldBank(const void* p, std::size_t length);
// The ObjectRecords linked from `o`, or null (none, or a link that leaves
// the world bank).
std::uint8_t* FirstChildOf(const std::uint8_t* o);
std::uint8_t* NextSiblingOf(const std::uint8_t* o);
std::uint8_t* ParentOf(const std::uint8_t* o);
std::uint16_t ObjectNumberOf(const std::uint8_t* o);

