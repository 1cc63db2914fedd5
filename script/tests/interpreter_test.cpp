#include <utility>
#include <vector>

#include "script/script_variables.h"
#include "script/tests/script_test_support.h"

namespace {

using Entries = std::vector<std::pair<std::uint16_t, std::uint32_t>>;

class Interpreter : public ScriptTest {
 protected:
  // Library function 0 (0xFF 0x00): a copy of the top entry. The language has
  // no such word (its `dup` copies objects); loops in these tests need their
  // counter twice.
  void AddDup() {
    KeywordRecord dup = {"copytop", 0x400, 0x12, 0, 0, 0xFF, {0xFF}};
    ASSERT_EQ(AddScriptKeyword(&dup, [] {
                ScriptMachineState& m = ScriptMachine;
                PushScriptValue(m.valueTypes[m.valueDepth - 1], m.values[m.valueDepth - 1]);
              }),
              0x400);
  }
};

// ---- Literals and stack words ----------------------------------------------

TEST_F(Interpreter, LiteralsPushTheirValuesTyped) {
  Asm code;
  code.Ops({OP_INT8, 0x80})                 // -128
      .Ops({0xF5, 0x00, 0x80})              // -32768 in the hexadecimal group
      .Ops({0xFA, 0x00, 0x00, 0xF8})        // 24-bit -524288 in the binary group
      .Int(-2000000)
      .Fixed(1.5)
      .Float(0.25f)
      .Object(42)
      .Ops({OP_ZERO, OP_ONE, OP_TWO, OP_MINUS_ONE, OP_MINUS_TWO, OP_END});
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  Entries expected = {{0, static_cast<std::uint32_t>(-128)},
                      {0, static_cast<std::uint32_t>(-32768)},
                      {0, static_cast<std::uint32_t>(-524288)},
                      {0, static_cast<std::uint32_t>(-2000000)},
                      {3, 0x18000},
                      {4, FloatBitsOf(0.25f)},
                      {1, 42},
                      {0, 0}, {0, 1}, {0, 2}, {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFEu}};
  EXPECT_EQ(Stack(), expected);
}

TEST_F(Interpreter, TextPushesAReadOnlyReferenceToItsInlineBytes) {
  Asm code;
  code.Op(OP_TEXT).U16(3).Ops({'h', 'i', 0}).Op(OP_ONE).Op(OP_END);
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  ASSERT_EQ(ScriptMachine.valueDepth, 2);
  EXPECT_EQ(ScriptMachine.valueTypes[0], SCRIPT_TYPE_TEXT);
  EXPECT_EQ(ScriptMachine.values[0], Address32(at + 3));
  EXPECT_EQ(ScriptMachine.values[1], 1u);  // execution went on after the text
}

TEST_F(Interpreter, StackWordsRearrangeAndTestTheirDepth) {
  Asm rot;
  rot.Ops({OP_ZERO, OP_ONE, OP_TWO, OP_ROT, OP_END});
  EXPECT_EQ(Run(rot), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}, {0, 2}, {0, 0}}));
  Asm swap;
  swap.Ops({OP_ONE, OP_TWO, OP_SWAP, OP_DROP, OP_END});
  EXPECT_EQ(Run(swap), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 2}}));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
  } cases[] = {
      {"drop on an empty stack", {OP_DROP, OP_END}},
      {"rot with two entries", {OP_ONE, OP_TWO, OP_ROT, OP_END}},
      {"swap with one entry", {OP_ONE, OP_SWAP, OP_END}},
      {"if with nothing to test", {OP_IF, 0, 0, OP_END}},
      {"+ with one operand", {OP_ONE, 0x30, OP_END}},
      {"procedure call short of arguments", {OP_ONE, OP_CALL, 0, 0, 0x21, 0, 0, 0, OP_END}},
  };
  SetProcedures({{"two", 2, 1, {0x30, OP_RETURN_VALUE}}});
  for (const Case& c : cases) {
    EXPECT_EQ(RunScript(Place(c.code)), SCRIPT_STACK_UNDERFLOW) << c.what;
  }
}

TEST_F(Interpreter, SixtyFourValuesOverflowTheStack) {
  Asm fits;
  for (int i = 0; i < 63; ++i) fits.Op(OP_ONE);
  fits.Op(OP_END);
  EXPECT_EQ(Run(fits), SCRIPT_STOPPED);
  EXPECT_EQ(ScriptMachine.valueDepth, 63);
  Asm overflows;
  for (int i = 0; i < 64; ++i) overflows.Op(OP_ONE);
  overflows.Op(OP_TWO).Op(OP_END);
  EXPECT_EQ(Run(overflows), SCRIPT_STACK_OVERFLOW);
  EXPECT_EQ(ScriptMachine.valueDepth, 64);  // the run ended right after the 64th push
}

TEST_F(Interpreter, OpcodesWithoutAnOperationAreRefused) {
  const std::vector<std::uint8_t> cases[] = {
      {OP_PREFIX_3XX, 0x05},  // beyond the handler table
      {OP_LIBRARY, 0x07},     // no library function 7
      {0xED},                 // a byte no keyword uses
      {0xFC, 0x2A},           // no operation behind 0x12A
  };
  for (const auto& c : cases) EXPECT_EQ(RunScript(Place(c)), SCRIPT_INVALID_OPERATION);
}

// ---- Jumps and loops -------------------------------------------------------

TEST_F(Interpreter, IfTakesEitherBranch) {
  for (std::uint8_t condition : {OP_ZERO, OP_MINUS_ONE, OP_TWO}) {
    Asm code;
    code.Op(condition).Jump(OP_IF, "else").Int(10).Jump(OP_ELSE, "end").Label("else").Int(20)
        .Label("end").Ops({OP_ENDIF, OP_END});
    EXPECT_EQ(Run(code), SCRIPT_STOPPED);
    EXPECT_EQ(Stack(), (Entries{{0, condition == OP_ZERO ? 20u : 10u}}));
  }
}

TEST_F(Interpreter, WhileLoopRunsUntilItsConditionFails) {
  // count = 0; do { count + 1 } while (count < 5)
  Asm loop;
  loop.Op(OP_ZERO)
      .Label("top").Op(OP_DO).Op(OP_ONE).Op(0x30)
      .Op(OP_LIBRARY).Op(0)  // dup
      .Int(5).Op(0x52)
      .Jump(OP_WHILE, "done")
      .Jump(OP_ENDWHILE, "top")
      .Label("done").Op(OP_END);
  AddDup();
  EXPECT_EQ(Run(loop), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 5}}));
}

TEST_F(Interpreter, RepeatRunsItsBodyAtLeastOnce) {
  struct Case {
    std::int32_t count;
    std::uint32_t runs;
  } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-4, 1}};
  for (const Case& c : cases) {
    Asm code;
    code.Op(OP_ZERO).Int(c.count).Op(OP_REPEAT)
        .Label("body").Op(OP_ONE).Op(0x30)
        .Jump(OP_NEXT, "body").Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED) << c.count;
    EXPECT_EQ(Stack(), (Entries{{0, c.runs}})) << c.count;
    EXPECT_EQ(ScriptMachine.returnDepth, 0) << c.count;
  }
}

TEST_F(Interpreter, BreakLeavesRepeatWithoutItsCounter) {
  // repeat (10) { total + 1; if (total == 4) break; }
  Asm code;
  code.Op(OP_ZERO).Int(10).Op(OP_REPEAT)
      .Label("body").Op(OP_ONE).Op(0x30)
      .Op(OP_LIBRARY).Op(0).Int(4).Op(0x50)
      .Jump(OP_IF, "no").Jump(OP_BREAK_REPEAT, "out").Label("no").Op(OP_ENDIF)
      .Jump(OP_NEXT, "body").Label("out").Op(OP_END);
  AddDup();
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 4}}));
  EXPECT_EQ(ScriptMachine.returnDepth, 0);
}

TEST_F(Interpreter, LoopWordsWithoutACounterReportNoFrame) {
  EXPECT_EQ(RunScript(Place({OP_NEXT, 0, 0, OP_END})), SCRIPT_NO_FRAME);
  EXPECT_EQ(RunScript(Place({OP_BREAK_REPEAT, 0, 0, OP_END})), SCRIPT_NO_FRAME);
  EXPECT_EQ(ScriptMachine.returnDepth, 0);
  // Inside a procedure the top words are its frame, not a counter.
  SetProcedures({{"p", 0, 0, {OP_NEXT, 0, 0, OP_RETURN}}});
  EXPECT_EQ(RunScript(Place({OP_CALL_SHORT, 0, OP_END})), SCRIPT_NO_FRAME);
}

TEST_F(Interpreter, SwitchRunsExactlyOneCase) {
  struct Case {
    std::uint32_t value;
    std::uint32_t pushed;
  } cases[] = {{1, 10}, {2, 20}, {7, 0}};
  for (const Case& c : cases) {
    // switch (value) { case 1: 10; case 2: 20; case 2: 30; } then 0 as the end marker
    Asm code;
    code.Int(static_cast<std::int32_t>(c.value)).Switch("end")
        .Case(1, "c2").Int(10)
        .Label("c2").Case(2, "c3").Int(20)
        .Label("c3").Case(2, "end").Int(30)
        .Label("end").Op(OP_ZERO).Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED) << c.value;
    Entries expected;
    if (c.pushed != 0) expected.push_back({0, c.pushed});
    expected.push_back({0, 0});
    EXPECT_EQ(Stack(), expected) << c.value;
  }
}

TEST_F(Interpreter, TablePicksAnEntryOrTheFirst) {
  struct Case {
    std::int32_t index;
    std::uint32_t value;
  } cases[] = {{0, 100}, {2, 300}, {3, 100}, {-1, 100}};
  for (const Case& c : cases) {
    Asm code;
    code.Int(c.index).Op(OP_TABLE).Op(3).U32(100).U32(200).U32(300).Op(OP_ONE).Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED);
    EXPECT_EQ(Stack(), (Entries{{0, c.value}, {0, 1}})) << c.index;
  }
  // An empty table has no entry to fall back on.
  EXPECT_EQ(RunScript(Place({OP_ZERO, OP_TABLE, 0, OP_END})), SCRIPT_NOT_ADDRESS);
}

TEST_F(Interpreter, LockSkipsItsOperand) {
  EXPECT_EQ(RunScript(Place({OP_LOCK, 0x30, 0x30, OP_ONE, OP_END})), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}}));
}

// ---- The Shift keys ----------------------------------------------------------

TEST_F(Interpreter, BothShiftKeysStopAnEndlessLoop) {
  Asm code;
  code.Label("top").Op(OP_DO).Jump(OP_ELSE, "top");
  std::uint8_t* at = Place(code);
  SetKeyDown(KEY_LEFT_SHIFT, true);
  SetKeyDown(KEY_RIGHT_SHIFT, true);
  EXPECT_EQ(RunScript(at), SCRIPT_ABORTED);
}

TEST_F(Interpreter, OneShiftKeyDoesNotStopAScript) {
  SetKeyDown(KEY_LEFT_SHIFT, true);
  Asm code;
  code.Op(OP_ZERO).Int(100).Op(OP_REPEAT).Label("body").Op(OP_ONE).Op(0x30)
      .Jump(OP_NEXT, "body").Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 100}}));
}

TEST_F(Interpreter, BothShiftKeysStopACallLoop) {
  // A script that executes itself loops without a jump.
  SetKeyDown(KEY_LEFT_SHIFT, true);
  SetKeyDown(KEY_RIGHT_SHIFT, true);
  std::uint8_t* record = AddScript(5, Asm().Object(5).Op(OP_EXECUTE));
  EXPECT_EQ(RunScript(record + 4), SCRIPT_ABORTED);
}

// ---- Procedures --------------------------------------------------------------

TEST_F(Interpreter, ProceduresTakeArgumentsAndReturnAValue) {
  // 0 "add3" (a, b, c) -> a + b + c; 1 "twice" (a) -> add3(a, a, 0)
  SetProcedures({{"add3", 3, 1, {0x30, 0x30, OP_RETURN_VALUE}},
                 {"seven", 0, 1, {OP_INT8, 7, OP_RETURN_VALUE}}});
  Asm code;
  code.Int(100)                                   // left on the stack below the call
      .Int(1).Int(2).Int(3).Ops({OP_CALL, 0, 0, 0x31, 0, 0, 0, 0})
      .Ops({OP_CALL_SHORT, 1})
      .Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 100}, {0, 6}, {0, 7}}));
  EXPECT_EQ(ScriptMachine.returnDepth, 0);
  EXPECT_EQ(ScriptMachine.frameBase, 0);
}

TEST_F(Interpreter, ProcedureReturnDropsArgumentsAndLeftovers) {
  // "junk" (a) leaves extra values and returns nothing; "end" also returns.
  SetProcedures({{"junk", 1, 0, {OP_ONE, OP_TWO, OP_RETURN}},
                 {"fall", 0, 0, {OP_TWO}},  // runs into the next header
                 {"last", 0, 0, {OP_TWO, OP_END}}});
  Asm code;
  code.Int(9).Int(5).Ops({OP_CALL_SHORT, 0}).Ops({OP_CALL_SHORT, 1}).Ops({OP_CALL_SHORT, 2})
      .Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 9}}));
}

TEST_F(Interpreter, ProceduresSeeTheWorldVariablesAsTheirLocals) {
  // The world's DefvarBlock: one long variable.
  std::vector<std::uint8_t> defvar = {OP_DEFVAR, 1, 7, 0, 0x63, 3, 0, 77, 0, 0, 0};
  static std::uint8_t* seen_locals;
  seen_locals = nullptr;
  KeywordRecord probe = {"probe", 0x400, 0x00, 0, 0, 0, {}};
  AddScriptKeyword(&probe, [] { seen_locals = ScriptMachine.localsPointer; });
  std::uint8_t* table = SetProcedures({{"look", 0, 0, {OP_LIBRARY, 0, OP_RETURN}}}, defvar);
  // The caller has its own section.
  std::uint8_t* at = Place({OP_DEFVAR, 1, 7, 0, 0x63, 3, 0, 1, 0, 0, 0, OP_CALL_SHORT, 0, OP_END});
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  // Inside, the world's variables; back in the caller, its own again.
  EXPECT_EQ(seen_locals, table + 8);
  EXPECT_EQ(ScriptMachine.localsPointer, at + 4);
}

TEST_F(Interpreter, MissingProceduresAreBadProcedures) {
  EXPECT_EQ(RunScript(Place({OP_CALL_SHORT, 0, OP_END})), SCRIPT_BAD_PROCEDURE);  // no table
  SetProcedures({{"only", 0, 0, {OP_RETURN}}});
  EXPECT_EQ(RunScript(Place({OP_CALL_SHORT, 1, OP_END})), SCRIPT_BAD_PROCEDURE);
  EXPECT_EQ(RunScript(Place({OP_CALL, 0x00, 0x01, 0x00, 0x00, OP_END})), SCRIPT_BAD_PROCEDURE);
}

TEST_F(Interpreter, ACallFollowsTheTableAsItIsNowAfterAScriptRewritesAHeader) {
  // Three procedures of 15 bytes each; lengthening the first header by 15
  // makes the table's procedure 1 the one that was 2, and leaves no 2.
  std::uint8_t* table = SetProcedures({{"a", 0, 1, {OP_INT8, 10, OP_RETURN_VALUE}},
                                       {"b", 0, 1, {OP_INT8, 20, OP_RETURN_VALUE}},
                                       {"c", 0, 1, {OP_INT8, 30, OP_RETURN_VALUE}}});
  ASSERT_EQ(ReadU16LE(table + 4 + 1), 12);
  auto lengthen_first = [&](Asm& code) {
    code.Int(27).Int(static_cast<std::int32_t>(Address32(table + 4 + 1))).Int(0x61).Op(0x7F).Op(0x70);
  };
  Asm later;
  later.Ops({OP_CALL_SHORT, 2});
  lengthen_first(later);
  later.Ops({OP_CALL_SHORT, 1}).Op(OP_END);
  EXPECT_EQ(Run(later), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 30}, {0, 30}}));

  WriteU16LE(table + 4 + 1, 12);
  Asm gone;
  gone.Ops({OP_CALL_SHORT, 2});
  lengthen_first(gone);
  gone.Ops({OP_CALL_SHORT, 2}).Op(OP_END);
  EXPECT_EQ(Run(gone), SCRIPT_BAD_PROCEDURE);
  EXPECT_EQ(Stack(), (Entries{{0, 30}}));
}

TEST_F(Interpreter, TwentyOneNestedCallsFitAndTheNextOverflows) {
  // "deep" (n): if n calls deep(n - 1)
  Asm body;
  body.Op(OP_LIBRARY).Op(0).Jump(OP_IF, "stop").Op(OP_ONE).Op(0x31)
      .Ops({OP_CALL, 0, 0, 0x10, 0, 0}).Label("stop").Op(OP_RETURN);
  AddDup();
  SetProcedures({{"deep", 1, 0, body.Bytes()}});
  Asm fits;
  fits.Int(20).Ops({OP_CALL, 0, 0, 0x10, 0, 0, OP_ONE, OP_END});  // 21 frames at the deepest
  EXPECT_EQ(Run(fits), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}}));
  Asm overflows;
  overflows.Int(21).Ops({OP_CALL, 0, 0, 0x10, 0, 0, OP_END});
  EXPECT_EQ(Run(overflows), SCRIPT_CALL_OVERFLOW);
  EXPECT_EQ(ScriptMachine.returnDepth, 63);
}

TEST_F(Interpreter, ReturnFromInsideALoopTakesTheLoopCountersAlong) {
  SetProcedures({{"early", 0, 1, {OP_TWO, OP_REPEAT, OP_INT8, 9, OP_RETURN_VALUE}}});
  EXPECT_EQ(RunScript(Place({OP_CALL_SHORT, 0, OP_ONE, OP_END})), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 9}, {0, 1}}));
  EXPECT_EQ(ScriptMachine.returnDepth, 0);
  // At top level a loop left by a plain jump does not keep the script from
  // ending.
  EXPECT_EQ(RunScript(Place({OP_TWO, OP_REPEAT, OP_ONE, OP_END})), SCRIPT_STOPPED);
}

TEST_F(Interpreter, ReturnWithoutAWholeFrameIsRefused) {
  // Two words brought back by `resume` are no frame.
  Asm code;
  code.Resume(0, 2).Op(OP_WAITF).Op(OP_RETURN);
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  WriteU32LE(at + 7, 0);
  WriteU32LE(at + 11, 0);
  EXPECT_EQ(RunScript(at), SCRIPT_NO_FRAME);
  // A procedure header met without any frame.
  EXPECT_EQ(RunScript(Place({OP_PROC, 9, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, OP_END})),
            SCRIPT_NO_FRAME);
  EXPECT_EQ(RunScript(Place({OP_ONE, OP_REPEAT, OP_PROC, 9, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0})),
            SCRIPT_NO_FRAME);
}

TEST_F(Interpreter, ReturnOutsideAProcedureEndsTheScript) {
  EXPECT_EQ(RunScript(Place({OP_ONE, OP_RETURN, OP_TWO})), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}}));
  EXPECT_EQ(RunScript(Place({OP_ONE, OP_RETURN_VALUE, OP_TWO})), SCRIPT_STOPPED);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  // The value must be a number.
  EXPECT_EQ(RunScript(Place({OP_OBJECT_LITERAL, 1, 0, OP_RETURN_VALUE})), SCRIPT_TYPE_MISMATCH);
}

// ---- Other objects' scripts ----------------------------------------------------

TEST_F(Interpreter, ExecuteContinuesInTheOtherScript) {
  AddScript(7, Asm().Int(70).Op(OP_END));
  Asm code;
  code.Int(1).Object(7).Op(OP_EXECUTE).Int(2).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}, {0, 70}}));
}

TEST_F(Interpreter, CallReturnsFromTheOtherScript) {
  AddScript(7, Asm().Int(70).Op(OP_END));
  Asm code;
  code.Int(1).Object(7).Op(OP_CALL_OBJECT).Int(2).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  // The called script's values go with its frame.
  EXPECT_EQ(Stack(), (Entries{{0, 1}, {0, 2}}));
}

TEST_F(Interpreter, CallsIntoMissingScriptsOrAFullReturnStackFail) {
  AddObject(8);  // no script
  EXPECT_EQ(Run(Asm().Object(8).Op(OP_EXECUTE)), SCRIPT_BAD_PROCEDURE);
  EXPECT_EQ(Run(Asm().Object(8).Op(OP_CALL_OBJECT)), SCRIPT_BAD_PROCEDURE);
  EXPECT_EQ(Run(Asm().Object(40000 & 0x7FFF).Op(OP_EXECUTE)), SCRIPT_BAD_PROCEDURE);
  AddScript(7, Asm().Op(OP_END));
  Asm code;
  for (int i = 0; i < 62; ++i) code.Op(OP_ONE).Op(OP_REPEAT);
  code.Object(7).Op(OP_CALL_OBJECT);
  EXPECT_EQ(Run(code), SCRIPT_CALL_OVERFLOW);
}

// ---- Variable blocks -------------------------------------------------------------

TEST_F(Interpreter, InitCopiesInitialValuesOncePerLoadedScript) {
  // long a; short b[2]; init: a = 5, b = {7, 8}
  std::vector<std::uint8_t> code = {
      OP_DEFVAR, 2, 19, 0,          // two variables, 19 bytes follow
      0x63, 6, 0,                   // a: scalar long at +6
      0x21, 10, 0,                  // b: short array at +10
      0, 0, 0, 0,                   // a
      2, 0, 0, 0, 0, 0,             // b: count 2, elements
      0, 0, 0,                      // spare
      OP_INIT, 0, 11, 0, 2,         // 2 entries
      0, 5, 0, 0, 0,                // a = 5
      1, 7, 0, 8, 0,                // b = {7, 8}
      OP_TWO, OP_END};
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU32LE(at + 4 + 6), 5u);
  EXPECT_EQ(ReadU16LE(at + 4 + 12), 7u);
  EXPECT_EQ(ReadU16LE(at + 4 + 14), 8u);
  EXPECT_EQ(at[24], 1);  // done
  // A second run leaves values the script changed since.
  WriteU32LE(at + 4 + 6, 99);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU32LE(at + 4 + 6), 99u);
}

TEST_F(Interpreter, InitNamingAMissingVariableIsABadVariable) {
  std::vector<std::uint8_t> code = {OP_DEFVAR, 1, 7, 0, 0x63, 3, 0, 0, 0, 0, 0,
                                    OP_INIT, 0, 6, 0, 1, 4, 1, 0, 0, 0, OP_END};
  EXPECT_EQ(RunScript(Place(code)), SCRIPT_BAD_VARIABLE);
}

TEST_F(Interpreter, ResetfZeroesVariablesAndCopiesInitialValuesAgain) {
  std::vector<std::uint8_t> body = {
      OP_RESUME, 9, 0, 0, 0, 0, 0,    // suspended at offset 9
      OP_DEFVAR, 1, 7, 0, 0x63, 3, 0, 42, 0, 0, 0,
      OP_INIT, 1, 6, 0, 1, 0, 5, 0, 0, 0,
      OP_END};
  AddObject(9);
  std::uint8_t* record = Record(6, body);
  SetSlot(9, SLOT_SCRIPT, record);
  EXPECT_EQ(Run(Asm().Object(9).Op(OP_RESETF).Op(OP_END)), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU32LE(record + 5), 0u);           // from the top next time
  EXPECT_EQ(ReadU32LE(record + 4 + 7 + 7), 5u);   // initial value again
  // An object without a script is nothing to do.
  EXPECT_EQ(Run(Asm().Object(10).Op(OP_RESETF).Op(OP_END)), SCRIPT_STOPPED);
}

// ---- Suspension and resumption ------------------------------------------------

TEST_F(Interpreter, WaitfSuspendsAndTheNextRunContinuesWithTheSavedStacks) {
  // resume(2, 1); 10; 20; 30; repeat (2) { waitf; } (the counter is saved too)
  Asm code;
  code.Resume(2, 1).Int(10).Int(20).Int(30).Op(OP_TWO).Op(OP_REPEAT)
      .Label("body").Op(OP_WAITF).Jump(OP_NEXT, "body").Int(40).Op(OP_END);
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_NE(ReadU32LE(at + 1), 0u);
  // Frame 2: the two top values and the counter come back; the deepest is lost.
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 20}, {0, 30}}));
  EXPECT_EQ(ScriptMachine.returnDepth, 1);
  // Frame 3: the loop ends and the script finishes, back to the top.
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 20}, {0, 30}, {0, 40}}));
  EXPECT_EQ(ReadU32LE(at + 1), 0u);
}

TEST_F(Interpreter, WaitfsSleepsForItsCount) {
  // resume(1, 0); waitfs(3); 7
  Asm code;
  code.Resume(1, 0).Int(3).Op(OP_WAITFS).Int(7).Op(OP_END);
  std::uint8_t* at = Place(code);
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(RunScript(at), SCRIPT_STOPPED) << frame;
    EXPECT_EQ(ScriptMachine.valueDepth, 1) << frame;  // only the count left
    EXPECT_NE(ReadU32LE(at + 1), 0u) << frame;
  }
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 7}}));
  EXPECT_EQ(ReadU32LE(at + 1), 0u);
}

TEST_F(Interpreter, WaitfsWithNothingToWaitGoesOn) {
  EXPECT_EQ(RunScript(Place({OP_ZERO, OP_WAITFS, OP_ONE, OP_END})), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}}));
}

TEST_F(Interpreter, SuspendingWithoutAResumeBlockFails) {
  EXPECT_EQ(RunScript(Place({OP_WAITF, OP_END})), SCRIPT_NO_RESUME);
  EXPECT_EQ(RunScript(Place({OP_STOPF, OP_END})), SCRIPT_NO_RESUME);
  EXPECT_EQ(RunScript(Place({OP_TWO, OP_WAITFS, OP_END})), SCRIPT_NO_RESUME);
}

TEST_F(Interpreter, StopfRestartsFromTheTop) {
  Asm code;
  code.Resume(0, 0).Op(OP_WAITF).Op(OP_ONE).Op(OP_STOPF).Op(OP_TWO).Op(OP_END);
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_NE(ReadU32LE(at + 1), 0u);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}}));
  EXPECT_EQ(ReadU32LE(at + 1), 0u);
}

TEST_F(Interpreter, AnErrorInASuspendedSectionRestartsFromTheTop) {
  // resume(0, 0); waitf; 1 + object  -> type mismatch after resuming
  Asm code;
  code.Resume(0, 0).Op(OP_WAITF).Op(OP_ONE).Object(1).Op(0x30).Op(OP_END);
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_NE(ReadU32LE(at + 1), 0u);
  EXPECT_EQ(RunScript(at), SCRIPT_TYPE_MISMATCH);
  EXPECT_EQ(ReadU32LE(at + 1), 0u);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);  // from the top: waits again
  EXPECT_NE(ReadU32LE(at + 1), 0u);
}

TEST_F(Interpreter, ResumeRefusesASavedOffsetOutsideTheCode) {
  Asm code;
  code.Resume(0, 0).Op(OP_END);
  std::vector<std::uint8_t> bytes = code.Bytes();
  std::uint32_t far = 0x40000000u;
  std::memcpy(&bytes[1], &far, 4);
  EXPECT_EQ(RunScript(Place(bytes)), SCRIPT_INVALID_OPERATION);
  // Counts above the stacks' size are not a valid block either.
  EXPECT_EQ(RunScript(Place({OP_RESUME, 1, 0, 0, 0, 65, 0})), SCRIPT_INVALID_OPERATION);
}

TEST_F(Interpreter, ResumedProcedureFramesReturnNormally) {
  // A procedure that waits: its frame is saved with the script and taken back.
  SetProcedures({{"nap", 0, 1, {OP_WAITF, OP_INT8, 5, OP_RETURN_VALUE}}});
  Asm code;
  code.Resume(1, 3).Ops({OP_CALL_SHORT, 0}).Op(OP_END);
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 5}}));
  EXPECT_EQ(ScriptMachine.returnDepth, 0);
  EXPECT_EQ(ReadU32LE(at + 1), 0u);
}

TEST_F(Interpreter, ResumedWordsThatAreNoFrameAreRefused) {
  // A saved return word that is no code address.
  Asm code;
  code.Resume(0, 3).Op(OP_WAITF).Op(OP_RETURN);
  std::vector<std::uint8_t> bytes = code.Bytes();
  std::uint8_t* at = Place(bytes);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);  // saved with three empty words
  WriteU32LE(at + 7, 0);
  WriteU32LE(at + 11, 0);
  WriteU32LE(at + 15, 0x1234);
  EXPECT_EQ(RunScript(at), SCRIPT_NO_FRAME);
}

// ---- Library functions and the end of the pass ----------------------------------

TEST_F(Interpreter, LibraryFunctionsRunThroughTheirOpcode) {
  KeywordRecord answer = {"answer", 0x4FF, 0x01, 0, 0, 0, {}};
  int opcode = AddScriptKeyword(&answer, [] { PushScriptValue(0, 42); });
  ASSERT_EQ(opcode, 0x4FF);
  EXPECT_EQ(RunScript(Place({OP_LIBRARY, 0xFF, OP_END})), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 42}}));
  ASSERT_EQ(RemoveScriptKeyword(0xFF), 0);
  EXPECT_EQ(RunScript(Place({OP_LIBRARY, 0xFF, OP_END})), SCRIPT_INVALID_OPERATION);
}

TEST_F(Interpreter, EndPassKeepsTheResumeBlockWhenTheOperationForgotIt) {
  // What a world restart does from a script: end the pass, keep the block.
  KeywordRecord restart = {"newworld", 0x400, 0x00, 0, 0, 0, {}};
  AddScriptKeyword(&restart, [] {
    ScriptMachine.status = SCRIPT_END_PASS;
    ScriptMachine.resumeBlock = nullptr;
  });
  Asm code;
  code.Resume(0, 0).Op(OP_WAITF).Ops({OP_LIBRARY, 0, OP_END});
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  std::uint32_t saved = ReadU32LE(at + 1);
  EXPECT_EQ(RunScript(at), SCRIPT_END_PASS);
  EXPECT_EQ(ReadU32LE(at + 1), saved);
}

TEST_F(Interpreter, ResetScriptMachineRunsTheDdeResetAndLeavesTheMachineIdle) {
  static int resets;
  resets = 0;
  SetScriptResetHook([] { ++resets; });
  ScriptMachine.valueDepth = 5;
  ScriptMachine.returnDepth = 2;
  ResetScriptMachine();
  SetScriptResetHook(nullptr);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  EXPECT_EQ(ScriptMachine.returnDepth, 0);
}

}  // namespace

namespace {

// A built-in that reads through a reference, as the reference operations do:
// "asref" turns an integer into a long reference, "peek" reads through it.
class References : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    KeywordRecord asref = {"asref", 0x400, 0x11, 0, 0x2100, 0x60, {0x00}};
    KeywordRecord peek = {"peek", 0x401, 0x11, 0, 0, 0x00, {0x60}};
    ASSERT_EQ(AddScriptKeyword(&asref, [] { PushScriptReference(0x63, PopScriptValue(0)); }), 0x400);
    ASSERT_EQ(AddScriptKeyword(&peek, [] {
                std::uint32_t address = PopScriptValue(0x63);
                std::uint8_t* at = ScriptReferenceTarget(address, 4);
                PushScriptValue(0, at == nullptr ? 0 : ReadU32LE(at));
              }),
              0x401);
  }
  std::int16_t Peek(std::uint32_t address) {
    Asm code;
    code.Int(static_cast<std::int32_t>(address)).Ops({OP_LIBRARY, 0, OP_LIBRARY, 1, OP_END});
    return Run(code);
  }
};

TEST_F(References, AReferenceIntoAnArenaBlockIsFollowed) {
  std::uint8_t* data = Place(std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(Peek(Address32(data)), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 0x12345678u);
}

TEST_F(References, AnInvalidReferenceEndsTheScriptWithoutTouchingMemory) {
  for (std::uint32_t address : {0x10u, 0x1000u, 0xFFFFFFF0u, Address32(&ScriptMachine.status)}) {
    EXPECT_EQ(Peek(address), SCRIPT_NOT_ADDRESS) << std::hex << address;
  }
}

}  // namespace

namespace {

class BrokenCode : public ScriptTest {};

TEST_F(BrokenCode, JumpsAndLengthsThatLeaveTheCodeEndTheRun) {
  // Code in a block of its own with another live block right behind, so that
  // a stray jump would find memory.
  PlaceOutside(std::vector<std::uint8_t>(4096, OP_ONE));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
  } cases[] = {
      {"jump forward out of the block", {OP_ELSE, 0x00, 0x70, OP_END}},
      {"jump backward out of the block", {OP_ELSE, 0x00, 0x90, OP_END}},
      {"while exit out of the block", {OP_ZERO, OP_WHILE, 0x00, 0x40, OP_END}},
      {"next back out of the block", {OP_TWO, OP_REPEAT, OP_NEXT, 0x00, 0x80, OP_END}},
      {"text longer than the code", {OP_TEXT, 0xF0, 0x7F, 'a', 0, OP_END}},
      {"switch end beyond the code", {OP_ONE, OP_SWITCH, 0xFF, 0xFF, OP_END}},
      {"case link beyond the code", {OP_CASE, 0xF0, 0x7F, 0, 0, 0, 0, OP_END}},
      {"table larger than the code", {OP_ZERO, OP_TABLE, 0xFF, OP_END}},
      {"defvar larger than the code", {OP_DEFVAR, 0, 0x00, 0x70, OP_END}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunScript(PlaceOutside(c.code)), SCRIPT_INVALID_OPERATION) << c.what;
  }
}

TEST_F(BrokenCode, JumpsInTwoBlocksTakingTurnsAreFine) {
  // Jumps in the script and in the procedure table take turns: each stays
  // within its own block.
  SetProcedures({{"loop", 0, 0, Asm().Int(3).Op(OP_REPEAT).Label("b").Jump(OP_NEXT, "b")
                                    .Op(OP_RETURN).Bytes()}});
  Asm code;
  code.Int(1000).Op(OP_REPEAT).Label("body").Ops({OP_CALL_SHORT, 0}).Jump(OP_NEXT, "body")
      .Op(OP_ONE).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (Entries{{0, 1}}));
}

}  // namespace

// ---- Reading and storing declared variables -------------------------------------
// The machine may run `n var *` and `n var =` as one step. Each case runs the
// sequence as compiled and again with a no-op between the number and `var`,
// which makes the three instructions run one by one: everything a script or a
// library can see afterwards must be the same.

class VariableSteps : public ScriptTest {
 protected:
  // Twelve variables of every element kind after their descriptors.
  static std::vector<std::uint8_t> Section() {
    const std::uint8_t types[] = {0x63, 0x60, 0x68, 0x61, 0x69, 0x64, 0x65, 0x62, 0x43, 0xE3, 0x23, 0x66};
    const std::uint16_t offsets[] = {36, 40, 41, 42, 44, 46, 50, 54, 56, 60, 64, 74};
    std::vector<std::uint8_t> block = {OP_DEFVAR, 12, 76, 0};
    for (int i = 0; i < 12; ++i) {
      block.push_back(types[i]);
      block.push_back(static_cast<std::uint8_t>(offsets[i]));
      block.push_back(0);
    }
    const std::uint8_t storage[] = {0xFB, 0xFF, 0xFF, 0xFF,  // long -5
                                    0xF0, 0xF0,              // char, unsigned char
                                    0x01, 0x80, 0x01, 0x80,  // short, unsigned short
                                    0x00, 0x80, 0x01, 0x00,  // fixed 1.5
                                    0x00, 0x00, 0xC0, 0x3F,  // float 1.5
                                    0x00, 0x40,              // angle
                                    0x09, 0x00, 0x00, 0x00,  // read-only long
                                    0x00, 0x00, 0x00, 0x00,  // pointer, null
                                    0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // long[2]
                                    0x05, 0x00};             // object number
    block.insert(block.end(), storage, storage + sizeof storage);
    return block;
  }

  struct Outcome {
    std::int16_t status;
    std::int16_t depth;
    std::uint8_t failedAt;
    std::vector<std::uint32_t> slots;  // type and value of the first slots, also above the top
    std::vector<std::uint8_t> storage;
  };

  Outcome RunCase(const std::vector<std::uint8_t>& value, const std::vector<std::uint8_t>& number,
                  std::uint8_t last, bool split) {
    std::vector<std::uint8_t> code = Section();
    code.insert(code.end(), value.begin(), value.end());
    code.insert(code.end(), number.begin(), number.end());
    if (split) code.push_back(OP_ENDIF);
    code.push_back(0x8E);
    code.push_back(last);
    code.push_back(OP_END);
    // Both forms run at the same place, so the references they leave agree.
    if (at_ == nullptr) at_ = Place(std::vector<std::uint8_t>(256));
    std::uint8_t* at = at_;
    std::memcpy(at, code.data(), code.size());
    for (int i = 0; i < 4; ++i) {
      ScriptMachine.valueTypes[i] = 0x7777;
      ScriptMachine.values[i] = 0x77777777u;
    }
    Outcome out;
    out.status = RunScript(at);
    out.depth = ScriptMachine.valueDepth;
    out.failedAt = *ScriptMachine.currentOpcodeAddress;
    for (int i = 0; i < 4; ++i) {
      out.slots.push_back(ScriptMachine.valueTypes[i]);
      out.slots.push_back(ScriptMachine.values[i]);
    }
    out.storage.assign(at + 4 + 36, at + 4 + 76);
    return out;
  }

  std::uint8_t* at_ = nullptr;
};

TEST_F(VariableSteps, RunAsOneStepOrOneByOneTheyLeaveTheSameState) {
  const std::vector<std::vector<std::uint8_t>> numbers = {
      {OP_ZERO}, {OP_ONE}, {OP_TWO}, {0xF0, 3}, {0xF4, 4}, {0xF8, 5}, {0xF0, 6}, {0xF0, 7},
      {0xF0, 8}, {0xF0, 9}, {0xF0, 10}, {0xF0, 11}, {0xF0, 12}, {0xF0, 0xFF}};
  const std::vector<std::vector<std::uint8_t>> values = {
      {},                                    // nothing: a read, or a store with no value
      {OP_INT32, 0x2C, 0xFE, 0xFF, 0xFF},    // -468
      {OP_FIXED_LITERAL, 0x00, 0x80, 0x02, 0x00},
      {OP_FLOAT_LITERAL, 0x00, 0x00, 0x80, 0x3E},
      {OP_OBJECT_LITERAL, 0x03, 0x00}};
  for (std::uint8_t last : {std::uint8_t{0x71}, std::uint8_t{0x70}}) {
    for (const auto& number : numbers) {
      for (const auto& value : values) {
        const Outcome together = RunCase(value, number, last, false);
        const Outcome apart = RunCase(value, number, last, true);
        SCOPED_TRACE(testing::Message() << "op " << int{last} << " variable byte " << int{number.back()}
                                        << " value bytes " << value.size());
        EXPECT_EQ(together.status, apart.status);
        EXPECT_EQ(together.depth, apart.depth);
        EXPECT_EQ(together.failedAt, apart.failedAt);
        EXPECT_EQ(together.slots, apart.slots);
        EXPECT_EQ(together.storage, apart.storage);
      }
    }
  }
}

// ---- Statements run in one step -------------------------------------------------
// The machine may run `x = y op z;`, `if (y op z)` and `until (y op z)` in one
// step. Each case runs once as it is and once with the opcodes it uses handed
// to wrappers that call the machine's own handlers, as a library that installs
// its own handler would: the machine must then run every instruction through
// the table, and everything a script or a library can see afterwards must be
// the same, at the same addresses.

namespace {

constexpr std::uint8_t kStatementOpcodes[] = {OP_ZERO, OP_ONE, OP_TWO, OP_INT8, 0xF4, 0xF8, OP_INT16, OP_INT32,
                                              0x8E, 0x70, 0x71, 0x30, 0x31, 0x32, 0x50, 0x51, 0x52, 0x53,
                                              0x54, 0x55, OP_IF, OP_UNTIL, OP_WHILE, OP_ELSE, OP_ENDIF, OP_DO};
ScriptHandler own_handlers[256];

template <std::uint8_t op>
void Wrapped() { own_handlers[op](); }

template <std::size_t... i>
void WrapStatementOpcodes(std::index_sequence<i...>) {
  ((own_handlers[kStatementOpcodes[i]] = ScriptHandlerTable[kStatementOpcodes[i]],
    ScriptHandlerTable[kStatementOpcodes[i]] = Wrapped<kStatementOpcodes[i]>), ...);
}

void RestoreStatementOpcodes() {
  for (std::uint8_t op : kStatementOpcodes) ScriptHandlerTable[op] = own_handlers[op];
}

class StatementSteps : public VariableSteps {
 protected:
  struct State {
    std::int16_t status;
    std::int16_t depth;
    std::ptrdiff_t current;
    std::ptrdiff_t next;
    std::vector<std::uint32_t> slots;  // every slot, also above the top
    std::vector<std::uint8_t> storage;
  };

  // Where the two runs of one statement differ, or success.
  static testing::AssertionResult SameState(const State& fused, const State& apart) {
    if (fused.status != apart.status)
      return testing::AssertionFailure() << "status " << fused.status << " vs " << apart.status;
    if (fused.depth != apart.depth)
      return testing::AssertionFailure() << "depth " << fused.depth << " vs " << apart.depth;
    if (fused.current != apart.current)
      return testing::AssertionFailure() << "current " << fused.current << " vs " << apart.current;
    if (fused.next != apart.next)
      return testing::AssertionFailure() << "next " << fused.next << " vs " << apart.next;
    if (fused.slots != apart.slots)
      return testing::AssertionFailure() << "slots " << testing::PrintToString(fused.slots) << " vs "
                                         << testing::PrintToString(apart.slots);
    if (fused.storage != apart.storage)
      return testing::AssertionFailure() << "storage " << testing::PrintToString(fused.storage) << " vs "
                                         << testing::PrintToString(apart.storage);
    return testing::AssertionSuccess();
  }

  // Runs `code` after the variable section, the stack filled with `below`
  // entries first.
  State RunStatement(const std::vector<std::uint8_t>& statement, int below, bool wrapped) {
    std::vector<std::uint8_t> code = Section();
    for (int i = 0; i < below; ++i) code.push_back(OP_ZERO);
    code.insert(code.end(), statement.begin(), statement.end());
    if (at_ == nullptr) at_ = Place(std::vector<std::uint8_t>(256));
    std::memset(at_, 0, 256);
    std::memcpy(at_, code.data(), code.size());
    for (int i = 0; i < SCRIPT_VALUE_STACK_ROOM; ++i) {
      ScriptMachine.valueTypes[i] = 0x7777;
      ScriptMachine.values[i] = 0x77777777u;
    }
    if (wrapped) WrapStatementOpcodes(std::make_index_sequence<sizeof kStatementOpcodes>());
    State out;
    out.status = RunScript(at_);
    if (wrapped) RestoreStatementOpcodes();
    out.depth = ScriptMachine.valueDepth;
    out.current = ScriptMachine.currentOpcodeAddress - at_;
    out.next = ScriptMachine.programCounter - at_;
    for (int i = 0; i < SCRIPT_VALUE_STACK_ROOM; ++i) {
      out.slots.push_back(ScriptMachine.valueTypes[i]);
      out.slots.push_back(ScriptMachine.values[i]);
    }
    // The variables and the code: a store may land on either.
    out.storage.assign(at_, at_ + 256);
    return out;
  }
};

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::uint8_t> ReadVariable(std::uint8_t n) {
  return n < 3 ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(OP_ZERO + n), 0x8E, 0x71}
               : std::vector<std::uint8_t>{OP_INT8, n, 0x8E, 0x71};
}

std::vector<std::uint8_t> StoreVariable(std::uint8_t n) {
  return n < 3 ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(OP_ZERO + n), 0x8E, 0x70}
               : std::vector<std::uint8_t>{0xF4, n, 0x8E, 0x70};
}

// A store through a reference the script makes up from a number: it runs
// through the handler table.
std::vector<std::uint8_t> ForgedStore(std::uint32_t address, std::uint16_t type, std::uint32_t value) {
  Asm code;
  code.Int(static_cast<std::int32_t>(address)).Int(type).Op(0x7F).Int(static_cast<std::int32_t>(value)).Op(0x42);
  return code.Bytes();
}

TEST_F(StatementSteps, RunAsOneStepOrThroughTheTableTheyLeaveTheSameState) {
  // Left operands: variables of every kind, a value already on the stack
  // (integer or fixed), nothing at all.
  const std::vector<std::vector<std::uint8_t>> lefts = {
      ReadVariable(0), ReadVariable(1), ReadVariable(2), ReadVariable(3), ReadVariable(4), ReadVariable(5),
      ReadVariable(6), ReadVariable(7), ReadVariable(8), ReadVariable(9), ReadVariable(10), ReadVariable(11),
      ReadVariable(12), {OP_INT32, 0xFF, 0xFF, 0xFF, 0x7F}, {OP_FIXED_LITERAL, 0, 0x80, 1, 0}, {}};
  const std::vector<std::vector<std::uint8_t>> rights = {
      {OP_ONE}, {OP_INT8, 0xFD}, {0xF8, 3}, {OP_INT16, 0x00, 0x80}, {OP_INT32, 0x01, 0x00, 0x00, 0x80},
      ReadVariable(0), ReadVariable(2), ReadVariable(4), ReadVariable(5), ReadVariable(11), {OP_ZERO, 0x8E, 0x70}};
  const std::uint8_t operators[] = {0x30, 0x31, 0x32, 0x50, 0x52, 0x53, 0x55, 0x33, OP_ENDIF};
  // What follows: nothing, stores into variables of several kinds (one
  // read-only, one that does not exist), jumps either way and a jump out of
  // the code.
  const std::vector<std::vector<std::uint8_t>> tails = {
      {OP_END},
      Join({StoreVariable(0), {OP_END}}),
      Join({StoreVariable(1), {OP_END}}),
      Join({StoreVariable(4), {OP_END}}),
      Join({StoreVariable(5), {OP_END}}),
      Join({StoreVariable(8), {OP_END}}),
      Join({StoreVariable(13), {OP_END}}),
      {OP_IF, 2, 0, OP_TWO, OP_END, OP_ONE, OP_END},
      {OP_WHILE, 1, 0, OP_END, OP_TWO, OP_END},
      {OP_IF, 0x00, 0x80, OP_END},
  };
  for (const auto& left : lefts) {
    for (const auto& right : rights) {
      for (std::uint8_t op : operators) {
        for (const auto& tail : tails) {
          for (int below : {0, 61, 62}) {
            const std::vector<std::uint8_t> statement = Join({left, right, {op}, tail});
            const State fused = RunStatement(statement, below, false);
            const State apart = RunStatement(statement, below, true);
            SCOPED_TRACE(testing::PrintToString(statement) + " below " + std::to_string(below));
            ASSERT_TRUE(SameState(fused, apart));
          }
        }
      }
    }
  }
}

// A script that rewrites its own variable block between two reads of the
// same variable: the second read follows the block as it is now, whether the
// machine found the variable again or ran the instructions one by one.
TEST_F(StatementSteps, AVariableBlockRewrittenByItsScriptIsReadAsItIsNow) {
  if (at_ == nullptr) at_ = Place(std::vector<std::uint8_t>(256));
  const std::uint32_t locals = Address32(at_ + 4);
  const std::vector<std::uint8_t> increment = {OP_ZERO, 0x8E, 0x71, OP_ONE, 0x30, OP_ZERO, 0x8E, 0x70};
  const struct {
    const char* what;
    std::vector<std::uint8_t> rewrite;
  } cases[] = {
      // Variable 0's storage moved far beyond the block (variable 1's
      // descriptor bytes kept as they are).
      {"storage beyond the block", ForgedStore(locals + 1, 0x63, 0x28607FF0u)},
      // Variable 0's storage moved onto variable 1's.
      {"storage moved inside the block", ForgedStore(locals + 1, 0x63, 0x28602800u)},
      // Variable 0 made an array whose count lies at its old storage.
      {"scalar made an array", ForgedStore(locals, 0x60, 0x23)},
      // The block's count cut to nothing.
      {"no variables left", ForgedStore(locals - 3, 0x60, 0)},
      // The block's length cut below variable 0's storage.
      {"block shortened", ForgedStore(locals - 2, 0x61, 20)},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> statement = Join({increment, c.rewrite, increment, {OP_END}});
    const State fused = RunStatement(statement, 0, false);
    const State apart = RunStatement(statement, 0, true);
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(SameState(fused, apart));
  }
}

// A loop whose statements write over what a statement in it was read from:
// the bytes of its code or the descriptor of its variable. Each pass must
// run the statement as its bytes are at that moment, whether the machine
// decodes it once for the loop or runs its instructions one by one.
TEST_F(StatementSteps, AStatementRewrittenByAStoreInTheSameLoopRunsAsItIsNow) {
  // A jump at `at` to `to`: an i16 offset from the byte after it.
  auto jump = [](std::uint8_t op, std::size_t at, std::size_t to) {
    const auto offset = static_cast<std::uint16_t>(static_cast<long>(to) - static_cast<long>(at + 3));
    return std::vector<std::uint8_t>{op, static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)};
  };
  // The loop lies inside its DefvarBlock, so that a variable may lie on its
  // code; the block is left by a jump back to the loop's top.
  auto looped = [&](std::vector<std::uint8_t> head, const std::vector<std::uint8_t>& body) {
    head[2] = static_cast<std::uint8_t>(head.size() + body.size() + 1 - 4);
    const std::vector<std::uint8_t> all = Join({head, body, {OP_END}});
    return Join({all, jump(OP_ELSE, all.size(), head.size())});
  };
  // The counter v2 ends each loop after four passes.
  const std::vector<std::uint8_t> count_and_close =
      Join({ReadVariable(2), {OP_ONE, 0x30}, StoreVariable(2), ReadVariable(2), {OP_INT8, 4, 0x55}});
  // The loop's block follows the fixture's (no entries below).
  if (at_ == nullptr) at_ = Place(std::vector<std::uint8_t>(256));
  const std::uint32_t locals = Address32(at_ + Section().size() + 4);
  // v0 = v0 + ...; then a statement that writes over v0's descriptor or the
  // first statement's code.
  const struct {
    const char* what;
    std::uint8_t type;  // v1's
    int at;             // v1's place in the loop's code, -1: v0's descriptor
    std::vector<std::uint8_t> first, second;
  } shapes[] = {
      // Adding 256 moves v0's storage one byte further at every pass.
      {"a store moves a variable", 0x63, -1, {OP_ONE, 0x30},
       Join({ReadVariable(1), {OP_INT16, 0, 1, 0x30}, StoreVariable(1)})},
      // The literal k of `v0 = v0 + k` grows at every pass.
      {"a store rewrites a literal", 0x60, 4, {OP_INT8, 1, 0x30},
       Join({ReadVariable(1), {OP_ONE, 0x30}, StoreVariable(1)})},
      // `+` (0x30) becomes `-` and then `*`.
      {"a store rewrites an operator", 0x60, 5, {OP_INT8, 3, 0x30},
       Join({ReadVariable(1), {OP_ONE, 0x30}, StoreVariable(1)})},
      // A store through the handler table moves v0's storage to offset 13
      // (v1's descriptor written back as it was).
      {"a store through the table moves a variable", 0x63, -1, {OP_ONE, 0x30},
       ForgedStore(locals + 1, 0x63, 13u | 0x63u << 16 | 0u << 24)},
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (const auto& shape : shapes) {
    std::vector<std::uint8_t> head = {OP_DEFVAR, 3, 0, 0, 0x63, 9, 0, shape.type, 0, 0, 0x63, 20, 0};
    head.resize(4 + 24, 0);
    if (shape.at >= 0) head[4 + 3 + 1] = static_cast<std::uint8_t>(head.size() + shape.at - 4);
    std::vector<std::uint8_t> body =
        Join({ReadVariable(0), shape.first, StoreVariable(0), shape.second, count_and_close});
    const std::vector<std::uint8_t> tail = jump(OP_UNTIL, head.size() + body.size(), head.size());
    body.insert(body.end(), tail.begin(), tail.end());
    cases.push_back({shape.what, looped(head, body)});
  }
  for (const auto& c : cases) {
    const State fused = RunStatement(c.bytes, 0, false);
    const State apart = RunStatement(c.bytes, 0, true);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(apart.status, SCRIPT_STOPPED);
    EXPECT_TRUE(SameState(fused, apart));
  }
}

// A loop of statements gives the values the arithmetic gives.
TEST_F(StatementSteps, ALoopOfStatementsCountsAsTheArithmeticDoes) {
  Asm code;
  code.Ops({OP_DEFVAR, 3, 21, 0, 0x63, 9, 0, 0x63, 13, 0, 0x63, 17, 0});
  for (int i = 0; i < 12; ++i) code.Op(0);
  code.Op(OP_DO).Label("top");
  code.Ops({OP_ZERO, 0x8E, 0x71, OP_ONE, 0x30, OP_ZERO, 0x8E, 0x70});         // a = a + 1
  code.Ops({OP_ONE, 0x8E, 0x71, OP_INT8, 3, 0x30, OP_ONE, 0x8E, 0x70});       // b = b + 3
  code.Ops({OP_ONE, 0x8E, 0x71, OP_TWO, 0x8E, 0x71, 0x53}).Jump(OP_IF, "endif");  // if (b > c)
  code.Ops({OP_TWO, 0x8E, 0x71, OP_INT8, 5, 0x30, OP_TWO, 0x8E, 0x70});       //   c = c + 5
  code.Label("endif").Op(OP_ENDIF);
  code.Ops({OP_ZERO, 0x8E, 0x71}).Int(1000).Op(0x55).Jump(OP_UNTIL, "top");  // until (a >= 1000)
  code.Op(OP_END);
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  std::int32_t a = 0, b = 0, c = 0;
  do {
    a = a + 1;
    b = b + 3;
    if (b > c) c = c + 5;
  } while (!(a >= 1000));
  EXPECT_EQ(ReadU32LE(at + 13), static_cast<std::uint32_t>(a));
  EXPECT_EQ(ReadU32LE(at + 17), static_cast<std::uint32_t>(b));
  EXPECT_EQ(ReadU32LE(at + 21), static_cast<std::uint32_t>(c));
}

}  // namespace
