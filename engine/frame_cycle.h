// The frame cycle: one frame of a started world. Input is polled, the queued
// world events are dispatched (exchanged with the other stations first in a
// multi-user session), objects move and run their programs, and every shown
// viewpoint of the chain is drawn. Around each phase an application hook of
// the service record is called, so that libraries can take part.
#pragma once

#include <cstdint>

// Stations (service slots 102 to 104): the station whose events are being
// dispatched, this station, and per station the world viewpoint its camera
// rides.
constexpr int STATION_LIMIT = 25;
extern std::int16_t CurrentStation;
extern std::int16_t LocalStation;
extern std::uint16_t StationViewpoints[STATION_LIMIT];

// Station numbers come from a configuration's network settings and from the
// other stations' events, so every use of one as an index goes through these.
inline bool StationInRange(int s) { return s >= 0 && s < STATION_LIMIT; }
// Station s's world viewpoint; `otherwise` for a number beyond the table.
inline std::uint16_t StationViewpointOf(int s, std::uint16_t otherwise) {
  return StationInRange(s) ? StationViewpoints[s] : otherwise;
}
// Sets station s's world viewpoint; a number beyond the table has none.
inline void SetStationViewpoint(int s, std::uint16_t viewpoint) {
  if (StationInRange(s)) StationViewpoints[s] = viewpoint;
}

// The timer bits of this frame (service slot 167), taken at each frame's
// input phase.
extern std::uint32_t FrameTimerFlags;

// The result of the frame in progress: -1 while it runs normally.
constexpr std::int32_t FRAME_NORMAL = -1;
extern std::int32_t FrameResult;

// Frames with a shown view.
extern std::uint32_t FrameCounter;
// Set with a changed display mode, viewpoint group or dialogues; cleared by
// the first shown view of a frame.
extern std::uint8_t FullRedrawFlag;
// The palette range to send to the display (service slots 311 and 312);
// none while first > last.
extern std::uint8_t PendingPaletteFirst;
extern std::uint8_t PendingPaletteLast;
// Whether sounds keep playing over palette changes (VIEW_FLAG_PALETTE_SETTING as it
// stood at start-up).
extern std::uint8_t PaletteSettingAtStart;

// The status lines drawn over each shown view: a ring of four.
constexpr int STATUS_LINE_COUNT = 4;
constexpr int STATUS_LINE_SIZE = 80;
extern char StatusLines[STATUS_LINE_COUNT][STATUS_LINE_SIZE];
extern std::int16_t StatusLineIndex;
extern std::uint8_t StatusLinesShown;
// Adds a line of at most 79 characters in place of the oldest; null empties
// all four (service slot 324, command 47).
void AddStatusLine(const char* text);

// The phase stamps of the timing display, in ms of the tick variable.
struct FrameStamps {
  std::uint32_t frameStart;
  std::uint32_t afterBackdrop;
  std::uint32_t afterFlush;
  std::uint32_t afterEvents;
  std::uint32_t afterMotion;
  std::uint32_t afterScripts;
  std::uint32_t afterRender;
  std::uint32_t afterSort;
  std::uint32_t afterStatus;
  std::uint32_t afterPresent;
};
extern FrameStamps FrameTimes;
// The last frame's duration in ms, the wait for the frame-rate limit
// included; scripts read the frame rate from it.
extern std::int32_t FrameTime;

// The timing text the timing dialogue shows, and whether it is shown.
constexpr int TIMING_TEXT_SIZE = 160;
extern char TimingText[TIMING_TEXT_SIZE];
extern bool TimingDialogueShown;

// Runs one frame from the chain head (0xFFFF: nothing is drawn, the world
// still runs); returns the frame result.
std::int32_t RunFrame(std::int16_t chainHead);

// The frame's handler of events that are not commands.
void HandleFrameEvent(std::uint32_t code);
// The last code the handler ran.
extern std::uint32_t LastFrameEventCode;

// Shows, refreshes or hides the timing dialogue as VIEW_FLAG_TIMING_DISPLAY says.
void UpdateTimingDisplay();

// Puts the frame's state back to how start-up leaves it (tests).
void ResetFrameCycle();
