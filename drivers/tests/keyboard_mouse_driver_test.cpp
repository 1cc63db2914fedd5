// The keyboard and mouse drivers as the viewer and the dialogue system use
// them, fed by the platform's key and pointer events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/display/display_driver.h"
#include "drivers/input/keyboard_driver.h"
#include "drivers/input/mouse_driver.h"
#include "drivers/registry/driver_registry.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/event_ring.h"
#include "engine/input_poll.h"
#include "platform/address_space.h"
#include "platform/input_state.h"
#include "platform/key_codes.h"
#include "platform/low_arena.h"
#include "platform/message_queue.h"

namespace {

// Scan codes index both the driver's key states and the columns of KeyTable.
constexpr int kScanA = 0x1E;
constexpr int kScan1 = 0x02;
constexpr int kScanUp = 0x48;

// The two characters are what the key gives without and with Shift; keys such as the arrows leave
// both at zero.
void Press(int vk, int scan, std::uint8_t plain = 0, std::uint8_t shifted = 0) {
  RecordKeyEvent(vk, scan, true, plain, shifted);
}
void Release(int vk, int scan) { RecordKeyEvent(vk, scan, false, 0, 0); }

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

class KeyboardDriverTest : public ::testing::Test {
 protected:
  // The driver's state outlives a test, so it is stopped before it is opened again. The init
  // record is zeroed, but its address is not null, which makes this an open and not a description.
  void SetUp() override {
    ResetInputState();
    StopKeyboardDriver();
    KeyboardOpen(Word(&init));
  }
  void TearDown() override {
    StopKeyboardDriver();
    ResetInputState();
  }
  // Slot 3 with a zero byte: whether a newly pressed key waits.
  bool KeyWaiting() {
    std::uint8_t key = 0;
    // The byte carries the question in and the answer out: zero asks for any new key, a virtual
    // key code asks about that key alone.
    KeyboardTestKey(Word(&key));
    return key != 0;
  }
  KeyRecord ReadKey() { return *reinterpret_cast<const KeyRecord*>(KeyboardReadKey(0)); }
  // The waiting keys read in turn (a modifier pressed first is a key of its
  // own) until the one with `scan`.
  KeyRecord ReadKeyWithScan(int scan) {
    // With Shift held, the Shift key itself is read first and passed over. If the keys run out,
    // the fixed record below ends the search and the caller's comparisons fail.
    while (KeyWaiting()) {
      const KeyRecord r = ReadKey();
      if (r.scanCode == scan) return r;
    }
    return KeyRecord{0, 0, 0xFF};
  }
  std::uint8_t State(int scan) { return KeyboardKeyStates()[scan]; }

  DriverInitRecord init{};
};

TEST_F(KeyboardDriverTest, TheDescriptorGivesTheKeyStatesAndTheKeyTableArea) {
  const auto* d = reinterpret_cast<const KeyboardDescriptor*>(KeyboardOpen(0));
  EXPECT_EQ(d->head.status, DRIVER_STATUS_OK);
  EXPECT_STREQ(d->head.name, "Keyboard");
  EXPECT_STREQ(d->head.editDialogue, "EDIT_PCKEYBOARD");
  // The descriptor holds 32-bit addresses, which have to be turned back into pointers before they
  // can be compared.
  EXPECT_EQ(PointerFrom32(d->keyStates), KeyboardKeyStates());
  EXPECT_EQ(PointerFrom32(d->translationTable), KeyboardKeyTableArea());
  EXPECT_EQ(KeyboardConfigure(Word(&init)), 0u);
}

TEST_F(KeyboardDriverTest, APressSetsTheKeyDownWithTheModifiersHeldAndAReleaseLatchesIt) {
  Press(VK_KEY_LEFT_SHIFT, 0x2A);
  Press('A', kScanA, 'a', 'A');
  // The modifiers are stored in the key's own state byte at the moment of the press, so letting go
  // of Shift first does not change what A reports.
  EXPECT_EQ(State(kScanA), KEY_STATE_DOWN | KEY_STATE_SHIFT);
  Release(VK_KEY_LEFT_SHIFT, 0x2A);
  Release('A', kScanA);
  EXPECT_EQ(State(kScanA), KEY_STATE_DOWN | KEY_STATE_SHIFT | KEY_STATE_PRESS_LATCH);
  // Pressed again before a poll saw the release: simply down.
  Press(VK_KEY_RIGHT_CONTROL, 0x1D);
  Press('A', kScanA, 'a', 'A');
  // A new press replaces the whole byte: the earlier Shift bit and the latch are both gone.
  EXPECT_EQ(State(kScanA), KEY_STATE_DOWN | KEY_STATE_CONTROL);
}

TEST_F(KeyboardDriverTest, AHeldKeyIsReportedOnceUntilPressedAnew) {
  Press('A', kScanA, 'a', 'A');
  EXPECT_TRUE(KeyWaiting());
  // Asking is what marks the key as reported, so the second call finds nothing although the key is
  // still down.
  EXPECT_FALSE(KeyWaiting());
  Press('A', kScanA, 'a', 'A');  // the key repeating while held
  EXPECT_FALSE(KeyWaiting());
  Release('A', kScanA);
  Press('A', kScanA, 'a', 'A');
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(KeyboardDriverTest, AKeyTappedBetweenTwoScansIsStillRead) {
  Press('Q', 0x10, 'q', 'Q');
  Release('Q', 0x10);
  // The key is already up when the first test comes, so looking only at keys currently held would
  // miss it.
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey().character, 'q');
}

TEST_F(KeyboardDriverTest, AVirtualKeyByteAsksWhetherThatKeyIsDown) {
  std::uint8_t key = VK_KEY_UP;
  KeyboardTestKey(Word(&key));
  EXPECT_EQ(key, 0);
  Press(VK_KEY_UP, kScanUp);
  // The previous answer overwrote the byte with 0, so the key code has to be put back before
  // asking again.
  key = VK_KEY_UP;
  KeyboardTestKey(Word(&key));
  EXPECT_EQ(key, 1);
  EXPECT_EQ(KeyboardTestKey(0), 0u);
}

TEST_F(KeyboardDriverTest, LettersFollowShiftAndCapsLock) {
  // For letters Caps Lock reverses Shift: both together give 'a' again, though the flags still
  // report Shift. Caps Lock alone sets no flag.
  struct Case {
    bool shift, capsLock;
    std::uint8_t character, flags;
  } cases[] = {{false, false, 'a', 0},
               {true, false, 'A', KEY_RECORD_FLAG_SHIFT},
               {true, true, 'a', KEY_RECORD_FLAG_SHIFT},
               {false, true, 'A', 0}};
  for (const Case& c : cases) {
    RecordCapsLock(c.capsLock);
    if (c.shift) Press(VK_KEY_LEFT_SHIFT, 0x2A);
    Press('A', kScanA, 'a', 'A');
    const KeyRecord r = ReadKeyWithScan(kScanA);
    EXPECT_EQ(r.character, c.character) << c.shift << c.capsLock;
    EXPECT_EQ(r.scanCode, kScanA);
    EXPECT_EQ(r.flags, c.flags);
    Release('A', kScanA);
    if (c.shift) Release(VK_KEY_LEFT_SHIFT, 0x2A);
    // Empties what the releases may have left, so that the next case starts with no key waiting.
    while (KeyWaiting()) {
    }
  }
}

TEST_F(KeyboardDriverTest, ShiftWithTheOneKeyGivesAnExclamationMark) {
  Press(VK_KEY_RIGHT_SHIFT, 0x36);
  Press('1', kScan1, '1', '!');
  const KeyRecord r = ReadKeyWithScan(kScan1);
  EXPECT_EQ(r.character, '!');
  EXPECT_EQ(r.flags, KEY_RECORD_FLAG_SHIFT);
}

TEST_F(KeyboardDriverTest, ControlAndAltAreReportedAndKeysWithoutCharactersGiveNone) {
  Press(VK_KEY_LEFT_CONTROL, 0x1D);
  Press(VK_KEY_LEFT_MENU, 0x38);
  Press(VK_KEY_UP, kScanUp);
  // Control and Alt are keys of their own and come before the arrow, so the read has to skip them.
  const KeyRecord r = ReadKeyWithScan(kScanUp);
  EXPECT_EQ(r.character, 0);
  EXPECT_EQ(r.flags, KEY_RECORD_FLAG_CONTROL | KEY_RECORD_FLAG_ALT);
}

TEST_F(KeyboardDriverTest, AReadKeyIsTakenFromTheWorldsKeyStates) {
  Press('A', kScanA, 'a', 'A');
  ASSERT_TRUE(KeyWaiting());
  ReadKey();
  // The key is still physically held here; reading it clears both bits, so a key taken as text is
  // no longer down for the world's input.
  EXPECT_EQ(State(kScanA) & (KEY_STATE_DOWN | KEY_STATE_PRESS_LATCH), 0);
}

// A window procedure that notes each message number in the vector registered as its owner.
std::intptr_t Collect(void* owner, std::uint32_t message, std::uintptr_t, std::uintptr_t) {
  static_cast<std::vector<std::uint32_t>*>(owner)->push_back(message);
  return 0;
}

TEST_F(KeyboardDriverTest, TestingForAKeyRemovesTheQueuedKeyMessagesOnly) {
  ResetMessageQueue();
  // The driver reaches the queue through this hook. It is global, so it is set back to null at the
  // end of the test.
  SetInputMessageRemover(RemoveQueuedMessages);
  std::vector<std::uint32_t> seen;
  constexpr WindowHandle kView = 0x77;
  RegisterMessageWindow(kView, Collect, &seen);
  PostMessageTo(kView, WM_KEYDOWN, 'A', 0);
  PostMessageTo(kView, WM_MOUSEMOVE, 0, 0);
  PostMessageTo(kView, WM_KEYUP, 'A', 0);
  KeyWaiting();
  QueuedMessage m{};
  while (PeekQueuedMessage(&m, 0, 0, 0, PEEK_REMOVE)) DispatchQueuedMessage(m);
  // Both key messages are gone, and the mouse move posted between them is still delivered.
  EXPECT_EQ(seen, std::vector<std::uint32_t>{WM_MOUSEMOVE});
  ResetMessageQueue();
  SetInputMessageRemover(nullptr);
}

class MouseDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInputState();
    // MouseSetRange returns the address of the driver's mouse record, which later polls update in
    // place.
    CurrentMouseRecord = reinterpret_cast<MouseRecord*>(MouseSetRange(Word(&range)));
  }
  void TearDown() override {
    // Only tests that called OpenDisplayOn have anything to release. The display is closed before
    // the records it was opened with are freed.
    if (screen_ != nullptr) {
      DisplayClose(0);
      LowArenaFree(screen_);
      LowArenaFree(init_);
    }
    CurrentMouseRecord = nullptr;
    ResetInputState();
  }
  // The display driver opened on a window (opening touches no window).
  void OpenDisplayOn(std::uint32_t window) {
    // These records are passed on as 32-bit addresses, so they come from the low arena and not
    // from the stack or the ordinary heap.
    screen_ = static_cast<ScreenDescription*>(LowArenaAllocate(sizeof(ScreenDescription)));
    init_ = static_cast<DriverInitRecord*>(LowArenaAllocate(sizeof(DriverInitRecord)));
    *screen_ = ScreenDescription{};
    screen_->windowHandle = window;
    *init_ = DriverInitRecord{};
    init_->settings = Address32(screen_);
    DisplayOpen(Word(init_));
    // Pointer positions count only over the display's window, so the tests below depend on this
    // handle having been taken.
    ASSERT_EQ(DisplayWindow(), window);
  }
  // The odd width shows the rounding: 641 / 2 gives 320, and 480 / 2 gives 240.
  PointerRange range{0, 0, 641, 480, 0, 0};
  ScreenDescription* screen_ = nullptr;
  DriverInitRecord* init_ = nullptr;
};

TEST_F(MouseDriverTest, TheRangeCentresThePointerWithNoButtons) {
  ASSERT_NE(CurrentMouseRecord, nullptr);
  EXPECT_EQ(CurrentMouseRecord->x, 320);
  EXPECT_EQ(CurrentMouseRecord->y, 240);
  EXPECT_EQ(CurrentMouseRecord->buttons, 0u);
  EXPECT_EQ(CurrentMouseRecord->timerRequest, 0u);
  const auto* d = reinterpret_cast<const DriverDescriptor*>(MouseOpen(0));
  EXPECT_EQ(d->status, DRIVER_STATUS_OK);
  EXPECT_STREQ(d->name, "Mouse");
}

// Events that come together between two polls (a move and the press right
// after it, the drag, the release) are polled one change at a time, each
// where it happened, and then the pointer where it is now.
TEST_F(MouseDriverTest, EachButtonChangeIsPolledInTurnWhereItHappened) {
  constexpr std::uint32_t kView = 0x4242;
  OpenDisplayOn(kView);
  RecordPointerEvent(kView, 15, 25, 0);
  MousePoll(0);
  EXPECT_EQ(CurrentMouseRecord->x, 15);
  EXPECT_EQ(CurrentMouseRecord->y, 25);
  RecordPointerEvent(kView, 40, 50, 0);
  RecordPointerEvent(kView, 40, 50, INPUT_BUTTON_LEFT | INPUT_BUTTON_MIDDLE);
  RecordPointerEvent(kView, 60, 70, INPUT_BUTTON_LEFT | INPUT_BUTTON_MIDDLE);
  RecordPointerEvent(kView, 62, 72, INPUT_BUTTON_MIDDLE);
  RecordPointerEvent(kView, 64, 74, INPUT_BUTTON_MIDDLE);
  struct Seen {
    int x, y;
    unsigned buttons;
  };
  // Five events give three polls: the press at 40,50, the release at 62,72, and then the present
  // position 64,74. The drag to 60,70 changes no button, so it is never seen on its own.
  for (const Seen& want : {Seen{40, 50, 1}, Seen{62, 72, 0}, Seen{64, 74, 0}}) {
    MousePoll(0);
    EXPECT_EQ(CurrentMouseRecord->x, want.x);
    EXPECT_EQ(CurrentMouseRecord->y, want.y);
    // The low 16 bits hold the buttons; the upper half carries the steering byte and is masked
    // off.
    EXPECT_EQ(CurrentMouseRecord->buttons & 0xFFFF, want.buttons);  // the middle button is the view's
  }
  // The pointer over some other window is no position in the view.
  RecordPointerEvent(kView + 1, 70, 80, INPUT_BUTTON_LEFT);
  MousePoll(0);
  // The position stays at the last one inside the view, but the left button is reported all the
  // same.
  EXPECT_EQ(CurrentMouseRecord->x, 64);
  EXPECT_EQ(CurrentMouseRecord->buttons & 0xFFFF, 1u);
}

// Changes from before a dialogue opened are not its news.
TEST_F(MouseDriverTest, ForgottenChangesAreNotPolled) {
  constexpr std::uint32_t kView = 0x4242;
  OpenDisplayOn(kView);
  RecordPointerEvent(kView, 10, 10, INPUT_BUTTON_LEFT);
  RecordPointerEvent(kView, 12, 12, 0);
  // Without this the poll would first report the press at 10,10 with the left button down. With
  // it, only the present state remains: 12,12 and no button.
  ForgetEarlierInput();
  MousePoll(0);
  EXPECT_EQ(CurrentMouseRecord->x, 12);
  EXPECT_EQ(CurrentMouseRecord->buttons & 0xFFFF, 0u);
}

TEST_F(MouseDriverTest, ButtonsOtherThanLeftAndRightAreKeptAndTheTickIsStored) {
  // The poll may rewrite only the left and right button bits; the rest of the word belongs to
  // others and has to survive.
  CurrentMouseRecord->buttons = 0x4 | (0x01u << 16);  // third button, steering byte
  TickVariable ticks{0};
  TickVariable* saved = TickCounterPointer;
  // The poll writes the tick through this pointer. It is aimed at a local here and must be
  // restored before that local goes out of scope.
  TickCounterPointer = &ticks;
  const DriverWord now = MousePoll(0);
  EXPECT_EQ(ticks.load(), static_cast<std::uint32_t>(now));
  EXPECT_EQ(CurrentMouseRecord->buttons, 0x4 | (0x01u << 16));
  TickCounterPointer = saved;
}

// The road of one key: the platform's event reaches the driver's key states,
// the input poll turns them into the bound command event.
class KeyToEventTest : public ::testing::Test {
 protected:
  // The order matters: drivers are registered before they are described, and selected before the
  // keyboard is opened. Clearing KeyTable leaves no key bound, and setting the read index to the
  // write index empties the event ring.
  void SetUp() override {
    ResetInputState();
    ClearDriverClassTable();
    ClearDriverSelection();
    RegisterAllDrivers();
    DescribeDrivers();
    SelectDeviceDrivers();
    OpenKeyboardDriver();
    std::memset(KeyTable, 0, sizeof KeyTable);
    EventRingReadIndex = EventRingWriteIndex;
  }
  void TearDown() override {
    CloseKeyboardDriver();
    UnregisterDrivers();
    ClearDriverClassTable();
    std::memset(KeyTable, 0, sizeof KeyTable);
    ResetInputState();
  }
  // Runs one input poll and takes out every event it queued. The last code is the 0 that closes
  // each batch, so a poll with nothing to report gives {0}.
  std::vector<std::uint32_t> Poll() {
    PollInput();
    std::vector<std::uint32_t> codes;
    while (EventRingReadIndex != EventRingWriteIndex) {
      const std::uint32_t code = EventRing[EventRingReadIndex].code;  // a packed field
      codes.push_back(code);
      // The ring wraps, so the index goes back to 0 after the last entry.
      EventRingReadIndex = static_cast<std::uint16_t>((EventRingReadIndex + 1) % EVENT_RING_SIZE);
    }
    return codes;
  }
};

TEST_F(KeyToEventTest, AHeldKeyFiresEveryPollAndATapFiresOnce) {
  ASSERT_NE(KeyStates(), nullptr);
  // A row of 256 scan codes for each modifier state: the same arrow key has one command plain and
  // another with Shift.
  KeyTable[KEY_ROW_PLAIN * 256 + kScanUp] = 0x46000008;
  KeyTable[KEY_ROW_SHIFT * 256 + kScanUp] = 0x46000009;
  Press(VK_KEY_UP, kScanUp);
  EXPECT_EQ(Poll(), (std::vector<std::uint32_t>{0x46000008, 0}));
  EXPECT_EQ(Poll(), (std::vector<std::uint32_t>{0x46000008, 0}));
  Release(VK_KEY_UP, kScanUp);
  // The release adds no further event, because earlier polls already saw this press.
  EXPECT_EQ(Poll(), (std::vector<std::uint32_t>{0}));
  Press(VK_KEY_LEFT_SHIFT, 0x2A);
  Press(VK_KEY_UP, kScanUp);
  Release(VK_KEY_UP, kScanUp);
  // The key went down and up between two polls and still fires once, from the Shift row. Shift's
  // own entry is zero, so it adds nothing.
  EXPECT_EQ(Poll(), (std::vector<std::uint32_t>{0x46000009, 0}));
  EXPECT_EQ(Poll(), (std::vector<std::uint32_t>{0}));
}

TEST_F(KeyToEventTest, AFlushLetsAHeldKeyRestUntilItIsPressedAgain) {
  KeyTable[KEY_ROW_PLAIN * 256 + kScanA] = 0x46000040;
  Press('A', kScanA, 'a', 'A');
  // The key is still held after the flush, but it stays silent until a release and a new press.
  FlushInputMessages();
  EXPECT_EQ(Poll(), (std::vector<std::uint32_t>{0}));
  Release('A', kScanA);
  Press('A', kScanA, 'a', 'A');
  EXPECT_EQ(Poll(), (std::vector<std::uint32_t>{0x46000040, 0}));
}

}  // namespace
