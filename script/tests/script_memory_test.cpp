// What a script may reach: forged references, engine variables with their
// exact sizes, handed blocks, read-only parts, code that runs off its block.
#include <cstring>
#include <string>

#include "engine/command_dispatch.h"
#include "engine/object_scripts.h"
#include "engine/driver_open.h"
#include "platform/low_arena.h"
#include "platform/tick.h"
#include "script/builtin_engine_links.h"
#include "script/script_shared_state.h"
#include "script/script_window_record.h"
#include "script/tests/builtins_test_support.h"
#include "world/part_banks.h"

namespace {

constexpr std::uint8_t ASSIGN = 0x42, READ = 0x71, INDEX = 0x6F, WRITE = 0x7B, SETTYPE = 0x7F, COUNTER = 0x8D;
constexpr std::uint16_t PRINTSTR = 0x97, STRCPY = 0x2A3;
constexpr std::uint16_t LONG_REF = 0x63, CHAR_REF = 0x60, TEXT = 0x40;

class ScriptMemory : public BuiltinTest {
 protected:
  // Byte code that makes `address` a writable long reference with `settype`
  // and stores 0x41414141 through it.
  static Asm ForgedStore(std::uint32_t address) {
    Asm code;
    code.Int(static_cast<std::int32_t>(address)).Int(LONG_REF).Op(SETTYPE);
    code.Int(0x41414141).Op(ASSIGN).Op(OP_END);
    return code;
  }
  static Asm ForgedRead(std::uint32_t address, std::uint16_t type = LONG_REF) {
    Asm code;
    code.Int(static_cast<std::int32_t>(address)).Int(type).Op(SETTYPE).Op(READ).Op(OP_END);
    return code;
  }
};

// The program's hook and dispatch tables, the machine's registers and the
// object index: a store through a made-up reference never reaches them.
TEST_F(ScriptMemory, ForgedReferencesIntoTheProgramAreRefused) {
  struct Target {
    const char* what;
    void* address;
    std::size_t size;
  } targets[] = {
      {"object script calls", &ObjectScriptCalls, sizeof ObjectScriptCalls},
      {"user commands", &UserCommands, sizeof UserCommands},
      {"command table", CommandTable, sizeof CommandTable},
      {"handler table", ScriptHandlerTable.data(), sizeof ScriptHandlerTable},
      {"library functions", LibraryFunctionTable.data(), sizeof LibraryFunctionTable},
      {"object index", &ObjectIndex, 64},
      {"print ring", &PrintRing, sizeof PrintRing},
      {"the set-up world's bounds", &InstantiatedWorld, sizeof InstantiatedWorld},
  };
  for (const Target& t : targets) {
    std::vector<std::uint8_t> before(static_cast<std::uint8_t*>(t.address),
                                     static_cast<std::uint8_t*>(t.address) + t.size);
    std::uint32_t address = 0;
    ASSERT_TRUE(TryAddress32(t.address, &address)) << t.what;
    EXPECT_EQ(Run(ForgedStore(address)), SCRIPT_NOT_ADDRESS) << t.what;
    EXPECT_EQ(Run(ForgedRead(address)), SCRIPT_NOT_ADDRESS) << t.what;
    EXPECT_EQ(std::memcmp(before.data(), t.address, t.size), 0) << t.what;
  }
  for (std::uint32_t address : {0x10u, 0x1000u, 0xFFFFFFF0u})
    EXPECT_EQ(Run(ForgedStore(address)), SCRIPT_NOT_ADDRESS) << std::hex << address;
}

TEST_F(ScriptMemory, TheWorldsRecordsAreReachableToTheirEnd) {
  std::uint8_t* data = Place({0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(Run(ForgedRead(Address32(data))), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 0x12345678u);
  std::uint8_t* last = InstantiatedWorld.records + InstantiatedWorld.length;
  ScriptMachine.status = SCRIPT_RUNNING;
  EXPECT_EQ(ScriptReferenceTarget(Address32(last - 4), 4), last - 4);
  EXPECT_EQ(ScriptReferenceTarget(Address32(last - 2), 4), nullptr);
  EXPECT_EQ(ScriptMachine.status, SCRIPT_NOT_ADDRESS);
}

TEST_F(ScriptMemory, BlocksAreReachableOnlyWhileHandedToScripts) {
  std::uint8_t* block = PlaceOutside({1, 2, 3, 4, 5, 6, 7, 8});
  const std::uint32_t address = Address32(block);
  EXPECT_EQ(Run(ForgedRead(address)), SCRIPT_NOT_ADDRESS);
  ASSERT_TRUE(HandScriptBlock(block, 8, /*writable=*/false));
  EXPECT_EQ(Run(ForgedRead(address)), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 0x04030201u);
  EXPECT_EQ(Run(ForgedRead(address + 6)), SCRIPT_NOT_ADDRESS);  // runs past its end
  EXPECT_EQ(Run(ForgedStore(address)), SCRIPT_NOT_ADDRESS);     // read-only
  ASSERT_TRUE(HandScriptBlock(block, 8, /*writable=*/true));
  EXPECT_EQ(Run(ForgedStore(address)), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU32LE(block), 0x41414141u);
  WithdrawScriptBlock(block);
  EXPECT_EQ(Run(ForgedRead(address)), SCRIPT_NOT_ADDRESS);
}

// Every registered engine variable is reachable over exactly its size, and
// only writable where the registry says so.
TEST_F(ScriptMemory, EngineVariablesAreReachableOverTheirExactSize) {
  for (int i = 0; i < SCRIPT_ENGINE_VARIABLE_COUNT; ++i) {
    const ScriptEngineVariable& v = ScriptEngineVariables[i];
    const std::uint32_t start = Address32(v.address);
    SCOPED_TRACE(i);
    ScriptMachine.status = SCRIPT_RUNNING;
    EXPECT_NE(ScriptReferenceTarget(start, v.size, SCRIPT_ACCESS_READ), nullptr);
    EXPECT_EQ(ScriptReferenceTarget(start, v.size, SCRIPT_ACCESS_WRITE) != nullptr, v.writable);
    ScriptMachine.status = SCRIPT_RUNNING;
    EXPECT_EQ(ScriptReferenceTarget(start, v.size + 1, SCRIPT_ACCESS_READ), nullptr);
    EXPECT_EQ(ScriptMemoryRoom(start + v.size - 1), 1u);
  }
  // `counter` hands out a counter and indexing moves along them; a long that
  // runs over the last one's end is refused. (The linker may place another
  // writable variable right behind the counters; a store that starts there is
  // that variable's, so only a straddling one is sure to be refused.)
  const std::int32_t last = GlobalCounters[63];
  Asm code;
  code.Int(62).Op(COUNTER).Int(1).Op(INDEX).Int(7).Op(ASSIGN).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(GlobalCounters[63], 7);
  EXPECT_EQ(Run(ForgedStore(Address32(&GlobalCounters[63]) + 2)), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(GlobalCounters[63], 7);
  GlobalCounters[63] = last;
  // A read-only variable made writable by `write` is still not written.
  const std::uint8_t settings = ProportionalSelector;
  Asm write;
  write.Int(static_cast<std::int32_t>(Address32(&ProportionalSelector))).Int(TEXT).Op(SETTYPE);
  write.Op(WRITE).Int(9).Op(ASSIGN).Op(OP_END);
  EXPECT_EQ(Run(write), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(ProportionalSelector, settings);
}

// A one-byte engine variable is a text of at most one byte: printing it reads
// no further, copying into it writes no further.
TEST_F(ScriptMemory, TextsInAOneByteVariableStayInIt) {
  const WorldDefaultsRecord saved = WorldDefaults;
  std::memset(&WorldDefaults, 'B', sizeof WorldDefaults);
  SkyColour = 'A';
  std::memset(&PrintRing, 0, sizeof PrintRing);
  EXPECT_EQ(Apply(PRINTSTR, {R(TEXT, &SkyColour)}), SCRIPT_RUNNING);
  EXPECT_EQ(std::string(PrintRing.shown[PRINT_RING_LINES - 1]).substr(0, 2), "A ");

  WorldDefaultsRecord before = WorldDefaults;
  std::uint8_t* text = Place(std::vector<std::uint8_t>(200, 'x'));
  text[199] = 0;
  EXPECT_EQ(Apply(STRCPY, {R(CHAR_REF, &SkyColour), R(TEXT, text)}), SCRIPT_RUNNING);
  EXPECT_EQ(SkyColour, 0);  // the terminator alone fits
  before.skyColour = 0;
  EXPECT_EQ(std::memcmp(&before, &WorldDefaults, sizeof before), 0);
  WorldDefaults = saved;
}

TEST_F(ScriptMemory, ConfigurationPartsAreReadOnly) {
  PartBank saved = ConfigurationBank;
  std::vector<std::uint8_t> bank(512, 0x11);
  std::uint8_t* buffer = PlaceOutside(bank);
  ConfigurationBank.buffer = buffer;
  ConfigurationBank.capacity = ConfigurationBank.used = 512;
  EXPECT_EQ(Run(ForgedRead(Address32(buffer + 300))), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 0x11111111u);
  EXPECT_EQ(Run(ForgedStore(Address32(buffer + 300))), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(Run(ForgedRead(Address32(buffer + 16))), SCRIPT_NOT_ADDRESS);  // the part header
  ConfigurationBank.buffer = saved.buffer;
  ConfigurationBank.capacity = saved.capacity;
  ConfigurationBank.used = saved.used;
}

// Code fetches stay inside the code's own block: a script that runs off its
// end, or an operand that would be read past it, ends the run.
TEST_F(ScriptMemory, CodeThatRunsOffItsBlockEndsTheRun) {
  std::uint8_t* block = PlaceOutside(std::vector<std::uint8_t>(64, 0));
  const std::size_t size = LowArenaBlockSize(block);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    block[i] = OP_ONE;
    block[i + 1] = OP_DROP;
  }
  EXPECT_EQ(RunScript(block), SCRIPT_INVALID_OPERATION);
  // An integer literal whose operand would lie past the block.
  block[size - 3] = OP_INT32;
  EXPECT_EQ(RunScript(block + size - 3), SCRIPT_INVALID_OPERATION);
  // The same at the end of the world's records.
  std::uint8_t* last = InstantiatedWorld.records + InstantiatedWorld.length - 2;
  last[0] = OP_ONE;
  last[1] = OP_INT32;
  EXPECT_EQ(RunScript(last), SCRIPT_INVALID_OPERATION);
}

// A resume block that sends the script outside its code, or brings back
// return words that point elsewhere, is refused.
TEST_F(ScriptMemory, ResumeStaysInsideTheCode) {
  std::uint8_t* outside = PlaceOutside(std::vector<std::uint8_t>(64, OP_END));
  Asm code;
  code.Resume(0, 0).Op(OP_END);
  std::uint8_t* script = Place(code);
  WriteU32LE(script + 1, static_cast<std::uint32_t>(outside - (script + 1)));
  EXPECT_EQ(RunScript(script), SCRIPT_INVALID_OPERATION);

  // Three saved return words (a procedure frame) whose return address lies
  // outside the world; the saved place is the `end` after the block.
  Asm frame;
  frame.Resume(0, 3).Op(OP_END);
  std::uint8_t* framed = Place(frame);
  WriteU32LE(framed + 1, static_cast<std::uint32_t>(RESUME_HEAD_SIZE - 1 + 3 * RESUME_RETURN_SIZE));
  std::uint8_t* words = framed + RESUME_HEAD_SIZE;
  WriteU32LE(words, 0);
  WriteU32LE(words + 4, 0);
  WriteU32LE(words + 8, Address32(outside));
  EXPECT_EQ(RunScript(framed), SCRIPT_NO_FRAME);
}

}  // namespace

namespace {

class LongWait : public ScriptTest {};

// A `wait` of many minutes ends at once when both Shift keys are held, as a
// runaway loop does.
TEST_F(LongWait, EndsWhenBothShiftKeysAreHeld) {
  SetKeyDown(KEY_LEFT_SHIFT, true);
  SetKeyDown(KEY_RIGHT_SHIFT, true);
  Asm code;
  code.Int(600000).Op(0xCC).Op(OP_END);
  const std::uint32_t start = TickCount();
  EXPECT_EQ(Run(code), SCRIPT_ABORTED);
  EXPECT_LT(TickCount() - start, 1000u);
}

}  // namespace
