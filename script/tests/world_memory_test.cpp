// What a world's scripts may write of their own memory, run as the object
// pass runs them in a world of real records: never the words that shape the
// records (heads, end words, an object's links), never past the storage of a
// destination (a variable wherever it is passed, an `alloc` block, one flag),
// and `alloc` blocks are destinations.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/system_messages.h"
#include "engine/command_dispatch.h"
#include "engine/engine_settings.h"
#include "platform/address_space.h"
#include "platform/world_files.h"
#include "platform/world_read_answers.h"
#include "script/compiler.h"
#include "script/script_files.h"
#include "script/script_memory.h"
#include "script/script_variables.h"
#include "script/tests/compiler_test_support.h"
#include "script/tests/object_builtin_world.h"
#include "engine/tests/startup_test_support.h"
#include "world/tests/test_files.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/script_reach.h"
#include "world/tests/readable_room_scope.h"
#include "world/world_load.h"

namespace {

Bytes Compiled(const std::string& source) {
  std::vector<std::uint8_t> code(32767);
  const CompileOutput output{code.data(), code.size(), nullptr, 0, nullptr, 0};
  const std::int16_t length = CompileScriptInto(source.c_str(), output);
  EXPECT_GT(length, 0) << source << ": " << CompileStatusText(length);
  code.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return code;
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

class WorldMemory : public ObjectBuiltins {
 protected:
  void SetUp() override {
    ObjectBuiltins::SetUp();
    // The integer and float formats of `ltoa` and `ftoa`.
    SystemMessageTable[290] = "%g";
    SystemMessageTable[291] = "%ld";
  }
  void TearDown() override {
    RestoreBuiltInSystemMessages();
    ObjectBuiltins::TearDown();
  }
  // The world: the root carries the procedure table `procedures`; object 1
  // five colours, the script `script` and a text record after it; object 2
  // the script `other`. Object 1's script is compiled against the world's
  // procedures, as the editor compiles it.
  void BuildWorld(const std::string& script, const std::string& procedures = "", const std::string& other = "") {
    const Bytes table = procedures.empty() ? Bytes{} : Compiled(procedures);
    const Bytes otherCode = Compiled(other);
    Build(Objects(table, Compiled(""), otherCode));
    const Bytes code = Compiled(script);
    Build(Objects(table, code, otherCode));
  }
  // A world whose only object, 1, runs `script` and carries a text and then
  // a label (its text pointer 0, no message).
  // Object 1 with `script` and a label naming world message `message`.
  void BuildLabelledWorld(const std::string& script, std::uint16_t message = 0) {
    const Bytes code = Compiled(script);
    TestObject root = WorldRoot({});
    TestObject one = Solid(1, {0, 0, 0}, {100, 100, 100});
    Bytes label(16, 0);
    PutU16(label, LABEL_MESSAGE_NUMBER - 4, message);
    label.push_back(0xFF);
    label.push_back(0xFF);
    one.records = {::Record(SLOT_SCRIPT, code), ::Record(SLOT_TEXT, Bytes{'a', 'f', 't', 'e', 'r', 0}),
                   ::Record(SLOT_LABEL, label)};
    Build({root, one});
  }
  // The same with object 1's byte code as it is given.
  void BuildWorldWithCode(const Bytes& code, const std::string& other) {
    Build(Objects({}, code, Compiled(other)));
  }
  std::int16_t RunObjectOne() {
    ScriptMachine.currentObject = 1;
    ScriptMachine.attributeIndex = SCRIPT_ATTRIBUTE_MAIN;
    return RunScript(W().record(1, SLOT_SCRIPT) + 4);
  }
  // The world's bytes, whole.
  Bytes WorldBytes() const {
    return Bytes(InstantiatedWorld.records, InstantiatedWorld.records + InstantiatedWorld.length);
  }
  // Variable n of object k's main script: its storage.
  static std::string Variable(int k, int n, std::size_t* size = nullptr) {
    std::uint8_t* record = ObjectSlotRecord(k, SLOT_SCRIPT);
    std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    if (record == nullptr || record[4] != OP_DEFVAR ||
        !VariableStorage(VariablesAt(record + 8), n, &data, &bytes))
      return "<none>";
    if (size != nullptr) *size = bytes;
    return std::string(reinterpret_cast<char*>(data), bytes);
  }
  static std::int32_t LongVariable(int k, int n) {
    const std::string bytes = Variable(k, n);
    return bytes.size() == 4 ? ReadI32LE(reinterpret_cast<const std::uint8_t*>(bytes.data())) : -1;
  }

 private:
  static std::vector<TestObject> Objects(const Bytes& table, const Bytes& code, const Bytes& other) {
    TestObject root = WorldRoot({});
    for (int i = 0; i < 3; ++i) root.size[i] = 1000000;
    if (!table.empty()) root.records = {::Record(SLOT_SCRIPT, table)};
    TestObject one = Solid(1, {0, 0, 0}, {100, 100, 100});
    one.records = {::Record(SLOT_COLOURS, Bytes{10, 11, 12, 13, 14}), ::Record(SLOT_SCRIPT, code),
                   ::Record(SLOT_TEXT, Bytes{'a', 'f', 't', 'e', 'r', 0})};
    TestObject two = Solid(2, {500, 0, 0}, {10, 10, 10});
    two.records = {::Record(SLOT_SCRIPT, other)};
    return {root, one, two};
  }
};

// Each store reaches a word that gives the world's records their shape: the
// run stops with SCRIPT_NOT_ADDRESS and not a byte of the world changes, so
// no built-in that walks the records by their lengths (setcols, the camera's
// path) is ever sent past them.
TEST_F(WorldMemory, NoStoreReachesTheWordsThatShapeTheRecords) {
  // Where the words lie in a world whose object 1 runs a script of a given
  // length: each script is built once with stand-in addresses of the same
  // width, then with the addresses found.
  struct Places {
    std::uint32_t parent = 0x40000000, child = 0x40000000, slots = 0x40000000;
    std::uint32_t runEnd = 0x40000000, listEnd = 0x40000000, text = 0x40000000;
    bool operator==(const Places&) const = default;
  };
  const auto find = [this] {
    Places p;
    std::uint8_t* object = W().object(1);
    std::uint8_t* text = W().record(1, SLOT_TEXT);
    p.parent = Address32(object + OBJECT_PARENT);
    p.child = Address32(object + OBJECT_CHILD);
    p.slots = Address32(object + OBJECT_SLOTS);
    p.runEnd = Address32(text + ReadU16LE(text + 2));  // object 1's 0xFFFF
    p.listEnd = Address32(InstantiatedWorld.records + InstantiatedWorld.length - 2);
    p.text = Address32(text);
    return p;
  };
  const struct {
    std::string (*script)(const Places&);
    std::int16_t status;
  } cases[] = {
      // A stepped reference onto the colour record's length, then a fill by
      // that length: the step is refused, so nothing is filled.
      {[](const Places&) -> std::string { return "(colour (1, me) - 2) = 200; setcols (7, 1, 200, me);"; },
       SCRIPT_NOT_ADDRESS},
      {[](const Places&) -> std::string { return "(colour (1, me) - 4) = 9;"; }, SCRIPT_NOT_ADDRESS},
      {[](const Places& p) { return "settype (" + Hex(p.parent) + ", 0x63) = 0x1000;"; }, SCRIPT_NOT_ADDRESS},
      {[](const Places& p) { return "settype (" + Hex(p.child) + ", 0x63) = 100;"; }, SCRIPT_NOT_ADDRESS},
      {[](const Places& p) { return "settype (" + Hex(p.slots) + ", 0x63) = 0x1000;"; }, SCRIPT_NOT_ADDRESS},
      {[](const Places& p) { return "settype (" + Hex(p.runEnd) + ", 0x61) = 4;"; }, SCRIPT_NOT_ADDRESS},
      {[](const Places& p) { return "settype (" + Hex(p.listEnd) + ", 0x61) = 4;"; }, SCRIPT_NOT_ADDRESS},
      // A text copied to the last byte before a head: only its terminator
      // fits.
      {[](const Places& p) { return "strcpy (settype (" + Hex(p.text - 1) + ", 0x60), \"over\");"; },
       SCRIPT_STOPPED},
  };
  for (const auto& c : cases) {
    BuildWorld(c.script(Places{}));
    const Places places = find();
    BuildWorld(c.script(places));
    ASSERT_EQ(find(), places) << c.script(places);
    const Bytes before = WorldBytes();
    EXPECT_EQ(RunObjectOne(), c.status) << c.script(places);
    EXPECT_EQ(WorldBytes(), before) << c.script(places);
  }
}

// A script that raises its own DefvarBlock's length and moves a variable onto
// the next record's head: the variable is refused, not the head written.
TEST_F(WorldMemory, AVariableMovedOntoAHeadIsNotWritten) {
  // x's storage offset, from the block's descriptors, is set to the distance
  // to the record after the script, which depends on the code's length.
  std::string script;
  std::size_t offset = 100;
  for (int round = 0; round < 4; ++round) {
    script = "char c[1]; long x; settype (c - 10, 0x61) = 32767; settype (c - 4, 0x61) = " +
             std::to_string(offset) + "; x = 1234;";
    const std::size_t next = 4 + Compiled(script).size() - 8;
    if (next == offset) break;
    offset = next;
  }
  BuildWorld(script);
  std::uint8_t* record = W().record(1, SLOT_SCRIPT);
  ASSERT_EQ(record + 8 + offset, W().record(1, SLOT_TEXT));
  const Bytes before = WorldBytes();
  EXPECT_EQ(RunObjectOne(), SCRIPT_NOT_ADDRESS);
  // The script's own bytes (its variables, the block it changed) differ.
  Bytes after = WorldBytes();
  const std::size_t at = static_cast<std::size_t>(record - InstantiatedWorld.records);
  for (std::size_t i = at + 4; i < at + ReadU16LE(record + 2); ++i) after[i] = before[i];
  EXPECT_EQ(after, before);
}

// A script that raises the count of return words its ResumeBlock keeps, then
// suspends: the block would reach past its record, so nothing is saved and
// the run ends with SCRIPT_NOT_ADDRESS.
TEST_F(WorldMemory, ASuspensionSavesNothingPastItsRecord) {
  // The block follows the DefvarBlock (c[0] at byte 9); its nret is byte 6.
  const Bytes probe = Compiled("char c[1]; resume (0, 0); waitf;");
  const auto resume = std::find(probe.begin() + 9, probe.end(), OP_RESUME);
  ASSERT_NE(resume, probe.end());
  const auto step = static_cast<int>(resume - probe.begin()) + 6 - 9;
  const std::string script = "char c[1]; resume (0, 0); settype (c + " + std::to_string(step) +
                             ", 0x60) = 255; waitf;";
  BuildWorld(script);
  const std::uint8_t* record = W().record(1, SLOT_SCRIPT);
  const Bytes before = WorldBytes();
  EXPECT_EQ(RunObjectOne(), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(record[4 + (resume - probe.begin()) + 6], 255);
  Bytes after = WorldBytes();
  const std::size_t at = static_cast<std::size_t>(record - InstantiatedWorld.records);
  for (std::size_t i = at + 4; i < at + ReadU16LE(record + 2); ++i) after[i] = before[i];
  EXPECT_EQ(after, before);
}

// The ordinary stores of the same script still land.
TEST_F(WorldMemory, StoresIntoRecordBodiesLand) {
  BuildWorld("colour (1, me) = 99; setcols (7, 2, 5, me); long x; x = 1234;");
  EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED);
  const std::uint8_t* colours = W().record(1, SLOT_COLOURS);
  EXPECT_EQ(Bytes(colours + 4, colours + 9), (Bytes{99, 7, 7, 7, 7}));
  EXPECT_EQ(LongVariable(1, 0), 1234);
}

// A destination is written only inside its own storage, wherever it is
// passed: a char array given to a procedure, another object's variable, a
// flag, a text literal made writable. The variable after it keeps its value.
TEST_F(WorldMemory, DestinationsStayInTheirStorage) {
  struct Case {
    const char* what;
    std::string procedures;
    std::string script;
    std::string other;
    int object;  // whose variables 0 (the destination) and 1 are looked at
    std::string destination;
  } cases[] = {
      {"strcpy into a procedure's argument", "proc (fill, 0, 1); strcpy (settype (p1, 0x60), \"overflowing\");",
       "char b[4]; long after; after = 77; fill (b);", "", 1, std::string("ove\0", 4)},
      {"strcat into a procedure's argument", "proc (fill, 0, 1); strcat (settype (p1, 0x60), \"overflowing\");",
       "char b[4]; long after; after = 77; fill (b);", "", 1, std::string("ove\0", 4)},
      {"strncat into a procedure's argument",
       "proc (fill, 0, 1); strncat (settype (p1, 0x60), \"overflowing\", 9);",
       "char b[4]; long after; after = 77; fill (b);", "", 1, std::string("ove\0", 4)},
      {"ltoa into a procedure's argument", "proc (fill, 0, 1); ltoa (settype (p1, 0x60), 123456789);",
       "char b[4]; long after; after = 77; fill (b);", "", 1, std::string("123\0", 4)},
      {"ftoa into a procedure's argument", "proc (fill, 0, 1); ftoa (settype (p1, 0x60), 1234.5);",
       "char b[4]; long after; after = 77; fill (b);", "", 1, std::string("123\0", 4)},
  };
  for (const Case& c : cases) {
    BuildWorld(c.script, c.procedures, c.other);
    EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED) << c.what;
    EXPECT_EQ(Variable(c.object, 0), c.destination) << c.what;
    EXPECT_EQ(LongVariable(c.object, 1), 77) << c.what;
  }
}

// Another object's char array, reached with `gvar`, takes a copy or a number
// up to its own end; that object's next variable keeps its value.
TEST_F(WorldMemory, AnotherObjectsArrayTakesWhatFitsIt) {
  for (std::uint16_t opcode : {std::uint16_t{0x2A3}, std::uint16_t{0x2A0}, std::uint16_t{0x29F}}) {
    // gvar (0, #2), then the text or the number, the built-in and the end.
    Asm code;
    code.Op(OP_ZERO).Object(2).Op(0x96);
    if (opcode == 0x29F) {
      code.Int(123456789);
    } else {
      const std::string text = "overflowing";
      code.Op(OP_TEXT).U16(static_cast<std::uint16_t>(text.size() + 1));
      for (char ch : text) code.Op(static_cast<std::uint8_t>(ch));
      code.Op(0);
    }
    code.Extended(opcode).Op(OP_DROP).Op(OP_END);
    BuildWorldWithCode(code.Bytes(), "char name[4]; long after; after = 77;");
    ScriptMachine.currentObject = 2;
    ScriptMachine.attributeIndex = SCRIPT_ATTRIBUTE_MAIN;
    ASSERT_EQ(RunScript(W().record(2, SLOT_SCRIPT) + 4), SCRIPT_STOPPED);
    EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED) << Hex(opcode);
    EXPECT_EQ(Variable(2, 0), opcode == 0x29F ? std::string("123\0", 4) : std::string("ove\0", 4)) << Hex(opcode);
    EXPECT_EQ(LongVariable(2, 1), 77) << Hex(opcode);
  }
}

// A flag is one byte: a text copied to it is cut to its terminator, and the
// flags after it keep their values.
TEST_F(WorldMemory, AFlagTakesOneByte) {
  // strcpy (marker (3), "xxxx")
  Asm code;
  code.Op(OP_INT8).Op(3).Op(0x8C).Op(OP_TEXT).U16(5).Ops({'x', 'x', 'x', 'x', 0});
  code.Extended(0x2A3).Op(OP_DROP).Op(OP_END);
  BuildWorldWithCode(code.Bytes(), "");
  GlobalFlags[3] = 1;
  GlobalFlags[4] = 0x5A;
  EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED);
  EXPECT_EQ(GlobalFlags[3], 0);
  EXPECT_EQ(GlobalFlags[4], 0x5A);
  GlobalFlags[4] = 0;
}

// `fread` fills a char array passed to a procedure up to the array's end.
TEST_F(WorldMemory, AReadFillsAnArgumentUpToItsStorage) {
  testfiles::TempFolder folder;
  { std::ofstream(folder / "IN.BIN") << "0123456789"; }
  char saved[sizeof CurrentWorldPath];
  std::snprintf(saved, sizeof saved, "%s", CurrentWorldPath);
  std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s/W.ZWD", folder.path().c_str());
  // The user let the world read the file beside it.
  SetWorldReadAnswer(RealWorldFile(CurrentWorldPath), true);
  BuildWorld("char b[4]; long after; after = 77; take (b);",
             "proc (take, 0, 1); long h; h = fopen (\"IN.BIN\", \"r\"); fread (settype (p1, 0x60), 1, 100, h); "
             "fclose (h);");
  EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED);
  EXPECT_EQ(Variable(1, 0), "0123");
  EXPECT_EQ(LongVariable(1, 1), 77);
  std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", saved);
  ForgetWorldReadAnswers();
  CloseScriptFiles();
}

// An `alloc` block is a writable destination of its own length: the copy,
// the conversion and the length of the result all stay inside it, and the
// code after it runs on.
TEST_F(WorldMemory, AllocBlocksAreDestinationsOfTheirLength) {
  BuildWorld(
      "long n; long m; long after; n = strlen (strcpy (alloc (4), \"overflowing\"));"
      "m = strlen (ltoa (alloc (8), 1234)); after = 77;");
  EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED);
  EXPECT_EQ(LongVariable(1, 0), 3);
  EXPECT_EQ(LongVariable(1, 1), 4);
  EXPECT_EQ(LongVariable(1, 2), 77);
}

// Libraries pop texts through the checked form: a forged address, or a text
// that runs to the end of its memory without a terminator, is the null text
// and ends the run with SCRIPT_NOT_ADDRESS; a text of the world is handed
// over.
TEST_F(WorldMemory, LibrariesGetOnlyTextsThatLieInScriptMemory) {
  BuildWorld("");
  std::uint8_t* text = W().record(1, SLOT_TEXT) + 4;
  const std::uint32_t worldEnd = Address32(InstantiatedWorld.records + InstantiatedWorld.length);
  const struct {
    std::uint16_t type;
    std::uint32_t address;
    std::uint32_t popped;
    std::int16_t status;
  } cases[] = {
      {SCRIPT_TYPE_TEXT, Address32(text), Address32(text), SCRIPT_RUNNING},
      {SCRIPT_TYPE_TEXT, 0x12345, 0, SCRIPT_NOT_ADDRESS},
      {SCRIPT_TYPE_TEXT, worldEnd - 1, 0, SCRIPT_NOT_ADDRESS},  // the list's end word: no NUL
      {SCRIPT_TYPE_TEXT, 0, 0, SCRIPT_RUNNING},                 // the null text
      {SCRIPT_TYPE_INTEGER, Address32(text), 0, SCRIPT_TYPE_MISMATCH},
  };
  for (const auto& c : cases) {
    ScriptMachine.status = SCRIPT_RUNNING;
    ScriptMachine.valueDepth = 0;
    PushScriptValue(c.type, c.address);
    EXPECT_EQ(PopCheckedScriptString(SCRIPT_TYPE_TEXT), c.popped) << Hex(c.address);
    EXPECT_EQ(ScriptMachine.status, c.status) << Hex(c.address);
  }
}

// What a script stores as a label's text is taken as it is; the viewer
// follows it only into memory scripts may read, with the text's end inside
// it. A text literal, a char array, a world message and the object's text
// are followed; a made-up number, a text of the viewer's own and a text
// whose end lies past the world are not.
TEST_F(WorldMemory, ALabelsTextIsFollowedOnlyIntoScriptMemory) {
  const ReadableRoomScope scope(ScriptReadRoom);
  static const char kViewerText[] = "viewer";
  const Bytes messages = startup_test::PartImage("MESS", {{1, Bytes{'M', 'e', 's', 's', 'a', 'g', 'e', 0}}});
  ASSERT_TRUE(FillPartBank(MessageBank, messages.data(), static_cast<std::uint32_t>(messages.size()), 0));
  FillMessageTable();
  const struct {
    std::string script;
    const char* followed;  // null: nothing is
  } cases[] = {
      {"sptext (me) = \"Literal\";", "Literal"},
      {"char b[8]; strcpy (b, \"Array\"); sptext (me) = b;", "Array"},
      {"sptext (me) = message (1);", "Message"},
      {"sptext (me) = text (me);", "after"},
      {"sptext (me) = settype (0x10, 0x40);", nullptr},
      {"sptext (me) = settype (" + Hex(Address32(kViewerText)) + ", 0x40);", nullptr},
      // The four bytes written as a plain number through a stepped type.
      {"settype (&sptext (me), 0x63) = " + Hex(Address32(kViewerText)) + ";", nullptr},
      // The run's and the list's end words, after the label (22 bytes after
      // the text): no NUL before the world ends.
      {"sptext (me) = settype (settype (text (me), 0) + 28, 0x40);", nullptr},
  };
  for (const auto& c : cases) {
    BuildLabelledWorld(c.script);
    std::uint8_t* label = W().record(1, SLOT_LABEL);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED) << c.script;
    const std::uint32_t stored = ReadU32LE(label + LABEL_TEXT_POINTER);
    EXPECT_NE(stored, 0u) << c.script;
    const char* followed = TextScriptsMayRead(stored);
    if (c.followed == nullptr) {
      EXPECT_EQ(followed, nullptr) << c.script;
    } else {
      ASSERT_NE(followed, nullptr) << c.script;
      EXPECT_STREQ(followed, c.followed) << c.script;
    }
  }
  FreePartBank(MessageBank);
  FillMessageTable();
}

// A script's message n is the text a label naming message n shows: the
// world's message record of kind n, for the first, a middle and the last
// number the table holds.
TEST_F(WorldMemory, AScriptsMessageIsTheTextALabelOfTheSameNumberShows) {
  const ReadableRoomScope scope(ScriptReadRoom);
  const Bytes messages = startup_test::PartImage(
      "MESS", {{0, Bytes{'Z', 'e', 'r', 'o', 0}}, {1, Bytes{'O', 'n', 'e', 0}}, {2, Bytes{'T', 'w', 'o', 0}},
               {198, Bytes{'B', 'e', 'f', 'o', 'r', 'e', 0}}, {199, Bytes{'L', 'a', 's', 't', 0}}});
  ASSERT_TRUE(FillPartBank(MessageBank, messages.data(), static_cast<std::uint32_t>(messages.size()), 0));
  FillMessageTable();
  const struct {
    std::uint16_t number;
    const char* text;
  } cases[] = {{1, "One"}, {2, "Two"}, {199, "Last"}};
  for (const auto& c : cases) {
    BuildLabelledWorld("sptext (me) = message (" + std::to_string(c.number) + ");", c.number);
    std::uint8_t* label = W().record(1, SLOT_LABEL);
    ASSERT_NE(label, nullptr);
    const std::uint32_t shown = ReadU32LE(label + LABEL_TEXT_POINTER);
    ASSERT_NE(shown, 0u) << c.number;
    EXPECT_STREQ(TextScriptsMayRead(shown), c.text) << c.number;
    EXPECT_EQ(RunObjectOne(), SCRIPT_STOPPED) << c.number;
    EXPECT_EQ(ReadU32LE(label + LABEL_TEXT_POINTER), shown) << c.number;
  }
  FreePartBank(MessageBank);
  FillMessageTable();
}

}  // namespace
