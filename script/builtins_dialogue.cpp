// Firing, object texts, message boxes and dialogues: scripts launch an
// object from another's fire list, read an object's text, ask the user with a
// message box and run the world's dialogues bound to a block of their own
// variables.
#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "engine/base/alert_box.h"
#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/dialog_message_box.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/script_memory.h"
#include "script/value_stack.h"

namespace {

constexpr std::size_t FIRE_ORIGIN = 0;     // shape point the projectile starts at
constexpr std::size_t FIRE_DIRECTION = 2;  // shape point it is sent towards
constexpr std::size_t TEXT_START = 4;
constexpr int ALERT_TEXT_LIMIT = 1024;
constexpr int DIALOGUE_NAME_LIMIT = 79;
constexpr std::uint8_t SCRIPT_DIALOGUE_GROUP = 1;
constexpr char PRODUCT_CAPTION[] = "Quillon Lumenor";

bool g_alert_open = false;

void FirePoint(std::size_t field) { PushListEntryReference(SLOT_FIRE_LIST, FIRE_ENTRY_SIZE, field, REF_READ_ONLY_USHORT); }

}  // namespace

void HandleFire() {
  const auto n = static_cast<std::int32_t>(PopInteger());
  const std::uint16_t gun = PopObjectNumber();
  const std::uint16_t projectile = PopObjectNumber();
  if (n < 1 || n > 0xFFFF || gun == 0xFFFF || projectile == 0xFFFF || ScriptMachine.status <= 0) return;
  // Nothing happens without the fire entry or the projectile's motion record.
  FireObject(gun, static_cast<std::uint16_t>(n - 1), projectile);
}

void HandleFireOrigin() { FirePoint(FIRE_ORIGIN); }
void HandleFireDirection() { FirePoint(FIRE_DIRECTION); }

void HandleObjectText() {
  const std::uint16_t object = PopObjectNumber();
  std::uint8_t* r = object == 0xFFFF ? nullptr : ObjectRecordOfKind(object, SLOT_TEXT, TEXT_START + 1);
  PushFieldReference(SCRIPT_TYPE_TEXT, r == nullptr ? nullptr : r + TEXT_START);
}

void HandleAlert() {
  if (g_alert_open) {
    // A second alert while one is open is refused; its arguments must still
    // be of the right kinds.
    if (!HaveEntries(2)) return;
    ScriptMachineState& m = ScriptMachine;
    if (m.valueTypes[m.valueDepth - 1] != SCRIPT_TYPE_INTEGER || m.valueTypes[m.valueDepth - 2] != SCRIPT_TYPE_TEXT)
      m.status = SCRIPT_TYPE_MISMATCH;
    m.valueDepth = static_cast<std::int16_t>(m.valueDepth - 2);
    return PushEntry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFFu);
  }
  g_alert_open = true;
  const std::uint32_t style = PopInteger();
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  char text[ALERT_TEXT_LIMIT + 1];
  if (address == 0 || !CopyScriptText(address, text, ALERT_TEXT_LIMIT)) {
    g_alert_open = false;
    return PushEntry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFFu);
  }
  const bool ok = (style & 3) == 0 ? ShowMessageBox(text, PRODUCT_CAPTION, MESSAGE_BOX_ICON_EXCLAMATION)
                                   : AskMessageBox(text, PRODUCT_CAPTION, MESSAGE_BOX_ICON_EXCLAMATION);
  g_alert_open = false;
  PushEntry(SCRIPT_TYPE_INTEGER, ok ? 1 : 0);
}

void HandleDialogue() {
  std::uint16_t blockType = 0;
  std::uint32_t block = 0;
  if (!PopTypedEntry(&blockType, &block)) return;
  if ((blockType & SCRIPT_TYPE_REFERENCE) == 0) {
    ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
    return;
  }
  // The block's size is what the script owns from its address on, so no item
  // of the dialogue reads or writes past it.
  std::uint8_t* blockBytes = nullptr;
  std::size_t blockSize = 0;
  if (block != 0) {
    blockSize = ScriptBufferRoom(block);
    blockBytes = blockSize == 0 ? nullptr : ScriptReferenceTarget(block, blockSize);
    if (blockBytes == nullptr) {
      ScriptMachine.status = SCRIPT_NOT_ADDRESS;
      return;
    }
  }
  const std::uint32_t nameAddress = PopScriptString(SCRIPT_TYPE_TEXT);
  char name[DIALOGUE_NAME_LIMIT + 1] = "";
  if (nameAddress != 0 && !CopyScriptText(nameAddress, name, DIALOGUE_NAME_LIMIT)) return;
  if (ScriptMachine.status <= 0) return;

  const std::uint8_t group = SetDialogueGroup(SCRIPT_DIALOGUE_GROUP);
  // Without a block of its own the dialogue runs on the block in use, but
  // nothing the program lent beside that block is lent to a world's dialogue.
  const DialogueBlockScope scope(blockBytes != nullptr ? blockBytes : DialogueVariableBlock,
                                 blockBytes != nullptr ? static_cast<std::uint32_t>(blockSize)
                                                       : DialogueVariableBlockSize);
  std::uint32_t result = static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL);
  if (std::uint8_t* dialogue = name[0] != 0 ? LocateDialogue(name) : nullptr) {
    const std::uint16_t id = ItemId(dialogue);
    const std::int32_t type = QDX_GetItemAttrIn(dialogue, id, ATTR_DIALOGUE_TYPE);
    result = type == DIALOGUE_TYPE_POPUP ? PopupNamedDialogue(name) : RunNamedDialogue(name);
    // The run may have moved the resources: find the record again.
    if (type == DIALOGUE_TYPE_CLEARS_CROSS) {
      if (std::uint8_t* again = LocateDialogue(name)) QDX_ClearItemFlags(again, ItemId(again), FRAME_EMPTY_CROSSED);
    }
  }
  PushEntry(SCRIPT_TYPE_INTEGER, result);
  SetDialogueGroup(group);
}
