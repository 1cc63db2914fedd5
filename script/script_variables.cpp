#include "script/script_variables.h"

#include <cstring>

#include "script/byte_code.h"

VariableBlock VariablesAt(std::uint8_t* locals) {
  std::uint8_t* block = locals - 4;
  int length = ReadI16LE(block + 2);
  return VariableBlock{locals, block[1], locals + (length > 0 ? length : 0)};
}

bool VariableStorage(const VariableBlock& block, int i, std::uint8_t** data, std::size_t* bytes) {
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

bool ApplyInitBlock(std::uint8_t* init, std::uint8_t* locals, bool copy) {
  std::int16_t length = GetInstructionLength(init);
  if (length < 5) return false;
  std::uint8_t* end = init + length;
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
