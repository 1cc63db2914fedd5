// Variable blocks inside byte code: the DefvarBlock that declares a section's
// variables and holds their storage, and the InitBlock with their initial
// values. Every access is bounded by the blocks' own lengths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/byte_code.h"

// A DefvarBlock seen from the locals pointer (the block + 4).
struct VariableBlock {
  std::uint8_t* locals;
  int count;
  std::uint8_t* end;  // one past the block's storage
};
// Both are inline: the script machine asks them on every variable access.
inline VariableBlock VariablesAt(std::uint8_t* locals) {
  std::uint8_t* block = locals - 4;
  int length = ReadI16LE(block + 2);
  return VariableBlock{locals, block[1], locals + (length > 0 ? length : 0)};
}

// Variable i's storage (after the count word for an array) and its size in
// bytes; false when i is out of range or the storage lies outside the block.
inline bool VariableStorage(const VariableBlock& block, int i, std::uint8_t** data, std::size_t* bytes) {
  if (i < 0 || i >= block.count) return false;
  const std::uint8_t* descriptor = block.locals + VAR_DESCRIPTOR_SIZE * i;
  if (descriptor + VAR_DESCRIPTOR_SIZE > block.end) return false;
  std::uint8_t type = descriptor[0];
  int offset = ReadI16LE(descriptor + 1);
  if (offset < 0) return false;
  std::uint8_t* storage = block.locals + offset;
  std::size_t size = static_cast<std::size_t>(ScriptElementSize(type & 0x87));
  if (!(type & VAR_SCALAR)) {
    if (storage + 2 > block.end) return false;
    size *= ReadU16LE(storage);
    storage += 2;
  }
  if (storage > block.end || size > static_cast<std::size_t>(block.end - storage)) return false;
  *data = storage;
  *bytes = size;
  return true;
}

// Copies an InitBlock's initial values into the variables of `locals` and sets
// its done flag. False (nothing more copied) when an entry names a variable
// that does not exist or runs past the block. With `copy` false nothing is
// written: the result only says whether every entry fits (a world's check).
bool ApplyInitBlock(std::uint8_t* init, std::uint8_t* locals, bool copy = true);
