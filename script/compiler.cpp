// The script compiler's lexer, number and string literals, operands and the
// operator-precedence expression parser, and the compile's entry points.
// Statements' compile handlers, procedures and declarations are in
// compiler_statements.cpp.
#include "script/compiler.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "include/little_endian.h"
#include "platform/low_arena.h"
#include "script/byte_code.h"
#include "script/compiler_state.h"
#include "script/script_machine.h"
#include "script/script_world.h"
#include "world/memory_blocks.h"
#include "world/part_format.h"

namespace compiler {

namespace {

// Marks the bottom of one expression's operators on the shared stack. It is no row of
// KeywordTable, so it must be tested for before a stack entry is used as an index.
constexpr std::uint16_t OPERATOR_MARKER = 0xFFFF;
// The highest object number accepted for an object given by name; the '#' form stops at 9999.
constexpr std::uint32_t OBJECT_NAME_LIMIT = 32700;
constexpr int OBJECT_NAME_COMPARED = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// ---- Records beside the code -------------------------------------------------

void CloseCommentRecord(State& s) {
  if (s.comments == nullptr) return;
  // commentsUsed counts the whole record with its end word, so the length field and the end word
  // are both written again whenever it grows.
  WriteU16LE(s.comments + 2, static_cast<std::uint16_t>(s.commentsUsed));
  WriteU16LE(s.comments + s.commentsUsed - 2, COMMENT_RECORD_END);
}

// Appends an entry (u16 code offset, text, NUL) over the old end word and closes the record again.
// With 6 bytes used, a comment of 7 characters goes to offset 4, takes 10 bytes and leaves 16
// used, the end word at 14.
void RecordComment(State& s, const char* start, const char* stop) {
  if (s.comments == nullptr) return;
  const std::size_t length = static_cast<std::size_t>(stop - start);
  const std::size_t entry = 2 + length + 1;
  const std::size_t total = static_cast<std::size_t>(s.commentsUsed) + entry;
  // The record's length field has 16 bits, so the total is held to 0xFFFF as well as to the
  // buffer. A comment that does not fit ends the compile.
  if (total > s.commentsCapacity || total > 0xFFFF) {
    Fail(s, COMPILE_TOO_BIG);
    return;
  }
  // Comments before the first statement stay ahead of every variable block;
  // -1 marks them until the blocks are in.
  const std::uint16_t offset = s.firstStatementStarted ? static_cast<std::uint16_t>(s.pos) : 0xFFFF;
  std::uint8_t* at = s.comments + s.commentsUsed - 2;
  WriteU16LE(at, offset);
  std::memcpy(at + 2, start, length);
  at[2 + length] = 0;
  s.commentsUsed = static_cast<int>(total);
  CloseCommentRecord(s);
}

// Calls `visit` with the address of every entry's offset field.
template <typename Visit>
void ForEachComment(State& s, Visit visit) {
  if (s.comments == nullptr) return;
  // The entries start after the kind and length words. The last two bytes are the end word, so
  // both the loop and the search for the NUL stop short of them.
  int at = 4;
  while (at + 2 <= s.commentsUsed - 2) {
    visit(s.comments + at);
    const void* nul = std::memchr(s.comments + at + 2, 0, static_cast<std::size_t>(s.commentsUsed - 2 - at - 2));
    if (nul == nullptr) return;
    at = static_cast<int>(static_cast<const std::uint8_t*>(nul) - s.comments) + 1;
  }
}

// ---- Types ------------------------------------------------------------------

bool Fits(int t, int expected) {
  if (expected == OPERAND_ANY) return true;
  if (t == TYPE_NO_VALUE) return false;
  // Only the low byte takes part in the comparison; what is set above it does not matter here.
  const int low = t & 0xFF;
  if (low == OPERAND_ANY || low == expected) return true;
  if (expected == OPERAND_STRING && low == OPERAND_WRITABLE) return true;
  // `gvar` answers a writable reference of any kind.
  if (low == OPERAND_ANY_REFERENCE && (expected == OPERAND_WRITABLE || expected == OPERAND_STRING)) return true;
  // Integers and fractional values stand in for each other in both directions; no conversion is
  // written into the code for it.
  return (expected == OPERAND_INTEGER && low == OPERAND_FRACTIONAL) ||
         (expected == OPERAND_FRACTIONAL && low == OPERAND_INTEGER);
}

int MisfitStatus(int expected) {
  switch (expected) {
    case OPERAND_INTEGER: return COMPILE_INTEGER_EXPECTED;
    case OPERAND_OBJECT: return COMPILE_OBJECT_EXPECTED;
    case OPERAND_STRING: return COMPILE_STRING_EXPECTED;
    case OPERAND_WRITABLE: return COMPILE_WRITABLE_EXPECTED;
    default: return COMPILE_TYPE_MISMATCH;
  }
}

bool IsTextType(int t) { return t == OPERAND_TEXT || t == OPERAND_WRITABLE_TEXT; }

int CompileOperand(State& s);

// ---- Operands -----------------------------------------------------------------

void MarkLoad(State& s, int type) {
  // Notes where the load goes before it is emitted. As long as it is the last byte (lastLoad ==
  // pos - 1), an assignment, a step or an index can take it off again and go on with the
  // reference, whose type is kept in lastLoadType.
  s.lastLoad = s.pos;
  s.lastLoadType = type;
  Emit(s, OP_READ_REFERENCE);
}

// Writes the shortest form for the value: one opcode for -2 to 2, else an opcode counted up from
// `base` and 1 to 4 operand bytes. So the four opcodes of a notation must follow each other in
// order of width. 300 becomes base + 1, 0x2C, 0x01.
bool EmitInteger(State& s, std::int32_t v, std::uint8_t base) {
  static constexpr std::uint8_t kConstants[] = {OP_MINUS_TWO, OP_MINUS_ONE, OP_ZERO, OP_ONE, OP_TWO};
  if (v >= -2 && v <= 2) return Emit(s, kConstants[v + 2]);
  const auto u = static_cast<std::uint32_t>(v);
  if (v >= -128 && v <= 127) return Emit(s, base) && Emit(s, static_cast<std::uint8_t>(u));
  if (v >= -32768 && v <= 32767) return Emit(s, base + 1) && EmitU16(s, static_cast<std::uint16_t>(u));
  // The three-byte form is taken only for values that fit 20 signed bits; 600000 already goes out
  // with four operand bytes.
  if (v >= -524288 && v <= 524287) {
    return Emit(s, base + 2) && EmitU16(s, static_cast<std::uint16_t>(u)) &&
           Emit(s, static_cast<std::uint8_t>(u >> 16));
  }
  return Emit(s, base + 3) && EmitU32(s, u);
}

// The index of a variable of the section as the code names it.
bool EmitVariableIndex(State& s, int index) {
  // Indexes from 3 up take one byte whatever their size: 200 is written as 0xC8, where EmitInteger
  // would choose the 16-bit form.
  if (index <= 2) return EmitInteger(s, index, OP_INT8);
  return Emit(s, OP_INT8) && Emit(s, static_cast<std::uint8_t>(index));
}

// The notation picks the opcode family, so the code still tells whether a literal was written in
// decimal, hex or binary.
int NumberOperand(State& s) {
  const char* start = s.p;
  const Number n = ParseNumber(s);
  switch (n.notation) {
    case NUMBER_DECIMAL: return EmitInteger(s, n.integer, OP_INT8) ? OPERAND_INTEGER : s.status;
    case NUMBER_HEX: return EmitInteger(s, n.integer, OP_HEX_INT8) ? OPERAND_INTEGER : s.status;
    case NUMBER_BINARY: return EmitInteger(s, n.integer, OP_BINARY_INT8) ? OPERAND_INTEGER : s.status;
    case NUMBER_FIXED:
      // Beyond the range of 16.16 the literal falls through and is stored as a float. Within it
      // the value is scaled and cut towards zero: 1.5 becomes 98304.
      if (std::fabs(n.real) < 32767.99) {
        const auto fixed = static_cast<std::int32_t>(std::trunc(n.real * 65536.0));
        return Emit(s, OP_FIXED_LITERAL) && EmitU32(s, static_cast<std::uint32_t>(fixed)) ? OPERAND_FRACTIONAL
                                                                                         : s.status;
      }
      [[fallthrough]];
    case NUMBER_FLOAT: {
      const auto f = static_cast<float>(n.real);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &f, 4);
      return Emit(s, OP_FLOAT_LITERAL) && EmitU32(s, bits) ? OPERAND_FRACTIONAL : s.status;
    }
    case NUMBER_INVALID:
      break;
  }
  // Goes back to the start of the number, because Fail records the current text position as the
  // place of the fault.
  s.p = start;
  return Fail(s, COMPILE_INTEGER_EXPECTED);
}

// Emits OP_TEXT with a zero length, then the bytes and a NUL, and fills the length in at the end,
// when it is known.
int StringOperand(State& s) {
  if (!Emit(s, OP_TEXT)) return s.status;
  const int lengthField = s.pos;
  if (!EmitU16(s, 0)) return s.status;
  // Literals separated only by blanks and comments are one.
  while (*s.p == '"') {
    ++s.p;
    for (;;) {
      const char c = *s.p;
      // A literal may not run over a line break; a line break inside the string has to be written
      // as an escape.
      if (c == '\0' || c == '\r' || c == '\n') return Fail(s, COMPILE_BAD_STRING);
      if (c == '"') {
        ++s.p;
        break;
      }
      std::uint8_t b = 0;
      if (c == '\\') {
        if (!ReadEscapedCharacter(s, &b)) return Fail(s, COMPILE_BAD_STRING);
      } else {
        b = static_cast<std::uint8_t>(c);
        ++s.p;
      }
      if (!Emit(s, b)) return s.status;
    }
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    // Text that ends straight after a literal is refused here with the string status, before any
    // missing semicolon could be noticed.
    if (*s.p == '\0') return Fail(s, COMPILE_BAD_STRING);
  }
  if (!Emit(s, 0)) return s.status;
  // The count leaves out the length field and includes the NUL: "ab" gives 3.
  const int length = s.pos - lengthField - 2;
  if (length > 0xFFFF) return Fail(s, COMPILE_TOO_BIG);
  WriteU16LE(s.code + lengthField, static_cast<std::uint16_t>(length));
  return OPERAND_STRING;
}

// The type of a variable operand with declared type byte `d`; a scalar is
// loaded unless it is taken by address.
int VariableType(State& s, std::uint8_t d, bool byAddress, int* declared) {
  *declared = d;
  // No load is emitted, so the reference itself stays as the operand's value. The declared
  // writable and pointer bits go into its type.
  if (byAddress) return TYPE_BY_ADDRESS | 0x40 | (d & 0xF0);
  if ((d & VAR_SCALAR) == 0) return 0x40 | (d & 0x30);  // an array stays indexable
  MarkLoad(s, 0x40 | (d & 0x20));
  if (s.status != 0) return s.status;
  // The loaded value of a pointer variable is itself a reference, so the result keeps the
  // reference bit and can be indexed further.
  if ((d & 0x80) != 0) return 0x40 | (d & 0x30);
  // Fixed and float variables count as integers here too; Fits accepts an integer where a
  // fractional value is wanted.
  return (d & 7) == ELEMENT_OBJNUM ? OPERAND_OBJECT : OPERAND_INTEGER;
}

int ObjectVariableOperand(State& s, std::uint32_t object, bool byAddress, int* declared) {
  char name[NAME_LENGTH + 1];
  const char* start = s.p;
  const int length = ReadName(s, name);
  // ReadName returns the full length even when it cuts the name, so an overlong name is refused
  // here and not matched by its first characters.
  const int number = length >= 1 && length <= NAME_LENGTH ? FindObjectVariable(object, name) : -1;
  if (number < 0) {
    s.p = start;
    return Fail(s, COMPILE_BAD_OBJECT_VARIABLE);
  }
  // The variable's number goes first, then the object, then the opcode that uses both. The 16-bit
  // form is used even for small numbers.
  if (!Emit(s, OP_INT16) || !EmitU16(s, static_cast<std::uint16_t>(number & 0x7FFF)) ||
      !Emit(s, OP_OBJECT_LITERAL) || !EmitU16(s, static_cast<std::uint16_t>(object)) ||
      !Emit(s, OP_OBJECT_VARIABLE))
    return s.status;
  return VariableType(s, ObjectVariableType(object, number), byAddress, declared);
}

// Reads `#12` or a quoted name, and after a '.' goes on to a variable of that object. `declared`
// is set only on that second path.
int ObjectOperand(State& s, bool byAddress, int* declared) {
  std::uint32_t number = 0;
  if (*s.p == '#') {
    ++s.p;
    if (!IsDigit(*s.p)) return Fail(s, COMPILE_BAD_OBJECT_NUMBER);
    while (IsDigit(*s.p)) {
      number = number * 10 + static_cast<std::uint32_t>(*s.p - '0');
      // Tested after each digit, so the number cannot overflow however many digits follow.
      if (number > 9999) return Fail(s, COMPILE_BAD_OBJECT_NUMBER);
      ++s.p;
    }
  } else {
    const char* name = s.p + 1;
    const char* close = std::strchr(name, '\'');
    const int found = close != nullptr ? FindObjectByName(name, static_cast<std::size_t>(close - name)) : -1;
    if (found < 0) return Fail(s, COMPILE_UNKNOWN_NAME);
    if (static_cast<std::uint32_t>(found) > OBJECT_NAME_LIMIT) return Fail(s, COMPILE_BAD_OBJECT_NUMBER);
    number = static_cast<std::uint32_t>(found);
    s.p = close + 1;
  }
  if (*s.p == '.') {
    ++s.p;
    return ObjectVariableOperand(s, number, byAddress, declared);
  }
  // A bare object number is a plain value, so there is no reference for '&' to keep.
  if (byAddress) return Fail(s, COMPILE_OPERATOR_EXPECTED);
  return Emit(s, OP_OBJECT_LITERAL) && EmitU16(s, static_cast<std::uint16_t>(number)) ? OPERAND_OBJECT
                                                                                        : s.status;
}

// The parenthesised arguments of a function or a procedure, each checked
// against its type when `types` are given (none: nothing to read). 0 or a
// COMPILE_ code.
int CompileArguments(State& s, int count, const std::uint8_t* types) {
  // Without arguments no parentheses are read, and a '(' that follows is left in the text.
  if (count == 0) return 0;
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  if (*s.p != '(') return Fail(s, COMPILE_OPEN_PARENTHESIS_EXPECTED);
  ++s.p;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      SkipBlanks(s);
      if (s.status != 0) return s.status;
      if (*s.p != ',') return Fail(s, COMPILE_COMMA_EXPECTED);
      ++s.p;
    }
    // The argument's code is emitted at once, so the arguments stand in the code from left to
    // right ahead of the opcode the caller writes afterwards.
    const int t = CompileExpression(s);
    if (t < 0) return t;
    if (types != nullptr && !Fits(t, types[i])) return Fail(s, MisfitStatus(types[i]));
  }
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  // Also catches surplus arguments: after `count` of them a further ',' is not the ')' wanted.
  if (*s.p != ')') return Fail(s, COMPILE_CLOSE_PARENTHESIS_EXPECTED);
  ++s.p;
  return 0;
}

// The high half of `arity` is the argument count and the low half the result count. No types are
// passed on, so the arguments of a procedure are counted but not checked.
int CallOperand(State& s, int index, std::uint8_t arity, bool byAddress) {
  if (byAddress) return Fail(s, COMPILE_OPERATOR_EXPECTED);
  const int arguments = arity >> 4;
  if (CompileArguments(s, arguments, nullptr) < 0) return s.status;
  // Index, arity and a zero byte, then one zero byte per argument. This layout must match the
  // length GetInstructionLength works out for OP_CALL: 5 plus the arguments.
  if (!Emit(s, OP_CALL) || !EmitU16(s, static_cast<std::uint16_t>(index)) || !Emit(s, arity) || !Emit(s, 0))
    return s.status;
  for (int i = 0; i < arguments; ++i)
    if (!Emit(s, 0)) return s.status;
  // Any result counts as an integer; a procedure without one gives TYPE_NO_VALUE, which cannot be
  // used as an operand of an operator.
  return (arity & 0x0F) != 0 ? OPERAND_INTEGER : TYPE_NO_VALUE;
}

bool IsPrefixOperator(const KeywordRecord& k) { return (k.classWord & KEYWORD_CLASS_OPERATOR) != 0; }

bool AcceptableOperand(const KeywordRecord& k) {
  switch (k.classWord) {
    case KEYWORD_CLASS_FUNCTION: case KEYWORD_CLASS_READ_REFERENCE:
    case KEYWORD_CLASS_TEXT: case KEYWORD_CLASS_WRITE_REFERENCE:
      break;
    default:
      if (!(k.classWord < 136 && IsPrefixOperator(k))) return false;
  }
  // The rows of the literals ('"', '#', '\'', '$', '%') stand for forms the
  // compiler reads by their first character; as keywords they would write an
  // opcode without its operand bytes.
  return !(k.opcode == OP_TEXT || (k.opcode >= OP_FLOAT_LITERAL && k.opcode <= OP_BINARY_INT32));
}

// The next character after blanks and comments, without consuming them.
char PeekAfterBlanks(const char* p) {
  // Works on its own copy of the pointer and records nothing. SkipBlanks passes the same comments
  // later, and they must go into the comment record once. An unclosed comment gives its '/'.
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (p[0] != '/' || p[1] != '*') return *p;
    const char* close = std::strstr(p + 2, "*/");
    if (close == nullptr) return *p;
    p = close + 2;
  }
}

bool WantsParentheses(const KeywordRecord& k) { return (k.arity >> 4) > 0 && !IsPrefixOperator(k); }

// The keyword the operand at the text is: the longest match of an acceptable
// class. When a function that takes arguments is not followed by '(' and an
// equally long keyword comes later in the table (the declaration word `angle`
// after the function `angle`), that one is meant.
int ChooseOperandKeyword(const char* p, int k) {
  // Holds the first function that wants parentheses but has none after it, while later rows are
  // tried for a better meaning.
  int fallback = -1;
  while (k >= 0) {
    const KeywordRecord& row = KeywordTable[static_cast<std::size_t>(k)];
    if (AcceptableOperand(row)) {
      if (!WantsParentheses(row) || PeekAfterBlanks(p + KeywordLength(k)) == '(') return k;
      if (fallback < 0) fallback = k;
    }
    k = MatchKeyword(p, k + 1);
    // Once there is a fallback, only words of the same length may replace it; a shorter match
    // would read a different word from the text.
    if (fallback >= 0 && k >= 0 && KeywordLength(k) != KeywordLength(fallback)) break;
  }
  // The fallback is returned although its '(' is missing, so CompileArguments then reports the
  // missing parenthesis. -1 means that no acceptable row matched.
  return fallback;
}

int KeywordOperand(State& s, int row, bool byAddress) {
  const char* start = s.p;
  const KeywordRecord* k = &KeywordTable[static_cast<std::size_t>(row)];
  s.p += KeywordLength(row);
  if (k->opcode == OP_WHILE) {
    // The loop starts before the condition.
    if (!EmitOpcode(s, OP_DO)) return s.status;
    if (HandleDo(s) < 0) return s.status;
  }
  if (k->opcode == OP_RETURN) {
    // 255 stands for code outside any procedure, as CompileScriptInto sets it at the start.
    if (s.resultCount == 255) {
      s.p = start;
      return Fail(s, COMPILE_RETURN_OUTSIDE_PROCEDURE);
    }
    // In a procedure with a result, the row is exchanged before arity and argument types are read,
    // so everything below works with the value-returning opcode.
    if (s.resultCount == 1) {
      row = RowOfOpcode(OP_RETURN_VALUE);
      k = &KeywordTable[static_cast<std::size_t>(row)];
    }
  }
  const int arguments = k->arity >> 4;
  const int results = k->arity & 0x0F;
  if (IsPrefixOperator(*k)) {
    // The operand's code is written first and the operator's opcode after it.
    const int t = CompileOperand(s);
    if (t < 0) return t;
    if (t == TYPE_NO_VALUE) return Fail(s, COMPILE_OPERATOR_EXPECTED);
    const bool step = k->opcode == OP_INCREMENT || k->opcode == OP_DECREMENT;
    // Holds only if the load is the last byte emitted and came from a writable reference.
    // Otherwise the operand must fit the operator's declared type.
    if (step && s.lastLoad == s.pos - 1 && (s.lastLoadType & 0x20) != 0) {
      RemoveBytes(s, 1);  // the step works on the reference itself
    } else if (!Fits(t, k->argumentTypes[0])) {
      return Fail(s, MisfitStatus(k->argumentTypes[0]));
    }
    if (k->opcode == OP_READ_REFERENCE) {
      // `*` writes no opcode of its own: it marks the load (and has no
      // compile handler).
      MarkLoad(s, (t & 0x40) != 0 ? 0x40 | (t & 0x20) : 0x40);
      if (s.status != 0) return s.status;
    } else {
      const int emitted = EmitKeyword(s, *k, row);
      if (emitted < 0) return emitted;
    }
  } else {
    if (CompileArguments(s, arguments, k->argumentTypes) < 0) return s.status;
    const int emitted = EmitKeyword(s, *k, row);
    if (emitted < 0) return emitted;
  }

  const int result = k->resultType;
  // OPERAND_ANY is a marker of its own and not a set of type bits, so it must not be taken for a
  // reference.
  const bool reference = result != OPERAND_ANY && (result & 0x40) != 0;
  if (byAddress) {
    // '&' makes sense only for a keyword that yields a reference; then the load further down is
    // left out.
    if (results == 0 || !reference) return Fail(s, COMPILE_OPERATOR_EXPECTED);
    return IsTextType(result) ? result & ~1 : result;
  }
  if (results == 0) return TYPE_NO_VALUE;
  if (IsTextType(result)) return result & ~1;
  // A returned reference is read at once and the operand becomes the value. Assignments, steps and
  // indexes can undo that load through lastLoad.
  if (reference && k->opcode != OP_READ_REFERENCE) {
    MarkLoad(s, result);
    s.lastWasObjectVariable = k->opcode == OP_OBJECT_VARIABLE;
    return s.status != 0 ? s.status : OPERAND_INTEGER;
  }
  return result;
}

int NamedOperand(State& s, bool byAddress, int* declared) {
  const int k = MatchKeyword(s.p, 0);
  // Keywords come first, then procedures, then the declared variables, so a procedure hides a
  // variable of the same name.
  if (k >= 0) {
    const int row = ChooseOperandKeyword(s.p, k);
    if (row < 0) return Fail(s, COMPILE_OPERATOR_EXPECTED);
    return KeywordOperand(s, row, byAddress);
  }
  if (!IsNameStart(*s.p)) return Fail(s, COMPILE_OPERATOR_EXPECTED);
  const char* start = s.p;
  char name[NAME_LENGTH + 1];
  ReadName(s, name);
  std::uint8_t arity = 0;
  const int procedure = FindProcedure(name, &arity);
  if (procedure >= 0) return CallOperand(s, procedure, arity, byAddress);
  const int variable = FindDeclaration(s, name);
  if (variable < 0) {
    // Puts the fault at the start of the unknown name, which ReadName has already passed.
    s.p = start;
    return Fail(s, COMPILE_UNKNOWN_NAME);
  }
  if (!EmitVariableIndex(s, variable) || !Emit(s, OP_VARIABLE)) return s.status;
  return VariableType(s, s.declarations[variable].type, byAddress, declared);
}

// Handles one '[...]' per round and returns the type as it stands when no '[' follows.
int CompileIndexes(State& s, int t, bool byAddress, int declared) {
  for (;;) {
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    if (*s.p != '[') return t;
    if (s.lastWasObjectVariable && s.lastLoad == s.pos - 1) {
      // `gvar` gives the reference the index works on.
      RemoveBytes(s, 1);
      t = s.lastLoadType;
    } else if (t == TYPE_NO_VALUE || (t & 0x40) == 0) {
      return Fail(s, COMPILE_NOT_INDEXABLE);
    }
    s.lastWasObjectVariable = false;
    // Whether an element may be written follows from the reference it is taken from, so the bit is
    // kept before `index` is compiled and lastLoadType changes.
    const int writable = t & 0x20;
    ++s.p;
    const int index = CompileExpression(s);
    if (index < 0) return index;
    if (!Fits(index, OPERAND_INTEGER)) return Fail(s, COMPILE_INTEGER_EXPECTED);
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    if (*s.p != ']') return Fail(s, COMPILE_CLOSE_BRACKET_EXPECTED);
    ++s.p;
    if (!Emit(s, OP_INDEX)) return s.status;
    // Under '&' the last index leaves its reference unread. Any earlier one must still be loaded,
    // because the next index works on the value it gives; hence the look ahead for another '['.
    if (byAddress && PeekAfterBlanks(s.p) != '[') return TYPE_BY_ADDRESS | 0x40 | writable;
    MarkLoad(s, 0x40 | writable);
    if (s.status != 0) return s.status;
    if (declared >= 0 && (declared & 0x80) != 0) {
      t = 0x40 | (declared & 0x30);  // the element of a pointer array is an address
    } else {
      t = declared >= 0 && (declared & 7) == ELEMENT_OBJNUM ? OPERAND_OBJECT : OPERAND_INTEGER;
    }
    // The declaration describes only the first index. In `p[1][2]` on a pointer array, the first
    // gives an address by the declaration and the second an integer.
    declared = -1;
  }
}

int OperandBody(State& s) {
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  bool byAddress = false;
  if (*s.p == '&') {
    byAddress = true;
    ++s.p;
    SkipBlanks(s);
    if (s.status != 0) return s.status;
  }
  // Cleared per operand, so that CompileIndexes does not act on an object variable read earlier in
  // the expression.
  s.lastWasObjectVariable = false;
  int declared = -1;
  int t = 0;
  const char c = *s.p;
  // Where an operand is due, a '-' directly before a digit belongs to the literal, so `-5` is a
  // single number and not an operator applied to 5.
  if (IsDigit(c) || (c == '-' && IsDigit(s.p[1])) || c == '"' || c == '(') {
    // None of these gives a reference to keep.
    if (byAddress) return Fail(s, COMPILE_OPERATOR_EXPECTED);
    if (c == '"') {
      t = StringOperand(s);
    } else if (c == '(') {
      ++s.p;
      t = CompileExpression(s);
      if (t < 0) return t;
      SkipBlanks(s);
      if (s.status != 0) return s.status;
      if (*s.p != ')') return Fail(s, COMPILE_CLOSE_PARENTHESIS_EXPECTED);
      ++s.p;
    } else {
      t = NumberOperand(s);
    }
  } else if (c == '#' || c == '\'') {
    t = ObjectOperand(s, byAddress, &declared);
  } else {
    t = NamedOperand(s, byAddress, &declared);
  }
  if (t < 0) return t;
  return CompileIndexes(s, t, byAddress, declared);
}

int CompileOperand(State& s) {
  // The counter is shared with CompileExpression and CompileStatement and bounds their mutual
  // recursion. It has to be lowered on every way out, or later code would run into the limit.
  if (++s.nesting > NESTING_LIMIT) {
    --s.nesting;
    return Fail(s, COMPILE_TOO_BIG);
  }
  const int t = OperandBody(s);
  --s.nesting;
  return t;
}

bool IsOperatorRow(int row) {
  const KeywordRecord& k = KeywordTable[static_cast<std::size_t>(row)];
  return (k.classWord & KEYWORD_CLASS_OPERATOR) != 0 || (k.arity >> 4) == 2;
}

bool PushOperator(State& s, std::uint16_t row) {
  if (s.operatorCount >= OPERATOR_STACK_SIZE) {
    Fail(s, COMPILE_TOO_BIG);
    return false;
  }
  s.operators[s.operatorCount++] = row;
  return true;
}

// Pops the operator on the stack and writes it, its right operand of type t
// checked: the operator's result type, or a COMPILE_ code.
int PopOperator(State& s, int t) {
  // Only the right operand is checked here; ExpressionBody checked the left one when it pushed the
  // operator.
  const KeywordRecord& k = KeywordTable[s.operators[--s.operatorCount]];
  if (!Fits(t, k.argumentTypes[1])) return Fail(s, MisfitStatus(k.argumentTypes[1]));
  return EmitOpcode(s, k.opcode) ? k.resultType : s.status;
}

// Parses by operator precedence: operands are emitted as they are read, operators wait on the
// stack until one that binds no tighter arrives. With a smaller classWord for `*` than for `+`, `a
// + b * c` gives a, b, c, `*`, `+`.
int ExpressionBody(State& s) {
  int t = CompileOperand(s);
  if (t < 0 || t == TYPE_NO_VALUE) return t;
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  const char c = *s.p;
  // None of these characters can start an operator, so a lone operand returns without touching the
  // operator stack.
  if (c == '\0' || c == ')' || c == ';' || c == '}') return t;
  const int base = s.operatorCount;
  // Keeps this expression from popping the operators of the one around it, for instance when it
  // stands in parentheses or in an index.
  if (!PushOperator(s, OPERATOR_MARKER)) return s.status;
  for (;;) {
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    int row = MatchKeyword(s.p, 0);
    // Text that matches no keyword ends the expression and stays unread; the caller decides
    // whether that character is allowed there.
    if (row < 0) break;
    while (row >= 0 && !IsOperatorRow(row)) row = MatchKeyword(s.p, row + 1);
    if (row < 0) return Fail(s, COMPILE_OPERATOR_EXPECTED);
    const KeywordRecord& op = KeywordTable[static_cast<std::size_t>(row)];
    // A smaller classWord binds tighter. Equal ones are popped too, so `a - b - c` groups as (a -
    // b) - c. An assignment pops nothing and so groups from the right: in `a = b = c` the second
    // one is written first.
    while (s.operators[s.operatorCount - 1] != OPERATOR_MARKER && op.classWord != KEYWORD_CLASS_ASSIGNMENT &&
           KeywordTable[s.operators[s.operatorCount - 1]].classWord <= op.classWord) {
      t = PopOperator(s, t);
      if (t < 0) return t;
    }
    if (!PushOperator(s, static_cast<std::uint16_t>(row))) return s.status;
    // The left side of an assignment stays a reference.
    if (op.classWord == KEYWORD_CLASS_ASSIGNMENT && s.lastLoad == s.pos - 1 && s.lastLoad >= 0) {
      // Takes the load off again, so the assignment gets the reference and the check below sees
      // the reference's type and its writable bit.
      RemoveBytes(s, 1);
      t = s.lastLoadType;
    }
    if (!Fits(t, op.argumentTypes[0])) return Fail(s, MisfitStatus(op.argumentTypes[0]));
    s.p += KeywordLength(row);
    t = CompileOperand(s);
    if (t < 0) return t;
    if (t == TYPE_NO_VALUE) return Fail(s, COMPILE_OPERATOR_EXPECTED);
  }
  // What is left above the marker is written from the top down, each result type becoming the
  // right operand of the operator beneath.
  while (s.operatorCount > base + 1) {
    t = PopOperator(s, t);
    if (t < 0) return t;
  }
  --s.operatorCount;  // the marker
  return t;
}

}  // namespace

// ---- The world's tables -------------------------------------------------------

namespace {

// Walks the procedure table's headers; `visit` returns true to stop there.
template <typename Visit>
const std::uint8_t* WalkProcedures(Visit visit) {
  // The procedures are looked up in the main script of object 0. Without that record the walk
  // finds nothing.
  const std::uint8_t* record = ObjectAttributeRecord(0, SCRIPT_ATTRIBUTE_MAIN);
  if (record == nullptr) return nullptr;
  const std::uint16_t length = ReadU16LE(record + 2);
  const std::uint8_t* end = record + length;
  const std::uint8_t* q = record + 4;
  // The variable blocks may be absent, but where present they stand in this order ahead of the
  // first procedure.
  for (std::uint8_t block : {OP_DEFVAR, OP_INIT}) {
    if (q + 4 <= end && *q == block) {
      const int n = GetInstructionLength(q);
      if (n <= 0 || q + n > end) return nullptr;
      q += n;
    }
  }
  // The walk ends at the first byte that is no procedure header, or when a whole header no longer
  // fits in the record. The index is simply the header's place in the sequence.
  for (int index = 0; q + PROC_HEADER_SIZE <= end && *q == OP_PROC && index <= 0xFFFF; ++index) {
    if (visit(index, q)) return q;
    // The length field counts what follows it, the rest of the header and the body: a length of 20
    // moves on by 23 bytes.
    q += ReadU16LE(q + 1) + 3;
  }
  return nullptr;
}

}  // namespace

int FindProcedure(const char* name, std::uint8_t* arity) {
  int found = -1;
  const std::uint8_t* header = WalkProcedures([&](int index, const std::uint8_t* q) {
    // Set at every header passed, so it holds the right index only when the walk stopped at a
    // match; hence the null test before it is returned.
    found = index;
    return std::strncmp(reinterpret_cast<const char*>(q + PROC_HEADER_NAME), name, NAME_LENGTH) == 0;
  });
  if (header == nullptr) return -1;
  *arity = header[PROC_HEADER_ARITY];
  return found;
}

// Gives nullptr when the table has no procedure with that index.
const std::uint8_t* ProcedureHeader(int wanted) {
  return WalkProcedures([&](int index, const std::uint8_t*) { return index == wanted; });
}

namespace {
bool SameObjectName(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  // Both lengths are cut before they are compared, so names of 40 and 50 characters count as equal
  // if their first 32 agree, apart from ASCII case.
  aLength = std::min<std::size_t>(aLength, OBJECT_NAME_COMPARED);
  bLength = std::min<std::size_t>(bLength, OBJECT_NAME_COMPARED);
  if (aLength != bLength) return false;
  for (std::size_t i = 0; i < aLength; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

int FindObjectByName(const char* name, std::size_t length) {
  const NameListBounds list = WorldNameList;
  if (list.list == nullptr) return -1;
  RecordWalk walk{list.list, list.end, false};
  if (!SkipRecordRun(walk)) return -1;  // the part-wide run
  for (;;) {
    PartRecord record{};
    if (NextRecord(walk, &record) != RECORD_STEP_RECORD) return -1;
    // The object number is at offset 4 and the name starts at 6. The name's length is bounded by
    // the record, so it needs no NUL.
    if (record.kind == 0 && record.length > 6) {
      const char* text = reinterpret_cast<const char*>(record.head + 6);
      const std::size_t n = strnlen(text, record.length - 6u);
      if (SameObjectName(name, length, text, n)) return ReadU16LE(record.head + 4);
    }
    // Only the first record of a run is looked at, and the first matching name wins.
    if (!SkipRecordRun(walk)) return -1;
  }
}

namespace {
// Calls `visit` (number, name) for each entry of an object's
// VariableNameRecord until it returns true; that entry's number, or -1.
template <typename Visit>
int WalkObjectVariables(std::uint32_t object, Visit visit) {
  const std::uint8_t* record = FindWorldItemRecord(static_cast<std::uint16_t>(object), VARIABLE_NAME_RECORD_KIND);
  if (record == nullptr) return -1;
  const std::uint16_t length = ReadU16LE(record + 2);
  for (int at = VARIABLE_NAME_HEAD_SIZE; at + VARIABLE_NAME_ENTRY_SIZE <= length; at += VARIABLE_NAME_ENTRY_SIZE) {
    const char* entryName = reinterpret_cast<const char*>(record + at + 1);
    // A name that does not end within NAME_LENGTH characters is passed over and never reaches
    // `visit`.
    if (strnlen(entryName, 9) <= NAME_LENGTH && visit(record[at], entryName)) return record[at];
  }
  return -1;
}
}  // namespace

int FindObjectVariable(std::uint32_t object, const char* name) {
  return WalkObjectVariables(object, [&](int, const char* entry) { return std::strncmp(entry, name, NAME_LENGTH) == 0; });
}

const char* ObjectVariableName(std::uint32_t object, int number, char out[NAME_LENGTH + 1]) {
  const char* found = nullptr;
  WalkObjectVariables(object, [&](int n, const char* entry) {
    if (n != number) return false;
    found = entry;
    return true;
  });
  if (found == nullptr) return nullptr;
  // Clearing the whole buffer first guarantees the NUL even for a name of full length. When
  // nothing is found, `out` stays as it was.
  std::memset(out, 0, NAME_LENGTH + 1);
  std::memcpy(out, found, strnlen(found, NAME_LENGTH));
  return out;
}

std::uint8_t ObjectVariableType(std::uint32_t object, int n) {
  const std::uint8_t* script = ObjectAttributeRecord(object, SCRIPT_ATTRIBUTE_MAIN);
  if (script == nullptr) return OPERAND_WRITABLE;
  const std::uint16_t length = ReadU16LE(script + 2);
  // The record head takes 4 bytes and the head of the declaration block 4 more; then come
  // descriptors of 3 bytes that start with the type. Variable 2 is at 8 + 6 = 14.
  const int at = 8 + VAR_DESCRIPTOR_SIZE * n;
  // Without a usable declaration for the variable, it is treated as OPERAND_WRITABLE instead of
  // failing the compile.
  if (length < 8 || script[4] != OP_DEFVAR || n >= script[5] || at >= length) return OPERAND_WRITABLE;
  return script[at];
}

// ---- Shared helpers -------------------------------------------------------------

int Fail(State& s, int status) {
  // The first failure stays, with its text position; later ones change neither. The returned code
  // is the one passed in, so callers that need the stored one read s.status.
  if (s.status == 0) {
    s.status = status;
    s.fault = s.p;
  }
  return status;
}

bool Emit(State& s, std::uint8_t b) {
  // After a failure nothing more is written. So calls can be chained with && and the status looked
  // at once at the end.
  if (s.status != 0) return false;
  if (static_cast<std::size_t>(s.pos) >= s.capacity) {
    Fail(s, COMPILE_TOO_BIG);
    return false;
  }
  s.code[s.pos++] = b;
  return true;
}

bool EmitU16(State& s, std::uint16_t v) {
  return Emit(s, static_cast<std::uint8_t>(v)) && Emit(s, static_cast<std::uint8_t>(v >> 8));
}

bool EmitU32(State& s, std::uint32_t v) {
  return EmitU16(s, static_cast<std::uint16_t>(v)) && EmitU16(s, static_cast<std::uint16_t>(v >> 16));
}

bool EmitOpcode(State& s, std::uint16_t opcode) {
  // Opcodes from 0x100 up take two bytes: a prefix byte, then the low eight bits.
  if (opcode < 0x100) return Emit(s, static_cast<std::uint8_t>(opcode));
  return Emit(s, OpcodePrefixByte(opcode)) && Emit(s, static_cast<std::uint8_t>(opcode));
}

int EmitKeyword(State& s, const KeywordRecord& keyword, int row) {
  if (!EmitOpcode(s, keyword.opcode)) return s.status;
  // Handler 0 means the opcode is all there is to write. Otherwise the handler runs after the
  // opcode is in the code, so its operands follow it.
  return keyword.handler != 0 ? RunCompileHandler(s, keyword, row) : 0;
}

void RemoveBytes(State& s, int n) {
  s.pos = std::max(0, s.pos - n);
  // A load that has been cut off is forgotten, so it cannot be removed a second time.
  if (s.lastLoad >= s.pos) s.lastLoad = -1;
}

void PatchJump(State& s, int field, int target) {
  // The offset counts from the byte after the two-byte field: field 10 and target 30 give 18. A
  // target further back gives a negative offset in two's complement.
  WriteU16LE(s.code + field, static_cast<std::uint16_t>(target - (field + 2)));
}

// Moves the code from `at` on by n bytes, clears the gap and shifts the noted positions that lie
// at or after it. Any new code position kept in State has to be added here. Jump offsets already
// written are left alone; they stay right where both ends move together.
bool OpenGap(State& s, int at, int n) {
  if (s.status != 0) return false;
  if (static_cast<std::size_t>(s.pos) + static_cast<std::size_t>(n) > s.capacity) {
    Fail(s, COMPILE_TOO_BIG);
    return false;
  }
  std::memmove(s.code + at + n, s.code + at, static_cast<std::size_t>(s.pos - at));
  std::memset(s.code + at, 0, static_cast<std::size_t>(n));
  s.pos += n;
  for (int i = 0; i < s.depth; ++i)
    if (s.blocks[i].kind != BLOCK_SCRIPT && s.blocks[i].position >= at) s.blocks[i].position += n;
  for (int i = 0; i < s.breakCount; ++i)
    if (s.breaks[i] >= at) s.breaks[i] += n;
  if (s.lastLoad >= at) s.lastLoad += n;
  ForEachComment(s, [&](std::uint8_t* field) {
    // Read as signed, so the 0xFFFF of a comment before the first statement is -1 and is not
    // shifted.
    const std::int16_t offset = ReadI16LE(field);
    if (offset >= at) WriteU16LE(field, static_cast<std::uint16_t>(offset + n));
  });
  return true;
}

// Goes round once per comment and stores each through RecordComment, so it can fail on a full
// record as well as on an unclosed comment. Callers must check s.status afterwards.
void SkipBlanks(State& s) {
  while (s.status == 0) {
    const char* start = s.p;
    while (IsBlank(*s.p)) ++s.p;
    if (s.p[0] != '/' || s.p[1] != '*') return;
    const char* close = std::strstr(s.p + 2, "*/");
    if (close == nullptr) {
      Fail(s, COMPILE_BLOCK_FAULT);
      return;
    }
    // The comment keeps the blanks after it up to the last line break among
    // them; that line break and what follows belong to what comes next.
    const char* end = close + 2;
    const char* lastBreak = nullptr;
    const char* q = end;
    for (; IsBlank(*q); ++q) {
      // CR LF counts as one line break and the cut falls before the CR, so the pair is not split.
      if (*q == '\r' || *q == '\n') lastBreak = (*q == '\n' && q > end && q[-1] == '\r') ? q - 1 : q;
    }
    const char* stop = lastBreak != nullptr ? lastBreak : q;
    RecordComment(s, start, stop);
    s.p = stop;
  }
}

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// Reads the whole name but stores at most NAME_LENGTH characters. The returned length is uncut,
// which lets a caller tell a name that was too long; 0 means no name character was there.
int ReadName(State& s, char out[NAME_LENGTH + 1]) {
  int n = 0;
  while (IsNameChar(*s.p)) {
    if (n < NAME_LENGTH) out[n] = *s.p;
    ++n;
    ++s.p;
  }
  out[std::min(n, NAME_LENGTH)] = '\0';
  return n;
}

// Returns the row with the longest name that the text starts with, from row `from` on, or -1.
// Callers pass the last row plus one to get the next candidate.
int MatchKeyword(const char* p, int from) {
  int best = -1;
  std::size_t bestLength = 0;
  for (int i = std::max(from, 0); i < KeywordCount; ++i) {
    const KeywordRecord& k = KeywordTable[static_cast<std::size_t>(i)];
    if (k.classWord == KEYWORD_CLASS_INTERNAL || (k.classWord & KEYWORD_CLASS_UNMATCHED) != 0) continue;
    const std::size_t n = strnlen(k.name, NAME_LENGTH);
    // Of names with equal length, the one earlier in the table is kept, so the order of the rows
    // matters.
    if (n <= bestLength) continue;
    if (std::strncmp(k.name, p, n) == 0) {
      best = i;
      bestLength = n;
    }
  }
  return best;
}

int KeywordLength(int row) {
  return static_cast<int>(strnlen(KeywordTable[static_cast<std::size_t>(row)].name, NAME_LENGTH));
}

int RowOfOpcode(std::uint16_t opcode) {
  const KeywordRecord* k = FindKeywordByOpcode(opcode);
  return k != nullptr ? static_cast<int>(k - KeywordTable.data()) : -1;
}

bool IsKeywordName(const char* name) {
  // Compares whole names and looks at all rows, also those that MatchKeyword passes over.
  for (int i = 0; i < KeywordCount; ++i) {
    const char* k = KeywordTable[static_cast<std::size_t>(i)].name;
    if (std::strncmp(k, name, NAME_LENGTH) == 0 && strnlen(k, NAME_LENGTH) == strnlen(name, NAME_LENGTH))
      return true;
  }
  return false;
}

// Leaves s.p after what was read, even when the result is NUMBER_INVALID; callers that report the
// start of the number must restore it themselves.
Number ParseNumber(State& s) {
  Number n{NUMBER_INVALID, 0, 0.0};
  const char* q = s.p;
  bool negative = false;
  // Any run of signs is taken and each '-' turns the sign round: `--5` is 5.
  while (*q == '+' || *q == '-') {
    if (*q == '-') negative = !negative;
    ++q;
  }
  // Negates in unsigned arithmetic, where wrapping is defined; a signed negation of the lowest
  // value would overflow.
  const auto sign = [&](std::uint32_t v) { return static_cast<std::int32_t>(negative ? 0u - v : v); };
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X' || q[1] == 'b' || q[1] == 'B')) {
    const bool hex = q[1] == 'x' || q[1] == 'X';
    const int radix = hex ? 16 : 2;
    // As many digits as fill 32 bits. Leading zeros count as well, so a ninth hex digit makes the
    // number invalid even if it starts with 0.
    const int most = hex ? 8 : 32;
    q += 2;
    std::uint32_t v = 0;
    int digits = 0;
    for (int d = HexValue(*q); d >= 0 && d < radix; d = HexValue(*q)) {
      if (++digits > most) {
        s.p = q;
        return n;
      }
      v = v * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d);
      ++q;
    }
    s.p = q;
    if (digits == 0) return n;
    n.notation = hex ? NUMBER_HEX : NUMBER_BINARY;
    n.integer = sign(v);
    return n;
  }
  char kept[76];
  int keptLength = 0;
  const auto keep = [&](char c) {
    if (keptLength < 75) kept[keptLength++] = c;
  };
  bool dot = false;
  bool exponent = false;
  int digits = 0;
  int fraction = 0;
  std::uint32_t integer = 0;
  for (;;) {
    const char c = *q;
    if (IsDigit(c)) {
      keep(c);
      if (!exponent) {
        ++digits;
        if (dot) ++fraction;
        // Wraps modulo 2^32 without an error: 4294967295 ends up as -1. The sum is used only if
        // neither a dot nor an exponent turns up.
        integer = integer * 10 + static_cast<std::uint32_t>(c - '0');
      }
      ++q;
    } else if (c == '.' && !dot && !exponent) {
      dot = true;
      keep(c);
      ++q;
    } else if ((c == 'e' || c == 'E') && !exponent && digits > 0) {
      const char d = q[1];
      if (d != '+' && d != '-' && !IsDigit(d)) {
        s.p = q;
        return n;
      }
      exponent = true;
      keep('e');
      ++q;
      if (d == '+' || d == '-') {
        keep(d);
        ++q;
      }
      if (!IsDigit(*q)) {
        s.p = q;
        return n;
      }
    } else {
      break;
    }
  }
  s.p = q;
  if (digits == 0) return n;
  if (!dot && !exponent) {
    n.notation = NUMBER_DECIMAL;
    n.integer = sign(integer);
    return n;
  }
  double value = 0.0;
  const auto converted = std::from_chars(kept, kept + keptLength, value);
  // Written as a negated test so that a NaN would fail it too. The limit is that of a float,
  // because the literal may be stored as one.
  if (converted.ec != std::errc() || !(std::fabs(value) <= FLT_MAX)) return n;
  // The way it is written decides: 1.5 is fixed, while 0.12345 with five decimals and 2e3 with its
  // exponent are floats.
  n.notation = exponent || fraction > 4 ? NUMBER_FLOAT : NUMBER_FIXED;
  n.real = negative ? -value : value;
  return n;
}

bool ParseInteger(State& s, std::int32_t* out) {
  const char* start = s.p;
  const Number n = ParseNumber(s);
  if (n.notation != NUMBER_DECIMAL && n.notation != NUMBER_HEX && n.notation != NUMBER_BINARY) {
    s.p = start;
    Fail(s, COMPILE_INTEGER_EXPECTED);
    return false;
  }
  *out = n.integer;
  return true;
}

// s.p stands on the backslash. On success it moves past the whole sequence; on failure it stays,
// so the fault points at the backslash.
bool ReadEscapedCharacter(State& s, std::uint8_t* out) {
  const char c = s.p[1];
  switch (c) {
    case '\0': case '\r': case '\n':
      return false;
    case '0': *out = 0; break;
    case 'b': *out = 8; break;
    case 'n': *out = 10; break;
    case 'r': *out = 13; break;
    case 't': *out = 9; break;
    case 'x': {
      const int high = HexValue(s.p[2]);
      // The second digit is read only when the first is valid, which keeps the look ahead from
      // passing the end of the text. Exactly two digits are taken: `\x41` is 65.
      const int low = high >= 0 ? HexValue(s.p[3]) : -1;
      if (low < 0) return false;
      *out = static_cast<std::uint8_t>(high * 16 + low);
      s.p += 4;
      return true;
    }
    // Any other character stands for itself, which is how `\"` and `\\` get into a string.
    default: *out = static_cast<std::uint8_t>(c); break;
  }
  s.p += 2;
  return true;
}

int CompileExpression(State& s) {
  if (++s.nesting > NESTING_LIMIT) {
    --s.nesting;
    return Fail(s, COMPILE_TOO_BIG);
  }
  const int t = ExpressionBody(s);
  --s.nesting;
  return t;
}

namespace {

// Handles an empty statement, a brace block or an expression. Keywords have no branch of their own
// here; they are reached as operands through CompileExpression.
int StatementBody(State& s) {
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  const char c = *s.p;
  if (c == '\0') return 0;
  if (c == ';') {
    ++s.p;
    return 0;
  }
  if (c == '{') {
    ++s.p;
    for (;;) {
      SkipBlanks(s);
      if (s.status != 0) return s.status;
      if (*s.p == '}') {
        ++s.p;
        return 0;
      }
      if (*s.p == '\0') return Fail(s, COMPILE_CLOSE_BRACE_EXPECTED);
      if (CompileStatement(s) < 0) return s.status;
    }
  }
  // Cleared before the expression is compiled. If it is set afterwards, the statement is already
  // finished and no ';' is asked for.
  s.complete = false;
  const int t = CompileExpression(s);
  if (t < 0) return t;
  // A value nobody uses is dropped, so a statement does not leave it behind for the next one.
  if (t != TYPE_NO_VALUE && !Emit(s, OP_DROP)) return s.status;
  if (s.complete) return 0;
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  if (*s.p != ';') return Fail(s, COMPILE_SEMICOLON_EXPECTED);
  ++s.p;
  return 0;
}

}  // namespace

int CompileStatement(State& s) {
  if (++s.nesting > NESTING_LIMIT) {
    --s.nesting;
    return Fail(s, COMPILE_TOO_BIG);
  }
  const int status = StatementBody(s);
  --s.nesting;
  return status < 0 ? status : 0;
}

}  // namespace compiler

using namespace compiler;

namespace {

// Points into the text of the last compile that failed, so it is good only as long as that text
// is. A compile that succeeds does not reset it.
const char* g_fault = nullptr;

void SetUpRecords(State& s, const CompileOutput& output) {
  // Six bytes are the smallest record: kind, length and end word. Without such a buffer s.comments
  // stays null, and the comment helpers do nothing.
  if (output.comments != nullptr && output.commentsCapacity >= 6) {
    s.comments = output.comments;
    s.commentsCapacity = std::min<std::size_t>(output.commentsCapacity, 0xFFFF);
    WriteU16LE(s.comments, COMMENT_RECORD_KIND);
    s.commentsUsed = 6;
    CloseCommentRecord(s);
  }
  if (output.names != nullptr && output.namesCapacity >= VARIABLE_NAME_HEAD_SIZE) {
    s.names = output.names;
    s.namesCapacity = std::min<std::size_t>(output.namesCapacity, 0xFFFF);
    WriteU16LE(s.names, VARIABLE_NAME_RECORD_KIND);
    WriteU16LE(s.names + 2, VARIABLE_NAME_HEAD_SIZE);
    WriteU16LE(s.names + 4, 0);
  }
}

}  // namespace

std::size_t compiler::ArenaRoomAt(const void* p, std::size_t most) {
  if (p == nullptr) return 0;
  // For an address outside the arena there is no room to measure, so the caller's maximum is taken
  // as given.
  if (!LowArenaContains(p, 1)) return most;
  std::size_t low = 1;
  std::size_t high = most;
  while (low < high) {
    // Searches for the largest size that still fits, given that every smaller one fits too.
    // Rounding up makes sure `low` advances: 4 and 5 give 5, where rounding down would give 4 for
    // ever.
    const std::size_t mid = low + (high - low + 1) / 2;
    if (LowArenaContains(p, mid)) low = mid; else high = mid - 1;
  }
  return low;
}

std::int16_t CompileScriptInto(const char* text, const CompileOutput& output) {
  State s{};
  s.text = text != nullptr ? text : "";
  s.p = s.text;
  s.code = output.code;
  // With no code buffer the capacity is 0, so the first byte emitted fails with COMPILE_TOO_BIG.
  s.capacity = output.code != nullptr ? std::min(output.codeCapacity, CODE_LIMIT) : 0;
  s.sectionHeader = -1;
  s.resultCount = 255;
  s.lastLoad = -1;
  s.init = static_cast<std::uint8_t*>(AllocateMemory(INIT_SCRATCH_SIZE));
  SetUpRecords(s, output);
  PushBlock(s, BLOCK_SCRIPT, 0);

  // Runs before firstStatementStarted is set, so the comments at the top of the text get the
  // 0xFFFF marker instead of a code position.
  SkipBlanks(s);
  s.firstStatementStarted = true;
  while (s.status == 0) {
    SkipBlanks(s);
    if (s.status != 0 || *s.p == '\0') break;
    CompileStatement(s);
  }
  if (s.status == 0) {
    Block& top = s.blocks[s.depth - 1];
    // The end of the text closes the last procedure. Its length leaves out the opcode and the
    // length field: a header at 40 and code up to 100 give 57.
    if (top.kind == BLOCK_PROC) {
      WriteU16LE(s.code + top.position + 1, static_cast<std::uint16_t>(s.pos - top.position - 3));
      --s.depth;
    }
    // A `do`, `switch` or `case` left open would leave jumps unpatched.
    if (s.blocks[s.depth - 1].kind != BLOCK_SCRIPT) Fail(s, COMPILE_BLOCK_FAULT);
  }
  // The variable blocks go in last, once the code is complete. A failure in there is caught by the
  // status test below.
  if (s.status == 0 && Emit(s, OP_END)) InsertVariableBlocks(s);

  // Comments that no variable block passed still carry their marker.
  ForEachComment(s, [](std::uint8_t* field) {
    if (ReadI16LE(field) < 0) WriteU16LE(field, 0);
  });
  // Reached on success and on failure alike; a return placed between the allocation and this line
  // would leak the scratch block.
  FreeMemory(s.init);
  if (s.status != 0) {
    g_fault = s.fault;
    // Puts the fault's place in the text where the machine otherwise keeps an opcode address, so
    // it points at characters here and not at byte code.
    ScriptMachine.currentOpcodeAddress = reinterpret_cast<std::uint8_t*>(const_cast<char*>(s.fault));
    return static_cast<std::int16_t>(s.status);
  }
  return static_cast<std::int16_t>(s.pos);
}

std::int16_t CompileScript(const char* text, std::uint8_t* code, std::uint8_t* comments, std::uint8_t* names) {
  // Callers of this form pass addresses only, so the capacities are measured from the arena. A
  // null buffer gives 0, which leaves its record out.
  const CompileOutput output{code, ArenaRoomAt(code, CODE_LIMIT), comments, ArenaRoomAt(comments, 0xFFFF), names,
                             ArenaRoomAt(names, 0xFFFF)};
  return CompileScriptInto(text, output);
}

const char* CompileFaultPosition() { return g_fault; }

const char* CompileStatusText(int status) {
  switch (status) {
    case COMPILE_UNKNOWN_NAME: return "unknown name";
    case COMPILE_BLOCK_FAULT: return "comment not closed, blocks nested too deep, or a block closed out of place";
    case COMPILE_BAD_PROCEDURE_NAME: return "bad procedure name";
    case COMPILE_BAD_DECLARATION: return "bad declaration";
    case COMPILE_BAD_OBJECT_NUMBER: return "object number out of range";
    case COMPILE_SEMICOLON_EXPECTED: return "';' expected";
    case COMPILE_OPERATOR_EXPECTED: return "operator expected";
    case COMPILE_TYPE_MISMATCH: return "operand type does not fit";
    case COMPILE_COMMA_EXPECTED: return "',' expected";
    case COMPILE_BAD_OBJECT_VARIABLE: return "unknown variable name";
    case COMPILE_BAD_STRING: return "string not closed or too long";
    case COMPILE_OPEN_PARENTHESIS_EXPECTED: return "'(' expected";
    case COMPILE_CLOSE_PARENTHESIS_EXPECTED: return "')' expected";
    case COMPILE_INTEGER_EXPECTED: return "integer expected";
    case COMPILE_OBJECT_EXPECTED: return "object number expected";
    case COMPILE_WRITABLE_EXPECTED: return "writable reference expected";
    case COMPILE_STRING_EXPECTED: return "string expected";
    case COMPILE_RETURN_OUTSIDE_PROCEDURE: return "'return' outside a procedure";
    case COMPILE_NOT_INDEXABLE: return "'[' after an operand that is no array or reference";
    case COMPILE_CLOSE_BRACKET_EXPECTED: return "']' expected";
    case COMPILE_BAD_RESULT_COUNT: return "procedure result count not 0 or 1";
    case COMPILE_BAD_ARGUMENT_COUNT: return "procedure argument count not 0 to 7";
    case COMPILE_COLON_EXPECTED: return "':' expected after a case value";
    case COMPILE_OPEN_BRACE_EXPECTED: return "'{' expected";
    case COMPILE_CLOSE_BRACE_EXPECTED: return "'}' expected";
    case COMPILE_TOO_BIG: return "script too big";
    // An unknown status gives an empty string and not null, so the result can be printed without a
    // test.
    default: return "";
  }
}

// Counts lines and columns from 1, a column being one byte. A null argument or a position before
// the text gives 1, 1; one past the end stops at the NUL.
TextLocation LocateInText(const char* text, const char* position) {
  TextLocation at{1, 1};
  if (text == nullptr || position == nullptr || position < text) return at;
  for (const char* p = text; p < position && *p != '\0'; ++p) {
    if (*p == '\r' || (*p == '\n' && (p == text || p[-1] != '\r'))) {
      ++at.line;
      at.column = 1;
    } else if (*p != '\n') {
      ++at.column;
    }
  }
  return at;
}
