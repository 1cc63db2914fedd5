// Control flow, procedures, calls into other objects' scripts, variable
// blocks, suspension and resumption, stack words and literals.

#include "platform/address_space.h"
#include "platform/input_state.h"
#include "script/builtin_handlers.h"
#include "script/byte_code.h"
#include "script/code_window.h"
#include "script/procedure_lookup.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "script/script_variables.h"
#include "script/script_world.h"
#include "script/value_stack.h"

namespace {

ScriptMachineState& M() { return ScriptMachine; }

// Holding both Shift keys stops a script at its next jump, loop step or call,
// so a script that loops without end cannot hang the viewer.
inline void ShiftTest() {
  if (BothShiftKeysDown()) M().status = SCRIPT_ABORTED;
}

// Jumps by the i16 offset at the program counter, relative to the byte after it.
inline void JumpByOffset() {
  std::uint8_t* pc = M().programCounter;
  std::uint8_t* target = pc + 2 + ReadI16LE(pc);
  if (IsCodeSpan(M().currentOpcodeAddress, target)) M().programCounter = target;
}

inline void SkipOffset() { M().programCounter += 2; }

// A code or locals address as a return-stack word (null is 0).
inline bool ReturnWord(const void* p, std::uint32_t* word) {
  if (p == nullptr) {
    *word = 0;
    return true;
  }
  if (TryAddress32(p, word)) return true;
  M().status = SCRIPT_NOT_ADDRESS;
  return false;
}

// Pushes a procedure frame: locals pointer, frame base, return address.
bool PushFrame(std::uint8_t* return_address) {
  ScriptMachineState& m = M();
  int d = m.returnDepth;
  if (d > SCRIPT_RETURN_STACK_SIZE - SCRIPT_FRAME_WORDS) {
    m.status = SCRIPT_CALL_OVERFLOW;
    return false;
  }
  std::uint32_t locals;
  std::uint32_t back;
  if (!ReturnWord(m.localsPointer, &locals) || !ReturnWord(return_address, &back)) return false;
  m.returnStack[d] = locals;
  m.returnStack[d + 1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(m.frameBase));
  m.returnStack[d + 2] = back;
  m.returnKinds[d] = RETURN_WORD_FRAME;
  m.returnKinds[d + 1] = RETURN_WORD_FRAME;
  m.returnKinds[d + 2] = RETURN_WORD_FRAME;
  m.returnDepth = static_cast<std::int16_t>(d + SCRIPT_FRAME_WORDS);
  return true;
}

// Leaves the running procedure: the value stack goes back to the frame base and
// the caller's return address, frame base and locals pointer come back. Only
// three words that a call pushed (or that `resume` brought back and that still
// make sense) are taken as a frame; anything else is SCRIPT_NO_FRAME.
bool LeaveFrame() {
  ScriptMachineState& m = M();
  int d = m.returnDepth;
  if (d < SCRIPT_FRAME_WORDS) {
    m.status = SCRIPT_NO_FRAME;
    return false;
  }
  std::uint8_t k0 = m.returnKinds[d - 1];
  std::uint8_t k1 = m.returnKinds[d - 2];
  std::uint8_t k2 = m.returnKinds[d - 3];
  auto* return_address = static_cast<std::uint8_t*>(PointerFrom32(m.returnStack[d - 1]));
  auto frame_base = static_cast<std::int32_t>(m.returnStack[d - 2]);
  auto* locals = static_cast<std::uint8_t*>(PointerFrom32(m.returnStack[d - 3]));
  if ((k0 & k1 & k2) != RETURN_WORD_FRAME) {
    // Words that `resume` brought back make a frame only when they point
    // into code; a loop counter never does.
    if (k0 == RETURN_WORD_COUNTER || k1 == RETURN_WORD_COUNTER || k2 == RETURN_WORD_COUNTER) {
      m.status = SCRIPT_NO_FRAME;
      return false;
    }
    if (!IsCodeAddress(return_address) || (locals != nullptr && !IsCodeAddress(locals))) {
      m.status = SCRIPT_NO_FRAME;
      return false;
    }
  }
  if (static_cast<std::uint32_t>(frame_base) >= SCRIPT_VALUE_STACK_SIZE) {
    m.status = SCRIPT_NO_FRAME;
    return false;
  }
  if (m.frameBase >= 0) m.valueDepth = m.frameBase;
  m.programCounter = return_address;
  m.frameBase = static_cast<std::int16_t>(frame_base);
  m.localsPointer = locals;
  m.returnDepth = static_cast<std::int16_t>(d - SCRIPT_FRAME_WORDS);
  return true;
}

// True when the machine may write [p, p + length) for the running script:
// memory the script could write itself, never a word of the world's
// structure. The lengths of the blocks the machine fills are code bytes the
// script may have changed since they were checked, so every such write asks
// again; otherwise SCRIPT_NOT_ADDRESS.
bool MachineMayWrite(std::uint8_t* p, std::size_t length) {
  std::uint32_t address;
  if (TryAddress32(p, &address) && address != 0 &&
      ScriptReferenceTarget(address, length, SCRIPT_ACCESS_WRITE) != nullptr)
    return true;
  M().status = SCRIPT_NOT_ADDRESS;
  return false;
}

// The bytes of the ResumeBlock at `rb` (after its opcode) that a suspension
// writes, as its counts say now.
std::size_t ResumeBlockBytes(const std::uint8_t* rb) {
  return static_cast<std::size_t>(RESUME_HEAD_SIZE - 1 + RESUME_VALUE_SIZE * rb[4] + RESUME_RETURN_SIZE * rb[5]);
}

// The script ends now and starts from the top next time.
void StopFromTheTop() {
  ScriptMachineState& m = M();
  m.status = SCRIPT_STOPPED;
  if (m.resumeBlock != nullptr && MachineMayWrite(m.resumeBlock, 4)) WriteU32LE(m.resumeBlock, 0);
}

// `end`, `return` and a procedure header met in line: leaves the running
// procedure, whose `repeat` counters go with it (a return from inside a loop),
// or, with no procedure running, ends the script. An in-line header needs a
// procedure. Fewer than three words below the counters are no frame. True
// when a frame was left.
bool EndProcedure(bool in_line_header) {
  ScriptMachineState& m = M();
  int d = m.returnDepth;
  while (d > 0 && m.returnKinds[d - 1] == RETURN_WORD_COUNTER) --d;
  if (d == 0) {
    if (in_line_header) m.status = SCRIPT_NO_FRAME;
    else StopFromTheTop();
    return false;
  }
  if (d < SCRIPT_FRAME_WORDS) {
    m.status = SCRIPT_NO_FRAME;
    return false;
  }
  m.returnDepth = static_cast<std::int16_t>(d);
  return LeaveFrame();
}

// Saves the stacks into the ResumeBlock with the given saved offset and ends
// the run: the top nvals values and nret return words, positions below the
// bottom marked empty.
void Suspend(std::uint8_t* continue_at) {
  ScriptMachineState& m = M();
  std::uint8_t* rb = m.resumeBlock;
  if (!MachineMayWrite(rb, ResumeBlockBytes(rb))) return;
  auto offset = static_cast<std::int32_t>(continue_at - rb);
  WriteU32LE(rb, static_cast<std::uint32_t>(offset));
  int nvals = rb[4];
  int nret = rb[5];
  std::uint8_t* p = rb + 6;
  for (int i = 0; i < nvals; ++i, p += RESUME_VALUE_SIZE) {
    int from = m.valueDepth - nvals + i;
    if (from < 0 || from >= SCRIPT_VALUE_STACK_ROOM) {
      WriteU16LE(p, 0xFFFF);
      WriteU32LE(p + 2, 0);
    } else {
      WriteU16LE(p, m.valueTypes[from]);
      WriteU32LE(p + 2, m.values[from]);
    }
  }
  for (int i = 0; i < nret; ++i, p += RESUME_RETURN_SIZE) {
    int from = m.returnDepth - nret + i;
    WriteU32LE(p, from < 0 ? 0xFFFFFFFFu : m.returnStack[from]);
  }
  m.status = SCRIPT_STOPPED;
}

// Calls procedure `index` of the world's procedure table, returning to
// `return_address`. The target is found first and the registers are written
// once at the end: this runs at every call.
[[gnu::always_inline]] inline void CallProcedure(unsigned index, std::uint8_t* return_address) {
  ScriptMachineState& m = M();
  std::uint8_t* table = ObjectAttributeRecord(0, SLOT_SCRIPT);
  if (table == nullptr) {
    m.status = SCRIPT_BAD_PROCEDURE;
    return;
  }
  const ProcedureFound found = FindProcedure(table, index);
  std::uint8_t* p = found.header;
  if (p == nullptr) {
    m.status = SCRIPT_BAD_PROCEDURE;
    return;
  }
  // Without a DefvarBlock of the world the procedure keeps its caller's.
  std::uint8_t* locals = found.worldLocals != nullptr ? found.worldLocals : m.localsPointer;
  int arguments = p[PROC_HEADER_ARITY] >> 4;
  int depth = m.valueDepth;
  if (depth < arguments) {
    m.status = SCRIPT_STACK_UNDERFLOW;
    return;
  }
  if (!PushFrame(return_address)) return;
  m.localsPointer = locals;
  m.frameBase = static_cast<std::int16_t>(depth - arguments);
  m.programCounter = p + PROC_HEADER_SIZE;
}

// The main script of the object popped from the stack, or null with
// SCRIPT_BAD_PROCEDURE.
std::uint8_t* PoppedObjectScript() {
  std::uint8_t* record = PopObjectAttribute(SLOT_SCRIPT);
  if (record == nullptr) M().status = SCRIPT_BAD_PROCEDURE;
  return record;
}

}  // namespace

// ---- Jumps and loops ------------------------------------------------------

void HandleNothing() {}

// `if`, `until`, `while`: zero jumps, anything else falls through.
void HandleIf() {
  if (PopRaw() == 0) JumpByOffset(); else SkipOffset();
  ShiftTest();
}

// `else`, `endwhile`, `exit`: a plain jump.
void HandleElse() {
  JumpByOffset();
  ShiftTest();
}

void HandleRepeat() {
  ScriptMachineState& m = M();
  std::uint32_t count = PopInteger();
  if (m.returnDepth >= SCRIPT_RETURN_STACK_SIZE) {
    m.status = SCRIPT_CALL_OVERFLOW;
    return;
  }
  m.returnStack[m.returnDepth] = count;
  m.returnKinds[m.returnDepth] = RETURN_WORD_COUNTER;
  ++m.returnDepth;
}

namespace {

// True when the top return-stack word is a loop counter (a word of a
// procedure frame is never counted down); else SCRIPT_NO_FRAME.
bool HaveLoopCounter() {
  ScriptMachineState& m = M();
  int d = m.returnDepth;
  if (d > 0 && m.returnKinds[d - 1] != RETURN_WORD_FRAME) return true;
  m.status = SCRIPT_NO_FRAME;
  return false;
}

}  // namespace

void HandleNext() {
  if (!HaveLoopCounter()) return;
  ScriptMachineState& m = M();
  int d = m.returnDepth;
  auto count = static_cast<std::int32_t>(m.returnStack[d - 1] - 1);
  m.returnStack[d - 1] = static_cast<std::uint32_t>(count);
  if (count > 0) {
    JumpByOffset();
  } else {
    m.returnDepth = static_cast<std::int16_t>(d - 1);
    SkipOffset();
  }
  ShiftTest();
}

void HandleBreakRepeat() {
  if (!HaveLoopCounter()) return;
  --M().returnDepth;
  JumpByOffset();
  ShiftTest();
}

void HandleSwitch() {
  ScriptMachineState& m = M();
  std::uint8_t* pc = m.programCounter;
  std::uint8_t* end = pc + 2 + ReadU16LE(pc);
  std::uint32_t value = PopScriptValue(SCRIPT_TYPE_INTEGER);
  if (!IsCodeSpan(m.currentOpcodeAddress, end)) return;
  std::uint8_t* p = pc + 2;
  // The case records lie between the switch and its end.
  while (p < end && end - p >= CASE_RECORD_SIZE && *p == OP_CASE) {
    if (ReadU32LE(p + 3) == value) {
      m.programCounter = p + CASE_RECORD_SIZE;
      return;
    }
    p += 3 + ReadU16LE(p + 1);
  }
  m.programCounter = end;
}

// A case record met after the statement of the matching case hops over the
// remaining ones to the end of the switch.
void HandleCase() {
  ScriptMachineState& m = M();
  std::uint8_t* target = m.currentOpcodeAddress + 3 + ReadU16LE(m.programCounter);
  if (IsCodeSpan(m.currentOpcodeAddress, target)) m.programCounter = target;
  ShiftTest();
}

void HandleTable() {
  ScriptMachineState& m = M();
  std::uint8_t* pc = m.programCounter;
  int count = pc[0];
  auto index = static_cast<std::int32_t>(PopScriptValue(SCRIPT_TYPE_INTEGER));
  if (!IsCodeSpan(m.currentOpcodeAddress, pc + 4 * count)) return;
  m.programCounter = pc + 1 + 4 * count;
  if (count == 0) {
    // No entry to fall back on.
    m.status = SCRIPT_NOT_ADDRESS;
    return;
  }
  if (index < 0 || index >= count) index = 0;
  PushEntry(SCRIPT_TYPE_INTEGER, ReadU32LE(pc + 1 + 4 * index));
}

void HandleLock() { M().programCounter += 2; }

// ---- Stack words and constants ------------------------------------------

void HandleDrop() {
  if (HaveEntries(1)) --M().valueDepth;
}

namespace {

void SwapEntries(int a, int b) {
  ScriptMachineState& m = M();
  std::uint16_t t = m.valueTypes[a];
  std::uint32_t v = m.values[a];
  m.valueTypes[a] = m.valueTypes[b];
  m.values[a] = m.values[b];
  m.valueTypes[b] = t;
  m.values[b] = v;
}

}  // namespace

// The third entry to the top, the top two one down.
void HandleRot() {
  if (!HaveEntries(3)) return;
  int d = M().valueDepth;
  SwapEntries(d - 3, d - 2);
  SwapEntries(d - 2, d - 1);
}

void HandleSwap() {
  if (!HaveEntries(2)) return;
  int d = M().valueDepth;
  SwapEntries(d - 2, d - 1);
}

void HandleZero() { PushEntry(SCRIPT_TYPE_INTEGER, 0); }
void HandleOne() { PushEntry(SCRIPT_TYPE_INTEGER, 1); }
void HandleTwo() { PushEntry(SCRIPT_TYPE_INTEGER, 2); }
void HandleMinusOne() { PushEntry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFFu); }
void HandleMinusTwo() { PushEntry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFEu); }
void HandleMe() { PushEntry(SCRIPT_TYPE_OBJECT, ScriptMachine.currentObject); }

// ---- Literals -------------------------------------------------------------

// `"` and `alloc`: a read-only char reference to the inline bytes.
namespace {

// `"` and `alloc`: a reference of `type` to the inline bytes, and on after them.
void PushInlineBytes(std::uint16_t type) {
  ScriptMachineState& m = M();
  std::uint8_t* pc = m.programCounter;
  std::uint32_t address;
  if (!TryAddress32(pc + 2, &address)) {
    m.status = SCRIPT_NOT_ADDRESS;
    return;
  }
  // The bytes must be code: they are what the reference hands out.
  std::uint8_t* after = pc + 2 + ReadU16LE(pc);
  if (!IsCodeSpan(m.currentOpcodeAddress, after)) return;
  m.programCounter = after;
  PushEntry(type, address);
}

}  // namespace

void HandleText() { PushInlineBytes(SCRIPT_TYPE_TEXT); }

// An `alloc` block is storage the script fills: its reference is writable,
// and its length bounds every write through it.
void HandleAllocBlock() { PushInlineBytes(SCRIPT_TYPE_TEXT | SCRIPT_TYPE_WRITABLE); }

void HandleFloatLiteral() {
  PushEntry(SCRIPT_TYPE_FLOAT, ReadU32LE(M().programCounter));
  M().programCounter += 4;
}

void HandleFixedLiteral() {
  PushEntry(SCRIPT_TYPE_FIXED, ReadU32LE(M().programCounter));
  M().programCounter += 4;
}

void HandleObjectLiteral() {
  PushEntry(SCRIPT_TYPE_OBJECT, ReadU16LE(M().programCounter));
  M().programCounter += 2;
}

void HandleInt8() {
  auto v = static_cast<std::int8_t>(*M().programCounter);
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
  M().programCounter += 1;
}

void HandleInt16() {
  std::int16_t v = ReadI16LE(M().programCounter);
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
  M().programCounter += 2;
}

void HandleInt24() {
  const std::uint8_t* p = M().programCounter;
  std::uint32_t v = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
  if (v & 0x800000u) v |= 0xFF000000u;
  PushEntry(SCRIPT_TYPE_INTEGER, v);
  M().programCounter += 3;
}

void HandleInt32() {
  PushEntry(SCRIPT_TYPE_INTEGER, ReadU32LE(M().programCounter));
  M().programCounter += 4;
}

// ---- Variable blocks ------------------------------------------------------

void HandleDefvar() {
  ScriptMachineState& m = M();
  std::int16_t length = GetInstructionLength(m.currentOpcodeAddress);
  if (length < 4) {
    m.status = SCRIPT_INVALID_OPERATION;
    return;
  }
  if (!IsCodeSpan(m.currentOpcodeAddress, m.currentOpcodeAddress + length)) return;
  m.localsPointer = m.currentOpcodeAddress + 4;
  m.programCounter = m.currentOpcodeAddress + length;
}

void HandleInit() {
  ScriptMachineState& m = M();
  std::uint8_t* block = m.currentOpcodeAddress;
  std::int16_t length = GetInstructionLength(block);
  if (length < 4) {
    m.status = SCRIPT_INVALID_OPERATION;
    return;
  }
  if (!IsCodeSpan(block, block + length)) return;
  if (block[1] == 0 && m.localsPointer != nullptr) {
    // The block's done flag and the variables it fills are written; the
    // variables' block is bounded by its own length, which the script may
    // have raised since its `defvar` ran.
    const VariableBlock variables = VariablesAt(m.localsPointer);
    if (!MachineMayWrite(block, static_cast<std::size_t>(length))) return;
    if (variables.end > m.localsPointer &&
        !MachineMayWrite(m.localsPointer, static_cast<std::size_t>(variables.end - m.localsPointer)))
      return;
    if (!ApplyInitBlock(block, m.localsPointer)) m.status = SCRIPT_BAD_VARIABLE;
  }
  m.programCounter = block + length;
}

// ---- Procedures -------------------------------------------------------------

void HandleCallShort() {
  ScriptMachineState& m = M();
  unsigned index = *m.programCounter;
  CallProcedure(index, m.programCounter + 1);
  ShiftTest();
}

void HandleCall() {
  ScriptMachineState& m = M();
  std::uint8_t* pc = m.programCounter;
  unsigned index = ReadU16LE(pc);
  // Operands: index, arity byte, 0, one 0 byte per argument.
  CallProcedure(index, pc + 4 + (pc[2] >> 4));
  ShiftTest();
}

// A return may go back to an earlier place (a restored frame), so it is a
// point where both Shift keys stop the script, as a jump is.
void HandleEnd() {
  EndProcedure(/*in_line_header=*/false);
  ShiftTest();
}

void HandleReturn() { HandleEnd(); }

void HandleReturnValue() {
  std::uint32_t value = PopInteger();
  // A value that is no number ends the run with its error even at top level.
  std::int16_t error = M().status;
  if (EndProcedure(false)) PushEntry(SCRIPT_TYPE_INTEGER, value);
  if (error <= 0) M().status = error;
  ShiftTest();
}

// A procedure header met in line ends the procedure before it.
void HandleProcHeader() { EndProcedure(/*in_line_header=*/true); }

void HandleExecute() {
  std::uint8_t* record = PoppedObjectScript();
  if (record == nullptr) return;
  M().programCounter = record + 4;
  ShiftTest();
}

void HandleCallObject() {
  ScriptMachineState& m = M();
  std::uint8_t* record = PoppedObjectScript();
  if (record == nullptr) return;
  if (!PushFrame(m.programCounter)) return;
  m.frameBase = m.valueDepth;
  m.programCounter = record + 4;
  ShiftTest();
}

// ---- Suspension and resumption ---------------------------------------------

void HandleResume() {
  ScriptMachineState& m = M();
  std::uint8_t* rb = m.programCounter;
  m.resumeBlock = rb;
  std::int16_t length = GetInstructionLength(m.currentOpcodeAddress);
  int nvals = rb[4];
  int nret = rb[5];
  if (length <= 0 || nvals > SCRIPT_VALUE_STACK_SIZE || nret > SCRIPT_RETURN_STACK_SIZE ||
      !IsCodeSpan(m.currentOpcodeAddress, m.currentOpcodeAddress + length)) {
    m.resumeBlock = nullptr;
    m.status = SCRIPT_INVALID_OPERATION;
    return;
  }
  // The machine writes the block when the script suspends.
  if (!MachineMayWrite(rb, static_cast<std::size_t>(length - 1))) {
    m.resumeBlock = nullptr;
    return;
  }
  auto offset = static_cast<std::int32_t>(ReadU32LE(rb));
  if (offset == 0) {
    m.programCounter = m.currentOpcodeAddress + length;
    return;
  }
  // The saved place may lie in the procedure table, another record of the
  // same world, but never outside the code the resume block lies in.
  std::uint8_t* target = rb + offset;
  if (!IsCodeSpan(rb, target)) return;
  m.valueDepth = 0;
  m.returnDepth = 0;
  m.frameBase = 0;
  const std::uint8_t* p = rb + 6;
  for (int i = 0; i < nvals; ++i, p += RESUME_VALUE_SIZE) {
    std::uint16_t type = ReadU16LE(p);
    if (type != 0xFFFF) PushEntry(type, ReadU32LE(p + 2));
  }
  for (int i = 0; i < nret; ++i, p += RESUME_RETURN_SIZE) {
    std::uint32_t word = ReadU32LE(p);
    if (word == 0xFFFFFFFFu) continue;
    m.returnStack[m.returnDepth] = word;
    m.returnKinds[m.returnDepth] = RETURN_WORD_RESTORED;
    ++m.returnDepth;
  }
  m.programCounter = target;
  // A saved place may lie before the block: a loop through it stops too.
  ShiftTest();
}

void HandleWaitf() {
  if (M().resumeBlock == nullptr) {
    M().status = SCRIPT_NO_RESUME;
    return;
  }
  Suspend(M().programCounter);
}

void HandleWaitfs() {
  ScriptMachineState& m = M();
  auto count = static_cast<std::int32_t>(PopScriptValue(SCRIPT_TYPE_INTEGER));
  if (count < 1) return;
  if (m.resumeBlock == nullptr) {
    m.status = SCRIPT_NO_RESUME;
    return;
  }
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(count - 1));
  // The next run executes this `waitfs` again with the count one lower.
  Suspend(m.currentOpcodeAddress);
}

void HandleStopf() {
  if (M().resumeBlock == nullptr) {
    M().status = SCRIPT_NO_RESUME;
    return;
  }
  StopFromTheTop();
}

void HandleResetf() {
  std::uint8_t* record = PopObjectAttribute(SLOT_SCRIPT);
  if (record == nullptr) return;
  NoteScriptWrite(reinterpret_cast<std::uintptr_t>(record), ReadU16LE(record + 2));
  ResetScriptVariables(record);
}
