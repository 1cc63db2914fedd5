/*
 * Tests the built-ins that reach engine state: flags, counters, shared variables, settings, world
 * time, messages, declared variables, loop counts and commands. Many of them push a reference into
 * an engine global, so the tests compare its address or store through it and look at the global
 * itself. The fixture clears the shared arrays, supplies its own tick counter and puts replaced
 * hooks back, because this state outlives a single test. Loop counts are tested on a hand-filled
 * return stack and again in real byte code, and the command tests separate running a command at
 * once from queuing it.
 */
#include <cmath>
#include <cstring>

#include "engine/command_dispatch.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_ring.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/host/viewer_service_record.h"
#include "script/builtin_engine_links.h"
#include "script/script_shared_state.h"
#include "script/script_window_record.h"
#include "script/tests/builtins_test_support.h"

namespace {

// A single built-in that succeeds leaves the machine running; a whole script that reaches OP_END
// reports SCRIPT_STOPPED instead.
constexpr std::int16_t OK = SCRIPT_RUNNING;
constexpr std::uint16_t SET = 0x88, RESET = 0x89, CHANGE = 0x8A, FORCE = 0x8B, MARKER = 0x8C;
constexpr std::uint16_t COUNTER = 0x8D, VAR = 0x8E, INLOOP = 0x8F, OUTLOOP = 0x90, LOOPC = 0x91;
constexpr std::uint16_t SHARE = 0x92, FRMRATE = 0x93, DISOPTS = 0x94, GVAR = 0x96, BUFCLR = 0x98;
constexpr std::uint16_t DETAIL = 0x99, SKYCOL = 0x9A, GNDCOL = 0x9B, MESSAGE = 0x9C, VRTIME = 0x9D;
constexpr std::uint16_t OBEY = 0xEA, PROP = 0xEB, NOBEY = 0x143, TIMEWARP = 0x2BF;
constexpr std::uint16_t ASSIGN = 0x42, READ = 0x71, INC = 0x74, INDEX = 0x6F;

class SettingBuiltins : public BuiltinTest {
 protected:
  // World time is measured from the tick counter, so pointing it at tick_ lets a test set the time
  // exactly. The event ring is emptied so that pending events can be counted from 0.
  void SetUp() override {
    BuiltinTest::SetUp();
    std::memset(GlobalFlags, 0, sizeof GlobalFlags);
    std::memset(GlobalCounters, 0, sizeof GlobalCounters);
    std::memset(SharedVariables, 0, sizeof SharedVariables);
    std::memset(MessageTable, 0, sizeof MessageTable);
    saved_tick_ = TickCounterPointer;
    TickCounterPointer = &tick_;
    saved_pick_ = FrameCalls.pickObjectAt;
    saved_user_commands_ = UserCommands;
    EmptyEventRing();
  }
  // The hooks must go back because tests install lambdas in them, and the tick pointer because
  // tick_ dies with the fixture.
  void TearDown() override {
    TickCounterPointer = saved_tick_;
    FrameCalls.pickObjectAt = saved_pick_;
    UserCommands = saved_user_commands_;
    // 256 is normal speed, since elapsed ticks are multiplied by the factor and divided by 256.
    TimeWarpFactor.store(256);
    EmptyEventRing();
    BuiltinTest::TearDown();
  }
  // Follows a reference left on top by a built-in: its target pointer.
  template <typename T>
  T* Target() const {
    // The type word is not looked at, so the caller has to pick a T that matches the element.
    return static_cast<T*>(PointerFrom32(Top()));
  }

  TickVariable tick_{0};
  TickVariable* saved_tick_ = nullptr;
  std::uint16_t (*saved_pick_)(int, int) = nullptr;
  UserCommandServices saved_user_commands_{};
};

TEST_F(SettingBuiltins, FlagOperations) {
  // FORCE takes the value first and the flag number on top; with a bad number only the number is
  // popped, so the 9 stays behind. CHANGE is a logical switch, not a bit inversion: 5 becomes 0,
  // and 0 becomes 255.
  struct Case {
    std::uint16_t opcode;
    std::vector<Entry> args;
    std::uint8_t before;
    std::int16_t status;
    std::uint8_t after;
    std::vector<Entry> stack;
  } cases[] = {
      {SET, {I(7)}, 0, OK, 255, {}},
      {RESET, {I(7)}, 255, OK, 0, {}},
      {CHANGE, {I(7)}, 0, OK, 255, {}},
      {CHANGE, {I(7)}, 5, OK, 0, {}},
      {FORCE, {I(0x1FF), I(7)}, 0, OK, 255, {}},
      {FORCE, {X(2.0), I(7)}, 0, OK, 2, {}},
      {FORCE, {I(9), I(256)}, 0, SCRIPT_BAD_FLAG, 0, {I(9)}},
      {SET, {I(-1)}, 0, SCRIPT_BAD_FLAG, 0, {}},
      {SET, {I(256)}, 0, SCRIPT_BAD_FLAG, 0, {}},
      {MARKER, {I(300)}, 0, SCRIPT_BAD_FLAG, 0, {}},
  };
  for (const auto& c : cases) {
    // Preset for the bad numbers as well, where it must come through unchanged.
    GlobalFlags[7] = c.before;
    EXPECT_EQ(Apply(c.opcode, c.args), c.status) << c.opcode;
    EXPECT_EQ(GlobalFlags[7], c.after) << c.opcode;
    EXPECT_EQ(Entries(), c.stack) << c.opcode;
  }
  // A flag number of -1 cut to a byte would have landed here.
  EXPECT_EQ(GlobalFlags[255], 0);
}

TEST_F(SettingBuiltins, ChangeTwiceRestoresTheFlag) {
  GlobalFlags[200] = 0;
  Apply(CHANGE, {I(200)});
  Apply(CHANGE, {I(200)});
  EXPECT_EQ(GlobalFlags[200], 0);
}

TEST_F(SettingBuiltins, MarkerIsAWritableReferenceToTheFlagByte) {
  ASSERT_EQ(Apply(MARKER, {I(255)}), OK);
  EXPECT_EQ(TopType(), 0x60);
  EXPECT_EQ(Target<std::uint8_t>(), &GlobalFlags[255]);
  // Copied out now, because the next Apply starts with a stack of its own arguments.
  Entry marker{TopType(), Top()};
  ASSERT_EQ(Apply(ASSIGN, {marker, I(0x42)}), OK);
  EXPECT_EQ(GlobalFlags[255], 0x42);
}

// The two arrays treat bad numbers differently. A counter outside 0 to 63 stops the script, while
// a shared variable outside 0 to 1023 gives a null reference and lets it run on.
TEST_F(SettingBuiltins, CountersAndSharedVariables) {
  EXPECT_EQ(Apply(COUNTER, {I(64)}), SCRIPT_BAD_COUNTER);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Apply(COUNTER, {I(-1)}), SCRIPT_BAD_COUNTER);
  ASSERT_EQ(Apply(COUNTER, {I(63)}), OK);
  Entry counter{TopType(), Top()};
  EXPECT_EQ(counter.type, 0x63);
  // The same entry serves twice: INC changes the counter in place, so it reaches 2.
  Apply(INC, {counter});
  Apply(INC, {counter});
  EXPECT_EQ(GlobalCounters[63], 2);

  EXPECT_EQ(Apply(SHARE, {I(1024)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x63, 0u)}));
  EXPECT_EQ(Apply(SHARE, {I(-3)}), OK);
  EXPECT_EQ(Top(), 0u);
  ASSERT_EQ(Apply(SHARE, {I(1023)}), OK);
  Entry shared{TopType(), Top()};
  Apply(ASSIGN, {shared, I(-9)});
  EXPECT_EQ(SharedVariables[1023], -9);
  // A store through the null reference of a bad number does nothing.
  EXPECT_EQ(Apply(ASSIGN, {R(0x63, 0u), I(5)}), OK);
}

TEST_F(SettingBuiltins, EngineSettingReferences) {
  // Each built-in pushes a reference and not a value, so one opcode serves for reading and for
  // setting. The type word must suit the width and sign of the variable behind it, or a store
  // would touch the wrong bytes.
  struct Case {
    std::uint16_t opcode;
    std::uint16_t type;
    const void* target;
  } cases[] = {
      {DETAIL, 0x61, &DetailBias},         {BUFCLR, 0x68, &BackdropMode},
      {SKYCOL, 0x68, &SkyColour},         {GNDCOL, 0x68, &GroundColour},
      {TIMEWARP, 0x69, &WorldClockRate},   {DISOPTS, 0x63, &ViewFlags},
      {PROP, 0x61, &CurrentEventParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.opcode, {}), OK) << c.opcode;
    EXPECT_EQ(Entries(), (std::vector<Entry>{R(c.type, c.target)})) << c.opcode;
  }
  // The fixture does not restore this setting, so the test does.
  std::uint8_t saved = SkyColour;
  Apply(SKYCOL, {});
  Apply(ASSIGN, {Entry{TopType(), Top()}, I(17)});
  EXPECT_EQ(SkyColour, 17);
  SkyColour = saved;
}

TEST_F(SettingBuiltins, WorldTimeAdvancesWhenReadAtTheWarpFactor) {
  // Each read adds the ticks since the previous read, times the factor, divided by 256. The first
  // read only brings that starting point to tick 1000, and the store of 0 then gives a known sum.
  tick_ = 1000;
  Apply(VRTIME, {});
  Entry time{TopType(), Top()};
  Apply(ASSIGN, {time, I(0)});  // scripts may set the world time
  tick_ = 1100;
  Apply(VRTIME, {});
  EXPECT_EQ(WorldTimeAccumulator, 100);
  // The factor in force at the read applies to the whole interval: 50 ticks x 512 / 256 = 100,
  // which makes 200.
  TimeWarpFactor.store(512);
  tick_ = 1150;
  Apply(VRTIME, {});
  EXPECT_EQ(WorldTimeAccumulator, 200);
  TimeWarpFactor.store(128);
  tick_ = 1153;
  Apply(VRTIME, {});
  EXPECT_EQ(WorldTimeAccumulator, 201);  // 3 x 128 / 256 truncates
  TimeWarpFactor.store(0);  // a rate of 0 runs at normal speed, as the world clock does
  tick_ = 1163;
  Apply(VRTIME, {});
  EXPECT_EQ(WorldTimeAccumulator, 211);
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x63, &WorldTimeAccumulator)}));
}

TEST_F(SettingBuiltins, FrameRate) {
  std::int32_t saved = FrameTime;
  // 1000 / 40 = 25 frames per second.
  FrameTime = 40;
  Apply(FRMRATE, {});
  EXPECT_EQ(Entries(), (std::vector<Entry>{F(25.0f)}));
  // A frame time of 0 has to give an infinite float, not a failure.
  FrameTime = 0;
  Apply(FRMRATE, {});
  EXPECT_TRUE(std::isinf(FloatOf(Top())));
  FrameTime = saved;
}

TEST_F(SettingBuiltins, MessagesAreReadOnlyTexts) {
  std::uint8_t* text = Place(std::vector<std::uint8_t>{'h', 'i', 0});
  // Every entry holds a text, so a null reference is the number refused
  // and not an empty entry read.
  for (std::uint32_t& entry : MessageTable) entry = Address32(text);
  // Accepted numbers run from 1 to 199, so these are the values just outside each end, and -1.
  for (std::int32_t n : {0, 200, 201, -1}) {
    Apply(MESSAGE, {I(n)});
    EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x40, 0u)})) << n;
  }
  std::memset(MessageTable, 0, sizeof MessageTable);
  // Message n is entry n itself, not n - 1.
  MessageTable[1] = Address32(text);
  MessageTable[199] = Address32(text);
  Apply(MESSAGE, {I(1)});
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x40, text)}));
  Apply(MESSAGE, {I(199)});
  EXPECT_EQ(Top(), Address32(text));
  // An accepted number whose entry is empty also gives a null reference.
  Apply(MESSAGE, {I(2)});
  EXPECT_EQ(Top(), 0u);
  EXPECT_EQ(Apply(ASSIGN, {R(0x40, text), I(1)}), SCRIPT_READ_ONLY);
}

// long a; short b[3] as the compiler lays them out, then `code`.
std::vector<std::uint8_t> WithVariables(const std::vector<std::uint8_t>& code) {
  // Offsets count from the end of the 4-byte opening. Two descriptors of 3 bytes each fill 0 to 5,
  // a follows at 6 to 9 and b at 10 to 17, which makes the 18. The elements of b start at 12,
  // after its 2-byte count.
  std::vector<std::uint8_t> bytes = {
      OP_DEFVAR, 2, 18, 0,  // two variables, 18 bytes follow
      0x63, 6, 0,           // a: scalar long at +6
      0x21, 10, 0,          // b: short array at +10
      0, 0, 0, 0,           // a
      3, 0, 0, 0, 0, 0, 0, 0,  // b: count 3, elements
  };
  // Byte by byte: GCC 12 at -O3 warns falsely at vector::insert here.
  for (std::uint8_t b : code) bytes.push_back(b);
  return bytes;
}

TEST_F(SettingBuiltins, DeclaredVariablesOfTheRunningScript) {
  Asm body;
  // var(0) = 7; index(var(1), 2) = 9; var(0) read
  body.Int(0).Op(VAR).Int(7).Op(ASSIGN).Op(OP_DROP)
      .Int(1).Op(VAR).Int(2).Op(INDEX).Int(9).Op(ASSIGN).Op(OP_DROP)
      .Int(0).Op(VAR).Op(READ).Op(OP_END);
  std::uint8_t* at = Place(WithVariables(body.Bytes()));
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  // 4 bytes of opening plus offset 6.
  EXPECT_EQ(ReadI32LE(at + 4 + 6), 7);
  // VAR refers to the first element of b at 12, past the count, and index 2 adds two shorts, 4
  // bytes.
  EXPECT_EQ(ReadU16LE(at + 4 + 12 + 4), 9);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(7)}));

  // Two variables are declared, so 2 is the first number out of range.
  std::uint8_t* bad = Place(WithVariables(Asm().Int(2).Op(VAR).Op(OP_END).Bytes()));
  EXPECT_EQ(RunScript(bad), SCRIPT_BAD_VARIABLE);
  // No declared variables at all.
  EXPECT_EQ(Run(Asm().Int(0).Op(VAR).Op(OP_END)), SCRIPT_BAD_VARIABLE);
}

TEST_F(SettingBuiltins, AnotherObjectsVariables) {
  std::vector<std::uint8_t> bytes = WithVariables(Asm().Op(OP_END).Bytes());
  AddObject(5);
  // The script starts 4 bytes into the record and its variable block 4 bytes later, hence record +
  // 8 in the addresses below.
  std::uint8_t* record = Record(6, bytes);
  SetSlot(5, SLOT_SCRIPT, record);
  WriteU32LE(record + 4 + 4 + 6, 1234);
  AddScript(6, Asm().Op(OP_END));  // a script without variables

  EXPECT_EQ(Apply(GVAR, {I(0), O(5)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x63, record + 8 + 6)}));
  EXPECT_EQ(Apply(GVAR, {I(1), O(5)}), OK);
  // Declared as 0x21, b comes back as 0x61, which has the reference flag added.
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x61, record + 8 + 12)}));
  EXPECT_EQ(Apply(GVAR, {I(2), O(5)}), SCRIPT_BAD_VARIABLE);
  EXPECT_EQ(Apply(GVAR, {I(-1), O(5)}), SCRIPT_BAD_VARIABLE);
  EXPECT_EQ(Apply(GVAR, {I(0), O(6)}), SCRIPT_BAD_VARIABLE);
  EXPECT_EQ(Apply(GVAR, {I(0), O(40)}), SCRIPT_BAD_VARIABLE);  // no such object
}

TEST_F(SettingBuiltins, LoopCounters) {
  // repeat (2) { repeat (3) { inloop outloop loopc(1) loopc(0) } } and keep
  // the values of the first inner pass.
  ScriptMachine.returnDepth = 2;
  // The innermost loop is on top of the return stack. INLOOP reads the top entry, OUTLOOP the one
  // below, and LOOPC counts down from the top, so LOOPC 1 matches OUTLOOP.
  ScriptMachine.returnStack[0] = 2;  // outer
  ScriptMachine.returnStack[1] = 3;  // inner
  EXPECT_EQ(Apply(INLOOP, {}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(3)}));
  EXPECT_EQ(Apply(OUTLOOP, {}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(2)}));
  EXPECT_EQ(Apply(LOOPC, {I(1)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(2)}));
  // With two loops open, depths 0 and 1 exist and 2 is the first refused.
  EXPECT_EQ(Apply(LOOPC, {I(2)}), SCRIPT_NO_FRAME);
  EXPECT_EQ(Apply(LOOPC, {I(-1)}), SCRIPT_NO_FRAME);
  // One open loop has no outer one, so OUTLOOP fails where INLOOP would still work.
  ScriptMachine.returnDepth = 1;
  EXPECT_EQ(Apply(OUTLOOP, {}), SCRIPT_NO_FRAME);
  ScriptMachine.returnDepth = 0;
  EXPECT_EQ(Apply(INLOOP, {}), SCRIPT_NO_FRAME);
}

TEST_F(SettingBuiltins, InloopInsideNestedRepeatsInByteCode) {
  // repeat (2) { repeat (3) { inloop; outloop; loopc(1) } }
  Asm code;
  // The labels stand after OP_REPEAT, so OP_NEXT jumps back without loading the count again. The
  // inner OP_REPEAT runs once in each outer pass and sets a fresh 3.
  code.Int(2).Op(OP_REPEAT).Label("outer")
      .Int(3).Op(OP_REPEAT).Label("inner")
      .Op(INLOOP).Op(OUTLOOP).Int(1).Op(LOOPC)
      .Jump(OP_NEXT, "inner").Jump(OP_NEXT, "outer").Op(OP_END);
  ASSERT_EQ(Run(code), SCRIPT_STOPPED);
  std::vector<Entry> expected;
  // Counts run down to 1 and never show 0. Six passes push three values each, 18 in all.
  for (std::int32_t outer : {2, 1})
    for (std::int32_t inner : {3, 2, 1}) expected.insert(expected.end(), {I(inner), I(outer), I(outer)});
  EXPECT_EQ(Entries(), expected);
}

TEST_F(SettingBuiltins, ObeyRunsACommandNow) {
  // A flag-store command code: high byte 0x4A, low byte 5 sets flag 10 to 5.
  EXPECT_EQ(Apply(OBEY, {I(0x46004A05)}), OK);
  // The flag has changed by the time OBEY returns, without an event being processed in between.
  EXPECT_EQ(GlobalFlags[10], 5);
}

TEST_F(SettingBuiltins, ObeyOfAPickCommandSetsThePropWordFirst) {
  // Answers 23 for any position, so no scene is needed.
  FrameCalls.pickObjectAt = [](int, int) -> std::uint16_t { return 23; };
  // Cleared first, so that the 23 can only come from the pick.
  CurrentEventParameter = 0;
  EXPECT_EQ(Apply(OBEY, {I(0x46000110)}), OK);
  EXPECT_EQ(CurrentEventParameter, 23);
}

TEST_F(SettingBuiltins, NobeyPostsTheCommandWithThePropWord) {
  // The event must carry this value with it, as the word may have changed by the time the command
  // runs.
  CurrentEventParameter = 77;
  EXPECT_EQ(Apply(NOBEY, {I(0x46004A05)}), OK);
  EXPECT_EQ(GlobalFlags[10], 0);  // not run yet
  // Has to hold before the ring entry at the read index means anything.
  ASSERT_EQ(PendingEventCount(), 1);
  EXPECT_EQ(EventRing[EventRingReadIndex].code, 0x46004A05u);
  EXPECT_EQ(EventRing[EventRingReadIndex].parameter, 77);
}

TEST_F(SettingBuiltins, ObeyOfAUserCommandLeavesTheRunningScriptIntact) {
  // The user command's script runs on the same machine; the obeying script
  // carries on with its own stack afterwards.
  static std::uint8_t* command_script = nullptr;
  command_script = Place(Asm().Int(99).Int(98).Int(97).Op(OP_END));
  // The low byte of command 0x46008003 arrives here as n = 3.
  UserCommands.script = [](int n) -> std::uint8_t* { return n == 3 ? command_script : nullptr; };
  UserCommands.runScript = RunScript;
  Asm code;
  // 11 is pushed before the nested script and 12 after it. Had the inner run shared the stack, its
  // 99, 98 and 97 would show between them or the 11 would be lost.
  code.Int(11).Int(0x46008003).Op(OBEY).Int(12).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(11), I(12)}));
}

// Compares addresses and not contents: a library that writes through a slot must reach the same
// storage the built-ins use.
TEST_F(SettingBuiltins, LibrariesReachTheCountersAndTheScriptWindowRecord) {
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::GlobalCounters], static_cast<void*>(&GlobalCounters));
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::ScriptWindowRecord], static_cast<void*>(&ScriptWindowRecord));
}

}  // namespace
