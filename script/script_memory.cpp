// The extents scripts may reach, and the checks every reference goes through.
//
// The check runs for every element a script reads or writes, so the usual
// case (a variable of a world script, in the world's records) is one range
// test on two words of the set-up world; the registry of engine variables is
// searched by halving, and the few handed blocks one by one. Nothing takes a
// lock: the machine runs on the user-interface thread only.
#include "script/script_memory.h"

#include <algorithm>
#include <cstring>

#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "script/procedure_lookup.h"
#include "script/script_machine.h"
#include "script/script_variables.h"
#include "world/instantiate.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/world_layout.h"

namespace {

constexpr int kHandedBlocks = 16;
ScriptExtent handed_blocks[kHandedBlocks];

// True when [a, a + length) lies inside [start, start + size).
inline bool Within(std::uintptr_t a, std::size_t length, const std::uint8_t* start, std::size_t size) {
  std::uintptr_t offset = a - reinterpret_cast<std::uintptr_t>(start);
  return start != nullptr && offset < size && length <= size - offset;
}

inline ScriptExtent WorldExtent() {
  const RecordBytes& w = InstantiatedWorld;
  return ScriptExtent{w.records, w.length, true};
}

// A part bank's records (after its header), up to its used end.
ScriptExtent BankExtent(const PartBank& bank, bool writable) {
  if (bank.buffer == nullptr || bank.used <= PART_HEADER_SIZE) return {};
  return ScriptExtent{bank.buffer + PART_HEADER_SIZE, bank.used - PART_HEADER_SIZE, writable};
}

// The name list of a part bank (names that the name built-ins hand out),
// read-only.
ScriptExtent NameListExtent(const PartBank& bank) {
  if (bank.buffer == nullptr) return {};
  const NameListBounds names = LocateNameList(bank.buffer, static_cast<std::int32_t>(bank.used));
  if (names.list == nullptr || names.end <= names.list) return {};
  return ScriptExtent{const_cast<std::uint8_t*>(names.list), static_cast<std::size_t>(names.end - names.list), false};
}

// The registered variable that holds address a, or null.
const ScriptEngineVariable* RegisteredVariable(std::uintptr_t a) {
  const ScriptEngineVariable* first = ScriptEngineVariables;
  const ScriptEngineVariable* last = ScriptEngineVariables + SCRIPT_ENGINE_VARIABLE_COUNT;
  // The first variable that starts after a; the one before it may hold a.
  const ScriptEngineVariable* it = std::upper_bound(
      first, last, a, [](std::uintptr_t x, const ScriptEngineVariable& v) {
        return x < reinterpret_cast<std::uintptr_t>(v.address);
      });
  if (it == first) return nullptr;
  --it;
  auto start = reinterpret_cast<std::uintptr_t>(it->address);
  return a - start < it->size ? it : nullptr;
}

// Every extent but the world's, which the callers test first.
bool FindOtherExtent(std::uintptr_t a, ScriptAccess access, ScriptExtent* out) {
  auto fits = [&](const ScriptExtent& e) {
    if (!Within(a, 1, e.start, e.size)) return false;
    if (access == SCRIPT_ACCESS_WRITE && !e.writable) return false;
    *out = e;
    return true;
  };
  if (fits(ScriptCodeBlock)) return true;
  // Of the shapes, a facet's attribute byte alone is written.
  if (access == SCRIPT_ACCESS_WRITE && ShapeAttributeByte(a)) {
    *out = ScriptExtent{reinterpret_cast<std::uint8_t*>(a), 1, true};
    return true;
  }
  if (const ScriptEngineVariable* v = RegisteredVariable(a))
    return fits(ScriptExtent{static_cast<std::uint8_t*>(const_cast<void*>(v->address)), v->size, v->writable});
  for (const ScriptExtent& e : handed_blocks)
    if (fits(e)) return true;
  return fits(BankExtent(ShapeBank, false)) || fits(BankExtent(ConfigurationBank, false)) ||
         fits(BankExtent(PreferencesBank, false)) || fits(BankExtent(MessageBank, false)) ||
         fits(NameListExtent(WorldBank)) ||
         fits(NameListExtent(SoundBank)) || fits(NameListExtent(SpriteBank));
}

}  // namespace

ScriptExtent ScriptCodeBlock;

void SortScriptEngineVariables() {
  std::sort(ScriptEngineVariables, ScriptEngineVariables + SCRIPT_ENGINE_VARIABLE_COUNT,
            [](const ScriptEngineVariable& a, const ScriptEngineVariable& b) {
              return reinterpret_cast<std::uintptr_t>(a.address) < reinterpret_cast<std::uintptr_t>(b.address);
            });
}

namespace {

bool FindExtent(std::uintptr_t a, ScriptAccess access, ScriptExtent* out) {
  ScriptExtent world = WorldExtent();
  if (Within(a, 1, world.start, world.size)) {
    if (access == SCRIPT_ACCESS_READ) {
      *out = world;
      return true;
    }
    // Written, the world is the stretch up to its next structure word.
    const std::size_t room = WorldWritableRoom(a);
    if (room == 0) return false;
    *out = ScriptExtent{reinterpret_cast<std::uint8_t*>(a), room, true};
    return true;
  }
  return FindOtherExtent(a, access, out);
}

// The variables of the section whose locals pointer is `locals`, cut to the
// script memory its block lies in; false when its head is not script memory.
bool SectionVariables(std::uint8_t* locals, VariableBlock* out) {
  std::uint32_t head;
  if (locals == nullptr || !TryAddress32(locals - 4, &head)) return false;
  ScriptExtent e;
  if (!FindExtent(head, SCRIPT_ACCESS_READ, &e)) return false;
  const std::size_t room = e.size - (static_cast<std::uintptr_t>(head) - reinterpret_cast<std::uintptr_t>(e.start));
  if (room < 4) return false;
  VariableBlock block = VariablesAt(locals);
  std::uint8_t* const limit = locals - 4 + room;
  if (block.end > limit) block.end = limit;
  *out = block;
  return true;
}

// The rest of the variable that holds `p` among the section's variables.
bool RoomInSection(std::uint8_t* locals, const std::uint8_t* p, std::size_t* room) {
  VariableBlock block;
  if (!SectionVariables(locals, &block)) return false;
  for (int i = 0; i < block.count; ++i) {
    std::uint8_t* data;
    std::size_t bytes;
    if (VariableStorage(block, i, &data, &bytes) && p >= data && p < data + bytes) {
      *room = static_cast<std::size_t>(data + bytes - p);
      return true;
    }
  }
  return false;
}

// The rest of the storage that holds `a` in the running script's own code
// block (a user command's record, a library's code), found by walking its
// instructions: its variables, `alloc` blocks and text literals.
std::size_t CodeBlockStorageRoom(std::uintptr_t a) {
  const ScriptExtent& code = ScriptCodeBlock;
  if (!Within(a, 1, code.start, code.size)) return 0;
  std::size_t room = 0;
  ForEachCodeStorage(code.start, code.start + code.size, [&](const std::uint8_t* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (a >= start && a - start < bytes) room = bytes - (a - start);
  });
  return room;
}

// The rest of the variable that holds `p` in the running section or in the
// section of a caller whose frame is on the return stack: a char array
// passed to a procedure lies in its caller's variables, wherever that code
// lies.
bool SectionVariableRoom(const std::uint8_t* p, std::size_t* room) {
  const ScriptMachineState& m = ScriptMachine;
  if (RoomInSection(m.localsPointer, p, room)) return true;
  const int depth = m.returnDepth < 0 ? 0 : std::min<int>(m.returnDepth, SCRIPT_RETURN_STACK_SIZE);
  for (int i = 0; i + 2 < depth;) {
    if (m.returnKinds[i] == RETURN_WORD_COUNTER) {
      ++i;
      continue;
    }
    // A frame: the caller's locals pointer, its frame base, its return.
    if (RoomInSection(static_cast<std::uint8_t*>(PointerFrom32(m.returnStack[i])), p, room)) return true;
    i += 3;
  }
  return false;
}

}  // namespace

// A writer given an extent may write anywhere from the address to its end.
bool FindScriptExtent(std::uint32_t address, ScriptAccess access, ScriptExtent* out) {
  if (address == 0) return false;
  auto a = static_cast<std::uintptr_t>(address);
  if (!FindExtent(a, access, out)) return false;
  if (access == SCRIPT_ACCESS_WRITE) NoteScriptWrite(a, out->size - (a - reinterpret_cast<std::uintptr_t>(out->start)));
  return true;
}

std::uint8_t* ScriptReferenceTarget(std::uint32_t address, std::size_t length, ScriptAccess access) {
  if (address == 0) return nullptr;
  auto a = static_cast<std::uintptr_t>(address);
  const RecordBytes& w = InstantiatedWorld;
  if (Within(a, length, w.records, w.length)) {
    if (access == SCRIPT_ACCESS_WRITE) {
      if (WorldStructureMeets(a, length)) {
        ScriptMachine.status = SCRIPT_NOT_ADDRESS;
        return nullptr;
      }
      NoteScriptWrite(a, length);
    }
    return static_cast<std::uint8_t*>(PointerFrom32(address));
  }
  ScriptExtent e;
  if (FindOtherExtent(a, access, &e) && Within(a, length, e.start, e.size)) {
    if (access == SCRIPT_ACCESS_WRITE) NoteScriptWrite(a, length);
    return static_cast<std::uint8_t*>(PointerFrom32(address));
  }
  ScriptMachine.status = SCRIPT_NOT_ADDRESS;
  return nullptr;
}

std::size_t ScriptMemoryRoom(std::uint32_t address, ScriptAccess access) {
  ScriptExtent e;
  if (!FindScriptExtent(address, access, &e)) return 0;
  return e.size - (static_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(e.start));
}

std::size_t ScriptReadRoom(std::uint32_t address) { return ScriptMemoryRoom(address, SCRIPT_ACCESS_READ); }

std::size_t ScriptBufferRoom(std::uint32_t address, ScriptAccess access) {
  std::size_t room = ScriptMemoryRoom(address, access);
  if (room == 0) return 0;
  const auto a = static_cast<std::uintptr_t>(address);
  std::size_t storage = 0;
  if (SectionVariableRoom(static_cast<const std::uint8_t*>(PointerFrom32(address)), &storage) ||
      (storage = WorldStorageRoom(a)) > 0 || (storage = CodeBlockStorageRoom(a)) > 0)
    return std::min(room, storage);
  if (const ScriptEngineVariable* v = RegisteredVariable(a)) {
    const std::size_t cell = v->cell == 0 ? v->size : v->cell;
    const std::size_t into = static_cast<std::size_t>(a - reinterpret_cast<std::uintptr_t>(v->address)) % cell;
    return std::min(room, cell - into);
  }
  return room;
}

std::uint32_t PopCheckedScriptString(std::int16_t request) {
  const std::uint32_t address = PopScriptString(request);
  if (address == 0) return 0;
  const bool write = request != SCRIPT_REQUEST_ANY && (request & SCRIPT_TYPE_WRITABLE) != 0;
  // A library reads the text up to its NUL: it must come inside the memory
  // the text starts in.
  const std::size_t room = ScriptMemoryRoom(address, SCRIPT_ACCESS_READ);
  if (room == 0 || (write && ScriptMemoryRoom(address, SCRIPT_ACCESS_WRITE) == 0) ||
      std::memchr(PointerFrom32(address), 0, room) == nullptr) {
    ScriptMachine.status = SCRIPT_NOT_ADDRESS;
    return 0;
  }
  return address;
}

bool CopyScriptText(std::uint32_t address, char* out, int limit) {
  std::size_t room = ScriptMemoryRoom(address, SCRIPT_ACCESS_READ);
  if (room == 0) {
    out[0] = '\0';
    ScriptMachine.status = SCRIPT_NOT_ADDRESS;
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(PointerFrom32(address));
  std::size_t n = 0;
  std::size_t most = limit > 0 ? std::min(room, static_cast<std::size_t>(limit)) : 0;
  for (; n < most && p[n] != 0; ++n) out[n] = static_cast<char>(p[n]);
  out[n] = '\0';
  return true;
}

bool HandScriptBlock(void* block, std::size_t size, bool writable) {
  if (block == nullptr || !IsLowAddress(block, size)) return false;
  for (ScriptExtent& e : handed_blocks) {
    if (e.start == nullptr || e.start == block) {
      e = ScriptExtent{static_cast<std::uint8_t*>(block), size, writable};
      return true;
    }
  }
  return false;
}

void WithdrawScriptBlock(void* block) {
  for (ScriptExtent& e : handed_blocks)
    if (block != nullptr && e.start == block) e = ScriptExtent{};
}

void WithdrawScriptBlocks() {
  for (ScriptExtent& e : handed_blocks) e = ScriptExtent{};
}

bool FindCodeExtent(const void* p, std::size_t length, ScriptExtent* out) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  ScriptExtent world = WorldExtent();
  if (Within(a, length, world.start, world.size)) {
    *out = world;
    return true;
  }
  if (Within(a, length, ScriptCodeBlock.start, ScriptCodeBlock.size)) {
    *out = ScriptCodeBlock;
    return true;
  }
  return false;
}

void SetScriptCodeBlock(ScriptExtent block) {
  if (block.start == nullptr || !IsLowAddress(block.start, block.size)) block = ScriptExtent{};
  ScriptCodeBlock = block;
}
