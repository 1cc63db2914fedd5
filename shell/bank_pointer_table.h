// The viewer's table of every pointer it keeps into a part bank, with how
// each is renewed (bank_pointers.h). The assembly hands it over.
#pragma once

#include <cstddef>

#include "world/bank_pointers.h"

extern const BankPointerRow BANK_POINTER_TABLE[];
extern const std::size_t BANK_POINTER_ROWS;
