// The compile state that the expression half (compiler.cpp) and the
// statement half (compiler_statements.cpp) of the compiler share. Not for
// other callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/compiler.h"
#include "script/keyword_table.h"

namespace compiler {

// Operand types the compiler tracks beside the keyword table's type bytes.
constexpr int TYPE_NO_VALUE = 0x1000;   // a statement: nothing left on the stack
constexpr int TYPE_BY_ADDRESS = 0x1000; // with bit 0x40: a reference kept as it is

// Block stack kinds.
enum BlockKind : std::uint16_t {
  BLOCK_SCRIPT = 0xFFFF,
  BLOCK_IF = 1,
  BLOCK_DO = 2,
  BLOCK_WHILE = 3,
  BLOCK_REPEAT = 4,
  BLOCK_PROC = 5,
  BLOCK_SWITCH = 6,
  BLOCK_CASE = 7,
};

constexpr int BLOCK_STACK_SIZE = 16;
constexpr int DECLARATION_LIMIT = 64;
constexpr int PROCEDURE_LIMIT = 64;
constexpr int BREAK_LIMIT = 64;
constexpr int OPERATOR_STACK_SIZE = 64;
constexpr int INIT_SCRATCH_SIZE = 32768;
constexpr int INIT_ENTRY_LIMIT = 32000;
constexpr int NESTING_LIMIT = 200;
constexpr int NAME_LENGTH = 8;
constexpr std::size_t CODE_LIMIT = 32767;

struct Declaration {
  char name[NAME_LENGTH + 1];
  std::uint8_t type;     // VarDescriptor type byte
  std::uint16_t count;   // elements of an array, 0 for a scalar
};

struct Block {
  std::uint16_t kind;
  int position;  // code offset the kind needs
};

struct State {
  const char* text;
  const char* p;  // text position

  std::uint8_t* code;
  std::size_t capacity;
  int pos;  // code position, from the code start

  int sectionStart;
  int sectionHeader;  // the ProcHeader that opened the section, -1 for the top
  Declaration declarations[DECLARATION_LIMIT];
  int declarationCount;
  int runningTotal;

  char procedures[PROCEDURE_LIMIT][NAME_LENGTH + 1];
  int procedureCount;

  Block blocks[BLOCK_STACK_SIZE];
  int depth;

  int breaks[BREAK_LIMIT];  // -1 marks a loop's start
  int breakCount;

  std::uint16_t operators[OPERATOR_STACK_SIZE];
  int operatorCount;

  std::uint8_t resultCount;  // 255 outside any procedure
  bool complete;             // the statement ended without ';'
  bool unsignedNext;

  // The load the operand compiled last ended with: where it was written and
  // the reference type it loaded through.
  int lastLoad;
  int lastLoadType;
  bool lastWasObjectVariable;

  std::uint8_t* init;  // InitBlock scratch, null when it could not be had
  int initEntries;
  int initLength;      // bytes of entries

  std::uint8_t* comments;
  std::size_t commentsCapacity;
  int commentsUsed;
  bool firstStatementStarted;

  std::uint8_t* names;
  std::size_t namesCapacity;
  int nameEntries;

  int status;
  const char* fault;
  int nesting;
};

// ---- Shared by both halves --------------------------------------------------

int Fail(State& s, int status);
bool Emit(State& s, std::uint8_t b);
bool EmitU16(State& s, std::uint16_t v);
bool EmitU32(State& s, std::uint32_t v);
bool EmitOpcode(State& s, std::uint16_t opcode);
// Writes a keyword's opcode and runs its compile handler, when it has one:
// 0, or a COMPILE_ code.
int EmitKeyword(State& s, const KeywordRecord& keyword, int row);
void RemoveBytes(State& s, int n);
// Writes a jump offset at `field` that lands on `target`.
void PatchJump(State& s, int field, int target);
// Moves the code from `at` up by `n` bytes and every recorded position with it.
bool OpenGap(State& s, int at, int n);

void SkipBlanks(State& s);
bool IsNameStart(char c);
bool IsNameChar(char c);
// Reads a name: at most 8 characters are kept in `out`; the whole name is
// consumed. Its full length is returned.
int ReadName(State& s, char out[NAME_LENGTH + 1]);

// Keyword search (see compiler.cpp): the longest match at `p` from table
// row `from` on, -1 when none.
int MatchKeyword(const char* p, int from);
int KeywordLength(int row);
int RowOfOpcode(std::uint16_t opcode);
bool IsKeywordName(const char* name);

enum Notation { NUMBER_INVALID, NUMBER_DECIMAL, NUMBER_HEX, NUMBER_BINARY, NUMBER_FIXED, NUMBER_FLOAT };
struct Number {
  Notation notation;
  std::int32_t integer;  // integer notations
  double real;           // fixed and float notations
};
// Reads a number literal at the text position (leading signs included).
Number ParseNumber(State& s);
// An integer literal of any integer notation, else COMPILE_INTEGER_EXPECTED.
bool ParseInteger(State& s, std::int32_t* out);
// One character of a quoted text with the string escapes; false when the
// escape is broken.
bool ReadEscapedCharacter(State& s, std::uint8_t* out);

// The world's tables, as the compiler and the regenerator read them.
// Procedure `name` of the procedure table (object 0's script): its index and
// arity byte, or -1.
int FindProcedure(const char* name, std::uint8_t* arity);
// ProcHeader `index` of the procedure table, or null.
const std::uint8_t* ProcedureHeader(int index);
// The first object whose name record matches `name` (case-insensitive, 32
// characters), or -1.
int FindObjectByName(const char* name, std::size_t length);
// Variable `name` of an object's VariableNameRecord: its number, or -1; and
// the name of its variable `number` (null when none).
int FindObjectVariable(std::uint32_t object, const char* name);
const char* ObjectVariableName(std::uint32_t object, int number, char out[NAME_LENGTH + 1]);
// The declared type of an object's variable `n` (its script's DefvarBlock),
// else a writable reference of unknown kind.
std::uint8_t ObjectVariableType(std::uint32_t object, int n);

// The room a caller's buffer at `p` has: the rest of the low-arena block it
// lies in, else `most` (0 for null).
std::size_t ArenaRoomAt(const void* p, std::size_t most);

int CompileStatement(State& s);
int CompileExpression(State& s);

// ---- The statement half ------------------------------------------------------

// Runs the compile handler of a keyword just emitted; 0 or a COMPILE_ code.
int RunCompileHandler(State& s, const KeywordRecord& keyword, int row);
// The `do` handler, which `while` runs before its condition.
int HandleDo(State& s);
// Inserts the current section's InitBlock and DefvarBlock at its start.
bool InsertVariableBlocks(State& s);
// The declaration of the current section named `name`, or -1.
int FindDeclaration(const State& s, const char* name);
bool PushBlock(State& s, std::uint16_t kind, int position);

}  // namespace compiler
