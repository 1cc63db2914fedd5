/*
 * Events posted with PostWorldEvent wait in a ring until DrainWorldEvents takes them out in order.
 * Command events run their CommandTable entry, while other codes go to the drain's callback or,
 * without one, to the world event hook. The tests record what arrives in Seen and check the
 * indices, the parameter that posting fills in, the remembered event and the use counts. Ring,
 * tables and indices are globals, so a test sets the indices or empties the ring where the slot
 * matters.
 */
#include "engine/tests/frame_test_support.h"

namespace {

std::vector<std::uint32_t>& Seen() {
  static std::vector<std::uint32_t> seen;
  return seen;
}
void SeeEvent(std::uint32_t code) {
  Seen().push_back(code);
  DrainResult = 0x1234;  // a callback cannot change the drain result
}
// Commands take no argument and read the code from CurrentEventCode. It holds the command's number
// alone, so CommandEvent(5) is recorded as 5.
void SeeCommand() { Seen().push_back(CurrentEventCode); }

class EventRingTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Seen is a static that outlives a test, so it has to be emptied before each one.
    Seen().clear();
    for (int code : {5, 9, 17, 40}) CommandTable[code] = SeeCommand;
  }
};

// Six events from index 1020 fill slots 1020 to 1023, then 0 and 1. The write index ends at 1026 -
// 1024 = 2, and the count must still come out as 6 although the write index is now below the read
// index.
TEST_F(EventRingTest, TheRingWrapsAt1024AndKeepsTheOrder) {
  EventRingReadIndex = EventRingWriteIndex = 1020;
  for (std::uint32_t n = 0; n < 6; ++n) PostWorldEvent(0x57000000 + n, static_cast<std::uint16_t>(n));
  EXPECT_EQ(EventRingWriteIndex, 2);
  EXPECT_EQ(PendingEventCount(), 6);
  EXPECT_EQ(DrainWorldEvents(SeeEvent), 0u);
  EXPECT_EQ(Seen(), (std::vector<std::uint32_t>{0x57000000, 0x57000001, 0x57000002, 0x57000003, 0x57000004,
                                                 0x57000005}));
  EXPECT_EQ(EventRingReadIndex, 2);
}

// Equal indices mean an empty ring, so one of the 1024 slots has to stay free. On overflow the
// newest event is lost: the last one drained is still a 5, not the 9.
TEST_F(EventRingTest, AFullRingHolds1023EventsAndDropsTheNext) {
  for (int n = 0; n < EVENT_RING_CAPACITY; ++n) PostWorldEvent(CommandEvent(5), 0);
  EXPECT_EQ(PendingEventCount(), 1023);
  PostWorldEvent(CommandEvent(9), 0);
  EXPECT_EQ(PendingEventCount(), 1023);
  EXPECT_EQ(DroppedEventCount, 1u);
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Seen().size(), 1023u);
  EXPECT_EQ(Seen().back(), 5u);
}

TEST_F(EventRingTest, AZeroCodeEndsOneDrainAndTheRestWaits) {
  PostWorldEvent(CommandEvent(5), 0);
  PostWorldEvent(0, 0);
  PostWorldEvent(CommandEvent(9), 0);
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Seen(), std::vector<std::uint32_t>{5});
  // The zero entry was taken out with the first drain; only the event behind it is left.
  EXPECT_EQ(WaitingCodes(), std::vector<std::uint32_t>{CommandEvent(9)});
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Seen(), (std::vector<std::uint32_t>{5, 9}));
}

// SeeEvent writes 0x1234 to DrainResult both before and after command 40 sets 7, yet the drain
// returns 7: only a command's value counts.
TEST_F(EventRingTest, OtherEventsGoToTheCallbackWhichCannotChangeTheResult) {
  CommandTable[40] = [] { DrainResult = 7; };
  PostWorldEvent(0x4D020010, 0);
  PostWorldEvent(CommandEvent(40), 0);
  PostWorldEvent(0x57000003, 0);
  EXPECT_EQ(DrainWorldEvents(SeeEvent), 7u);
  EXPECT_EQ(Seen(), (std::vector<std::uint32_t>{0x4D020010, 0x57000003}));
}

TEST_F(EventRingTest, WithoutACallbackOtherEventsReachTheWorldEventHook) {
  RecordEveryHook();
  PostWorldEvent(0x4D020010, 0);
  DrainWorldEvents(nullptr);
  EXPECT_EQ(FrameLog(), std::vector<std::string>{"HookWorldEvent 4d020010"});
}

TEST_F(EventRingTest, MovementStepsWithoutAStepTakeTheDefaultStepWhenItFits) {
  struct Case {
    std::int32_t defaultStep;
    std::uint32_t code;
    std::uint16_t given;
    std::uint16_t stored;
  };
  // A given step of 77 is kept, and a default of 40000 counts as too large although 16 unsigned
  // bits could hold it. Commands 0x08, 0x10 and 0x17 take the default; 0x18 does not.
  const Case cases[] = {
      {1000, CommandEvent(0x10), 0, 1000}, {40000, CommandEvent(0x10), 0, 0},
      {1000, CommandEvent(0x10), 77, 77},  {1000, CommandEvent(0x08), 0, 1000},
      {1000, CommandEvent(0x17), 0, 1000}, {1000, CommandEvent(0x18), 0, 0},
  };
  for (const Case& c : cases) {
    // Each case reads slot 0, so the ring has to start from its first slot again.
    EmptyEventRing();
    MovementStep = c.defaultStep;
    PostWorldEvent(c.code, c.given);
    EXPECT_EQ(Val(EventRing[0].parameter), c.stored) << std::hex << c.code << " step " << std::dec << c.defaultStep;
  }
}

TEST_F(EventRingTest, PickCommandsTakeTheObjectUnderThePointer) {
  MovePointer(130, 40, 0);
  FrameCalls.pickObjectAt = [](int x, int y) { return static_cast<std::uint16_t>(x * 1000 + y); };
  PostWorldEvent(CommandEvent(0x32), 9);
  PostWorldEvent(CommandEvent(0x115), 9);
  PostWorldEvent(CommandEvent(0x120), 9);
  // 130 * 1000 + 40 is 130040, which the 16-bit parameter cuts to 130040 - 65536 = 64504. The
  // given 9 is overwritten for 0x32 and 0x115 and kept for 0x120.
  EXPECT_EQ(Val(EventRing[0].parameter), static_cast<std::uint16_t>(130 * 1000 + 40));
  EXPECT_EQ(Val(EventRing[1].parameter), static_cast<std::uint16_t>(130 * 1000 + 40));
  EXPECT_EQ(Val(EventRing[2].parameter), 9);
}

TEST_F(EventRingTest, APickInsideAViewIsMeasuredFromItsDisplay) {
  MovePointer(130, 40, 0);
  FrameCalls.pickObjectAt = [](int x, int y) { return static_cast<std::uint16_t>(x * 1000 + y); };
  // The origins are globals that outlast the test, so they are saved here and put back before the
  // checks.
  const std::uint16_t saved[2] = {DisplayOrigins[0][0], DisplayOrigins[0][1]};
  DisplayOrigins[0][0] = 100;
  DisplayOrigins[0][1] = 20;
  PointerViewpoint = 2;
  PostWorldEvent(CommandEvent(0x32), 0);
  ViewModeByte = 32;  // only the view mode of a running world corrects
  PostWorldEvent(CommandEvent(0x32), 0);
  DisplayOrigins[0][0] = saved[0];
  DisplayOrigins[0][1] = saved[1];
  // Measured from the display's origin the point is 130 - 100 = 30 and 40 - 20 = 20, giving 30020.
  // In view mode 32 the uncorrected point is used.
  EXPECT_EQ(Val(EventRing[0].parameter), 30 * 1000 + 20);
  EXPECT_EQ(Val(EventRing[1].parameter), static_cast<std::uint16_t>(130 * 1000 + 40));
}

TEST_F(EventRingTest, OnlyMarkedRowsAreRemembered) {
  EXPECT_EQ(EventTableCount, EVENT_TABLE_ROWS);
  int marked = 0;
  // Adds the masked value itself, so the sum is a number of rows only while EVENT_ROW_REMEMBERED
  // is 1.
  for (const EventTableRow& row : EventTable) marked += row.flags & EVENT_ROW_REMEMBERED;
  EXPECT_EQ(marked, 99);
  PostWorldEvent(0x57000004, 3);
  EXPECT_EQ(Val(RememberedEvent.code), 0x57000004u);
  EXPECT_EQ(Val(RememberedEvent.parameter), 3);
  PostWorldEvent(CommandEvent(5), 0);  // no command event is remembered
  PostWorldEvent(0x57000011, 0);       // not in the table
  EXPECT_EQ(Val(RememberedEvent.code), 0x57000004u);
  EXPECT_NE(FindEventRow(0x4D02002F), nullptr);
  EXPECT_EQ(FindEventRow(0x4D020030), nullptr);
}

// The 1025th code finds no free row and is not counted, while a code already in the table still
// is: the first one reaches 2.
TEST_F(EventRingTest, UseCountsStopTakingNewCodesAfter1024) {
  for (std::uint32_t n = 0; n < 1025; ++n) CountCommandUse(0x57000000 + n);
  CountCommandUse(0x57000000);
  EXPECT_EQ(CommandUseCount, 1024);
  EXPECT_EQ(CommandUse[0].count, 2u);
  EXPECT_EQ(CommandUse[1023].code, 0x57000000u + 1023);
}

// Out-of-range indices must not be used to reach into the ring. The drain finds nothing, and the
// next post starts from usable indices, so exactly one event is pending.
TEST_F(EventRingTest, IndicesALibraryBrokeReadAsAnEmptyRing) {
  EventRingWriteIndex = 3000;
  EventRingReadIndex = -4;
  EXPECT_EQ(PendingEventCount(), 0);
  EXPECT_EQ(DrainWorldEvents(nullptr), 0u);
  PostWorldEvent(CommandEvent(5), 0);
  EXPECT_EQ(PendingEventCount(), 1);
}

// The latch replaces the whole state, so key 30 is no longer down either. ASSERT stops at the
// first wrong key instead of reporting up to 256.
TEST_F(EventRingTest, FlushLatchesEveryKey) {
  TestKeyStates()[30] = KEY_STATE_DOWN;
  FlushInputMessages();
  for (int k = 0; k < 256; ++k) ASSERT_EQ(TestKeyStates()[k], KEY_STATE_PRESS_LATCH);
}

}  // namespace
