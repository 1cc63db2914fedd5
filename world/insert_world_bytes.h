// The one way the loaded world part is changed in place.
#pragma once

#include <cstdint>

#include "world/bank_fields.h"

// The world bank's buffer, capacity and used size (the part banks own them).
extern BankFields WorldBankFields;

// Replaces oldLength bytes at `at` (inside the world part) by newLength bytes
// from `source`, growing the bank when needed and moving every pointer into
// it; `limit` is the buffer's end as the caller knows it. Returns how far the
// buffer moved; success or failure is read from OutOfMemoryFlag.
std::int32_t InsertWorldBytes(std::uint8_t* at, std::int32_t newLength, std::int32_t oldLength,
                              std::uint8_t* limit, const std::uint8_t* source);
