/*
 * Walks an InitBlock's entries, each an index byte and raw data, and checks each against its
 * variable's storage and the block's end before copying it.
 */
#include "script/script_variables.h"

#include <cstring>

#include "script/byte_code.h"

bool ApplyInitBlock(std::uint8_t* init, std::uint8_t* locals, bool copy) {
  std::int16_t length = GetInstructionLength(init);
  if (length < 5) return false;
  std::uint8_t* end = init + length;
  // Set before the entries are read, so a block that fails midway still counts as done.
  if (copy) init[1] = 1;
  VariableBlock block = VariablesAt(locals);
  int entries = init[4];
  std::uint8_t* p = init + 5;
  for (int e = 0; e < entries; ++e) {
    std::uint8_t* data;
    std::size_t bytes;
    if (p >= end || !VariableStorage(block, static_cast<std::int8_t>(p[0]), &data, &bytes))
      return false;
    ++p;
    if (bytes > static_cast<std::size_t>(end - p)) return false;
    if (copy) std::memmove(data, p, bytes);
    p += bytes;
  }
  return true;
}
