/*
 * Whole frames are run through RunFrame with the engine's drawing, motion and script calls
 * replaced by functions that write a line to FrameLog, so a test can compare what ran and in which
 * order. Events and key states set before the call are polled, exchanged with the network driver
 * and drained first; motion, scripts and the chain of views follow. Palette, display mode and
 * network requests are caught by functions put into driver slots. The recorders are globals or
 * statics, because the replacement functions capture nothing, and they have to be cleared before
 * use.
 */
#include "engine/tests/frame_test_support.h"

#include <chrono>

#include "engine/world_clock.h"
#include "little_endian.h"
#include "world/palette_bank.h"

namespace {

std::uint8_t g_root[8];

void Log(const char* what) { FrameLog().push_back(what); }

// Sets up two chained views on one display. View 1 covers x 0 to 319 and y 0 to 239, and view 2
// lies inside it from x 100 to 200, so a pointer at (150, 50) is over both, while one at (50, 50)
// is over view 1 alone.
class FrameCycleTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    FrameCalls.worldRoot = [] { return g_root; };
    FrameCalls.updateObjectMotion = [](std::uint8_t*) { Log("motion"); };
    FrameCalls.runObjectScripts = [](std::uint8_t*) { Log("scripts"); };
    FrameCalls.renderView = [](std::uint8_t*) { Log("render"); };
    FrameCalls.startViewDisplayLists = [] { Log("lists"); };
    FrameCalls.sortDisplayList = [] { Log("sort"); };
    FrameCalls.showScriptWindows = [] { Log("script windows"); };
    FrameCalls.presentFrame = [] { Log("present"); };
    FrameCalls.drawBackdrop = [] { Log("backdrop"); };
    FrameCalls.flushDrawLists = [] { Log("flush"); };
    FrameCalls.updateGauges = [](std::uint16_t n) { FrameLog().push_back("gauges " + std::to_string(n)); };
    FrameCalls.keepPointerViewList = [] { Log("keep list"); };
    FrameCalls.restorePointerViewList = [] { Log("restore list"); };
    FrameCalls.openTimingDialogue = [](std::uint32_t*) { Log("timing open"); };
    FrameCalls.closeTimingDialogue = [] { Log("timing close"); };
    CommandTable[5] = [] { FrameLog().push_back("command " + std::to_string(CurrentEventCode)); };
    // Gives the tests a command that leaves a drain result; RunFrame then returns this 1.
    CommandTable[127] = [] {
      Log("command 127");
      DrainResult = 1;
    };
    // Viewpoint 1 is current; the chain is 1 -> 2 on display 0.
    for (int n : {1, 2}) {
      ViewpointRecord& v = TestViewpoint(n);
      v.winleft = 0;
      v.winright = 319;
      v.wintop = 0;
      v.winbottom = 239;
      // Gives the viewpoints the distinct numbers 11 and 12, so a test can tell which of them was
      // stored for a station.
      v.worldvp = static_cast<std::uint16_t>(10 + n);
    }
    TestViewpoint(1).nextwin = 2;
    TestViewpoint(2).winleft = 100;
    TestViewpoint(2).winright = 200;
  }

  // Keeps the order of the lines that do not begin with `prefix`. An empty prefix matches each
  // line and gives an empty result.
  std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) != 0) out.push_back(line);
    }
    return out;
  }
};

TEST_F(FrameCycleTest, PhasesAndHooksRunInOrder) {
  RecordEveryHook();
  MovePointer(150, 50, 0);  // under both views: the later one is the pointer's
  RunFrame(1);
  // Script windows and the present belong to the first view only. The pointer's view list is kept
  // right after view 2 is drawn, since that is the view under the pointer, and is restored after
  // the frame's last hook.
  EXPECT_EQ(FrameLog(), (std::vector<std::string>{
                            "HookBeforeInputPoll", "HookAfterInputPoll",
                            "HookBeforeDrainEvents", "HookAfterDrainEvents",
                            "HookBeforeMotion", "motion", "HookBeforeObjectScripts", "scripts",
                            "HookAfterObjectScripts",
                            // view 1, the first: presents the previous frame's buffer
                            "HookBeforeRender", "render", "HookAfterRender", "lists", "sort",
                            "HookBeforePresent", "script windows", "present",
                            "backdrop", "HookBeforeFlushDrawLists", "flush", "HookAfterFlushDrawLists",
                            "HookBeforeGauges", "gauges 1",
                            // view 2
                            "HookBeforeRender", "render", "HookAfterRender", "lists", "sort",
                            "backdrop", "HookBeforeFlushDrawLists", "flush", "HookAfterFlushDrawLists",
                            "HookBeforeGauges", "gauges 2", "keep list",
                            "HookFrameEnd", "restore list"}));
  EXPECT_EQ(PointerViewpoint, 2);
  // Two views were drawn but one frame was presented, so the counter rises by one.
  EXPECT_EQ(FrameCounter, 1u);
}

TEST_F(FrameCycleTest, AKeyPressReachesItsCommandInTheSameFrame) {
  // The key table has a row of 256 codes for each shift state. The shift bit in the key's state
  // selects this row, so key 44 without it would look up another entry.
  KeyTable[KEY_ROW_SHIFT * 256 + 44] = CommandEvent(5);
  TestKeyStates()[44] = KEY_STATE_DOWN | KEY_STATE_PRESS_LATCH | KEY_STATE_SHIFT;
  EXPECT_EQ(RunFrame(1), FRAME_NORMAL);
  const auto log = FrameLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "command " + std::to_string(CommandEvent(5) & 0xFFFF));
  EXPECT_EQ(log[1], "motion");
  EXPECT_EQ(PendingEventCount(), 0);
}

// Command 127 leaves result 1 and the zero behind it ends the drain, so command 5 stays in the
// ring. Motion and scripts are skipped, but both views are still drawn and the frame is presented.
TEST_F(FrameCycleTest, ADrainResultSkipsMotionAndScriptsButNotDrawing) {
  PostWorldEvent(CommandEvent(127), 0);
  PostWorldEvent(0, 0);
  PostWorldEvent(CommandEvent(5), 0);
  CurrentStation = 3;
  EXPECT_EQ(RunFrame(1), 1);
  const auto log = FrameLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "motion"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "scripts"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "render"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "present"), 1);
  // The 0 behind command 5 is the batch end that this frame's own input poll posted.
  EXPECT_EQ(WaitingCodes(), (std::vector<std::uint32_t>{CommandEvent(5), 0}));
  EXPECT_EQ(CurrentStation, 3);  // the station is kept for the events left

  FrameLog().clear();
  // The next frame drains the waiting command first and then runs motion again. With nothing left
  // over, the station goes back to the local one.
  EXPECT_EQ(RunFrame(1), FRAME_NORMAL);
  EXPECT_EQ(FrameLog()[0], "command 5");
  EXPECT_EQ(FrameLog()[1], "motion");
  EXPECT_EQ(CurrentStation, LocalStation);
}

TEST_F(FrameCycleTest, TimerFlagsAreTakenOncePerFrame) {
  TimerFlags.store(0x06);
  // Raises a flag in the middle of the frame, after the flags were taken. TimerFlags then holds
  // 0x10 and not 0x16, because the take had already emptied it.
  FrameCalls.updateObjectMotion = [](std::uint8_t*) { TimerFlags.fetch_or(0x10); };
  RunFrame(1);
  EXPECT_EQ(FrameTimerFlags, 0x06u);
  EXPECT_EQ(TimerFlags.load(), 0x10u);  // raised after the take: waits for the next frame
  FrameCalls.updateObjectMotion = [](std::uint8_t*) {};
  RunFrame(1);
  EXPECT_EQ(FrameTimerFlags, 0x10u);
  EXPECT_EQ(TimerFlags.load(), 0u);
}

TEST_F(FrameCycleTest, AHeldToggleKeyActsOnlyEvery251Ms) {
  KeyTable[50] = CommandEvent(123);
  TestKeyStates()[50] = KEY_STATE_DOWN;
  // Moves the clock on before the first frame; the times below count from this point.
  AdvanceManualTimer(1000);
  int toggles = 0;
  std::uint32_t before = ViewFlags;
  for (int frame = 0; frame < 6; ++frame) {
    RunFrame(1);
    // Compares the flags with those of the frame before, so a change in either direction counts as
    // one toggle.
    toggles += ViewFlags != before;
    before = ViewFlags;
    AdvanceManualTimer(100);
  }
  EXPECT_EQ(toggles, 2);  // at 0 ms and at 300 ms; 100, 200, 400, 500 fall within the time
}

// Motion changes only CameraRecord, and the value arrives in viewpoint 1, the current one. Station
// 0 gets that viewpoint's worldvp, 10 + 1 = 11. All this happens although VIEWPOINT_NONE draws no
// view and leaves the frame counter alone.
TEST_F(FrameCycleTest, TheCameraRidesTheCurrentViewpointAndIsWrittenBack) {
  FrameCalls.updateObjectMotion = [](std::uint8_t*) { CameraRecord.xvoff = 777; };
  CurrentStation = 0;
  RunFrame(static_cast<std::int16_t>(VIEWPOINT_NONE));
  EXPECT_EQ(Val(TestViewpoint(1).xvoff), 777);
  EXPECT_EQ(StationViewpoints[0], 11);
  EXPECT_EQ(PointerViewpoint, VIEWPOINT_NONE);
  EXPECT_EQ(FrameCounter, 0u);
  EXPECT_EQ(std::count(FrameLog().begin(), FrameLog().end(), "render"), 0);
}

// View 1 is switched off and view 2 is on a display that is not selected. Motion and scripts run
// all the same; without a drawn view there is no present and no count.
TEST_F(FrameCycleTest, HiddenViewsDrawNothingAndPresentNothing) {
  TestViewpoint(1).winflags = WIN_OFF;
  TestViewpoint(2).displayindex = 1;  // only one display is selected
  RunFrame(1);
  EXPECT_EQ(Without(FrameLog(), "x"), (std::vector<std::string>{"motion", "scripts"}));
  EXPECT_EQ(FrameCounter, 0u);
}

TEST_F(FrameCycleTest, AChainThatLoopsIsDrawnABoundedNumberOfTimes) {
  TestViewpoint(2).nextwin = 1;
  RunFrame(1);
  // Views 1 and 2 point at each other, so following the chain to its end would never finish. The
  // check is an upper limit, not the exact number of draws.
  EXPECT_LE(std::count(FrameLog().begin(), FrameLog().end(), "render"), 51);
}

TEST_F(FrameCycleTest, TheFixedPickPointMakesTheCurrentViewpointThePointers) {
  ViewFlags = 0x20;
  // The point lies outside both views, so only the flag can make view 1 the pointer's view.
  MovePointer(600, 400, 0);
  RunFrame(1);
  EXPECT_EQ(PointerViewpoint, 1);
}

TEST_F(FrameCycleTest, StatusLinesKeep79CharactersAndDrawNewestLowest) {
  const std::string longLine(100, 'x');
  for (const char* text : {"one", "two", "three", "four"}) AddStatusLine(text);
  // The four lines have filled the four slots, so the fifth goes back to slot 0, where it is cut
  // to 79 characters.
  AddStatusLine(longLine.c_str());  // replaces "one"
  EXPECT_EQ(std::string(StatusLines[0]), longLine.substr(0, 79));
  FrameCalls.drawText = [](std::int16_t x, std::int16_t y, std::uint16_t alignment, std::uint16_t font,
                           std::int16_t, std::uint8_t background, std::uint8_t colour, const char* text,
                           std::uint8_t flags) {
    char line[160];
    std::snprintf(line, sizeof line, "text %d,%d a%u f%u b%u c%u g%u %.5s", x, y, alignment, font, background,
                  colour, flags, text);
    FrameLog().push_back(line);
  };
  // Ends the chain after view 1, so the lines are drawn once.
  TestViewpoint(1).nextwin = -1;
  TestViewpoint(1).winleft = 10;
  RunFrame(1);
  std::vector<std::string> texts;
  for (const std::string& line : FrameLog()) {
    if (line.rfind("text", 0) == 0) texts.push_back(line);
  }
  // The newest line stands 2 above the view's bottom, 239 - 2 = 237, and each older one 8 higher:
  // 229, 221, 213. The left edge is 10 + 2 = 12. The format prints only five characters of the
  // text.
  EXPECT_EQ(texts, (std::vector<std::string>{"text 12,237 a8 f6 b0 c15 g2 xxxxx", "text 12,229 a8 f6 b0 c15 g2 four",
                                             "text 12,221 a8 f6 b0 c15 g2 three", "text 12,213 a8 f6 b0 c15 g2 two"}));
}

std::vector<std::string>& PaletteRequests() {
  static std::vector<std::string> requests;
  return requests;
}
// The argument is the address of the request. Its first two 16-bit words, low byte first, are the
// first colour and the number of colours.
DriverWord RecordPalette(DriverWord argument) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(argument);
  PaletteRequests().push_back(std::to_string(ReadU16LE(bytes)) + " " + std::to_string(ReadU16LE(bytes + 2)));
  return 0;
}

TEST_F(FrameCycleTest, APendingPaletteRangeIsSentOnceAndReset) {
  static std::uint8_t colours[768];
  // The global must not go on pointing at this test's array, so the old pointer is put back before
  // the checks.
  std::uint8_t* saved = CurrentPaletteColours;
  CurrentPaletteColours = colours;
  PaletteRequests().clear();
  ASSERT_EQ(SetDriverSlot(RecordPalette, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_SET_PALETTE), 0);
  PendingPaletteFirst = 10;
  PendingPaletteLast = 20;
  RunFrame(1);
  RunFrame(1);
  CurrentPaletteColours = saved;
  // Both ends belong to the range, so 10 to 20 makes 11 colours. The second frame sends nothing,
  // because the reset leaves the first index, 0xFF, above the last, 0, and that means nothing is
  // pending.
  EXPECT_EQ(PaletteRequests(), std::vector<std::string>{"10 11"});
  EXPECT_EQ(PendingPaletteFirst, 0xFF);
  EXPECT_EQ(PendingPaletteLast, 0);
}

TEST_F(FrameCycleTest, FrameEventsRunTheirCommandsAndOthersReachTheHook) {
  RecordEveryHook();
  CommandTable[320] = [] { Log("open world"); };
  PostWorldEvent(0x4D020000, 0);
  // The event sets the frame's result as well as running command 320. 0x4D02000A below gives the
  // result 0, while 0x57000001 only reaches the hook and leaves FRAME_NORMAL.
  EXPECT_EQ(RunFrame(static_cast<std::int16_t>(VIEWPOINT_NONE)), static_cast<std::int32_t>(0x4D000001));
  EXPECT_NE(std::find(FrameLog().begin(), FrameLog().end(), "open world"), FrameLog().end());
  EXPECT_EQ(LastFrameEventCode, 0x4D020000u);

  FrameLog().clear();
  PostWorldEvent(0x4D02000A, 0);
  EXPECT_EQ(RunFrame(static_cast<std::int16_t>(VIEWPOINT_NONE)), 0);

  FrameLog().clear();
  PostWorldEvent(0x57000001, 0);
  EXPECT_EQ(RunFrame(static_cast<std::int16_t>(VIEWPOINT_NONE)), FRAME_NORMAL);
  EXPECT_NE(std::find(FrameLog().begin(), FrameLog().end(), "HookWorldEvent 57000001"), FrameLog().end());
}

TEST_F(FrameCycleTest, MultiUserEventsComeBackThroughTheExchangeAndAreDispatchedPerStation) {
  UserCount = 2;
  LocalStation = 4;
  // Static, so that the command can write it without a capture.
  static std::int16_t seenStation;
  CommandTable[5] = [] { seenStation = CurrentStation; };
  PostWorldEvent(CommandEvent(5), 0);
  RunFrame(1);
  EXPECT_EQ(seenStation, 4);
  // The count of users is taken from the answer to the exchange, so the 2 set above falls to 1.
  EXPECT_EQ(UserCount, 1);  // the loopback answers for one station
  EXPECT_EQ(CurrentStation, 4);
}

TEST_F(FrameCycleTest, TheCaptureToggleIsPostedEveryFrameUnderItsFlag) {
  ViewFlags = 0x20000 | 0x40;
  static int toggles;
  // Set here and not with the declaration, because a static is initialised only once and the test
  // can be repeated in one process.
  toggles = 0;
  CommandTable[58] = [] { ++toggles; };
  RunFrame(1);
  RunFrame(1);
  EXPECT_EQ(toggles, 2);
  // Command 58 only counts here, so the flag was cleared by the frame itself and not by the
  // command.
  EXPECT_EQ(ViewFlags & 0x40, 0u);
}

// The wait happens in real time and is measured with the steady clock; the check accepts one
// millisecond less than the period of 80.
TEST_F(FrameCycleTest, TheFrameRateLimitWaitsOutTheMinimumFrameTime) {
  ViewFlags = 0x10000;
  ShortestFramePeriod = 80;
  const auto start = std::chrono::steady_clock::now();
  RunFrame(1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(79));
  EXPECT_GE(FrameTime, 80);
}

TEST_F(FrameCycleTest, TheTimingDisplayOpensWithItsTextAndClosesWhenSwitchedOff) {
  ViewFlags = 0x1;
  FrameCalls.timingTemplate = [] { return "EV    ....|"; };
  FrameCalls.triangleCount = [] { return std::uint32_t{1234}; };
  RunFrame(1);
  RunFrame(1);
  // The dialogue is opened on the first frame with the flag set and not again on the second; it
  // closes on the first frame without it.
  EXPECT_EQ(std::count(FrameLog().begin(), FrameLog().end(), "timing open"), 1);
  EXPECT_TRUE(TimingDialogueShown);
  EXPECT_EQ(std::string(TimingText, 2), "EV");
  EXPECT_EQ(std::string(TimingText + 102, 4), "  55");  // a frame time of 0 counts as 55
  // The numbers are set flush right: 55 fills a field of four characters and 1234 one of five.
  EXPECT_EQ(std::string(TimingText + 116, 5), " 1234");
  ViewFlags = 0;
  RunFrame(1);
  EXPECT_FALSE(TimingDialogueShown);
  EXPECT_EQ(std::count(FrameLog().begin(), FrameLog().end(), "timing close"), 1);
}

}  // namespace

namespace {

std::vector<std::string>& ModeRequests() {
  static std::vector<std::string> requests;
  return requests;
}
// Copies the request out of the address in the argument and keeps it as "flags mode widthxheight
// buffer". The copy is needed because the request need not outlive the call.
DriverWord RecordMode(DriverWord argument) {
  DisplayModeRequest r;
  std::memcpy(&r, reinterpret_cast<const void*>(argument), sizeof r);
  ModeRequests().push_back(std::to_string(r.flags) + " " + std::to_string(r.mode) + " " + std::to_string(r.width) +
                           "x" + std::to_string(r.height) + " " + std::to_string(r.buffer));
  return argument;
}

TEST_F(FrameCycleTest, ASurfaceViewDrawsIntoItsSpriteImage) {
  ModeRequests().clear();
  ASSERT_EQ(SetDriverSlot(RecordMode, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_SET_MODE), 0);
  ASSERT_NE(WorldSpritePlacements[0], nullptr);
  // The sprite count is a global beyond the fixture's viewpoints, so it is saved and put back.
  const std::uint16_t savedCount = WorldSpriteCount;
  WorldSpriteCount = 5;
  WorldSpritePlacements[0][3].width = 64;
  WorldSpritePlacements[0][3].height = 32;
  WorldSpritePlacements[0][3].imageHandle = 4711;
  TestViewpoint(2).winflags = WIN_SURFACE;
  // Zone record 2 leads to placement 3, one further on, which is why the image was set up in that
  // entry.
  TestViewpoint(2).zonerecord = 2;
  RunFrame(1);
  // Without an image the view is drawn where it is, with no switch.
  WorldSpritePlacements[0][3].imageHandle = 0;
  RunFrame(1);
  WorldSpriteCount = savedCount;
  // Both requests come from the first frame, mode 255 and then mode 0, with the image's size and
  // handle. The second frame adds none, because the handle is 0.
  EXPECT_EQ(ModeRequests(), (std::vector<std::string>{"2 255 64x32 4711", "2 0 64x32 4711"}));
}

// An exchange that answers with two stations: the local events come back as
// station 7's, and station 2 sends one event of its own.
std::uint8_t g_exchange_table[2 + 2 * 8];
// One row of eight events for each station. The table holds addresses of these rows, so they have
// to stay in place after the exchange returns.
WorldEvent g_station_events[2][8];
std::uint16_t g_local_bytes;
// Builds the answer in the form the frame reads: a 16-bit count, then for each station an 8-byte
// entry with its number, the byte count of its events and their 32-bit address. The return value
// is the address of the table.
DriverWord TwoStationExchange(DriverWord argument) {
  NetworkExchangeRequest packet;
  std::memcpy(&packet, reinterpret_cast<const void*>(argument), sizeof packet);
  g_local_bytes = packet.byteCount;
  // An event takes 6 bytes, so 48 bytes are the eight events a row can hold; a longer batch is cut
  // to fit.
  std::memcpy(g_station_events[0], PointerFrom32(packet.events), std::min<std::size_t>(packet.byteCount, 48));
  g_station_events[1][0] = WorldEvent{CommandEvent(5), 2};
  // A zero code ends the batch. Together with the command this makes the 12 bytes given in the
  // entry below.
  g_station_events[1][1] = WorldEvent{0, 0};
  const NetworkStationEvents entries[2] = {
      {7, packet.byteCount, Address32(g_station_events[0])},
      {2, 12, Address32(g_station_events[1])},
  };
  WriteU16LE(g_exchange_table, 2);
  // The entries start at offset 2, which is not aligned for their 32-bit address, so they are
  // copied in as bytes.
  std::memcpy(g_exchange_table + 2, entries, sizeof entries);
  return reinterpret_cast<DriverWord>(g_exchange_table);
}

std::vector<std::string>& Dispatched() {
  static std::vector<std::string> dispatched;
  return dispatched;
}

// While an event is dispatched, CurrentStation is the station it came from: 7 with parameter 1,
// then 2 with parameter 2. Afterwards it is the local station again, and the count of users
// matches the table's two entries.
TEST_F(FrameCycleTest, EveryStationsEventsAreDispatchedInTableOrder) {
  ASSERT_EQ(SetDriverSlot(TwoStationExchange, DRIVER_CLASS_NETWORK, 0, NETWORK_SLOT_EXCHANGE), 0);
  UserCount = 2;
  LocalStation = 7;
  Dispatched().clear();
  CommandTable[5] = [] {
    Dispatched().push_back(std::to_string(CurrentStation) + ":" + std::to_string(CurrentEventParameter));
  };
  PostWorldEvent(CommandEvent(5), 1);
  RunFrame(1);
  EXPECT_EQ(g_local_bytes, 12);  // the event and the poll's batch end
  EXPECT_EQ(Dispatched(), (std::vector<std::string>{"7:1", "2:2"}));
  EXPECT_EQ(UserCount, 2);
  EXPECT_EQ(CurrentStation, 7);
}

// The local command 127 comes back as station 7's and leaves result 1. Station 2 follows in the
// table and does have a command 5, which must not run.
TEST_F(FrameCycleTest, ADrainResultLeavesTheLaterStationsUndrained) {
  ASSERT_EQ(SetDriverSlot(TwoStationExchange, DRIVER_CLASS_NETWORK, 0, NETWORK_SLOT_EXCHANGE), 0);
  UserCount = 2;
  LocalStation = 7;
  Dispatched().clear();
  CommandTable[5] = [] { Dispatched().push_back(std::to_string(CurrentStation)); };
  PostWorldEvent(CommandEvent(127), 0);
  EXPECT_EQ(RunFrame(1), 1);
  EXPECT_TRUE(Dispatched().empty());
  EXPECT_EQ(CurrentStation, 7);
}

// A network slot that answers nothing usable (no link library behind it, or
// the slot's default that hands the request back): the frame still acts on
// this station's own events.
DriverWord NoTableExchange(DriverWord) { return 0; }

TEST_F(FrameCycleTest, WithoutALinkTheLocalEventsStillTakeEffect) {
  const DriverSlot slots[] = {NoTableExchange, DefaultDriverSlot};
  for (DriverSlot slot : slots) {
    ASSERT_EQ(SetDriverSlot(slot, DRIVER_CLASS_NETWORK, 0, NETWORK_SLOT_EXCHANGE), 0);
    // Set again in each pass, because a frame can change the count of users.
    UserCount = 3;
    LocalStation = 2;
    Dispatched().clear();
    CommandTable[5] = [] {
      Dispatched().push_back(std::to_string(CurrentStation) + ":" + std::to_string(CurrentEventParameter));
    };
    PostWorldEvent(CommandEvent(5), 4);
    RunFrame(1);
    EXPECT_EQ(Dispatched(), (std::vector<std::string>{"2:4"}));
  }
}

// A driver's table that claims more events than a ring holds.
WorldEvent* g_many_events;
DriverWord OversizedExchange(DriverWord) {
  static std::uint8_t table[10];
  // 0xFFFF bytes would be 10922 whole events of 6 bytes, far more than the 2000 behind the
  // address, so the frame must not believe the count.
  const NetworkStationEvents entry{1, 0xFFFF, Address32(g_many_events)};
  WriteU16LE(table, 1);
  std::memcpy(table + 2, &entry, sizeof entry);
  return reinterpret_cast<DriverWord>(table);
}

TEST_F(FrameCycleTest, AStationsEventsAreCutToOneRing) {
  ASSERT_EQ(SetDriverSlot(OversizedExchange, DRIVER_CLASS_NETWORK, 0, NETWORK_SLOT_EXCHANGE), 0);
  // Comes from AllocateMemory so that its address fits the entry's 32-bit field, and is freed only
  // after the frame has read it.
  g_many_events = static_cast<WorldEvent*>(AllocateMemory(2000 * sizeof(WorldEvent)));
  // None of the codes is zero, so no batch end can stop the drain early: the count shows exactly
  // where the frame made its cut.
  for (int n = 0; n < 2000; ++n) g_many_events[n] = WorldEvent{CommandEvent(5), 0};
  UserCount = 2;
  static int count;
  count = 0;
  CommandTable[5] = [] { ++count; };
  RunFrame(1);
  FreeMemory(g_many_events);
  EXPECT_EQ(count, EVENT_RING_CAPACITY);
}

}  // namespace
