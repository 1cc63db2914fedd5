// Flags, counters, shared and declared variables, loop counters, references
// to the engine's world and view settings, message texts and the running of
// built-in commands. Most of these push a reference, so scripts read and
// write the setting with the ordinary operators.
#include <cstring>
#include <memory>

#include "engine/base/command_codes.h"
#include "engine/command_dispatch.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/input_poll.h"
#include "platform/address_space.h"
#include "script/builtin_engine_links.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/byte_code.h"
#include "script/reference_types.h"
#include "script/script_machine.h"
#include "script/script_shared_state.h"
#include "script/script_variables.h"
#include "script/script_world.h"
#include "script/value_stack.h"
#include "world_event.h"

std::int32_t SharedVariables[SHARED_VARIABLE_COUNT];
std::int32_t WorldTimeAccumulator;
std::uint32_t WorldTimeLastTick;

namespace {

constexpr std::uint8_t FLAG_SET = 255;
constexpr int kMostNestedCommands = 4;

void Fail(std::int16_t status) { ScriptMachine.status = status; }

// The flag number on top, or -1 with SCRIPT_BAD_FLAG.
int PopFlagNumber() {
  auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return -1;
  if (n < 0 || n >= GLOBAL_FLAG_COUNT) {
    Fail(SCRIPT_BAD_FLAG);
    return -1;
  }
  return n;
}

// The reference to variable n of the DefvarBlock whose descriptors start at
// `locals`; false when there is no such variable or its storage lies outside
// the block.
bool PushVariableReference(std::uint8_t* locals, int n) {
  VariableBlock block = VariablesAt(locals);
  std::uint8_t* data;
  std::size_t bytes;
  if (!VariableStorage(block, n, &data, &bytes)) return false;
  std::uint8_t type = locals[VAR_DESCRIPTOR_SIZE * n];
  // A scalar's type byte already carries the reference bit; an array is
  // reached as a reference to its first element.
  PushReferenceTo(static_cast<std::uint16_t>(type | SCRIPT_TYPE_REFERENCE), data);
  return true;
}

}  // namespace

void HandleSetFlag() {
  int n = PopFlagNumber();
  if (n >= 0) GlobalFlags[n] = FLAG_SET;
}

void HandleResetFlag() {
  int n = PopFlagNumber();
  if (n >= 0) GlobalFlags[n] = 0;
}

void HandleChangeFlag() {
  int n = PopFlagNumber();
  if (n >= 0) GlobalFlags[n] = GlobalFlags[n] == 0 ? FLAG_SET : 0;
}

void HandleForceFlag() {
  int n = PopFlagNumber();
  if (n < 0) return;
  GlobalFlags[n] = static_cast<std::uint8_t>(PopInteger());
}

void HandleMarker() {
  int n = PopFlagNumber();
  if (n >= 0) PushReferenceTo(REF_WRITABLE_CHAR, &GlobalFlags[n]);
}

void HandleCounter() {
  auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  if (n < 0 || n >= GLOBAL_COUNTER_COUNT) return Fail(SCRIPT_BAD_COUNTER);
  PushReferenceTo(REF_WRITABLE_LONG, &GlobalCounters[n]);
}

void HandleShare() {
  auto n = static_cast<std::int32_t>(PopInteger());
  if (n < 0 || n >= SHARED_VARIABLE_COUNT) return PushEntry(REF_WRITABLE_LONG, 0);
  PushReferenceTo(REF_WRITABLE_LONG, &SharedVariables[n]);
}

void HandleVariable() {
  auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  std::uint8_t* locals = ScriptMachine.localsPointer;
  if (locals == nullptr || !PushVariableReference(locals, n)) Fail(SCRIPT_BAD_VARIABLE);
}

void HandleObjectVariable() {
  std::uint8_t* record = PopObjectAttribute(SCRIPT_ATTRIBUTE_MAIN);
  auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  // The script must open with its DefvarBlock; its descriptors follow the
  // block's 4-byte head.
  constexpr int kCodeStart = 4;
  constexpr int kDescriptors = kCodeStart + 4;
  if (record == nullptr || ReadU16LE(record + 2) < kDescriptors || record[kCodeStart] != OP_DEFVAR ||
      GetInstructionLength(record + kCodeStart) > ReadU16LE(record + 2) - kCodeStart ||
      !PushVariableReference(record + kDescriptors, n))
    Fail(SCRIPT_BAD_VARIABLE);
}

namespace {
// The return-stack word k places below the top, as an integer.
void PushLoopCounter(int k) {
  const ScriptMachineState& m = ScriptMachine;
  if (k < 0 || k >= m.returnDepth || m.returnDepth > SCRIPT_RETURN_STACK_SIZE) return Fail(SCRIPT_NO_FRAME);
  PushEntry(SCRIPT_TYPE_INTEGER, m.returnStack[m.returnDepth - 1 - k]);
}
}  // namespace

void HandleInnerLoop() { PushLoopCounter(0); }
void HandleOuterLoop() { PushLoopCounter(1); }
void HandleLoopCounter() {
  auto k = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  PushLoopCounter(k);
}

void HandleDetail() { PushReferenceTo(REF_WRITABLE_SHORT, &DisplayDetail); }
void HandleBackdropMode() { PushReferenceTo(REF_WRITABLE_UCHAR, &BackdropMode); }
void HandleSkyColour() { PushReferenceTo(REF_WRITABLE_UCHAR, &SkyColour); }
void HandleGroundColour() { PushReferenceTo(REF_WRITABLE_UCHAR, &GroundColour); }
void HandleTimeWarp() { PushReferenceTo(REF_WRITABLE_USHORT, &TimeWarpFactor); }
void HandleViewFlags() { PushReferenceTo(REF_WRITABLE_LONG, &ViewFlags); }
void HandleProp() { PushReferenceTo(REF_WRITABLE_SHORT, &CurrentEventParameter); }

void HandleWorldTime() {
  std::uint32_t now = ReadTickCounter();
  std::uint64_t elapsed = now - WorldTimeLastTick;
  WorldTimeLastTick = now;
  // A rate of 0 is the clock's normal speed, as for the world clock.
  const std::uint16_t warp = TimeWarpFactor.load(std::memory_order_relaxed);
  if (warp != 0 && warp != 256) elapsed = elapsed * warp / 256;
  WorldTimeAccumulator = static_cast<std::int32_t>(static_cast<std::uint32_t>(WorldTimeAccumulator) +
                                                   static_cast<std::uint32_t>(elapsed));
  PushReferenceTo(REF_WRITABLE_LONG, &WorldTimeAccumulator);
}

void HandleFrameRate() {
  PushScriptFloatValue(1000.0f / static_cast<float>(FrameTime));
}

void HandleMessage() {
  auto n = static_cast<std::int32_t>(PopInteger());
  std::uint32_t text = 0;
  // Message n is the world's message record of kind n, the text a label
  // naming message n shows; 0 is no message.
  if (n >= 1 && n < MESSAGE_TABLE_SIZE) text = MessageTable[n];
  PushEntry(SCRIPT_TYPE_TEXT, text);
}

void HandleObey() {
  std::uint32_t code = PopInteger();
  if (ScriptMachine.status <= 0) return;
  auto command = static_cast<std::uint16_t>(code);
  if (TriggersPickedObject(command)) CurrentEventParameter = PickObjectUnderPointer();
  if (command >= COMMAND_FIRST_USER && command <= COMMAND_LAST_USER) {
    // A user command runs its own script on the one machine: the running
    // script's state is kept aside and put back, so it carries on unharmed.
    // The copy and the nesting count live outside the viewer's variables,
    // where no script reference can reach them.
    thread_local int nesting = 0;
    if (nesting >= kMostNestedCommands) return Fail(SCRIPT_CALL_OVERFLOW);
    auto saved = std::make_unique<ScriptMachineState>(ScriptMachine);
    ++nesting;
    DispatchCommand(static_cast<std::int16_t>(command));
    --nesting;
    ScriptMachine = *saved;
    return;
  }
  std::uint32_t timer_bits = FrameTimerFlags;
  DispatchCommand(static_cast<std::int16_t>(command));
  if (code == CommandEvent(COMMAND_RESTART)) {
    // The restarted world keeps the frame timers that were due, and this
    // pass over the old world's objects ends here.
    FrameTimerFlags = timer_bits;
    ScriptMachine.status = SCRIPT_END_PASS;
    ScriptMachine.resumeBlock = nullptr;
  }
}

void HandleNobey() {
  std::uint32_t code = PopInteger();
  if (ScriptMachine.status <= 0) return;
  if (TriggersPickedObject(static_cast<std::uint16_t>(code))) CurrentEventParameter = PickObjectUnderPointer();
  PostWorldEvent(code, CurrentEventParameter);
}
