// The compile handlers of the statement keywords, procedure headers and
// sections, declarations with their initial values, and the insertion of a
// section's variable blocks when the section ends.
//
// A placeholder is a u16 0 written now and patched when the block that owns
// it closes; every jump offset is relative to the byte after its own field.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "include/little_endian.h"
#include "script/byte_code.h"
#include "script/compiler_state.h"
#include "script/script_machine.h"

namespace compiler {

namespace {

// Equals 0x60 + 3, the byte HandleDeclaration builds for the type word three places after
// OP_TYPE_WORDS. Variables declared by count get this type.
constexpr std::uint8_t TYPE_LONG = 0x63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads below the stack when depth is 0, so callers check with TopIs first or have just pushed a
// block.
Block& Top(State& s) { return s.blocks[s.depth - 1]; }
bool TopIs(const State& s, std::uint16_t kind) { return s.depth > 0 && s.blocks[s.depth - 1].kind == kind; }

// The -1 separates the breaks of a new loop from those of the loop around it. Recorded field
// positions are not negative, so the sign alone tells PatchBreaks where the innermost loop's
// entries end.
bool PushBreakMarker(State& s) {
  if (s.breakCount >= BREAK_LIMIT) {
    Fail(s, COMPILE_TOO_BIG);
    return false;
  }
  s.breaks[s.breakCount++] = -1;
  return true;
}

// Lands every break of the innermost loop on `target` and drops the loop's
// marker.
void PatchBreaks(State& s, int target) {
  while (s.breakCount > 0 && s.breaks[s.breakCount - 1] >= 0) PatchJump(s, s.breaks[--s.breakCount], target);
  // What is left on top here is the -1 marker. With no marker left there is nothing to drop, so
  // the count stays at 0.
  if (s.breakCount > 0) --s.breakCount;
}

// A CaseRecord's link to the record or place that follows it.
void LinkCase(State& s, int record, int target) {
  // `record` is the position of the case opcode and the link is the u16 after it, counted from
  // record + 3. A record at 10 linked to 25 stores 12, and the machine's search comes back to it
  // as 10 + 3 + 12.
  WriteU16LE(s.code + record + 1, static_cast<std::uint16_t>(target - record - 3));
}

void ClosePendingCases(State& s, int target) {
  // The loop stops at the first block that is no case, so cases of an outer switch, which lie
  // below the inner switch block, keep their links open.
  while (TopIs(s, BLOCK_CASE)) {
    LinkCase(s, Top(s).position, target);
    --s.depth;
  }
}

// The opcode of the keyword at the text after blanks and comments, -1 none.
int NextKeywordOpcode(State& s) {
  // The keyword is only looked at: s.p stops at its first letter. A caller that wants to consume
  // it must step over it itself, as HandleIf does for `else`; HandleCase leaves it to be compiled
  // as the next statement.
  SkipBlanks(s);
  if (s.status != 0) return -1;
  const int row = MatchKeyword(s.p, 0);
  return row >= 0 ? KeywordTable[static_cast<std::size_t>(row)].opcode : -1;
}

// Takes the one character `c` after blanks. On any other character s.p stays on it, so the failure
// is raised at the place where `c` was due.
bool Expect(State& s, char c, int status) {
  SkipBlanks(s);
  if (s.status != 0) return false;
  if (*s.p != c) {
    Fail(s, status);
    return false;
  }
  ++s.p;
  return true;
}

// An integer literal from `low` to `high`, else `status`.
bool ReadCount(State& s, std::int32_t low, std::int32_t high, int status, std::int32_t* out) {
  SkipBlanks(s);
  if (s.status != 0) return false;
  const char* start = s.p;
  const Number n = ParseNumber(s);
  if ((n.notation != NUMBER_DECIMAL && n.notation != NUMBER_HEX && n.notation != NUMBER_BINARY) ||
      n.integer < low || n.integer > high) {
    // ParseNumber has moved past the literal; going back puts the failure at its start. *out is
    // left untouched on this path.
    s.p = start;
    Fail(s, status);
    return false;
  }
  *out = n.integer;
  return true;
}

// ---- Control statements -------------------------------------------------------

int HandleIf(State& s) {
  // The opcode byte is already in the code when a handler runs, so s.pos is the place of its
  // operand. The block remembers that u16 field until the jump's target is known.
  if (!PushBlock(s, BLOCK_IF, s.pos) || !EmitU16(s, 0)) return s.status;
  if (CompileStatement(s) < 0) return s.status;
  if (NextKeywordOpcode(s) == OP_ELSE) {
    s.p += KeywordLength(MatchKeyword(s.p, 0));
    if (!Emit(s, OP_ELSE)) return s.status;
    if (!TopIs(s, BLOCK_IF)) return Fail(s, COMPILE_BLOCK_FAULT);
    // A false condition must land inside the else branch, past the u16 that follows the `else`
    // opcode. With the `if` field at 10 and OP_ELSE at 20, s.pos is 21, the target 23 and the
    // stored offset 23 - 12 = 11.
    PatchJump(s, Top(s).position, s.pos + 2);
    // The block now stands for the `else` jump, which the end of the true branch takes. The patch
    // at the end of the function therefore serves both forms, with and without `else`.
    Top(s).position = s.pos;
    if (!EmitU16(s, 0)) return s.status;
    if (CompileStatement(s) < 0) return s.status;
  }
  // NextKeywordOpcode gives -1 both for no keyword and for an error, so the status has to be
  // looked at before code is added.
  if (s.status != 0 || !Emit(s, OP_ENDIF)) return s.status;
  if (!TopIs(s, BLOCK_IF)) return Fail(s, COMPILE_BLOCK_FAULT);
  PatchJump(s, Top(s).position, s.pos);
  --s.depth;
  s.complete = true;
  return 0;
}

// The switch on top of the stack ends at `target`: its pending case links
// and its own offset land there.
int CloseSwitch(State& s, int target) {
  // A pending case lies above its switch on the block stack, so it has to go before the switch can
  // be found on top.
  ClosePendingCases(s, target);
  if (!TopIs(s, BLOCK_SWITCH)) return Fail(s, COMPILE_BLOCK_FAULT);
  PatchJump(s, Top(s).position, target);
  --s.depth;
  return 0;
}

// `else` after the cases of a switch: the default statement.
int HandleElse(State& s) {
  // The `else` opcode is already at s.pos - 1, and the last case links to it. A failed search
  // stops there, because it is no case record, and goes to the switch's end. A matched last case
  // runs into the same opcode and jumps over the default statement.
  ClosePendingCases(s, s.pos - 1);
  if (!TopIs(s, BLOCK_SWITCH)) return Fail(s, COMPILE_BLOCK_FAULT);
  // The switch's own offset leads to the default statement, not past it. With the switch field at
  // 11 and the `else` opcode at 40, the target is 43 and the offset 43 - 13 = 30.
  PatchJump(s, Top(s).position, s.pos + 2);
  Top(s).position = s.pos;
  if (!EmitU16(s, 0)) return s.status;
  if (CompileStatement(s) < 0) return s.status;
  if (!Emit(s, OP_ENDIF)) return s.status;
  if (!TopIs(s, BLOCK_SWITCH)) return Fail(s, COMPILE_BLOCK_FAULT);
  PatchJump(s, Top(s).position, s.pos);
  --s.depth;
  s.complete = true;
  return 0;
}

// `then` or `endif` written out: only a switch can still be open for it.
int HandleEndif(State& s) {
  if (!TopIs(s, BLOCK_SWITCH) && !TopIs(s, BLOCK_CASE)) return Fail(s, COMPILE_BLOCK_FAULT);
  return CloseSwitch(s, s.pos);
}

// At run time a zero condition takes the jump, so the body repeats until the condition is nonzero.
// With the body at 11 and the `until` field at 31, the offset is 11 - 33 = -22, and breaks land at
// 33.
int HandleUntil(State& s) {
  if (!TopIs(s, BLOCK_DO)) return Fail(s, COMPILE_BLOCK_FAULT);
  const int field = s.pos;
  if (!EmitU16(s, 0)) return s.status;
  // Must follow the emission of the field: breaks have to land after the two offset bytes, or
  // those bytes would be run as opcodes.
  PatchBreaks(s, s.pos);
  PatchJump(s, field, Top(s).position);
  --s.depth;
  return 0;
}

int HandleWhile(State& s) {
  // `while` tests in the middle of a loop that `do` opened. The code between `do` and `while` is
  // the condition, and it runs again on each pass because OP_ENDWHILE jumps back to the `do`
  // block's position.
  if (!TopIs(s, BLOCK_DO)) return Fail(s, COMPILE_BLOCK_FAULT);
  if (!PushBlock(s, BLOCK_WHILE, s.pos) || !EmitU16(s, 0)) return s.status;
  if (CompileStatement(s) < 0) return s.status;
  if (!Emit(s, OP_ENDWHILE)) return s.status;
  if (!TopIs(s, BLOCK_WHILE)) return Fail(s, COMPILE_BLOCK_FAULT);
  const int exit = Top(s).position;
  --s.depth;
  const int back = s.pos;
  if (!EmitU16(s, 0)) return s.status;
  // The exit jump can be patched only after the backward field is written, since it lands behind
  // it. With the body of `do` at 11, the `while` field at 21 and the OP_ENDWHILE field at 41, the
  // exit offset is 43 - 23 = 20 and the backward one 11 - 43 = -32.
  PatchJump(s, exit, s.pos);
  // The marker was pushed by HandleDo, so this also lands breaks written between `do` and `while`.
  PatchBreaks(s, s.pos);
  if (!TopIs(s, BLOCK_DO)) return Fail(s, COMPILE_BLOCK_FAULT);
  PatchJump(s, back, Top(s).position);
  --s.depth;
  s.complete = true;
  return 0;
}

int HandleRepeat(State& s) {
  // `repeat` has no operand, so s.pos is already the first byte of the body and the place OP_NEXT
  // jumps back to. The count is tested only at OP_NEXT, after the body: a count of 0 runs it once.
  if (!PushBlock(s, BLOCK_REPEAT, s.pos) || !PushBreakMarker(s)) return s.status;
  if (CompileStatement(s) < 0) return s.status;
  if (!Emit(s, OP_NEXT)) return s.status;
  if (!TopIs(s, BLOCK_REPEAT)) return Fail(s, COMPILE_BLOCK_FAULT);
  const int field = s.pos;
  if (!EmitU16(s, 0)) return s.status;
  PatchBreaks(s, s.pos);
  PatchJump(s, field, Top(s).position);
  --s.depth;
  s.complete = true;
  return 0;
}

// `exit` and `break` leave the innermost loop. Inside a `repeat` the jump
// also drops the loop's counter; the blocks of `if` and `switch` statements
// between the break and its loop do not count.
int HandleBreak(State& s) {
  for (int i = s.depth - 1; i >= 0; --i) {
    const std::uint16_t kind = s.blocks[i].kind;
    if (kind == BLOCK_IF || kind == BLOCK_SWITCH || kind == BLOCK_CASE) continue;
    // The opcode just emitted is replaced. A plain jump would leave the loop's counter on the
    // return stack, where a later `next` or procedure return would meet it; OP_BREAK_REPEAT drops
    // it first. A `while` or `do` loop has no counter and keeps the plain jump.
    if (kind == BLOCK_REPEAT) s.code[s.pos - 1] = OP_BREAK_REPEAT;
    break;
  }
  if (s.breakCount >= BREAK_LIMIT) return Fail(s, COMPILE_TOO_BIG);
  // Records the field, not the opcode. The loop's end is unknown here, so PatchBreaks fills the
  // offset when that loop closes.
  s.breaks[s.breakCount++] = s.pos;
  return EmitU16(s, 0) ? 0 : s.status;
}

// The offset reserved here bounds the search for a matching case and is where the machine goes
// when no case matches. CloseSwitch or HandleElse fills it.
int HandleSwitch(State& s) { return PushBlock(s, BLOCK_SWITCH, s.pos) && EmitU16(s, 0) ? 0 : s.status; }

int HandleCase(State& s) {
  // A case record starts at its opcode: opcode, u16 link, u32 value, then the statement. The
  // position of the opcode is kept, not that of the link, because the links of other records lead
  // to it.
  const int record = s.pos - 1;
  if (TopIs(s, BLOCK_CASE)) {
    // The previous record now leads to this one. The search follows this link when the value
    // differs, and a matched statement that runs into this record goes on from link to link to the
    // end of the switch.
    LinkCase(s, Top(s).position, record);
    --s.depth;
  } else if (!TopIs(s, BLOCK_SWITCH)) {
    return Fail(s, COMPILE_BLOCK_FAULT);
  }
  if (!PushBlock(s, BLOCK_CASE, record) || !EmitU16(s, 0)) return s.status;
  SkipBlanks(s);
  std::int32_t value = 0;
  if (s.status != 0 || !ParseInteger(s, &value) || !EmitU32(s, static_cast<std::uint32_t>(value))) return s.status;
  if (!Expect(s, ':', COMPILE_COLON_EXPECTED)) return s.status;
  if (CompileStatement(s) < 0) return s.status;
  const int next = NextKeywordOpcode(s);
  if (s.status != 0) return s.status;
  // The switch stays open only while another `case` or an `else` follows. Anything else ends it
  // here: the last link and the switch's offset both land just after the added OP_ENDIF, so the
  // search finds no further record and goes on there.
  if (next != OP_CASE && next != OP_ELSE) {
    if (!Emit(s, OP_ENDIF) || CloseSwitch(s, s.pos) < 0) return s.status;
  }
  s.complete = true;
  return 0;
}

// ---- Inline data ---------------------------------------------------------------

int HandleResume(State& s) {
  std::int32_t values = 0;
  std::int32_t returns = 0;
  if (!Expect(s, '(', COMPILE_OPEN_PARENTHESIS_EXPECTED) ||
      !ReadCount(s, 0, 64, COMPILE_INTEGER_EXPECTED, &values) || !Expect(s, ',', COMPILE_COMMA_EXPECTED) ||
      !ReadCount(s, 0, 64, COMPILE_INTEGER_EXPECTED, &returns) ||
      !Expect(s, ')', COMPILE_CLOSE_PARENTHESIS_EXPECTED))
    return s.status;
  // The first u32 is the saved place, relative to the block. Zero means that nothing is saved and
  // the script goes on after the block. The two counts tell the machine how many entries to save
  // and restore.
  if (!EmitU32(s, 0) || !Emit(s, static_cast<std::uint8_t>(values)) || !Emit(s, static_cast<std::uint8_t>(returns)))
    return s.status;
  // Room for the saved stacks is part of the code itself: a suspension writes the top values and
  // return words into these bytes, so it can hold no more than the counts given here.
  for (int i = 0; i < values * RESUME_VALUE_SIZE + returns * RESUME_RETURN_SIZE; ++i)
    if (!Emit(s, 0)) return s.status;
  return 0;
}

int HandleAlloc(State& s) {
  std::int32_t count = 0;
  // The u16 length precedes the bytes, so `alloc(3)` emits 03 00 and three zero bytes. The machine
  // pushes a reference to the bytes and uses the length to step over them.
  if (!Expect(s, '(', COMPILE_OPEN_PARENTHESIS_EXPECTED) ||
      !ReadCount(s, 0, 0xFFFF, COMPILE_INTEGER_EXPECTED, &count) || !EmitU16(s, static_cast<std::uint16_t>(count)))
    return s.status;
  for (int i = 0; i < count; ++i)
    if (!Emit(s, 0)) return s.status;
  return Expect(s, ')', COMPILE_CLOSE_BRACE_EXPECTED) ? 0 : s.status;
}

// A count byte and u32 values; a '#' before the first value makes the
// byte before the count (the opcode of `table`, the zero byte of `init`)
// 0x14, a table of object numbers.
int TableValues(State& s) {
  const int countAt = s.pos;
  if (!Emit(s, 0)) return s.status;
  if (!Expect(s, '{', COMPILE_OPEN_BRACE_EXPECTED)) return s.status;
  int count = 0;
  for (;;) {
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    if (*s.p == '#') {
      // Only a '#' before the first value changes the kind of table; before later values it is
      // accepted and has no further effect.
      if (count == 0) s.code[countAt - 1] = OP_OBJECT_TABLE;
      ++s.p;
      SkipBlanks(s);
    }
    std::int32_t value = 0;
    if (s.status != 0 || !ParseInteger(s, &value)) return s.status;
    // The count has to fit in the one byte reserved at countAt, so the 256th value fails before it
    // is emitted.
    if (++count > 255) return Fail(s, COMPILE_TOO_BIG);
    if (!EmitU32(s, static_cast<std::uint32_t>(value))) return s.status;
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    if (*s.p == ',') {
      ++s.p;
      continue;
    }
    if (*s.p != '}') return Fail(s, COMPILE_CLOSE_BRACE_EXPECTED);
    ++s.p;
    break;
  }
  s.code[countAt] = static_cast<std::uint8_t>(count);
  return 0;
}

int HandleTable(State& s) {
  SkipBlanks(s);
  if (s.status == 0 && *s.p == ')') ++s.p;
  return TableValues(s);
}

int HandleInit(State& s) { return Emit(s, 0) ? TableValues(s) : s.status; }

// ---- Declarations ------------------------------------------------------------------

bool Declare(State& s, const char* name, std::uint8_t type) {
  // Only the current section's declarations are searched, because InsertVariableBlocks empties the
  // list. The same name can therefore be declared again in a later section.
  if (FindDeclaration(s, name) >= 0 || IsKeywordName(name)) {
    Fail(s, COMPILE_BAD_DECLARATION);
    return false;
  }
  if (s.declarationCount >= DECLARATION_LIMIT) {
    Fail(s, COMPILE_TOO_BIG);
    return false;
  }
  Declaration& d = s.declarations[s.declarationCount];
  std::memset(d.name, 0, sizeof d.name);
  std::strncpy(d.name, name, NAME_LENGTH);
  d.type = type;
  d.count = 0;
  if (s.names != nullptr) {
    // Entries have a fixed size, so the used length follows from their number. Room for one more
    // is checked before anything is written or counted.
    const std::size_t used = VARIABLE_NAME_HEAD_SIZE + static_cast<std::size_t>(s.nameEntries) * VARIABLE_NAME_ENTRY_SIZE;
    if (used + VARIABLE_NAME_ENTRY_SIZE > s.namesCapacity) {
      Fail(s, COMPILE_TOO_BIG);
      return false;
    }
    std::uint8_t* entry = s.names + used;
    // The number runs on through the sections, unlike the index within a section: after a section
    // with 3 variables, the first one of the next gets 3. It is stored in one byte.
    entry[0] = static_cast<std::uint8_t>(s.runningTotal + s.declarationCount);
    std::memcpy(entry + 1, d.name, NAME_LENGTH + 1);
    ++s.nameEntries;
    WriteU16LE(s.names + 2, static_cast<std::uint16_t>(used + VARIABLE_NAME_ENTRY_SIZE));
    WriteU16LE(s.names + 4, static_cast<std::uint16_t>(s.nameEntries));
  }
  // Counted last, so a declaration that fails above leaves the list at its old length.
  ++s.declarationCount;
  return true;
}

// One initial value of an element of `type` into `out`.
bool ParseValue(State& s, std::uint8_t type, std::uint8_t* out) {
  SkipBlanks(s);
  if (s.status != 0) return false;
  const char* start = s.p;
  const Number n = ParseNumber(s);
  const bool integer = n.notation == NUMBER_DECIMAL || n.notation == NUMBER_HEX || n.notation == NUMBER_BINARY;
  const bool real = n.notation == NUMBER_FIXED || n.notation == NUMBER_FLOAT;
  const auto u = static_cast<std::uint32_t>(n.integer);
  // Clamping comes before the cast because converting a double outside the range of int32 is
  // undefined in C++.
  const auto bounded = [](double v) {
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
  };
  // The low three bits choose the element kind; the other bits, such as 0x80 for a pointer, play
  // no part here.
  switch (type & 7) {
    case ELEMENT_CHAR:
      if (!integer) break;
      // Only the low byte is kept, so 300 is stored as 0x2C. The 16-bit kinds drop their upper
      // half in the same way.
      out[0] = static_cast<std::uint8_t>(u);
      return true;
    case ELEMENT_SHORT:
      if (!integer) break;
      WriteU16LE(out, static_cast<std::uint16_t>(u));
      return true;
    case ELEMENT_ANGLE:
      // An integer gives the stored units; a real number gives degrees, as
      // the regenerator writes angles back.
      if (integer) {
        WriteU16LE(out, static_cast<std::uint16_t>(u));
      } else if (real) {
        // A full turn is 65536 units: 90.0 gives 16384, or 0x4000, and 360.0 gives 65536, whose
        // low 16 bits are 0.
        WriteU16LE(out, static_cast<std::uint16_t>(bounded(std::round(n.real * 65536.0 / 360.0))));
      } else {
        break;
      }
      return true;
    case ELEMENT_FIXED:
      if (integer) {
        // The integer becomes the upper half of a 16.16 number: 3 is stored as 0x00030000. Bits
        // above the low 16 are lost in the shift.
        WriteU32LE(out, u << 16);
      } else if (real) {
        // The fraction beyond 1/65536 is cut off, not rounded: 1.5 gives 98304, or 0x00018000.
        WriteU32LE(out, static_cast<std::uint32_t>(bounded(n.real * 65536.0)));
      } else {
        break;
      }
      return true;
    case ELEMENT_FLOAT: {
      if (!integer && !real) break;
      const float f = integer ? static_cast<float>(n.integer) : static_cast<float>(n.real);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &f, 4);
      WriteU32LE(out, bits);
      return true;
    }
    default:
      if (!integer) break;
      WriteU32LE(out, u);
      return true;
  }
  s.p = start;
  Fail(s, COMPILE_INTEGER_EXPECTED);
  return false;
}

// A quoted text ('c' or "text") into `out` of `room` bytes, after its opening
// quote.
bool ParseQuoted(State& s, char quote, std::uint8_t* out, int room) {
  int n = 0;
  for (;;) {
    const char c = *s.p;
    // A text has to close on its own line. Stopping at NUL also keeps the loop from running past
    // the end of the source.
    if (c == '\0' || c == '\r' || c == '\n') break;
    if (c == quote) {
      ++s.p;
      return true;
    }
    // Tested after the closing quote, so a text may fill the room exactly: with 3 bytes, "abc"
    // passes and "abcd" fails. No terminator is added, and bytes after a shorter text keep the
    // zeros InitialValue put there.
    if (n >= room) break;
    std::uint8_t b = 0;
    if (c == '\\') {
      if (!ReadEscapedCharacter(s, &b)) break;
    } else {
      b = static_cast<std::uint8_t>(c);
      ++s.p;
    }
    out[n++] = b;
  }
  Fail(s, COMPILE_BAD_STRING);
  return false;
}

// The initial value of declaration `index`, put at the front of the
// InitBlock scratch.
bool InitialValue(State& s, int index) {
  const Declaration& d = s.declarations[index];
  // Pointers (0x80) and object numbers take no initial value, and without a scratch buffer there
  // is nowhere to put one.
  if ((d.type & 0x80) != 0 || (d.type & 7) == ELEMENT_OBJNUM || s.init == nullptr) {
    Fail(s, COMPILE_BAD_DECLARATION);
    return false;
  }
  const bool array = (d.type & VAR_SCALAR) == 0;
  const int size = ScriptElementSize(d.type);
  const int count = array ? d.count : 1;
  // One index byte and then the whole variable, even when fewer values are listed: an array of 3
  // two-byte elements takes 1 + 2 * 3 = 7 bytes.
  const int entry = 1 + size * count;
  if (s.initLength + entry > INIT_ENTRY_LIMIT) {
    Fail(s, COMPILE_TOO_BIG);
    return false;
  }
  // Entries start after the block's head and its count byte; the newest
  // comes first.
  std::uint8_t* entries = s.init + 5;
  // memmove is needed because the old and new places overlap.
  std::memmove(entries + entry, entries, static_cast<std::size_t>(s.initLength));
  std::memset(entries, 0, static_cast<std::size_t>(entry));
  entries[0] = static_cast<std::uint8_t>(index);
  std::uint8_t* value = entries + 1;
  // Until it is whole, the entry does not count.
  const auto drop = [&] {
    std::memmove(entries, entries + entry, static_cast<std::size_t>(s.initLength));
    return false;
  };

  SkipBlanks(s);
  if (s.status != 0) return drop();
  if (!array) {
    if ((d.type & 7) == ELEMENT_CHAR && *s.p == '\'') {
      ++s.p;
      if (!ParseQuoted(s, '\'', value, 1)) return drop();
    } else if (!ParseValue(s, d.type, value)) {
      return drop();
    }
  } else if (*s.p == '"') {
    if ((d.type & 7) != ELEMENT_CHAR) {
      Fail(s, COMPILE_OPEN_BRACE_EXPECTED);
      return drop();
    }
    ++s.p;
    if (!ParseQuoted(s, '"', value, count)) return drop();
  } else {
    if (*s.p != '{') {
      Fail(s, COMPILE_OPEN_BRACE_EXPECTED);
      return drop();
    }
    ++s.p;
    SkipBlanks(s);
    int i = 0;
    // An empty list is accepted and leaves the whole array zero.
    if (s.status == 0 && *s.p == '}') {
      ++s.p;
    } else {
      for (;;) {
        if (!ParseValue(s, d.type, value + size * i)) return drop();
        ++i;
        SkipBlanks(s);
        if (s.status != 0) return drop();
        if (*s.p == ',') {
          ++s.p;
          SkipBlanks(s);
          if (s.status != 0) return drop();
        } else if (*s.p != '}') {
          // Once the array is full, only '}' could still follow; before that a ',' could too, and
          // the status says so.
          Fail(s, i >= count ? COMPILE_CLOSE_BRACE_EXPECTED : COMPILE_COMMA_EXPECTED);
          return drop();
        }
        if (*s.p == '}') {
          ++s.p;
          break;
        }
        // Tested before the next ParseValue, so no value is written past the entry. The '}' test
        // above comes first, which lets a trailing comma pass: for 2 elements `{1, 2,}` is
        // accepted and `{1, 2, 3}` fails at the 3.
        if (i >= count) {
          Fail(s, COMPILE_CLOSE_BRACE_EXPECTED);
          return drop();
        }
      }
    }
  }
  s.initLength += entry;
  ++s.initEntries;
  s.init[0] = OP_INIT;
  s.init[1] = 0;
  // The length covers the count byte and the entries, not the four bytes before them. A single
  // 5-byte entry gives 6. The head is written again for every entry, so the scratch is ready to
  // copy at any time.
  WriteU16LE(s.init + 2, static_cast<std::uint16_t>(1 + s.initLength));
  s.init[4] = static_cast<std::uint8_t>(s.initEntries);
  return true;
}

int HandleDeclaration(State& s, const KeywordRecord& keyword) {
  const bool counted = keyword.opcode == OP_DEFVAR;
  std::uint8_t type = TYPE_LONG;
  if (counted) {
    // A declaration leaves no code where it stands. The bytes already emitted for its keyword are
    // taken back, and InsertVariableBlocks later puts the variables at the start of the section.
    RemoveBytes(s, 1);
    if (!Expect(s, '(', COMPILE_OPEN_PARENTHESIS_EXPECTED)) return s.status;
  } else {
    RemoveBytes(s, 2);
    // For example, the type word two places after OP_TYPE_WORDS with `unsigned` before it gives
    // 0x60 + 2 + 0x08 = 0x6A.
    type = static_cast<std::uint8_t>(0x60 + (keyword.opcode - OP_TYPE_WORDS) + (s.unsignedNext ? 0x08 : 0));
  }
  // Cleared at once so that `unsigned` acts on this declaration only. All names in its list share
  // the type computed above.
  s.unsignedNext = false;
  for (bool first = true;; first = false) {
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    bool pointer = false;
    if (*s.p == '*') {
      pointer = true;
      ++s.p;
      SkipBlanks(s);
      if (s.status != 0) return s.status;
    }
    if (counted && first && !pointer && IsDigit(*s.p)) {
      std::int32_t n = 0;
      if (!ReadCount(s, 1, DECLARATION_LIMIT, COMPILE_INTEGER_EXPECTED, &n)) return s.status;
      for (int i = 0; i < n; ++i) {
        char name[16];
        // Names follow the position in the section: after two declarations, a count of 3 adds v3,
        // v4 and v5. Declare refuses the list if one of these names is taken.
        std::snprintf(name, sizeof name, "v%d", s.declarationCount + 1);
        if (!Declare(s, name, TYPE_LONG)) return s.status;
      }
      return Expect(s, ')', COMPILE_CLOSE_PARENTHESIS_EXPECTED) ? 0 : s.status;
    }
    if (!IsNameStart(*s.p)) return Fail(s, COMPILE_BAD_OBJECT_VARIABLE);
    const char* start = s.p;
    char name[NAME_LENGTH + 1];
    ReadName(s, name);
    // Taken before Declare raises the count; the array and initial value steps below use it to
    // reach the new entry.
    const int index = s.declarationCount;
    const char* after = s.p;
    // Declare runs with s.p on the name, so that a refused name fails there and not after it.
    s.p = start;
    if (!Declare(s, name, static_cast<std::uint8_t>(type | (pointer ? 0x80 : 0)))) return s.status;
    s.p = after;
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    if (*s.p == '[') {
      ++s.p;
      std::int32_t n = 0;
      if (!ReadCount(s, 1, 32767, COMPILE_INTEGER_EXPECTED, &n)) return s.status;
      if (!Expect(s, ']', COMPILE_CLOSE_BRACKET_EXPECTED)) return s.status;
      // The array form must be recorded before '=' is handled, because InitialValue takes the size
      // of its entry from the type and the count.
      s.declarations[index].type &= static_cast<std::uint8_t>(~VAR_SCALAR);
      s.declarations[index].count = static_cast<std::uint16_t>(n);
      SkipBlanks(s);
      if (s.status != 0) return s.status;
    }
    if (*s.p == '=') {
      ++s.p;
      if (!InitialValue(s, index)) return s.status;
      SkipBlanks(s);
      if (s.status != 0) return s.status;
    }
    if (*s.p == ',') {
      ++s.p;
      continue;
    }
    // The ';' is checked but not consumed; s.p stays on it for the caller.
    if (*s.p != ';') return Fail(s, COMPILE_BAD_DECLARATION);
    break;
  }
  // A counted list ends with ')', so it takes no names.
  return counted ? Fail(s, COMPILE_CLOSE_PARENTHESIS_EXPECTED) : 0;
}

int HandleUnsigned(State& s) {
  RemoveBytes(s, 2);
  s.unsignedNext = true;
  s.complete = true;
  return 0;
}

// ---- Procedures -------------------------------------------------------------------

int HandleProc(State& s) {
  int header = s.pos - 1;
  if (TopIs(s, BLOCK_PROC)) {
    const int previous = Top(s).position;
    // A procedure has no closing word, so the next header ends it. Its length is counted from the
    // byte after the u16: headers at 100 and 160 give 57.
    WriteU16LE(s.code + previous + 1, static_cast<std::uint16_t>(header - previous - 3));
    --s.depth;
  } else if (!TopIs(s, BLOCK_SCRIPT)) {
    return Fail(s, COMPILE_BLOCK_FAULT);
  }
  // Starts at 1 because the opcode already emitted is the header's first byte.
  for (int i = 1; i < PROC_HEADER_SIZE; ++i)
    if (!Emit(s, 0)) return s.status;
  if (!Expect(s, '(', COMPILE_OPEN_PARENTHESIS_EXPECTED)) return s.status;
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  if (!IsNameStart(*s.p)) return Fail(s, COMPILE_BAD_PROCEDURE_NAME);
  const char* start = s.p;
  char name[NAME_LENGTH + 1];
  const int length = ReadName(s, name);
  bool taken = IsKeywordName(name);
  for (int i = 0; i < s.procedureCount && !taken; ++i) taken = std::strcmp(s.procedures[i], name) == 0;
  if (length > NAME_LENGTH || taken) {
    s.p = start;
    return Fail(s, COMPILE_BAD_PROCEDURE_NAME);
  }
  if (s.procedureCount >= PROCEDURE_LIMIT) return Fail(s, COMPILE_TOO_BIG);
  std::memcpy(s.procedures[s.procedureCount++], name, sizeof name);
  // The header's name field is NUL-padded and holds no terminator at full length.
  std::uint8_t* field = s.code + header + PROC_HEADER_NAME;
  std::memset(field, 0, NAME_LENGTH);
  std::memcpy(field, name, strnlen(name, NAME_LENGTH));

  std::int32_t results = 0;
  std::int32_t arguments = 0;
  bool section = false;
  SkipBlanks(s);
  if (s.status != 0) return s.status;
  if (*s.p == ',') {
    ++s.p;
    if (!ReadCount(s, 0, 1, COMPILE_BAD_RESULT_COUNT, &results)) return s.status;
    SkipBlanks(s);
    if (s.status != 0) return s.status;
    if (*s.p == ',') {
      ++s.p;
      if (!ReadCount(s, 0, 7, COMPILE_BAD_ARGUMENT_COUNT, &arguments)) return s.status;
      section = true;
    }
  } else if (*s.p != ')') {
    return Fail(s, COMPILE_COMMA_EXPECTED);
  }
  if (!Expect(s, ')', COMPILE_CLOSE_PARENTHESIS_EXPECTED)) return s.status;
  // Arguments go in the high four bits and results in the low ones, so 3 arguments and 1 result
  // give 0x31. A call shifts the byte right by 4 to place the frame base below the arguments.
  s.code[header + PROC_HEADER_ARITY] = static_cast<std::uint8_t>((arguments << 4) | results);
  s.resultCount = static_cast<std::uint8_t>(results);
  if (!PushBlock(s, BLOCK_PROC, header)) return s.status;
  // Only the form with the argument count opens a section of its own; the
  // shorter forms declare into the enclosing one.
  if (section) {
    // The declarations collected so far belong to the section before this one and have to be
    // written out before the new section starts. The gap opens ahead of this header and moves it,
    // which is why its position is read back from the block pushed above.
    if (!InsertVariableBlocks(s)) return s.status;
    header = Top(s).position;
    s.sectionStart = header + PROC_HEADER_SIZE;
    s.sectionHeader = header;
  }
  return 0;
}

}  // namespace

// The meaning of `position` depends on the kind: the offset field to patch for `if`, `switch` and
// `while`, the start of the body for `do` and `repeat`, and the first byte of the record or header
// for a case and a procedure.
bool PushBlock(State& s, std::uint16_t kind, int position) {
  if (s.depth >= BLOCK_STACK_SIZE) {
    Fail(s, COMPILE_BLOCK_FAULT);
    return false;
  }
  s.blocks[s.depth++] = Block{kind, position};
  return true;
}

int HandleDo(State& s) {
  // The break marker belongs to the `do` block. HandleUntil or HandleWhile removes both when it
  // closes the loop.
  if (!PushBlock(s, BLOCK_DO, s.pos) || !PushBreakMarker(s)) return s.status;
  s.complete = true;
  return 0;
}

int FindDeclaration(const State& s, const char* name) {
  for (int i = 0; i < s.declarationCount; ++i)
    if (std::strncmp(s.declarations[i].name, name, NAME_LENGTH) == 0) return i;
  return -1;
}

bool InsertVariableBlocks(State& s) {
  const int at = s.sectionStart;
  int inserted = 0;
  // The init block goes in first and the variable block then at the same place, which pushes the
  // init block behind it. That order is needed at run time: `defvar` sets the locals pointer
  // through which the init block fills the variables.
  if (s.initEntries > 0) {
    const int n = 5 + s.initLength;
    if (!OpenGap(s, at, n)) return false;
    std::memcpy(s.code + at, s.init, static_cast<std::size_t>(n));
    inserted += n;
  }
  if (s.declarationCount > 0) {
    int size = 4;
    for (int i = 0; i < s.declarationCount; ++i) {
      const Declaration& d = s.declarations[i];
      const bool array = (d.type & VAR_SCALAR) == 0;
      size += VAR_DESCRIPTOR_SIZE + (array ? 2 : 0) + ScriptElementSize(d.type) * (array ? d.count : 1);
    }
    if (size - 4 > 32767) {
      Fail(s, COMPILE_TOO_BIG);
      return false;
    }
    if (!OpenGap(s, at, size)) return false;
    std::uint8_t* block = s.code + at;
    block[0] = OP_DEFVAR;
    block[1] = static_cast<std::uint8_t>(s.declarationCount);
    WriteU16LE(block + 2, static_cast<std::uint16_t>(size - 4));
    // Storage offsets count from the first descriptor. With 3-byte descriptors, a 4-byte scalar
    // followed by an array of 3 two-byte elements gets offsets 6 and 10. The array takes 2 + 6
    // bytes, so the data ends at 18, which is the length stored in the head.
    int storage = VAR_DESCRIPTOR_SIZE * s.declarationCount;  // from the descriptors
    for (int i = 0; i < s.declarationCount; ++i) {
      const Declaration& d = s.declarations[i];
      std::uint8_t* descriptor = block + 4 + VAR_DESCRIPTOR_SIZE * i;
      descriptor[0] = d.type;
      WriteU16LE(descriptor + 1, static_cast<std::uint16_t>(storage));
      if ((d.type & VAR_SCALAR) == 0) {
        // The offset of an array leads to its u16 count, with the elements after it; that of a
        // scalar leads to the value itself.
        WriteU16LE(block + 4 + storage, d.count);
        storage += 2 + ScriptElementSize(d.type) * d.count;
      } else {
        storage += ScriptElementSize(d.type);
      }
    }
    inserted += size;
  }
  // The blocks lie inside the procedure that owns the section, so its stored length grows by the
  // same amount. A negative sectionHeader means there is no such length to adjust.
  if (inserted > 0 && s.sectionHeader >= 0) {
    std::uint8_t* length = s.code + s.sectionHeader + 1;
    WriteU16LE(length, static_cast<std::uint16_t>(ReadU16LE(length) + inserted));
  }
  // Must come before the reset: the total carries the numbering of the name table into the next
  // section, while the indexes within a section start again at 0.
  s.runningTotal += s.declarationCount;
  s.declarationCount = 0;
  s.initEntries = 0;
  s.initLength = 0;
  return true;
}

int RunCompileHandler(State& s, const KeywordRecord& keyword, int) {
  switch (keyword.handler) {
    case 1: return HandleIf(s);
    case 2: return HandleElse(s);
    case 3: return HandleEndif(s);
    case 4: return HandleDo(s);
    case 5: return HandleUntil(s);
    case 6: return HandleWhile(s);
    // `endwhile`, `wend` and `next` belong to loops that close themselves.
    case 7: case 9: return Fail(s, COMPILE_BLOCK_FAULT);
    case 8: return HandleRepeat(s);
    case 10: return HandleProc(s);
    case 12: return HandleSwitch(s);
    case 13: return HandleCase(s);
    case 14: return HandleResume(s);
    case 15: return HandleDeclaration(s, keyword);
    case 16: return HandleInit(s);
    case 17: return HandleTable(s);
    case 32: return HandleBreak(s);
    case 38: return HandleUnsigned(s);
    case 43: return HandleAlloc(s);
    case 46: return EmitU16(s, 0) ? 0 : s.status;
    // Other handler numbers add nothing after the opcode already emitted.
    default: return 0;
  }
}

}  // namespace compiler
