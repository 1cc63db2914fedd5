// What a script may reach through a reference.
//
// A reference is a 32-bit address that byte code can make up at will
// (`settype`, arithmetic on references, a word read from a variable), so the
// machine follows one only when it lies inside an extent that scripts own:
//
//   - the world's records (the record list of the set-up world, which holds
//     every object's scripts, their variables and the attribute records the
//     built-ins hand out) and the loaded shapes, of which scripts write only
//     the facets' attribute bytes;
//   - the code block of the running script when it lies outside the world (a
//     user-command script in the configuration, byte code a library runs);
//   - the configuration and preferences parts, read-only (viewpoints and their
//     gauges), the world's message part, read-only (the texts `message` hands
//     out), and the name lists of the world, sound and sprite parts,
//     read-only (the texts the name built-ins hand out);
//   - blocks handed to scripts while they are live (HandScriptBlock);
//   - the engine variables that built-ins hand out, each with its exact size
//     and whether scripts may write it (script_engine_variables.cpp).
//
// Every read, write and text copy is bounded by the extent it starts in; a
// reference outside all of them, or a write into a read-only one, sets
// SCRIPT_NOT_ADDRESS. Function pointers and the tables that hold them are
// never inside an extent, so no script can redirect the program. Inside the
// world's records the words that give the records their shape (heads, end
// words, an object's links and counts, world/world_layout.h) are read-only:
// the writable extents of the world stop short of them.
#pragma once

#include <cstddef>
#include <cstdint>

enum ScriptAccess : std::uint8_t {
  SCRIPT_ACCESS_READ = 0,
  SCRIPT_ACCESS_WRITE = 1,
};

struct ScriptExtent {
  std::uint8_t* start = nullptr;
  std::size_t size = 0;
  bool writable = false;
};

// The element a script reference addresses, checked before any built-in reads
// or writes through it: [address, address + length) must lie inside one
// extent, a writable one for SCRIPT_ACCESS_WRITE. Anything else sets
// SCRIPT_NOT_ADDRESS and gives null. Address 0 (a null reference) gives null
// without an error: callers apply their null rule first.
std::uint8_t* ScriptReferenceTarget(std::uint32_t address, std::size_t length,
                                    ScriptAccess access = SCRIPT_ACCESS_WRITE);

// The extent that holds `address` for the access, without setting the status;
// false when there is none. A writable extent of the world starts at
// `address` and ends before the next word of the world's structure.
bool FindScriptExtent(std::uint32_t address, ScriptAccess access, ScriptExtent* out);

// Bytes a script may touch from `address` to the end of its extent; 0 when the
// address lies in none. The status is left as it was.
std::size_t ScriptMemoryRoom(std::uint32_t address, ScriptAccess access = SCRIPT_ACCESS_READ);
// The same for reading: what the viewer's readers of a text a world stored
// (a label's, a text gauge's) are joined to (world/script_reach.h).
std::size_t ScriptReadRoom(std::uint32_t address);

// Copies at most `limit` characters of the script text at `address` into `out`
// (which takes limit + 1 bytes, terminated). The text ends at its NUL or at the
// end of its extent. False, with SCRIPT_NOT_ADDRESS, when the address lies in
// no extent.
bool CopyScriptText(std::uint32_t address, char* out, int limit);

// A live block that scripts may use until it is withdrawn (a buffer a built-in
// hands out). Blocks are few; a full table refuses with false.
bool HandScriptBlock(void* block, std::size_t size, bool writable);
void WithdrawScriptBlock(void* block);
// Withdraws every handed block (world set-up).
void WithdrawScriptBlocks();

// An engine variable that built-ins hand out as a reference.
struct ScriptEngineVariable {
  const void* address;
  std::uint32_t size;
  bool writable;
  // The storage one reference to it owns: the whole variable, or one cell of
  // an array of values that stand apart (a flag, a counter).
  std::uint32_t cell;
};
// The registry, sorted by address at start-up.
extern ScriptEngineVariable ScriptEngineVariables[];
extern const int SCRIPT_ENGINE_VARIABLE_COUNT;
void SortScriptEngineVariables();

// ---- Code -----------------------------------------------------------------

// The extent of code the bytes [p, p + length) lie in: the world's records, or
// the running script's own code block. False when they lie in neither.
bool FindCodeExtent(const void* p, std::size_t length, ScriptExtent* out);

// The running script's own code block when it lies outside the world: set by
// RunScript from the block that holds the code (a live arena block), or given
// by the caller (a user-command script's configuration record). Cleared with
// a null start.
void SetScriptCodeBlock(ScriptExtent block);
// The block itself, read by the fetch check of every instruction.
extern ScriptExtent ScriptCodeBlock;

// The storage a buffer or text that a built-in fills (or reads whole) may use,
// from `address` to the end of what holds it: the variable of the running
// section or of a procedure's caller (a char array passed as an argument),
// the variable, `alloc` block or text literal of any world script (another
// object's `gvar` array), the record body, one cell of an engine array (a
// `marker` flag), else the rest of the extent. Never more than the extent
// has for the access; 0 when the address lies in none.
std::size_t ScriptBufferRoom(std::uint32_t address, ScriptAccess access = SCRIPT_ACCESS_WRITE);

// ---- Libraries --------------------------------------------------------------

// PopScriptString as libraries get it: a text whose address lies outside
// every extent scripts may use for the request (read, or write for a writable
// one), or that does not end inside its storage, comes back as the null text
// with SCRIPT_NOT_ADDRESS; a library then never follows a forged address.
std::uint32_t PopCheckedScriptString(std::int16_t request);
