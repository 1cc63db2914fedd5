/*
 * Edits the viewpoints, gauges and pointer zones held as length-prefixed records in the
 * configuration part. An operation finds its record by walking the list, changes bytes through
 * Replace or EditRecord, then repairs what refers to records by number: the chain links, the zone
 * numbers, the current viewpoint and the selected zone record. An insertion or deletion can move
 * the buffer and rebuild the viewpoint table, so record pointers taken before it must be looked up
 * again. Viewpoints are linked by nextwin into one chain, in which WIN_GROUP marks the first
 * member of each group. The Entry functions wrap these operations so that the live camera is
 * stored before the edit and loaded after it.
 */
#include "engine/viewpoint_editing.h"

#include <cstddef>
#include <cstring>

#include "engine/base/command_codes.h"
#include "engine/config_records.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/input_poll.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "little_endian.h"
#include "part_header.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world_event.h"

namespace {

constexpr std::uint16_t RECORD_HEAD = 4;
constexpr std::uint16_t VIEWPOINT_LENGTH = RECORD_HEAD + VIEWPOINT_RECORD_SIZE;  // 123
constexpr std::size_t GAUGE_KIND = 8;
constexpr std::size_t GAUGE_VARIABLE = 10;
constexpr std::uint16_t WATCHED_ENTRY = 10;
constexpr std::uint16_t WATCHED_EMPTY_LENGTH = 6;
// Counted from the record head, not from the ViewpointRecord, because EditRecord adds it to the
// head.
constexpr std::size_t kGaugeCount = RECORD_HEAD + offsetof(ViewpointRecord, gaugecount);
constexpr std::int32_t kZoneSize = static_cast<std::int32_t>(POINTER_ZONE_SIZE);

// The 30-byte pointer-zone record a new group head gets: one zone that
// posts the pick and the trigger commands.
const std::uint8_t* ZoneTemplate() {
  // Built once, on the first call. The 30 bytes are a 4-byte head, a 2-byte zone count of 1 and
  // one 24-byte zone whose other fields stay zero.
  static const auto bytes = [] {
    static std::uint8_t t[POINTER_ZONE_TEMPLATE_SIZE] = {};
    WriteU16LE(t, CONFIG_POINTER_ZONES);
    WriteU16LE(t + 2, POINTER_ZONE_TEMPLATE_SIZE);
    WriteU16LE(t + 4, 1);
    WriteU32LE(t + 6 + 12, CommandEvent(COMMAND_TRIGGER));
    WriteU32LE(t + 6 + 16, CommandEvent(COMMAND_FIRST_TRIGGER_BIT + 13));
    return t;
  }();
  return bytes;
}

// ---- The configuration part's records -------------------------------------

struct Record {
  std::uint8_t* head;
  std::uint16_t kind;
  std::uint16_t length;
};

// Calls visit(record) for every record; stops when it returns false. The
// position of the end word, or null for a broken list.
template <typename Visit>
std::uint8_t* WalkRecords(Visit&& visit) {
  // The records handed to the visitor point straight into the part's buffer. A visitor must not
  // insert or delete bytes, since the walk goes on from a position in that same buffer.
  ConfigurationPartBuffer& part = ConfigurationPart;
  if (part.buffer == nullptr) return nullptr;
  RecordWalk walk = PartBodyWalk(part.buffer, part.used);
  PartRecord r;
  for (;;) {
    const std::uint8_t* at = walk.at;
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_END) return const_cast<std::uint8_t*>(at);
    if (step == RECORD_STEP_BROKEN) return nullptr;
    if (!visit(Record{const_cast<std::uint8_t*>(r.head), r.kind, r.length})) return const_cast<std::uint8_t*>(at);
  }
}

int CountRecords(std::uint16_t kind) {
  int n = 0;
  WalkRecords([&](const Record& r) {
    if (r.kind == kind) ++n;
    return true;
  });
  return n;
}

// Counts from 0 among records of this kind only. A head of null means there is no such record; a
// negative n gives that too, since the count never matches it.
Record NthRecord(std::uint16_t kind, int n) {
  Record found{nullptr, 0, 0};
  int seen = 0;
  WalkRecords([&](const Record& r) {
    if (r.kind == kind && seen++ == n) {
      found = r;
      return false;
    }
    return true;
  });
  return found;
}

// Where a record of `kind` goes: behind the last record of that kind, or
// before the end word when there is none; null for a broken list.
std::uint8_t* BehindLast(std::uint16_t kind) {
  std::uint8_t* behind = nullptr;
  std::uint8_t* end = WalkRecords([&](const Record& r) {
    if (r.kind == kind) behind = r.head + r.length;
    return true;
  });
  return behind != nullptr ? behind : end;
}

bool InConfiguration(const std::uint8_t* p) {
  const ConfigurationPartBuffer& part = ConfigurationPart;
  return part.buffer != nullptr && p >= part.buffer + PART_HEADER_SIZE && p < part.buffer + part.used;
}

// Inserts or deletes bytes: false (nothing changed) when the part cannot.
bool Replace(std::uint8_t* at, std::int32_t newLength, std::int32_t oldLength, const std::uint8_t* source) {
  // The replacement itself reports nothing here, so the out-of-memory flag is the only sign of
  // failure.
  ReplaceConfigurationBytes(at, newLength, oldLength, source);
  return OutOfMemoryFlag == 0;
}

// An edit that changes a record's length: its length field and a counter in
// it change first, so that the part's records chain again when the edit
// takes the viewpoint table anew; a failed edit takes both back.
bool EditRecord(std::uint8_t* record, std::size_t counterOffset, std::int32_t growth, std::uint8_t* at,
                const std::uint8_t* source) {
  // Kept as an offset because the buffer may be elsewhere when the failure path writes the old
  // values back.
  const std::size_t offset = static_cast<std::size_t>(record - ConfigurationPart.buffer);
  std::uint8_t* counter = record + counterOffset;
  // The sign of growth picks insertion or deletion, and the counter moves by one element either
  // way. Appending a 20-byte gauge to a bare viewpoint takes its length from 123 to 143 and its
  // count from 0 to 1; a growth of -24 deletes one zone and lowers the count by 1.
  const std::int32_t step = growth > 0 ? 1 : -1;
  const std::uint16_t length = ReadU16LE(record + 2);
  const std::uint16_t count = ReadU16LE(counter);
  WriteU16LE(record + 2, static_cast<std::uint16_t>(length + growth));
  WriteU16LE(counter, static_cast<std::uint16_t>(count + step));
  const bool grows = growth > 0;
  if (Replace(at, grows ? growth : 0, grows ? 0 : -growth, source)) return true;
  std::uint8_t* again = ConfigurationPart.buffer + offset;
  WriteU16LE(again + 2, length);
  WriteU16LE(again + counterOffset, count);
  // The table was last taken with the changed length in place, so it is built again from the
  // restored one.
  RebuildViewpointTable();
  return false;
}

// The record head of viewpoint n when it lies in the configuration part.
std::uint8_t* ViewpointHead(int n) {
  // Null means the viewpoint cannot be resized or deleted here: it is number 0, is not in the
  // table, or lies outside the configuration part.
  ViewpointRecord* r = ViewpointAt(n);
  if (r == nullptr || n == 0) return nullptr;
  auto* head = reinterpret_cast<std::uint8_t*>(r) - RECORD_HEAD;
  return InConfiguration(head) && ReadU16LE(head) == CONFIG_VIEWPOINT ? head : nullptr;
}

ViewpointRecord* View(int n) { return ViewpointAt(n); }

// Gauges follow the 119-byte record without a gap, so gauge 2 starts 159 bytes behind the start of
// the ViewpointRecord. The index is not checked; callers compare it with gaugecount first.
std::uint8_t* GaugeAt(int v, int i) {
  return reinterpret_cast<std::uint8_t*>(View(v)) + VIEWPOINT_RECORD_SIZE + GAUGE_SIZE * static_cast<std::size_t>(i);
}

// Follows the chain from its head (at most the table's size of steps).
template <typename Visit>
void WalkChain(Visit&& visit) {
  // The step limit ends the walk even if the links form a loop.
  int n = ViewpointChainHead;
  for (int steps = 0; n >= 0 && steps < VIEWPOINT_TABLE_SIZE; ++steps) {
    ViewpointRecord* r = View(n);
    if (r == nullptr) return;
    // The link is taken before the visit, which may renumber it.
    const int next = r->nextwin;
    visit(n, r);
    n = next;
  }
}

// Gives -1 when no viewpoint on the chain links to n, as for the chain's first one.
int Predecessor(int n) {
  int before = -1;
  WalkChain([&](int k, ViewpointRecord* r) {
    if (r->nextwin == n) before = k;
  });
  return before;
}

// The image size of world sprite `sprite` on the current display.
bool SpriteImageSize(int sprite, int* width, int* height) {
  // Placements are kept per display driver, so the size depends on the driver now selected. On
  // failure the outputs are left as the caller set them.
  const SpritePlacement* placements = WorldSpritePlacements[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]];
  if (placements == nullptr || sprite < 0 || sprite >= WORLD_SPRITE_PLACEMENTS) return false;
  *width = placements[sprite].width;
  *height = placements[sprite].height;
  return true;
}

// Gives a new group head a pointer-zone record of its own.
bool GiveZoneRecord(int v) {
  // Records are numbered from 0 and the new one goes behind the last, so the count before the
  // insertion is its number: with three present, it becomes record 3.
  const int zones = CountRecords(CONFIG_POINTER_ZONES);
  std::uint8_t* at = BehindLast(CONFIG_POINTER_ZONES);
  if (at == nullptr || !Replace(at, POINTER_ZONE_TEMPLATE_SIZE, 0, ZoneTemplate())) return false;
  if (ViewpointRecord* r = View(v)) r->zonerecord = static_cast<std::int16_t>(zones);
  return true;
}

// Turns every viewpoint of the chain off but those of the current one's
// group.
void ShowCurrentGroupOnly() {
  // Turning everything off first means the second loop only has to clear the flag from the group's
  // head up to the next WIN_GROUP. The head carries that flag itself, hence the exception for it.
  WalkChain([](int, ViewpointRecord* r) { r->winflags |= WIN_OFF; });
  const int head = FindChainViewpoint(CurrentViewpoint);
  int n = head;
  for (int steps = 0; n >= 0 && steps < VIEWPOINT_TABLE_SIZE; ++steps) {
    ViewpointRecord* r = View(n);
    if (r == nullptr || (n != head && (r->winflags & WIN_GROUP) != 0)) break;
    r->winflags &= ~WIN_OFF;
    n = r->nextwin;
  }
}

// Removes variable `variable` from the first watched-variable record.
void ForgetWatchedVariable(std::int16_t variable) {
  // Entries start behind the 4-byte head and a negative number ends them. Only the first match is
  // removed.
  const Record watched = NthRecord(CONFIG_VARIABLE_SLOTS, 0);
  if (watched.head == nullptr) return;
  for (std::uint16_t at = RECORD_HEAD; at + 2 <= watched.length; at += WATCHED_ENTRY) {
    const auto number = static_cast<std::int16_t>(ReadU16LE(watched.head + at));
    if (number < 0) return;
    if (at + WATCHED_ENTRY > watched.length) return;
    if (number != variable) continue;
    // A record with one entry is 4 + 10 + 2 = 16 bytes; without it 6 are left, just head and end
    // mark, so the whole record goes. With two entries, 26 becomes 16 and the record stays.
    const std::uint16_t length = static_cast<std::uint16_t>(watched.length - WATCHED_ENTRY);
    if (length <= WATCHED_EMPTY_LENGTH) {
      Replace(watched.head, 0, watched.length, nullptr);
    } else {
      // The shorter length is written first so that the list chains correctly when the deletion
      // takes the table again.
      WriteU16LE(watched.head + 2, length);
      if (!Replace(watched.head + at, 0, WATCHED_ENTRY, nullptr)) {
        WriteU16LE(ConfigurationPart.buffer + (watched.head - ConfigurationPart.buffer) + 2, watched.length);
      }
    }
    return;
  }
}

}  // namespace

std::int16_t ClearViewpoints() {
  // Every viewpoint, pointer-zone, watched-variable and binary-block record.
  for (std::uint16_t kind : {CONFIG_VIEWPOINT, CONFIG_POINTER_ZONES, CONFIG_VARIABLE_SLOTS, CONFIG_BINARY_BLOCK}) {
    // The search starts over after each deletion, because the records behind the deleted one have
    // moved.
    for (Record r = NthRecord(kind, 0); r.head != nullptr; r = NthRecord(kind, 0)) {
      if (!Replace(r.head, 0, r.length, nullptr)) return -1;
    }
  }
  EmptyBinaryBlocks(BINARY_BLOCK_COUNT - 2);
  // The new viewpoint: the preferences' first one, or the built-in one.
  const ViewpointRecord* base = View(1) != nullptr ? View(1) : View(0);
  std::uint8_t record[VIEWPOINT_LENGTH] = {};
  WriteU16LE(record, CONFIG_VIEWPOINT);
  WriteU16LE(record + 2, VIEWPOINT_LENGTH);
  // Worked on as a copy, since base points into a record and the insertion below may move it.
  // Fields not set here keep the base viewpoint's values.
  ViewpointRecord v{};
  if (base != nullptr) std::memcpy(&v, base, sizeof v);
  v.winflags = WIN_FULL | WIN_ASPECT | WIN_GROUP;
  v.backdrop = -1;
  v.backpicture = -1;
  v.nextwin = -1;
  v.gaugecount = 0;
  v.xwinsize = v.ywinsize = 0;
  v.ixwnsize = v.iywnsize = 0;
  v.xwincent = v.ywincent = 1;
  v.ixwncent = v.iywncent = 1;
  // Names the pointer-zone record inserted below, which is the only one because the others were
  // deleted above.
  v.zonerecord = 0;
  std::memcpy(record + RECORD_HEAD, &v, sizeof v);
  std::uint8_t* end = BehindLast(CONFIG_VIEWPOINT);
  if (end == nullptr || !Replace(end, VIEWPOINT_LENGTH, 0, record)) return -1;
  // Looked up again after the insertion; the zone record goes directly behind the new viewpoint.
  std::uint8_t* behind = BehindLast(CONFIG_VIEWPOINT);
  if (behind == nullptr || !Replace(behind, POINTER_ZONE_TEMPLATE_SIZE, 0, ZoneTemplate())) return -1;
  CurrentViewpoint = 1;
  ViewpointChainHead = 1;
  SelectPointerZoneRecord(0);
  return 0;
}

std::int16_t AddViewpoint(const std::uint8_t* source, int n) {
  if (source == nullptr || ViewpointPointerCount >= VIEWPOINT_TABLE_SIZE) return -1;
  const int viewpoints = CountRecords(CONFIG_VIEWPOINT);
  if (viewpoints == 0) return -1;  // a first viewpoint is never made here
  // Number 0 is not a configuration record, so these count from 1: with three present the new one
  // is 4.
  const int v = viewpoints + 1;
  ViewpointRecord added{};
  std::memcpy(&added, source, sizeof added);
  const bool surface = (added.winflags & WIN_SURFACE) != 0;
  // For a surface viewpoint zonerecord holds a sprite number less one. With WorldSpriteCount at 5
  // the accepted values are 0 to 3, meaning sprites 1 to 4.
  if (surface && (added.zonerecord < 0 || added.zonerecord >= static_cast<int>(WorldSpriteCount) - 1)) return -1;
  int g = FindChainViewpoint(n);
  // A surface viewpoint leads a group that is there.
  if (surface && g < 0) return -1;

  std::uint8_t bytes[VIEWPOINT_LENGTH] = {};
  WriteU16LE(bytes, CONFIG_VIEWPOINT);
  WriteU16LE(bytes + 2, VIEWPOINT_LENGTH);
  std::memcpy(bytes + RECORD_HEAD, &added, sizeof added);
  std::uint8_t* at = BehindLast(CONFIG_VIEWPOINT);
  if (at == nullptr || !Replace(at, VIEWPOINT_LENGTH, 0, bytes)) return -1;
  if (View(v) == nullptr) return -1;

  int worked = v;
  if (surface) {
    // The surface viewpoint takes the group head's place, so that its image
    // is drawn before the viewpoints that show it.
    ViewpointRecord* head = View(g);
    ViewpointRecord* moved = View(v);
    if (head == nullptr || moved == nullptr) return -1;
    // Head and new record swap roles without touching the link that leads to g. The old view moves
    // to number v and keeps its nextwin, while the surface view is written at g and links to v,
    // giving g, v, then the rest of the group.
    const ViewpointRecord old = *head;
    *moved = old;
    moved->winflags &= ~WIN_GROUP;
    moved->backpicture = -1;
    moved->gaugecount = 0;
    ViewpointRecord fresh = added;
    fresh.winflags |= WIN_GROUP;
    fresh.backpicture = old.backpicture;
    // The gauge bytes lie behind record g and do not move with the view, so the count has to stay
    // with g. For the same reason the moved view's count is set to 0 above.
    fresh.gaugecount = old.gaugecount;
    fresh.nextwin = static_cast<std::int16_t>(v);
    fresh.keyrecord = static_cast<std::int16_t>(0xFFFE);
    int width = 0;
    int height = 0;
    SpriteImageSize(added.zonerecord + 1, &width, &height);
    // The window leaves a one-pixel border in the sprite's image. A width of 64 gives left 1,
    // right 62, half size 31 and centre 32.
    fresh.winleft = 1;
    fresh.wintop = 1;
    fresh.winright = static_cast<std::uint16_t>(width - 2);
    fresh.winbottom = static_cast<std::uint16_t>(height - 2);
    fresh.xwinsize = static_cast<std::uint16_t>(fresh.winright / 2);
    fresh.ywinsize = static_cast<std::uint16_t>(fresh.winbottom / 2);
    fresh.ixwnsize = static_cast<std::int16_t>(fresh.xwinsize);
    fresh.iywnsize = static_cast<std::int16_t>(fresh.ywinsize);
    fresh.xwincent = static_cast<std::uint16_t>(fresh.winleft + fresh.xwinsize);
    fresh.ywincent = static_cast<std::uint16_t>(fresh.wintop + fresh.ywinsize);
    fresh.ixwncent = static_cast<std::int16_t>(fresh.xwincent);
    fresh.iywncent = static_cast<std::int16_t>(fresh.ywincent);
    *head = fresh;
    // The view the user was in now has number v, so the current number follows it.
    if (CurrentViewpoint == g) CurrentViewpoint = static_cast<std::uint16_t>(v);
    worked = g;
  } else {
    ViewpointRecord* r = View(v);
    int last = g;
    // With no group found for n, the viewpoint starts its own, and the search for its place runs
    // from the head of the whole chain.
    if (g < 0) {
      r->winflags |= WIN_GROUP;
      last = ViewpointChainHead;
    }
    const bool newGroup = (r->winflags & WIN_GROUP) != 0;
    // Behind the last viewpoint of the group (a new group: of the chain).
    for (int steps = 0; last >= 0 && steps < VIEWPOINT_TABLE_SIZE; ++steps) {
      ViewpointRecord* here = View(last);
      if (here == nullptr) return -1;
      const int next = here->nextwin;
      ViewpointRecord* following = next >= 0 ? View(next) : nullptr;
      // In a chain 1, 2, 3 where 1 and 3 lead groups, an addition to the group of 1 stops at 2 and
      // gives 1, 2, 4, 3. A new group passes over 3 and goes last.
      if (following == nullptr || next == v || (!newGroup && (following->winflags & WIN_GROUP) != 0)) break;
      last = next;
    }
    if (ViewpointRecord* here = View(last); here != nullptr && last != v) {
      r->nextwin = here->nextwin;
      here->nextwin = static_cast<std::int16_t>(v);
    } else {
      r->nextwin = -1;
    }
    if (newGroup && r->zonerecord < 0 && !GiveZoneRecord(v)) return -1;
  }
  if (ViewpointRecord* r = View(worked)) FitViewpointToDisplay(r);
  return static_cast<std::int16_t>(worked);
}

std::int16_t DeleteViewpoint(int n) {
  if (View(n) == nullptr || n == 0) return -1;
  // Two table entries are number 0 and one other, so this would remove the last editable
  // viewpoint.
  if (ViewpointPointerCount == 2) return ClearViewpoints();
  if (ViewpointHead(n) == nullptr) return -1;  // a viewpoint of the preferences stays
  // A copy, because the record may be overwritten or deleted before these values are last used.
  const ViewpointRecord kept = *View(n);
  const int s = kept.nextwin;
  const std::int16_t z = kept.zonerecord;
  int removed = n;
  const bool head = n == ViewpointChainHead || (kept.winflags & WIN_GROUP) != 0;
  ViewpointRecord* following = s >= 0 ? View(s) : nullptr;
  if (head && following != nullptr && (following->winflags & WIN_GROUP) == 0) {
    // The following viewpoint's view moves into the head, which keeps its
    // number, its gauges and its background picture.
    ViewpointRecord merged = *following;
    merged.winflags |= WIN_GROUP;
    merged.backpicture = kept.backpicture;
    merged.gaugecount = kept.gaugecount;
    // Checked before anything is written, since the record of s is the one to be deleted.
    if (ViewpointHead(s) == nullptr) return -1;
    *View(n) = merged;
    // The pointer zones and keys of the deleted head pass to the first viewpoint of the group that
    // is not a surface. The loop starts at n, which now holds the merged view.
    if ((kept.winflags & WIN_SURFACE) == 0) {
      for (int k = n, steps = 0; k >= 0 && steps < VIEWPOINT_TABLE_SIZE; ++steps) {
        ViewpointRecord* r = View(k);
        if (r == nullptr || (k != n && (r->winflags & WIN_GROUP) != 0)) break;
        if ((r->winflags & WIN_SURFACE) == 0) {
          r->zonerecord = kept.zonerecord;
          r->keyrecord = kept.keyrecord;
          break;
        }
        k = r->nextwin;
      }
    }
    // The head took over the follower's nextwin, so s is already off the chain and only its record
    // is left to delete.
    removed = s;
  } else {
    if (ViewpointHead(n) == nullptr) return -1;
    const int before = Predecessor(n);
    if (ViewpointRecord* p = View(before)) p->nextwin = static_cast<std::int16_t>(s);
  }
  const std::int16_t zone = z;
  bool zoneUsed = false;
  // Runs while the old numbers still hold. Deleting a record lowers the numbers behind it by one,
  // so with 3 removed a link to 5 becomes 4. The same pass notes whether another viewpoint still
  // uses the zone record.
  WalkChain([&](int k, ViewpointRecord* r) {
    if (k != removed && r->zonerecord == zone) zoneUsed = true;
    if (r->nextwin >= removed) r->nextwin = static_cast<std::int16_t>(r->nextwin - 1);
  });
  std::uint8_t* record = ViewpointHead(removed);
  if (record == nullptr || !Replace(record, 0, ReadU16LE(record + 2), nullptr)) return -1;
  // The current viewpoint keeps its view when a lower number disappears; the next line keeps the
  // number inside the table.
  if (removed < CurrentViewpoint) --CurrentViewpoint;
  if (CurrentViewpoint >= ViewpointPointerCount && CurrentViewpoint > 0) --CurrentViewpoint;

  if (!zoneUsed && zone >= 0) {
    const Record zones = NthRecord(CONFIG_POINTER_ZONES, zone);
    if (zones.head != nullptr) {
      WalkChain([&](int, ViewpointRecord* r) {
        if (r->zonerecord >= zone) r->zonerecord = static_cast<std::int16_t>(r->zonerecord - 1);
      });
      Replace(zones.head, 0, zones.length, nullptr);
    }
  }
  if (const ViewpointRecord* current = View(CurrentViewpoint)) SelectPointerZoneRecord(current->zonerecord);
  ShowCurrentGroupOnly();
  return 0;
}

std::int16_t AddGauge(const std::uint8_t* gauge, int v, int i) {
  if (v < 0 || gauge == nullptr || View(v) == nullptr) return -1;
  ViewpointRecord* r = View(v);
  const int count = r->gaugecount;
  // An existing index is overwritten in place with no change of length. Any other index, negative
  // ones included, appends.
  if (i >= 0 && i < count) {
    std::memcpy(GaugeAt(v, i), gauge, GAUGE_SIZE);
    return static_cast<std::int16_t>(i);
  }
  if (count >= GAUGES_PER_VIEWPOINT) return -1;
  std::uint8_t* record = ViewpointHead(v);
  if (record == nullptr) return -1;
  std::uint8_t copy[GAUGE_SIZE];
  // The insertion reads from this copy, so it does not depend on the caller's bytes staying where
  // they are.
  std::memcpy(copy, gauge, GAUGE_SIZE);
  if (!EditRecord(record, kGaugeCount, GAUGE_SIZE, GaugeAt(v, count), copy)) return -1;
  return static_cast<std::int16_t>(count);
}

std::int16_t RemoveGauge(int v, int i) {
  ViewpointRecord* r = View(v);
  if (r == nullptr || i < 0 || i >= r->gaugecount) return -1;
  // Read before the marking below overwrites it; it is needed at the end to see whether the
  // variable is still in use.
  const std::uint16_t variable = ReadU16LE(GaugeAt(v, i) + GAUGE_VARIABLE);
  // Marking keeps the numbers of later gauges. Of gauges 0, 1 and 2, removing 1 leaves a marked
  // slot and a count of 3; removing 2 afterwards drops both and leaves a count of 1.
  WriteU16LE(GaugeAt(v, i) + GAUGE_KIND, 0xFFFF);
  WriteU16LE(GaugeAt(v, i) + GAUGE_VARIABLE, 0xFFFF);
  // Marked gauges at the end go; one in the middle stays a marked slot.
  while (View(v) != nullptr && View(v)->gaugecount > 0) {
    const int last = View(v)->gaugecount - 1;
    if (ReadU16LE(GaugeAt(v, last) + GAUGE_KIND) != 0xFFFF) break;
    std::uint8_t* record = ViewpointHead(v);
    if (record == nullptr) break;
    if (!EditRecord(record, kGaugeCount, -GAUGE_SIZE, GaugeAt(v, last), nullptr)) break;
  }
  bool watched = false;
  // The variable stays watched as long as a gauge of any viewpoint on the chain still names it.
  WalkChain([&](int k, ViewpointRecord* chain) {
    for (int g = 0; g < chain->gaugecount; ++g) {
      if (ReadU16LE(GaugeAt(k, g) + GAUGE_VARIABLE) == variable) watched = true;
    }
  });
  if (!watched && variable != 0xFFFF) ForgetWatchedVariable(static_cast<std::int16_t>(variable));
  return 0;
}

std::int16_t AddPointerZone(const std::uint8_t* zone, int n, int i, int* written) {
  if (zone == nullptr) return -1;
  const std::uint16_t before = SelectedZoneRecord;
  // The selection before is taken again: the record may have moved.
  auto restore = [before] {
    if (before != 0xFFFF) SelectPointerZoneRecord(before);
  };
  Record record = NthRecord(CONFIG_POINTER_ZONES, n);
  int number = n;
  if (record.head == nullptr) {
    // A missing record is created behind the last one and numbered by the count, whatever n was:
    // asking for 7 with two present makes record 2. It starts with the template's zone, so i = 0
    // overwrites that zone and a larger i appends at index 1.
    number = CountRecords(CONFIG_POINTER_ZONES);
    std::uint8_t* at = BehindLast(CONFIG_POINTER_ZONES);
    if (at == nullptr || !Replace(at, POINTER_ZONE_TEMPLATE_SIZE, 0, ZoneTemplate())) {
      restore();
      return -1;
    }
    record = NthRecord(CONFIG_POINTER_ZONES, number);
    if (record.head == nullptr) {
      restore();
      return -1;
    }
  }
  const std::uint16_t count = ReadU16LE(record.head + RECORD_HEAD);
  // The length must cover the zones the count claims, or the offsets below would reach into the
  // next record. A full record is 6 + 24 * 1332 = 31974 bytes, which fits the 16-bit length.
  if (count >= POINTER_ZONE_LIMIT || record.length < RECORD_HEAD + 2u + POINTER_ZONE_SIZE * count) {
    restore();
    return -1;
  }
  std::uint8_t copy[POINTER_ZONE_SIZE];
  std::memcpy(copy, zone, POINTER_ZONE_SIZE);
  if (i >= 0 && i < count) {
    std::memcpy(record.head + RECORD_HEAD + 2 + POINTER_ZONE_SIZE * static_cast<std::size_t>(i), copy,
                POINTER_ZONE_SIZE);
    *written = i;
  } else {
    if (!EditRecord(record.head, RECORD_HEAD, kZoneSize,
                    record.head + RECORD_HEAD + 2 + POINTER_ZONE_SIZE * count, copy)) {
      restore();
      return -1;
    }
    *written = count;
  }
  restore();
  return static_cast<std::int16_t>(number);
}

std::int16_t RemovePointerZone(int n, int i) {
  const std::uint16_t before = SelectedZoneRecord;
  const Record record = NthRecord(CONFIG_POINTER_ZONES, n);
  std::int16_t result = -1;
  if (record.head != nullptr) {
    const std::uint16_t count = ReadU16LE(record.head + RECORD_HEAD);
    if (i >= 0 && i < count && record.length >= RECORD_HEAD + 2u + POINTER_ZONE_SIZE * count) {
      // Later zones move down one index. A record that loses its last zone stays with a count of
      // 0, so the numbers of the other records do not change.
      if (EditRecord(record.head, RECORD_HEAD, -kZoneSize,
                     record.head + RECORD_HEAD + 2 + POINTER_ZONE_SIZE * static_cast<std::size_t>(i), nullptr)) {
        result = 0;
      }
    }
  }
  if (before != 0xFFFF) SelectPointerZoneRecord(before);
  return result;
}

// ---- The service-record forms ------------------------------------------------

namespace {

// The live camera goes into the current viewpoint before an edit and comes
// back from it afterwards.
class CameraAroundEdit {
 public:
  CameraAroundEdit() {
    if (ViewpointRecord* r = View(CurrentViewpoint)) StoreCameraInto(r);
  }
  ~CameraAroundEdit() {
    // Runs after the edit has produced its result and looks the viewpoint up again, because the
    // record may have moved and AddViewpoint or DeleteViewpoint may have changed the current
    // number.
    if (const ViewpointRecord* r = View(CurrentViewpoint)) LoadCameraFrom(r);
  }
  // A copy would load the camera a second time when destroyed.
  CameraAroundEdit(const CameraAroundEdit&) = delete;
  CameraAroundEdit& operator=(const CameraAroundEdit&) = delete;
};

}  // namespace

std::int16_t AddViewpointEntry(const std::uint8_t* record, std::int16_t n) {
  CameraAroundEdit camera;
  return AddViewpoint(record, n);
}

std::int16_t DeleteViewpointEntry(std::int16_t n) {
  // Refused only in this form; DeleteViewpoint itself accepts the current viewpoint.
  if (n == CurrentViewpoint) return -1;
  CameraAroundEdit camera;
  return DeleteViewpoint(n);
}

std::int16_t AddGaugeEntry(const std::uint8_t* gauge, std::int16_t v, std::int16_t number) {
  if (v < 1) return -1;
  CameraAroundEdit camera;
  // Number 0 becomes index -1, which AddGauge treats as an append. The index that comes back is
  // turned into a number again.
  const std::int16_t i = AddGauge(gauge, v, number - 1);
  return i < 0 ? -1 : static_cast<std::int16_t>(i + 1);
}

std::int16_t RemoveGaugeEntry(std::int16_t v, std::int16_t number) {
  if (v < 1) return -1;
  CameraAroundEdit camera;
  // Here number 0 becomes index -1 and is refused, unlike in AddGaugeEntry.
  return RemoveGauge(v, number - 1);
}

std::int16_t AddPointerZoneEntry(const std::uint8_t* zone, std::int16_t n, std::int16_t i) {
  CameraAroundEdit camera;
  int written = -1;
  // AddPointerZone returns the record's number, but this form gives back the zone's index, so a
  // caller is not told the number of a newly created record.
  return AddPointerZone(zone, n, i, &written) < 0 ? -1 : static_cast<std::int16_t>(written);
}

std::int16_t RemovePointerZoneEntry(std::int16_t n, std::int16_t i) {
  CameraAroundEdit camera;
  return RemovePointerZone(n, i);
}
