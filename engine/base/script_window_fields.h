// The layout of the record through which scripts and libraries tell the
// frame that the script output or error window has something to show. The
// script language owns the record; the engine's commands clear and close
// through the same fields.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ScriptWindowFields {
  std::uint32_t setUp;          // 1 once the record is set up
  std::uint32_t engineWord;     // cleared by an engine command
  std::uint32_t errorPending;   // low byte; a library sets it
  std::uint32_t errorShown;     // low byte
  std::uint32_t outputPending;  // low byte; `print` and `printstr` set it
  std::uint32_t outputShown;    // low byte
  std::uint32_t errorText;      // 32-bit address of the error text
  std::uint16_t failedObject;   // 0xFFFF none
};
#pragma pack(pop)
static_assert(sizeof(ScriptWindowFields) == 30 && offsetof(ScriptWindowFields, outputPending) == 16);
