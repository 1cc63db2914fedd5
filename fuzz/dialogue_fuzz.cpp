// Fuzz target: any bytes as a world's resource part whose dialogues are
// opened, drawn into a real frame and worked with pointer and key events made
// from the same bytes: the item kinds' own drawing and event handling (fields,
// text boxes, lists, panels, sliders, menus, grids, views) meet what a world
// file may hold.
//
// Whatever the records hold, nothing may crash, end the program, hang, or
// change the tables that steer the program; every dialogue closes again.
// Drawing goes to the rasteriser in a frame of the low arena, with the
// system's font (YIS.FNT beside the program) when it is there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_messages.h"
#include "dialogue/text_caret.h"
#include "drivers/raster/raster.h"
#include "drivers/tests/raster_frame.h"
#include "engine/base/alert_box.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "fuzz/dialogue_fuzz_support.h"
#include "include/display_list.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "render/draw_2d.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "engine/display_list_buffers.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"

std::int32_t ShowAlert(const char*, std::int16_t, std::int16_t) { return DIALOGUE_RESULT_OK; }

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::size_t kBlockSize = 256;
constexpr int kMostEvents = 96;

DisplayModeRecord g_mode{kWidth, kHeight, 256, 0, 8, 2};
TickVariable g_ticks{1000};
DriverTable g_display;
std::vector<std::uint8_t> g_font;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "dialogue fuzz: %s\n", what);
  std::abort();
}

DriverWord FillSpans(DriverWord a) {
  RasterFillSpans(reinterpret_cast<SpanList*>(a));
  return 0;
}
DriverWord Line(DriverWord a) {
  RasterDrawLine(reinterpret_cast<const LineRequest*>(a));
  return 0;
}
DriverWord Text(DriverWord a) {
  static TextExtent extent;
  extent = RasterDrawText(reinterpret_cast<const TextDrawParams*>(a));
  return reinterpret_cast<DriverWord>(&extent);
}
DriverWord Polygon(DriverWord a) {
  const auto* entry = reinterpret_cast<const std::uint8_t*>(a);
  const std::size_t count = ReadU16LE(entry + 4) & POLYGON_COUNT_MASK;
  RasterDrawPolygon(entry, sizeof(PolygonEntry) + count * static_cast<std::size_t>(PolygonPointSize));
  return 0;
}
DriverWord Sprite(DriverWord a) { return RasterDrawSprite(reinterpret_cast<const SpritePlacement*>(a)); }
DriverWord Restore(DriverWord a) {
  RasterRestoreSprite(reinterpret_cast<const std::uint8_t*>(a));
  return 0;
}
DriverWord Nothing(DriverWord) { return 0; }

// The system's font, when the program folder holds it.
void LoadFont() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::ifstream in(self.parent_path() / "YIS.FNT", std::ios::binary);
  std::vector<std::uint8_t> part((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (part.size() <= PART_HEADER_SIZE) return;
  auto* chain = static_cast<std::uint8_t*>(LowArenaAllocate(part.size() - PART_HEADER_SIZE));
  std::memcpy(chain, part.data() + PART_HEADER_SIZE, part.size() - PART_HEADER_SIZE);
  Raster().fontBank = chain;
}

std::vector<std::uint8_t> Steering() {
  std::vector<std::uint8_t> bytes;
  const auto* p = reinterpret_cast<const std::uint8_t*>(ItemKindTable);
  bytes.insert(bytes.end(), p, p + sizeof ItemKindTable);
  const auto* d = reinterpret_cast<const std::uint8_t*>(&g_display);
  bytes.insert(bytes.end(), d, d + sizeof g_display);
  return bytes;
}

std::uint16_t PointerCode(std::uint8_t op) {
  constexpr std::uint16_t codes[8] = {DIALOGUE_EVENT_PRESS,  DIALOGUE_EVENT_RELEASE, DIALOGUE_EVENT_MOVE,
                                      DIALOGUE_EVENT_CLICK,  DIALOGUE_EVENT_REPEAT,  DIALOGUE_EVENT_DOUBLE_CLICK,
                                      DIALOGUE_EVENT_ENTER,  DIALOGUE_EVENT_LEAVE};
  return codes[(op >> 2) & 7];
}

// One event as a run handles it: routed, delivered to its item, and a key
// the item hands back offered to the run's own keys.
void Handle(DialogueEvent* e) {
  KeyPassedUp = false;
  if (RouteDialogueEvent(e) != 0) {
    const auto d = static_cast<std::int16_t>(FocusDialogue);
    // A press that drags its dialogue would wait for the pointer to move.
    const bool drags = e->code == DIALOGUE_EVENT_PRESS && d >= 0 && d <= DialogueCount &&
                       (ItemFlags(d, FocusItem) & ITEM_FLAG_DRAGS_DIALOGUE) != 0;
    if (!drags) DeliverEventToItem(e);
  } else if (e->code == DIALOGUE_EVENT_KEY) {
    ReturnKeyToWorld();
  }
  if (KeyPassedUp) HandleDialogueKey(e);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowArenaInitialise();
  // The frame: pixels, colour table and palette in the low arena.
  static RasterFrame frame(kWidth, kHeight);
  LoadFont();
  ClearDriverClassTable();
  FillDefaultDriverSlots(&g_display);
  g_display.slot[DRIVER_SLOT_OPEN] = Nothing;
  g_display.slot[DISPLAY_SLOT_FILL_SPANS] = FillSpans;
  g_display.slot[DISPLAY_SLOT_DRAW_LINE] = Line;
  g_display.slot[DISPLAY_SLOT_DRAW_TEXT] = Text;
  g_display.slot[DISPLAY_SLOT_DRAW_POLYGON] = Polygon;
  g_display.slot[DISPLAY_SLOT_DRAW_SPRITE] = Sprite;
  g_display.slot[DISPLAY_SLOT_RESTORE_SPRITE] = Restore;
  g_display.slot[DISPLAY_SLOT_PRESENT] = Nothing;
  RegisterDriverTable(&g_display, DRIVER_CLASS_DISPLAY);
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 0;
  DisplayRecords[0] = &g_mode;
  TickCounterPointer = &g_ticks;
  if (AllocateDisplayLists(DISPLAY_LIST_LIMIT_DEFAULT) != 0) std::abort();
  ResetDialogueManager();
  ResetDialogueEvents();
  ResetCaret();
  DialogueLoopEnabled = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  if (!FillResourceBankWith(data, size)) return 0;

  // The variable block the engine would open them on: fields the records
  // place outside it read nothing, and its addresses are null.
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(kBlockSize));
  std::memset(block, 0, kBlockSize);

  const std::vector<std::uint8_t> before = Steering();
  ResetDialogueManager();
  ResetDialogueEvents();
  ResetCaret();
  OpenBankDialogues(block, kBlockSize, [](std::int16_t opened, int n) {
    if (opened <= 0) return;
    DrawDialogue(opened, 0);
    if (n == 0) SwitchFocusToItem(opened, FindFocusableItem(opened, 0, 1), ITEM_EXT_OPENED);
  });
  for (std::size_t i = 0; i + 4 <= size && i / 4 < kMostEvents; i += 4) {
    g_ticks.store(g_ticks.load() + 30 + data[i]);
    DialogueEvent e{};
    e.time = g_ticks.load();
    e.shiftFlags = static_cast<std::uint16_t>(data[i + 3] >> 4);
    if ((data[i] & 3) == 3) {
      KeyWasRead = true;
      e.code = DIALOGUE_EVENT_KEY;
      e.character = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(data[i + 1])));
      e.scanCode = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(data[i + 2])));
      if ((data[i + 3] & 1) != 0) e.character = 0xFFFF;
    } else {
      KeyWasRead = false;
      PointerState target{};
      const auto x = static_cast<std::int16_t>(data[i + 1] * kWidth / 256);
      const auto y = static_cast<std::int16_t>(data[i + 2] * kHeight / 256);
      HitTestDialogues(&target, x, y);
      e.code = PointerCode(data[i]);
      e.x = x;
      e.y = y;
      e.character = static_cast<std::uint16_t>(data[i + 3] & 3);
      e.buttons = static_cast<std::uint16_t>((data[i + 3] >> 2) & 3);
      e.dialogue = target.dialogue;
      e.item = target.item;
      e.part = target.part;
      e.pointerImage = 0;
      e.eventMask = target.eventMask;
    }
    Handle(&e);
    BlinkCaret();
    if (DialogueDrawingPending != 0) FlushDialogueDrawing();
  }
  CloseAllDialogues();
  ResetCaret();
  Check(Steering() == before, "a dialogue changed a table that steers the program");
  Check(LowArenaCheck(), "the arena's bookkeeping is broken");
  FreeMemory(block);
  FreePartBank(ResourceBank);
  return 0;
}
