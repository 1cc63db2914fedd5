// The source regenerator: the text it writes for compiled code, and the round
// trip over a corpus of scripts: compile, regenerate, compile again gives the
// same code, and regenerating that gives the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/system_messages.h"
#include "script/compiler.h"
#include "script/script_shared_state.h"
#include "script/source_regenerator.h"
#include "script/tests/compiler_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds the way back to the compile fixture: Regenerate turns code into text, and Text runs source
// through the compiler and back. The corpus tests build on the same two steps.
class RegeneratorTest : public CompileFixture {
 protected:
  void SetUp() override {
    CompileFixture::SetUp();
    // An address left by an earlier run could fall inside the code being listed and put a stop
    // mark into the text; null means no mark.
    ScriptMachine.currentOpcodeAddress = nullptr;
  }

  // The text of `code` with the records; -1 and the text on failure.
  std::pair<int, std::string> Regenerate(const Bytes& code, const Bytes& comments = {}, const Bytes& names = {}) {
    std::vector<char> text(1 << 16);
    // Empty records are passed as null, which lists the code without comments and with numbered
    // variables. The zero-filled buffer of 65536 characters lets the result be read as a
    // terminated string.
    const int status = RegenerateScriptSourceInto(code.data(), code.size(), text.data(), text.size(),
                                                  comments.empty() ? nullptr : comments.data(),
                                                  names.empty() ? nullptr : names.data());
    return {status, std::string(text.data())};
  }

  std::string Text(const std::string& source) {
    // Compiled with true here, as in the corpus test, where the comment and name records go on to
    // the regenerator.
    const Compiled c = Compile(source, true);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a string.
    EXPECT_GT(c.status, 0) << source << ": " << CompileStatusText(c.status);
    const auto [status, text] = Regenerate(c.code, c.comments, c.names);
    EXPECT_EQ(status, 0) << source;
    return text;
  }
};

TEST_F(RegeneratorTest, EmptyCodeGivesEmptyText) { EXPECT_EQ(Regenerate({0x00}), std::make_pair(0, std::string())); }

struct TextCase {
  const char* source;
  const char* text;
};

TEST_F(RegeneratorTest, WritesEachFormBack) {
  // Brackets come back as written, even in (x*y)/z where precedence makes them needless. Blanks
  // separate - -1, whose signs would otherwise run together, and - 1, a negated constant, from the
  // literal -1. Fixed values print four decimals, and a small float changes to an exponent. The
  // string "hi" in four chars lists as 104, 105, 0, 0, the unused places filled with zeros.
  const TextCase cases[] = {
      {"long x, y, z; x = x - (y - z);", "long   x, y, z;\rx=x-(y-z);\r"},
      {"long x, y, z; x = x - y - z;", "long   x, y, z;\rx=x-y-z;\r"},
      {"long x, y, z; x = x * y / z;", "long   x, y, z;\rx=x*y/z;\r"},
      {"long x, y, z; x = (x * y) / z;", "long   x, y, z;\rx=(x*y)/z;\r"},
      {"long x, y, z; x = x == (y == z);", "long   x, y, z;\rx=x==(y==z);\r"},
      {"long x, y; x = x && y || !x;", "long   x, y;\rx=x && y || !x;\r"},
      {"long x; x = x - -1; x = - 1; x = -(x + 1);", "long   x;\rx=x- -1;\rx=- 1;\rx=-(x+1);\r"},
      {"fixed f; f = 1.5;", "fixed  f;\rf=1.5000;\r"},
      {"float g; g = 0.00001; g = 2.500000;", "float  g;\rg=1.000000e-05;\rg=2.500000;\r"},
      {"long x; x = 0x1F + 0b101 + -0x10;", "long   x;\rx=0x1f+0b101+-0x10;\r"},
      {"proc (abcdefgh, 0, 1); return;", "proc (abcdefgh, 0, 1);\rreturn;\r"},
      {"proc (p); proc (q, 1); return (3);", "proc (p);\rproc (q, 1);\rreturn (3);\r"},
      {"long x; if (x) x = 1; else { x = 2; x = 3; }", "long   x;\rif (x)\r  x=1;\relse\r{\r  x=2;\r  x=3;\r}\r"},
      {"long x; while (x < 3) ++x;", "long   x;\rwhile (x<3)\r  ++x;\r"},
      {"long x; do x += 1; until (x);", "long   x;\rdo\r  x+=1;\runtil (x);\r"},
      {"repeat (2) print (1);", "repeat (2)\r  print (1);\r"},
      {"switch (1); case 1: print (1); else ;", "switch (1);\r  case 1: print (1);\r  else\r    ;\r"},
      {"long t; time (&t, &t, &t); xpos (#1) = 3;", "long   t;\rtime (&t, &t, &t);\rxpos (#1)=3;\r"},
      {"char s[4] = \"hi\"; unsigned short u = 7;", "char   s[4] = {104, 105, 0, 0};\runsigned short   u = 7;\r"},
      {"angle a = 90.0;", "angle  a = 90.0000;\r"},
      {"print (\"tab\\there\\x01\");", "print (\"tab\\there\\x01\");\r"},
      {"/* first */\rprint (1); /* second */", "/* first */\rprint (1); /* second */\r"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Text(c.source), c.text);
  }
}

// Without the name record, numbers follow the order of declaration, so a becomes v0 and b becomes
// v1.
TEST_F(RegeneratorTest, VariablesWithoutNamesAreNumbered) {
  const Compiled c = Compile("long a, b; b = a;");
  const auto [status, text] = Regenerate(c.code);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, "long   v0, v1;\rv1=v0;\r");
}

TEST_F(RegeneratorTest, BreaksLongLinesAtBlanksAndInsideStrings) {
  // The 150 letters cannot fit in two lines of 72, so the string itself has to be split, while the
  // long condition offers blanks to break at.
  const std::string source = "print (\"" + std::string(150, 'q') + "\"); long x; x = x && x && x && x && x && x && x && x && x && x && x && x && x && x;";
  const std::string text = Text(source);
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line, '\r')) {
    EXPECT_LE(line.size(), 72u) << line;
    ++count;
  }
  // Guards the loop above, which would pass on a text that held no lines.
  EXPECT_GT(count, 5);
  // The pieces of the string compile back to the same bytes.
  EXPECT_EQ(Compile(text).code, Compile(source).code);
}

TEST_F(RegeneratorTest, AnUnprintableInstructionGivesTheSystemMessage) {
  for (const Bytes& code : {Bytes{0x22, 0x00}, Bytes{0xFE, 0x05, 0x00}, Bytes{0xFF, 0x07, 0x00}, Bytes{0x30, 0x00},
                            Bytes{0x01, 0x09, 0x00, 0x00}, Bytes{0x13, 0xFF, 0x7F}}) {
    const auto [status, text] = Regenerate(code);
    EXPECT_EQ(status, -1);
    // The message takes the place of the text, so a caller that shows the buffer without looking
    // at the status still shows something readable.
    EXPECT_EQ(text, SystemMessage(MESSAGE_UNPRINTABLE_INSTRUCTION));
  }
}

TEST_F(RegeneratorTest, MarksTheInstructionTheMachineStoppedAt) {
  const Compiled c = Compile("print (1); print (2);");
  std::uint8_t* placed = Place(c.code);
  // The mark is found by address, so the listing must read these same placed bytes and not the
  // compiler's copy. The first statement takes bytes 0 and 1, which puts the second one's operand
  // at 2.
  ScriptMachine.currentOpcodeAddress = placed + 2;  // the second statement's 2
  std::vector<char> text(256);
  ASSERT_EQ(RegenerateScriptSource(placed, text.data(), text.data() + text.size(), nullptr, nullptr), 0);
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows, and the 2 would become part of it.
  EXPECT_EQ(std::string(text.data()), "print (1);\rprint (\x0F" "2);\r");
}

// The world editor's words, in the order of their opcodes from 0x260: each
// compiles to its two bytes, lists back under its name, and stops the run
// with SCRIPT_INVALID_OPERATION where it stands.
TEST_F(RegeneratorTest, EditorWordsCompileListBackAndAreRefusedWhenRun) {
  // The order is part of the test, since the expected low byte goes up by one with each word. The
  // 32 words run from 0x60 to 0x7F, with _select, the fourth, at 0x63; a word inserted midway
  // shifts those after it.
  const char* words[] = {"_gettype", "_1stsel",  "_nextsel", "_select",  "_deselec", "_obeyshp", "_relx",
                         "_rely",    "_relz",    "_geomp1",  "_geomp2",  "_geommul", "_geomshf", "_newrel",
                         "_newgeom", "_newfac",  "_mkdyn",   "_mkstat",  "_gtor",    "_clrsel",  "_redraw",
                         "_shpcol",  "_clrshp",  "_meshfac", "_facattr", "_setcel",  "_cel",     "_numcels",
                         "_1stfac",  "_nextfac", "_numpts",  "_facpnt"};
  std::uint8_t low = 0x60;
  for (const char* word : words) {
    SCOPED_TRACE(word);
    const std::string source = std::string("share (0) = 7; ") + word + "; share (0) = 9;";
    const Compiled c = Compile(source);
    ASSERT_GT(c.status, 0) << CompileStatusText(c.status);
    const Bytes expected = {0x28, 0x92, 0xF0, 0x07, 0x42, 0x21, 0xFD, low, 0x28, 0x92, 0xF0, 0x09, 0x42, 0x21, 0x00};
    EXPECT_EQ(c.code, expected);
    EXPECT_EQ(Regenerate(c.code).second, std::string("share (0)=7;\r") + word + ";\rshare (0)=9;\r");
    // Cleared so that a 7 left by the word before cannot pass for this run's.
    SharedVariables[0] = 0;
    EXPECT_EQ(RunScript(Place(c.code)), SCRIPT_INVALID_OPERATION);
    // 7 shows that the run reached the word, and the absence of 9 that it went no further.
    EXPECT_EQ(SharedVariables[0], 7);
    ++low;
  }
}

TEST_F(RegeneratorTest, ObjectsPrintByNameWhenTheNameLeadsBack) {
  // The message table is global, so the entry is saved and put back at the end. The check between
  // uses EXPECT, which lets the test reach that last line even when it fails.
  const char* saved = SystemMessageTable[MESSAGE_DEFAULT_OBJECT_NAME];
  SystemMessageTable[MESSAGE_DEFAULT_OBJECT_NAME] = "Object";
  WorldNames names;
  names.Object(4, "door");
  names.Object(5, "Object");  // the default name is no name
  names.Object(6, "door");    // a second door: its name would lead to 4
  EXPECT_EQ(Text("kill (#4); kill (#5); kill (#6);"), "kill ('door');\rkill (#5);\rkill (#6);\r");
  SystemMessageTable[MESSAGE_DEFAULT_OBJECT_NAME] = saved;
}

// ---- The round trip ----------------------------------------------------------------

class CorpusTest : public RegeneratorTest {
 protected:
  void SetUp() override {
    // The base setup runs first; the procedures, names and scripts added after it must be in place
    // before the test body compiles.
    RegeneratorTest::SetUp();
    SetProcedures({{"seven", 0, 1, {0xF0, 0x07, 0x85}},
                   {"halve", 1, 1, {0x28, 0x85}},
                   {"five", 0, 1, {0xF0, 0x05, 0x85}},
                   {"shout", 0, 0, {0x83}}});
    names_.Object(2, "door", {{0, "on"}});
    names_.Object(3, "lamp", {{0, "level"}, {1, "count"}});
    AddScript(2, Asm().Ops({0x0F, 0x01, 0x07, 0x00, 0x63, 0x03, 0x00, 0, 0, 0, 0, 0x00}));
    AddScript(3, Asm().Ops({0x0F, 0x02, 0x0E, 0x00, 0x63, 0x06, 0x00, 0x63, 0x0A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}));
  }
  // A member, so that the names last through the test body; a local in SetUp would be gone before
  // it.
  WorldNames names_;
};

TEST_F(CorpusTest, CompileRegenerateCompileGivesTheSameCode) {
  const std::filesystem::path folder = std::filesystem::path(ORVANE_TEST_DATA_DIR) / "compiler_corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Other files may lie in the folder without being compiled or counted.
    if (entry.path().extension() != ".qtx") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    // Binary mode keeps the line ends as stored, where text mode may translate them on some
    // platforms.
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra brackets around the first iterator keep the line from being parsed as a function
    // declaration.
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Compiled first = Compile(source, true);
    // A fatal failure ends the test at this file, so the ones after it are not tried; the message
    // gives the line of the compile fault.
    ASSERT_GT(first.status, 0) << CompileStatusText(first.status) << " at line "
                               << LocateInText(first.text, CompileFaultPosition()).line;
    const auto [status1, text1] = Regenerate(first.code, first.comments, first.names);
    ASSERT_EQ(status1, 0);
    const Compiled second = Compile(text1, true);
    ASSERT_GT(second.status, 0) << CompileStatusText(second.status) << " at line "
                                << LocateInText(second.text, CompileFaultPosition()).line << " of\n" << text1;
    // Code is compared rather than source, since the regenerated text may lay out the same program
    // differently.
    EXPECT_EQ(second.code, first.code) << text1;
    const auto [status2, text2] = Regenerate(second.code, second.comments, second.names);
    ASSERT_EQ(status2, 0);
    // Catches what equal code cannot show: comments or names that were lost or moved on the second
    // pass.
    EXPECT_EQ(text2, text1);
  }
  // A folder with no scripts would otherwise pass without testing anything.
  EXPECT_GE(files, 6);
}

}  // namespace
