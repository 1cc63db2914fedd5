/*
 * Sends 16-bit command codes through DispatchCommand and checks which range each falls into: table
 * commands, flag stores from 0x4000 to 0x7FFF, user scripts from 0x8000, and application codes
 * such as 0xE001. The fixture replaces the user command services with hooks that log the scripts
 * they run. The later tests check single table commands by their effect on global state.
 */
#include "engine/base/command_codes.h"
#include "engine/tests/frame_test_support.h"

namespace {

// The hooks capture nothing, so they report through this static list, which SetUp empties before
// each test.
std::vector<int>& Ran() {
  static std::vector<int> ran;
  return ran;
}

class CommandDispatchTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    Ran().clear();
    // Only commands 5 and 127 have a script; the others give null, which stands for a command that
    // is not defined.
    UserCommands.script = [](int n) -> std::uint8_t* { return n == 5 || n == 127 ? ScriptFor(n) : nullptr; };
    UserCommands.runScript = [](std::uint8_t* code) -> std::int16_t {
      Ran().push_back(*code);
      return 1;
    };
  }
  // The first byte of each script is its own number, so runScript can log which one it was given.
  // n must lie between 0 and 127.
  static std::uint8_t* ScriptFor(int n) {
    static std::uint8_t scripts[128];
    scripts[n] = static_cast<std::uint8_t>(n);
    return &scripts[n];
  }
};

// The low six bits of the high byte choose the flag: 0x7A05 gives 0x3A, flag 58, and the value 5.
TEST_F(CommandDispatchTest, FlagStoresPutTheLowByteIntoOneOfTheFirst64Flags) {
  struct Case {
    std::uint16_t code;
    int flag;
    std::uint8_t value;
  };
  for (const Case& c : {Case{0x4123, 1, 0x23}, Case{0x7FFF, 63, 0xFF}, Case{0x4000, 0, 0x00}, Case{0x7A05, 58, 0x05},
                        Case{0x40FF, 0, 0xFF}}) {
    // None of the stored values is 0xAA, so the count below finds each byte that was touched.
    std::memset(GlobalFlags, 0xAA, sizeof GlobalFlags);
    DispatchCommand(static_cast<std::int16_t>(c.code));
    EXPECT_EQ(GlobalFlags[c.flag], c.value) << std::hex << c.code;
    int changed = 0;
    for (std::uint8_t f : GlobalFlags) changed += f != 0xAA;
    EXPECT_LE(changed, 1);
  }
}

TEST_F(CommandDispatchTest, UserCommandsRunTheirScriptsUpTo0x807F) {
  EXPECT_EQ(DispatchCommand(static_cast<std::int16_t>(0x8005)), 1);
  DispatchCommand(static_cast<std::int16_t>(0x807F));
  DispatchCommand(static_cast<std::int16_t>(0x8085));  // above 127: nothing
  DispatchCommand(static_cast<std::int16_t>(0x8006));  // no script: nothing
  EXPECT_EQ(Ran(), (std::vector<int>{5, 127}));
  UserCommands = UserCommandServices{};
  EXPECT_EQ(DispatchCommand(static_cast<std::int16_t>(0x8005)), 0);
}

TEST_F(CommandDispatchTest, ApplicationCommandsReachTheWorldEventHook) {
  RecordEveryHook();
  DispatchCommand(static_cast<std::int16_t>(0xE001));
  DispatchCommand(static_cast<std::int16_t>(0xFFFF));
  DispatchCommand(static_cast<std::int16_t>(0xD000));
  DispatchCommand(static_cast<std::int16_t>(0x9000));
  DispatchCommand(352);
  EXPECT_EQ(FrameLog(), (std::vector<std::string>{"HookWorldEvent 4600e001", "HookWorldEvent 4600ffff"}));
}

// CommandUse holds one entry for each different code, in the order first seen. The second 3 raises
// the first entry to 2, so four dispatches leave three entries.
TEST_F(CommandDispatchTest, EveryCodeIsCountedAndTheCurrentCodeIsSignExtended) {
  for (std::uint16_t code : {std::uint16_t{3}, std::uint16_t{352}, std::uint16_t{0xD000}, std::uint16_t{3}}) {
    DispatchCommand(static_cast<std::int16_t>(code));
  }
  EXPECT_EQ(CurrentEventCode, 3u);
  ASSERT_EQ(CommandUseCount, 3);
  EXPECT_EQ(CommandUse[0].code, CommandEvent(3));
  EXPECT_EQ(CommandUse[0].count, 2u);
  EXPECT_EQ(CommandUse[2].code, CommandEvent(0xD000));
  DispatchCommand(static_cast<std::int16_t>(0xE001));
  EXPECT_EQ(CurrentEventCode, 0xFFFFE001u);
}

TEST_F(CommandDispatchTest, TheTableHoldsEveryBuiltInCode) {
  for (int code = 0; code < COMMAND_TABLE_SIZE; ++code) ASSERT_NE(CommandTable[code], nullptr) << code;
  EXPECT_EQ(CommandTable[351], CommandEmpty);
  EXPECT_EQ(CommandTable[46], CommandEmpty);
  EXPECT_NE(CommandTable[1], CommandNotBuilt);  // the steering commands are in
  DispatchCommand(351);
}

// Command 127 sets 1 whatever the number of users, while 264 and 106 leave the result at 0 once
// there is more than one.
TEST_F(CommandDispatchTest, DrainResultCommands) {
  struct Case {
    int code;
    std::int16_t users;
    std::uint32_t result;
  };
  for (const Case& c : {Case{127, 1, 1}, Case{127, 2, 1}, Case{264, 1, 0x4D000001}, Case{106, 1, 0x4D000002},
                        Case{107, 1, 0x4D000003}, Case{264, 2, 0}, Case{106, 3, 0}}) {
    UserCount = c.users;
    DrainResult = 0;
    DispatchCommand(static_cast<std::int16_t>(c.code));
    EXPECT_EQ(DrainResult, c.result) << c.code << " with " << c.users << " users";
  }
}

TEST_F(CommandDispatchTest, TogglesIgnoreARepeatWithin250Ms) {
  AdvanceManualTimer(1000);
  DispatchCommand(123);
  EXPECT_EQ(ViewFlags, 0x10u);
  AdvanceManualTimer(200);
  DispatchCommand(123);
  EXPECT_EQ(ViewFlags, 0x10u);
  DispatchCommand(124);  // each command keeps its own time
  EXPECT_EQ(ViewFlags, 0x30u);
  AdvanceManualTimer(100);
  // This comes 300 ms after the accepted press but only 100 ms after the ignored one, so an
  // ignored repeat must not restart the interval.
  DispatchCommand(123);
  EXPECT_EQ(ViewFlags, 0x20u);
}

// No time is added between the two dispatches, so the refused one must not start the 250 ms
// interval either.
TEST_F(CommandDispatchTest, TogglesActOnlyForTheLocalStation) {
  LocalStation = 1;
  CurrentStation = 2;
  DispatchCommand(123);
  EXPECT_EQ(ViewFlags, 0u);
  CurrentStation = 1;
  DispatchCommand(123);
  EXPECT_EQ(ViewFlags, 0x10u);
}

TEST_F(CommandDispatchTest, ClearingTheStatusLines) {
  AddStatusLine("one");
  DispatchCommand(47);
  EXPECT_EQ(StatusLinesShown, 0);
  EXPECT_STREQ(StatusLines[0], "");
}

TEST_F(CommandDispatchTest, CaptureCommandNeedsPermission) {
  DispatchCommand(58);
  EXPECT_EQ(PointerStateFlags & POINTER_CAPTURED_BY_TOGGLE, 0u);
  PointerStateFlags = POINTER_CAPTURE_ALLOWED;
  // Clears the remembered times, so that the second dispatch cannot be dropped as a repeat and the
  // permission alone decides.
  ResetCommandTimes();
  DispatchCommand(58);
  EXPECT_NE(PointerStateFlags & POINTER_CAPTURED_BY_TOGGLE, 0u);
}

}  // namespace
