// Addresses that a world's scripts may have stored where the viewer reads
// them later: a label's text (`sptext`), a text gauge's watched value
// (`instr`).
//
// A script stores any number there: `settype` makes any integer a text, and
// a stepped reference rewrites the four bytes as a plain number. What it
// stored may also have gone since (a part replaced, a block freed, the world
// edited). So the store is taken as it is, and whoever follows such an
// address asks here first, every time: it is followed only into memory the
// world's scripts may read now (their world's records, its message texts,
// the parts and names the built-ins hand out), never into the rest of the
// viewer.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes scripts may read from `address` to the end of the memory that
// holds it; 0 when it lies in none. The script machine's lookup, joined by
// the program's assembly; until then nothing is followed.
extern std::size_t (*ScriptReadableRoom)(std::uint32_t address);

// The text at `address` when it lies, with its terminating NUL, inside memory
// scripts may read; null otherwise (address 0 included).
const char* TextScriptsMayRead(std::uint32_t address);
