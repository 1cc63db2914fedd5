// The fetch-and-dispatch loop and the run entry points.
#include "engine/config_records.h"
#include "script/code_window.h"

#include "platform/low_arena.h"
#include "script/handler_table.h"
#include "script/procedure_lookup.h"
#include "script/script_variables.h"
#include "platform/address_space.h"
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

// ---- Variable steps in one -------------------------------------------------
// The compiler reads a declared variable as `n var *` (the number, 0x8E, 0x71)
// and stores one as `n var =` (0x70). When the variable is a plain element of
// the world's records and nothing can fail, the three instructions run here as
// one step that leaves the registers, the stack slots and the memory exactly
// as the three handlers would; anything else runs them one by one.

constexpr std::uint8_t OP_VARIABLE = 0x8E;
constexpr std::uint8_t OP_ASSIGN_STATEMENT = 0x70;
constexpr std::uint8_t OP_READ_REFERENCE = 0x71;

// The number a one- or two-byte literal pushes, and its length.
inline int SmallLiteral(const std::uint8_t* pc, std::int32_t* n) {
  switch (pc[0]) {
    case OP_ZERO: *n = 0; return 1;
    case OP_ONE: *n = 1; return 1;
    case OP_TWO: *n = 2; return 1;
    case 0xF0: case 0xF4: case 0xF8: *n = static_cast<std::int8_t>(pc[1]); return 2;
    default: return 0;
  }
}

// Declared variable n of the running section as `var` pushes it: its
// reference's type word and its first element, when that element is a char,
// short, long, fixed or float lying in the world's records.
struct LocalElement {
  std::uint8_t* data;
  std::uint16_t type;
  int width;
};

inline bool FindLocalElement(std::int32_t n, LocalElement* out) {
  std::uint8_t* locals = ScriptMachine.localsPointer;
  if (locals == nullptr) return false;
  std::uint8_t* data;
  std::size_t bytes;
  if (!VariableStorage(VariablesAt(locals), n, &data, &bytes)) return false;
  const auto type = static_cast<std::uint16_t>(locals[VAR_DESCRIPTOR_SIZE * n] | SCRIPT_TYPE_REFERENCE);
  if ((type & SCRIPT_TYPE_POINTER) != 0) return false;
  int width;
  switch (type & SCRIPT_TYPE_KIND_MASK) {
    case ELEMENT_CHAR: width = 1; break;
    case ELEMENT_SHORT: width = 2; break;
    case ELEMENT_LONG: case ELEMENT_FIXED: case ELEMENT_FLOAT: width = 4; break;
    default: return false;
  }
  std::uint32_t address;
  if (!InWorldRecords(reinterpret_cast<std::uintptr_t>(data), static_cast<std::size_t>(width)) ||
      !TryAddress32(data, &address) || address == 0)
    return false;
  *out = LocalElement{data, type, width};
  return true;
}

inline std::uint32_t LoadLocal(const LocalElement& e) {
  const bool unsigned_element = (e.type & SCRIPT_TYPE_UNSIGNED) != 0;
  switch (e.width) {
    case 1: return unsigned_element ? e.data[0] : static_cast<std::uint32_t>(static_cast<std::int8_t>(e.data[0]));
    case 2: {
      const std::uint16_t v = ReadU16LE(e.data);
      return unsigned_element ? v : static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
    }
    default: return ReadU32LE(e.data);
  }
}

// `n var *`: pushes the variable's value. Its number, its reference and its
// value take the same stack slot in turn.
inline bool ReadLocalInOne(std::uint8_t* pc, int literal, std::int32_t n) {
  ScriptMachineState& m = ScriptMachine;
  const int d = m.valueDepth;
  LocalElement e;
  if (d < 0 || d + 1 >= SCRIPT_VALUE_STACK_SIZE || !FindLocalElement(n, &e)) return false;
  const int kind = e.type & SCRIPT_TYPE_KIND_MASK;
  m.valueTypes[d] = kind == ELEMENT_FIXED ? SCRIPT_TYPE_FIXED : kind == ELEMENT_FLOAT ? SCRIPT_TYPE_FLOAT
                                                                                  : SCRIPT_TYPE_INTEGER;
  m.values[d] = LoadLocal(e);
  m.valueDepth = static_cast<std::int16_t>(d + 1);
  m.currentOpcodeAddress = pc + literal + 1;
  m.programCounter = pc + literal + 2;
  return true;
}

// `n var =` with the value on top: stores an integer into a char, short or
// long variable, or a fixed value into a fixed one. The statement swaps the
// value above the reference, pushes the result where the reference was and
// drops it, so both slots keep what they last held.
inline bool StoreLocalInOne(std::uint8_t* pc, int literal, std::int32_t n) {
  ScriptMachineState& m = ScriptMachine;
  const int d = m.valueDepth;
  LocalElement e;
  if (d < 1 || d + 1 >= SCRIPT_VALUE_STACK_SIZE || !FindLocalElement(n, &e)) return false;
  if ((e.type & SCRIPT_TYPE_WRITABLE) == 0) return false;
  const std::uint16_t value_type = m.valueTypes[d - 1];
  const std::uint32_t value = m.values[d - 1];
  const int kind = e.type & SCRIPT_TYPE_KIND_MASK;
  const bool fixed = kind == ELEMENT_FIXED;
  if (kind == ELEMENT_FLOAT || value_type != (fixed ? SCRIPT_TYPE_FIXED : SCRIPT_TYPE_INTEGER)) return false;
  NoteScriptWrite(reinterpret_cast<std::uintptr_t>(e.data), static_cast<std::size_t>(e.width));
  switch (e.width) {
    case 1: e.data[0] = static_cast<std::uint8_t>(value); break;
    case 2: WriteU16LE(e.data, static_cast<std::uint16_t>(value)); break;
    default: WriteU32LE(e.data, value); break;
  }
  m.valueTypes[d - 1] = value_type;
  m.values[d - 1] = value;
  m.valueTypes[d] = value_type;
  m.values[d] = value;
  m.valueDepth = static_cast<std::int16_t>(d - 1);
  m.currentOpcodeAddress = pc + literal + 1;
  m.programCounter = pc + literal + 2;
  return true;
}

// True when the instruction at pc and the two after it ran as one step.
inline bool VariableStepInOne(std::uint8_t* pc) {
  // The three instructions must lie in the world's records, where the check
  // of the first left room for them all.
  if (!InWorldRecords(reinterpret_cast<std::uintptr_t>(pc), SCRIPT_LONGEST_FETCH)) return false;
  std::int32_t n;
  const int literal = SmallLiteral(pc, &n);
  if (literal == 0 || pc[literal] != OP_VARIABLE) return false;
  const std::uint8_t after = pc[literal + 1];
  if (after == OP_READ_REFERENCE) return ReadLocalInOne(pc, literal, n);
  if (after == OP_ASSIGN_STATEMENT) return StoreLocalInOne(pc, literal, n);
  return false;
}

}  // namespace

void RejectOpcode() { ScriptMachine.status = SCRIPT_INVALID_OPERATION; }

std::int16_t InterpretByteCode(std::uint8_t* code) {
  ScriptMachineState& m = ScriptMachine;
  m.status = SCRIPT_RUNNING;
  m.programCounter = code;
  // Blocks may have been freed, and code rewritten, since the last run.
  ForgetCodeWindow();
  ForgetProcedures();
  std::uint8_t* pc = code;
  while (m.status > 0) {
    m.currentOpcodeAddress = pc;
    // Every instruction lies wholly in the code it started in: running off
    // the end of a block or being sent outside stops the run.
    if (!InstructionFits(pc)) break;
    unsigned b = *pc;
    if (VariableStepInOne(pc)) {
      pc = m.programCounter;
      continue;
    }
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
  ForgetProcedures();
  ClearRegisters();
  m.status = SCRIPT_STOPPED;
}
