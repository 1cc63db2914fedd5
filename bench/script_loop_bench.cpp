// The script machine on a loop-heavy script, beside the same loop in the Lua
// 5.4 interpreter run as a separate process. Each iteration does integer
// arithmetic inside a procedure call, a comparison and a jump:
//
//   proc inc(x) { return x + 1; }
//   c = 0; do { c = inc(c); } until (c >= N);
//
// and a loop that reads and writes two declared variables through references
// (every element read and store passes the machine's reference check):
//
//   long a, b; do { a = a + 1; b = b + a; } until (a >= N);
//
// Both report iterations per second (items_per_second); Lua's time is what the
// Lua program measures itself (processor time), so its start-up does not count.
#include <benchmark/benchmark.h>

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

namespace {

constexpr std::int32_t kLoopCount = 2000000;

// The world's records: every script and record lies in one block, as set-up
// leaves the world bank, so the scripts' variables are script memory.
constexpr std::uint32_t kWorldBytes = 1u << 16;
std::uint8_t* world = nullptr;
std::uint32_t world_used = 0;

std::uint8_t* Place(const std::vector<std::uint8_t>& bytes) {
  if (world == nullptr) {
    world = static_cast<std::uint8_t*>(AllocateMemory(kWorldBytes));
    InstantiatedWorld = RecordBytes{world, kWorldBytes};
  }
  std::uint8_t* at = world + world_used;
  std::memcpy(at, bytes.data(), bytes.size());
  world_used += (static_cast<std::uint32_t>(bytes.size()) + 15) & ~15u;
  return at;
}

// The world: object 0 whose script record is the procedure table, entered in
// the object index as set-up enters it.
std::uint32_t* root_slots = nullptr;

// `dup` stands for a library keyword: the language itself has none, and the
// loop needs its counter twice.
void Dup() {
  ScriptMachineState& m = ScriptMachine;
  if (m.valueDepth < 1) {
    m.status = SCRIPT_STACK_UNDERFLOW;
    return;
  }
  PushScriptValue(m.valueTypes[m.valueDepth - 1], m.values[m.valueDepth - 1]);
}

std::uint8_t* SetUpScript(std::int32_t count) {
  // Procedure table: one procedure "inc" with one argument and one result.
  std::vector<std::uint8_t> table = {6, 0, 0, 0};
  std::vector<std::uint8_t> body = {OP_ONE, 0x30, OP_RETURN_VALUE};
  std::uint16_t length = static_cast<std::uint16_t>(PROC_HEADER_SIZE + body.size() - 3);
  table.insert(table.end(), {OP_PROC, static_cast<std::uint8_t>(length), 0,
                             'i', 'n', 'c', 0, 0, 0, 0, 0, 0x11});
  table.insert(table.end(), body.begin(), body.end());
  std::uint16_t record_length = static_cast<std::uint16_t>(table.size());
  std::memcpy(&table[2], &record_length, 2);
  root_slots = reinterpret_cast<std::uint32_t*>(Place(std::vector<std::uint8_t>(4 * (SLOT_SCRIPT + 1))));
  root_slots[SLOT_OBJECT] = Address32(Place(std::vector<std::uint8_t>(64)));
  root_slots[SLOT_SCRIPT] = Address32(Place(table));
  ObjectIndex.slots[0] = Address32(root_slots);
  ObjectIndex.highestKind[0] = SLOT_SCRIPT;

  KeywordRecord dup = {"dup", 0x400, 0x12, 0, 0, 0xFF, {0xFF}};
  int opcode = AddScriptKeyword(&dup, Dup);
  auto n = static_cast<std::uint8_t>(opcode - SCRIPT_LIBRARY_OPCODE_BASE);

  // As compiled: `until` jumps back to the byte after `do`.
  std::vector<std::uint8_t> code = {OP_ZERO, OP_DO};
  std::size_t top = code.size();
  code.insert(code.end(), {OP_CALL, 0, 0, 0x11, 0, 0, OP_LIBRARY, n, OP_INT32});
  std::uint32_t limit = static_cast<std::uint32_t>(count);
  code.insert(code.end(), {static_cast<std::uint8_t>(limit), static_cast<std::uint8_t>(limit >> 8),
                           static_cast<std::uint8_t>(limit >> 16),
                           static_cast<std::uint8_t>(limit >> 24)});
  code.insert(code.end(), {0x55, OP_UNTIL, 0, 0});
  auto back = static_cast<std::int16_t>(static_cast<long>(top) - static_cast<long>(code.size()));
  std::memcpy(&code[code.size() - 2], &back, 2);
  code.push_back(OP_END);
  return Place(code);
}

// Set up on first use: the shared main reserves the address space and the
// arena before any benchmark runs.
std::uint8_t* Script() {
  static std::uint8_t* script = SetUpScript(kLoopCount);
  return script;
}

constexpr std::uint8_t OP_VAR = 0x8E, OP_READ = 0x71, OP_ADD = 0x30, OP_AT_LEAST = 0x55;
constexpr std::uint8_t OP_ASSIGN_STATEMENT = 0x70;

std::uint8_t* SetUpVariableScript(std::int32_t count) {
  // long a at locals + 6, long b at locals + 10.
  std::vector<std::uint8_t> code = {OP_DEFVAR, 2, 14, 0, 0x63, 6, 0, 0x63, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  code.push_back(OP_DO);
  std::size_t top = code.size();
  // a = *a + 1
  code.insert(code.end(), {OP_ZERO, OP_VAR, OP_READ, OP_ONE, OP_ADD, OP_ZERO, OP_VAR, OP_ASSIGN_STATEMENT});
  // b = *b + *a
  code.insert(code.end(), {OP_ONE, OP_VAR, OP_READ, OP_ZERO, OP_VAR, OP_READ, OP_ADD, OP_ONE, OP_VAR,
                           OP_ASSIGN_STATEMENT});
  // until *a >= count
  code.insert(code.end(), {OP_ZERO, OP_VAR, OP_READ, OP_INT32});
  auto limit = static_cast<std::uint32_t>(count);
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(limit >> (8 * i)));
  code.insert(code.end(), {OP_AT_LEAST, OP_UNTIL, 0, 0});
  auto back = static_cast<std::int16_t>(static_cast<long>(top) - static_cast<long>(code.size()));
  std::memcpy(&code[code.size() - 2], &back, 2);
  code.push_back(OP_END);
  return Place(code);
}

std::uint8_t* VariableScript() {
  static std::uint8_t* script = SetUpVariableScript(kLoopCount);
  return script;
}

void BM_ScriptVariableLoop(benchmark::State& state) {
  std::uint8_t* script = VariableScript();
  for (auto _ : state) {
    std::memset(script + 10, 0, 8);
    std::int16_t status = RunScript(script);
    if (status != SCRIPT_STOPPED || ReadU32LE(script + 10) != static_cast<std::uint32_t>(kLoopCount)) {
      state.SkipWithError("variable loop failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLoopCount);
}
BENCHMARK(BM_ScriptVariableLoop)->Unit(benchmark::kMillisecond);

void RunOnce() {
  std::int16_t status = RunScript(Script());
  if (status != SCRIPT_STOPPED || ScriptMachine.values[0] != static_cast<std::uint32_t>(kLoopCount))
    std::fprintf(stderr, "script loop failed: status %d\n", status);
}

void BM_ScriptLoop(benchmark::State& state) {
  for (auto _ : state) {
    RunOnce();
    benchmark::DoNotOptimize(ScriptMachine.values[0]);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLoopCount);
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

const char* kLuaLoop =
    "local function inc(x) return x + 1 end "
    "local n = tonumber(arg[1]) "
    "local t0 = os.clock() "
    "local c = 0 "
    "repeat c = inc(c) until c >= n "
    "local t = os.clock() - t0 "
    "assert(c == n) "
    "io.write(string.format('%.9f', t))";

const char* kLuaVariableLoop =
    "local n = tonumber(arg[1]) "
    "local t0 = os.clock() "
    "local a, b = 0, 0 "
    "repeat a = a + 1; b = b + a until a >= n "
    "local t = os.clock() - t0 "
    "assert(a == n) "
    "io.write(string.format('%.9f', t))";

// Runs a Lua loop in its own process; the seconds it took, or a negative
// number when Lua is not there.
double RunLua(const char* program, std::int32_t count) {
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
  return std::strtod(buffer, nullptr);
}

void LuaLoop(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    double seconds = RunLua(program, kLoopCount);
    if (seconds <= 0) {
      state.SkipWithError("lua5.4 is not available");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLoopCount);
}
void BM_LuaLoop(benchmark::State& state) { LuaLoop(state, kLuaLoop); }
void BM_LuaVariableLoop(benchmark::State& state) { LuaLoop(state, kLuaVariableLoop); }
BENCHMARK(BM_LuaLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaVariableLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
