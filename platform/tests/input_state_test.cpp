/*
 * Feeds key and pointer events into the platform's input state by hand and checks what the queries
 * then report, with no window or X server involved. A recorded event changes the down state,
 * leaves a press for the next query to collect, and is passed to a sink if one is set. That state
 * belongs to the whole process, so the fixture resets it before and after each test. The last
 * three tests need no such state: they run tables of X key symbols and keycodes through the
 * functions that turn them into virtual keys, scan codes and characters.
 */
#include "platform/input_state.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <vector>

#include "platform/key_codes.h"

namespace {

class InputStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the clearing, so that nothing it might still hand to a sink stays in
    // the list.
    ResetInputState();
    seen().clear();
  }
  void TearDown() override { ResetInputState(); }
  // The list is a function-local static because Sink is static and has no fixture object to reach.
  // It therefore outlives each test, and SetUp has to empty it.
  static std::vector<KeyEvent>& seen() {
    static std::vector<KeyEvent> events;
    return events;
  }
  static void Sink(const KeyEvent& e) { seen().push_back(e); }
};

TEST_F(InputStateTest, BothShiftKeysOnlyWhenBothAreHeld) {
  // The rows run one after another without a reset, so they also test changes between states. From
  // the second row to the third, the left key goes up and the right one goes down. In the fourth,
  // the left is pressed while the right is still held.
  struct Case {
    bool left, right, both;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const Case& c : cases) {
    RecordKeyEvent(KEY_LEFT_SHIFT, 0x2A, c.left, 0, 0);
    RecordKeyEvent(KEY_RIGHT_SHIFT, 0x36, c.right, 0, 0);
    EXPECT_EQ(BothShiftKeysDown(), c.both);
    // The shared Shift code reads as down when either side is held, whereas BothShiftKeysDown
    // needs the two together.
    EXPECT_EQ(IsKeyDown(VK_KEY_SHIFT), c.left || c.right);
  }
}

TEST_F(InputStateTest, KeysOutsideTheRangeAreNeverDown) {
  // Valid key codes run from 0 to 255, so -1 and 256 are the nearest values outside. Setting them
  // must have no effect.
  SetKeyDown(-1, true);
  SetKeyDown(256, true);
  RecordKeyEvent(300, 1, true, 0, 0);
  EXPECT_FALSE(IsKeyDown(-1));
  EXPECT_FALSE(IsKeyDown(256));
  EXPECT_EQ(QueryAsyncKeyState(300), 0);
}

TEST_F(InputStateTest, AQueryReportsAPressOnceAndTheDownStateWhileHeld) {
  RecordKeyEvent('A', 0x1E, true, 'a', 'A');
  // The first query collects the press and reports it with the down state. The second finds only
  // the down state, as the press has been used up.
  EXPECT_EQ(QueryAsyncKeyState('A'), ASYNC_KEY_DOWN | ASYNC_KEY_PRESSED);
  EXPECT_EQ(QueryAsyncKeyState('A'), ASYNC_KEY_DOWN);
  // The held key typing again is no new press.
  RecordKeyEvent('A', 0x1E, true, 'a', 'A');
  EXPECT_EQ(QueryAsyncKeyState('A'), ASYNC_KEY_DOWN);
  RecordKeyEvent('A', 0x1E, false, 0, 0);
  EXPECT_EQ(QueryAsyncKeyState('A'), 0);
}

TEST_F(InputStateTest, APressReleasedBeforeTheQueryIsStillReportedAsPressed) {
  RecordKeyEvent('B', 0x30, true, 'b', 'B');
  RecordKeyEvent('B', 0x30, false, 0, 0);
  // The key is up again by the time of the query, so only the press is left to report. Without it,
  // a tap shorter than the caller's polling interval would be lost.
  EXPECT_EQ(QueryAsyncKeyState('B'), ASYNC_KEY_PRESSED);
  EXPECT_EQ(QueryAsyncKeyState('B'), 0);
}

TEST_F(InputStateTest, AModifierIsOnePressOfItsSharedKey) {
  RecordKeyEvent(VK_KEY_LEFT_SHIFT, 0x2A, true, 0, 0);
  EXPECT_EQ(QueryAsyncKeyState(VK_KEY_SHIFT), ASYNC_KEY_DOWN | ASYNC_KEY_PRESSED);
  // The side's own code, asked after the shared one, reads as down but brings no second press, so
  // a caller polling both codes counts one.
  EXPECT_EQ(QueryAsyncKeyState(VK_KEY_LEFT_SHIFT), ASYNC_KEY_DOWN);
  // Both held, one let go: Shift is still down.
  RecordKeyEvent(VK_KEY_RIGHT_SHIFT, 0x36, true, 0, 0);
  // The right key is still held here, so releasing the left one must not clear the shared code.
  RecordKeyEvent(VK_KEY_LEFT_SHIFT, 0x2A, false, 0, 0);
  EXPECT_TRUE(IsKeyDown(VK_KEY_SHIFT));
  RecordKeyEvent(VK_KEY_RIGHT_SHIFT, 0x36, false, 0, 0);
  EXPECT_FALSE(IsKeyDown(VK_KEY_SHIFT));
}

TEST_F(InputStateTest, AKeyTheKeymapShowedDownBeforeItsEventIsStillANewPress) {
  SetKeyEventSink(Sink);
  SetKeyDown(KEY_LEFT_SHIFT, true);  // as the keymap feed sets it
  RecordKeyEvent(KEY_LEFT_SHIFT, 0x2A, true, 0, 0);
  ASSERT_EQ(seen().size(), 1u);
  // A repeat has to be judged by earlier events and not by the down state. The state already reads
  // as down here, so a test of that alone would mark the first real press as a repeat.
  EXPECT_FALSE(seen()[0].repeat);
  EXPECT_TRUE(IsKeyDown(VK_KEY_SHIFT));
}

TEST_F(InputStateTest, TheSinkSeesSharedModifierKeysWithRepeatsMarked) {
  SetKeyEventSink(Sink);
  RecordKeyEvent(VK_KEY_RIGHT_CONTROL, 0x1D, true, 0, 0);
  RecordKeyEvent(VK_KEY_RIGHT_CONTROL, 0x1D, true, 0, 0);
  RecordKeyEvent(VK_KEY_RIGHT_CONTROL, 0x1D, false, 0, 0);
  ASSERT_EQ(seen().size(), 3u);
  // The sink is given the shared Control code although the right-hand code was recorded. The scan
  // code passes through unchanged.
  EXPECT_EQ(seen()[0].virtualKey, VK_KEY_CONTROL);
  EXPECT_EQ(seen()[0].scanCode, 0x1D);
  EXPECT_TRUE(seen()[0].down);
  EXPECT_FALSE(seen()[0].repeat);
  EXPECT_TRUE(seen()[1].repeat);
  EXPECT_FALSE(seen()[2].down);
  EXPECT_FALSE(IsKeyDown(VK_KEY_CONTROL));
}

TEST_F(InputStateTest, LosingTheKeyboardReleasesEveryHeldKey) {
  RecordKeyEvent(VK_KEY_UP, 0x48, true, 0, 0);
  RecordKeyEvent(VK_KEY_LEFT_SHIFT, 0x2A, true, 0, 0);
  // The sink is set only after the presses, so the list holds nothing but the releases that
  // ReleaseAllKeys sends.
  SetKeyEventSink(Sink);
  ReleaseAllKeys();
  EXPECT_FALSE(IsKeyDown(VK_KEY_UP));
  EXPECT_FALSE(IsKeyDown(VK_KEY_SHIFT));
  EXPECT_FALSE(IsKeyDown(VK_KEY_LEFT_SHIFT));
  // Three codes read as down, Up, Shift and left Shift, but only two keys were held. The shared
  // code must not produce a release of its own.
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].scanCode, 0x48);
  EXPECT_FALSE(seen()[0].down);
}

TEST_F(InputStateTest, KeysRememberTheirScanCodeAndCharacters) {
  // The last two arguments are the plain and the shifted character. The second argument of
  // KeyCharacter chooses between them.
  RecordKeyEvent('1', 0x02, true, '1', '!');
  EXPECT_EQ(KeyScanCode('1'), 0x02);
  EXPECT_EQ(KeyCharacter('1', false), '1');
  EXPECT_EQ(KeyCharacter('1', true), '!');
}

TEST_F(InputStateTest, ThePointerIsWhereItsLastEventPutIt) {
  // Window 0 means that no pointer event has arrived yet.
  EXPECT_EQ(ReadPointerState().window, 0u);
  // Coordinates are signed: -3 must come back as -3 and not as a large positive number.
  RecordPointerEvent(0x55, 12, -3, INPUT_BUTTON_RIGHT);
  const PointerReading p = ReadPointerState();
  EXPECT_EQ(p.window, 0x55u);
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, -3);
  EXPECT_EQ(p.buttons, INPUT_BUTTON_RIGHT);
}

TEST(KeyCodes, KeySymbolsGiveTheVirtualKeysOfTheirBaseLevel) {
  // Letters of either case give the capital's code, so XK_a gives 'A'. A keypad key has two
  // symbols with different results: XK_KP_Up gives the arrow's 0x26 and XK_KP_8 gives 0x68. A
  // symbol with no virtual key gives 0.
  struct Case {
    unsigned long keysym;
    int virtualKey;
  } cases[] = {
      {XK_a, 'A'},         {XK_Z, 'Z'},           {XK_7, '7'},        {XK_space, 0x20},
      {XK_Up, 0x26},       {XK_KP_Up, 0x26},      {XK_KP_8, 0x68},    {XK_F1, 0x70},
      {XK_F12, 0x7B},      {XK_Shift_L, 0xA0},    {XK_Shift_R, 0xA1}, {XK_Control_R, 0xA3},
      {XK_Alt_L, 0xA4},    {XK_Return, 0x0D},     {XK_Escape, 0x1B},  {XK_Tab, 0x09},
      {XK_semicolon, 0xBA}, {XK_bracketleft, 0xDB}, {XK_Delete, 0x2E}, {XK_VoidSymbol, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyOfKeysym(c.keysym), c.virtualKey) << c.keysym;
  EXPECT_EQ(GenericVirtualKey(0xA1), VK_KEY_SHIFT);
  EXPECT_EQ(GenericVirtualKey(0xA4), VK_KEY_MENU);
  EXPECT_EQ(GenericVirtualKey('Q'), 'Q');
}

TEST(KeyCodes, EvdevKeyCodesGiveSetOneScanCodesWithExtendedKeysOnTheirTwins) {
  // X keycodes are the evdev codes plus 8, and for the main block the evdev code equals the
  // set-one scan code: 38 - 8 = 30 = 0x1E for A. Extended keys need a mapping of their own. Up is
  // 111 - 8 = 103, yet has to give 0x48, the same as keypad 8.
  struct Case {
    unsigned keycode;
    int scanCode;
  } cases[] = {
      {9, 0x01},    // Escape
      {10, 0x02},   // 1
      {38, 0x1E},   // A
      {65, 0x39},   // space
      {67, 0x3B},   // F1
      {96, 0x58},   // F12
      {80, 0x48},   // keypad 8
      {111, 0x48},  // Up, like keypad 8
      {113, 0x4B},  // Left
      {114, 0x4D},  // Right
      {116, 0x50},  // Down
      {105, 0x1D},  // right Control
      {108, 0x38},  // right Alt
      {8, 0},       // below the key codes
      {255, 0},     // no PC key
  };
  for (const Case& c : cases) EXPECT_EQ(ScanCodeOfKeycode(c.keycode), c.scanCode) << c.keycode;
}

TEST(KeyCodes, KeySymbolsTypeTheirCharacters) {
  // Zero means that the key types nothing. Delete is among those, while Backspace, Return and
  // Escape give their control characters 8, 13 and 27.
  struct Case {
    unsigned long keysym;
    int character;
  } cases[] = {{XK_a, 'a'},         {XK_A, 'A'},      {XK_exclam, '!'}, {XK_Return, 13},  {XK_BackSpace, 8},
               {XK_Escape, 27},     {XK_KP_5, '5'},   {XK_eacute, 0xE9}, {XK_Up, 0},      {XK_F1, 0},
               {XK_Delete, 0}};
  for (const Case& c : cases) EXPECT_EQ(CharacterOfKeysym(c.keysym), c.character) << c.keysym;
}

}  // namespace
