// Colour built-ins (current and initial facet colours, the animated-colour
// table) and animation built-ins (references to the fields of one animation).
#include "script/tests/attribute_world.h"

namespace {

// Drives the colour and animation opcodes on object 1 and checks both the references they push and
// the record bytes they change. Colour and animation numbers count from 1, and object 2 supplies
// the case without records. The colour tests rewrite the current colours as five letters before
// each range operation and read them back afterwards, while the initial colours stay at their
// set-up values as the source for restoring. The animation tests check field addresses first and
// then store through such references.
constexpr std::uint16_t NCOLS = 0x120, COLOUR = 0x121, SETCOL = 0x122, SETCOLS = 0x123, ROTCOLS = 0x124,
                        RESCOLS = 0x125, NICOLS = 0x128, ICOLOUR = 0x129, ANICOL = 0x12C;

class ColourBuiltins : public AttributeBuiltins {
 protected:
  // Colour 10 reads as A, so the set-up values 10 to 14 give ABCDE. The colours start after the
  // 4-byte record header.
  std::string Colours() {
    const std::uint8_t* r = W().record(1, SLOT_COLOURS);
    std::string s;
    for (int i = 0; i < 5; ++i) s += static_cast<char>('A' + r[4 + i] - 10);
    return s;
  }
  // Needs at least five letters. It writes the current record directly, leaving the initial
  // colours as they were.
  void SetColours(const char* letters) {
    std::uint8_t* r = W().record(1, SLOT_COLOURS);
    for (int i = 0; i < 5; ++i) r[4 + i] = static_cast<std::uint8_t>(letters[i] - 'A' + 10);
  }
  std::int16_t RunCall(std::uint16_t opcode, std::initializer_list<Arg> args) { return Run(CallWith(opcode, args)); }
};

TEST_F(ColourBuiltins, CountsAndReferences) {
  EXPECT_EQ(Result(NCOLS, {Obj(1)}), Entry(0, 5));
  EXPECT_EQ(Result(NICOLS, {Obj(1)}), Entry(0, 5));
  EXPECT_EQ(Result(NCOLS, {Obj(2)}), Entry(0, 0));
  auto [type, address] = Result(COLOUR, {Num(2), Obj(1)});
  EXPECT_EQ(type, 0x68);
  // Colour 2 is the second byte after the header, 4 + 1 = 5.
  EXPECT_EQ(Target(address), W().record(1, SLOT_COLOURS) + 5);
  auto [itype, iaddress] = Result(ICOLOUR, {Num(5), Obj(1)});
  EXPECT_EQ(itype, 0x48);
  EXPECT_EQ(Target(iaddress), W().record(1, SLOT_INITIAL_COLOURS) + 8);
  EXPECT_EQ(Result(COLOUR, {Num(0), Obj(1)}), Entry(0x68, 0));
  EXPECT_EQ(Result(COLOUR, {Num(6), Obj(1)}), Entry(0x68, 0));
  EXPECT_EQ(Result(ICOLOUR, {Num(1), Obj(2)}), Entry(0x48, 0));
}

TEST_F(ColourBuiltins, SetcolAndItsErrors) {
  EXPECT_EQ(RunCall(SETCOL, {Num(0x117), Num(3), Obj(1)}), SCRIPT_STOPPED);
  EXPECT_EQ(W().record(1, SLOT_COLOURS)[6], 0x17);  // the low byte
  // A number outside 1 to 5 stops the run here, whereas COLOUR answers it with a null reference.
  EXPECT_EQ(RunCall(SETCOL, {Num(5), Num(0), Obj(1)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(RunCall(SETCOL, {Num(5), Num(6), Obj(1)}), SCRIPT_NOT_ADDRESS);
  // Without colours the arguments are dropped and must be integers.
  EXPECT_EQ(RunCall(SETCOL, {Num(5), Num(1), Obj(2)}), SCRIPT_STOPPED);
  // An empty stack shows that all three arguments were taken and no result was pushed.
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  Asm fixedArgument;
  fixedArgument.Fixed(1.0).Int(1).Object(2);
  Call(fixedArgument, SETCOL).Op(OP_END);
  EXPECT_EQ(Run(fixedArgument), SCRIPT_TYPE_MISMATCH);
}

TEST_F(ColourBuiltins, RangesFillRotateAndRestore) {
  // SETCOLS takes value, first, last; ROTCOLS amount, first, last; RESCOLS first, last; the object
  // comes after them. Filling and restoring accept the bounds in either order. A positive amount
  // rotates left and is reduced by the range's length: 7 over five colours acts as 2, and so does
  // 0x7FFFFFFF. With first 4 above last 2, rotating changes only colour 2, which takes colour 4's
  // D.
  struct Case {
    std::uint16_t opcode;
    std::initializer_list<Arg> args;
    const char* before;
    const char* after;
    std::int16_t status;
  } cases[] = {
      {SETCOLS, {Num(10), Num(5), Num(2), Obj(1)}, "EBCDE", "EAAAA", SCRIPT_STOPPED},  // 10 is "A"
      {SETCOLS, {Num(11), Num(4), Num(99), Obj(1)}, "ABCDE", "ABCBB", SCRIPT_STOPPED},  // beyond: to the last
      {SETCOLS, {Num(11), Num(0), Num(3), Obj(1)}, "ABCDE", "ABCDE", SCRIPT_NOT_ADDRESS},
      {ROTCOLS, {Num(1), Num(1), Num(3), Obj(1)}, "ABCDE", "BCADE", SCRIPT_STOPPED},
      {ROTCOLS, {Num(-1), Num(1), Num(3), Obj(1)}, "ABCDE", "CABDE", SCRIPT_STOPPED},
      {ROTCOLS, {Num(7), Num(1), Num(5), Obj(1)}, "ABCDE", "CDEAB", SCRIPT_STOPPED},
      {ROTCOLS, {Num(0x7FFFFFFF), Num(1), Num(5), Obj(1)}, "ABCDE", "CDEAB", SCRIPT_STOPPED},
      {ROTCOLS, {Num(1), Num(4), Num(2), Obj(1)}, "ABCDE", "ADCDE", SCRIPT_STOPPED},  // first above last
      {RESCOLS, {Num(4), Num(2), Obj(1)}, "EEEEE", "EBCDE", SCRIPT_STOPPED},
      {RESCOLS, {Num(1), Num(1), Obj(2)}, "EEEEE", "EEEEE", SCRIPT_STOPPED},
  };
  for (const Case& c : cases) {
    // Each case changes the same record, so the starting colours are set anew. The colours are
    // compared after a refused call too, which must leave them unchanged.
    SetColours(c.before);
    EXPECT_EQ(RunCall(c.opcode, c.args), c.status) << c.before << " -> " << c.after;
    EXPECT_EQ(Colours(), c.after);
  }
}

TEST_F(ColourBuiltins, AnimatedColourAddressesTheRows) {
  auto [type, address] = Result(ANICOL, {Obj(1), Num(2), Num(3)});
  EXPECT_EQ(type, 0x68);
  // The frame comes before the colour: 8 bytes of header and counts, 4 for the first frame's row
  // and 2 for the third colour give offset 14.
  EXPECT_EQ(Target(address), W().record(1, SLOT_ANIMATED_COLOURS) + 8 + 4 + 2);
  EXPECT_EQ(*Target(address), 7);
  EXPECT_EQ(Result(ANICOL, {Obj(1), Num(3), Num(1)}), Entry(0x68, 0));
  // Colour 5 of frame 1 would land on the first colour of frame 2, so the colour must be checked
  // against the row's width and not just the table's end.
  EXPECT_EQ(Result(ANICOL, {Obj(1), Num(1), Num(5)}), Entry(0x68, 0));
  EXPECT_EQ(Result(ANICOL, {Obj(2), Num(1), Num(1)}), Entry(0x68, 0));
}

TEST_F(ColourBuiltins, AColourChangedThroughItsReferenceIsWhatTheRendererReads) {
  Asm code;
  code.Int(2).Object(1);
  Call(code, COLOUR).Int(200).Op(0x42).Op(OP_DROP).Op(OP_END);  // colour(2, #1) = 200
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(W().record(1, SLOT_COLOURS)[5], 200);
}

// Shares the attribute world and adds nothing; the separate name groups the animation tests.
class AnimationBuiltins : public AttributeBuiltins {};

TEST_F(AnimationBuiltins, FieldReferencesOfTheSecondAnimation) {
  // Some fields overlap: ccel at 3 is the high byte of the 16-bit cframe at 2, and vframe at 7
  // that of anivel at 6.
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint16_t type;
    std::size_t field;
  } cases[] = {
      {"animode", 0x150, 0x60, 10}, {"ianimode", 0x151, 0x40, 11}, {"cframe", 0x152, 0x69, 2},
      {"fcel", 0x153, 0x48, 0},     {"lcel", 0x154, 0x48, 1},      {"phase", 0x155, 0x49, 4},
      {"anivel", 0x156, 0x61, 6},   {"ianivel", 0x157, 0x41, 8},   {"(0x158)", 0x158, 0x68, 12},
      {"(0x159)", 0x159, 0x48, 13}, {"ccel", 0x15A, 0x68, 3},      {"vframe", 0x15B, 0x60, 7},
      {"ivframe", 0x15C, 0x40, 9},  {"phasef", 0x15D, 0x48, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [type, address] = Result(c.opcode, {Obj(1), Num(2)});
    EXPECT_EQ(type, c.type);
    // Entries are 14 bytes, so the second starts at 6 + 14 = 20.
    EXPECT_EQ(Target(address), W().record(1, SLOT_ANIMATION) + 6 + 14 + c.field);
    EXPECT_EQ(Result(c.opcode, {Obj(1), Num(3)}), Entry(c.type, 0));
    EXPECT_EQ(Result(c.opcode, {Obj(1), Num(0)}), Entry(c.type, 0));
    EXPECT_EQ(Result(c.opcode, {Obj(2), Num(1)}), Entry(c.type, 0));
  }
}

TEST_F(AnimationBuiltins, WholeCelPartsKeepTheirFractions) {
  std::uint8_t* entry = W().record(1, SLOT_ANIMATION) + 6;
  // The high byte holds whole cels and the low byte 256ths: 0x80 is 128/256, hence 3.5.
  WriteU16LE(entry + 2, 0x0380);  // position 3.5
  WriteU16LE(entry + 6, 0x0140);  // velocity 1.25
  Asm code;
  code.Object(1).Int(1);
  Call(code, 0x15A).Int(5).Op(0x42).Op(OP_DROP);  // ccel(#1, 1) = 5
  code.Object(1).Int(1);
  Call(code, 0x15B).Int(2).Op(0x42).Op(OP_DROP);  // vframe(#1, 1) = 2
  code.Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  // Only the high byte was replaced, so the position is now 5.5, and below the velocity is 2.25.
  EXPECT_EQ(ReadU16LE(entry + 2), 0x0580);
  EXPECT_EQ(ReadU16LE(entry + 6), 0x0240);
  // A read-only field refuses the store; the null reference stores nothing.
  Asm readOnly;
  readOnly.Object(1).Int(1);
  Call(readOnly, 0x153).Int(5).Op(0x42).Op(OP_END);
  EXPECT_EQ(Run(readOnly), SCRIPT_READ_ONLY);
  // The copy spans both entries, so a stray store into either one would show.
  const std::vector<std::uint8_t> before(entry, entry + 2 * 14);
  Asm missing;
  missing.Object(1).Int(3);
  Call(missing, 0x15A).Int(5).Op(0x42).Op(OP_DROP).Op(OP_END);
  EXPECT_EQ(Run(missing), SCRIPT_STOPPED);
  EXPECT_EQ(std::vector<std::uint8_t>(entry, entry + 2 * 14), before);
}

}  // namespace
