// Every built-in keyword of the table has its handler: the walk below runs
// each opcode with arguments of the types its record asks for, in a small
// world whose object 1 has every record the built-ins read, and no run may end
// with SCRIPT_INVALID_OPERATION for want of a handler. The keywords whose
// handlers other parts of the viewer provide and that are not there yet are
// named, so that the list shrinks as they arrive.
#include <cstring>
#include <set>
#include <string>

#include "engine/base/alert_box.h"
#include "platform/dialog.h"
#include "platform/file_chooser.h"
#include "platform/low_arena.h"
#include "script/script_memory.h"
#include "script/script_messages.h"
#include "script/tests/attribute_world.h"

namespace {

// Handlers that belong to other parts of the viewer and are still to come:
// none now.
const std::set<std::string> kWaiting = {};

// Keywords that refuse on purpose: port input and output.
const std::set<std::string> kRefusedByDesign = {"inp", "inpw", "outp", "outpw"};

// The world editor's words: the viewer has no editor and refuses them.
bool IsEditorWord(const KeywordRecord& k) {
  return k.opcode >= SCRIPT_EDITOR_OPCODE_FIRST && k.opcode < SCRIPT_EDITOR_OPCODE_FIRST + SCRIPT_EDITOR_OPCODE_COUNT;
}

std::string NameOf(const KeywordRecord& k) { return std::string(k.name, strnlen(k.name, sizeof k.name)); }

// A text argument that names no file anywhere the scripts may reach.
Asm& Text(Asm& code, const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  code.Op(OP_TEXT).U16(static_cast<std::uint16_t>(n));
  for (std::size_t i = 0; i < n; ++i) code.Op(static_cast<std::uint8_t>(text[i]));
  return code;
}

// Pushes a value of compiler operand type `t`.
void Argument(Asm& code, std::uint8_t t) {
  switch (t) {
    case OPERAND_OBJECT: code.Object(1); break;
    case OPERAND_FRACTIONAL: code.Fixed(1.0); break;
    case OPERAND_STRING: Text(code, "~WALK~NO.TMP"); break;
    case OPERAND_WRITABLE: case OPERAND_WRITABLE_TEXT: case OPERAND_ANY_REFERENCE: code.Op(0x4A); break;  // null
    default: code.Int(1); break;
  }
}

class KeywordWalk : public AttributeBuiltins {
 protected:
  void SetUp() override {
    AttributeBuiltins::SetUp();
    ResetScriptMessages();
    previousAnswer_ = SetDialogAutoAnswer([](int, Dialog&) { return DIALOG_ID_OK; });
    SetFileChooserHook([](const FileChooserRequest&, char*, std::size_t) { return false; });
    ScriptMachine.currentObject = 1;
  }
  void TearDown() override {
    SetDialogAutoAnswer(previousAnswer_);
    SetFileChooserHook(nullptr);
    AttributeBuiltins::TearDown();
  }
  DialogAutoAnswer previousAnswer_ = nullptr;
};

TEST_F(KeywordWalk, EveryBuiltinKeywordHasItsHandler) {
  std::set<std::string> stillWaiting;
  for (int i = 0; i < KeywordCount; ++i) {
    const KeywordRecord& k = KeywordTable[i];
    if (k.opcode >= SCRIPT_HANDLER_COUNT) continue;
    const std::string name = NameOf(k);
    if (IsEditorWord(k)) {
      EXPECT_EQ(ScriptHandlerTable[k.opcode], RejectOpcode) << name << " is the editor's";
      continue;
    }
    if (ScriptHandlerTable[k.opcode] == RejectOpcode) {
      EXPECT_TRUE(kWaiting.count(name) == 1) << name << " (opcode 0x" << std::hex << k.opcode << ") has no handler";
      stillWaiting.insert(name);
    } else {
      EXPECT_EQ(kWaiting.count(name), 0u) << name << " has its handler now: take it off the waiting list";
    }
  }
  EXPECT_EQ(stillWaiting, kWaiting);
}

TEST_F(KeywordWalk, EveryBuiltinRunsWithValidArguments) {
  for (int i = 0; i < KeywordCount; ++i) {
    const KeywordRecord& k = KeywordTable[i];
    const std::string name = NameOf(k);
    if (k.opcode >= SCRIPT_HANDLER_COUNT || kWaiting.count(name) != 0) continue;
    SCOPED_TRACE(name);
    Asm code;
    const int arguments = k.arity >> 4;
    for (int a = 0; a < arguments; ++a) Argument(code, k.argumentTypes[a]);
    Call(code, k.opcode);
    // Instructions with inline operands get operands of zeros: jumps by 0,
    // empty blocks.
    if (k.opcode < 0x100) {
      std::uint8_t probe[8] = {static_cast<std::uint8_t>(k.opcode), 0, 0, 0, 0, 0, 0, 0};
      for (int b = 1; b < GetInstructionLength(probe); ++b) code.Op(0);
    }
    code.Op(OP_END);
    ScriptMachine.currentObject = 1;
    const std::int16_t status = Run(code);
    if (kRefusedByDesign.count(name) != 0 || IsEditorWord(k)) {
      EXPECT_EQ(status, SCRIPT_INVALID_OPERATION);
    } else {
      EXPECT_NE(status, SCRIPT_INVALID_OPERATION) << "opcode 0x" << std::hex << k.opcode;
    }
    // A reference to a variable of the viewer that the built-in hands out
    // lies where scripts may use it: a writable one where they may write.
    // (References into the arena, the test's code and blocks among them, are
    // the world's and the blocks' tests' to check.)
    if (status == SCRIPT_STOPPED && ScriptMachine.valueDepth == 1 && (TopType() & SCRIPT_TYPE_REFERENCE) != 0 &&
        Top() != 0 && !LowArenaContains(PointerFrom32(Top()), 1)) {
      const ScriptAccess access = (TopType() & SCRIPT_TYPE_WRITABLE) != 0 ? SCRIPT_ACCESS_WRITE : SCRIPT_ACCESS_READ;
      ScriptExtent extent;
      EXPECT_TRUE(FindScriptExtent(Top(), access, &extent))
          << "opcode 0x" << std::hex << +k.opcode << " hands out 0x" << Top() << " of type 0x" << TopType();
    }
  }
}

}  // namespace
