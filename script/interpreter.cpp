// The fetch-and-dispatch loop and the run entry points.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/config_records.h"
#include "script/code_window.h"

#include "platform/input_state.h"
#include "script/builtin_handlers.h"

#include "platform/low_arena.h"
#include "script/handler_table.h"
#include "script/procedure_lookup.h"
#include "script/script_variables.h"
#include "platform/address_space.h"
#include "script/script_machine.h"
#include "script/script_windows.h"
#include "world/world_layout.h"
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

// The number a one- or two-byte literal pushes, and its length.
inline int SmallLiteral(const std::uint8_t* pc, std::int32_t* n) {
  const unsigned b = pc[0];
  if (b - OP_ZERO <= 2u) {
    *n = static_cast<std::int32_t>(b - OP_ZERO);
    return 1;
  }
  if (b == OP_INT8 || b == OP_HEX_INT8 || b == OP_BINARY_INT8) {
    *n = static_cast<std::int8_t>(pc[1]);
    return 2;
  }
  return 0;
}

// The machine's own handlers of the opcodes the loop runs in line. A library
// may put its own handler in the table in place of one: the loop then runs
// that opcode through the table.
constexpr std::array<ScriptHandler, 256> kOwnHandlers = [] {
  std::array<ScriptHandler, 256> own{};
  own[OP_ZERO] = HandleZero;
  own[OP_ONE] = HandleOne;
  own[OP_TWO] = HandleTwo;
  own[OP_INT8] = own[OP_HEX_INT8] = own[OP_BINARY_INT8] = HandleInt8;
  own[OP_INT16] = HandleInt16;
  own[OP_INT32] = HandleInt32;
  own[OP_VARIABLE] = HandleVariable;
  own[OP_READ_REFERENCE] = HandleReadReference;
  own[OP_ASSIGN_STATEMENT] = HandleAssignStatement;
  own[OP_ADD] = HandleAdd;
  own[OP_SUBTRACT] = HandleSubtract;
  own[OP_MULTIPLY] = HandleMultiply;
  own[OP_EQUAL] = HandleEqual;
  own[OP_NOT_EQUAL] = HandleNotEqual;
  own[OP_LESS] = HandleLess;
  own[OP_GREATER] = HandleGreater;
  own[OP_LESS_OR_EQUAL] = HandleLessOrEqual;
  own[OP_GREATER_OR_EQUAL] = HandleGreaterOrEqual;
  own[OP_IF] = own[OP_UNTIL] = own[OP_WHILE] = HandleIf;
  own[OP_ELSE] = own[OP_ENDWHILE] = own[OP_EXIT] = HandleElse;
  own[OP_ENDIF] = own[OP_DO] = HandleNothing;
  return own;
}();

inline bool Own(unsigned b) { return ScriptHandlerTable[b] == kOwnHandlers[b]; }

// The integer a literal at p pushes and its length, when its opcode still
// runs the machine's own handler; 0 for anything else.
inline int IntegerLiteral(const std::uint8_t* p, std::uint32_t* value) {
  std::int32_t n = 0;
  int length = SmallLiteral(p, &n);
  if (length == 0) {
    if (p[0] == OP_INT32) {
      n = static_cast<std::int32_t>(ReadU32LE(p + 1));
      length = 5;
    } else if (p[0] == OP_INT16) {
      n = ReadI16LE(p + 1);
      length = 3;
    } else {
      return 0;
    }
  }
  if (!Own(p[0])) return 0;
  *value = static_cast<std::uint32_t>(n);
  return length;
}

// Declared variable n of the running section as `var` pushes it: its
// reference's type word and its first element, when that element is a char,
// short, long, fixed or float lying in the world's records.
struct LocalElement {
  std::uint8_t* data;
  std::uint16_t type;
  int width;
};

// The answer of the walk below depends only on the locals pointer, the
// DefvarBlock's head, the variable's descriptor and, for an array, its count
// word, and on where the world's records lie and how they are laid out. The
// last answers for scalars are kept with those inputs: when they all match,
// the answer is the same.
struct FoundElement {
  std::uint8_t* locals = nullptr;  // null: nothing kept
  std::int32_t n = 0;
  std::uint32_t head = 0;
  std::uint32_t descriptor = 0;
  std::uint8_t* world = nullptr;
  std::size_t worldLength = 0;
  std::uint32_t layout = 0;
  LocalElement element{};
};
constexpr int kFoundElements = 16;
FoundElement found_elements[kFoundElements];

// Raw bytes, compared for equality only.
inline std::uint32_t HeadBytes(const std::uint8_t* locals) {
  std::uint32_t head;
  std::memcpy(&head, locals - 4, 4);
  return head;
}

inline std::uint32_t DescriptorBytes(const std::uint8_t* locals, std::int32_t n) {
  const std::uint8_t* d = locals + VAR_DESCRIPTOR_SIZE * n;
  std::uint16_t low;
  std::memcpy(&low, d, 2);
  return low | (std::uint32_t{d[2]} << 16);
}

[[gnu::noinline]] bool FindLocalElementWalk(std::uint8_t* locals, std::int32_t n, LocalElement* out);

[[gnu::always_inline]] inline bool FindLocalElement(std::int32_t n, LocalElement* out) {
  std::uint8_t* locals = ScriptMachine.localsPointer;
  if (locals == nullptr) return false;
  const FoundElement& kept = found_elements[n & (kFoundElements - 1)];
  // The head is read first: while it matches, the kept variable's descriptor
  // still lies inside the block.
  if (kept.locals == locals && kept.n == n && HeadBytes(locals) == kept.head &&
      DescriptorBytes(locals, n) == kept.descriptor && kept.world == InstantiatedWorld.records &&
      kept.worldLength == InstantiatedWorld.length && kept.layout == WorldLayoutGeneration) {
    *out = kept.element;
    return true;
  }
  return FindLocalElementWalk(locals, n, out);
}

bool FindLocalElementWalk(std::uint8_t* locals, std::int32_t n, LocalElement* out) {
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
  // A block whose length a script raised may reach the next record's head:
  // the world's structure is never a variable.
  if (!InWorldRecords(reinterpret_cast<std::uintptr_t>(data), static_cast<std::size_t>(width)) ||
      WorldStructureMeets(reinterpret_cast<std::uintptr_t>(data), static_cast<std::size_t>(width)) ||
      !TryAddress32(data, &address) || address == 0)
    return false;
  *out = LocalElement{data, type, width};
  if ((locals[VAR_DESCRIPTOR_SIZE * n] & VAR_SCALAR) != 0) {
    found_elements[n & (kFoundElements - 1)] =
        FoundElement{locals, n, HeadBytes(locals), DescriptorBytes(locals, n), InstantiatedWorld.records,
                     InstantiatedWorld.length, WorldLayoutGeneration, *out};
  }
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

void NoteStatementBytesWritten(std::uintptr_t address, std::size_t length);

// Writes an element, telling the procedure look-up and the remembered
// statements first.
inline void StoreElement(const LocalElement& e, std::uint32_t value) {
  const auto address = reinterpret_cast<std::uintptr_t>(e.data);
  NoteScriptWrite(address, static_cast<std::size_t>(e.width));
  NoteStatementBytesWritten(address, static_cast<std::size_t>(e.width));
  switch (e.width) {
    case 1: e.data[0] = static_cast<std::uint8_t>(value); break;
    case 2: WriteU16LE(e.data, static_cast<std::uint16_t>(value)); break;
    default: WriteU32LE(e.data, value); break;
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
  StoreElement(e, value);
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
  // A library may have put its own handler in place of one of the three.
  const std::uint8_t after = pc[literal + 1];
  if (!Own(pc[0]) || !Own(OP_VARIABLE)) return false;
  if (after == OP_READ_REFERENCE)
    return Own(OP_READ_REFERENCE) && ReadLocalInOne(pc, literal, n);
  if (after == OP_ASSIGN_STATEMENT)
    return Own(OP_ASSIGN_STATEMENT) && StoreLocalInOne(pc, literal, n);
  return false;
}

// ---- The commonest instructions in line -------------------------------------
// Literals, integer arithmetic and comparisons, and jumps run here without a
// call through the table, each leaving the registers, the stack slots and the
// status exactly as its handler would. An opcode whose table entry is not the
// machine's own handler (a library replaced it) and every case a handler
// treats specially (other types, too few entries) go through the table.

// The integer operators that cannot fail on two integers: the result of
// `left op right`, when op is one of them.
inline bool IntegerArithmetic(std::uint8_t op, std::uint32_t left, std::uint32_t right, std::uint32_t* out) {
  const auto l = static_cast<std::int32_t>(left);
  const auto r = static_cast<std::int32_t>(right);
  std::uint32_t result;
  switch (op) {
    case OP_ADD: result = left + right; break;
    case OP_SUBTRACT: result = left - right; break;
    case OP_MULTIPLY: result = left * right; break;
    case OP_EQUAL: result = l == r; break;
    case OP_NOT_EQUAL: result = l != r; break;
    case OP_LESS: result = l < r; break;
    case OP_GREATER: result = l > r; break;
    case OP_LESS_OR_EQUAL: result = l <= r; break;
    case OP_GREATER_OR_EQUAL: result = l >= r; break;
    default: return false;
  }
  // A comparison's truth is all ones.
  *out = op >= OP_EQUAL ? 0u - result : result;
  return true;
}

// The same, when op still runs the machine's own handler.
inline bool IntegerOperation(std::uint8_t op, std::uint32_t left, std::uint32_t right, std::uint32_t* out) {
  return IntegerArithmetic(op, left, right, out) && Own(op);
}

// A jump by the i16 offset after the opcode at pc, relative to the byte after
// it, and the Shift test that follows every jump.
inline void JumpInLine(std::uint8_t* pc) {
  ScriptMachineState& m = ScriptMachine;
  std::uint8_t* target = pc + 3 + ReadI16LE(pc + 1);
  m.programCounter = IsCodeSpan(pc, target) ? target : pc + 1;
}

inline void ShiftTestInLine() {
  if (BothShiftKeysDown()) ScriptMachine.status = SCRIPT_ABORTED;
}

// `if`, `until` or `while` at pc on the value in slot s, the top.
inline void BranchInLine(std::uint8_t* pc, int s) {
  ScriptMachineState& m = ScriptMachine;
  m.currentOpcodeAddress = pc;
  m.valueDepth = static_cast<std::int16_t>(s);
  if (m.values[s] == 0) JumpInLine(pc);
  else m.programCounter = pc + 3;
  ShiftTestInLine();
}

// ---- Statements in one step ---------------------------------------------------
// The compiler writes `x = y op z;`, `if (y op z)` and `until (y op z)` as an
// operand, an operand, the operator and the store or the jump, where each
// operand is a declared variable (`n var *`) or a literal, and the first may
// be the value already on top. When both are integers, the operator is one
// that cannot fail on them and every instruction lies in the world's records,
// the whole statement runs here and leaves what its instructions one by one
// would: the result and the right operand in the two slots they used, the
// registers as the last instruction leaves them.

// Room in the world's records from the statement's start for its longest form.
constexpr std::size_t kStatementRoom = 16;

// `n var *` (read) or `n var =` (store) at p naming an integer variable
// (char, short or long) that the access may use: its length, or 0.
inline int IntegerVariableAt(const std::uint8_t* p, std::uint8_t access, LocalElement* e) {
  std::int32_t n;
  const int literal = SmallLiteral(p, &n);
  if (literal == 0 || p[literal] != OP_VARIABLE || p[literal + 1] != access) return 0;
  if (!Own(p[0]) || !Own(OP_VARIABLE) || !Own(access) || !FindLocalElement(n, e))
    return 0;
  const int kind = e->type & SCRIPT_TYPE_KIND_MASK;
  if (kind == ELEMENT_FIXED || kind == ELEMENT_FLOAT) return 0;
  if (access == OP_ASSIGN_STATEMENT && (e->type & SCRIPT_TYPE_WRITABLE) == 0) return 0;
  return literal + 2;
}

// The same, noting what the answer depends on besides the code's bytes and
// the handler table: when the bytes name a variable, the answer may be kept
// only if it is a scalar that was found (its place and kind then depend on
// nothing but the block's head and its descriptor, n < `highest` + 1).
template <bool kNoting>
inline int IntegerVariableNoted(const std::uint8_t* p, std::uint8_t access, LocalElement* e, bool* lasting,
                                std::int32_t* highest) {
  const int length = IntegerVariableAt(p, access, e);
  if constexpr (!kNoting) return length;
  std::int32_t n;
  const int literal = SmallLiteral(p, &n);
  if (literal == 0 || p[literal] != OP_VARIABLE || p[literal + 1] != access) return length;
  if (length == 0 || (ScriptMachine.localsPointer[VAR_DESCRIPTOR_SIZE * n] & VAR_SCALAR) == 0) *lasting = false;
  else if (n > *highest) *highest = n;
  return length;
}

// A statement as its bytes, its handlers and its variables give it; what it
// does with the stack is decided when it runs.
struct DecodedStatement {
  const std::uint8_t* pc;  // null: nothing remembered
  std::uint64_t epoch;
  std::uint8_t* locals;
  LocalElement left;   // data null: the value on top
  LocalElement right;  // data null: `literal`
  LocalElement store;  // the variable a `store` tail writes
  std::uint32_t literal;
  std::uint8_t op;
  std::uint8_t opAt;     // the operator's offset from pc
  std::uint8_t tailEnd;  // after a store: the offset of the next instruction
  enum Tail : std::uint8_t { kNone, kStore, kBranch } tail;
  bool lasting;  // every variable is a scalar: may be remembered
  std::int32_t highestVariable;
};

// Reads only: the bytes at pc (at most kStatementRoom), the handler table,
// the locals' DefvarBlock head and descriptors, and where the world lies.
// With kKeep false, what the answer depends on is not noted (`lasting` and
// `highestVariable` say nothing).
template <bool kKeep>
inline bool DecodeStatement(const std::uint8_t* pc, DecodedStatement* out) {
  if (!InWorldRecords(reinterpret_cast<std::uintptr_t>(pc), kStatementRoom)) return false;
  const std::uint8_t* p = pc;
  out->left.data = nullptr;
  out->right.data = nullptr;
  out->tail = DecodedStatement::kNone;
  out->lasting = true;
  out->highestVariable = -1;
  // The left operand: a variable, or the value on top.
  bool* const lasting = &out->lasting;
  std::int32_t* const highest = &out->highestVariable;
  if (const int length = IntegerVariableNoted<kKeep>(p, OP_READ_REFERENCE, &out->left, lasting, highest); length > 0)
    p += length;
  if (const int length = IntegerVariableNoted<kKeep>(p, OP_READ_REFERENCE, &out->right, lasting, highest);
      length > 0) {
    p += length;
  } else if (const int literal = IntegerLiteral(p, &out->literal); literal > 0) {
    p += literal;
  } else {
    return false;
  }
  // The operators IntegerArithmetic knows.
  const unsigned op = *p;
  if ((op - 0x30u > 2u && op - 0x50u > 5u) || !Own(op)) return false;
  out->op = static_cast<std::uint8_t>(op);
  out->opAt = static_cast<std::uint8_t>(p - pc);
  ++p;
  if (const int length = IntegerVariableNoted<kKeep>(p, OP_ASSIGN_STATEMENT, &out->store, lasting, highest);
      length > 0) {
    out->tail = DecodedStatement::kStore;
    out->tailEnd = static_cast<std::uint8_t>(p + length - pc);
    return true;
  }
  const std::uint8_t next = *p;
  if ((next == OP_IF || next == OP_UNTIL || next == OP_WHILE) && Own(next)) out->tail = DecodedStatement::kBranch;
  return true;
}

// Runs a decoded statement at pc on the stack as it is now; false (nothing
// changed) when the stack does not fit it.
[[gnu::always_inline]] inline bool RunDecodedStatement(const DecodedStatement& st, std::uint8_t* pc) {
  ScriptMachineState& m = ScriptMachine;
  const int d = m.valueDepth;
  // The left operand is pushed into slot d, or is the top in slot d - 1.
  int s;
  std::uint32_t left;
  if (st.left.data != nullptr) {
    s = d;
    left = LoadLocal(st.left);
  } else {
    s = d - 1;
    if (s < 0 || m.valueTypes[s] != SCRIPT_TYPE_INTEGER) return false;
    left = m.values[s];
  }
  // The right operand goes into slot s + 1: the stack must have held it.
  if (s < 0 || s + 2 >= SCRIPT_VALUE_STACK_SIZE) return false;
  const std::uint32_t right = st.right.data != nullptr ? LoadLocal(st.right) : st.literal;
  std::uint32_t result = 0;
  IntegerArithmetic(st.op, left, right, &result);
  m.valueTypes[s] = SCRIPT_TYPE_INTEGER;
  m.values[s] = result;
  m.valueTypes[s + 1] = SCRIPT_TYPE_INTEGER;
  m.values[s + 1] = right;
  std::uint8_t* const op = pc + st.opAt;
  switch (st.tail) {
    case DecodedStatement::kStore:
      // The store takes the result's slot and leaves it in both.
      StoreElement(st.store, result);
      m.values[s + 1] = result;
      m.valueDepth = static_cast<std::int16_t>(s);
      m.currentOpcodeAddress = pc + st.tailEnd - 1;
      m.programCounter = pc + st.tailEnd;
      return true;
    case DecodedStatement::kBranch:
      BranchInLine(op + 1, s);
      return true;
    case DecodedStatement::kNone:
      break;
  }
  m.valueDepth = static_cast<std::int16_t>(s + 1);
  m.currentOpcodeAddress = op;
  m.programCounter = op + 1;
  return true;
}

// Statements decoded during the current stretch of steps run in line. A
// stretch ends, and everything decoded is forgotten, when a run starts, when
// an instruction runs through the handler table (a handler may write any
// memory, replace handlers, move the world or change the locals pointer), and
// when a step in line writes a byte a decoded statement was read from (its
// code, or the head or a descriptor of its variables' block): the steps in
// line write memory only through StoreElement, which reports here.
constexpr int kDecodedStatements = 64;
DecodedStatement decoded_statements[kDecodedStatements];
std::uint64_t decode_epoch = 1;
int statements_in_stretch = 0;
// What the remembered statements were read from: their code, and their
// variables' heads and descriptors.
std::uintptr_t code_watch_start = UINTPTR_MAX, code_watch_end = 0;
std::uintptr_t block_watch_start = UINTPTR_MAX, block_watch_end = 0;

// The machine's own handlers that write nothing but the registers (a call,
// a return, the end of the run) and touch neither the handler table nor the
// world: what was decoded before they ran still holds after.
constexpr std::array<ScriptHandler, 256> kRegistersOnly = [] {
  std::array<ScriptHandler, 256> only{};
  only[OP_CALL] = HandleCall;
  only[OP_END] = HandleEnd;
  only[OP_RETURN] = HandleReturn;
  only[OP_RETURN_VALUE] = HandleReturnValue;
  return only;
}();

inline void ForgetDecodedStatements() {
  ++decode_epoch;
  statements_in_stretch = 0;
  code_watch_start = block_watch_start = UINTPTR_MAX;
  code_watch_end = block_watch_end = 0;
}

void NoteStatementBytesWritten(std::uintptr_t address, std::size_t length) {
  const std::uintptr_t end = address + length;
  if ((address < code_watch_end && end > code_watch_start) || (address < block_watch_end && end > block_watch_start))
    ForgetDecodedStatements();
}

inline DecodedStatement& DecodedSlot(const std::uint8_t* pc) {
  const auto a = reinterpret_cast<std::uintptr_t>(pc);
  return decoded_statements[(a ^ (a >> 6)) & (kDecodedStatements - 1)];
}

inline bool Kept(const DecodedStatement& kept, const std::uint8_t* pc) {
  return kept.pc == pc && kept.epoch == decode_epoch && kept.locals == ScriptMachine.localsPointer;
}

// A stretch keeps the statements it meets only after its first few: one
// that ends soon (a call's body between two library calls) would pay for
// keeping them and not use them.
constexpr int kStatementsBeforeKeeping = 8;

// Decoded and run, and kept when it may be.
[[gnu::noinline]] bool DecodeKeepAndRunStatement(std::uint8_t* pc) {
  std::uint8_t* const locals = ScriptMachine.localsPointer;
  DecodedStatement& slot = DecodedSlot(pc);
  if (!DecodeStatement<true>(pc, &slot)) {
    slot.pc = nullptr;
    return false;
  }
  if (slot.lasting) {
    slot.pc = pc;
    slot.epoch = decode_epoch;
    slot.locals = locals;
    const auto a = reinterpret_cast<std::uintptr_t>(pc);
    code_watch_start = std::min(code_watch_start, a);
    code_watch_end = std::max(code_watch_end, a + kStatementRoom);
    if (slot.highestVariable >= 0) {
      const auto head = reinterpret_cast<std::uintptr_t>(locals) - 4;
      block_watch_start = std::min(block_watch_start, head);
      block_watch_end = std::max(
          block_watch_end, head + 4 + VAR_DESCRIPTOR_SIZE * static_cast<std::uintptr_t>(slot.highestVariable + 1));
    }
  } else {
    slot.pc = nullptr;
  }
  return RunDecodedStatement(slot, pc);
}

// True when the statement at pc ran as one step. Statements remembered in
// this stretch that follow it run too, as long as the run goes on: each lies
// in the world's records (the fetch check holds) and leaves the stack's depth
// in its bounds, as the loop would find.
inline bool StatementInOne(std::uint8_t* pc) {
  ScriptMachineState& m = ScriptMachine;
  if (statements_in_stretch < kStatementsBeforeKeeping) {
    ++statements_in_stretch;
    DecodedStatement st;
    return DecodeStatement<false>(pc, &st) && RunDecodedStatement(st, pc);
  }
  if (!Kept(DecodedSlot(pc), pc)) return DecodeKeepAndRunStatement(pc);
  if (!RunDecodedStatement(DecodedSlot(pc), pc)) return false;
  for (;;) {
    pc = m.programCounter;
    if (m.status <= 0) return true;
    const DecodedStatement& next = DecodedSlot(pc);
    if (!Kept(next, pc) || !RunDecodedStatement(next, pc)) return true;
  }
}

inline void PushInLine(int d, std::uint16_t type, std::uint32_t value, std::uint8_t* next) {
  ScriptMachineState& m = ScriptMachine;
  m.valueTypes[d] = type;
  m.values[d] = value;
  m.valueDepth = static_cast<std::int16_t>(d + 1);
  m.programCounter = next;
}

// True when the instruction at pc (opcode b below the prefixes) ran here.
[[gnu::always_inline]] inline bool StepInLine(std::uint8_t* pc, unsigned b) {
  ScriptMachineState& m = ScriptMachine;
  const int d = m.valueDepth;
  // A depth the loop did not leave (a caller's registers) goes to the handlers.
  if (static_cast<unsigned>(d) >= static_cast<unsigned>(SCRIPT_VALUE_STACK_SIZE)) return false;
  switch (b) {
    case OP_ZERO: case OP_ONE: case OP_TWO: case OP_INT8: case OP_HEX_INT8: case OP_BINARY_INT8: case OP_INT16:
    case OP_INT32: {
      if (StatementInOne(pc) || VariableStepInOne(pc)) return true;
      std::uint32_t value;
      const int length = IntegerLiteral(pc, &value);
      if (length == 0) return false;
      PushInLine(d, SCRIPT_TYPE_INTEGER, value, pc + length);
      return true;
    }
    case OP_ADD: case OP_SUBTRACT: case OP_MULTIPLY: case OP_EQUAL: case OP_NOT_EQUAL: case OP_LESS: case OP_GREATER:
    case OP_LESS_OR_EQUAL: case OP_GREATER_OR_EQUAL: {
      if (d < 2 || (m.valueTypes[d - 1] | m.valueTypes[d - 2]) != SCRIPT_TYPE_INTEGER) return false;
      std::uint32_t result;
      if (!IntegerOperation(static_cast<std::uint8_t>(b), m.values[d - 2], m.values[d - 1], &result)) return false;
      m.values[d - 2] = result;
      m.valueDepth = static_cast<std::int16_t>(d - 1);
      m.programCounter = pc + 1;
      return true;
    }
    case OP_IF: case OP_UNTIL: case OP_WHILE:
      if (!Own(b) || d < 1) return false;
      BranchInLine(pc, d - 1);
      return true;
    case OP_ELSE: case OP_ENDWHILE: case OP_EXIT:
      if (!Own(b)) return false;
      JumpInLine(pc);
      ShiftTestInLine();
      return true;
    case OP_ENDIF: case OP_DO:
      if (!Own(b)) return false;
      m.programCounter = pc + 1;
      return true;
    default:
      return false;
  }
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
  ForgetDecodedStatements();
  std::uint8_t* pc = code;
  // Where the fetch check's commonest case, an instruction in the world's
  // records, holds; read again after every handler run through a table but the calls and
  // returns, as one may set up another world.
  std::uintptr_t world = 0;
  std::uintptr_t last_fetch = 0;
  auto see_world = [&] {
    const RecordBytes& w = InstantiatedWorld;
    const bool room = w.records != nullptr && w.length >= SCRIPT_LONGEST_FETCH;
    world = room ? reinterpret_cast<std::uintptr_t>(w.records) : 0;
    last_fetch = room ? w.length - SCRIPT_LONGEST_FETCH : 0;
  };
  see_world();
  while (m.status > 0) {
    m.currentOpcodeAddress = pc;
    // Every instruction lies wholly in the code it started in: running off
    // the end of a block or being sent outside stops the run.
    const bool in_world = world != 0 && reinterpret_cast<std::uintptr_t>(pc) - world <= last_fetch;
    if (!in_world && !InstructionFits(pc)) break;
    unsigned b = *pc;
    if (b < OP_PREFIX_1XX && StepInLine(pc, b)) {
      pc = m.programCounter;
    } else {
      bool registers_only = false;
      if (b < OP_PREFIX_1XX) {
        m.programCounter = pc + 1;
        const ScriptHandler handler = ScriptHandlerTable[b];
        handler();
        registers_only = handler == kRegistersOnly[b];
      } else if (b == OP_LIBRARY) {
        m.programCounter = pc + 2;
        ScriptHandler f = LibraryFunctionTable[pc[1]];
        if (f != nullptr) f(); else m.status = SCRIPT_INVALID_OPERATION;
      } else {
        unsigned opcode = PrefixedOpcode(b, pc[1]);
        m.programCounter = pc + 2;
        if (opcode < SCRIPT_HANDLER_COUNT) ScriptHandlerTable[opcode]();
        else m.status = SCRIPT_INVALID_OPERATION;
      }
      pc = m.programCounter;
      if (!registers_only) {
        see_world();
        ForgetDecodedStatements();
      }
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
