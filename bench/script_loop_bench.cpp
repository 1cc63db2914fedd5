// The script machine on loop-heavy scripts, each beside the same program in
// the Lua 5.4 interpreter run as a separate process:
//
//   Call:      proc inc(x) { return x + 1; }  c = 0; do { c = inc(c); } until (c >= N);
//   Variables: long a, b, c;
//              do { a = a + 1; b = b + 3; if (b > c) c = c + 5; } until (a >= N);
//   Crowded:   the same, with 20,000 more live blocks in the arena
//   Nested:    three procedures, each calling the next, per iteration
//   Far:       a call of procedure number 150 of 151
//
// Every element read and store of the variable loops passes the machine's
// reference check; every call finds its procedure in the world's table.
// Each reports iterations per second (items_per_second); Lua's time is what
// the Lua program measures itself (processor time), so its start-up does not
// count. Both sides' final values are checked against the same result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/address_space.h"
#include "script/byte_code.h"
#include "script/keyword_table.h"
#include "script/script_machine.h"
#include "script/script_world.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/world_layout.h"

namespace {

constexpr std::int32_t kLoopCount = 2000000;

// The world's records: every script and record lies in one block, as set-up
// leaves the world bank, so the scripts' variables are script memory.
constexpr std::uint32_t kWorldBytes = 1u << 16;
std::uint8_t* world = nullptr;
// The first word stays 0: the bytes are no list of records with structure.
std::uint32_t world_used = 16;

std::uint8_t* Place(const std::vector<std::uint8_t>& bytes) {
  if (world == nullptr) {
    world = static_cast<std::uint8_t*>(AllocateMemory(kWorldBytes));
    std::memset(world, 0, world_used);
    InstantiatedWorld = RecordBytes{world, kWorldBytes};
    WorldLayoutChanged();
  }
  std::uint8_t* at = world + world_used;
  std::memcpy(at, bytes.data(), bytes.size());
  world_used += (static_cast<std::uint32_t>(bytes.size()) + 15) & ~15u;
  return at;
}

void Append(std::vector<std::uint8_t>& code, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) code.push_back(b);
}

void AppendU16(std::vector<std::uint8_t>& code, std::uint16_t v) {
  Append(code, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
}

void AppendInt32(std::vector<std::uint8_t>& code, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  Append(code, {OP_INT32, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
}

// A call of procedure `index` with one argument, as compiled.
void AppendCall(std::vector<std::uint8_t>& code, std::uint16_t index) {
  code.push_back(OP_CALL);
  AppendU16(code, index);
  Append(code, {0x11, 0, 0});
}

// `until (...)` back to `top`, then the script's end.
void CloseLoop(std::vector<std::uint8_t>& code, std::size_t top) {
  Append(code, {OP_UNTIL, 0, 0});
  auto back = static_cast<std::int16_t>(static_cast<long>(top) - static_cast<long>(code.size()));
  std::memcpy(&code[code.size() - 2], &back, 2);
  code.push_back(OP_END);
}

// The world's procedure table (object 0's script): procedure 0 and 3 to 150
// return x + 1; 1 calls 2, which calls 3.
constexpr std::uint16_t kInc = 0, kNestedTop = 1, kFar = 150;

void SetUpProcedures() {
  std::vector<std::uint8_t> table;
  Append(table, {6, 0, 0, 0});
  auto add = [&](const char* name, const std::vector<std::uint8_t>& body) {
    auto length = static_cast<std::uint16_t>(PROC_HEADER_SIZE + body.size() - 3);
    table.push_back(OP_PROC);
    AppendU16(table, length);
    char padded[8] = {};
    std::memcpy(padded, name, std::min(std::strlen(name), sizeof padded));
    table.insert(table.end(), padded, padded + 8);
    table.push_back(0x11);
    table.insert(table.end(), body.begin(), body.end());
  };
  const std::vector<std::uint8_t> inc = {OP_ONE, OP_ADD, OP_RETURN_VALUE};
  add("inc", inc);
  for (std::uint16_t callee : {std::uint16_t{2}, std::uint16_t{3}}) {
    std::vector<std::uint8_t> body;
    AppendCall(body, callee);
    body.push_back(OP_RETURN_VALUE);
    add(callee == 2 ? "f1" : "f2", body);
  }
  for (int n = 3; n <= kFar; ++n) add(("p" + std::to_string(n)).c_str(), inc);
  auto record_length = static_cast<std::uint16_t>(table.size());
  std::memcpy(&table[2], &record_length, 2);
  auto* root_slots = reinterpret_cast<std::uint32_t*>(Place(std::vector<std::uint8_t>(4 * (SLOT_SCRIPT + 1))));
  root_slots[SLOT_OBJECT] = Address32(Place(std::vector<std::uint8_t>(64)));
  root_slots[SLOT_SCRIPT] = Address32(Place(table));
  ObjectIndex.slots[0] = Address32(root_slots);
  ObjectIndex.highestKind[0] = SLOT_SCRIPT;
}

// `copytop` stands for a library keyword: the language itself has none, and
// the loop needs its counter twice.
void CopyTop() {
  ScriptMachineState& m = ScriptMachine;
  if (m.valueDepth < 1) {
    m.status = SCRIPT_STACK_UNDERFLOW;
    return;
  }
  PushScriptValue(m.valueTypes[m.valueDepth - 1], m.values[m.valueDepth - 1]);
}

std::uint8_t copy_top_opcode = 0;

// c = 0; do { c = procedure(c); } until (c >= count);  c stays on the stack.
std::uint8_t* CallLoop(std::uint16_t procedure, std::int32_t count) {
  std::vector<std::uint8_t> code;
  Append(code, {OP_ZERO, OP_DO});
  std::size_t top = code.size();
  AppendCall(code, procedure);
  Append(code, {OP_LIBRARY, copy_top_opcode});
  AppendInt32(code, count);
  code.push_back(OP_GREATER_OR_EQUAL);
  CloseLoop(code, top);
  return Place(code);
}

// long a, b, c at locals + 9, + 13 and + 17.
constexpr int kVariableOffset = 4 + 9;

void AppendRead(std::vector<std::uint8_t>& code, std::uint8_t variable) {
  Append(code, {static_cast<std::uint8_t>(OP_ZERO + variable), OP_VARIABLE, OP_READ_REFERENCE});
}

void AppendStore(std::vector<std::uint8_t>& code, std::uint8_t variable) {
  Append(code, {static_cast<std::uint8_t>(OP_ZERO + variable), OP_VARIABLE, OP_ASSIGN_STATEMENT});
}

std::uint8_t* VariableLoop(std::int32_t count) {
  std::vector<std::uint8_t> code;
  Append(code, {OP_DEFVAR, 3, 21, 0, 0x63, 9, 0, 0x63, 13, 0, 0x63, 17, 0});
  for (int i = 0; i < 12; ++i) code.push_back(0);
  code.push_back(OP_DO);
  std::size_t top = code.size();
  AppendRead(code, 0);  // a = a + 1;
  Append(code, {OP_ONE, OP_ADD});
  AppendStore(code, 0);
  AppendRead(code, 1);  // b = b + 3;
  Append(code, {OP_INT8, 3, OP_ADD});
  AppendStore(code, 1);
  AppendRead(code, 1);  // if (b > c)
  AppendRead(code, 2);
  Append(code, {OP_GREATER, OP_IF, 0, 0});
  std::size_t jump = code.size();
  AppendRead(code, 2);  //   c = c + 5;
  Append(code, {OP_INT8, 5, OP_ADD});
  AppendStore(code, 2);
  code.push_back(OP_ENDIF);
  auto skip = static_cast<std::int16_t>(code.size() - jump);
  std::memcpy(&code[jump - 2], &skip, 2);
  AppendRead(code, 0);  // until (a >= count)
  AppendInt32(code, count);
  code.push_back(OP_GREATER_OR_EQUAL);
  CloseLoop(code, top);
  return Place(code);
}

// What the variable loop leaves in c.
std::int32_t ExpectedC(std::int32_t count) {
  std::int32_t a = 0, b = 0, c = 0;
  do {
    a = a + 1;
    b = b + 3;
    if (b > c) c = c + 5;
  } while (!(a >= count));
  return c;
}

struct Scripts {
  std::uint8_t* call;
  std::uint8_t* nested;
  std::uint8_t* far;
  std::uint8_t* variables;
};

// Set up on first use: the shared main reserves the address space and the
// arena before any benchmark runs.
const Scripts& TheScripts() {
  static const Scripts scripts = [] {
    SetUpProcedures();
    KeywordRecord copy_top = {"copytop", 0x400, 0x12, 0, 0, 0xFF, {0xFF}};
    const int opcode = AddScriptKeyword(&copy_top, CopyTop);
    if (opcode < SCRIPT_LIBRARY_OPCODE_BASE) std::fprintf(stderr, "copytop was not registered: %d\n", opcode);
    copy_top_opcode = static_cast<std::uint8_t>(opcode - SCRIPT_LIBRARY_OPCODE_BASE);
    return Scripts{CallLoop(kInc, kLoopCount), CallLoop(kNestedTop, kLoopCount), CallLoop(kFar, kLoopCount),
                   VariableLoop(kLoopCount)};
  }();
  return scripts;
}

void RunCallLoop(benchmark::State& state, std::uint8_t* script) {
  for (auto _ : state) {
    std::int16_t status = RunScript(script);
    if (status != SCRIPT_STOPPED || ScriptMachine.values[0] != static_cast<std::uint32_t>(kLoopCount)) {
      state.SkipWithError("call loop failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLoopCount);
}

void BM_ScriptCall(benchmark::State& state) { RunCallLoop(state, TheScripts().call); }
void BM_ScriptNestedCalls(benchmark::State& state) { RunCallLoop(state, TheScripts().nested); }
void BM_ScriptFarCall(benchmark::State& state) { RunCallLoop(state, TheScripts().far); }

void RunVariableLoop(benchmark::State& state) {
  std::uint8_t* script = TheScripts().variables;
  const auto expected = static_cast<std::uint32_t>(ExpectedC(kLoopCount));
  for (auto _ : state) {
    std::memset(script + kVariableOffset, 0, 12);
    std::int16_t status = RunScript(script);
    if (status != SCRIPT_STOPPED || ReadU32LE(script + kVariableOffset) != static_cast<std::uint32_t>(kLoopCount) ||
        ReadU32LE(script + kVariableOffset + 8) != expected) {
      state.SkipWithError("variable loop failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLoopCount);
}

void BM_ScriptVariables(benchmark::State& state) { RunVariableLoop(state); }

// The same loop while the arena holds 20,000 more live blocks, as a large
// world leaves it: the reference check must not grow with them.
void BM_ScriptVariablesCrowded(benchmark::State& state) {
  std::vector<void*> blocks;
  blocks.reserve(20000);
  for (int i = 0; i < 20000; ++i) blocks.push_back(AllocateMemory(32 + (i % 7) * 16));
  RunVariableLoop(state);
  for (void* b : blocks) FreeMemory(b);
}

BENCHMARK(BM_ScriptCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptVariablesCrowded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptNestedCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFarCall)->Unit(benchmark::kMillisecond);

// ---- The same programs in Lua 5.4 -----------------------------------------
// Each prints its processor time and its result.

const char* kLuaCall =
    "local function inc(x) return x + 1 end "
    "local n = tonumber(arg[1]) "
    "local t0 = os.clock() "
    "local c = 0 "
    "repeat c = inc(c) until c >= n "
    "io.write(string.format('%.9f %d', os.clock() - t0, c))";

const char* kLuaVariables =
    "local n = tonumber(arg[1]) "
    "local t0 = os.clock() "
    "local a, b, c = 0, 0, 0 "
    "repeat a = a + 1; b = b + 3; if b > c then c = c + 5 end until a >= n "
    "io.write(string.format('%.9f %d', os.clock() - t0, c))";

const char* kLuaVariablesCrowded =
    "local keep = {} "
    "for i = 1, 20000 do keep[i] = {i} end "
    "local n = tonumber(arg[1]) "
    "local t0 = os.clock() "
    "local a, b, c = 0, 0, 0 "
    "repeat a = a + 1; b = b + 3; if b > c then c = c + 5 end until a >= n "
    "io.write(string.format('%.9f %d', os.clock() - t0, c + #keep - 20000))";

// The tail call Lua would make of `return f(x)` is avoided: ours is a real
// call and return at every level.
const char* kLuaNested =
    "local function f3(x) return x + 1 end "
    "local function f2(x) local y = f3(x) return y end "
    "local function f1(x) local y = f2(x) return y end "
    "local n = tonumber(arg[1]) "
    "local t0 = os.clock() "
    "local c = 0 "
    "repeat c = f1(c) until c >= n "
    "io.write(string.format('%.9f %d', os.clock() - t0, c))";

const char* kLuaFar =
    "local p = {} "
    "for i = 0, 150 do p[i] = function(x) return x + 1 end end "
    "local n = tonumber(arg[1]) "
    "local t0 = os.clock() "
    "local c = 0 "
    "repeat c = p[150](c) until c >= n "
    "io.write(string.format('%.9f %d', os.clock() - t0, c))";

// Runs a Lua program in its own process: the seconds it took, or a negative
// number when Lua is not there or its result was not `expected`.
double RunLua(const char* program, std::int32_t count, std::int64_t expected) {
  std::string path = "/tmp/script_loop_bench.lua";
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(program, f);
    std::fclose(f);
  } else {
    return -1;
  }
  std::string command = "lua5.4 " + path + " " + std::to_string(count) + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[64] = {};
  std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  int rc = pclose(pipe);
  if (rc != 0 || got == 0) return -1;
  char* rest = nullptr;
  double seconds = std::strtod(buffer, &rest);
  if (std::strtoll(rest, nullptr, 10) != expected) return -1;
  return seconds;
}

void LuaLoop(benchmark::State& state, const char* program, std::int64_t expected) {
  for (auto _ : state) {
    double seconds = RunLua(program, kLoopCount, expected);
    if (seconds <= 0) {
      state.SkipWithError("lua5.4 is not available or gave another result");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLoopCount);
}

void BM_LuaCall(benchmark::State& state) { LuaLoop(state, kLuaCall, kLoopCount); }
void BM_LuaVariables(benchmark::State& state) { LuaLoop(state, kLuaVariables, ExpectedC(kLoopCount)); }
void BM_LuaVariablesCrowded(benchmark::State& state) {
  LuaLoop(state, kLuaVariablesCrowded, ExpectedC(kLoopCount));
}
void BM_LuaNestedCalls(benchmark::State& state) { LuaLoop(state, kLuaNested, kLoopCount); }
void BM_LuaFarCall(benchmark::State& state) { LuaLoop(state, kLuaFar, kLoopCount); }
BENCHMARK(BM_LuaCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaVariables)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaVariablesCrowded)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaNestedCalls)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFarCall)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
