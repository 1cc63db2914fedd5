// The script keyword that runs a dialogue: the world's dialogue runs modally
// bound to the script's block, its result goes back to the script, and the
// variable block and the dialogue group are put back afterwards.
#include "dialogue_test_support.h"
#include "script/byte_code.h"
#include "script/script_machine.h"

namespace {

constexpr std::uint32_t ACTION_THIRD = 0x54000003;
constexpr std::uint8_t SCAN_ENTER = 28;

// "ASK" with three buttons; the third is the default item.
Bytes AskDialogue() {
  ItemDef head = DialogueHead("ASK", 100, 100, 200, 100, 1, {Int(8, RESULT_CANCEL)});
  const std::uint32_t actions[3] = {RESULT_OK, RESULT_CANCEL, ACTION_THIRD};
  std::vector<ItemDef> items{head};
  for (std::uint16_t i = 1; i <= 3; ++i) {
    const std::uint32_t flags = 0x8000 | (i == 3 ? ITEM_FLAG_DEFAULT : 0);
    items.push_back(Button(i, 10 + 50 * (i - 1), 10, flags, actions[i - 1],
                           i < 3 ? static_cast<std::uint16_t>(i + 1) : NO_DIALOGUE_ITEM));
  }
  return DialogueRun(items);
}

// dialog(name, block): the name as inline text, the block as a reference to
// the code's own trailing bytes.
std::vector<std::uint8_t> DialogScript(const std::string& name) {
  std::vector<std::uint8_t> code = {OP_TEXT, static_cast<std::uint8_t>(name.size() + 1), 0};
  code.insert(code.end(), name.begin(), name.end());
  code.push_back(0);
  const std::vector<std::uint8_t> block = {OP_ALLOC, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  code.insert(code.end(), block.begin(), block.end());
  code.push_back(OpcodePrefixByte(0x19A));
  code.push_back(0x9A);
  code.push_back(OP_END);
  return code;
}

class ScriptDialogueTest : public DialogueTest {};

TEST_F(ScriptDialogueTest, DialogRunsTheWorldsDialogueAndPushesItsResult) {
  UseWorldDialogues({AskDialogue()});
  const std::vector<std::uint8_t> code = DialogScript("ASK");
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(code.size())));
  std::memcpy(block, code.data(), code.size());
  std::uint8_t* const savedBlock = DialogueVariableBlock;
  const std::uint8_t group = DialogueGroup;
  ScriptKeyRecord(13, SCAN_ENTER, 0);
  EXPECT_EQ(RunScript(block), SCRIPT_STOPPED);
  EXPECT_EQ(ScriptMachine.valueDepth, 1);
  EXPECT_EQ(ScriptMachine.values[0], ACTION_THIRD);
  EXPECT_EQ(DialogueVariableBlock, savedBlock);
  EXPECT_EQ(DialogueGroup, group);
  EXPECT_EQ(DialogueCount, 0);
  FreeMemory(block);
}

}  // namespace
