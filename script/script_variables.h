// Variable blocks inside byte code: the DefvarBlock that declares a section's
// variables and holds their storage, and the InitBlock with their initial
// values. Every access is bounded by the blocks' own lengths.
#pragma once

#include <cstddef>
#include <cstdint>

// A DefvarBlock seen from the locals pointer (the block + 4).
struct VariableBlock {
  std::uint8_t* locals;
  int count;
  std::uint8_t* end;  // one past the block's storage
};
VariableBlock VariablesAt(std::uint8_t* locals);

// Variable i's storage (after the count word for an array) and its size in
// bytes; false when i is out of range or the storage lies outside the block.
bool VariableStorage(const VariableBlock& block, int i, std::uint8_t** data, std::size_t* bytes);

// Copies an InitBlock's initial values into the variables of `locals` and sets
// its done flag. False (nothing more copied) when an entry names a variable
// that does not exist or runs past the block. With `copy` false nothing is
// written: the result only says whether every entry fits (a world's check).
bool ApplyInitBlock(std::uint8_t* init, std::uint8_t* locals, bool copy = true);
