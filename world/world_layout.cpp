/*
 * Answers which bytes of the set-up world are structure, and how much room an address has in its
 * storage or record. One walk over the records collects sorted spans of offsets, which the
 * questions then search by bisection. The result is cached and worked out again when it was marked
 * stale or when the world's address or length differs. The shape bank has a similar cache of facet
 * attribute addresses. Both caches share one generation counter, and whoever edits records in
 * place must call the matching change function, because address and size alone do not show such an
 * edit.
 */
#include "world/world_layout.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "script/byte_code.h"
#include "script/script_variables.h"
#include "world/instantiate.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/shape_store.h"

namespace {

// A range of offsets from the first byte of the world's records.
struct Span {
  std::uint32_t start;
  std::uint32_t end;
};

// Spans are kept as offsets, and `records` and `length` say which world they were taken from.
struct Layout {
  bool known = false;
  const std::uint8_t* records = nullptr;
  std::uint32_t length = 0;
  std::vector<Span> structure;  // sorted, apart
  std::vector<Span> framing;    // heads, end words and what follows the list
  std::vector<Span> recordSpans;  // every record, head included; sorted, apart
  std::vector<Span> storages;   // sorted by start
};

Layout g_layout;

// The ObjectRecord's words that the tree and the index are built from.
constexpr std::uint32_t OBJECT_BOOKKEEPING_END = OBJECT_HIGHEST_KIND + 2;

// How much of a record's start is structure: its head, and for the kinds
// whose entries a count sizes, the count as well.
std::uint32_t StructurePrefix(std::uint16_t kind) {
  switch (kind) {
    case SLOT_OBJECT: return OBJECT_BOOKKEEPING_END;
    case SLOT_ANIMATION:
    case SLOT_FIRE_LIST:
    case SLOT_BENDS:
    case SLOT_COLLISION_BOXES:
    case SLOT_TEXTURE:
    case SLOT_TEXTURE_MAP:
    case SLOT_SOUNDS: return 6;
    case SLOT_ANIMATED_COLOURS: return 8;
    default: return 4;
  }
}

// Spans must arrive in order of their start. One that touches or overlaps the last is merged into
// it, so {10, 14} followed by {14, 20} becomes {10, 20}. This keeps the list sorted and apart, as
// EndsAfter needs.
void AddStructure(Layout& l, std::uint32_t start, std::uint32_t end) {
  if (end <= start) return;
  if (!l.structure.empty() && l.structure.back().end >= start) {
    l.structure.back().end = std::max(l.structure.back().end, end);
    return;
  }
  l.structure.push_back({start, end});
}

}  // namespace

void ForEachCodeStorage(const std::uint8_t* code, const std::uint8_t* end,
                        const std::function<void(const std::uint8_t*, std::size_t)>& visit) {
  const std::uint8_t* p = code;
  while (p < end && *p != OP_END) {
    const std::int16_t length = GetInstructionLength(p);
    // A length of zero or less would never advance, and one beyond the end would lead the walk out
    // of the code. Storages visited before this point stay reported.
    if (length <= 0 || length > end - p) return;
    if (*p == OP_DEFVAR && length >= 4) {
      const VariableBlock block = VariablesAt(const_cast<std::uint8_t*>(p) + 4);
      for (int i = 0; i < block.count; ++i) {
        std::uint8_t* data;
        std::size_t bytes;
        if (VariableStorage(block, i, &data, &bytes) && bytes > 0) visit(data, bytes);
      }
    } else if ((*p == OP_ALLOC || *p == OP_TEXT) && length > 3) {
      // The first three bytes of the instruction are not storage: a length of 10 gives 7 bytes
      // from p + 3.
      visit(p + 3, static_cast<std::size_t>(length - 3));
    }
    p += length;
  }
}

namespace {

// The storages of one script's code [code, end).
void AddStorages(Layout& l, const std::uint8_t* code, const std::uint8_t* end) {
  ForEachCodeStorage(code, end, [&](const std::uint8_t* data, std::size_t bytes) {
    const auto start = static_cast<std::uint32_t>(data - l.records);
    l.storages.push_back({start, start + static_cast<std::uint32_t>(bytes)});
  });
}

void SortStorages(Layout& l) {
  std::sort(l.storages.begin(), l.storages.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
}

void WorkOut(Layout& l) {
  l = Layout{};
  // Set before the early returns, so that an empty or broken world is remembered as having no
  // spans and is not walked again for each question.
  l.known = true;
  l.records = InstantiatedWorld.records;
  l.length = InstantiatedWorld.length;
  if (l.records == nullptr || l.length == 0) return;
  const std::uint8_t* const end = l.records + l.length;
  RecordWalk walk{l.records, end, true};
  auto offset = [&](const std::uint8_t* p) { return static_cast<std::uint32_t>(p - l.records); };
  // A set-up world always walks whole (it was checked, and no script can
  // change the words the walk reads); bytes that do not were never set up as
  // a world, and have no structure.
  if (!RecordListIsWhole(walk, true)) return;
  // Each round takes one run of records; 0xFFFF where a run would start ends the list.
  while (end - walk.at >= 2 && ReadU16LE(walk.at) != 0xFFFF) {
    PartRecord r;
    RecordStep step;
    while ((step = NextRecord(walk, &r)) == RECORD_STEP_RECORD) {
      const std::uint32_t start = offset(r.head);
      l.recordSpans.push_back({start, start + r.length});
      l.framing.push_back({start, start + 4});
      // The prefix is cut to the record's length, so a short record does not mark the start of the
      // next one as structure.
      AddStructure(l, start, start + std::min<std::uint32_t>(StructurePrefix(r.kind), r.length));
      if (r.kind == SLOT_SCRIPT && r.length > 4) {
        AddStorages(l, r.head + 4, r.head + r.length);
      } else if ((r.kind == SLOT_TRIGGERED_SCRIPT || r.kind == SLOT_TIMER_SCRIPT) &&
                 r.length > MASKED_SCRIPT_CODE_OFFSET) {
        AddStorages(l, r.head + MASKED_SCRIPT_CODE_OFFSET, r.head + r.length);
      }
    }
    if (step != RECORD_STEP_END) break;
    // The walk now stands just past the run's end word, so the word is the two bytes before it.
    AddStructure(l, offset(walk.at) - 2, offset(walk.at));
    l.framing.push_back({offset(walk.at) - 2, offset(walk.at)});
  }
  // The list's end word and the NameList after it.
  AddStructure(l, offset(walk.at), l.length);
  // AddStructure drops an empty span itself, but this list takes what it is given.
  if (offset(walk.at) < l.length) l.framing.push_back({offset(walk.at), l.length});
  // Holding bisects by start, and storages are added in the order the code walk meets them, which
  // need not be address order.
  SortStorages(l);
}

const Layout& Current() {
  Layout& l = g_layout;
  // The comparison catches a world that was replaced or resized without an announcement.
  if (!l.known || l.records != InstantiatedWorld.records || l.length != InstantiatedWorld.length) WorkOut(l);
  return l;
}

// The offset of `address` in the world, false when it lies outside.
bool OffsetIn(const Layout& l, std::uintptr_t address, std::uint32_t* offset) {
  const auto start = reinterpret_cast<std::uintptr_t>(l.records);
  // Testing for an address below the start first keeps the subtraction from wrapping round.
  if (l.records == nullptr || address < start || address - start >= l.length) return false;
  *offset = static_cast<std::uint32_t>(address - start);
  return true;
}

// The first span of a sorted, apart list that ends after `offset`.
std::vector<Span>::const_iterator EndsAfter(const std::vector<Span>& spans, std::uint32_t offset) {
  return std::upper_bound(spans.begin(), spans.end(), offset,
                          [](std::uint32_t o, const Span& s) { return o < s.end; });
}

// The span of a list sorted by start that holds `offset`, or null.
const Span* Holding(const std::vector<Span>& spans, std::uint32_t offset) {
  auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                             [](std::uint32_t o, const Span& s) { return o < s.start; });
  if (it == spans.begin()) return nullptr;
  --it;
  // The candidate is the last span starting at or before `offset`; when it ends too early, the
  // offset lies in a gap.
  return offset < it->end ? &*it : nullptr;
}

}  // namespace

std::uint32_t WorldLayoutGeneration = 0;

void WorldLayoutChanged() {
  g_layout.known = false;
  ++WorldLayoutGeneration;
}

// Cuts the range to the world, then looks at the first structure span that ends after its start.
// With structure at {0, 4} and {20, 24}, 10 bytes from offset 10 end at 19 and meet nothing, while
// 11 bytes reach 20 and do.
bool WorldStructureMeets(std::uintptr_t address, std::size_t length) {
  const Layout& l = Current();
  if (l.records == nullptr || length == 0) return false;
  const auto start = reinterpret_cast<std::uintptr_t>(l.records);
  const std::uintptr_t last = address + length - 1;
  // The first test refuses a range that wraps round the address space; the others refuse one
  // wholly before or after the world.
  if (last < address || last < start || address >= start + l.length) return false;
  const auto first = static_cast<std::uint32_t>(address < start ? 0 : address - start);
  const auto through = static_cast<std::uint32_t>(std::min<std::uintptr_t>(last - start, l.length - 1));
  auto it = EndsAfter(l.structure, first);
  return it != l.structure.end() && it->start <= through;
}

std::size_t WorldWritableRoom(std::uintptr_t address) {
  const Layout& l = Current();
  std::uint32_t offset;
  if (!OffsetIn(l, address, &offset)) return 0;
  auto it = EndsAfter(l.structure, offset);
  if (it == l.structure.end()) return l.length - offset;
  // With structure at {20, 24}, offset 10 has 10 bytes of room and offset 21 has none.
  return it->start <= offset ? 0 : it->start - offset;
}

std::size_t WorldStorageRoom(std::uintptr_t address) {
  const Layout& l = Current();
  std::uint32_t offset;
  if (!OffsetIn(l, address, &offset)) return 0;
  if (const Span* s = Holding(l.storages, offset)) return s->end - offset;
  const Span* r = Holding(l.recordSpans, offset);
  // A record's four head bytes are no storage. In a record spanning {100, 120}, offset 104 has 16
  // bytes and offset 102 has 0, whereas WorldRecordRoom gives 18 for offset 102.
  if (r == nullptr || offset < r->start + 4) return 0;
  return r->end - offset;
}

std::size_t WorldRecordRoom(std::uintptr_t address) {
  const Layout& l = Current();
  std::uint32_t offset;
  if (!OffsetIn(l, address, &offset)) return 0;
  const Span* r = Holding(l.recordSpans, offset);
  return r != nullptr ? r->end - offset : 0;
}

// Reads the world directly and not through the cached layout, so it needs no walk of its own.
bool WorldRecordIsWhole(const std::uint8_t* record) {
  const RecordBytes& w = InstantiatedWorld;
  if (record == nullptr) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(record);
  const auto start = reinterpret_cast<std::uintptr_t>(w.records);
  if (w.records == nullptr || at < start || at - start >= w.length) return true;
  const std::uintptr_t room = w.length - (at - start);
  // The length word is in bytes 2 and 3, so the room for a whole head is tested before it is read.
  return room >= 4 && ReadU16LE(record + 2) <= room;
}

namespace {

// Unlike the world's layout this holds absolute addresses, so it is worthless once the bank moves;
// `bank` and `used` are kept to notice that.
struct ShapeLayout {
  bool known = false;
  const std::uint8_t* bank = nullptr;
  std::uint32_t used = 0;
  std::vector<std::uintptr_t> attributes;  // sorted
};

ShapeLayout g_shapes;

void WorkOutShapes(ShapeLayout& l) {
  l = ShapeLayout{};
  l.known = true;
  l.bank = ShapeBank.buffer;
  l.used = ShapeBank.used;
  if (l.bank == nullptr) return;
  for (std::uint32_t facets : ShapeIndex.facets) {
    ForEachFacet(facets, [&](std::uint8_t* attribute, std::uint16_t) {
      l.attributes.push_back(reinterpret_cast<std::uintptr_t>(attribute));
      return false;
    });
  }
  std::sort(l.attributes.begin(), l.attributes.end());
}

}  // namespace

namespace {

const ShapeLayout& CurrentShapes() {
  ShapeLayout& l = g_shapes;
  if (!l.known || l.bank != ShapeBank.buffer || l.used != ShapeBank.used) WorkOutShapes(l);
  return l;
}

}  // namespace

void ShapeLayoutChanged() {
  g_shapes.known = false;
  // The counter is shared with the world, so a caller that watches it drops its kept answers after
  // a change to either.
  ++WorldLayoutGeneration;
}

bool ShapeAttributeByte(std::uintptr_t address) {
  const ShapeLayout& l = CurrentShapes();
  // Only an exact match counts; the bytes beside an attribute are refused.
  return std::binary_search(l.attributes.begin(), l.attributes.end(), address);
}

// The world's spans come from the cache but their bytes are copied afresh, so a changed word shows
// when two results are compared. The shape bank is walked anew on each call, by the very words
// being collected.
std::vector<std::uint8_t> RecordFramingBytes() {
  std::vector<std::uint8_t> bytes;
  const Layout& world = Current();
  for (const Span& s : world.framing) bytes.insert(bytes.end(), world.records + s.start, world.records + s.end);
  // The shapes' runs: each record's head and each end word.
  const std::uint8_t* bank = ShapeBank.buffer;
  // A bank no longer than its part header has no records to add.
  if (bank == nullptr || ShapeBank.used <= PART_HEADER_SIZE) return bytes;
  RecordWalk walk{bank + PART_HEADER_SIZE, bank + ShapeBank.used, false};
  while (walk.end - walk.at >= 2 && ReadU16LE(walk.at) != 0xFFFF) {
    PartRecord r;
    RecordStep step;
    while ((step = NextRecord(walk, &r)) == RECORD_STEP_RECORD) bytes.insert(bytes.end(), r.head, r.head + 4);
    if (step != RECORD_STEP_END) break;
    bytes.insert(bytes.end(), walk.at - 2, walk.at);
  }
  return bytes;
}
