// The script compiler: QTX source text to byte code in one pass.
//
// Libraries that edit worlds reach it through service slot 65. Beside the
// code it can fill the two records a library keeps with the object in the
// world's NameList: the CommentRecord (the source's comments and the code
// offsets they stood at) and the VariableNameRecord (the declared names).
// The source regenerator reads both back.
//
// Names, arities, operand types and precedences come from the keyword table,
// so a function a library registers can be compiled at once. Procedure calls
// resolve against the loaded world's procedure table (the script of object 0),
// object names and other objects' variables against the world's NameList:
// the same text can compile differently against another world.
#pragma once

#include <cstddef>
#include <cstdint>

// Results below 0: the first fault found. The fault's text position is left in
// the script machine's current opcode address register.
enum CompileStatus : std::int16_t {
  COMPILE_UNKNOWN_NAME = -19,
  COMPILE_BLOCK_FAULT = -20,       // comment without "*/", nesting, misplaced closer
  COMPILE_BAD_PROCEDURE_NAME = -21,
  COMPILE_BAD_DECLARATION = -23,
  COMPILE_BAD_OBJECT_NUMBER = -25,
  COMPILE_SEMICOLON_EXPECTED = -27,
  COMPILE_OPERATOR_EXPECTED = -28,
  COMPILE_TYPE_MISMATCH = -30,
  COMPILE_COMMA_EXPECTED = -31,
  COMPILE_BAD_OBJECT_VARIABLE = -32,
  COMPILE_BAD_STRING = -33,
  COMPILE_OPEN_PARENTHESIS_EXPECTED = -34,
  COMPILE_CLOSE_PARENTHESIS_EXPECTED = -35,
  COMPILE_INTEGER_EXPECTED = -36,
  COMPILE_OBJECT_EXPECTED = -37,
  COMPILE_WRITABLE_EXPECTED = -38,
  COMPILE_STRING_EXPECTED = -39,
  COMPILE_RETURN_OUTSIDE_PROCEDURE = -40,
  COMPILE_NOT_INDEXABLE = -41,
  COMPILE_CLOSE_BRACKET_EXPECTED = -42,
  COMPILE_BAD_RESULT_COUNT = -43,
  COMPILE_BAD_ARGUMENT_COUNT = -44,
  COMPILE_COLON_EXPECTED = -45,
  COMPILE_OPEN_BRACE_EXPECTED = -46,
  COMPILE_CLOSE_BRACE_EXPECTED = -47,
  // The output buffer, one of the two records or one of the compiler's
  // fixed tables (64 declarations a section, 64 procedures, 64 pending
  // breaks, 64 operators, 32000 bytes of initial values a section, 255 table
  // values, nesting of blocks and parentheses) is full.
  COMPILE_TOO_BIG = -48,
};

// CommentRecord: u16 3, u16 total length (head, entries and end marker),
// entries {u16 code offset, the comment's text with the blanks around it,
// NUL}, u16 32767. It is closed after every entry, also after a failure.
constexpr std::uint16_t COMMENT_RECORD_KIND = 3;
constexpr std::uint16_t COMMENT_RECORD_END = 32767;
// VariableNameRecord: u16 2, u16 total length (6 + 10 per entry), u16 entry
// count, entries {u8 variable number, char name[9]}. The number is the
// running total of the earlier sections' declarations plus the index in the
// declaring section.
constexpr std::uint16_t VARIABLE_NAME_RECORD_KIND = 2;
constexpr int VARIABLE_NAME_ENTRY_SIZE = 10;
constexpr int VARIABLE_NAME_HEAD_SIZE = 6;

// Where the compiler writes, with the room it may use. A record pointer may be
// null (nothing of it is written); declarations need no name record.
struct CompileOutput {
  std::uint8_t* code;
  std::size_t codeCapacity;       // at most 32767 bytes are used
  std::uint8_t* comments;
  std::size_t commentsCapacity;   // at most 65535
  std::uint8_t* names;
  std::size_t namesCapacity;      // at most 65535
};

// Compiles the NUL-terminated `text`: the length of the code written (the
// final `end` byte and the inserted variable blocks included), or a
// COMPILE_ code. After a failure the code buffer holds a partial result.
std::int16_t CompileScriptInto(const char* text, const CompileOutput& output);

// The service-record form (slot 65), which passes no capacities: each buffer
// may use the rest of the low-arena block it lies in, or when it lies in none
// the most its format allows.
std::int16_t CompileScript(const char* text, std::uint8_t* code, std::uint8_t* comments,
                           std::uint8_t* names);

// The text position of the last fault (the current opcode address register
// as the compiler left it).
const char* CompileFaultPosition();

// What a COMPILE_ code means, for a library's or a test's report ("" for a
// code that is none).
const char* CompileStatusText(int status);

// Line and column (both from 1) of `position` in `text`; a CR LF pair, a lone
// CR and a lone LF each end a line.
struct TextLocation {
  int line;
  int column;
};
TextLocation LocateInText(const char* text, const char* position);
