// The fetch-and-dispatch loop and the run entry points.
#include "engine/config_records.h"
#include "script/code_window.h"

#include "platform/low_arena.h"
#include "script/handler_table.h"
#include "script/script_machine.h"
#include "script/script_windows.h"
#include "include/little_endian.h"

namespace {

ScriptResetHook reset_hook = nullptr;

// Empty stacks, no procedure, no variables, no ResumeBlock.
void ClearRegisters() {
  ScriptMachineState& m = ScriptMachine;
  m.valueDepth = 0;
  m.returnDepth = 0;
  m.frameBase = 0;
  m.localsPointer = nullptr;
  m.resumeBlock = nullptr;
}

}  // namespace

void RejectOpcode() { ScriptMachine.status = SCRIPT_INVALID_OPERATION; }

std::int16_t InterpretByteCode(std::uint8_t* code) {
  ScriptMachineState& m = ScriptMachine;
  m.status = SCRIPT_RUNNING;
  m.programCounter = code;
  // Blocks may have been freed since the last run.
  ForgetCodeWindow();
  std::uint8_t* pc = code;
  while (m.status > 0) {
    m.currentOpcodeAddress = pc;
    // Every instruction lies wholly in the code it started in: running off
    // the end of a block or being sent outside stops the run.
    if (!InstructionFits(pc)) break;
    unsigned b = *pc;
    if (b < OP_PREFIX_1XX) {
      m.programCounter = pc + 1;
      ScriptHandlerTable[b]();
      pc = m.programCounter;
    } else if (b == OP_LIBRARY) {
      m.programCounter = pc + 2;
      ScriptHandler f = LibraryFunctionTable[pc[1]];
      if (f != nullptr) f(); else m.status = SCRIPT_INVALID_OPERATION;
      pc = m.programCounter;
    } else {
      unsigned opcode = (b - 0xFB) * 256 + pc[1];
      m.programCounter = pc + 2;
      if (opcode < SCRIPT_HANDLER_COUNT) ScriptHandlerTable[opcode]();
      else m.status = SCRIPT_INVALID_OPERATION;
      pc = m.programCounter;
    }
    // One test covers both limits: a negative depth is large unsigned.
    if (static_cast<std::uint16_t>(m.valueDepth) >= SCRIPT_VALUE_STACK_SIZE)
      m.status = m.valueDepth < 0 ? SCRIPT_STACK_UNDERFLOW : SCRIPT_STACK_OVERFLOW;
  }
  // A script that failed starts from the top at its next run.
  if (m.status != SCRIPT_STOPPED && m.resumeBlock != nullptr) WriteU32LE(m.resumeBlock, 0);
  return m.status;
}

std::int16_t RunScriptIn(std::uint8_t* code, ScriptExtent block) {
  ClearRegisters();
  SetScriptCodeBlock(block);
  std::int16_t status = InterpretByteCode(code);
  SetScriptCodeBlock(ScriptExtent{});
  return status;
}

std::int16_t RunScript(std::uint8_t* code) {
  // Code outside the world (a library's) runs inside the live block that
  // holds it.
  ScriptExtent block;
  void* start = nullptr;
  std::size_t size = 0;
  if (code != nullptr && !InWorldRecords(reinterpret_cast<std::uintptr_t>(code), 1) &&
      LowArenaBlockAround(code, &start, &size))
    block = ScriptExtent{static_cast<std::uint8_t*>(start), size, true};
  return RunScriptIn(code, block);
}

// A run that ends with an error goes to the script error window (both Shift
// keys stop a script on purpose).
std::int16_t RunObjectScript(std::uint16_t object, std::uint16_t slot, std::uint8_t*, std::uint8_t* code) {
  ScriptMachine.currentObject = object;
  ScriptMachine.attributeIndex = slot;
  const std::int16_t status = RunScript(code);
  if (status < 0 && status != SCRIPT_END_PASS && status != SCRIPT_ABORTED) {
    ReportScriptFailure(object, slot, status,
                        static_cast<std::int32_t>(ScriptMachine.currentOpcodeAddress - code));
  }
  return status;
}

bool ScriptLeftResumePoint() {
  const std::uint8_t* resume = ScriptMachine.resumeBlock;
  return resume != nullptr && ReadU32LE(resume) != 0;
}

std::int16_t RunUserCommandScript(std::uint8_t* code) {
  for (int n = 0; n < USER_COMMAND_COUNT; ++n) {
    if (code == nullptr || UserCommandTable[n] != code) continue;
    return RunScriptIn(code, ScriptExtent{code, UserCommandLength[n], true});
  }
  return SCRIPT_STOPPED;
}

void SetScriptResetHook(ScriptResetHook hook) { reset_hook = hook; }

void ResetScriptMachine() {
  ScriptMachineState& m = ScriptMachine;
  ClearRegisters();
  m.status = SCRIPT_STOPPED;
  // The DDE client closes its conversations with its own `ddeclose` and frees
  // its channel and link tables.
  if (reset_hook != nullptr) reset_hook();
  ClearRegisters();
  m.status = SCRIPT_STOPPED;
}
