/*
 * Runs one frame of the world, from input to drawing. RunFrame polls the input and drains the
 * events, either directly or through the network exchange; if no event changed the frame result,
 * motion and object scripts follow, and then the chain of viewpoints is drawn. The camera is
 * worked on as a copy in CameraRecord, loaded from a viewpoint's record and stored back later, so
 * the order of loads and stores matters. Handlers end the event work through FrameResult. The
 * stages leave stamps in FrameTimes, from which the frame time, the rate limit and the timing text
 * are worked out.
 */
#include "engine/event_drain.h"
#include "engine/event_ring.h"
#include "engine/frame_cycle.h"

#include <algorithm>
#include <cstring>

#include "engine/base/command_codes.h"
#include "engine/base/viewer_mode.h"
#include "engine/command_dispatch.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_control.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/frame_phases.h"
#include "engine/host/viewer_service_record.h"
#include "engine/input_poll.h"
#include "engine/base/number_text.h"
#include "engine/viewpoint_record.h"
#include "engine/world_clock.h"
#include "platform/address_space.h"
#include "platform/tick.h"
#include "world/palette_bank.h"
#include "world_event.h"

std::int16_t CurrentStation;
std::int16_t LocalStation;
std::uint16_t StationViewpoints[STATION_LIMIT];
std::uint32_t FrameTimerFlags;
std::int32_t FrameResult = FRAME_NORMAL;
std::uint32_t FrameCounter;
std::uint8_t FullRedrawFlag;
// First above last means that no palette range is waiting to be sent.
std::uint8_t PendingPaletteFirst = 0xFF;
std::uint8_t PendingPaletteLast = 0;
std::uint8_t PaletteSettingAtStart;
char StatusLines[STATUS_LINE_COUNT][STATUS_LINE_SIZE];
std::int16_t StatusLineIndex;
std::uint8_t StatusLinesShown;
FrameStamps FrameTimes;
std::int32_t FrameTime;
char TimingText[TIMING_TEXT_SIZE];
bool TimingDialogueShown;
// Set only for codes found in kFrameEvents, not for those passed on to the hook.
std::uint32_t LastFrameEventCode;

namespace {
constexpr int kViewpointLimit = 51;  // a chain never visits more
constexpr std::uint16_t kSurfaceFlags = 2;

// The multi-user packet: every event of the frame, built without allocating.
WorldEvent g_packet_events[EVENT_RING_CAPACITY];
NetworkExchangeRequest g_packet;

ViewpointRecord* g_current_record;  // the record the camera was loaded from
std::uint32_t g_previous_after_status;
bool g_timing_text_ready;
std::uint32_t g_timing_variables[1];
DisplayModeRequest g_surface_request;

#pragma pack(push, 1)
// The block handed to the display driver. The colours field is a 32-bit address, so the request is
// filled only after TryAddress32 has succeeded.
struct PaletteRequest {
  std::uint16_t first;
  std::uint16_t count;
  std::uint32_t colours;
};
#pragma pack(pop)
static_assert(sizeof(PaletteRequest) == 8);
PaletteRequest g_palette_request;

std::uint32_t Now() { return ReadTickCounter(); }
void Hook(int slot) { CallApplicationHook(slot); }

int DisplayCount() { return SelectedDriverCounts[DRIVER_CLASS_DISPLAY]; }
// The list entry is reduced to an index within the class, the form that DisplayOrigins and
// CurrentDriverIndex use.
int DisplayAt(int k) { return SelectedDriverLists[DRIVER_CLASS_DISPLAY][k] % DRIVERS_PER_CLASS; }
// A position outside the selected displays leaves the current display as it was.
void MakeCurrentDisplay(int k) {
  if (k >= 0 && k < DisplayCount()) {
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = static_cast<std::uint16_t>(DisplayAt(k));
  }
}

void NoteStationViewpoint() {
  SetStationViewpoint(CurrentStation, CameraRecord.worldvp);
}

// Makes a viewpoint the working camera and notes it for the current station. With a null record
// CameraRecord keeps its earlier contents, so work that needs a camera goes on with the last one
// loaded.
void LoadCamera(ViewpointRecord* record) {
  g_current_record = record;
  if (record == nullptr) return;
  std::memcpy(&CameraRecord, record, sizeof CameraRecord);
  NoteStationViewpoint();
}

// CameraRecord itself is excluded because memcpy must not be given overlapping blocks.
void StoreCamera(ViewpointRecord* record) {
  if (record != nullptr && record != &CameraRecord) std::memcpy(record, &CameraRecord, sizeof CameraRecord);
}

// Numbers outside 0 to 50 give null, so callers test the result before they read the record.
ViewpointRecord* Viewpoint(int number) {
  if (number < 0 || number >= kViewpointLimit) return nullptr;
  return FrameCalls.viewpointRecord(static_cast<std::uint16_t>(number));
}

// The next viewpoint of the chain after `number`, -1 at the end.
int NextInChain(const ViewpointRecord* record) { return record != nullptr ? record->nextwin : -1; }

bool OnSelectedDisplay(const ViewpointRecord* record) { return record->displayindex < DisplayCount(); }

// Drains in rounds, since the hooks and handlers may post more events and a drain also stops at a
// code of 0 with events still waiting. The test reads FrameResult and not the drain's own result
// because actions such as OpenWorld set FrameResult directly. Once it has changed, the remaining
// events stay undispatched.
void DrainRing() {
  while (PendingEventCount() > 0) {
    Hook(ServiceSlot::HookBeforeDrainEvents);
    std::uint32_t result = DrainWorldEvents(HandleFrameEvent);
    if (result != 0) FrameResult = static_cast<std::int32_t>(result);
    Hook(ServiceSlot::HookAfterDrainEvents);
    if (FrameResult != FRAME_NORMAL) return;
  }
}

// Every station dispatches the same events in the same order: this station's
// own events take effect only as they come back from the exchange.
void ExchangeAndDrain() {
  const int count = PendingEventCount();
  // Copies the waiting events out in order, so a queue that wraps past the end of the ring becomes
  // one straight run. For events at 1022, 1023 and 0 the packet holds them at 0, 1 and 2. Indices
  // out of range give a count of 0, so the ring is not read then.
  for (int n = 0; n < count; ++n) {
    g_packet_events[n] = EventRing[EventRingReadIndex];
    EventRingReadIndex = static_cast<std::int16_t>((EventRingReadIndex + 1) % EVENT_RING_SIZE);
  }
  std::uint32_t events = 0;
  if (!TryAddress32(g_packet_events, &events)) return;
  g_packet = NetworkExchangeRequest{static_cast<std::uint16_t>(LocalStation),
                           static_cast<std::uint16_t>(count * sizeof(WorldEvent)), events};
  const auto* table = reinterpret_cast<const std::uint8_t*>(
      CallDriverSlot(DRIVER_CLASS_NETWORK, CurrentDriverIndex[DRIVER_CLASS_NETWORK], NETWORK_SLOT_EXCHANGE,
                     reinterpret_cast<DriverWord>(&g_packet)));
  // A null result and the request's own address handed back both count as no answer.
  if (table == nullptr || table == reinterpret_cast<const std::uint8_t*>(&g_packet)) {
    // No link answered: this station's events still take effect, as they
    // would alone.
    std::memcpy(EventRing, g_packet_events, static_cast<std::size_t>(count) * sizeof(WorldEvent));
    // The events now start at slot 0, so the indices must be 0 and the count. The count is at most
    // 1023 and therefore a valid write index.
    EventRingReadIndex = 0;
    EventRingWriteIndex = static_cast<std::int16_t>(count);
    CurrentStation = LocalStation;
    DrainRing();
    return;
  }
  // The table is a 16-bit station count followed directly by the entries. They start at offset 2
  // and may be unaligned, hence the copies with memcpy instead of reads through a cast pointer.
  std::uint16_t stations = 0;
  std::memcpy(&stations, table, sizeof stations);
  // RunFrame tests UserCount to choose between the exchange and a plain drain, so this answer also
  // affects the next frame.
  UserCount = static_cast<std::int16_t>(stations);
  // The driver's table is trusted only as far as one ring of events per
  // station and a station count the viewer keeps viewpoints for.
  for (int s = 0; s < stations && s < STATION_LIMIT; ++s) {
    NetworkStationEvents entry;
    std::memcpy(&entry, table + 2 + s * sizeof entry, sizeof entry);
    // The division drops a trailing partial event. The cap of 1023 keeps the write index valid:
    // 1024 would count as out of range and the ring would read as empty.
    const int n = std::min<int>(entry.byteCount / sizeof(WorldEvent), EVENT_RING_CAPACITY);
    const void* source = entry.events != 0 ? PointerFrom32(entry.events) : nullptr;
    if (source == nullptr && n > 0) continue;
    if (n > 0) std::memcpy(EventRing, source, static_cast<std::size_t>(n) * sizeof(WorldEvent));
    EventRingReadIndex = 0;
    EventRingWriteIndex = static_cast<std::int16_t>(n);
    // Set before the drain so that handlers act for the station the events came from. RunFrame
    // puts LocalStation back before motion starts.
    CurrentStation = static_cast<std::int16_t>(entry.station);
    DrainRing();
    if (FrameResult != FRAME_NORMAL) return;
  }
}

// Finds the viewpoint under the pointer by walking the whole chain without stopping at a hit, so
// where windows overlap the one later in the chain wins. With a fixed pick point the current
// viewpoint is taken instead and the pointer is ignored.
void FindPointerViewpoint(std::int16_t chainHead) {
  if ((ViewFlags & VIEW_FLAG_FIXED_PICK_POINT) != 0) {
    PointerViewpoint = FrameCalls.currentViewpoint();
    return;
  }
  PointerViewpoint = VIEWPOINT_NONE;
  if (static_cast<std::uint16_t>(chainHead) == VIEWPOINT_NONE) return;
  const int px = CurrentMouseRecord != nullptr ? CurrentMouseRecord->x : 0;
  const int py = CurrentMouseRecord != nullptr ? CurrentMouseRecord->y : 0;
  int number = chainHead;
  for (int step = 0; step < kViewpointLimit && number >= 0; ++step) {
    const ViewpointRecord* record = Viewpoint(number);
    if (record == nullptr) break;
    if ((record->winflags & (WIN_OFF | WIN_SURFACE)) == 0 && OnSelectedDisplay(record)) {
      const int display = DisplayAt(record->displayindex);
      // The unsigned cast turns a pointer left of or above the display into a large number: 100 -
      // 640 becomes 64996, which fails the test against a right edge such as 639.
      const auto x = static_cast<std::uint16_t>(px - DisplayOrigins[display][0]);
      const auto y = static_cast<std::uint16_t>(py - DisplayOrigins[display][1]);
      if (record->winleft <= x && x <= record->winright && record->wintop <= y && y <= record->winbottom) {
        PointerViewpoint = static_cast<std::uint16_t>(number);
      }
    }
    number = NextInChain(record);
  }
}

void DrawStatusLines() {
  if (StatusLinesShown == 0) return;
  int y = CameraRecord.winbottom - 2;
  for (int back = 1; back <= STATUS_LINE_COUNT; ++back) {
    // StatusLineIndex is the slot written next, so one step back is the newest line. Twice the
    // count is added to keep the dividend positive: index 0 and one step back give the last slot.
    // Lines stack upwards from the bottom, at 197, 189 and 181 for a bottom edge of 199, and empty
    // ones take no room.
    const char* line = StatusLines[(StatusLineIndex - back + 2 * STATUS_LINE_COUNT) % STATUS_LINE_COUNT];
    if (line[0] == '\0') continue;
    FrameCalls.drawText(static_cast<std::int16_t>(CameraRecord.winleft + 2), static_cast<std::int16_t>(y), 8, 6, -1,
                        0, 15, line, 2);
    y -= 8;
  }
}

void SendPendingPalette() {
  if (PendingPaletteFirst > PendingPaletteLast) return;
  if (PaletteSettingAtStart == 0) StopAllSounds();
  std::uint32_t colours = 0;
  if (CurrentPaletteColours != nullptr &&
      TryAddress32(CurrentPaletteColours + 3 * PendingPaletteFirst, &colours)) {
    // For colours 16 to 31 the count is 16 and the data starts at element 48, three per colour.
    // The count needs 16 bits because the full range 0 to 255 gives 256.
    g_palette_request = PaletteRequest{PendingPaletteFirst,
                                       static_cast<std::uint16_t>(PendingPaletteLast - PendingPaletteFirst + 1),
                                       colours};
    CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_SET_PALETTE,
                   reinterpret_cast<DriverWord>(&g_palette_request));
  }
  PendingPaletteFirst = 0xFF;
  PendingPaletteLast = 0;
}

// Busy: a frame may not end before the minimum frame time, and sleeping
// would give the time slice away for longer than that.
void LimitFrameRate() {
  if ((ViewFlags & VIEW_FLAG_FRAME_RATE_LIMIT) == 0 || FrameTime >= ShortestFramePeriod) return;
  const std::uint32_t wait = static_cast<std::uint32_t>(ShortestFramePeriod - FrameTime);
  // Sleeping, not spinning: the wait is the frame's, not the processor's.
  const std::uint32_t start = TickCount();
  SleepMilliseconds(wait);
  // Adds the time measured, not the time asked for, since a sleep can overrun.
  FrameTime += static_cast<std::int32_t>(TickCount() - start);
}

// The world sprite a surface view draws into, or null when it has no image.
const SpritePlacement* SurfaceSprite(const ViewpointRecord* record) {
  if ((record->winflags & WIN_SURFACE) == 0) return nullptr;
  // The record holds the sprite number less one: 4 names placement 5, and -1 names placement 0.
  const int sprite = record->zonerecord + 1;
  const int display = CurrentDriverIndex[DRIVER_CLASS_DISPLAY] % DRIVERS_PER_CLASS;
  const SpritePlacement* placements = WorldSpritePlacements[display];
  if (placements == nullptr || sprite < 0 || sprite >= WorldSpriteCount) return nullptr;
  return placements[sprite].imageHandle != 0 ? &placements[sprite] : nullptr;
}

// Both directions send the same sprite data and differ only in the byte 0xFF or 0. DrawView has to
// pair the calls, or the views drawn later would still go to the sprite.
void SwitchDrawingTarget(const SpritePlacement* sprite, bool toSprite) {
  g_surface_request = DisplayModeRequest{DriverEnv.polygonPointSize, kSurfaceFlags,
                                         static_cast<std::uint8_t>(toSprite ? 0xFF : 0), sprite->width,
                                         sprite->height, sprite->imageHandle};
  CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_SET_MODE,
                 reinterpret_cast<DriverWord>(&g_surface_request));
}

void PresentFirstView() {
  Hook(ServiceSlot::HookBeforePresent);
  SendPendingPalette();
  FrameCalls.showScriptWindows();
  // DrawView tests this flag again after the flush; if it has been set anew by then, the gauges
  // are not updated for that view.
  FullRedrawFlag = 0;
  FrameCalls.presentFrame();
  FrameTimes.afterPresent = Now();
  // The start stamp is still the one DrawView took before the backdrop of the view drawn last.
  // FrameTime therefore covers that drawing as well as this frame's input, events, motion and
  // first render.
  FrameTime = static_cast<std::int32_t>(FrameTimes.afterPresent - FrameTimes.frameStart);
  LimitFrameRate();
  // Reached once a frame, for the first view drawn; a frame in which no view is drawn does not
  // advance the counter.
  ++FrameCounter;
}

void DrawView(int number, ViewpointRecord* record, std::uint8_t* root, bool first) {
  g_current_record = record;
  // Has to come first: SurfaceSprite and the driver requests below work on the current display.
  MakeCurrentDisplay(record->displayindex);
  LoadCamera(record);

  Hook(ServiceSlot::HookBeforeRender);
  FrameCalls.renderView(root);
  FrameTimes.afterRender = Now();
  Hook(ServiceSlot::HookAfterRender);

  FrameCalls.startViewDisplayLists();
  FrameCalls.sortDisplayList();
  FrameTimes.afterSort = Now();

  DrawStatusLines();
  FrameTimes.afterStatus = Now();

  // The present falls between the first view's render and its drawing, so it comes before this
  // frame's backdrops and draw lists.
  if (first) PresentFirstView();

  const SpritePlacement* surface = SurfaceSprite(record);
  if (surface != nullptr) SwitchDrawingTarget(surface, true);

  FrameTimes.frameStart = Now();
  FrameCalls.drawBackdrop();
  FrameTimes.afterBackdrop = Now();
  // Changes made to CameraRecord since LoadCamera reach the viewpoint here; the next view's load
  // would overwrite them.
  StoreCamera(g_current_record);
  Hook(ServiceSlot::HookBeforeFlushDrawLists);
  FrameCalls.flushDrawLists();
  Hook(ServiceSlot::HookAfterFlushDrawLists);
  FrameTimes.afterFlush = Now();
  Hook(ServiceSlot::HookBeforeGauges);
  if (FullRedrawFlag == 0) FrameCalls.updateGauges(static_cast<std::uint16_t>(number));

  if (first) UpdateTimingDisplay();
  if (surface != nullptr) SwitchDrawingTarget(surface, false);
}

struct FrameEventRow {
  std::uint32_t code;
  void (*action)();
};

void RunCommand(std::int16_t command) { DispatchCommand(command); }
// The outcome goes straight to FrameResult because DrainWorldEvents restores DrainResult after its
// callback, so a value left there would be lost. It is set after the command, replacing what the
// command may have stored.
void OpenWorld() {
  RunCommand(COMMAND_OPEN_WORLD);
  FrameResult = static_cast<std::int32_t>(EVENT_DRAIN_RESULT_1);
}
void NewWorld() {
  RunCommand(COMMAND_NEW_WORLD);
  FrameResult = static_cast<std::int32_t>(EVENT_DRAIN_RESULT_1);
}
void EndFrameEvents() { FrameResult = 0; }
// Binds a command number into a function without arguments, the only form a row's action pointer
// can hold.
template <std::int16_t Code>
void Command() {
  RunCommand(Code);
}

constexpr FrameEventRow kFrameEvents[] = {
    {0x4D020000, OpenWorld},     {0x4D02000B, OpenWorld},     {0x4D020003, NewWorld},
    {0x4D02000E, NewWorld},      {0x4D02000A, EndFrameEvents}, {0x4D02002D, Command<COMMAND_ABOUT>},
    {0x4D020001, Command<315>},  {0x4D020002, Command<308>},  {0x4D02000D, Command<308>},
    {0x4D020024, Command<108>},  {0x4D020006, Command<267>},  {0x4D020007, Command<266>},
    {0x4D020008, Command<298>},  {0x4D020009, Command<335>},  {0x4D020022, Command<265>},
    {0x4D020023, Command<COMMAND_INPUT_DEVICES>},  {0x4D02002E, Command<COMMAND_RESTART_INPUT_DEVICES>},
};
static_assert(std::size(kFrameEvents) == 17);

// Writes `value` with `digits` characters at `position` of the timing text.
void PutTiming(int position, std::int32_t value, int digits) {
  // The last byte is the terminator; a field that would reach it is left out whole.
  if (position + digits <= TIMING_TEXT_SIZE - 1) {
    FormatDecimal(value, TimingText + position, static_cast<std::uint16_t>(digits));
  }
}

void FillTimingText() {
  // The template is copied once and later calls overwrite only the number fields. ResetFrameCycle
  // clears the flag, so the template is then fetched again.
  if (!g_timing_text_ready) {
    std::memset(TimingText, ' ', TIMING_TEXT_SIZE - 1);
    TimingText[TIMING_TEXT_SIZE - 1] = '\0';
    const char* text = FrameCalls.timingTemplate();
    // A short template keeps the spaces after it: every field has its room.
    if (text != nullptr) std::memcpy(TimingText, text, std::min<std::size_t>(std::strlen(text), TIMING_TEXT_SIZE - 1));
    g_timing_text_ready = true;
  }
  FrameStamps& t = FrameTimes;
  // A frame time of 0 is replaced, as it is the divisor for the rates below.
  const std::int32_t frameTime = FrameTime == 0 ? 55 : FrameTime;
  // The subtraction is unsigned, so a span stays right when the tick counter wraps between the two
  // stamps.
  auto span = [](std::uint32_t later, std::uint32_t earlier) { return static_cast<std::int32_t>(later - earlier); };
  PutTiming(5, span(t.afterEvents, t.afterFlush), 4);
  PutTiming(26, span(t.afterMotion, t.afterEvents), 4);
  PutTiming(47, span(t.afterScripts, t.afterMotion), 4);
  PutTiming(68, span(t.afterRender, t.afterScripts), 4);
  PutTiming(89, span(t.afterSort, t.afterRender), 4);
  PutTiming(16, span(t.afterStatus, t.afterSort), 4);
  PutTiming(37, span(t.afterPresent, g_previous_after_status), 4);
  PutTiming(58, span(t.afterBackdrop, t.frameStart), 4);
  PutTiming(79, span(t.afterFlush, t.afterBackdrop), 4);
  PutTiming(102, frameTime, 4);
  // The rate is written in two parts around column 141, which stays as the template has it. A
  // frame time of 30 gives 1000 / 30 = 33 and (10000 / 30) % 10 = 3, that is 33 and 3 tenths.
  PutTiming(138, 1000 / frameTime, 3);
  PutTiming(142, (10000 / frameTime) % 10, 1);
  const std::uint32_t facets = FrameCalls.triangleCount();
  PutTiming(116, static_cast<std::int32_t>(facets), 5);
  // The product is formed in 64 bits, since 3 million facets times 1000 would overflow 32. With
  // 1200 facets and a frame time of 40 the result is 30000 a second.
  PutTiming(122, static_cast<std::int32_t>(static_cast<std::int64_t>(facets) * 1000 / frameTime), 6);
  g_previous_after_status = t.afterStatus;
}

}  // namespace

// Stores the text in the next slot, replacing the oldest line once all slots are used, and cuts it
// to fit with its terminator. A null text clears all lines and hides them.
void AddStatusLine(const char* text) {
  if (text == nullptr) {
    std::memset(StatusLines, 0, sizeof StatusLines);
    StatusLineIndex = 0;
    StatusLinesShown = 0;
    return;
  }
  // The double modulo also brings a negative index into range: -1 becomes the last slot.
  const int index = (StatusLineIndex % STATUS_LINE_COUNT + STATUS_LINE_COUNT) % STATUS_LINE_COUNT;
  std::size_t length = 0;
  while (length < STATUS_LINE_SIZE - 1 && text[length] != '\0') ++length;
  std::memcpy(StatusLines[index], text, length);
  StatusLines[index][length] = '\0';
  StatusLineIndex = static_cast<std::int16_t>((index + 1) % STATUS_LINE_COUNT);
  StatusLinesShown = 1;
}

// The callback RunFrame's drains use for events that are not commands. A non-zero answer from the
// timer alert consumes the event. A code without a row goes to the same hook that DrainWorldEvents
// calls when it has no callback.
void HandleFrameEvent(std::uint32_t code) {
  if (code == 0 || code == 0xFFFFFFFFu) return;
  if (ShowPendingTimerAlert() != 0) return;
  for (const FrameEventRow& row : kFrameEvents) {
    if (row.code == code) {
      LastFrameEventCode = code;
      row.action();
      return;
    }
  }
  CallApplicationHook(ServiceSlot::HookWorldEvent, code);
}

// Brings the dialogue into line with the view flag: it is closed when the flag has gone, redrawn
// when already open, and opened otherwise. The text is filled before either of the last two, so
// that they show current numbers.
void UpdateTimingDisplay() {
  if ((ViewFlags & VIEW_FLAG_TIMING_DISPLAY) == 0) {
    if (TimingDialogueShown) {
      FrameCalls.closeTimingDialogue();
      TimingDialogueShown = false;
    }
    return;
  }
  FillTimingText();
  if (TimingDialogueShown) {
    FrameCalls.redrawTimingDialogue();
    return;
  }
  // The dialogue gets the address of TimingText once, on opening; later updates refill that same
  // buffer and ask for a redraw.
  g_timing_variables[0] = 0;
  TryAddress32(TimingText, &g_timing_variables[0]);
  FrameCalls.openTimingDialogue(g_timing_variables);
  TimingDialogueShown = true;
}

std::int32_t RunFrame(std::int16_t chainHead) {
  // Read before the hooks and the input poll, which may change ViewFlags, so the decision rests on
  // the state at the start of the frame.
  const bool postCaptureToggle = (ViewFlags & VIEW_FLAG_POST_CAPTURE_TOGGLE) != 0;
  MakeCurrentDisplay(0);
  ViewFlags &= ~VIEW_FLAG_LIMIT_ONCE;
  // Loaded before the events so that handlers find the current viewpoint in CameraRecord.
  LoadCamera(Viewpoint(FrameCalls.currentViewpoint()));
  FrameResult = FRAME_NORMAL;

  Hook(ServiceSlot::HookBeforeInputPoll);
  PollInput();
  Hook(ServiceSlot::HookAfterInputPoll);
  FrameTimerFlags = TakeTimerFlags();
  if (postCaptureToggle && FrameCalls.presentMode() == 0) PostWorldEvent(CommandEvent(COMMAND_POINTER_CAPTURE), 0);

  if (UserCount > 1 && CurrentDriver(DRIVER_CLASS_NETWORK) != nullptr) {
    ExchangeAndDrain();
  } else {
    DrainRing();
  }

  std::uint8_t* root = FrameCalls.worldRoot();
  // Any other result skips motion and scripts, but the hook after them, the camera store and the
  // drawing still take place.
  if (FrameResult == FRAME_NORMAL) {
    FrameTimes.afterEvents = Now();
    // Emptied before motion and scripts, not after: events they post have to survive until the
    // next frame's drain.
    EmptyEventRing();
    CurrentStation = LocalStation;
    Hook(ServiceSlot::HookBeforeMotion);
    if (root != nullptr) FrameCalls.updateObjectMotion(root);
    FrameTimes.afterMotion = Now();
    Hook(ServiceSlot::HookBeforeObjectScripts);
    if (root != nullptr) FrameCalls.runObjectScripts(root);
    FrameTimes.afterScripts = Now();
  }
  Hook(ServiceSlot::HookAfterObjectScripts);
  // Must come before the drawing, because DrawView loads CameraRecord afresh from each record and
  // would lose what events and motion did to the camera.
  StoreCamera(Viewpoint(FrameCalls.currentViewpoint()));

  // The loop below compares view numbers with this result to decide which sorted list to keep.
  FindPointerViewpoint(chainHead);

  bool keptList = false;
  bool first = true;
  int number = static_cast<std::uint16_t>(chainHead) == VIEWPOINT_NONE ? -1 : chainHead;
  // The step limit ends a chain that links back to itself.
  for (int step = 0; step < kViewpointLimit && number >= 0; ++step) {
    ViewpointRecord* record = Viewpoint(number);
    if (record == nullptr) break;
    // Read before DrawView, which writes CameraRecord back over the record and could change its
    // link.
    const int next = NextInChain(record);
    if ((record->winflags & WIN_OFF) == 0 && OnSelectedDisplay(record)) {
      DrawView(number, record, root, first);
      first = false;
      // After the frame, list 0 still holds the sorted list of the view
      // under the pointer, for picking.
      if (number == PointerViewpoint && !keptList) {
        FrameCalls.keepPointerViewList();
        keptList = true;
      }
    }
    number = next;
  }

  Hook(ServiceSlot::HookFrameEnd);
  if (keptList) FrameCalls.restorePointerViewList();
  return FrameResult;
}

// Returns the frame state to its starting values, with an empty palette range, no status lines and
// the timing template due to be fetched again. The current record is cleared so that no pointer
// from before the reset is stored through later.
void ResetFrameCycle() {
  CurrentStation = 0;
  LocalStation = 0;
  std::memset(StationViewpoints, 0, sizeof StationViewpoints);
  FrameTimerFlags = 0;
  FrameResult = FRAME_NORMAL;
  PointerViewpoint = VIEWPOINT_NONE;
  FrameCounter = 0;
  FullRedrawFlag = 0;
  PendingPaletteFirst = 0xFF;
  PendingPaletteLast = 0;
  AddStatusLine(nullptr);
  FrameTimes = FrameStamps{};
  FrameTime = 0;
  TimingDialogueShown = false;
  g_timing_text_ready = false;
  g_previous_after_status = 0;
  g_current_record = nullptr;
  LastFrameEventCode = 0;
}
