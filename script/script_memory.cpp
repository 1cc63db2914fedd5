// The extents scripts may reach, and the checks every reference goes through.
//
// The check runs for every element a script reads or writes, so the usual
// case (a variable of a world script, in the world's records) is one range
// test on two words of the set-up world; the registry of engine variables is
// searched by halving, and the few handed blocks one by one. Nothing takes a
// lock: the machine runs on the user-interface thread only.
#include "script/script_memory.h"

#include <algorithm>

#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "script/procedure_lookup.h"
#include "script/script_machine.h"
#include "world/instantiate.h"
#include "world/part_banks.h"
#include "world/part_format.h"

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
  if (const ScriptEngineVariable* v = RegisteredVariable(a))
    return fits(ScriptExtent{static_cast<std::uint8_t*>(const_cast<void*>(v->address)), v->size, v->writable});
  for (const ScriptExtent& e : handed_blocks)
    if (fits(e)) return true;
  return fits(BankExtent(ShapeBank, true)) || fits(BankExtent(ConfigurationBank, false)) ||
         fits(BankExtent(PreferencesBank, false)) || fits(NameListExtent(WorldBank)) ||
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
    *out = world;
    return true;
  }
  return FindOtherExtent(a, access, out);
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
    if (access == SCRIPT_ACCESS_WRITE) NoteScriptWrite(a, length);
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
