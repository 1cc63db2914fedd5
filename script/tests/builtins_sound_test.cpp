// Sound built-ins against a recording sound driver of class 6: the messages
// they hand over, placed sounds, voice requests, and what they answer with no
// driver selected.
#include <vector>

#include "engine/driver_classes.h"
#include "engine/viewpoint_record.h"
#include "script/tests/attribute_world.h"

namespace {

constexpr std::uint16_t SOUND = 0x170, SOUND_STATEMENT = 0x0A8, MIDI = 0x0A9, SETPAN = 0x14E, MODVOL = 0x171,
                        MODPAN = 0x172, MODPITCH = 0x173, SOUND_PLAYING = 0x174;

// One voice-control request as decoded by RecordControl. The operations seen below are 1 for
// pitch, 2 for pan, 3 for volume and 0x8000 for the state query, whose value is 0.
struct VoiceCall {
  std::uint32_t voice;
  std::uint16_t operation;
  std::uint32_t value;
  bool operator==(const VoiceCall&) const = default;
};

// The recorders are plain functions installed in driver slots and get no fixture pointer, so what
// they catch lives in globals. SetUp clears it, or one test would see the messages of another.
std::vector<std::vector<std::uint8_t>> g_messages;
std::vector<VoiceCall> g_voices;
// The driver answers with the address of this word, not with the word itself. A built-in that
// leaves 0x777 on the stack has therefore read through the returned pointer.
std::uint32_t g_answer = 0x777;
bool g_null_answers = false;

// The argument is the address of a message led by its length: m[0] counts the bytes that follow
// and is left out of the recorded copy.
DriverWord RecordPlay(DriverWord argument) {
  const auto* m = reinterpret_cast<const std::uint8_t*>(argument);
  g_messages.emplace_back(m + 1, m + 1 + m[0]);
  return g_null_answers ? 0 : reinterpret_cast<DriverWord>(&g_answer);
}

DriverWord RecordControl(DriverWord argument) {
  const auto* r = reinterpret_cast<const std::uint8_t*>(argument);
  // The request is packed: voice at offset 0, operation at 4, value at 6. A plainly aligned struct
  // would put the value at 8, so the fields are read one by one.
  g_voices.push_back({ReadU32LE(r), ReadU16LE(r + 4), ReadU32LE(r + 6)});
  return g_null_answers ? 0 : reinterpret_cast<DriverWord>(&g_answer);
}

class SoundBuiltins : public AttributeBuiltins {
 protected:
  void SetUp() override {
    AttributeBuiltins::SetUp();
    // The defaults must go in before the two recorders, which then replace the entries for playing
    // and voice control.
    FillDefaultDriverSlots(&table_);
    table_.slot[SOUND_SLOT_PLAY] = RecordPlay;
    table_.slot[SOUND_SLOT_CONTROL_VOICE] = RecordControl;
    savedTable_ = DriverClasses.table[DRIVER_CLASS_SOUND][0];
    savedCount_ = DriverClasses.count[DRIVER_CLASS_SOUND];
    savedSelected_ = SelectedDriverCounts[DRIVER_CLASS_SOUND];
    savedFirst_ = SelectedDriverLists[DRIVER_CLASS_SOUND][0];
    savedCamera_ = CameraRecord;
    DriverClasses.table[DRIVER_CLASS_SOUND][0] = &table_;
    DriverClasses.count[DRIVER_CLASS_SOUND] = 1;
    // Registering the table is not enough: the selection list names the drivers in use by their
    // index in the class, here one entry holding index 0.
    SelectedDriverCounts[DRIVER_CLASS_SOUND] = 1;
    SelectedDriverLists[DRIVER_CLASS_SOUND][0] = 0;
    g_messages.clear();
    g_voices.clear();
    g_null_answers = false;
    ScriptMachine.currentObject = 1;
  }
  void TearDown() override {
    // The global class table points into this fixture, so the old pointer must be back before the
    // fixture is destroyed.
    DriverClasses.table[DRIVER_CLASS_SOUND][0] = savedTable_;
    DriverClasses.count[DRIVER_CLASS_SOUND] = savedCount_;
    SelectedDriverCounts[DRIVER_CLASS_SOUND] = savedSelected_;
    SelectedDriverLists[DRIVER_CLASS_SOUND][0] = savedFirst_;
    CameraRecord = savedCamera_;
    AttributeBuiltins::TearDown();
  }
  // Runs a whole script holding one call, so a normal end is SCRIPT_STOPPED. The current object is
  // set on each call and falls back to 1 after a call made for object 2.
  std::int16_t Play(std::uint16_t opcode, std::initializer_list<Arg> args, std::uint16_t object = 1) {
    ScriptMachine.currentObject = object;
    Asm code = CallWith(opcode, args);
    const std::int16_t status = RunScript(Place(code));
    return status;
  }

  DriverTable table_{};
  DriverTable* savedTable_ = nullptr;
  std::uint16_t savedCount_ = 0;
  std::uint8_t savedSelected_ = 0, savedFirst_ = 0;
  ViewpointRecord savedCamera_{};
};

using Message = std::vector<std::uint8_t>;

TEST_F(SoundBuiltins, APlainSoundTakesTheProgramFromTheObjectsList) {
  // Object 1's sound list is {4, 9}: program 2 plays sound 9, sent as 10.
  EXPECT_EQ(Play(SOUND, {Num(2), Num(60), Num(100), Num(3)}), SCRIPT_STOPPED);
  ASSERT_EQ(g_messages.size(), 1u);
  // Channel 3 sits in the low four bits of both status bytes: 0xC0 + 3 selects the program, 0x90 +
  // 3 starts note 60 at velocity 100.
  EXPECT_EQ(g_messages[0], (Message{0xC3, 10, 0x93, 60, 100}));
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 0x777}}));
  // Without a list the program goes as it is; outside the list likewise.
  Play(SOUND, {Num(2), Num(61), Num(100), Num(0)}, 2);
  EXPECT_EQ(g_messages.back(), (Message{0xC0, 2, 0x90, 61, 100}));
  Play(SOUND, {Num(7), Num(61), Num(100), Num(0)});
  EXPECT_EQ(g_messages.back()[1], 7);
  // The statement form leaves nothing.
  EXPECT_EQ(Play(SOUND_STATEMENT, {Num(1), Num(60), Num(100), Num(0)}), SCRIPT_STOPPED);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
}

// A negative volume asks for placing. The pan change then leads the same message: three bytes of
// pan, two of program and three of note make the eight checked here.
TEST_F(SoundBuiltins, APlacedSoundIsPannedAndQuietenedByTheDistance) {
  // Object 2's centre is (505, 5, 5); the camera 256 units away along x.
  CameraRecord.xview = 505 + 256;
  CameraRecord.yview = 5;
  CameraRecord.zview = 5;
  // With the camera's own heading and its offset at zero, the pan depends on the direction between
  // camera and object alone.
  CameraRecord.yviewr = 0;
  CameraRecord.yvroff = 0;
  EXPECT_EQ(Play(SOUND, {Num(1), Num(60), Num(-64), Num(2)}, 2), SCRIPT_STOPPED);
  ASSERT_EQ(g_messages.size(), 1u);
  const Message& m = g_messages[0];
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0], 0xB2);
  EXPECT_EQ(m[1], 0x37);
  // The heading of +x is a quarter turn: pan = (-16384 >> 9) & 127 = 96.
  EXPECT_EQ(m[2], 96);
  EXPECT_EQ((Message{m[3], m[4], m[5], m[6]}), (Message{0xC2, 1, 0x92, 60}));
  // At 256 units the 64 asked for arrives as 32. At distance zero, below, even -1 gives the full
  // 127.
  EXPECT_EQ(m[7], 32);
  // At the camera itself the volume is the loudest.
  CameraRecord.xview = 505;
  Play(SOUND, {Num(1), Num(60), Num(-1), Num(0)}, 2);
  EXPECT_EQ(g_messages.back()[7], 127);
}

TEST_F(SoundBuiltins, ABadChannelSendsNothing) {
  // Channels run from 0 to 15, so 16 is the first one too high and -1 below is too low. The script
  // is stopped with an error, yet -1 is still left as the result.
  EXPECT_EQ(Play(SOUND, {Num(1), Num(60), Num(100), Num(16)}), SCRIPT_INVALID_OPERATION);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 0xFFFFFFFFu}}));
  EXPECT_EQ(Play(SETPAN, {Num(-1), Num(90)}), SCRIPT_INVALID_OPERATION);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(SoundBuiltins, PanAndMidiMessages) {
  EXPECT_EQ(Play(SETPAN, {Num(5), Num(90)}), SCRIPT_STOPPED);
  // 90 degrees is 16384 of 65536 steps, and 16384 >> 9 = 32.
  EXPECT_EQ(g_messages.back(), (Message{0xB5, 0x37, 32}));
  Asm midi;
  // The text is four bytes long. Its first byte, 3, counts the message bytes after it and is not
  // sent on as part of the message.
  midi.Op(OP_TEXT).U16(4).Ops({3, 0x90, 64, 127});
  Call(midi, MIDI).Op(OP_END);
  EXPECT_EQ(RunScript(Place(midi)), SCRIPT_STOPPED);
  EXPECT_EQ(g_messages.back(), (Message{0x90, 64, 127}));
}

TEST_F(SoundBuiltins, VoiceRequests) {
  Play(MODPAN, {Num(0x55), Num(90)});
  // A full turn wraps round to pan 0, the same as no turn.
  Play(MODPAN, {Num(0x55), Num(360)});
  Play(MODPITCH, {Num(0x55), Num(1234)});
  Play(MODVOL, {Num(0x55), Num(80)});
  Play(SOUND_PLAYING, {Num(0x55)});
  EXPECT_EQ(g_voices, (std::vector<VoiceCall>{{0x55, 2, 32}, {0x55, 2, 0}, {0x55, 1, 1234}, {0x55, 3, 80},
                                               {0x55, 0x8000, 0}}));
  EXPECT_EQ(Top(), 0x777u);
  // A negative volume is placed: a pan request, then the volume.
  g_voices.clear();
  CameraRecord.xview = 505 + 256;
  CameraRecord.yview = 5;
  CameraRecord.zview = 5;
  Play(MODVOL, {Num(0x55), Num(-64)}, 2);
  EXPECT_EQ(g_voices, (std::vector<VoiceCall>{{0x55, 2, 96}, {0x55, 3, 32}}));
  // A null answer: -1, and 0 for the state query.
  g_null_answers = true;
  Play(MODPITCH, {Num(0x55), Num(1)});
  EXPECT_EQ(Top(), 0xFFFFFFFFu);
  Play(SOUND_PLAYING, {Num(0x55)});
  EXPECT_EQ(Top(), 0u);
}

TEST_F(SoundBuiltins, WithoutASoundDriverNothingIsSent) {
  // The driver stays registered and just loses its selection. The results match those for a null
  // answer: -1, and 0 for the state query.
  SelectedDriverCounts[DRIVER_CLASS_SOUND] = 0;
  Play(SOUND, {Num(1), Num(60), Num(100), Num(0)});
  EXPECT_EQ(Top(), 0xFFFFFFFFu);
  Play(MODVOL, {Num(1), Num(100)});
  EXPECT_EQ(Top(), 0xFFFFFFFFu);
  Play(SOUND_PLAYING, {Num(1)});
  EXPECT_EQ(Top(), 0u);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_TRUE(g_voices.empty());
}

}  // namespace
