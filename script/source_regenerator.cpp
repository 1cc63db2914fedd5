// The source regenerator.
//
// The code is read forwards. Postfix code builds infix text on an operand
// stack: every literal, variable or call pushes its text, every operator and
// function takes its operands' texts off the stack and pushes the combined
// text, and an instruction that leaves nothing (drop, a statement keyword)
// ends a statement. Control structures are found from their jump offsets and
// their bodies printed in turn. The lines are then joined with the comments
// of the CommentRecord and broken at 64 columns.
#include "script/source_regenerator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config_records.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "script/byte_code.h"
#include "script/compiler.h"
#include "script/compiler_state.h"
#include "script/keyword_table.h"
#include "script/script_machine.h"
#include "world/part_format.h"

namespace {

using compiler::NAME_LENGTH;

constexpr int LINE_WIDTH = 64;
// Added to the statement's own indentation when a line is continued.
constexpr int CONTINUATION_INDENT = 4;
// Limits how deep Range may call itself, so that deeply nested code fails instead of using up the
// call stack.
constexpr int NESTING_LIMIT = 100;
// The longest operand text that Push accepts. Combined texts contain their operands, so without a
// limit a long expression could grow very large.
constexpr std::size_t TEXT_LIMIT = 1 << 20;
// Offset of a byte in the body of DialogueAppearanceRecord; when it is not zero, object literals
// are printed as numbers.
constexpr int INTERFACE_NUMBERS_BYTE = 19;

// One operand's text and how it may be used.
struct Fragment {
  // The state decides whether UseText adds '&' and whether TargetText adds '*'. A read instruction
  // moves a kept scalar reference from UNLOADED to LOADED without changing its text.
  enum State : std::uint8_t {
    VALUE,     // a value
    UNLOADED,  // a reference the code keeps (printed with '&' where a value goes)
    LOADED,    // a reference read once, as the compiler loads variables
  };
  // May contain the byte 0x03, the marker of the running instruction, until BreakLines replaces
  // it.
  std::string text;
  int cls = 0;           // 0: an atom; else the operator's class word
  int opcode = -1;       // the operator, for the grouping of equal operators
  State state = VALUE;
  bool plainReference = false;  // an array, written without '&' when kept
  bool integer = false;         // an integer literal: its first byte and value
  int literalByte = 0;
  std::int64_t value = 0;
  bool object = false;          // an object-number literal
  bool verbatim = false;        // a reference printed as the call that gives it, with no '&' or '*'
};

// One line of source before comments are joined and long lines broken. Assemble attaches comments
// by codeEnd, so braces and structure heads with -1 never receive one.
struct Line {
  int indent;
  std::string text;
  int codeEnd;  // where the statement's code ends, -1 for lines that are no statement
};
using Lines = std::vector<Line>;

// The variables of the DefvarBlock printed last. A negative `descriptors` means that none has been
// seen yet, and `base` turns an index in the section into the number that the name record uses.
struct Section {
  int descriptors = -1;  // code offset of the DefvarBlock's descriptors
  int count = 0;
  int base = 0;          // variables of the sections before
};

// The first index is the unsigned bit (0x08) and the second the low three bits of the type.
// Declarations refuses ELEMENT_WORD before it looks here, as that type has no column.
const char* const kTypeWords[2][7] = {
    {"char   ", "short  ", "angle  ", "long   ", "fixed  ", "float  ", "objnum "},
    {"unsigned char    ", "unsigned short   ", "unsigned angle  ", "unsigned long   ",
     "unsigned fixed  ", "unsigned float  ", "unsigned objnum "},
};

// The bytes of an instruction GetInstructionLength reads to find its
// length.
int HeadSize(std::uint8_t b) {
  switch (b) {
    case OP_RESUME: return 7;
    case OP_DEFVAR: case OP_INIT: case OP_CALL: return 4;
    case OP_TEXT: case OP_ALLOC: return 3;
    case OP_TABLE: case OP_OBJECT_TABLE: return 2;
    default: return 1;
  }
}

// Binary leaves out the parentheses around a right operand with the same opcode for these opcodes
// only.
bool IsAssociative(int opcode) {
  switch (opcode) {
    case 0x30: case 0x32: case 0x60: case 0x61: case 0x62: case 0x68: case 0x69: case 0x6B:
      return true;
    default:
      return false;
  }
}

// The second test keeps out class words from 0x100 up in which the operator bit happens to be set.
bool IsOperator(const KeywordRecord& k) {
  return (k.classWord & KEYWORD_CLASS_OPERATOR) != 0 && k.classWord < 0x100;
}

// A name may fill its field without a NUL, hence the bounded length.
std::string KeywordName(const KeywordRecord& k) { return std::string(k.name, strnlen(k.name, NAME_LENGTH)); }

// std::to_chars does not depend on the locale and prints 8-bit types as numbers, not characters.
// The 32 bytes hold any 64-bit integer in decimal.
template <typename T>
std::string Number(T v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The buffer is large enough because callers use fixed notation for values below 10000000 only and
// scientific notation above.
std::string RealText(double v, std::chars_format format, int precision) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, format, precision);
  return std::string(buffer, r.ptr);
}

// 16.16 fixed point: 0x00018000 is 98304 / 65536 and prints as 1.5000.
std::string FixedText(std::int32_t v) { return RealText(v / 65536.0, std::chars_format::fixed, 4); }

// Infinity and NaN have no literal, so they fail. Magnitudes from 10000000 up, or below 0.001 but
// not zero, use scientific notation: 0.0005 gives 5.000000e-04, while 2.5 gives 2.500000.
bool FloatText(std::uint32_t bits, std::string* out) {
  float f = 0;
  std::memcpy(&f, &bits, 4);
  if (!std::isfinite(f)) return false;
  const double a = std::fabs(static_cast<double>(f));
  *out = a >= 10000000.0 || (a < 0.001 && a != 0.0)
             ? RealText(f, std::chars_format::scientific, 6)
             : RealText(f, std::chars_format::fixed, 6);
  return true;
}

// Writes a sign and the magnitude, so -255 in radix 16 becomes -0xff. Callers pass values of at
// most 32 bits, for which the negation cannot overflow; the do loop gives zero its one digit.
std::string RadixText(std::int64_t v, int radix) {
  std::string digits;
  std::uint64_t u = static_cast<std::uint64_t>(v < 0 ? -v : v);
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[u % static_cast<unsigned>(radix)]);
    u /= static_cast<unsigned>(radix);
  } while (u != 0);
  return std::string(v < 0 ? "-" : "") + (radix == 16 ? "0x" : "0b") + digits;
}

// Control bytes without a short escape become \x and exactly two digits, a length that BreakLines
// relies on to keep an escape whole. A byte 3 in the text comes out as \x03 and cannot be mistaken
// for the marker.
std::string QuotedText(const std::uint8_t* bytes, std::size_t n) {
  std::string out = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    switch (b) {
      case 0: out += "\\0"; break;
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 13: out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (b < 32) {
          out += "\\x";
          out += "0123456789ABCDEF"[b >> 4];
          out += "0123456789ABCDEF"[b & 15];
        } else {
          out += static_cast<char>(b);
        }
    }
  }
  return out + "\"";
}

// An operator's text `op` followed by `right` would lex as something else:
// a longer keyword, a comment opener, or a minus sign taken into a number.
bool NeedsBlank(const std::string& op, const std::string& right, bool prefix) {
  if (op.empty() || right.empty()) return false;
  const char first = right[0];
  if (op.back() == '/' && first == '*') return true;
  if (prefix && op == "-" && (first >= '0' && first <= '9')) return true;
  // Lexes the joined text as the compiler would: if the keyword found at its start is longer than
  // `op`, the operator and the operand would fuse.
  const std::string probe = op + right.substr(0, NAME_LENGTH);
  const int row = compiler::MatchKeyword(probe.c_str(), 0);
  return row >= 0 && compiler::KeywordLength(row) > static_cast<int>(op.size());
}

// Turns one script's code into source text. Range walks the instructions and Instruction handles
// each; control structures call Range again for their bodies, and operands wait on stack_ until
// something uses them. A false from any step gives up the whole result, so no partial source comes
// out. An object serves one Run, since the marker, the variable total and the stack are not reset.
class Regenerator {
 public:
  Regenerator(const std::uint8_t* code, int length, const std::uint8_t* comments, std::size_t commentsRoom,
              const std::uint8_t* names, std::size_t namesRoom)
      : code_(code), length_(length), comments_(comments), commentsRoom_(commentsRoom), names_(names),
        namesRoom_(namesRoom) {
    // The addresses are compared as integers because the running instruction may lie in an
    // unrelated block; in that case no marker is set.
    const std::uintptr_t mark = reinterpret_cast<std::uintptr_t>(ScriptMachine.currentOpcodeAddress);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(code);
    if (mark >= start && mark < start + static_cast<std::uintptr_t>(length)) markAt_ = static_cast<int>(mark - start);
    const ConfigRecord& interface = DialogueAppearanceRecord;
    numbersOnly_ = interface.body != nullptr && interface.bodyLength > INTERFACE_NUMBERS_BYTE &&
                   interface.body[INTERFACE_NUMBERS_BYTE] != 0;
  }

  bool Run(std::string* text, std::vector<std::uint8_t>* comment) {
    Lines lines;
    // The last byte is the closing `end`. It stays out of the range because Instruction refuses
    // OP_END.
    if (!Range(0, length_ - 1, 0, lines, nullptr)) return false;
    Assemble(lines, text, comment);
    return true;
  }

 private:
  // ---- Reading the code ------------------------------------------------------

  // The length of the instruction at `pos`, 0 when it is broken or runs past
  // the code.
  int Length(int pos) const {
    // The head must fit before GetInstructionLength may read it; after that the whole instruction
    // must fit as well.
    if (pos < 0 || pos >= length_ || pos + HeadSize(code_[pos]) > length_) return 0;
    const int n = GetInstructionLength(code_ + pos);
    return n > 0 && pos + n <= length_ ? n : 0;
  }

  // True when whole instructions lead from `from` exactly to `to`. The structure code looks for
  // `else` or `endif` at a computed offset, where the byte could also be the tail of a literal
  // with the same value; this walk tells the two apart.
  bool Boundary(int from, int to) const {
    while (from < to) {
      const int n = Length(from);
      if (n == 0) return false;
      from += n;
    }
    return from == to;
  }

  std::int16_t I16(int pos) const { return ReadI16LE(code_ + pos); }
  std::uint16_t U16(int pos) const { return ReadU16LE(code_ + pos); }

  // ---- Text of operands -------------------------------------------------------

  std::string Mark(std::string s) {
    // The first text made after Range reaches the marked instruction takes the marker, and it is
    // then spent. The order of Mark calls therefore decides where the marker appears.
    if (!pendingMark_) return s;
    pendingMark_ = false;
    return "\x03" + s;
  }

  std::string Parenthesised(const Fragment& f) const { return "(" + f.text + ")"; }

  // An operand where a value is taken: a kept reference gets its '&'.
  std::string UseText(const Fragment& f) const {
    // An array's name already stands for its address, and a verbatim call already gives one, so
    // neither takes the sign.
    if (f.state == Fragment::UNLOADED && !f.plainReference && !f.verbatim) return "&" + f.text;
    return f.text;
  }

  // The target of an assignment or a step: a kept reference as it is; a
  // value that was read through a reference gets the '*' the compiler took
  // away.
  std::string TargetText(const Fragment& f) const {
    // A kept `v0` stays `v0`; one that was loaded first becomes `*v0`. An operator expression is
    // put in parentheses so that the '*' covers all of it.
    if (f.state == Fragment::UNLOADED || f.verbatim) return f.text;
    return "*" + (f.cls != 0 ? Parenthesised(f) : f.text);
  }

  // Gives the quoted name when it can be read back as the same object, else a number such as #12.
  std::string ObjectText(std::uint32_t number) const {
    char name[40] = {};
    if (!numbersOnly_) {
      const std::uint8_t* record = FindWorldItemRecord(static_cast<std::uint16_t>(number), 0);
      // The length word at byte 2 counts the six bytes before the name, so a record of six bytes
      // or fewer has no name.
      if (record != nullptr && ReadU16LE(record + 2) > 6) {
        const std::size_t n = strnlen(reinterpret_cast<const char*>(record + 6), ReadU16LE(record + 2) - 6u);
        // At most 39 characters are copied. A longer name then fails the `kept == n` test below,
        // and the number is printed instead of a cut name.
        std::memcpy(name, record + 6, std::min<std::size_t>(n, sizeof name - 1));
        const std::size_t kept = std::strlen(name);
        // Only a name that leads back to this object is written.
        if (kept > 0 && kept == n && std::strchr(name, '\'') == nullptr &&
            std::strcmp(name, SystemMessage(MESSAGE_DEFAULT_OBJECT_NAME)) != 0 &&
            compiler::FindObjectByName(name, kept) == static_cast<int>(number))
          return "'" + std::string(name) + "'";
      }
    }
    return "#" + Number(number);
  }

  std::string VariableName(const Section& section, int index) const {
    if (names_ != nullptr && namesRoom_ >= VARIABLE_NAME_HEAD_SIZE) {
      // The record's own length is capped by the room it lies in, so a wrong length word cannot
      // lead the search outside.
      const std::size_t length = std::min<std::size_t>(ReadU16LE(names_ + 2), namesRoom_);
      // Names are numbered through all sections: with three variables declared earlier, index 1
      // looks for entry 4. An entry stores its number in one byte, hence the mask.
      const int number = (section.base + index) & 0xFF;
      for (std::size_t at = VARIABLE_NAME_HEAD_SIZE; at + VARIABLE_NAME_ENTRY_SIZE <= length;
           at += VARIABLE_NAME_ENTRY_SIZE) {
        const char* name = reinterpret_cast<const char*>(names_ + at + 1);
        if (names_[at] == number && name[0] != '\0') return std::string(name, strnlen(name, NAME_LENGTH));
      }
    }
    // The substitute counts within the section, unlike the lookup above.
    return "v" + Number(index);
  }

  // The index must be below section.count; Declarations has checked that this many descriptors lie
  // inside the block.
  std::uint8_t VariableType(const Section& section, int index) const {
    return code_[section.descriptors + VAR_DESCRIPTOR_SIZE * index];
  }

  // ---- Statements --------------------------------------------------------------

  bool Fail() { return false; }

  void Statement(Lines& out, int indent, const std::string& text, int end) {
    out.push_back(Line{indent, text + ";", end});
  }

  // A body under a keyword at `indent`: an empty statement when it has none,
  // braces when it has more than one line.
  void Body(Lines& out, int indent, Lines body) {
    // Lines are counted, not statements: a nested `if` with a one-line body makes two lines and so
    // gets braces.
    if (body.empty()) {
      out.push_back(Line{indent + 2, ";", -1});
    } else if (body.size() == 1) {
      out.push_back(body[0]);
    } else {
      out.push_back(Line{indent, "{", -1});
      out.insert(out.end(), body.begin(), body.end());
      out.push_back(Line{indent, "}", -1});
    }
  }

  // Prints the instructions from `pos` to `end` as statements at `indent`.
  // With `trailing` the range ends with one value left, which is handed back
  // (a loop's condition).
  bool Range(int pos, int end, int indent, Lines& out, Fragment* trailing) {
    if (++nesting_ > NESTING_LIMIT) return Fail();
    // Operands below this mark belong to the enclosing code, and Instruction may take only those
    // above it.
    const std::size_t base = stack_.size();
    bool ok = true;
    while (ok && pos < end) {
      // An address inside an instruction matches no start exactly; with >= the marker then goes to
      // the next instruction.
      if (markAt_ >= 0 && pos >= markAt_) {
        markAt_ = -1;
        pendingMark_ = true;
      }
      const int n = Length(pos);
      // An instruction that crosses the end of the range means that a jump offset pointed into its
      // middle.
      if (n == 0 || pos + n > end) {
        ok = false;
        break;
      }
      int next = pos + n;
      // Structures move `next` past their own last byte; for anything else it stays at pos + n.
      ok = Instruction(pos, n, end, indent, out, base, &next);
      pos = next;
    }
    --nesting_;
    if (!ok || pos != end) return Fail();
    const std::size_t left = stack_.size() - base;
    if (trailing != nullptr) {
      // A condition must be exactly one value: none leaves nothing to print, and two would mean
      // that a text is lost.
      if (left != 1) return Fail();
      *trailing = stack_.back();
      stack_.pop_back();
      return true;
    }
    // A leftover operand would vanish from the source, so it fails the range.
    return left == 0;
  }

  // The caller must have compared `available` with the number of operands it takes, as an empty
  // stack is not checked here.
  Fragment Pop() {
    Fragment f = std::move(stack_.back());
    stack_.pop_back();
    return f;
  }

  bool Push(Fragment f) {
    if (f.text.size() > TEXT_LIMIT) return Fail();
    stack_.push_back(std::move(f));
    return true;
  }

  // Either pushes a text, adds a statement to `out` or hands over to a structure. Each case tests
  // `available` before it pops, so a body cannot use up operands of the code around it.
  bool Instruction(int pos, int n, int end, int indent, Lines& out, std::size_t base, int* next) {
    const std::uint8_t b = code_[pos];
    const std::size_t available = stack_.size() - base;
    switch (b) {
      case OP_ZERO: case OP_ONE: case OP_TWO: case OP_MINUS_ONE: case OP_MINUS_TWO: {
        // Indexed by the distance from OP_ZERO, so the five opcodes must follow one another in the
        // order of these values.
        static constexpr int kValues[] = {0, 1, 2, -1, -2};
        Fragment f;
        f.value = kValues[b - OP_ZERO];
        f.integer = true;
        // Variable needs the literal's form as well as its value to recognise an index written by
        // the compiler.
        f.literalByte = b;
        f.text = Mark(Number(f.value));
        return Push(std::move(f));
      }
      case OP_FIXED_LITERAL: {
        Fragment f;
        f.text = Mark(FixedText(ReadI32LE(code_ + pos + 1)));
        return Push(std::move(f));
      }
      case OP_FLOAT_LITERAL: {
        Fragment f;
        if (!FloatText(ReadU32LE(code_ + pos + 1), &f.text)) return Fail();
        f.text = Mark(f.text);
        return Push(std::move(f));
      }
      case OP_OBJECT_LITERAL: {
        Fragment f;
        f.object = true;
        f.value = U16(pos + 1);
        f.text = Mark(ObjectText(static_cast<std::uint32_t>(f.value)));
        return Push(std::move(f));
      }
      case OP_TEXT: {
        const std::size_t bytes = U16(pos + 1);
        // One final NUL is left out of the quoted text; any other NUL prints as \0. A text without
        // a final NUL is printed in full.
        const bool ended = bytes > 0 && code_[pos + 3 + bytes - 1] == 0;
        Fragment f;
        f.text = Mark(QuotedText(code_ + pos + 3, ended ? bytes - 1 : bytes));
        return Push(std::move(f));
      }
      case OP_ALLOC: {
        Fragment f;
        f.text = Mark("alloc (" + Number(U16(pos + 1)) + ")");
        return Push(std::move(f));
      }
      case OP_TABLE: case OP_OBJECT_TABLE: {
        if (available < 1) return Fail();
        const Fragment index = Pop();
        std::string text = Mark(std::string("table")) + " (" + UseText(index) + ") {";
        // The count is at byte 1 and 32-bit entries start at byte 2: two entries 5 and 7 indexed
        // by v0 give `table (v0) {5, 7}`.
        for (int i = 0; i < code_[pos + 1]; ++i) {
          if (i > 0) text += ", ";
          if (b == OP_OBJECT_TABLE) text += "#";
          text += Number(ReadI32LE(code_ + pos + 2 + 4 * i));
        }
        Fragment f;
        f.text = text + "}";
        return Push(std::move(f));
      }
      case OP_CALL_SHORT: case OP_CALL: return Call(pos, b == OP_CALL, out, indent, available);
      case OP_VARIABLE: return Variable(pos, n, available);
      case OP_OBJECT_VARIABLE: return ObjectVariable(pos, n, available);
      case OP_READ_REFERENCE: {
        if (available < 1) return Fail();
        Fragment f = Pop();
        // The compiler loads a scalar's reference by itself; an array's name
        // stays a reference, so a load after it is the source's own `*`.
        if (f.state == Fragment::UNLOADED && !f.plainReference && !f.verbatim) {
          f.state = Fragment::LOADED;
          return Push(std::move(f));
        }
        Fragment load;
        // 131 is the class given to the load itself. An operand with a higher class binds more
        // loosely, so it needs parentheses under the '*'.
        load.text = Mark(std::string("*")) + (f.cls > 131 ? Parenthesised(f) : f.text);
        load.cls = 131;
        load.state = Fragment::LOADED;
        return Push(std::move(load));
      }
      case OP_INDEX: {
        if (available < 2) return Fail();
        const Fragment index = Pop();
        const Fragment array = Pop();
        Fragment f;
        f.state = Fragment::UNLOADED;
        // Brackets follow only an array or a reference the code keeps; a
        // value, or a plain variable's address, was indexed by the keyword
        // itself, and is written so again.
        const bool plainVariable = array.state == Fragment::UNLOADED && !array.plainReference && !array.verbatim;
        if (array.state != Fragment::UNLOADED || plainVariable) {
          f.text = Mark(std::string("index")) + " (" + UseText(array) + ", " + UseText(index) + ")";
          // Keeps UseText and TargetText from putting '&' or '*' in front of the call.
          f.verbatim = true;
          return Push(std::move(f));
        }
        // An element is itself a kept reference: `a[2]` followed by a read prints as `a[2]`, and
        // without the read as `&a[2]` where a value goes.
        f.text = (array.cls != 0 ? Parenthesised(array) : array.text) + Mark(std::string("[")) +
                 UseText(index) + "]";
        return Push(std::move(f));
      }
      case OP_DROP: {
        if (available < 1) return Fail();
        const Fragment f = Pop();
        // A value computed and thrown away is an expression statement, such as a call whose result
        // nobody uses.
        Statement(out, indent, UseText(f), pos + n);
        return true;
      }
      case OP_RETURN:
        Statement(out, indent, Mark(std::string("return")), pos + n);
        return true;
      case OP_RETURN_VALUE: {
        if (available < 1) return Fail();
        const Fragment f = Pop();
        Statement(out, indent, Mark(std::string("return")) + " (" + UseText(f) + ")", pos + n);
        return true;
      }
      case OP_IF: return If(pos, end, indent, out, available, next);
      case OP_DO: return Loop(pos, end, indent, out, next);
      case OP_REPEAT: return Repeat(pos, end, indent, out, available, next);
      case OP_SWITCH: return Switch(pos, end, indent, out, available, next);
      case OP_PROC: return Procedure(pos, indent, out);
      case OP_RESUME:
        Statement(out, indent,
                  Mark(std::string("resume")) + " (" + Number(code_[pos + 5]) + ", " + Number(code_[pos + 6]) + ")",
                  pos + n);
        return true;
      case OP_DEFVAR: return Declarations(pos, n, indent, out, next);
      case OP_INIT:
        return true;  // values of the variables before; printed with them
      case OP_EXIT: case OP_BREAK_REPEAT:
        Statement(out, indent, Mark(std::string("break")), pos + n);
        return true;
      case OP_LOCK:
        Statement(out, indent, Mark(std::string("lock")), pos + n);
        return true;
      case OP_NAMELESS:
        // Passed over without any text, and the operand stack stays as it is.
        return true;
      case OP_END: case OP_ELSE: case OP_ENDIF: case OP_UNTIL: case OP_WHILE: case OP_ENDWHILE:
      case OP_NEXT: case OP_CASE:
        return Fail();  // only inside the structures that own them
      default:
        break;
    }
    std::uint16_t opcode = b;
    // A prefix byte and the byte after it form a wider opcode number; other single bytes look
    // themselves up unless they are integer literals.
    if (b >= OP_PREFIX_1XX) {
      opcode = b == OP_LIBRARY ? static_cast<std::uint16_t>(SCRIPT_LIBRARY_OPCODE_BASE + code_[pos + 1])
                               : PrefixedOpcode(b, code_[pos + 1]);
    } else if (b >= OP_INT8 && b <= OP_BINARY_INT32) {
      return IntegerLiteral(pos, b);
    }
    return Keyword(opcode, pos + n, indent, out, available);
  }

  // The literal opcodes run through three notations (decimal, hexadecimal, binary) of four sizes
  // (1 to 4 bytes). The distance from OP_INT8 divided by 4 gives the notation, and the remainder
  // the size: distance 6 is hexadecimal with three bytes.
  bool IntegerLiteral(int pos, std::uint8_t b) {
    const int size = (b - OP_INT8) % 4;
    std::int64_t v = 0;
    switch (size) {
      case 0: v = static_cast<std::int8_t>(code_[pos + 1]); break;
      case 1: v = I16(pos + 1); break;
      case 2: {
        const std::uint32_t u = U16(pos + 1) | (static_cast<std::uint32_t>(code_[pos + 3]) << 16);
        // Extends the sign of a 24-bit value: 0xFFFFFE is 16777214, less 16777216 gives -2.
        v = (u & 0x800000) != 0 ? static_cast<std::int64_t>(u) - 0x1000000 : u;
        break;
      }
      default: v = ReadI32LE(code_ + pos + 1); break;
    }
    Fragment f;
    f.integer = true;
    f.literalByte = b;
    f.value = v;
    const int notation = (b - OP_INT8) / 4;
    f.text = Mark(notation == 0 ? Number(v) : RadixText(v, notation == 1 ? 16 : 2));
    return Push(std::move(f));
  }

  // Prints an opcode by its keyword row: the statement form of an assignment, an infix or prefix
  // operator, or a call with arguments. An unknown opcode or a free row fails.
  bool Keyword(std::uint16_t opcode, int end, int indent, Lines& out, std::size_t available) {
    const KeywordRecord* k = FindKeywordByOpcode(opcode);
    if (k == nullptr || k->classWord == KEYWORD_CLASS_FREE) return Fail();
    // The high half of the arity byte counts arguments and the low half results, so 0x21 is two
    // arguments and one result.
    const int arguments = k->arity >> 4;
    const int results = k->arity & 0x0F;
    if (available < static_cast<std::size_t>(arguments)) return Fail();
    Fragment f;
    if (k->classWord == KEYWORD_CLASS_INTERNAL && arguments == 2) {
      // The statement form of an assignment: the value first, then the target.
      const Fragment target = Pop();
      const Fragment value = Pop();
      Statement(out, indent, TargetText(target) + Mark(KeywordName(*k)) + UseText(value), end);
      return true;
    }
    if (IsOperator(*k) && arguments == 2) {
      const Fragment right = Pop();
      const Fragment left = Pop();
      f = Binary(*k, left, right);
    } else if (IsOperator(*k) && arguments == 1) {
      const Fragment operand = Pop();
      const std::string name = Mark(KeywordName(*k));
      // A step changes what its operand refers to, so the operand is written as a target and not
      // as a value.
      const bool step = opcode == OP_INCREMENT || opcode == OP_DECREMENT;
      std::string text = step ? TargetText(operand) : UseText(operand);
      if (operand.cls > static_cast<int>(k->classWord)) text = "(" + text + ")";
      // A minus before the literal 5 is written `- 5`, since `-5` would be read as one number.
      f.text = name + (NeedsBlank(KeywordName(*k), text, true) ? " " : "") + text;
      f.cls = k->classWord;
      f.opcode = opcode;
    } else if (IsOperator(*k)) {
      // An operator with neither one nor two arguments has no form that could be written.
      return Fail();
    } else {
      std::vector<Fragment> args(static_cast<std::size_t>(arguments));
      // The last argument lies on top of the stack, so the list is filled from its end.
      for (int i = arguments - 1; i >= 0; --i) args[static_cast<std::size_t>(i)] = Pop();
      f.text = Mark(KeywordName(*k));
      if (arguments > 0) {
        f.text += " (";
        for (int i = 0; i < arguments; ++i) f.text += (i > 0 ? ", " : "") + UseText(args[static_cast<std::size_t>(i)]);
        f.text += ")";
      }
      const int result = k->resultType;
      // Bit 0x40 in the result type makes the result a kept reference: it gets '&' where a value
      // goes, and a read after it takes the sign away. Text results stay plain.
      if (result != OPERAND_ANY && (result & 0x40) != 0 && result != OPERAND_TEXT && result != OPERAND_WRITABLE_TEXT)
        f.state = Fragment::UNLOADED;
    }
    // A keyword without a result ends the statement, as there is nothing to push.
    if (results == 0) {
      Statement(out, indent, f.text, end);
      return true;
    }
    return Push(std::move(f));
  }

  Fragment Binary(const KeywordRecord& k, const Fragment& left, const Fragment& right) {
    const int cls = k.classWord;
    const bool assignment = cls == KEYWORD_CLASS_ASSIGNMENT;
    std::string l = assignment ? TargetText(left) : UseText(left);
    std::string r = UseText(right);
    // A higher class word means looser binding, so an operand with a higher class than this
    // operator needs parentheses.
    if (left.cls > cls) l = "(" + l + ")";
    bool wrap = right.cls > cls;
    // Assignments are left out because they group to the right: `a = b = c` needs no parentheses.
    if (right.cls == cls && !assignment) {
      // Equal classes group to the left: the right operand keeps its
      // parentheses, unless the same associative operator stands on both
      // sides.
      wrap = cls % 2 == 0 || !(right.opcode == k.opcode && IsAssociative(k.opcode));
    }
    if (wrap) r = "(" + r + ")";
    const std::string name = KeywordName(k);
    // Operators of these classes stand between blanks, which also gives BreakLines places to break
    // a long expression.
    const bool spaced = cls >= 0x91 && cls <= 0x95;
    Fragment f;
    if (spaced) {
      f.text = l + " " + Mark(name) + " " + r;
    } else {
      f.text = l + Mark(name) + (NeedsBlank(name, r, false) ? " " : "") + r;
    }
    f.cls = cls;
    f.opcode = k.opcode;
    return f;
  }

  // The short form has a one-byte index and takes the arity from the procedure's header; the full
  // form carries a 16-bit index and its own arity byte. A procedure without a header fails, since
  // its name cannot be printed.
  bool Call(int pos, bool full, Lines& out, int indent, std::size_t available) {
    const int index = full ? U16(pos + 1) : code_[pos + 1];
    const std::uint8_t* header = compiler::ProcedureHeader(index);
    if (header == nullptr) return Fail();
    const std::uint8_t arity = full ? code_[pos + 3] : header[PROC_HEADER_ARITY];
    const int arguments = arity >> 4;
    if (available < static_cast<std::size_t>(arguments)) return Fail();
    std::vector<Fragment> args(static_cast<std::size_t>(arguments));
    for (int i = arguments - 1; i >= 0; --i) args[static_cast<std::size_t>(i)] = Pop();
    const char* name = reinterpret_cast<const char*>(header + PROC_HEADER_NAME);
    Fragment f;
    f.text = Mark(std::string(name, strnlen(name, NAME_LENGTH)));
    if (arguments > 0) {
      f.text += " (";
      for (int i = 0; i < arguments; ++i) f.text += (i > 0 ? ", " : "") + UseText(args[static_cast<std::size_t>(i)]);
      f.text += ")";
    }
    // The low half of the arity counts results; with none, the call is a statement of its own.
    if ((arity & 0x0F) == 0) {
      Statement(out, indent, f.text, pos + Length(pos));
      return true;
    }
    return Push(std::move(f));
  }

  bool Variable(int pos, int n, std::size_t available) {
    // A variable of the section: its index as the compiler writes it, then
    // `var`.
    if (available >= 1 && section_.descriptors >= 0) {
      const Fragment& index = stack_.back();
      // Indexes 0 to 2 come as one-byte literals and larger ones as OP_INT8. An index in any other
      // form is printed through the `var` keyword, so the text keeps the difference.
      const bool compilerIndex = index.integer && ((index.literalByte >= OP_ZERO && index.literalByte <= OP_TWO) ||
                                                   (index.literalByte == OP_INT8 && index.value > 2));
      if (compilerIndex && index.value < section_.count) {
        const int i = static_cast<int>(index.value);
        const std::uint8_t type = VariableType(section_, i);
        // A marker on the index stays with the name.
        const std::string marker = index.text.compare(0, 1, "\x03") == 0 ? "\x03" : "";
        // `index` refers into the stack, so its value and marker are read before this pop.
        stack_.pop_back();
        Fragment f;
        f.text = Mark(marker + VariableName(section_, i));
        f.state = Fragment::UNLOADED;
        f.plainReference = (type & VAR_SCALAR) == 0;
        return Push(std::move(f));
      }
    }
    // Lines written to unused_ never reach the text; it only fills the parameter.
    return Keyword(OP_VARIABLE, pos + n, 0, unused_, available);
  }

  bool ObjectVariable(int pos, int n, std::size_t available) {
    if (available >= 2) {
      const Fragment& object = stack_.back();
      const Fragment& number = stack_[stack_.size() - 2];
      // The number lies under the object. Only an object literal with a 16-bit variable number can
      // take the short form `object.name`.
      if (object.object && number.integer && number.literalByte == OP_INT16 && number.value >= 0) {
        char name[NAME_LENGTH + 1];
        const auto o = static_cast<std::uint32_t>(object.value);
        const int v = static_cast<int>(number.value);
        // The name must lead back to the same variable number, otherwise the printed text would
        // address another variable.
        if (compiler::ObjectVariableName(o, v, name) != nullptr && compiler::FindObjectVariable(o, name) == v) {
          const std::uint8_t type = compiler::ObjectVariableType(o, v);
          Fragment f;
          f.text = Mark(object.text + "." + name);
          f.state = Fragment::UNLOADED;
          f.plainReference = (type & VAR_SCALAR) == 0;
          // Both references point into the stack, so the text had to be built before these pops.
          stack_.pop_back();
          stack_.pop_back();
          return Push(std::move(f));
        }
      }
    }
    return Keyword(OP_OBJECT_VARIABLE, pos + n, 0, unused_, available);
  }

  // The offset counts from the byte after the three-byte head. With `if` at 10 and offset 8 the
  // body starts at 13 and the target is 21: an `else` must then start at 18, or an `endif` lie at
  // 20. The offset of the `else` counts from the target and leads just past the final `endif`.
  bool If(int pos, int end, int indent, Lines& out, std::size_t available, int* next) {
    if (available < 1) return Fail();
    const Fragment condition = Pop();
    const int body = pos + 3;
    const int target = body + I16(pos + 1);
    if (target < body || target > end) return Fail();
    // Built before the bodies are read, so that a pending marker goes to the head and not to the
    // first text inside.
    const std::string head = Mark(std::string("if")) + " (" + UseText(condition) + ")";
    Lines then;
    Lines otherwise;
    bool withElse = false;
    int after = target;
    if (target - 3 >= body && code_[target - 3] == OP_ELSE && Boundary(body, target - 3)) {
      const int last = target + I16(target - 2);
      if (last - 1 < target || last > end || code_[last - 1] != OP_ENDIF || !Boundary(target, last - 1)) return Fail();
      if (!Range(body, target - 3, indent + 2, then, nullptr)) return Fail();
      if (!Range(target, last - 1, indent + 2, otherwise, nullptr)) return Fail();
      withElse = true;
      after = last;
    } else {
      if (target - 1 < body || code_[target - 1] != OP_ENDIF || !Boundary(body, target - 1)) return Fail();
      if (!Range(body, target - 1, indent + 2, then, nullptr)) return Fail();
    }
    // The bodies were collected apart because their number of lines decides on the braces.
    out.push_back(Line{indent, head, -1});
    Body(out, indent, std::move(then));
    if (withElse) {
      out.push_back(Line{indent, "else", -1});
      Body(out, indent, std::move(otherwise));
    }
    *next = after;
    return true;
  }

  // `do` opens a `while` loop (the condition, `while` and its exit, the body,
  // `endwhile` back to the start) or a `do` ... `until` loop (the body, the
  // condition, `until` back to the start).
  bool Loop(int pos, int end, int indent, Lines& out, int* next) {
    const int start = pos + 1;
    // Searches forward for the instruction that closes this loop. Nested loops have their own
    // `while` and `until`, but their jumps lead back to another start and so do not match.
    for (int q = start; q < end;) {
      const int n = Length(q);
      if (n == 0) return Fail();
      if (code_[q] == OP_WHILE) {
        // With `do` at 0 the start is 1. A `while` at 5 with offset 12 leaves to 20, so `endwhile`
        // must lie at 17, and its offset of -19, counted from 20, leads back to 1.
        const int exit = q + 3 + I16(q + 1);
        if (exit - 3 >= q + 3 && exit <= end && code_[exit - 3] == OP_ENDWHILE && exit + I16(exit - 2) == start &&
            Boundary(q + 3, exit - 3)) {
          Lines none;
          Fragment condition;
          // The condition may not print a statement, because the head of a `while` has no place
          // for one.
          if (!Range(start, q, indent, none, &condition) || !none.empty()) return Fail();
          Lines body;
          const std::string head = "while (" + UseText(condition) + ")";
          if (!Range(q + 3, exit - 3, indent + 2, body, nullptr)) return Fail();
          out.push_back(Line{indent, head, -1});
          Body(out, indent, std::move(body));
          *next = exit;
          return true;
        }
      }
      if (code_[q] == OP_UNTIL && q + 3 + I16(q + 1) == start) {
        Lines body;
        Fragment condition;
        // Body and condition are one stretch of code: what leaves nothing becomes the body, and
        // the one value left over is the condition.
        if (!Range(start, q, indent + 2, body, &condition)) return Fail();
        out.push_back(Line{indent, Mark(std::string("do")), -1});
        Body(out, indent, std::move(body));
        Statement(out, indent, "until (" + UseText(condition) + ")", q + 3);
        *next = q + 3;
        return true;
      }
      q += n;
    }
    return Fail();
  }

  bool Repeat(int pos, int end, int indent, Lines& out, std::size_t available, int* next) {
    if (available < 1) return Fail();
    const Fragment count = Pop();
    const int start = pos + 1;
    for (int q = start; q < end;) {
      const int n = Length(q);
      if (n == 0) return Fail();
      // A `next` belongs to this loop only when it jumps to the byte after this `repeat`; that of
      // a nested loop leads to its own start.
      if (code_[q] == OP_NEXT && q + 3 + I16(q + 1) == start) {
        Lines body;
        const std::string head = Mark(std::string("repeat")) + " (" + UseText(count) + ")";
        if (!Range(start, q, indent + 2, body, nullptr)) return Fail();
        out.push_back(Line{indent, head, -1});
        Body(out, indent, std::move(body));
        *next = q + 3;
        return true;
      }
      q += n;
    }
    return Fail();
  }

  // A case's statement on its own line: one line after the value, else a
  // braced block.
  void CaseLine(Lines& out, int indent, const std::string& label, Lines body, int end) {
    if (body.empty()) {
      out.push_back(Line{indent, label + ";", end});
    } else if (body.size() == 1) {
      // The joined line keeps the statement's own end offset, so comments on the statement follow
      // it here.
      out.push_back(Line{indent, label + body[0].text, body[0].codeEnd});
    } else {
      out.push_back(Line{indent, label + "{", -1});
      out.insert(out.end(), body.begin(), body.end());
      out.push_back(Line{indent, "}", -1});
    }
  }

  bool Switch(int pos, int end, int indent, Lines& out, std::size_t available, int* next) {
    if (available < 1) return Fail();
    const Fragment value = Pop();
    // The offset of the `switch` leads past its last case or past the head of its `else`. It is
    // unsigned and so can only point forward.
    const int close = pos + 3 + U16(pos + 1);
    if (close > end) return Fail();
    Statement(out, indent, Mark(std::string("switch")) + " (" + UseText(value) + ")", pos + 3);
    const int inner = indent + 2;
    int c = pos + 3;
    for (;;) {
      if (c + 1 == close && code_[c] == OP_ENDIF) {
        // A switch without cases closes with an explicit `endif`.
        Statement(out, inner, "endif", close);
        *next = close;
        return true;
      }
      // The `else` head fills the three bytes before `close`, and its own offset counts from there
      // to the end of the structure.
      if (c + 3 == close && code_[c] == OP_ELSE) {
        const int last = close + I16(c + 1);
        if (last - 1 < close || last > end || code_[last - 1] != OP_ENDIF || !Boundary(close, last - 1)) return Fail();
        Lines body;
        if (!Range(close, last - 1, inner + 2, body, nullptr)) return Fail();
        out.push_back(Line{inner, "else", -1});
        Body(out, inner, std::move(body));
        *next = last;
        return true;
      }
      if (c + CASE_RECORD_SIZE > close || code_[c] != OP_CASE) return Fail();
      const std::string label = "case " + Number(ReadI32LE(code_ + c + 3)) + ": ";
      // The offset counts from byte 3 of the case record: a case at 20 with offset 10 puts the
      // next one at 33.
      const int following = c + 3 + U16(c + 1);
      int stop = following;
      // The last case has no successor, and its body stops before the `endif` byte that closes the
      // switch.
      if (following == close) {
        stop = close - 1;
        if (stop < c + CASE_RECORD_SIZE || code_[stop] != OP_ENDIF) return Fail();
      } else if (following > close || following <= c ||
                 (code_[following] != OP_CASE && !(code_[following] == OP_ELSE && following + 3 == close))) {
        return Fail();
      }
      // The jump targets were compared by their byte values alone; this makes sure that
      // instructions really start there.
      if (!Boundary(c + CASE_RECORD_SIZE, stop)) return Fail();
      Lines body;
      if (!Range(c + CASE_RECORD_SIZE, stop, inner + 2, body, nullptr)) return Fail();
      CaseLine(out, inner, label, std::move(body), stop);
      if (following == close) {
        *next = close;
        return true;
      }
      c = following;
    }
  }

  bool Procedure(int pos, int indent, Lines& out) {
    // Any indentation means that the header lies inside a control structure, where a procedure
    // cannot begin.
    if (indent != 0) return Fail();
    const char* raw = reinterpret_cast<const char*>(code_ + pos + PROC_HEADER_NAME);
    const std::string name(raw, strnlen(raw, NAME_LENGTH));
    const std::uint8_t arity = code_[pos + PROC_HEADER_ARITY];
    const int arguments = arity >> 4;
    const int results = arity & 0x0F;
    // The short forms declare into the section around them; the full form
    // opens one, so it is written when its own variables follow the header.
    const bool section = arguments > 0 || (pos + PROC_HEADER_SIZE < length_ && code_[pos + PROC_HEADER_SIZE] == OP_DEFVAR);
    std::string text = Mark(std::string("proc")) + " (" + name;
    if (section) {
      // Results come before arguments: arity 0x21 for a procedure `p` gives `proc (p, 1, 2)`.
      text += ", " + Number(results) + ", " + Number(arguments);
    } else if (results != 0) {
      text += ", " + Number(results);
    }
    Statement(out, indent, text + ")", pos + PROC_HEADER_SIZE);
    return true;
  }

  // Prints one stored element by its type, low three bits first and bit 0x08 for unsigned. An
  // object number is read as signed in either case, and a float that has no literal becomes 0.
  std::string ValueText(std::uint8_t type, const std::uint8_t* p) const {
    const bool isUnsigned = (type & 0x08) != 0;
    switch (type & 7) {
      case ELEMENT_CHAR: return isUnsigned ? Number(p[0]) : Number(static_cast<std::int8_t>(p[0]));
      case ELEMENT_SHORT: return isUnsigned ? Number(ReadU16LE(p)) : Number(ReadI16LE(p));
      case ELEMENT_ANGLE: {
        const double units = isUnsigned ? ReadU16LE(p) : ReadI16LE(p);
        // A full circle is 65536 units, so 16384 prints as 90.0000.
        return RealText(units * 360.0 / 65536.0, std::chars_format::fixed, 4);
      }
      case ELEMENT_FIXED: return FixedText(ReadI32LE(p));
      case ELEMENT_FLOAT: {
        std::string text;
        return FloatText(ReadU32LE(p), &text) ? text : "0";
      }
      case ELEMENT_OBJNUM: return Number(ReadI16LE(p));
      default: return isUnsigned ? Number(ReadU32LE(p)) : Number(ReadI32LE(p));
    }
  }

  // A DefvarBlock (and the InitBlock after it): one declaration statement for
  // each run of variables of the same type.
  bool Declarations(int pos, int n, int indent, Lines& out, int* next) {
    const int count = code_[pos + 1];
    const int descriptors = pos + 4;
    if (descriptors + VAR_DESCRIPTOR_SIZE * count > pos + n) return Fail();
    // The section's numbers start where the earlier ones ended, and it becomes the section in
    // which Variable looks up names from here on.
    Section section{descriptors, count, total_};
    total_ += count;
    section_ = section;
    int end = pos + n;
    // The initial values, by variable.
    std::vector<int> values(static_cast<std::size_t>(count), -1);
    std::vector<int> elements(static_cast<std::size_t>(count), 1);
    for (int i = 0; i < count; ++i) {
      const std::uint8_t type = VariableType(section, i);
      if ((type & 7) == ELEMENT_WORD) return Fail();
      if ((type & VAR_SCALAR) == 0) {
        // An array's storage begins with its element count, and the descriptor's offset counts
        // from the descriptors.
        const int at = descriptors + ReadU16LE(code_ + descriptors + VAR_DESCRIPTOR_SIZE * i + 1);
        if (at < descriptors || at + 2 > pos + n) return Fail();
        elements[static_cast<std::size_t>(i)] = U16(at);
      }
    }
    // Initial values are taken only from an InitBlock that follows directly.
    if (end < length_ && code_[end] == OP_INIT) {
      const int init = end;
      const int size = Length(init);
      if (size < 5) return Fail();
      int at = init + 5;
      for (int e = 0; e < code_[init + 4]; ++e) {
        if (at >= init + size) return Fail();
        const int index = code_[at];
        if (index >= count) return Fail();
        // An entry is one index byte and the whole variable: three shorts take 6 bytes, so the
        // next entry starts 7 bytes later.
        const int bytes = ScriptElementSize(VariableType(section, index)) * elements[static_cast<std::size_t>(index)];
        if (at + 1 + bytes > init + size) return Fail();
        values[static_cast<std::size_t>(index)] = at + 1;
        at += 1 + bytes;
      }
      end = init + size;
    }
    for (int i = 0; i < count;) {
      const std::uint8_t type = VariableType(section, i);
      std::string text = kTypeWords[(type & 0x08) != 0 ? 1 : 0][type & 7];
      int j = i;
      // The two top bits are left out of the comparison, so a variable marked with '*' can share a
      // statement with a plain one of the same type.
      for (; j < count && (VariableType(section, j) & 0x3F) == (type & 0x3F); ++j) {
        const std::uint8_t t = VariableType(section, j);
        if (j > i) text += ", ";
        if ((t & 0x80) != 0) text += "*";
        text += VariableName(section, j);
        const bool array = (t & VAR_SCALAR) == 0;
        if (array) text += "[" + Number(elements[static_cast<std::size_t>(j)]) + "]";
        const int value = values[static_cast<std::size_t>(j)];
        if (value >= 0) {
          const int size = ScriptElementSize(t);
          if (array) {
            text += " = {";
            for (int e = 0; e < elements[static_cast<std::size_t>(j)]; ++e)
              text += (e > 0 ? ", " : "") + ValueText(t, code_ + value + size * e);
            text += "}";
          } else {
            text += " = " + ValueText(t, code_ + value);
          }
        }
      }
      // All statements of one block get the same end offset, so a comment stored for it follows
      // the last of them.
      Statement(out, indent, Mark(text), end);
      i = j;
    }
    *next = end;
    return true;
  }

  // ---- The text ------------------------------------------------------------------

  struct Comment {
    int offset;
    std::string text;
  };

  // After a four-byte head each entry is a 16-bit code offset and a text with its NUL, up to an
  // end mark or the end of the record. A record of another kind gives an empty list.
  std::vector<Comment> ReadComments() const {
    std::vector<Comment> list;
    if (comments_ == nullptr || commentsRoom_ < 6 || ReadU16LE(comments_) != COMMENT_RECORD_KIND) return list;
    const std::size_t length = std::min<std::size_t>(ReadU16LE(comments_ + 2), commentsRoom_);
    std::size_t at = 4;
    while (at + 2 <= length) {
      const int offset = ReadU16LE(comments_ + at);
      if (offset == COMMENT_RECORD_END) break;
      const char* text = reinterpret_cast<const char*>(comments_ + at + 2);
      // The length is bounded, so a last text without a NUL stops at the end of the record.
      const std::size_t n = strnlen(text, length - at - 2);
      list.push_back(Comment{offset, std::string(text, n)});
      at += 2 + n + 1;
    }
    return list;
  }

  static std::string CommentText(const std::string& stored) {
    const std::size_t first = stored.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && stored.compare(first, 2, "/*") == 0) return stored;
    return " /*" + stored + "*/\r";
  }

  void Assemble(const Lines& lines, std::string* text, std::vector<std::uint8_t>* kinds) const {
    // `kinds` gets one byte for each byte of text, 1 for comments. The two must stay the same
    // length, because BreakLines reads both with one index.
    const auto append = [&](const std::string& s, std::uint8_t kind) {
      text->append(s);
      kinds->insert(kinds->end(), s.size(), kind);
    };
    // Each comment goes after the last statement that ends at or before its
    // offset; those before every statement's end open the text.
    std::vector<int> ends;
    // The search below needs these offsets in rising order, which they have because statements are
    // added in the order of the code.
    for (const Line& line : lines)
      if (line.codeEnd >= 0) ends.push_back(line.codeEnd);
    std::vector<std::vector<std::string>> attached(ends.size());
    std::vector<std::string> opening;
    for (const Comment& c : ReadComments()) {
      // With ends 5, 9 and 14 a comment at offset 10 finds 14 and is attached to the statement
      // before it, the one that ends at 9.
      const auto it = std::upper_bound(ends.begin(), ends.end(), c.offset);
      if (it == ends.begin()) {
        opening.push_back(c.text);
      } else {
        attached[static_cast<std::size_t>(it - ends.begin()) - 1].push_back(c.text);
      }
    }
    if (!opening.empty()) {
      for (const std::string& c : opening) append(CommentText(c), 1);
      append("\r", 0);
    }
    // Counts the lines that have an end offset, in the same order in which `ends` was filled.
    std::size_t statement = 0;
    for (const Line& line : lines) {
      append(std::string(static_cast<std::size_t>(std::max(line.indent, 0)), ' '), 0);
      append(line.text, 0);
      if (line.codeEnd >= 0) {
        for (const std::string& c : attached[statement]) append(CommentText(c), 1);
        ++statement;
      }
      append("\r", 0);
    }
  }

  // The code, comments and names are borrowed, so their buffers must outlive this object.
  const std::uint8_t* code_;
  int length_;
  const std::uint8_t* comments_;
  std::size_t commentsRoom_;
  const std::uint8_t* names_;
  std::size_t namesRoom_;
  // Code offset of the running instruction, -1 when it lies elsewhere or has been reached.
  int markAt_ = -1;
  // Set when Range reaches markAt_ and cleared by the next call of Mark.
  bool pendingMark_ = false;
  bool numbersOnly_ = false;
  int nesting_ = 0;
  // Variables declared so far, which is the base of the next section.
  int total_ = 0;
  Section section_;
  std::vector<Fragment> stack_;
  Lines unused_;
};

// Copies the assembled text into `out`, turning the marker into 0x0F and
// breaking lines longer than 64 columns at their last blank outside strings
// and comments, or between two characters of a string (closing it before the
// line end and opening it again after the indentation).
std::string BreakLines(const std::string& text, const std::vector<std::uint8_t>& kinds) {
  std::string out;
  std::size_t lineStart = 0;
  int indent = 0;
  // String state carries over from one character to the next, since a blank inside a string is
  // text and breaking there needs extra quotes.
  bool inString = false;
  bool stringHasText = false;
  // Position in `out` of the latest place to break the current line, -1 for none.
  long breakAt = -1;
  bool breakInString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    const bool comment = kinds[i] == 1;
    if (c == '\x03') c = '\x0F';
    if (c == '\r' || (comment && c == '\n')) {
      out += c;
      lineStart = out.size();
      indent = 0;
      // Counts the blanks that open the next line; a continuation is indented by this much and
      // CONTINUATION_INDENT more.
      while (!comment && i + 1 + static_cast<std::size_t>(indent) < text.size() &&
             text[i + 1 + static_cast<std::size_t>(indent)] == ' ')
        ++indent;
      breakAt = -1;
      continue;
    }
    if (!comment) {
      if (inString) {
        if (c == '"') {
          inString = false;
          out += c;
        } else {
          // No break right after the opening quote, as it would leave an empty string at the end
          // of the line.
          if (stringHasText) {
            breakAt = static_cast<long>(out.size());
            breakInString = true;
          }
          out += c;
          stringHasText = true;
          if (c == '\\' && i + 1 < text.size()) {
            // An escape is copied in one go, three characters after the backslash for \x1B and one
            // for \n, so no break can fall inside it.
            const std::size_t whole = text[i + 1] == 'x' ? 3 : 1;
            out.append(text, i + 1, whole);
            i += whole;
          }
        }
      } else if (c == '"') {
        inString = true;
        stringHasText = false;
        out += c;
      } else {
        // Blanks of the indentation are no place to break, because the first piece would be an
        // empty line.
        if (c == ' ' && out.size() - lineStart > static_cast<std::size_t>(indent)) {
          breakAt = static_cast<long>(out.size());
          breakInString = false;
        }
        out += c;
      }
    } else {
      out += c;
    }
    // A line without any place to break, such as one that is a single long comment, stays long.
    if (out.size() - lineStart > static_cast<std::size_t>(LINE_WIDTH) && breakAt >= 0) {
      const std::string lead(static_cast<std::size_t>(indent + CONTINUATION_INDENT), ' ');
      const auto at = static_cast<std::size_t>(breakAt);
      if (breakInString) {
        // The new line starts two characters on, after the added quote and the line end.
        out.insert(at, "\"\r" + lead + "\"");
        lineStart = at + 2;
      } else {
        // The blank itself becomes the line end, so no character is lost from the code and none is
        // left trailing.
        out[at] = '\r';
        out.insert(at + 1, lead);
        lineStart = at + 1;
      }
      // Earlier places now lie on the finished line and must not be used again.
      breakAt = -1;
    }
  }
  return out;
}

// The message is cut to the buffer and terminated; a null or empty buffer is left untouched.
void WriteFailure(char* text, std::size_t size) {
  if (text == nullptr || size == 0) return;
  const char* message = SystemMessage(MESSAGE_UNPRINTABLE_INSTRUCTION);
  const std::size_t n = std::min(std::strlen(message), size - 1);
  std::memcpy(text, message, n);
  text[n] = '\0';
}

}  // namespace

// Finds the closing `end`, prints the code through a Regenerator, breaks the lines and copies the
// text out. Once the buffer is known to exist, each failure leaves a terminated message in it and
// gives -1; success gives 0.
std::int16_t RegenerateScriptSourceInto(const std::uint8_t* code, std::size_t codeRoom, char* text,
                                        std::size_t textSize, const std::uint8_t* comments,
                                        const std::uint8_t* names) {
  if (text == nullptr || textSize == 0) return -1;
  // The code ends with the first `end` byte that starts an instruction.
  int length = 0;
  const int room = static_cast<int>(std::min<std::size_t>(codeRoom, compiler::CODE_LIMIT));
  if (code == nullptr) {
    WriteFailure(text, textSize);
    return -1;
  }
  for (int pos = 0;;) {
    if (pos >= room) {
      WriteFailure(text, textSize);
      return -1;
    }
    if (code[pos] == OP_END) {
      length = pos + 1;
      break;
    }
    // The instruction's head must lie in the room before its length is read.
    const int n = pos + HeadSize(code[pos]) <= room ? GetInstructionLength(code + pos) : 0;
    // A length of zero or less would keep the walk from moving on.
    if (n <= 0) {
      WriteFailure(text, textSize);
      return -1;
    }
    pos += n;
  }
  // The room of comments and names is found from where they lie in the arena, capped at the most
  // their 16-bit length words can state.
  Regenerator regenerator(code, length, comments, compiler::ArenaRoomAt(comments, 0xFFFF), names,
                          compiler::ArenaRoomAt(names, 0xFFFF));
  std::string assembled;
  std::vector<std::uint8_t> kinds;
  if (!regenerator.Run(&assembled, &kinds)) {
    WriteFailure(text, textSize);
    return -1;
  }
  const std::string out = BreakLines(assembled, kinds);
  // One byte more for the NUL. A text that does not fit is replaced by the message, not cut, so
  // the caller never gets part of a script.
  if (out.size() + 1 > textSize) {
    WriteFailure(text, textSize);
    return -1;
  }
  std::memcpy(text, out.data(), out.size());
  text[out.size()] = '\0';
  return 0;
}

// `textLimit` is one past the end of the buffer. An empty or missing buffer gives -1 without a
// message, and the room of the code comes from its place in the arena.
std::int16_t RegenerateScriptSource(const std::uint8_t* code, char* text, char* textLimit,
                                    const std::uint8_t* comments, const std::uint8_t* names) {
  if (text == nullptr || textLimit == nullptr || textLimit <= text) return -1;
  return RegenerateScriptSourceInto(code, compiler::ArenaRoomAt(code, compiler::CODE_LIMIT), text,
                                    static_cast<std::size_t>(textLimit - text), comments, names);
}
