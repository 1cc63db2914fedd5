/*
 * Makes a viewpoint current: fits its rectangle, selects its pointer zones and keys, loads the
 * camera and redraws pictures and gauges. SelectViewpoint drives this and ends in
 * ApplyViewpointDisplay; RefitViewsToDisplay repeats the fit from the saved initial values after a
 * mode change. SkipFlagged moves CurrentViewpoint while it searches, so that number can change
 * even when a call fails. Driver calls go to the display in CurrentDriverIndex, which
 * ApplyViewpointDisplay switches and puts back.
 */
#include "engine/viewpoints.h"

#include <cstring>

#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_control.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/screen_calls.h"
#include "engine/frame_cycle.h"
#include "engine/input_poll.h"
#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "platform/address_space.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/instantiate.h"

std::uint8_t* PointerZoneSelection;
std::uint16_t SelectedZoneRecord = 0xFFFF;
std::uint16_t SelectedKeyRecord = 0xFFFF;
std::uint16_t CurrentPalette = 0xFFFF;
std::int16_t LastPictureDrawn = -1;
std::uint8_t WorkingPalette[WORKING_PALETTE_SIZE];

namespace {

constexpr std::uint16_t kKeepSelection = 0xFFFE;
constexpr std::uint16_t kNoSelection = 0xFFFF;
constexpr std::uint16_t kZoneRecordKind = 3;
constexpr std::uint16_t kKeyTableKind = 4;
constexpr std::uint16_t kKeyEntriesKind = 18;
constexpr std::size_t kKeyEntrySize = 6;

void Nothing() {}
void NoGauges(ViewpointRecord*) {}
void NoButtons(std::uint16_t) {}

constexpr ViewpointServiceTable kDefaultCalls{
    .forceGauges = NoGauges,
    .setViewpointButtons = NoButtons,
    .setFunctionBarLabels = Nothing,
    .setUpWorld = SetUpWorldAgain,
    .fireObject = FireObject,
};

#pragma pack(push, 1)
struct TableRequest {
  std::uint16_t first;
  std::uint16_t count;
  std::uint32_t table;
};
#pragma pack(pop)
static_assert(sizeof(TableRequest) == 8);
PictureRequest g_picture_request;
TableRequest g_palette_request;
TableRequest g_colour_table_request;

int DisplayCount() { return SelectedDriverCounts[DRIVER_CLASS_DISPLAY]; }
int CurrentDisplay() { return CurrentDriverIndex[DRIVER_CLASS_DISPLAY] % DRIVERS_PER_CLASS; }
// k indexes the list of selected displays, not the driver table. The change is global, so a loop
// over displays has to save and restore CurrentDriverIndex.
void MakeCurrentDisplay(int k) {
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] =
      static_cast<std::uint16_t>(SelectedDriverLists[DRIVER_CLASS_DISPLAY][k] % DRIVERS_PER_CLASS);
}
const DisplayModeRecord* DisplayOfNow() { return DisplayRecords[CurrentDisplay()]; }
bool DisplayWorks() {
  const DriverDescriptor* d = DisplayDescriptors[CurrentDisplay()];
  return d != nullptr && d->status == DRIVER_STATUS_OK;
}

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

std::uint32_t Address(const void* p) {
  std::uint32_t a = 0;
  return TryAddress32(p, &a) ? a : 0;
}

// The n-th record (from 0) of `kind` or `alsoKind` in the record list of one
// configuration part (DriverEnv.configuration or DriverEnv.preferences).
PartRecord FindInPart(const ByteSpan& list, std::uint16_t kind, std::uint16_t alsoKind, int n) {
  PartRecord found{nullptr, 0, 0};
  if (list.data == nullptr || n < 0) return found;
  RecordWalk walk{list.data, list.data + list.length};
  PartRecord r;
  int count = 0;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind != kind && r.kind != alsoKind) continue;
    // Both kinds share one count: in a list of kinds 4, 18, 3, 4, asking for 4 or 18 with n 2
    // gives the last record.
    if (count++ == n) return r;
  }
  return found;
}

// Drops const because CoverPointerRangeWithZoneZero writes into the selected record itself.
std::uint8_t* Writable(const PartRecord& r) { return const_cast<std::uint8_t*>(r.head); }

// One axis of a rectangle, worked on as values (the record's fields are
// packed and unaligned).
struct Axis {
  // low and high are inclusive edges. PlaceFromEdge reads the two initial values as a start and an
  // extent, or as offsets from the far edge where fromFar or toFar is set.
  std::uint16_t centre, half, low, high;
  std::int16_t initialCentre, initialSize;
  bool fromFar, toFar;
};

std::uint16_t U16(int v) { return static_cast<std::uint16_t>(v); }

// Uses only the initial values, so repeated fits agree. With size 640, initialCentre -100,
// initialSize 50 and only fromFar set, x0 is 539, half 25, centre 564 and high 589. With only
// toFar set, a start of 100 and a size of -10 give t 529, half 264 and high 628, as halving drops
// the odd pixel.
void PlaceFromEdge(Axis& a, int size) {
  const std::uint16_t x0 = a.fromFar ? U16(size + a.initialCentre - 1) : U16(a.initialCentre);
  const std::uint16_t t = a.toFar ? U16(a.initialSize - x0 + size - 1) : U16(a.initialSize);
  a.half = U16(static_cast<std::int16_t>(t) / 2);
  a.low = x0;
  a.centre = U16(x0 + a.half);
  a.high = U16(a.centre + a.half);
}

bool Correct(Axis& a, int size) {
  bool corrected = false;
  // The near edge is below 0 and low may have wrapped to a large number, so low becomes 0 before
  // it is compared with last. Centre 10 and half 30 have high 40, which turns into centre 20 and
  // half 20: 0 to 40.
  if (a.centre < a.half) {
    a.low = 0;
    a.half = a.centre = U16(a.high / 2);
    corrected = true;
  }
  const std::uint16_t last = U16(size - 1);
  // A rectangle starting past the far edge becomes a small strip, 630 to 638 for size 640. If only
  // high is past it, low stays put: 600 gives half 19, centre 619 and a far edge of 638.
  if (a.low > last) {
    a.centre = U16(size - 6);
    a.half = 4;
    corrected = true;
  } else if (a.high > last) {
    a.half = U16((size - a.low - 1) / 2);
    a.centre = U16(a.low + a.half);
    corrected = true;
  }
  return corrected;
}

void ShowGroupOf(int start);

}  // namespace

ViewpointServiceTable ViewpointCalls = kDefaultCalls;
void ResetViewpointCalls() { ViewpointCalls = kDefaultCalls; }

// Fits to whichever display is current at the call; displayindex plays no part. Each axis gets one
// of three placements, then passes through Correct before anything is written back to the
// rectangle.
void FitViewpointToDisplay(ViewpointRecord* r) {
  if (r == nullptr) return;
  int w = 0, h = 0;
  if ((r->winflags & WIN_SURFACE) != 0) {
    const int sprite = r->zonerecord + 1;
    const SpritePlacement* placements = WorldSpritePlacements[CurrentDisplay()];
    if (placements == nullptr || sprite < 1 || sprite >= WorldSpriteCount || placements[sprite].imageHandle == 0) {
      r->winflags |= WIN_OFF;
      return;
    }
    w = placements[sprite].width;
    h = placements[sprite].height;
  } else {
    const DisplayModeRecord* mode = DisplayOfNow();
    if (mode == nullptr) return;  // no display to fit to: the record stays as it is
    w = mode->width;
    h = mode->height;
  }
  Axis x{r->xwincent, r->xwinsize, r->winleft, r->winright, r->ixwncent, r->ixwnsize,
         (r->winflags & WIN_FROM_RIGHT) != 0, (r->winflags & WIN_TO_RIGHT) != 0};
  Axis y{r->ywincent, r->ywinsize, r->wintop, r->winbottom, r->iywncent, r->iywnsize,
         (r->winflags & WIN_FROM_BOTTOM) != 0, (r->winflags & WIN_TO_BOTTOM) != 0};
  bool corrected = false;
  if ((r->winflags & WIN_FULL) != 0) {
    // For a size of 640 this gives centre 320, half 319 and edges 1 and 639.
    for (auto [a, size] : {std::pair{&x, w}, std::pair{&y, h}}) {
      const int half = static_cast<std::int16_t>(size) / 2;
      a->centre = U16(half);
      a->half = U16(half - 1);
      a->low = 1;
      a->high = U16(2 * half - 1);
    }
    corrected = true;
  } else if ((r->winflags & (WIN_FROM_RIGHT | WIN_TO_RIGHT | WIN_FROM_BOTTOM | WIN_TO_BOTTOM)) != 0) {
    PlaceFromEdge(x, w);
    PlaceFromEdge(y, h);
  } else {
    for (Axis* a : {&x, &y}) {
      a->low = U16(a->centre - a->half);
      a->high = U16(a->centre + a->half);
    }
  }
  if (Correct(x, w)) corrected = true;
  if (Correct(y, h)) corrected = true;
  r->xwincent = x.centre;
  r->xwinsize = x.half;
  r->ywincent = y.centre;
  r->ywinsize = y.half;
  // Derived again from centre and half, because Correct can change those without bringing low and
  // high along.
  r->winleft = U16(x.centre - x.half);
  r->winright = U16(x.centre + x.half);
  r->wintop = U16(y.centre - y.half);
  r->winbottom = U16(y.centre + y.half);
  const std::uint16_t corners[8] = {r->winleft, r->winbottom, r->winright, r->winbottom,
                                    r->winright, r->wintop,   r->winleft,  r->wintop};
  std::memcpy(r->clipcorners, corners, sizeof corners);
  std::memcpy(r->clipcorners + 8, corners, sizeof corners);
  // Otherwise the record keeps its own scales. The axis with the larger half is scaled down:
  // halves 319 and 239 give ratio 21868, so xscale is 12275 and yscale 16384. A ywinsize of 0
  // counts as ratio 1 to avoid the division. The product fits 32 bits even for an xwinsize of
  // 65535.
  if (corrected || (r->winflags & WIN_ASPECT) != 0) {
    const std::uint32_t ratio =
        r->ywinsize == 0 ? 16384u : (static_cast<std::uint32_t>(r->xwinsize) * 16384u) / r->ywinsize;
    if (ratio > 16384) {
      r->yscale = 16384;
      r->xscale = static_cast<std::uint16_t>((1u << 28) / ratio);
    } else {
      r->xscale = 16384;
      r->yscale = static_cast<std::uint16_t>(ratio);
    }
  }
}

// n counts zone records from 0 within each part. The configuration is searched first, so its
// record n hides the one in the preferences. A miss drops the old selection.
std::int16_t SelectPointerZoneRecord(int n) {
  PartRecord r = FindInPart(DriverEnv.configuration, kZoneRecordKind, kZoneRecordKind, n);
  if (r.head == nullptr) r = FindInPart(DriverEnv.preferences, kZoneRecordKind, kZoneRecordKind, n);
  // Six bytes are the 4-byte record head and the u16 zone count, so the count can be read.
  if (r.head == nullptr || r.length < 6) {
    PointerZoneSelection = nullptr;
    SelectedZoneRecord = kNoSelection;
    CurrentPointerZones = PointerZoneRecord{nullptr, 0};
    return -1;
  }
  // Points into the part's own bytes, so it goes stale if the part moves; ReselectPointerZone
  // finds it again by number.
  PointerZoneSelection = Writable(r) + 4;
  SelectedZoneRecord = static_cast<std::uint16_t>(n);
  CurrentPointerZones = PointerZoneRecord{PointerZoneSelection, static_cast<std::size_t>(r.length - 4)};
  return 0;
}

void ReselectPointerZone() {
  if (SelectedZoneRecord != kNoSelection) SelectPointerZoneRecord(SelectedZoneRecord);
}

// The configuration is read after the preferences, so its entry wins where both set the same
// index. A kind-4 record wipes what was gathered before it, while a kind-18 record only adds. The
// table ends up empty when neither part has record n.
std::int16_t SelectKeyTable(int n) {
  std::memset(KeyTable, 0, sizeof KeyTable);
  SelectedKeyRecord = kNoSelection;
  bool found = false;
  for (const ByteSpan* part : {&DriverEnv.preferences, &DriverEnv.configuration}) {
    const PartRecord r = FindInPart(*part, kKeyTableKind, kKeyEntriesKind, n);
    if (r.head == nullptr) continue;
    found = true;
    SelectedKeyRecord = static_cast<std::uint16_t>(n);
    if (r.kind == kKeyTableKind) std::memset(KeyTable, 0, sizeof KeyTable);
    const std::uint8_t* body = r.head + 4;
    const std::size_t length = r.length - 4u;
    if (length < 2) continue;
    // The entries the record claims, as far as its length holds them.
    std::size_t count = ReadU16LE(body);
    // A length of 20 holds (20 - 2) / 6 = 3 entries, so a claim of 10 is cut to 3.
    if (count > (length - 2) / kKeyEntrySize) count = (length - 2) / kKeyEntrySize;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint8_t* entry = body + 2 + k * kKeyEntrySize;
      // An entry is a 16-bit index and a 32-bit value; one with an index outside the table is
      // passed over.
      const std::int16_t index = ReadI16LE(entry);
      if (index >= 0 && index < KEY_TABLE_SIZE) KeyTable[index] = ReadU32LE(entry + 2);
    }
  }
  return found ? 0 : -1;
}

// Each of the three record kinds has its own count from 0, so the parts of palette n may lie apart
// in the bank. Parts met before a return of -1 stay in use.
std::int16_t SelectPalette(int n) {
  if (n == CurrentPalette) return 0;
  const std::uint8_t* bank = *PaletteBankFields.buffer;
  if (bank == nullptr) return -1;
  RecordWalk walk = PartBodyWalk(bank, *PaletteBankFields.used);
  int counts[3] = {0, 0, 0};
  bool found[3] = {false, false, false};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind > PALETTE_RECORD_SHADES || counts[r.kind]++ != n) continue;
    std::uint8_t* body = Writable(r) + 4;
    const std::size_t length = r.length - 4u;
    found[r.kind] = true;
    switch (r.kind) {
      case PALETTE_RECORD_COLOURS:
        if (length < WORKING_PALETTE_SIZE) break;
        CurrentPaletteRecord = body;
        std::memcpy(WorkingPalette, body, WORKING_PALETTE_SIZE);
        CurrentPaletteColours = WorkingPalette;
        if (DisplayWorks()) {
          StopAllSounds();
          g_palette_request = TableRequest{0, 256, Address(WorkingPalette)};
          CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_SET_PALETTE,
                         Word(&g_palette_request));
          // Noted only once the colours went to a working display; until then, asking for n again
          // does not return early.
          CurrentPalette = static_cast<std::uint16_t>(n);
        }
        break;
      case PALETTE_RECORD_COLOUR_TABLE:
        if (length < static_cast<std::size_t>(COLOUR_TABLE_BYTES)) break;
        CurrentColourTable = body;
        if (DisplayWorks()) {
          g_colour_table_request = TableRequest{0, 256, Address(body)};
          CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY],
                         DISPLAY_SLOT_SET_COLOUR_TABLE, Word(&g_colour_table_request));
        }
        break;
      default:
        if (length < 256) break;
        LightShadeTable = reinterpret_cast<std::int8_t*>(body);
        break;
    }
    if (found[0] && found[1] && found[2]) return 0;
  }
  return -1;
}

// Clears in every view mode but draws pictures only in VIEW_MODE_RUNNING. On each display the
// first chain record that is switched on, belongs to that display and has a picture wins. Gauges
// are requested last, with the original display current again.
void ApplyViewpointDisplay(int start, int force) {
  Screen.clearAllDisplays();
  std::uint16_t flags = 3;
  if (ViewModeByte == VIEW_MODE_RUNNING || ViewModeByte == VIEW_MODE_LIBRARY_VIEW) {
    flags = 2;
    PresentMode = 1;
    FullRedrawFlag = 1;
  } else {
    Screen.presentFrame();
    const DisplayModeRecord* mode = DisplayOfNow();
    if (mode != nullptr && (mode->flags & DISPLAY_MODE_CLEAR_TWICE) != 0) Screen.clearAllDisplays();
  }
  if (start < 0) start = FindChainViewpoint(CurrentViewpoint);
  // A current viewpoint outside the chain gives -1 above, so the call ends here with the displays
  // cleared.
  if (ViewpointAt(start) == nullptr) return;

  const std::uint16_t saved = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  for (int b = 0; b < DisplayCount(); ++b) {
    MakeCurrentDisplay(b);
    int at = start;
    for (int step = 0; step < VIEWPOINT_TABLE_SIZE && at >= 0; ++step) {
      const ViewpointRecord* r = ViewpointAt(at);
      if (r == nullptr) break;
      const std::uint8_t* data = nullptr;
      std::uint32_t length = 0;
      if (r->displayindex == b && (r->winflags & WIN_OFF) == 0 && ViewModeByte == VIEW_MODE_RUNNING &&
          BinaryBlockContent(r->backpicture, &data, &length)) {
        std::uint16_t drawFlags = flags;
        // One number serves all displays: with block 5 on one and block 6 on another, each draw
        // counts as a change and its flags go from 2 to 6.
        if (r->backpicture != LastPictureDrawn || force != 0) {
          LastPictureDrawn = r->backpicture;
          drawFlags = static_cast<std::uint16_t>(drawFlags + 4);
        }
        const DisplayModeRecord* mode = DisplayOfNow();
        g_picture_request = PictureRequest{Address(data), static_cast<std::int32_t>(length), drawFlags, 0, 0,
                                           mode != nullptr ? mode->width : std::uint16_t{0},
                                           mode != nullptr ? mode->height : std::uint16_t{0}, 0, 0};
        LeavePointerHook();
        CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_DRAW_PICTURE,
                       Word(&g_picture_request));
        EnterPointerHook();
        break;
      }
      at = r->nextwin;
    }
  }
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = saved;
  ShowGroupOf(start);
}

namespace {

// Passes over switched-off records and runs on to the end of the chain, past any later WIN_GROUP;
// the step limit ends a chain that loops.
void ShowGroupOf(int start) {
  int at = start;
  for (int step = 0; step < VIEWPOINT_TABLE_SIZE && at >= 0; ++step) {
    ViewpointRecord* r = ViewpointAt(at);
    if (r == nullptr) break;
    if ((r->winflags & WIN_OFF) == 0) ViewpointCalls.forceGauges(r);
    at = r->nextwin;
  }
}

// Zone 0 of the selected pointer zones always covers all displays: its
// x, y, width and height become the pointer range's.
void CoverPointerRangeWithZoneZero() {
  if (PointerZoneSelection == nullptr || CurrentPointerZones.length < 2 + POINTER_ZONE_SIZE ||
      ReadU16LE(PointerZoneSelection) == 0) {
    return;
  }
  const PointerRange& range = ViewerPointerRange;
  std::uint8_t* zone0 = PointerZoneSelection + 2;
  WriteU16LE(zone0, static_cast<std::uint16_t>(range.x0));
  WriteU16LE(zone0 + 2, static_cast<std::uint16_t>(range.y0));
  // The range is inclusive, hence the + 1: 0 to 639 gives a width of 640.
  WriteU16LE(zone0 + 4, static_cast<std::uint16_t>(range.x1 - range.x0 + 1));
  WriteU16LE(zone0 + 6, static_cast<std::uint16_t>(range.y1 - range.y0 + 1));
}

// Moves along the chain while the record has any of `flags`; false when the
// chain ends (or loops) first.
bool SkipFlagged(int* n, std::uint16_t flags) {
  for (int step = 0; step <= VIEWPOINT_TABLE_SIZE; ++step) {
    const ViewpointRecord* r = ViewpointAt(*n);
    if (r == nullptr) return false;
    if ((r->winflags & flags) == 0) return true;
    *n = r->nextwin;
    // Kept equal to the number reached. At the end of a chain it becomes 65535, which ViewpointAt
    // answers with null.
    CurrentViewpoint = static_cast<std::uint16_t>(*n);
  }
  return false;
}

}  // namespace

std::int16_t SelectViewpoint(int n) {
  const std::uint16_t cameraViewpoint = CurrentViewpoint;
  CurrentViewpoint = static_cast<std::uint16_t>(n);
  ZoneBlockFlag = 0;
  if (ViewpointAt(n) == nullptr) return -1;
  if (!SkipFlagged(&n, WIN_OFF)) return -1;
  // start stays on a surface viewpoint that the next search leaves. If 4 is a surface linked to 5,
  // the camera and zones come from 5, while ApplyViewpointDisplay begins at 4 and so asks for its
  // gauges too.
  const int start = n;
  if (!SkipFlagged(&n, WIN_SURFACE)) return -1;
  ViewpointRecord* r = ViewpointAt(n);

  PointerViewpoint = CurrentViewpoint;
  // A display-only record is known by its first word, which a fit would
  // overwrite: it has no rectangle of its own to fit.
  const bool displayOnly = r->xwinsize == VIEWPOINT_DISPLAY_ONLY;
  // Must come before LoadCameraFrom, so that the camera receives the fitted rectangle.
  if (!displayOnly) FitViewpointToDisplay(r);

  const auto zone = static_cast<std::uint16_t>(r->zonerecord);
  if (zone == kNoSelection) {
    PointerZoneSelection = nullptr;
    SelectedZoneRecord = kNoSelection;
    CurrentPointerZones = PointerZoneRecord{nullptr, 0};
  } else if (zone != kKeepSelection) {
    SelectPointerZoneRecord(zone);
  }
  // Has to follow the zone selection, since it writes into the record selected now; a kept
  // selection is brought up to the current range as well.
  CoverPointerRangeWithZoneZero();

  const auto keys = static_cast<std::uint16_t>(r->keyrecord);
  if (keys == kNoSelection) {
    std::memset(KeyTable, 0, sizeof KeyTable);
  } else if (keys != kKeepSelection) {
    SelectKeyTable(keys);
  }

  if (!displayOnly) {
    LoadCameraFrom(r);
  } else {
    // The camera stays with the viewpoint it came from, and so does the
    // frame's write-back.
    CurrentViewpoint = cameraViewpoint;
  }
  // start is passed because CurrentViewpoint may by now name the camera's viewpoint again, not the
  // display-only one just selected.
  ApplyViewpointDisplay(start, 0);
  return 0;
}

int RefitViewsToDisplay() {
  // Every record's rectangle back to its saved one, then fitted again; the
  // camera likewise.
  auto refit = [](ViewpointRecord* r) {
    // Writing the saved size over xwinsize would destroy the display-only mark.
    if (r == nullptr || r->xwinsize == VIEWPOINT_DISPLAY_ONLY) return;
    r->xwinsize = static_cast<std::uint16_t>(r->ixwnsize);
    r->ywinsize = static_cast<std::uint16_t>(r->iywnsize);
    r->xwincent = static_cast<std::uint16_t>(r->ixwncent);
    r->ywincent = static_cast<std::uint16_t>(r->iywncent);
    FitViewpointToDisplay(r);
  };
  for (int n = 0; n < VIEWPOINT_TABLE_SIZE; ++n) refit(ViewpointAt(n));
  // The frame writes the camera back into the current record, so a camera left unfitted would
  // bring the old rectangle back.
  refit(&CameraRecord);

  int at = CurrentViewpoint;
  // The refit may just have switched the current viewpoint off, if it is a surface without an
  // image; CurrentViewpoint then moves on.
  if (!SkipFlagged(&at, WIN_OFF)) return -1;
  const ViewpointRecord* r = ViewpointAt(at);

  CoverPointerRangeWithZoneZero();

  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  // Only this one viewpoint's picture is drawn, on the current display and whatever the view mode.
  if (BinaryBlockContent(r->backpicture, &data, &length)) {
    std::uint16_t flags = 2;
    if (r->backpicture != LastPictureDrawn) {
      LastPictureDrawn = r->backpicture;
      flags = 6;
    }
    const DisplayModeRecord* mode = DisplayOfNow();
    g_picture_request = PictureRequest{Address(data), static_cast<std::int32_t>(length), flags, 0, 0,
                                       mode != nullptr ? mode->width : std::uint16_t{0},
                                       mode != nullptr ? mode->height : std::uint16_t{0}, 0, 0};
    LeavePointerHook();
    CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_DRAW_PICTURE,
                   Word(&g_picture_request));
    EnterPointerHook();
    PresentMode = 1;
    FullRedrawFlag = 1;
  }

  // Every gauge of the shown chain is drawn again.
  for (int n = at, step = 0; step < VIEWPOINT_TABLE_SIZE && n >= 0; ++step) {
    ViewpointRecord* shown = ViewpointAt(n);
    // Ends at the first switched-off record, unlike ShowGroupOf, which passes over it.
    if (shown == nullptr || (shown->winflags & WIN_OFF) != 0) break;
    ViewpointCalls.forceGauges(shown);
    n = shown->nextwin;
  }
  return 0;
}

void ResetViewpointSelection() {
  PointerZoneSelection = nullptr;
  SelectedZoneRecord = kNoSelection;
  SelectedKeyRecord = kNoSelection;
  CurrentPalette = kNoSelection;
  LastPictureDrawn = -1;
  CurrentViewpoint = 0;
  ViewpointChainHead = -1;
}
