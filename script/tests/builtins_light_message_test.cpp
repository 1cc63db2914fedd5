// Light source built-ins, object messages, key tables and procedure
// arguments.
#include "engine/engine_settings.h"
#include "engine/input_poll.h"
#include "render/lighting.h"
#include "script/script_messages.h"
#include "script/tests/attribute_world.h"

namespace {

// Object 1 carries the light record under test, and object 2 serves as the object without one. The
// helpers go through byte code, so operand order and types are exercised along with the built-ins.
class LightBuiltins : public AttributeBuiltins {
 protected:
  std::uint8_t* Light() { return W().record(1, SLOT_LIGHT); }
  // Pushes the object, the model and three writable long references, then returns what the
  // built-in stored through them. The cells start at 0, so a model that stores nothing reads back
  // as three zeros.
  std::vector<std::int32_t> GetColour(std::int32_t model) {
    auto* v = reinterpret_cast<std::int32_t*>(Place(std::vector<std::uint8_t>(12, 0)));
    Asm code;
    code.Object(1).Int(model);
    // Operation 0x7F joins the address and the type number below it on the stack into one
    // reference. Type 0x63 is a writable long.
    for (int k = 0; k < 3; ++k) code.Int(static_cast<std::int32_t>(Address32(&v[k]))).Int(0x63).Op(0x7F);
    Call(code, 0x254).Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED);
    return {v[0], v[1], v[2]};
  }
  void SetColour(std::int32_t model, std::int32_t a, std::int32_t b, std::int32_t c) {
    EXPECT_EQ(Run(CallWith(0x255, {Obj(1), Num(model), Num(a), Num(b), Num(c)})), SCRIPT_STOPPED);
  }
  // Bytes 58 to 60 hold the current colour and 61 to 63 the initial one. Widening them to integers
  // lets them be compared with the values that scripts pass.
  std::vector<std::int32_t> Colour() { return {Light()[58], Light()[59], Light()[60]}; }
};

// In these types 0x20 marks a writable reference: 0x69 and 0x49 differ in nothing else. A case
// checks the type as well as the address, because a field handed out with the wrong type could be
// written by a script.
TEST_F(LightBuiltins, FieldReferences) {
  struct Case {
    std::uint16_t opcode, type;
    std::size_t field;
  } cases[] = {{0x23E, 0x69, 64}, {0x23F, 0x49, 66}, {0x240, 0x63, 4},  {0x241, 0x43, 8},  {0x244, 0x69, 50},
               {0x245, 0x49, 52}, {0x246, 0x69, 54}, {0x247, 0x49, 56}, {0x248, 0x63, 14}, {0x24A, 0x63, 22},
               {0x24B, 0x43, 26}, {0x24D, 0x43, 34}, {0x24E, 0x62, 38}, {0x250, 0x62, 42}, {0x251, 0x42, 44},
               {0x253, 0x42, 48}, {0x259, 0x69, 12}};
  for (const Case& c : cases) {
    const auto [type, address] = Result(c.opcode, {Obj(1)});
    EXPECT_EQ(type, c.type) << c.opcode;
    EXPECT_EQ(Target(address), Light() + c.field) << c.opcode;
    // Without a light record the reference is null but keeps its type.
    EXPECT_EQ(Result(c.opcode, {Obj(2)}), Entry(c.type, 0)) << c.opcode;
  }
  EXPECT_EQ(Result(0x242, {}), Entry(0x68, Address32(&AmbientLevel)));
  EXPECT_EQ(Result(0x243, {}), Entry(0x48, Address32(&InitialAmbientLevel)));
}

TEST_F(LightBuiltins, SwitchingAndItsTests) {
  // Bit 0x8000 is the on switch. The neighbouring bit 0x4000 is set beforehand to show that
  // switching on and off leaves it alone.
  WriteU16LE(Light() + 12, 0x4000);
  EXPECT_EQ(Result(0x25B, {Obj(1)}), Entry(0, 0));
  EXPECT_EQ(Result(0x25C, {Obj(1)}), Entry(0, 0xFFFFFFFFu));
  EXPECT_EQ(Run(CallWith(0x256, {Obj(1)})), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU16LE(Light() + 12), 0xC000);
  EXPECT_EQ(Result(0x25B, {Obj(1)}), Entry(0, 0xFFFFFFFFu));
  EXPECT_EQ(Run(CallWith(0x257, {Obj(1)})), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU16LE(Light() + 12), 0x4000);
  EXPECT_EQ(Result(0x25B, {Obj(2)}), Entry(0, 0));
  // Switching on an object that has no light ends normally and is not a script error.
  EXPECT_EQ(Run(CallWith(0x256, {Obj(2)})), SCRIPT_STOPPED);
}

// Model 0 stores the three components as given. Model 1 takes complements, so 1, 2, 3 reads as
// 254, 253, 252. Model 2 is hue, saturation and brightness, with about 43 hue steps for a sixth of
// the circle: 43 is yellow and 86 green.
TEST_F(LightBuiltins, ColourInThreeModels) {
  SetColour(0, 1, 2, 3);
  EXPECT_EQ(Colour(), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(GetColour(0), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(GetColour(1), (std::vector<std::int32_t>{254, 253, 252}));
  SetColour(1, 0, 255, 255);
  EXPECT_EQ(Colour(), (std::vector<std::int32_t>{255, 0, 0}));
  EXPECT_EQ(GetColour(2), (std::vector<std::int32_t>{0, 255, 255}));
  SetColour(2, 43, 255, 255);
  EXPECT_EQ(Colour(), (std::vector<std::int32_t>{255, 255, 0}));
  SetColour(2, 86, 255, 255);
  EXPECT_EQ(Colour(), (std::vector<std::int32_t>{0, 255, 0}));
  // With a saturation of 0 the hue of 10 has no effect and the brightness fills all three
  // components.
  SetColour(2, 10, 0, 77);
  EXPECT_EQ(Colour(), (std::vector<std::int32_t>{77, 77, 77}));
  SetColour(0, 255, 0, 128);
  EXPECT_EQ(GetColour(2)[0], -21);  // the hue is not wrapped
  // An unknown model leaves the stored colour as it was, here 255, 0, 128.
  SetColour(9, 1, 1, 1);
  EXPECT_EQ(Colour(), (std::vector<std::int32_t>{255, 0, 128}));
  EXPECT_EQ(GetColour(9), (std::vector<std::int32_t>{0, 0, 0}));
  // Restoring takes the initial colour.
  const std::vector<std::int32_t> initial = {Light()[61], Light()[62], Light()[63]};
  EXPECT_EQ(Run(CallWith(0x25A, {Obj(1)})), SCRIPT_STOPPED);
  EXPECT_EQ(Colour(), initial);
}

// The middle reference is read-only, type 0x43. That one operand fails the whole call, and the
// first cell keeps its 0 although its own reference is writable.
TEST_F(LightBuiltins, GetlscolNeedsWritableReferences) {
  auto* v = reinterpret_cast<std::int32_t*>(Place(std::vector<std::uint8_t>(12, 0)));
  Asm code;
  code.Object(1).Int(0);
  for (int k = 0; k < 3; ++k)
    code.Int(static_cast<std::int32_t>(Address32(&v[k]))).Int(k == 1 ? 0x43 : 0x63).Op(0x7F);
  Call(code, 0x254).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_TYPE_MISMATCH);
  EXPECT_EQ(v[0], 0);
}

// The message queue is global, so it is emptied before each test, after the base fixture has built
// the world.
class MessageBuiltins : public AttributeBuiltins {
 protected:
  void SetUp() override {
    AttributeBuiltins::SetUp();
    ResetScriptMessages();
  }
  std::int32_t Send(std::uint16_t from, std::int32_t value, std::uint16_t to) {
    // The sender is not an operand: the built-in takes it from the current object. The change
    // outlives the call, so a test that goes on as another object has to set it again.
    ScriptMachine.currentObject = from;
    return static_cast<std::int32_t>(Result(0x230, {Num(value), Obj(to)}).second);
  }
  // Runs waitmsg for `receiver` with a resume block: the value and sender, or
  // the suspension.
  std::int16_t Wait(std::uint16_t receiver, std::int32_t* value, std::int32_t* sender) {
    auto* v = reinterpret_cast<std::int32_t*>(Place(std::vector<std::uint8_t>(4, 0)));
    Asm code;
    code.Resume(2, 0).Int(static_cast<std::int32_t>(Address32(v))).Int(0x63).Op(0x7F);
    Call(code, 0x231).Op(OP_END);
    ScriptMachine.currentObject = receiver;
    const std::int16_t status = Run(code);
    // A suspended wait leaves no value, and then *value stays as the caller set it. *sender
    // becomes 0 in that case, which is also the number of a possible sender, object 0.
    if (ScriptMachine.valueDepth == 1) *value = static_cast<std::int32_t>(Top());
    *sender = *v;
    return status;
  }
  // The object's flag 0x80000 stays set while a message for it is queued.
  bool Waiting(std::uint16_t n) { return (W().Flags(n) & 0x80000) != 0; }
};

TEST_F(MessageBuiltins, MessagesArriveInSendingOrderOnePerWait) {
  EXPECT_EQ(Send(2, 11, 1), 0);
  EXPECT_EQ(Send(0, 22, 1), 0);
  EXPECT_TRUE(Waiting(1));
  std::int32_t value = 0, sender = 0;
  EXPECT_EQ(Wait(1, &value, &sender), SCRIPT_STOPPED);
  EXPECT_EQ(value, 11);
  EXPECT_EQ(sender, 2);
  EXPECT_TRUE(Waiting(1));
  EXPECT_EQ(Wait(1, &value, &sender), SCRIPT_STOPPED);
  EXPECT_EQ(value, 22);
  EXPECT_EQ(sender, 0);
  EXPECT_FALSE(Waiting(1));
  // Taking the last message must clear both ends. A tail left behind would make the next message
  // hang on an entry no longer in the queue.
  EXPECT_EQ(ScriptMessageQueueHead, 0u);
  EXPECT_EQ(ScriptMessageQueueTail, 0u);
}

TEST_F(MessageBuiltins, WaitingWithoutAMessageSuspendsOnTheInstruction) {
  std::int32_t value = 0, sender = 0;
  ScriptMachine.currentObject = 1;
  EXPECT_EQ(Wait(1, &value, &sender), SCRIPT_STOPPED);
  // The status is SCRIPT_STOPPED for a finished and for a suspended run, so the first word of the
  // resume block has to tell them apart.
  EXPECT_NE(ReadU32LE(ScriptMachine.resumeBlock), 0u);  // suspended
  // Without a resume block the wait fails as waitf does.
  Asm bare;
  bare.Op(0x4A);
  Call(bare, 0x231).Op(OP_END);
  EXPECT_EQ(Run(bare), SCRIPT_NO_RESUME);
}

TEST_F(MessageBuiltins, ReadyFlushAndAFullPool) {
  ScriptMachine.currentObject = 1;
  EXPECT_EQ(Result(0x232, {}), Entry(0, 0));
  Send(2, 1, 1);
  // With messages to 1, 2 and 1 the flush removes the first and the last entry, so head and tail
  // both have to move to the middle one.
  Send(1, 2, 2);
  Send(2, 3, 1);
  // Send left object 2 as the current object, and both the ready test and the flush work for the
  // current object.
  ScriptMachine.currentObject = 1;
  EXPECT_EQ(Result(0x232, {}), Entry(0, 0xFFFFFFFFu));
  EXPECT_EQ(Run(CallWith(0x233, {})), SCRIPT_STOPPED);
  EXPECT_EQ(Result(0x232, {}), Entry(0, 0));
  // The message to object 2 stayed, alone in the queue.
  const auto* only = static_cast<ScriptMessage*>(PointerFrom32(ScriptMessageQueueHead));
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->receiver, 2);
  EXPECT_EQ(ScriptMessageQueueTail, ScriptMessageQueueHead);
  ResetScriptMessages();
  for (int i = 0; i < SCRIPT_MESSAGE_COUNT; ++i) ASSERT_EQ(Send(1, i, 2), 0);
  // The loop has used up the pool's entries, so one more message is refused with -1.
  EXPECT_EQ(Send(1, 256, 2), -1);
  EXPECT_EQ(Send(1, 1, 500), -1);
  // A missing receiver drops a value that must be an integer.
  Asm fixed;
  fixed.Fixed(1.5).Object(600);
  Call(fixed, 0x230).Op(OP_END);
  EXPECT_EQ(Run(fixed), SCRIPT_TYPE_MISMATCH);
}

TEST_F(MessageBuiltins, ALinkThatLeavesThePoolEndsTheQueue) {
  Send(2, 5, 1);
  // A library wrote a stray link.
  auto* m = static_cast<ScriptMessage*>(PointerFrom32(ScriptMessageQueueHead));
  // 0x1234 lies outside the message pool. The walk has to treat such a link as the end of the
  // queue and not follow it.
  m->next = 0x1234;
  ScriptMachine.currentObject = 1;
  EXPECT_EQ(Run(CallWith(0x233, {})), SCRIPT_STOPPED);
  EXPECT_EQ(ScriptMessageQueueHead, 0u);
}

TEST_F(MessageBuiltins, KeyTableEntriesAndProcedureArguments) {
  const auto [type, address] = Result(0x238, {Num(0x41E)});
  EXPECT_EQ(type, 0x63);
  // Key 0x41E selects entry 0x01E: the 0x400 bit takes no part in the index.
  EXPECT_EQ(PointerFrom32(address), static_cast<void*>(&KeyTable[0x01E]));
  // p2 of a procedure called with (5, 6) is a writable long reference to the
  // stack word of its second argument; storing through it changes p2.
  std::vector<std::uint8_t> body = {OpcodePrefixByte(0x1C2), 0xC2, 0x2A, 0x42, OP_DROP,  // p2 = 2
                                    OpcodePrefixByte(0x1C2), 0xC2, 0x71, OP_RETURN_VALUE};  // return *p2
  SetProcedures({{"twice", 2, 1, body}});
  Asm call;
  // The second argument starts as 6. The body stores 2 through p2 and then fetches p2 again, so a
  // result of 2 shows that both references reach the same word. The arguments 5 and 6 are gone
  // afterwards.
  call.Int(5).Int(6).Op(0x0B).Op(0).Op(OP_END);
  EXPECT_EQ(Run(call), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 2}}));
  // Outside a procedure with that many arguments: the null reference.
  EXPECT_EQ(Result(0x1C7, {}), Entry(0x63, 0));
}

}  // namespace
