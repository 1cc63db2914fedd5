/*
 * Loads the system and world sprite banks into every selected display driver and keeps, per
 * display, the placements through which sprites, the pointer and the capture marker are drawn. A
 * load clears the bank's placements, turns the part's image offsets into addresses, registers the
 * directory with each display and cuts one save area into a piece per sprite.
 * AllocateSpritePlacements has to come first, because a load fills only tables that exist, and
 * AllocatePointerSaveAreas after the system bank, whose driver reply gives its size. The pointer
 * is one placement out of these tables, and its position follows what the mouse driver answers to
 * a range.
 */
#include "engine/display_sprites.h"

#include <cstring>

#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/base/system_messages.h"
#include "display_list.h"
#include "little_endian.h"
#include "pointer_state.h"
#include "view_mode.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "engine/display_list_buffers.h"

// Indexed by driver number, not by position in the selected list; an entry is null until
// AllocateSpritePlacements fills it.
SpritePlacement* SystemSpritePlacements[DRIVERS_PER_CLASS];
SpritePlacement* WorldSpritePlacements[DRIVERS_PER_CLASS];
std::uint16_t SystemSpriteCount;
std::uint16_t WorldSpriteCount;
// Points into one of the placement tables and owns nothing, so it must be cleared when they are
// freed.
SpritePlacement* CurrentPointerRecord;
std::int32_t CurrentPointerImage = POINTER_IMAGE_NONE;
PointerRange ViewerPointerRange;
// The mouse driver's last answer to a range; null when that answer was no record.
MouseRecord* CurrentMouseRecord;

namespace {
// The part's bytes before the sprite directory: a u16 count follows at 256 and the entries start
// at 258.
constexpr std::size_t kPartHead = 256;

// Per display: the driver's answer for each bank and the bank's save areas.
SpriteBankReply* g_system_tables[DRIVERS_PER_CLASS];
SpriteBankReply* g_world_tables[DRIVERS_PER_CLASS];
std::uint8_t* g_system_save[DRIVERS_PER_CLASS];
std::uint8_t* g_world_save[DRIVERS_PER_CLASS];
// Kept apart from the system bank's save area, so reloading that bank neither moves nor resizes
// the pointer's.
std::uint8_t* g_pointer_save[DRIVERS_PER_CLASS];
// Static, so the addresses handed to the driver stay valid after the call returns.
SpriteBankRequest g_bank_request;
DisplayModeRequest g_mode_request;

// One bank's globals behind pointers, so the same loading code serves both banks; a write through
// it changes the globals themselves.
struct Bank {
  bool system;
  SpritePlacement** placements;
  SpriteBankReply** tables;
  std::uint8_t** save;
  std::uint16_t* count;
  int capacity;
};

Bank SystemBank() {
  return Bank{true, SystemSpritePlacements, g_system_tables, g_system_save, &SystemSpriteCount,
              SYSTEM_SPRITE_PLACEMENTS};
}
Bank WorldBank() {
  return Bank{false, WorldSpritePlacements, g_world_tables, g_world_save, &WorldSpriteCount,
              WORLD_SPRITE_PLACEMENTS};
}

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

// Driver records hold 32-bit addresses; a pointer that does not fit becomes 0, the same as no
// address.
std::uint32_t Low(const void* p) {
  std::uint32_t value = 0;
  return TryAddress32(p, &value) ? value : 0;
}


int DisplayCount() { return SelectedDriverCounts[DRIVER_CLASS_DISPLAY]; }
// Maps a position in the selected list to the driver number that indexes the per-display arrays.
int DisplayAt(int k) { return SelectedDriverLists[DRIVER_CLASS_DISPLAY][k]; }
int CurrentDisplay() { return CurrentDriverIndex[DRIVER_CLASS_DISPLAY]; }

// Returns false so that a caller can fail and set the message in one statement; the exit text is
// left alone when part errors are reported another way.
bool Failed(const char* message) {
  if (!DriverEnv.reportPartErrors) SetExitText(message);
  return false;
}

// Forgets the drivers' replies and empties each placement before a load, so no image handle or
// save area of the old bank is left in use.
void ResetPlacements(const Bank& bank) {
  for (int k = 0; k < DisplayCount(); ++k) {
    int d = DisplayAt(k);
    bank.tables[d] = nullptr;
    SpritePlacement* table = bank.placements[d];
    if (table == nullptr) continue;
    for (int i = 0; i < bank.capacity; ++i) {
      // The pointer's own save area in system placement 0 is not the bank's:
      // it stays with the pointer.
      std::uint32_t keep = bank.system && i == 0 ? table[0].saveArea : 0;
      // x and y survive, so a pointer shown through this placement stays where it was.
      table[i] = SpritePlacement{table[i].x, table[i].y, 0, 0, 0, 0, 0, keep, 0};
    }
  }
}

// Turns the directory's offsets into addresses. An image that lies outside
// the part (with its hot spot when flagged) is dropped rather than drawn from
// memory beyond the bank. Returns the number of entries to register.
std::uint16_t PrepareDirectory(ByteSpan part, int capacity, const Bank& bank) {
  // Also keeps the subtraction below from wrapping on a short part.
  if (part.data == nullptr || part.length < kPartHead + 2) return 0;
  std::size_t count = ReadU16LE(part.data + kPartHead);
  std::size_t fits = (part.length - kPartHead - 2) / sizeof(SpriteEntry);
  // The count comes from the part, so it is cut to the whole entries that fit and then to the
  // placement table's size; later loops index both by it.
  if (count > fits) count = fits;
  if (count > static_cast<std::size_t>(capacity)) count = static_cast<std::size_t>(capacity);
  std::uint8_t* directory = part.data + kPartHead + 2;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* entry = directory + i * sizeof(SpriteEntry);
    std::uint32_t offset = ReadU32LE(entry + 4);
    // Offset 0 means no image; the entry still counts, so the numbers of those after it do not
    // shift.
    if (offset == 0) continue;
    std::uint16_t widthWord = ReadU16LE(entry);
    // One byte per pixel, the flag bits masked off, and 4 more for a hot spot: a 16 x 16 image
    // with one needs 260 bytes, its hot spot starting 256 bytes after the image.
    std::size_t pixels = std::size_t{static_cast<std::uint16_t>(widthWord & SPRITE_SIZE_MASK)} *
                         (ReadU16LE(entry + 2) & SPRITE_SIZE_MASK);
    std::size_t need = pixels + ((widthWord & SPRITE_WIDTH_HOT_SPOT) ? 4 : 0);
    std::uint32_t address = 0;
    // The offset is tested first so that length minus offset cannot wrap. In a part of 1000 bytes,
    // an image at 800 that needs 260 is dropped, as only 200 remain.
    if (offset > part.length || need > part.length - offset || !TryAddress32(part.data + offset, &address)) {
      WriteU32LE(entry + 4, 0);
      continue;
    }
    // Written in place: from here on the entry holds an address, so the same bytes must not be
    // prepared a second time.
    WriteU32LE(entry + 4, address);
    if ((widthWord & SPRITE_WIDTH_HOT_SPOT) == 0) continue;
    const std::uint8_t* hot = part.data + offset + pixels;
    // The hot spot belongs to the image, so every display's placement gets the same one.
    for (int k = 0; k < DisplayCount(); ++k) {
      SpritePlacement* table = bank.placements[DisplayAt(k)];
      if (table == nullptr) continue;
      table[i].hotSpotX = ReadU16LE(hot);
      table[i].hotSpotY = ReadU16LE(hot + 2);
    }
  }
  return static_cast<std::uint16_t>(count);
}

// Gives one display the prepared directory and takes back a save size and an image handle per
// sprite. Sprite 0 is left out of the sum and the loop; for the system bank its save area is the
// pointer's, made by AllocatePointerSaveAreas.
bool RegisterWithDisplay(const Bank& bank, int d, std::uint8_t* directory, std::uint16_t count) {
  g_bank_request = SpriteBankRequest{count, Low(directory), static_cast<std::uint16_t>(bank.system ? 0 : 1)};
  auto* reply = reinterpret_cast<SpriteBankReply*>(
      CallDriverSlot(DRIVER_CLASS_DISPLAY, d, DISPLAY_SLOT_SET_SPRITE_BANK, Word(&g_bank_request)));
  if (reply == nullptr || reply->status != 0) return Failed(SystemMessage(MESSAGE_SPRITES_REFUSED));
  bank.tables[d] = reply;
  const auto* sizes = static_cast<const SpriteSaveInfo*>(PointerFrom32(reply->entries));
  // Summed in 64 bits so that large sizes cannot wrap, then held below what the signed 32-bit size
  // of the allocation can carry.
  std::uint64_t total = 0;
  for (int i = 1; i < count && sizes != nullptr; ++i) total += sizes[i].saveSize;
  if (total > 0x7FFFFF00u) return Failed(SystemMessage(MESSAGE_NO_SPRITE_SAVE_AREAS));
  void* area = ReallocateMemory(bank.save[d], static_cast<std::int32_t>(total));
  if (area == nullptr) return Failed(SystemMessage(MESSAGE_NO_SPRITE_SAVE_AREAS));
  bank.save[d] = static_cast<std::uint8_t*>(area);
  SpritePlacement* table = bank.placements[d];
  // A reply without entries is accepted; the placements then stay as the reset left them.
  if (table == nullptr || sizes == nullptr) return true;
  std::size_t used = 0;
  for (int i = 1; i < count; ++i) {
    const std::uint8_t* entry = directory + i * sizeof(SpriteEntry);
    std::uint16_t widthWord = ReadU16LE(entry);
    SpritePlacement& p = table[i];
    p.width = widthWord & SPRITE_SIZE_MASK;
    p.height = ReadU16LE(entry + 2) & SPRITE_SIZE_MASK;
    p.shown = SPRITE_SHOWN;
    p.imageHandle = sizes[i].imageHandle;
    p.saveArea = 0;
    std::uint32_t size = sizes[i].saveSize;
    // These sprites get no piece, though their size was counted in the total, so the pieces always
    // fit: sizes 100, 50 (flagged) and 80 make a total of 230, with pieces at 0 and 100.
    if ((widthWord & SPRITE_WIDTH_NO_SAVE_AREA) || size == 0) continue;
    std::uint8_t* piece = bank.save[d] + used;
    // A new piece starts with a zero state byte, which RefreshCurrentView leaves as it is.
    std::memset(piece, 0, size < 4 ? size : 4);
    p.saveArea = Low(piece);
    used += size;
  }
  return true;
}

// Resetting first means that a load failing before registration leaves empty placements rather
// than those of the old bank.
std::int16_t LoadSprites(const Bank& bank, int n) {
  ResetPlacements(bank);
  ConfigRecord record;
  if (bank.system) {
    // The configuration's own system sprites win over those of the preferences; the world bank has
    // no such fallback.
    record = FindConfigRecord(DriverEnv.configuration, 17, 17, n);
    if (record.body == nullptr) record = FindConfigRecord(DriverEnv.preferences, 17, 17, n);
  } else {
    record = FindConfigRecord(DriverEnv.configuration, 22, 22, n);
  }
  ByteSpan part;
  if (record.body == nullptr) {
    // Without a record the current display is handed an empty bank before the load reports
    // failure.
    g_bank_request = SpriteBankRequest{0, 0, static_cast<std::uint16_t>(bank.system ? 0 : 1)};
    CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDisplay(), DISPLAY_SLOT_SET_SPRITE_BANK, Word(&g_bank_request));
    return -1;
  }
  if (DriverEnv.loadSpritePart == nullptr || DriverEnv.loadSpritePart(record, bank.system, &part) < 0) return -1;
  std::uint16_t count = PrepareDirectory(part, bank.capacity, bank);
  // The same length test as in PrepareDirectory, so a null directory always goes with a count of
  // 0.
  std::uint8_t* directory = part.data != nullptr && part.length >= kPartHead + 2 ? part.data + kPartHead + 2 : nullptr;
  for (int k = 0; k < DisplayCount(); ++k) {
    // The first display to refuse ends the load; the bank's count is stored only after all have
    // accepted.
    if (!RegisterWithDisplay(bank, DisplayAt(k), directory, count)) return -1;
  }
  *bank.count = count;
  // A successful load leaves the first selected display as the current one.
  if (DisplayCount() > 0) CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = static_cast<std::uint16_t>(DisplayAt(0));
  return 0;
}

// Every marker function asks this first, which is why PlaceMarker can read captureCentre without a
// test.
bool MarkerWanted() {
  if (DriverEnv.pointerStateFlags == nullptr || DriverEnv.captureCentre == nullptr) return false;
  std::uint32_t flags = *DriverEnv.pointerStateFlags;
  return (flags & POINTER_MARKER_VISIBLE) && (flags & POINTER_CAPTURE_BITS);
}

// Null when the display has no table or the loaded bank does not reach the marker's number;
// callers then skip the display.
SpritePlacement* Marker(int d) {
  if (SystemSpritePlacements[d] == nullptr || SystemSpriteCount <= CAPTURE_MARKER_SPRITE) return nullptr;
  return &SystemSpritePlacements[d][CAPTURE_MARKER_SPRITE];
}

// Centres the marker on the capture point in the display's own coordinates. With the centre at
// 320, a width of 17 and an origin of 0, x is 320 - 8 = 312; on a display whose origin is 640 it
// is -328, stored as the u16 65208.
void PlaceMarker(int d, SpritePlacement* marker, std::uint16_t shown) {
  marker->x = static_cast<std::uint16_t>(DriverEnv.captureCentre[0] - marker->width / 2 - DisplayOrigins[d][0]);
  marker->y = static_cast<std::uint16_t>(DriverEnv.captureCentre[1] - marker->height / 2 - DisplayOrigins[d][1]);
  marker->shown = shown;
  CallDriverSlot(DRIVER_CLASS_DISPLAY, d, DISPLAY_SLOT_DRAW_SPRITE, Word(marker));
}

// The save size the driver gave for system sprite 0, which the pointer uses; 0 until the bank is
// registered with this display.
std::uint32_t SystemSpriteZeroSize(int d) {
  const SpriteBankReply* reply = g_system_tables[d];
  if (reply == nullptr || SystemSpriteCount == 0) return 0;
  const auto* sizes = static_cast<const SpriteSaveInfo*>(PointerFrom32(reply->entries));
  return sizes != nullptr ? sizes[0].saveSize : 0;
}

// The mouse's answer to its range: a driver that does not fill the slot
// answers the range itself, which is no pointer record (its bytes would be
// taken for the record's timer request).
MouseRecord* MouseRecordFrom(DriverWord answer, const PointerRange* range) {
  if (answer == 0 || answer == reinterpret_cast<DriverWord>(range)) return nullptr;
  return reinterpret_cast<MouseRecord*>(answer);
}

}  // namespace

// Called in pairs around work on the pointer or the marker, Leave before and Enter after; with
// empty bodies they change nothing.
void EnterPointerHook() {}
void LeavePointerHook() {}

std::int16_t AllocateSpritePlacements() {
  for (int k = 0; k < DisplayCount(); ++k) {
    int d = DisplayAt(k);
    for (auto [tables, count] : {std::pair{SystemSpritePlacements, SYSTEM_SPRITE_PLACEMENTS},
                                 std::pair{WorldSpritePlacements, WORLD_SPRITE_PLACEMENTS}}) {
      // A table already there is kept, so calling this again only adds those of newly selected
      // displays. After a failure the tables made so far stay until FreeSpritePlacements.
      if (tables[d] != nullptr) continue;
      std::int32_t bytes = static_cast<std::int32_t>(count * sizeof(SpritePlacement));
      tables[d] = static_cast<SpritePlacement*>(AllocateMemory(bytes));
      if (tables[d] == nullptr) {
        SetExitText(SystemMessage(MESSAGE_NO_SPRITE_SAVE_AREAS));
        return -1;
      }
      std::memset(tables[d], 0, static_cast<std::size_t>(bytes));
    }
  }
  return 0;
}

// Gives the pointer of each display its save area through system placement 0. ResetPlacements
// keeps that address when the bank is loaded again.
std::int16_t AllocatePointerSaveAreas() {
  for (int k = 0; k < DisplayCount(); ++k) {
    int d = DisplayAt(k);
    if (SystemSpritePlacements[d] == nullptr) continue;
    std::uint32_t size = SystemSpriteZeroSize(d);
    if (size > 0x7FFFFF00u) size = 0x7FFFFF00u;
    void* area = ReallocateMemory(g_pointer_save[d], static_cast<std::int32_t>(size));
    if (area == nullptr) {
      SetExitText(SystemMessage(MESSAGE_NO_SPRITE_SAVE_AREAS));
      return -1;
    }
    g_pointer_save[d] = static_cast<std::uint8_t*>(area);
    std::memset(area, 0, size < 4 ? size : 4);
    SpritePlacement& p = SystemSpritePlacements[d][0];
    p.width = 0;
    p.height = 0;
    p.shown = SPRITE_SHOWN;
    p.saveArea = Low(area);
  }
  return 0;
}

void FreeSpritePlacements() {
  // Goes through all driver numbers, not just the selected ones, so a display deselected since
  // then is freed too.
  for (int d = 0; d < DRIVERS_PER_CLASS; ++d) {
    for (std::uint8_t** area : {&g_system_save[d], &g_world_save[d], &g_pointer_save[d]}) {
      FreeMemory(*area);
      *area = nullptr;
    }
    FreeMemory(SystemSpritePlacements[d]);
    FreeMemory(WorldSpritePlacements[d]);
    SystemSpritePlacements[d] = nullptr;
    WorldSpritePlacements[d] = nullptr;
    g_system_tables[d] = nullptr;
    g_world_tables[d] = nullptr;
  }
  // The record pointed into a table just freed. With the image number back at none, the next
  // SetPointerImage looks its placement up anew.
  CurrentPointerRecord = nullptr;
  CurrentPointerImage = POINTER_IMAGE_NONE;
  SystemSpriteCount = 0;
  WorldSpriteCount = 0;
}

std::int16_t LoadSystemSprites(int n) { return LoadSprites(SystemBank(), n); }
std::int16_t LoadConfiguredSprites(int n) { return LoadSprites(WorldBank(), n); }

// The sign picks the bank: above 0 is a world sprite, below 0 the system sprite of the opposite
// number, so -3 is system sprite 3 and needs a count of at least 4. A refused number leaves the
// pointer unchanged.
std::int16_t SetPointerImage(int n) {
  if (n == CurrentPointerImage) return 0;
  int d = CurrentDisplay();
  SpritePlacement* next = nullptr;
  if (n > 0) {
    if (n >= WorldSpriteCount || WorldSpritePlacements[d] == nullptr) return -1;
    next = &WorldSpritePlacements[d][n];
  } else if (n < 0) {
    // Compared as it stands: the most negative number has no negative.
    if (n <= -SystemSpriteCount || SystemSpritePlacements[d] == nullptr) return -1;
    next = &SystemSpritePlacements[d][-n];
  } else {
    // Image 0 is the world bank's placement 0, allowed only while the view mode draws nothing.
    if (DriverEnv.viewModeByte == nullptr || *DriverEnv.viewModeByte != VIEW_MODE_NOTHING_DRAWN) return -1;
    if (WorldSpritePlacements[d] == nullptr) return -1;
    next = &WorldSpritePlacements[d][0];
  }
  LeavePointerHook();
  // Each placement has its own position, so without this the pointer would jump when its image
  // changes.
  if (CurrentPointerRecord != nullptr) {
    next->x = CurrentPointerRecord->x;
    next->y = CurrentPointerRecord->y;
  }
  CurrentPointerRecord = next;
  CurrentPointerImage = n;
  EnterPointerHook();
  return 0;
}

// Finds the rectangle around all selected displays, with the first one's corner at 0,0, and gives
// it to the mouse. Two displays of 640 x 480, the second at origin 640,0, make the range 0,0 to
// 1279,479; the upper bounds are inclusive.
void SetPointerRange() {
  if (DisplayCount() == 0) return;
  PointerRange old = ViewerPointerRange;
  int first = DisplayAt(0);
  int x0 = 0, y0 = 0;
  int x1 = DisplayRectangles[first][2] - 1, y1 = DisplayRectangles[first][3] - 1;
  for (int k = 1; k < DisplayCount(); ++k) {
    int d = DisplayAt(k);
    int ox = DisplayOrigins[d][0], oy = DisplayOrigins[d][1];
    if (ox < x0) x0 = ox;
    if (oy < y0) y0 = oy;
    if (ox + DisplayRectangles[d][2] - 1 > x1) x1 = ox + DisplayRectangles[d][2] - 1;
    if (oy + DisplayRectangles[d][3] - 1 > y1) y1 = oy + DisplayRectangles[d][3] - 1;
  }
  PointerRange& r = ViewerPointerRange;
  r.x0 = static_cast<std::int16_t>(x0);
  r.y0 = static_cast<std::int16_t>(y0);
  r.x1 = static_cast<std::int16_t>(x1);
  r.y1 = static_cast<std::int16_t>(y1);
  // Unchanged bounds leave the mouse driver alone, and with it the present mouse record.
  if (r.x0 == old.x0 && r.y0 == old.y0 && r.x1 == old.x1 && r.y1 == old.y1) return;
  // The range record carries a position too, so the mouse goes on from where the pointer is.
  if (CurrentPointerRecord != nullptr) {
    r.x = static_cast<std::int16_t>(CurrentPointerRecord->x);
    r.y = static_cast<std::int16_t>(CurrentPointerRecord->y);
  }
  CurrentMouseRecord = MouseRecordFrom(
      CallDriverSlot(DRIVER_CLASS_MOUSE, CurrentDriverIndex[DRIVER_CLASS_MOUSE], MOUSE_SLOT_SET_RANGE, Word(&r)),
      &r);
}

// The position reaches the mouse in the range record. The pointer then takes the position in the
// mouse's answer, which need not be x and y, and stays put when there is no record.
void SetPointerPosition(int x, int y) {
  LeavePointerHook();
  ViewerPointerRange.x = static_cast<std::int16_t>(x);
  ViewerPointerRange.y = static_cast<std::int16_t>(y);
  CurrentMouseRecord = MouseRecordFrom(CallDriverSlot(DRIVER_CLASS_MOUSE, CurrentDriverIndex[DRIVER_CLASS_MOUSE],
                                                      MOUSE_SLOT_SET_RANGE, Word(&ViewerPointerRange)),
                                       &ViewerPointerRange);
  if (CurrentMouseRecord != nullptr && CurrentPointerRecord != nullptr) {
    CurrentPointerRecord->x = CurrentMouseRecord->x;
    CurrentPointerRecord->y = CurrentMouseRecord->y;
  }
  EnterPointerHook();
}

// Changes the current display's mode and then brings everything measured from it into line:
// rectangle, dialogues, pointer, mouse range, views and the pointer's save area. The order
// matters, as each later step reads the new rectangle or record.
std::int16_t SetDisplayMode(int mode) {
  int d = CurrentDisplay();
  const DisplayModeRecord* current = DisplayRecords[d];
  if (mode < 0 || current == nullptr || mode >= current->modeCount || mode == CurrentDisplayMode) return -1;
  LeavePointerHook();
  // Before the mode call, while the old mode still holds; they reopen once the new size is
  // recorded.
  if (DriverEnv.saveOpenDialogues != nullptr) DriverEnv.saveOpenDialogues();
  g_mode_request = DisplayModeRequest{DriverEnv.polygonPointSize, 0, static_cast<std::uint8_t>(mode), 0, 0, 0};
  auto* record = reinterpret_cast<DisplayModeRecord*>(
      CallDriverSlot(DRIVER_CLASS_DISPLAY, d, DISPLAY_SLOT_SET_MODE, Word(&g_mode_request)));
  // Polygon entries are written with the point size the display now reads.
  SetPolygonPointSize(g_mode_request.pointSize);
  if (record != nullptr) {
    DisplayRecords[d] = record;
    DisplayRectangles[d][0] = 0;
    DisplayRectangles[d][1] = 0;
    DisplayRectangles[d][2] = record->width;
    DisplayRectangles[d][3] = record->height;
  }
  CurrentDisplayMode = static_cast<std::uint8_t>(mode);
  if (DriverEnv.reopenDialogues != nullptr) DriverEnv.reopenDialogues();
  // The old position may lie outside the new picture, so the pointer goes to the middle, 320,240
  // at 640 x 480, before SetPointerRange passes it on.
  if (CurrentPointerRecord != nullptr) {
    CurrentPointerRecord->x = static_cast<std::uint16_t>(DisplayRectangles[d][2] / 2);
    CurrentPointerRecord->y = static_cast<std::uint16_t>(DisplayRectangles[d][3] / 2);
  }
  SetPointerRange();
  if (CurrentMouseRecord != nullptr && CurrentPointerRecord != nullptr) {
    CurrentPointerRecord->x = CurrentMouseRecord->x;
    CurrentPointerRecord->y = CurrentMouseRecord->y;
  }
  EnterPointerHook();
  // The mode has already changed here, so -1 from this point on does not mean that the old one is
  // still set.
  if (DriverEnv.refitViewsToDisplay != nullptr && DriverEnv.refitViewsToDisplay() < 0) return -1;
  if (SystemSpritePlacements[d] != nullptr) {
    // The size is read again from the reply kept at registration, and the placement takes the new
    // address because reallocation may move the block.
    std::uint32_t size = SystemSpriteZeroSize(d);
    if (size > 0x7FFFFF00u) return -1;
    void* area = ReallocateMemory(g_pointer_save[d], static_cast<std::int32_t>(size));
    if (area == nullptr) return -1;
    g_pointer_save[d] = static_cast<std::uint8_t*>(area);
    SystemSpritePlacements[d][0].saveArea = Low(area);
  }
  return 0;
}

// Flags the pointer position to be taken again and draws the marker around the capture centre on
// every selected display.
void RepositionViews() {
  if (!MarkerWanted()) return;
  *DriverEnv.pointerStateFlags |= POINTER_RETAKE_POSITION;
  LeavePointerHook();
  for (int k = 0; k < DisplayCount(); ++k) {
    int d = DisplayAt(k);
    if (SpritePlacement* marker = Marker(d)) PlaceMarker(d, marker, SPRITE_SHOWN);
  }
  EnterPointerHook();
}

// Puts back what the marker covered on each selected display, from the save area its drawing used;
// the placement itself is not changed.
void RefreshView() {
  if (!MarkerWanted()) return;
  for (int k = 0; k < DisplayCount(); ++k) {
    int d = DisplayAt(k);
    if (SpritePlacement* marker = Marker(d)) {
      CallDriverSlot(DRIVER_CLASS_DISPLAY, d, DISPLAY_SLOT_RESTORE_SPRITE,
                     Word(PointerFrom32(marker->saveArea)));
    }
  }
}

// Draws on the current display only, with the shown value for drawing at present;
// RefreshCurrentView sets it back.
void RepositionViewsAfterPresent() {
  if (!MarkerWanted()) return;
  int d = CurrentDisplay();
  if (SpritePlacement* marker = Marker(d)) PlaceMarker(d, marker, SPRITE_SHOWN_AT_PRESENT);
}

void RefreshCurrentView() {
  if (!MarkerWanted()) return;
  int d = CurrentDisplay();
  SpritePlacement* marker = Marker(d);
  if (marker == nullptr) return;
  auto* save = static_cast<std::uint8_t*>(PointerFrom32(marker->saveArea));
  CallDriverSlot(DRIVER_CLASS_DISPLAY, d, DISPLAY_SLOT_RESTORE_SPRITE, Word(save));
  // A nonzero state byte loses bit 1 and gains bit 0, so 0x02 and 0x03 both become 0x01, while 0
  // stays 0.
  if (save != nullptr && save[0] != 0) save[0] = static_cast<std::uint8_t>((save[0] & ~0x02) | 0x01);
  marker->shown = SPRITE_SHOWN;
}
