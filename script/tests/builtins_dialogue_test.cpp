// Firing from a fire list, the fire list's points, object texts, the
// message box and the dialogue keyword's failures (a dialogue run is tested
// with the dialogue system).
#include "engine/base/alert_box.h"
#include "platform/dialog.h"
#include "platform/dialog_message_box.h"
#include "script/tests/attribute_world.h"

namespace {

constexpr std::uint16_t FIRE = 0x190, SHOOTV = 0x191, SHOOTO = 0x192, TEXT = 0x198, ALERT = 0x199, DIALOG = 0x19A;

Asm& Text(Asm& code, const std::string& text) {
  code.Op(OP_TEXT).U16(static_cast<std::uint16_t>(text.size() + 1));
  for (char c : text) code.Op(static_cast<std::uint8_t>(c));
  return code.Op(0);
}

// A gun (object 3) whose fire entry 1 goes from its box corner 0 to corner 4
// (10 along x), and a dead projectile (object 4) with a motion record.
std::vector<TestObject> FiringWorld() {
  std::vector<TestObject> objects = attribute_world::AttributeObjects();
  TestObject gun = Solid(3, {100, 0, 0}, {10, 10, 10});
  gun.records = {Record(SLOT_FIRE_LIST, attribute_world::Body({1, 0, 0, 0, 4, 0}))};
  TestObject projectile = Solid(4, {0, 0, 0}, {1, 1, 1});
  projectile.records = {MotionRecordBytes()};
  objects.push_back(gun);
  objects.push_back(projectile);
  return objects;
}

class DialogueBuiltins : public ObjectBuiltins {
 protected:
  void SetUp() override {
    ObjectBuiltins::SetUp();
    Build(FiringWorld());
    previous_ = SetDialogAutoAnswer(Answer);
    g_asked.clear();
  }
  void TearDown() override {
    SetDialogAutoAnswer(previous_);
    ObjectBuiltins::TearDown();
  }
  // What the message boxes showed, and the button to press.
  static inline std::vector<std::pair<int, std::string>> g_asked;
  static inline int g_press = DIALOG_ID_OK;
  static int Answer(int templateId, Dialog& dialog) {
    g_asked.push_back({templateId, std::string(DialogCaption(dialog)) + "|" + DialogItemText(dialog, 100)});
    return g_press;
  }
  std::int32_t AlertResult(const std::string& text, std::int32_t style) {
    Asm code;
    Text(code, text).Int(style);
    Call(code, ALERT).Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED);
    return static_cast<std::int32_t>(Top());
  }
  DialogAutoAnswer previous_ = nullptr;
};

TEST_F(DialogueBuiltins, FireSendsTheProjectileAlongTheEntry) {
  W().SetFlags(4, OBJECT_FLAG_DEAD | OBJECT_FLAG_INVISIBLE);
  EXPECT_EQ(Run(CallWith(FIRE, {Obj(4), Obj(3), Num(1)})), SCRIPT_STOPPED);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  EXPECT_EQ(W().Flags(4) & (OBJECT_FLAG_DEAD | OBJECT_FLAG_INVISIBLE), 0u);
  EXPECT_EQ(W().M32(4, MOTION_VELOCITY), 10);
  // No entry 0 or 2, no fire list, or a projectile without motion: nothing.
  for (auto args : {std::initializer_list<Arg>{Obj(4), Obj(3), Num(0)}, {Obj(4), Obj(3), Num(2)},
                    {Obj(4), Obj(2), Num(1)}, {Obj(2), Obj(3), Num(1)}}) {
    W().SetFlags(4, OBJECT_FLAG_DEAD);
    EXPECT_EQ(Run(CallWith(FIRE, args)), SCRIPT_STOPPED);
    EXPECT_EQ(W().Flags(4), OBJECT_FLAG_DEAD);
  }
}

TEST_F(DialogueBuiltins, FireListPointsAndObjectTexts) {
  auto [otype, origin] = Result(SHOOTO, {Obj(1), Num(1)});
  EXPECT_EQ(otype, 0x49);
  EXPECT_EQ(ReadU16LE(Target(origin)), 9);
  auto [dtype, direction] = Result(SHOOTV, {Obj(1), Num(1)});
  EXPECT_EQ(dtype, 0x49);
  EXPECT_EQ(ReadU16LE(Target(direction)), 10);
  EXPECT_EQ(Result(SHOOTO, {Obj(1), Num(0)}), Entry(0x49, 0));
  EXPECT_EQ(Result(SHOOTV, {Obj(1), Num(2)}), Entry(0x49, 0));
  EXPECT_EQ(Result(SHOOTO, {Obj(2), Num(1)}), Entry(0x49, 0));
  auto [ttype, text] = Result(TEXT, {Obj(1)});
  EXPECT_EQ(ttype, 0x40);
  EXPECT_STREQ(reinterpret_cast<const char*>(Target(text)), "Hello");
  EXPECT_EQ(Result(TEXT, {Obj(2)}), Entry(0x40, 0));
}

TEST_F(DialogueBuiltins, AlertShowsTheTextAndTellsWhichButtonWasPressed) {
  g_press = DIALOG_ID_OK;
  EXPECT_EQ(AlertResult("Ready?", 0), 1);
  EXPECT_EQ(AlertResult("Ready?", 5), 1);  // 5 & 3 = 1: OK and Cancel
  g_press = DIALOG_ID_CANCEL;
  EXPECT_EQ(AlertResult("Ready?", 1), 0);
  ASSERT_EQ(g_asked.size(), 3u);
  EXPECT_EQ(g_asked[0], (std::pair<int, std::string>{MESSAGE_BOX_TEMPLATE_ID, "Quillon Lumenor|Ready?"}));
  EXPECT_EQ(g_asked[1].first, MESSAGE_BOX_OK_CANCEL_TEMPLATE_ID);
  g_press = DIALOG_ID_OK;
}

TEST_F(DialogueBuiltins, ANullTextGivesMinusOneAndLeavesTheStackBelow) {
  Asm code;
  code.Int(77).Op(0x4A).Int(0);  // 77 below null, style 0
  Call(code, ALERT).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 77}, {0, 0xFFFFFFFFu}}));
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(DialogueBuiltins, ASecondAlertWhileOneIsOpenIsRefused) {
  static std::int32_t inner;
  static std::uint16_t innerStatus;
  inner = 0;
  SetDialogAutoAnswer([](int, Dialog&) {
    // The user has not answered yet when the world asks again.
    ScriptMachineState& m = ScriptMachine;
    const std::int16_t depth = m.valueDepth;
    const std::int16_t status = m.status;
    static const char text[] = "again";
    PushScriptValue(SCRIPT_TYPE_TEXT, Address32(text));
    PushScriptValue(SCRIPT_TYPE_INTEGER, 0);
    ScriptHandlerTable[ALERT]();
    inner = static_cast<std::int32_t>(m.values[m.valueDepth - 1]);
    innerStatus = static_cast<std::uint16_t>(m.status);
    m.valueDepth = depth;
    m.status = status;
    return DIALOG_ID_OK;
  });
  EXPECT_EQ(AlertResult("first", 0), 1);
  EXPECT_EQ(inner, -1);
  EXPECT_EQ(innerStatus, static_cast<std::uint16_t>(SCRIPT_RUNNING));
}

TEST_F(DialogueBuiltins, DialogueFailures) {
  Asm unknown;
  Text(unknown, "NO SUCH DIALOGUE").Op(0x4A);
  Call(unknown, DIALOG).Op(OP_END);
  EXPECT_EQ(Run(unknown), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 0x58000002u}}));
  // The block must be a reference: nothing runs, nothing is pushed.
  Asm plain;
  Text(plain, "NO SUCH DIALOGUE").Int(5);
  Call(plain, DIALOG).Op(OP_END);
  EXPECT_EQ(Run(plain), SCRIPT_TYPE_MISMATCH);
  EXPECT_EQ(ScriptMachine.valueDepth, 1);
  // A block outside script memory is no block.
  Asm outside;
  Text(outside, "NO SUCH DIALOGUE").Int(8).Int(0x63);
  Call(outside, 0x7F);  // settype: the integer 8 as a writable reference
  Call(outside, DIALOG).Op(OP_END);
  EXPECT_EQ(Run(outside), SCRIPT_NOT_ADDRESS);
}

}  // namespace
