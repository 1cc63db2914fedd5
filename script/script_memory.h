// Reaching a script's texts and buffers. A reference is an address that byte
// code can make up, so built-ins never follow one themselves: every read,
// write and text copy goes through these, which keep it inside script memory
// (ScriptReferenceTarget, script_machine.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of script memory from `address` on; 0 when the address lies in none.
// The status is left as it was.
std::size_t ScriptMemoryRoom(std::uint32_t address);

// Copies at most `limit` characters of the script text at `address` into
// `out` (which takes limit + 1 bytes, terminated); false, with the status
// set, when the text leaves script memory.
bool CopyScriptText(std::uint32_t address, char* out, int limit);

// The storage a buffer reference may use: the rest of the running section's
// variable that holds it, else the rest of the script memory it lies in.
std::size_t ScriptBufferRoom(std::uint32_t address);
