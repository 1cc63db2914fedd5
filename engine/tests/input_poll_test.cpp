/*
 * Feeds PollInput made-up key states, pointer positions and device reports, and checks which event
 * codes it leaves in the event ring. A test sets the state, polls, then reads WaitingCodes;
 * entries stay in the ring between polls, so a test that wants one poll alone calls EmptyEventRing
 * first. Each poll checked in full here adds a closing 0 after its codes, which is why the
 * expected lists end in 0 and a quiet poll gives {0}. Device tests call OpenDevices before
 * polling, which routes the stick's report to StickPoll.
 */
#include "engine/tests/frame_test_support.h"

#include <array>

#include "driver_records.h"
#include "little_endian.h"

namespace {

// Declared ahead because OpenDevices installs it, while the body sits next to StickState further
// down.
DriverWord StickPoll(DriverWord);

class InputPollTest : public FrameTest {
 protected:
  std::uint8_t* keys() { return TestKeyStates(); }

  // Opens the input devices of `entries` with a selected settings record;
  // the stick (2 axes, 4 buttons) reports through StickPoll.
  void OpenDevices(const std::vector<DeviceEntrySpec>& entries) {
    UseDevicePart(DevicePart({{DRIVER_CLASS_INPUT, entries}}));
    preferences.Assign(RecordList({{15, std::vector<std::uint8_t>(128, 0)}}));
    DriverEnv.preferences = preferences.Span();
    TestDrivers().stickAxes = 2;
    TestDrivers().stickButtons = 4;
    SelectDeviceDrivers();
    DescribeDriverClass(DRIVER_CLASS_INPUT);
    ConfigureInputDevices(0);
    OpenInputDevices();
    ASSERT_TRUE(InputSettingsBlockValid);
    // Index 0 is the stick even when a glide is listed before it; the glide then gets index 1.
    ASSERT_EQ(SetDriverSlot(StickPoll, DRIVER_CLASS_INPUT, 0, INPUT_SLOT_POLL), 0);
  }
  void TearDown() override {
    // Runs after every test, also one that opened no device, and before the base class takes down
    // its own state.
    CloseInputDevices();
    FrameTest::TearDown();
  }

  // A member, not a local of OpenDevices, because DriverEnv.preferences keeps a span of it after
  // that call returns.
  LowBytes preferences;
};

// A fresh press. With the latch bit the key fires once and its state byte is cleared;
// KEY_STATE_DOWN alone fires on every poll.
constexpr std::uint8_t kPressed = KEY_STATE_DOWN | KEY_STATE_PRESS_LATCH;

TEST_F(InputPollTest, AKeyPressSelectsThePlainShiftOrControlRow) {
  struct Case {
    std::uint8_t modifiers;
    std::uint32_t code;
  };
  // The table has 256 entries per row, so one key has one entry in each row, at row * 256 + key.
  KeyTable[KEY_ROW_PLAIN * 256 + 30] = CommandEvent(5);
  KeyTable[KEY_ROW_SHIFT * 256 + 30] = CommandEvent(6);
  KeyTable[KEY_ROW_CONTROL * 256 + 30] = CommandEvent(7);
  KeyTable[3 * 256 + 30] = CommandEvent(8);  // the fourth row is never read
  // With shift and control both set the control row wins; code 8 would show that the fourth row
  // had been read.
  for (const Case& c : {Case{0, CommandEvent(5)}, Case{KEY_STATE_SHIFT, CommandEvent(6)},
                        Case{KEY_STATE_CONTROL, CommandEvent(7)},
                        Case{KEY_STATE_SHIFT | KEY_STATE_CONTROL, CommandEvent(7)}}) {
    EmptyEventRing();
    keys()[30] = static_cast<std::uint8_t>(kPressed | c.modifiers);
    PollInput();
    EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{c.code, 0})) << int{c.modifiers};
    // A poll with the key up separates the cases; what it posts is dropped by the next
    // EmptyEventRing.
    keys()[30] = 0;
    PollInput();
  }
}

TEST_F(InputPollTest, AHeldKeyFiresEveryPollALatchedPressOnce) {
  KeyTable[16] = CommandEvent(5);
  KeyTable[17] = CommandEvent(6);
  keys()[16] = KEY_STATE_DOWN;  // held
  keys()[17] = kPressed;        // pressed once
  int held = 0;
  int latched = 0;
  for (int frame = 0; frame < 5; ++frame) {
    EmptyEventRing();
    PollInput();
    for (std::uint32_t code : WaitingCodes()) {
      held += code == CommandEvent(5);
      latched += code == CommandEvent(6);
    }
  }
  EXPECT_EQ(held, 5);
  EXPECT_EQ(latched, 1);
  EXPECT_EQ(keys()[17], 0);
}

// Keys are taken in rising order: 10 is posted, 20 carries the alt bit and ends the scan, so 40 is
// never reached.
TEST_F(InputPollTest, AltStopsThisAndEveryLaterKeyOfThePoll) {
  KeyTable[10] = CommandEvent(1);
  KeyTable[20] = CommandEvent(2);
  KeyTable[40] = CommandEvent(3);
  keys()[10] = kPressed;
  keys()[20] = kPressed | KEY_STATE_ALT;
  keys()[40] = kPressed;
  PollInput();
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{CommandEvent(1), 0}));
}

TEST_F(InputPollTest, TheRepeatKeyPostsTheRememberedEvent) {
  KeyTable[19] = REPEAT_COMMAND_EVENT;
  keys()[19] = kPressed;
  PollInput();
  // Nothing has been remembered yet, so the repeat key posts no code of its own.
  EXPECT_EQ(WaitingCodes(), std::vector<std::uint32_t>{0});
  EmptyEventRing();
  PostWorldEvent(0x57000002, 44);
  // Emptying the ring does not forget the event: the repeat brings back both its code and its
  // parameter, 44.
  EmptyEventRing();
  keys()[19] = kPressed;
  PollInput();
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000002, 0}));
  EXPECT_EQ(Val(EventRing[0].parameter), 44);
}

// Packs a zone record: a 16-bit count, then 24 bytes per zone. The first four numbers are left,
// top, width and height, the last four are event codes chosen by the button state.
std::vector<std::uint8_t> Zones(std::initializer_list<std::array<std::uint32_t, 8>> zones) {
  std::vector<std::uint8_t> out;
  PutU16(out, static_cast<unsigned>(zones.size()));
  for (const auto& z : zones) {
    for (int n = 0; n < 4; ++n) PutU16(out, z[n]);
    for (int n = 4; n < 8; ++n) PutU32(out, z[n]);
  }
  return out;
}

TEST_F(InputPollTest, EveryZoneUnderThePointerPostsItsCodeInZoneOrder) {
  const auto zones = Zones({{10, 10, 50, 50, 0x57000001, 0x57000002, 0, 0},
                            {100, 100, 5, 5, 0x57000003, 0, 0, 0},
                            {60, 60, 10, 10, 0x57000004, 0x57000005, 0, 0}});
  CurrentPointerZones = PointerZoneRecord{zones.data(), zones.size()};
  // The far edge belongs to a zone: 10 + 50 = 60 still hits the first one. The second starts at
  // 100 and is missed.
  MovePointer(60, 60, 0);  // on the edge of the first and the corner of the third
  PollInput();
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000001, 0x57000004, 0}));

  EmptyEventRing();
  // Button state 1 picks the second code of each zone that is hit.
  MovePointer(60, 60, 1);
  PollInput();
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000002, 0x57000005, 0}));

  // While captured the zones stay quiet unless the flag of the button state
  // keeps them.
  EmptyEventRing();
  PointerStateFlags = POINTER_CAPTURED;
  PollInput();
  EXPECT_EQ(WaitingCodes(), std::vector<std::uint32_t>{0});
  EmptyEventRing();
  // The button state is still 1, so this flag lets both zones post again: two codes and the
  // closing 0.
  PointerStateFlags = POINTER_CAPTURED | POINTER_ZONES_BUTTON_1;
  PollInput();
  EXPECT_EQ(WaitingCodes().size(), 3u);

  EmptyEventRing();
  PointerStateFlags = 0;
  ZoneBlockFlag = 1;
  PollInput();
  EXPECT_EQ(WaitingCodes(), std::vector<std::uint32_t>{0});
}

TEST_F(InputPollTest, AZoneRecordShorterThanItsCountIsReadOnlyAsFarAsItGoes) {
  auto zones = Zones({{0, 0, 100, 100, 0x57000001, 0, 0, 0}, {0, 0, 100, 100, 0x57000002, 0, 0, 0}});
  // Two zones take 2 + 2 * 24 = 50 bytes. Cutting 3 leaves 47, so only the first zone, ending at
  // byte 26, is whole, whatever the count claims.
  WriteU16LE(zones.data(), 9000);
  zones.erase(zones.end() - 3, zones.end());
  CurrentPointerZones = PointerZoneRecord{zones.data(), zones.size()};
  MovePointer(5, 5, 0);
  PollInput();
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000001, 0}));
}

TEST_F(InputPollTest, TheThirdButtonRepeatsTheRememberedEventOncePerPress) {
  PostWorldEvent(0x57000007, 2);
  EmptyEventRing();
  MovePointer(1, 1, MOUSE_BUTTON_THIRD);
  PollInput();
  PollInput();
  // The second poll sees the button still down and adds only its closing 0. The ring is not
  // emptied after this, so the later list holds all four polls.
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000007, 0, 0}));
  MovePointer(1, 1, 0);
  PollInput();
  MovePointer(1, 1, MOUSE_BUTTON_THIRD);
  PollInput();
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000007, 0, 0, 0, 0x57000007, 0}));
}

TEST_F(InputPollTest, HoldModeCapturesWhileTheThirdButtonIsDown) {
  PointerStateFlags = POINTER_HOLD_MODE;
  MovePointer(100, 80, MOUSE_BUTTON_THIRD);
  PollInput();
  EXPECT_EQ(PointerStateFlags, POINTER_HOLD_MODE | POINTER_CAPTURED);
  // Without POINTER_CENTRE_AT_POINTER the pointer's own position, 100, 80, plays no part.
  EXPECT_EQ(CaptureCentre[0], 320);  // the middle of the 640 x 480 display
  EXPECT_EQ(CaptureCentre[1], 240);
  MovePointer(100, 80, 0);
  PollInput();
  EXPECT_EQ(PointerStateFlags, POINTER_HOLD_MODE);
}

TEST_F(InputPollTest, ToggleModeTogglesOnRelease) {
  PointerStateFlags = POINTER_TOGGLE_MODE | POINTER_CENTRE_AT_POINTER;
  MovePointer(100, 80, MOUSE_BUTTON_THIRD);
  PollInput();
  // The press only sets the latch; the release clears it and flips the capture, so a second press
  // and release turns the capture off.
  EXPECT_EQ(PointerStateFlags & (POINTER_TOGGLE_LATCH | POINTER_CAPTURED_BY_TOGGLE), POINTER_TOGGLE_LATCH);
  MovePointer(100, 80, 0);
  PollInput();
  EXPECT_EQ(PointerStateFlags & (POINTER_TOGGLE_LATCH | POINTER_CAPTURED_BY_TOGGLE), POINTER_CAPTURED_BY_TOGGLE);
  EXPECT_EQ(CaptureCentre[0], 100);
  MovePointer(100, 80, MOUSE_BUTTON_THIRD);
  PollInput();
  MovePointer(100, 80, 0);
  PollInput();
  EXPECT_EQ(PointerStateFlags & POINTER_CAPTURED_BY_TOGGLE, 0u);
}

// An input device that reports two axes and button bits 0 and 3.
const std::uint8_t* StickState() {
  // Static because the poll hands out its address, which is read after the function has returned.
  // Button bits fill the first four bytes, then come two signed 16-bit axes.
  static std::uint8_t state[8];
  WriteU32LE(state, 0x9);
  WriteU16LE(state + 4, static_cast<std::uint16_t>(-300));
  WriteU16LE(state + 6, 25);
  return state;
}
DriverWord StickPoll(DriverWord) { return reinterpret_cast<DriverWord>(StickState()); }

TEST_F(InputPollTest, InputDeviceAxesAndButtonsPostTheirCodes) {
  OpenDevices({{kStick, 1, {}}});
  WriteU32LE(InputSettingsBlock + 256 + 20, 0x57000010);       // axis 0 negative
  WriteU32LE(InputSettingsBlock + 256 + 40, 0x57000012);       // axis 1 positive
  WriteU32LE(InputSettingsBlock + 128 + 0, 0x57000014);        // button 0
  WriteU32LE(InputSettingsBlock + 128 + 12, 0x57000015);       // button 3
  PollInput();
  // Axes are posted before buttons. The sign picks the code and the parameter is the magnitude, so
  // -300 arrives as 300.
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000010, 0x57000012, 0x57000014, 0x57000015, 0}));
  EXPECT_EQ(Val(EventRing[0].parameter), 300);
  EXPECT_EQ(Val(EventRing[1].parameter), 25);

  EmptyEventRing();
  ViewModeByte = 64;  // devices are read only in view modes 16, 32 and 48
  PollInput();
  EXPECT_EQ(WaitingCodes(), std::vector<std::uint32_t>{0});
}

TEST_F(InputPollTest, MouseMovementDevicesTakeNoButtonOrAxisNumbers) {
  TestDrivers().glideButtons = 3;
  OpenDevices({{kGlide, 1, {}}, {kStick, 1, {}}});
  ASSERT_NE(DeviceDriverRecords[1], nullptr);
  ASSERT_EQ(InputDeviceButtons[1], 3);  // the glide, polled first
  WriteU32LE(InputSettingsBlock + 256 + 20, 0x57000010);  // global axis 0, negative
  WriteU32LE(InputSettingsBlock + 128 + 0, 0x57000014);   // global button 0
  PollInput();
  // If the glide took numbers, its 3 buttons would push the stick's first button to global number
  // 3 and the code set for button 0 would not appear. The stick's axis 1 and button 3 are active
  // too, but have no code here.
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{0x57000010, 0x57000014, 0}));
}

}  // namespace
