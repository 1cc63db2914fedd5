/*
 * Expands a compact list of code runs into the flat event table during static initialisation and
 * answers lookups from it. RememberEvent depends on that table, since the row's flag decides
 * whether an event is kept. CountCommandUse keeps a separate list that grows as new codes turn up.
 * The counts are plain globals, so they are bounded again before they limit a loop.
 */
#include "engine/event_table.h"

std::uint32_t CurrentEventCode;
std::uint16_t CurrentEventParameter;
WorldEvent RememberedEvent;
std::uint32_t DrainResult;
EventTableRow EventTable[EVENT_TABLE_ROWS];
std::uint16_t EventTableCount;
CommandUseEntry CommandUse[USED_CODE_ENTRIES];
std::int16_t CommandUseCount;

namespace {

// The known codes as runs of consecutive codes, in table order. Of the
// control group 0x4D00 the first 63 codes are repeated by the repeat key, of
// the group 0x4D01 the first 10, and every action event of 0x57.
struct EventRun {
  std::uint32_t first;
  std::uint32_t last;
};
constexpr EventRun kEventRuns[] = {
    {0x0, 0x0},
    {0x46000000, 0x46000006}, {0x46000008, 0x4600000D}, {0x46000010, 0x46000016},
    {0x46000018, 0x4600001D}, {0x4600002E, 0x46000032}, {0x4600003A, 0x4600003D},
    {0x4600003F, 0x46000048}, {0x4600004B, 0x4600005F}, {0x4600006D, 0x46000078},
    {0x4600007B, 0x4600007C}, {0x4600007E, 0x4600007E}, {0x46000080, 0x46000107},
    {0x4600010C, 0x4600010E}, {0x46000111, 0x46000128}, {0x4600012C, 0x4600012E},
    {0x46000158, 0x4600015A}, {0x46004000, 0x46004000}, {0x46008000, 0x4600807F},
    {0x4D008000, 0x4D008000}, {0x4D008002, 0x4D008002}, {0x4D008020, 0x4D008021},
    {0x4D008028, 0x4D00802F}, {0x4D008040, 0x4D008040}, {0x4D008048, 0x4D008048},
    {0x4D00804A, 0x4D00804A}, {0x4D008050, 0x4D008051}, {0x4D008068, 0x4D008075},
    {0x4D008077, 0x4D008077}, {0x4D00807B, 0x4D008081}, {0x4D008083, 0x4D008097},
    {0x4D008099, 0x4D0080A3}, {0x4D0080A5, 0x4D0080AD}, {0x4D0080AF, 0x4D0080AF},
    {0x4D009001, 0x4D00900A}, {0x4D00900C, 0x4D009010}, {0x4D009014, 0x4D009018},
    {0x4D00901A, 0x4D009026}, {0x4D00902A, 0x4D00902F}, {0x4D009032, 0x4D009033},
    {0x4D009038, 0x4D009044}, {0x4D009046, 0x4D00904A}, {0x4D00904D, 0x4D00904D},
    {0x4D009050, 0x4D009051}, {0x4D009054, 0x4D00905D}, {0x4D009061, 0x4D00906A},
    {0x4D00906D, 0x4D009073}, {0x4D00A000, 0x4D00A006}, {0x4D00A008, 0x4D00A008},
    {0x4D00A00A, 0x4D00A00A}, {0x4D00A00C, 0x4D00A00C}, {0x4D00A00E, 0x4D00A00E},
    {0x4D00A011, 0x4D00A013}, {0x4D00A016, 0x4D00A016}, {0x4D00A018, 0x4D00A01C},
    {0x4D00D000, 0x4D00D002}, {0x4D00D005, 0x4D00D00A}, {0x4D00D010, 0x4D00D012},
    {0x4D00E002, 0x4D00E004}, {0x4D00E007, 0x4D00E009}, {0x4D00E00B, 0x4D00E00F},
    {0x4D00E012, 0x4D00E014}, {0x4D00E018, 0x4D00E020}, {0x4D00E024, 0x4D00E02D},
    {0x4D00E030, 0x4D00E03F}, {0x4D00F002, 0x4D00F004}, {0x4D00F007, 0x4D00F009},
    {0x4D00F00B, 0x4D00F00E}, {0x4D00F011, 0x4D00F012}, {0x4D00F014, 0x4D00F014},
    {0x4D00F01D, 0x4D00F020}, {0x4D00F025, 0x4D00F025}, {0x4D00F027, 0x4D00F042},
    {0x4D010006, 0x4D01000C}, {0x4D010011, 0x4D01001A}, {0x4D01001C, 0x4D010027},
    {0x4D010029, 0x4D010029}, {0x4D01002B, 0x4D010031}, {0x57000000, 0x5700000B},
    {0x5700000D, 0x57000010}, {0x57000012, 0x57000012}, {0x57000014, 0x57000018},
    {0x5700001A, 0x5700001D}, {0x4D020000, 0x4D02002F},
};

// Group bytes by family: what the event list of the setup pages sorts by.
std::uint8_t GroupOf(std::uint32_t code) {
  // The shift keeps the upper 16 bits: 0x4D00A013 gives 0x4D00 and group 2, 0x4D010006 gives
  // 0x4D01 and group 3.
  switch (code >> 16) {
    case 0x4600: return 1;
    case 0x4D00: return 2;
    case 0x4D01: return 3;
    case 0x5700: return 4;
    case 0x4D02: return 5;
    default: return 0;
  }
}

int BuildEventTable() {
  int row = 0;
  // These count marked rows across runs, not within one. In group 0x4D01 the run from 0x4D010006
  // to 0x4D01000C takes 7 of the 10 marks, so the next run is marked only up to 0x4D010013.
  int remembered00 = 0;
  int remembered01 = 0;
  for (const EventRun& run : kEventRuns) {
    // Both ends of a run are included. The row check keeps a longer run list from writing past the
    // table; codes beyond the last row would be left out.
    for (std::uint32_t code = run.first; code <= run.last && row < EVENT_TABLE_ROWS; ++code, ++row) {
      std::uint8_t flags = 0;
      if ((code >> 16) == 0x4D00 && remembered00 < 63) {
        flags = EVENT_ROW_REMEMBERED;
        ++remembered00;
      } else if ((code >> 16) == 0x4D01 && remembered01 < 10) {
        flags = EVENT_ROW_REMEMBERED;
        ++remembered01;
      } else if ((code >> 24) == 0x57) {
        flags = EVENT_ROW_REMEMBERED;
      }
      // The descriptions are messages of a system message part this viewer
      // does not carry: no row names one.
      EventTable[row] = EventTableRow{code, 0, flags, GroupOf(code)};
    }
  }
  return row;
}

// The table is filled as a side effect of initialising this constant, so no start-up call is
// needed. The run list is constexpr and ready by then, but static initialisers in other source
// files may run earlier and would still see a count of 0.
const int g_event_rows = [] {
  EventTableCount = static_cast<std::uint16_t>(BuildEventTable());
  return EventTableCount;
}();

}  // namespace

// Scans from the front because the rows are not sorted by code: the 0x4D02 run stands after the
// 0x57 runs, so a binary search would miss rows.
const EventTableRow* FindEventRow(std::uint32_t code) {
  for (int n = 0; n < EventTableCount && n < EVENT_TABLE_ROWS; ++n) {
    if (EventTable[n].code == code) return &EventTable[n];
  }
  return nullptr;
}

// An event without a row, or with an unmarked one, leaves the earlier remembered event in place.
// The parameter is kept too, so a repeat can carry the same argument.
void RememberEvent(std::uint32_t code, std::uint16_t parameter) {
  const EventTableRow* row = FindEventRow(code);
  if (row != nullptr && (row->flags & EVENT_ROW_REMEMBERED) != 0) RememberedEvent = WorldEvent{code, parameter};
}

void CountCommandUse(std::uint32_t code) {
  // Bounds a count that was stored from elsewhere: -5 is read as 0 and 3000 as 1024, so neither
  // the scan nor the append leaves the array.
  int used = CommandUseCount < 0 ? 0 : (CommandUseCount > USED_CODE_ENTRIES ? USED_CODE_ENTRIES : CommandUseCount);
  for (int n = 0; n < used; ++n) {
    if (CommandUse[n].code == code) {
      ++CommandUse[n].count;
      return;
    }
  }
  if (used < USED_CODE_ENTRIES) {
    CommandUse[used] = CommandUseEntry{code, 1};
    // Built from the bounded value, so a negative count is also put right here.
    CommandUseCount = static_cast<std::int16_t>(used + 1);
  }
}
