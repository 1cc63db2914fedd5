// Mouse and pointer built-ins, names and the product code, and the
// containment tests.
#include "dialogue/dialogue_events.h"
#include "engine/display_sprites.h"
#include "platform/message_queue.h"
#include "script/tests/attribute_world.h"
#include "world/part_banks.h"
#include "world/part_format.h"

namespace {

constexpr std::uint16_t MOUSEX = 0x1DC, MOUSEY = 0x1DD, MOUSEB = 0x1DE, GETMSIMG = 0x2B6, SETMSIMG = 0x2B7,
                        OBJNAME = 0x194, SHPNAME = 0x195, SNDNAME = 0x196, IMGNAME = 0x197, PRODUCT = 0x2BE,
                        INSIDE_TEST = 0x0C1, INSIDE = 0x13A;

class PointerBuiltins : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ResetMessageQueue();
    RegisterMessageWindow(kWindow, [](void*, std::uint32_t, std::uintptr_t, std::uintptr_t) -> std::intptr_t { return 0; },
                          nullptr);
  }
  void TearDown() override {
    ResetMessageQueue();
    ScriptTest::TearDown();
  }
  std::uint32_t Value(std::uint16_t opcode) {
    Asm code;
    code.Extended(opcode).Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED);
    return Top();
  }
  static constexpr WindowHandle kWindow = 0x5151;
};

TEST_F(PointerBuiltins, EachReadTakesOnePointerMessage) {
  MouseRecord* saved = CurrentMouseRecord;
  MouseRecord record{};
  CurrentMouseRecord = &record;
  PostMessageTo(kWindow, WM_MOUSEMOVE, 0, MakePointParameter(10, 20));
  PostMessageTo(kWindow, WM_LBUTTONDOWN, 0, 0);
  PostMessageTo(kWindow, WM_KEYDOWN, 65, 0);  // not a pointer message: stays
  PostMessageTo(kWindow, WM_MOUSEMOVE, 0, MakePointParameter(30, 40));
  EXPECT_EQ(Value(MOUSEX), 10u);
  EXPECT_EQ(Value(MOUSEB), 1u);
  EXPECT_EQ(Value(MOUSEY), 40u);
  // With none pending: the last values.
  EXPECT_EQ(Value(MOUSEX), 30u);
  PostMessageTo(kWindow, WM_RBUTTONDOWN, 0, 0);
  PostMessageTo(kWindow, 0x0206, 0, 0);  // a double click: taken and ignored
  PostMessageTo(kWindow, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(Value(MOUSEB), 3u);
  EXPECT_EQ(Value(MOUSEB), 3u);
  EXPECT_EQ(Value(MOUSEB), 2u);
  QueuedMessage left;
  EXPECT_TRUE(PeekQueuedMessage(&left, 0, 0, 0, PEEK_REMOVE));
  EXPECT_EQ(left.message, WM_KEYDOWN);
  CurrentMouseRecord = saved;
}

TEST_F(PointerBuiltins, PointerImageNumberAndTheBackground) {
  const std::int32_t saved = CurrentPointerImage;
  const std::int32_t savedBackground = BackgroundPointerImage;
  CurrentPointerImage = -3;
  EXPECT_EQ(Value(GETMSIMG), Address32(&CurrentPointerImage));
  EXPECT_EQ(TopType(), 0x41);
  EXPECT_EQ(static_cast<std::int16_t>(ReadU16LE(PointerFrom32(Top()))), -3);
  // The same image again changes nothing but shows it over the background.
  Asm code;
  code.Int(-3);
  Call(code, SETMSIMG).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(CurrentPointerImage, -3);
  EXPECT_EQ(BackgroundPointerImage, -3);
  // A number of no image, however far below zero, changes nothing.
  Asm far;
  far.Int(-2147483647 - 1);
  Call(far, SETMSIMG).Op(OP_END);
  EXPECT_EQ(Run(far), SCRIPT_STOPPED);
  EXPECT_EQ(CurrentPointerImage, -3);
  CurrentPointerImage = saved;
  BackgroundPointerImage = savedBackground;
}

// Names: object 1 is "first", shape 3 "cube", sound 9 "bell", sprite 7
// "brick".
Bytes NameRun(std::uint16_t kind, std::uint16_t id, const std::string& name) {
  Bytes r(6 + name.size() + 1, 0);
  WriteU16LE(&r[0], kind);
  WriteU16LE(&r[2], static_cast<std::uint16_t>(r.size()));
  WriteU16LE(&r[4], id);
  std::memcpy(&r[6], name.c_str(), name.size());
  r.push_back(0xFF);
  r.push_back(0xFF);
  return r;
}

Bytes NameList(std::initializer_list<Bytes> runs) {
  Bytes list = {0xFF, 0xFF};  // the part-wide run, empty
  for (const Bytes& r : runs) list.insert(list.end(), r.begin(), r.end());
  list.push_back(0xFF);
  list.push_back(0xFF);
  return list;
}

// A part image whose NameList follows an empty record list.
Bytes PartWithNames(const Bytes& list) {
  Bytes part(256, 0);
  part.push_back(0xFF);
  part.push_back(0xFF);
  WriteU32LE(&part[240], static_cast<std::uint32_t>(part.size()));
  part.insert(part.end(), list.begin(), list.end());
  return part;
}

class NameBuiltins : public AttributeBuiltins {
 protected:
  void SetUp() override {
    AttributeBuiltins::SetUp();
    savedWorld_ = WorldNameList;
    savedShapes_ = ShapeNameList;
    savedSounds_ = {SoundBank.buffer, SoundBank.used};
    savedSprites_ = {SpriteBank.buffer, SpriteBank.used};
    const Bytes world = NameList({NameRun(0, 1, "first")});
    std::uint8_t* w = Place(world);
    WorldNameList = {w, w + world.size()};
    const Bytes shapes = NameList({NameRun(1, 3, "cube")});
    std::uint8_t* s = Place(shapes);
    ShapeNameList = {s, s + shapes.size()};
    const Bytes sounds = PartWithNames(NameList({NameRun(6, 4, "drum"), NameRun(6, 9, "bell")}));
    SoundBank.buffer = Place(sounds);
    SoundBank.used = static_cast<std::uint32_t>(sounds.size());
    const Bytes sprites = PartWithNames(NameList({NameRun(7, 7, "brick"), NameRun(7, 2, "sky")}));
    SpriteBank.buffer = Place(sprites);
    SpriteBank.used = static_cast<std::uint32_t>(sprites.size());
  }
  void TearDown() override {
    WorldNameList = savedWorld_;
    ShapeNameList = savedShapes_;
    SoundBank.buffer = savedSounds_.first;
    SoundBank.used = savedSounds_.second;
    SpriteBank.buffer = savedSprites_.first;
    SpriteBank.used = savedSprites_.second;
    AttributeBuiltins::TearDown();
  }
  std::string Name(std::uint16_t opcode, std::initializer_list<Arg> args) {
    const auto [type, address] = Result(opcode, args);
    EXPECT_EQ(type, 0x40);
    return address == 0 ? "(null)" : std::string(reinterpret_cast<const char*>(Target(address)));
  }
  NameListBounds savedWorld_{}, savedShapes_{};
  std::pair<std::uint8_t*, std::uint32_t> savedSounds_, savedSprites_;
};

TEST_F(NameBuiltins, NamesFromThePartsNameLists) {
  EXPECT_EQ(Name(OBJNAME, {Obj(1)}), "first");
  EXPECT_EQ(Name(OBJNAME, {Obj(2)}), "(null)");
  EXPECT_EQ(Name(SHPNAME, {Num(3)}), "cube");
  EXPECT_EQ(Name(SHPNAME, {Num(4)}), "(null)");
  // Object 1's sounds are 4 and 9; object 2 has no list, so n is the sound.
  EXPECT_EQ(Name(SNDNAME, {Obj(1), Num(2)}), "bell");
  EXPECT_EQ(Name(SNDNAME, {Obj(1), Num(1)}), "drum");
  EXPECT_EQ(Name(SNDNAME, {Obj(1), Num(3)}), "(null)");
  EXPECT_EQ(Name(SNDNAME, {Obj(2), Num(9)}), "bell");
  // Object 1's images are 5, 7, -3: n = 1 names the second; the first is
  // out of reach.
  EXPECT_EQ(Name(IMGNAME, {Obj(1), Num(1)}), "brick");
  EXPECT_EQ(Name(IMGNAME, {Obj(1), Num(0)}), "(null)");
  EXPECT_EQ(Name(IMGNAME, {Obj(1), Num(3)}), "(null)");
  EXPECT_EQ(Name(IMGNAME, {Obj(2), Num(2)}), "sky");
  EXPECT_EQ(Name(PRODUCT, {}), "YIS");
  SoundBank.buffer = nullptr;
  EXPECT_EQ(Name(SNDNAME, {Obj(2), Num(9)}), "(null)");
}

// Containment: box 5 (100 on each side at the origin) holds object 6; box 8
// is turned a quarter about y.
std::vector<TestObject> ContainmentWorld() {
  TestObject turned = Solid(8, {0, 0, 0}, {100, 10, 10});
  Bytes rotation = RotationRecordBytes();
  WriteU16LE(&rotation[4 + 2], 16384);
  WriteU16LE(&rotation[10 + 2], 16384);
  turned.records = {rotation};
  TestObject root = WorldRoot({});
  for (int i = 0; i < 3; ++i) root.size[i] = 1000000;
  return {root,
          Solid(5, {0, 0, 0}, {100, 100, 100}),
          Solid(6, {40, 40, 40}, {10, 10, 10}),
          Solid(7, {500, 500, 500}, {10, 10, 10}),
          turned,
          Solid(9, {49, 4, 3}, {2, 2, 2}),
          Solid(10, {3, 4, 49}, {2, 2, 2}),
          Solid(11, {3, 4, -51}, {2, 2, 2})};
}

class ContainmentBuiltins : public ObjectBuiltins {
 protected:
  void SetUp() override {
    ObjectBuiltins::SetUp();
    Build(ContainmentWorld());
  }
};

TEST_F(ContainmentBuiltins, CentresInBoxes) {
  EXPECT_EQ(Result(INSIDE_TEST, {Obj(6), Obj(5)}), Entry(0, 1));
  EXPECT_EQ(Result(INSIDE_TEST, {Obj(7), Obj(5)}), Entry(0, 0));
  EXPECT_EQ(Result(INSIDE_TEST, {Obj(6), Obj(600)}), Entry(0, 0));
  EXPECT_EQ(Result(INSIDE_TEST, {Obj(600), Obj(5)}), Entry(0, 0));
  // The first object of the chain inside the box, never the box itself.
  EXPECT_EQ(Result(INSIDE, {Obj(5)}), Entry(1, 6));
  EXPECT_EQ(Result(INSIDE, {Obj(7)}), Entry(1, 0));
  EXPECT_EQ(Result(INSIDE, {Obj(600)}), Entry(1, 0));
}

TEST_F(ContainmentBuiltins, ATurnedBoxTurnsTheTestPoint) {
  // Object 9 lies along the box's unturned length, 10 and 11 along where a
  // quarter turn about y carries it: only one of those two is inside.
  EXPECT_EQ(Result(INSIDE_TEST, {Obj(9), Obj(8)}), Entry(0, 0));
  const std::uint32_t a = Result(INSIDE_TEST, {Obj(10), Obj(8)}).second;
  const std::uint32_t b = Result(INSIDE_TEST, {Obj(11), Obj(8)}).second;
  EXPECT_EQ(a + b, 1u);
}

}  // namespace
