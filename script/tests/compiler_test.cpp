// The compiler: the code it writes for each form, the faults it reports with
// their place in the text, the records it fills, and compiled scripts running
// on the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/compiler.h"
#include "script/script_shared_state.h"
#include "script/tests/compiler_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class CompilerTest : public CompileFixture {};

struct CodeCase {
  const char* source;
  Bytes code;
};

TEST_F(CompilerTest, WritesTheCodeOfEachForm) {
  const CodeCase cases[] = {
      {"", {0x00}},
      {"  /* only a comment */  ", {0x00}},
      // The declaration's DefvarBlock, the index constant, `var`, 5, `=`,
      // `drop` and `end`: the load after `var` went with the assignment.
      {"long x; x = 5;", {0x0F, 0x01, 0x07, 0x00, 0x63, 0x03, 0x00, 0, 0, 0, 0, 0x28, 0x8E, 0xF0, 0x05, 0x42, 0x21, 0x00}},
      // The constants -2..2 take one byte; then the smallest literal size.
      {"-2;-1;0;1;2;", {0x2C, 0x21, 0x2B, 0x21, 0x28, 0x21, 0x29, 0x21, 0x2A, 0x21, 0x00}},
      {"127; 128;", {0xF0, 0x7F, 0x21, 0xF1, 0x80, 0x00, 0x21, 0x00}},
      {"524287; 524288;", {0xF2, 0xFF, 0xFF, 0x07, 0x21, 0xF3, 0x00, 0x00, 0x08, 0x00, 0x21, 0x00}},
      {"0x10; 0b101; -0x10;", {0xF4, 0x10, 0x21, 0xF8, 0x05, 0x21, 0xF4, 0xF0, 0x21, 0x00}},
      // 1.5 is fixed 98304; five decimals or 40000.0 make a float.
      {"1.5;", {0xEE, 0x00, 0x80, 0x01, 0x00, 0x21, 0x00}},
      {"40000.0;", {0xEC, 0x00, 0x40, 0x1C, 0x47, 0x21, 0x00}},
      // `/` binds tighter than `*`; `-` and `+` group to the left.
      {"3 * 4 / 5;", {0xF0, 3, 0xF0, 4, 0xF0, 5, 0x33, 0x32, 0x21, 0x00}},
      {"3 / 4 * 5;", {0xF0, 3, 0xF0, 4, 0x33, 0xF0, 5, 0x32, 0x21, 0x00}},
      {"3 - 4 + 5;", {0xF0, 3, 0xF0, 4, 0x31, 0xF0, 5, 0x30, 0x21, 0x00}},
      {"\"ab\" \"c\";", {0x13, 0x04, 0x00, 'a', 'b', 'c', 0x00, 0x21, 0x00}},
      {"\"\\x41\\n\\\\\";", {0x13, 0x04, 0x00, 'A', '\n', '\\', 0x00, 0x21, 0x00}},
      // An `if` ends with 0x03 and needs no closing word.
      {"if (1) 2;", {0x29, 0x01, 0x03, 0x00, 0x2A, 0x21, 0x03, 0x00}},
      {"if (1) ; else ;", {0x29, 0x01, 0x03, 0x00, 0x02, 0x01, 0x00, 0x03, 0x00}},
      {"repeat (3) ;", {0xF0, 0x03, 0x08, 0x09, 0xFD, 0xFF, 0x00}},
      // A name that begins with a keyword is read as that keyword.
      {"ifx;", {}},
      {"#12;", {0xEF, 0x0C, 0x00, 0x21, 0x00}},
      {"print (1);", {0x29, 0x9F, 0x00}},
      {"lock;", {0x18, 0x00, 0x00, 0x00}},
      {"resume (1, 1);", {0x0E, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}},
      {"table (1) {5, 6};", {0x29, 0x11, 0x02, 5, 0, 0, 0, 6, 0, 0, 0, 0x21, 0x00}},
      {"table (1) {#5, 6};", {0x29, 0x14, 0x02, 5, 0, 0, 0, 6, 0, 0, 0, 0x21, 0x00}},
      {"alloc (2);", {0x15, 0x02, 0x00, 0x00, 0x00, 0x21, 0x00}},
      {"xpos (#1) = 3;", {0xEF, 0x01, 0x00, 0xFC, 0x10, 0xF0, 0x03, 0x42, 0x21, 0x00}},
      {"xpos (#1);", {0xEF, 0x01, 0x00, 0xFC, 0x10, 0x71, 0x21, 0x00}},
      {"&xpos (#1);", {0xEF, 0x01, 0x00, 0xFC, 0x10, 0x21, 0x00}},
      // The world editor's first and last words: statements of two bytes.
      {"_gettype; _facpnt;", {0xFD, 0x60, 0xFD, 0x7F, 0x00}},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.source);
    const Compiled out = Compile(c.source);
    if (c.code.empty()) {
      EXPECT_LT(out.status, 0);
      continue;
    }
    ASSERT_GT(out.status, 0) << CompileStatusText(out.status);
    EXPECT_EQ(out.code, c.code);
  }
}

struct FaultCase {
  const char* source;
  int status;
  int line;
  int column;
};

TEST_F(CompilerTest, ReportsEachFaultWithItsPlace) {
  const FaultCase cases[] = {
      {"x = 1;", COMPILE_UNKNOWN_NAME, 1, 1},
      {"1;\n/* open", COMPILE_BLOCK_FAULT, 2, 1},
      {"proc (9a);", COMPILE_BAD_PROCEDURE_NAME, 1, 7},
      {"proc (abcdefghi);", COMPILE_BAD_PROCEDURE_NAME, 1, 7},
      {"proc (a); proc (a);", COMPILE_BAD_PROCEDURE_NAME, 1, 17},
      {"proc (print);", COMPILE_BAD_PROCEDURE_NAME, 1, 7},
      {"long x;\nlong x;", COMPILE_BAD_DECLARATION, 2, 6},
      {"long print;", COMPILE_BAD_DECLARATION, 1, 6},
      {"long x y;", COMPILE_BAD_DECLARATION, 1, 8},
      {"long *p = 3;", COMPILE_BAD_DECLARATION, 1, 10},
      {"objnum o = 3;", COMPILE_BAD_DECLARATION, 1, 11},
      {"#10000;", COMPILE_BAD_OBJECT_NUMBER, 1, 6},
      {"1\n2;", COMPILE_OPERATOR_EXPECTED, 2, 1},
      {"1 2;", COMPILE_OPERATOR_EXPECTED, 1, 3},
      {"print (1) 2;", COMPILE_SEMICOLON_EXPECTED, 1, 11},
      {"kill (1);", COMPILE_OBJECT_EXPECTED, 1, 8},
      {"5 = 3;", COMPILE_WRITABLE_EXPECTED, 1, 3},
      {"layer (#1) = 3;", COMPILE_WRITABLE_EXPECTED, 1, 12},
      {"midi (3);", COMPILE_STRING_EXPECTED, 1, 8},
      {"long", COMPILE_BAD_OBJECT_VARIABLE, 1, 5},
      {"long ;", COMPILE_BAD_OBJECT_VARIABLE, 1, 6},
      {"\"abc", COMPILE_BAD_STRING, 1, 5},
      {"\"ab\ncd\";", COMPILE_BAD_STRING, 1, 4},
      {"\"last\"", COMPILE_BAD_STRING, 1, 7},
      {"char s[2] = \"abc\";", COMPILE_BAD_STRING, 1, 16},
      {"print 1;", COMPILE_OPEN_PARENTHESIS_EXPECTED, 1, 7},
      {"print (1;", COMPILE_CLOSE_PARENTHESIS_EXPECTED, 1, 9},
      {"(1;", COMPILE_CLOSE_PARENTHESIS_EXPECTED, 1, 3},
      {"limit (1 2);", COMPILE_OPERATOR_EXPECTED, 1, 10},
      {"limit (1;", COMPILE_COMMA_EXPECTED, 1, 9},
      {"1e;", COMPILE_INTEGER_EXPECTED, 1, 1},
      {"switch (1); case 1.5: ;", COMPILE_INTEGER_EXPECTED, 1, 18},
      {"return;", COMPILE_RETURN_OUTSIDE_PROCEDURE, 1, 1},
      {"3[1];", COMPILE_NOT_INDEXABLE, 1, 2},
      {"long a[2]; a[1;", COMPILE_CLOSE_BRACKET_EXPECTED, 1, 15},
      {"proc (p, 2);", COMPILE_BAD_RESULT_COUNT, 1, 10},
      {"proc (p, 0, 8);", COMPILE_BAD_ARGUMENT_COUNT, 1, 13},
      {"switch (1); case 1 ;", COMPILE_COLON_EXPECTED, 1, 20},
      {"table (1) 5;", COMPILE_OPEN_BRACE_EXPECTED, 1, 11},
      {"long a[2] = 5;", COMPILE_OPEN_BRACE_EXPECTED, 1, 13},
      {"{ 1;", COMPILE_CLOSE_BRACE_EXPECTED, 1, 5},
      {"long a[2] = {1, 2, 3};", COMPILE_CLOSE_BRACE_EXPECTED, 1, 20},
      {"long a[3] = {1 2};", COMPILE_COMMA_EXPECTED, 1, 16},
      {"alloc (3;", COMPILE_CLOSE_BRACE_EXPECTED, 1, 9},
      {"else ;", COMPILE_BLOCK_FAULT, 1, 5},
      {"until (1);", COMPILE_BLOCK_FAULT, 1, 10},
      {"endwhile;", COMPILE_BLOCK_FAULT, 1, 9},
      {"do ;", COMPILE_BLOCK_FAULT, 1, 5},
      {"switch (1);", COMPILE_BLOCK_FAULT, 1, 12},
      {"repeat (2) proc (p);", COMPILE_BLOCK_FAULT, 1, 16},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.source);
    const Compiled out = Compile(c.source);
    EXPECT_EQ(out.status, c.status) << CompileStatusText(out.status);
    if (c.column == 0) continue;
    const TextLocation at = LocateInText(out.text, CompileFaultPosition());
    EXPECT_EQ(at.line, c.line);
    EXPECT_EQ(at.column, c.column);
    // The fault stays in the machine's current opcode register for libraries.
    EXPECT_EQ(reinterpret_cast<const char*>(ScriptMachine.currentOpcodeAddress), CompileFaultPosition());
  }
}

// The type bytes of the built-ins' records take the operands that scripts
// pass them: arrays as buffers, integers where fractions may go.
TEST_F(CompilerTest, BuiltinsTakeTheOperandsScriptsPassThem) {
  for (const char* source : {
           "short kinds[4]; objnum made; made = create (3, kinds);",
           "char s[8]; strcpy (s, \"a\"); ftoa (s, 2); strcat (s, \"b\");",
           "long x; x = fsin (90) + pow (2, x);",
           "char s[16]; ddeget (1, \"item\", s, 16);",
       }) {
    SCOPED_TRACE(source);
    const Compiled out = Compile(source);
    EXPECT_GT(out.status, 0) << CompileStatusText(out.status);
  }
}

TEST_F(CompilerTest, FifteenBlocksNestButNotSixteen) {
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "if (1) ";
  EXPECT_GT(Compile(fifteen + "2;").status, 0);
  EXPECT_EQ(Compile("if (1) " + fifteen + "2;").status, COMPILE_BLOCK_FAULT);
  // A `while` takes two entries: seven fit beside one `if`.
  std::string whiles;
  for (int i = 0; i < 7; ++i) whiles += "while (1) ";
  EXPECT_GT(Compile("if (1) " + whiles + "2;").status, 0);
  EXPECT_EQ(Compile("if (1) if (1) " + whiles + "2;").status, COMPILE_BLOCK_FAULT);
}

TEST_F(CompilerTest, DeepTextEndsTheCompileInsteadOfTheStack) {
  EXPECT_EQ(Compile(std::string(5000, '{')).status, COMPILE_TOO_BIG);
  EXPECT_EQ(Compile(std::string(5000, '(') + "1").status, COMPILE_TOO_BIG);
  EXPECT_EQ(Compile(std::string(5000, '-') + "x").status, COMPILE_TOO_BIG);
}

TEST_F(CompilerTest, NeverWritesPastTheCodeBuffer) {
  const std::string text = "print (\"" + std::string(200, 'a') + "\");";
  for (std::size_t room : {0u, 1u, 10u, 100u, 205u}) {
    Bytes code(room + 16, 0xAA);
    const CompileOutput out{code.data(), room, nullptr, 0, nullptr, 0};
    EXPECT_EQ(CompileScriptInto(text.c_str(), out), COMPILE_TOO_BIG);
    for (std::size_t i = room; i < code.size(); ++i) ASSERT_EQ(code[i], 0xAA) << room;
  }
  Bytes code(206);
  EXPECT_EQ(CompileScriptInto(text.c_str(), {code.data(), code.size(), nullptr, 0, nullptr, 0}), 206);
}

TEST_F(CompilerTest, ProceduresOpenSectionsOnlyWithAnArgumentCount) {
  // A procedure with a name only declares into the script's top section,
  // whose block ends up ahead of every header.
  const Compiled shortForm = Compile("proc (a); long x; x = 1;");
  ASSERT_GT(shortForm.status, 0);
  EXPECT_EQ(shortForm.code[0], OP_DEFVAR);
  EXPECT_EQ(shortForm.code[11], OP_PROC);
  // One with a result and argument count gets its own block right after its
  // header, and its header's length covers it.
  const Compiled own = Compile("proc (a, 0, 2); long x; x = 1;");
  ASSERT_GT(own.status, 0);
  EXPECT_EQ(own.code[0], OP_PROC);
  EXPECT_EQ(own.code[11], 0x20);
  EXPECT_EQ(own.code[12], OP_DEFVAR);
  EXPECT_EQ(ReadU16LE(&own.code[1]), own.code.size() - 1 - 3);
}

TEST_F(CompilerTest, ReturnTakesAValueInAProcedureWithAResult) {
  EXPECT_EQ(Compile("proc (p, 0); return;").code, (Bytes{0x0A, 0x0A, 0x00, 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0x83, 0x00}));
  EXPECT_EQ(Compile("proc (p, 1); return (2);").code,
            (Bytes{0x0A, 0x0B, 0x00, 'p', 0, 0, 0, 0, 0, 0, 0, 1, 0x2A, 0x85, 0x00}));
}

TEST_F(CompilerTest, CharArraysTakeStringsUpToTheirLength) {
  const Compiled ok = Compile("char s[6] = \"abc\";");
  ASSERT_GT(ok.status, 0);
  // DefvarBlock (4 + 3 + 2 + 6), then the InitBlock: 0x10, done 0, length,
  // one entry {index 0, six bytes}.
  const Bytes init(ok.code.begin() + 15, ok.code.end() - 1);
  EXPECT_EQ(init, (Bytes{0x10, 0x00, 0x08, 0x00, 0x01, 0x00, 'a', 'b', 'c', 0, 0, 0}));
  EXPECT_EQ(Compile("char s[2] = \"abc\";").status, COMPILE_BAD_STRING);
}

TEST_F(CompilerTest, AnglesDeclareBesideTheAngleFunction) {
  const Compiled out = Compile("angle a = 90.0, b = 16384; a = angle (#1, #2);");
  ASSERT_GT(out.status, 0) << CompileStatusText(out.status);
  EXPECT_EQ(out.code[4], 0x62);
  // Both 90 degrees: the real number in degrees, the integer in units. The
  // InitBlock follows the 14-byte DefvarBlock, the last declared first.
  const Bytes init(out.code.begin() + 14, out.code.begin() + 25);
  EXPECT_EQ(init, (Bytes{0x10, 0x00, 0x07, 0x00, 0x02, 0x01, 0x00, 0x40, 0x00, 0x00, 0x40}));
}

TEST_F(CompilerTest, FillsTheCommentAndNameRecords) {
  const Compiled out = Compile("/* head */\nlong a, b; /* after */\na = 1;", true);
  ASSERT_GT(out.status, 0);
  // Comment record: kind 3, length, the comments with their offsets, 32767.
  EXPECT_EQ(ReadU16LE(&out.comments[0]), 3);
  const std::vector<std::pair<int, std::string>> comments = CommentsOf(out.comments);
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0], std::make_pair(0, std::string("/* head */")));
  // The declarations wrote no code; the block they got lies before it.
  EXPECT_EQ(comments[1], std::make_pair(18, std::string(" /* after */")));
  // Name record: kind 2, 6 + 10 per entry, the count, {number, name}.
  EXPECT_EQ(ReadU16LE(&out.names[0]), 2);
  EXPECT_EQ(ReadU16LE(&out.names[2]), 26);
  EXPECT_EQ(ReadU16LE(&out.names[4]), 2);
  EXPECT_EQ(out.names[6], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out.names[7]), "a");
  EXPECT_EQ(out.names[16], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out.names[17]), "b");
}

TEST_F(CompilerTest, NamesNumberOnAcrossSections) {
  const Compiled out = Compile("long a; proc (p, 0, 0); long b; defvar (2);", true);
  ASSERT_GT(out.status, 0);
  EXPECT_EQ(ReadU16LE(&out.names[4]), 4);
  const int expected[] = {0, 1, 2, 3};
  const char* names[] = {"a", "b", "v2", "v3"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out.names[6 + 10 * i], expected[i]);
    EXPECT_STREQ(reinterpret_cast<const char*>(&out.names[7 + 10 * i]), names[i]);
  }
}

// Compiled scripts run on the machine; the shared variables carry results out.
struct RunCase {
  const char* source;
  std::int32_t expected;
};

TEST_F(CompilerTest, CompiledScriptsRunAsWritten) {
  const RunCase cases[] = {
      {"share (0) = 7 - 2 - 1;", 4},
      {"share (0) = 2 * 3 + 4 * 5;", 26},
      {"long x; x = 3; x += 4; share (0) = x;", 7},
      {"long a, b; a = b = 3; share (0) = a + b;", 6},
      {"if (0) share (0) = 1; else share (0) = 2;", 2},
      {"long n; repeat (3) n += 2; share (0) = n;", 6},
      {"long n; repeat (0) n += 2; share (0) = n;", 2},
      {"long n; while (n < 5) n += 1; share (0) = n;", 5},
      {"long n; do n += 1; until (n >= 4); share (0) = n;", 4},
      {"long n; repeat (9) { n += 1; if (n == 3) break; } share (0) = n;", 3},
      {"long n; while (1) { n += 1; if (n == 6) break; } share (0) = n;", 6},
      {"switch (2); case 1: share (0) = 10; case 2: share (0) = 20; case 3: share (0) = 30;", 20},
      {"switch (9); case 1: share (0) = 10; else share (0) = 99;", 99},
      {"long n; repeat (3) { switch (n); case 1: break; else n += 1; } share (0) = n + 100;", 101},
      {"long a[3] = {4, 5, 6}; a[1] = a[0] + a[2]; share (0) = a[1];", 10},
      {"long x = 41; ++x; share (0) = x;", 42},
      {"char s[4] = \"ab\"; share (0) = s[1];", 'b'},
      {"long t[2]; long *p; share (0) = 3;", 3},
      {"share (0) = table (2) {10, 20, 30};", 30},
      {"share (0) = strlen (\"hello\");", 5},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.source);
    SharedVariables[0] = -12345;
    const Compiled out = Compile(c.source);
    ASSERT_GT(out.status, 0) << CompileStatusText(out.status) << " at "
                             << LocateInText(out.text, CompileFaultPosition()).column;
    EXPECT_EQ(RunScript(Place(out.code)), SCRIPT_STOPPED);
    EXPECT_EQ(SharedVariables[0], c.expected);
  }
}

TEST_F(CompilerTest, CallsTheWorldsProceduresByName) {
  // The world's table: `twice` (one argument, a result) and `seven`.
  SetProcedures({{"twice", 1, 1, {0x28, 0x85}}, {"seven", 0, 1, {0xF0, 0x07, 0x85}}});
  const Compiled out = Compile("share (0) = twice (seven) + 1;");
  ASSERT_GT(out.status, 0) << CompileStatusText(out.status);
  const Bytes call{0x16, 0x01, 0x00, 0x01, 0x00};
  EXPECT_NE(std::search(out.code.begin(), out.code.end(), call.begin(), call.end()), out.code.end());
}

TEST_F(CompilerTest, ReachesOtherObjectsVariablesByName) {
  // Object 3 is named "lamp"; its script declares `level` as variable 1.
  WorldNames names;
  names.Object(3, "lamp", {{0, "on"}, {1, "level"}});
  AddScript(3, Asm().Ops({0x0F, 0x02, 0x0C, 0x00, 0x63, 0x06, 0x00, 0x61, 0x0A, 0x00, 0, 0, 0, 0, 0, 0, 0x00}));
  const Compiled out = Compile("'LAMP'.level = 4; #3.on;");
  ASSERT_GT(out.status, 0) << CompileStatusText(out.status);
  const Bytes expected{0xF1, 0x01, 0x00, 0xEF, 0x03, 0x00, 0x96, 0xF0, 0x04, 0x42, 0x21,
                       0xF1, 0x00, 0x00, 0xEF, 0x03, 0x00, 0x96, 0x71, 0x21, 0x00};
  EXPECT_EQ(out.code, expected);
  EXPECT_EQ(Compile("'nobody';").status, COMPILE_UNKNOWN_NAME);
  EXPECT_EQ(Compile("#3.missing;").status, COMPILE_BAD_OBJECT_VARIABLE);
}

// Another object's char array is a string, and a destination, like one of
// the script's own: its declaration in that object's script says it is an
// array, which is not loaded. Without a declaration to read (object 4 has no
// script yet) the variable is taken as a scalar and loaded, so a string
// needs its address; so does `gvar`, whose result is loaded as a value.
TEST_F(CompilerTest, AnotherObjectsCharArrayIsAString) {
  WorldNames names;
  names.Object(3, "lamp", {{0, "name"}, {1, "after"}});
  names.Object(4, "later", {{0, "name"}});
  const Compiled declared = Compile("char name[16]; long after;");
  ASSERT_GT(declared.status, 0);
  Asm code;
  for (std::uint8_t b : declared.code) code.Op(b);
  AddScript(3, code);
  const struct {
    const char* source;
    int status;  // 1: compiles
  } cases[] = {
      {"strcpy (#3.name, \"x\");", 1},
      {"strcat ('lamp'.name, #3.name);", 1},
      {"long n; n = strlen (#3.name) + #3.name[2];", 1},
      {"ltoa (#3.name, 5);", 1},
      {"strcpy (#4.name, \"x\");", COMPILE_STRING_EXPECTED},
      {"strcpy (&#4.name, \"x\");", 1},
      {"strcpy (gvar (0, #3), \"x\");", COMPILE_STRING_EXPECTED},
      {"strcpy (&gvar (0, #3), \"x\");", 1},
  };
  for (const auto& c : cases) {
    const Compiled out = Compile(c.source);
    if (c.status == 1) {
      EXPECT_GT(out.status, 0) << c.source << ": " << CompileStatusText(out.status);
    } else {
      EXPECT_EQ(out.status, c.status) << c.source;
    }
  }
  // The array is passed as gvar's reference, not loaded.
  const Compiled out = Compile("strcpy (#3.name, \"x\");");
  const Bytes reference{0xF1, 0x00, 0x00, 0xEF, 0x03, 0x00, 0x96, 0x13};
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.code.begin()));
}

}  // namespace

