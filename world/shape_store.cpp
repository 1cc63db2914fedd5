/*
 * Edits, imports, merges and extracts the shapes of the shape bank: a part header, runs of records
 * each closed by 0xFFFF, a final 0xFFFF, and a NameList with the names. Run 0 is the default
 * shape, so shape n is run n + 1. Bank edits go through InsertShapeBytes, which can move the bank,
 * so code keeps offsets across an edit and RebuildShapeIndex renews the address tables. An import
 * takes two calls: ImportShapes holds the loaded part and returns a table of names and numbers,
 * then MergeImportedShapes turns those numbers into bank numbers and drops the part.
 */
#include "world/shape_store.h"
#include "world/part_banks.h"

#include <cstring>

#include "engine/base/message_format.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/part_edit_state.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/world_layout.h"

namespace {


// The shape part of a file being imported, from ImportShapes to the merge.
std::uint8_t* g_imported = nullptr;
// Set and cleared together with g_imported; it is the byte count LoadPart returned.
std::uint32_t g_importedSize = 0;

constexpr std::uint16_t kShapesModified = 0x0004;
// A run handed in by a caller carries no size: longer than this it is not a
// shape.
constexpr std::uint32_t kMaxCallerRun = 1u << 20;

// The empty shape: a size record of three 1000s.
constexpr std::uint8_t kEmptyShape[18] = {6, 0, 16, 0, 0xE8, 3, 0, 0, 0xE8, 3,
                                          0, 0, 0xE8, 3, 0, 0, 0xFF, 0xFF};

// Read again on each call, because an edit may move the buffer. Don't keep the result across
// InsertShapeBytes.
std::uint8_t* Bank() { return *ShapeBankFields.buffer; }
std::uint32_t Used() { return *ShapeBankFields.used; }

// The length of the run at `run` with its 0xFFFF, or 0 when it does not end
// before `end`.
std::uint32_t RunLength(const std::uint8_t* run, const std::uint8_t* end) {
  // SkipRecordRun leaves the walk just behind the run's 0xFFFF, so the difference includes that
  // end word.
  RecordWalk walk{run, end, false};
  if (!SkipRecordRun(walk)) return 0;
  return static_cast<std::uint32_t>(walk.at - run);
}

// The runs of a part image: their offsets (up to `limit` of them) and the
// offset of the list's final 0xFFFF. False for a broken list.
struct RunList {
  std::uint32_t count = 0;
  std::uint32_t end = 0;  // offset of the final 0xFFFF
};
// `starts` receives at most `limit` offsets while the count goes on. A list with more than
// SHAPE_RUN_LIMIT runs is refused, so tables of that size can hold every run of an accepted part.
bool ListRuns(const std::uint8_t* part, std::uint32_t size, RunList* list,
              std::uint32_t* starts = nullptr, std::uint32_t limit = 0) {
  *list = {};
  if (part == nullptr || size < PART_HEADER_SIZE + 2) return false;
  std::uint32_t at = PART_HEADER_SIZE;
  for (;;) {
    if (size - at < 2) return false;
    if (ReadU16LE(part + at) == 0xFFFF) {
      list->end = at;
      return true;
    }
    const std::uint32_t length = RunLength(part + at, part + size);
    if (length == 0 || list->count >= SHAPE_RUN_LIMIT) return false;
    if (starts != nullptr && list->count < limit) starts[list->count] = at;
    ++list->count;
    at += length;
  }
}

// Offset of run n (from run 0) of a part image, or 0.
std::uint32_t RunAt(const std::uint8_t* part, std::uint32_t size, std::uint32_t n) {
  // Walks from the first run on each call, so the cost grows with n. Offset 0 lies in the header
  // and can therefore mean that there is no such run.
  std::uint32_t at = PART_HEADER_SIZE;
  for (std::uint32_t i = 0;; ++i) {
    if (size < 2 || at > size - 2 || ReadU16LE(part + at) == 0xFFFF) return 0;
    if (i == n) return at;
    const std::uint32_t length = RunLength(part + at, part + size);
    if (length == 0) return 0;
    at += length;
  }
}

// The first record of `kind` in a run, or null.
const std::uint8_t* FindRunRecord(const std::uint8_t* run, std::uint32_t length, std::uint16_t kind) {
  RecordWalk walk{run, run + length, false};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind == kind) return r.head;
  }
  return nullptr;
}

// The first word behind kind and length, which is the element count in point, edge and facet
// records. A missing or too short record reads as 0, the same as an empty one.
std::uint16_t FirstWord(const std::uint8_t* record) {
  return record != nullptr && ReadU16LE(record + 2) >= 6 ? ReadU16LE(record + 4) : 0;
}
std::uint16_t RecordLength(const std::uint8_t* record) {
  return record != nullptr ? ReadU16LE(record + 2) : 0;
}
// Two missing records are equal, since both have length 0; a missing one never reaches memcmp
// beside a real one of nonzero length.
bool SameRecords(const std::uint8_t* a, const std::uint8_t* b) {
  return RecordLength(a) == RecordLength(b) &&
         (a == nullptr || std::memcmp(a, b, RecordLength(a)) == 0);
}

// The index and the import table store 32-bit addresses; a pointer that has none becomes 0, which
// their readers take as no entry.
std::uint32_t Address(const void* p) {
  std::uint32_t a = 0;
  return TryAddress32(p, &a) ? a : 0;
}

// ShapeNameList points into the bank, so it goes stale with each edit and must be located again
// before names are looked up.
void LocateShapeNames() {
  ShapeNameList = LocateNameList(Bank(), static_cast<std::int32_t>(Used()));
}

// The name text of a name record of `length` bytes, cut to what it holds.
void CopyName(char out[SHAPE_NAME_SIZE], const std::uint8_t* record) {
  std::memset(out, 0, SHAPE_NAME_SIZE);
  const std::uint16_t length = ReadU16LE(record + 2);
  // A record of length 38 has 38 - 6 = 32 bytes for the name. The copy stops one short of the
  // array, so the cleared last byte always ends the text.
  const int room = length > 6 ? length - 6 : 0;
  const int n = room < SHAPE_NAME_SIZE - 1 ? room : SHAPE_NAME_SIZE - 1;
  for (int i = 0; i < n && record[6 + i] != 0; ++i) out[i] = static_cast<char>(record[6 + i]);
}

// A name run {1, 38, number, name, 0xFFFF}.
void MakeNameRun(std::uint8_t run[SHAPE_NAME_RUN_SIZE], std::int16_t number, const char* name) {
  std::memset(run, 0, SHAPE_NAME_RUN_SIZE);
  WriteU16LE(run, SHAPE_NAME_KIND);
  WriteU16LE(run + 2, 38);
  WriteU16LE(run + 4, static_cast<std::uint16_t>(number));
  // The run was zeroed first, so a shorter name is padded with zeros and the longest one still
  // ends in 0.
  if (name != nullptr) std::memcpy(run + 6, name, strnlen(name, SHAPE_NAME_SIZE - 1));
  WriteU16LE(run + 38, 0xFFFF);
}

// Every name record of the bank's NameList after its first run.
template <typename Visit>
void ForEachShapeName(NameListBounds names, Visit visit) {
  // The visitor gets a writable record and returns false to stop the walk. Records too short to
  // hold a number are passed over without a call.
  if (names.list == nullptr) return;
  RecordWalk walk{names.list, names.end, false};
  if (!SkipRecordRun(walk)) return;
  // One 0xFFFF closes a run and a second directly after it closes the list. Tracking the start of
  // a run tells the two apart: after `name, FFFF`, another name goes on and another FFFF ends the
  // walk.
  bool runStart = true;
  for (;;) {
    // A further 0xFFFF where a run would start ends the list.
    if (names.end - walk.at < 2 || (runStart && ReadU16LE(walk.at) == 0xFFFF)) return;
    PartRecord r;
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_BROKEN) return;
    runStart = step == RECORD_STEP_END;
    if (step == RECORD_STEP_RECORD && r.kind == SHAPE_NAME_KIND && r.length >= 6) {
      if (!visit(const_cast<std::uint8_t*>(r.head))) return;
    }
  }
}

// Gives the bank a NameList (two 0xFFFF at the end of the used bytes) when it
// has none; false when the bank could not grow.
bool EnsureShapeNameList() {
  LocateShapeNames();
  if (ShapeNameList.list != nullptr) return true;
  const std::uint32_t at = Used();
  // The first 0xFFFF closes an empty first run and the second ends the list, so AfterFirstNameRun
  // finds a place between them.
  const std::uint8_t empty[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  InsertShapeBytes(Bank() + at, 4, 0, Bank() + *ShapeBankFields.capacity, empty);
  if (OutOfMemoryFlag != 0) return false;
  // The header is changed only after the bytes are in, and through a new Bank() call, as the
  // insertion may have moved the bank.
  SetPartNameListOffset(*AsPartHeader(Bank()), at);
  LocateShapeNames();
  return ShapeNameList.list != nullptr;
}

// Where a new name run goes: right after the NameList's first run.
std::uint8_t* AfterFirstNameRun() {
  RecordWalk walk{ShapeNameList.list, ShapeNameList.end, false};
  if (!SkipRecordRun(walk)) return nullptr;
  return const_cast<std::uint8_t*>(walk.at);
}

// Inserts a name run for `number` unless the shape has one, then sets its
// number and name. False when the bank could not grow.
bool NameShape(std::int16_t number, const char* name) {
  if (!EnsureShapeNameList()) return false;
  auto* record = const_cast<std::uint8_t*>(
      FindItemRecord(static_cast<std::uint16_t>(number), SHAPE_NAME_KIND, ShapeNameList));
  // A record too short for a full name is left alone, because writing the name into it would run
  // over the bytes that follow; a new run is inserted instead.
  if (record == nullptr || ReadU16LE(record + 2) < 6 + SHAPE_NAME_SIZE) {
    std::uint8_t* at = AfterFirstNameRun();
    if (at == nullptr) return false;
    std::uint8_t run[SHAPE_NAME_RUN_SIZE];
    MakeNameRun(run, number, name);
    InsertShapeBytes(at, SHAPE_NAME_RUN_SIZE, 0, Bank() + *ShapeBankFields.capacity, run);
    if (OutOfMemoryFlag != 0) return false;
    LocateShapeNames();
    return true;
  }
  WriteU16LE(record + 4, static_cast<std::uint16_t>(number));
  // Clearing the whole field removes the rest of a longer old name and leaves a 0 behind the
  // copied characters.
  std::memset(record + 6, 0, SHAPE_NAME_SIZE);
  if (name != nullptr) std::strncpy(reinterpret_cast<char*>(record + 6), name, SHAPE_NAME_SIZE - 1);
  return true;
}

// Reads ShapeNameList as it stands, so the caller locates the names first. A shape without a name
// record is not free.
bool NamedFree(std::int16_t number) {
  const std::uint8_t* record =
      FindItemRecord(static_cast<std::uint16_t>(number), SHAPE_NAME_KIND, ShapeNameList);
  if (record == nullptr) return false;
  char name[SHAPE_NAME_SIZE];
  CopyName(name, record);
  return std::strcmp(name, FREE_SHAPE_NAME) == 0;
}

// Maps the colour numbers of an imported run through the import colour map.
void MapRunColours(std::uint8_t* run, std::uint32_t length, const std::uint8_t* map) {
  // Rewrites the run in place, so a second pass would map numbers that are already mapped. The
  // colour bytes index the map directly, which therefore needs 256 entries. They start at byte 4,
  // or at byte 8 in an animated record.
  RecordWalk walk{run, run + length, false};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    std::uint32_t from = 0;
    if (r.kind == SHAPE_RECORD_COLOURS || r.kind == SHAPE_RECORD_COLOUR_NUMBERS) from = 4;
    if (r.kind == SHAPE_RECORD_ANIMATED_COLOURS) from = 8;
    if (from == 0) continue;
    auto* head = const_cast<std::uint8_t*>(r.head);
    for (std::uint32_t i = from; i < r.length; ++i) head[i] = map[head[i]];
  }
}

// A point is a head word and 6 bytes, or 6 bytes per frame when the head's top bit is set. Two
// points with 3 frames, only the second animated, need 8 + 8 + 20 = 36 bytes. A record under 8
// bytes passes as having no points.
bool CheckPoints(const std::uint8_t* record, std::uint32_t* points) {
  const std::uint16_t length = ReadU16LE(record + 2);
  *points = 0;
  if (length < 8) return true;
  const std::uint16_t count = ReadU16LE(record + 4);
  const std::uint16_t frames = ReadU16LE(record + 6);
  std::uint32_t at = 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 2 > length) return false;
    const std::uint16_t head = ReadU16LE(record + at);
    at += 2 + ((head & 0x8000) != 0 ? 6u * frames : 6u);
    if (at > length) return false;
  }
  *points = count;
  return true;
}

// An edge is two point indices of 16 bits. Because of the eight box corners, a shape with 2 points
// allows indices 0 to 9. A bare four-byte record passes with no edges.
bool CheckEdges(const std::uint8_t* record, std::uint32_t points, std::uint32_t* edges) {
  const std::uint16_t length = ReadU16LE(record + 2);
  *edges = 0;
  if (length < 6) return length == 4;
  const std::uint16_t count = ReadU16LE(record + 4);
  if (6 + 4u * count > length) return false;
  // Point indices 0 to 7 are the corners of the object's box.
  for (std::uint32_t i = 0; i < 2u * count; ++i) {
    if (ReadU16LE(record + 6 + 2 * i) >= 8 + points) return false;
  }
  *edges = count;
  return true;
}

// A facet is four bytes followed by n words, so one with 3 words takes 10 bytes. The low 15 bits
// of each word must be below the edge count; the top bit is masked off before the test.
bool CheckFacets(const std::uint8_t* record, std::uint32_t edges) {
  const std::uint16_t length = ReadU16LE(record + 2);
  if (length < 6) return length == 4;
  const std::uint16_t count = ReadU16LE(record + 4);
  std::uint32_t at = 6;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 4 > length) return false;
    const std::uint8_t n = record[at];
    if (at + 4 + 2u * n > length) return false;
    for (std::uint32_t k = 0; k < n; ++k) {
      if ((ReadU16LE(record + at + 4 + 2 * k) & 0x7FFFu) >= edges) return false;
    }
    at += 4 + 2u * n;
  }
  return true;
}

// EditBankAt gets this from InsertShapeBytes, with the address of its `position` as context, so
// that pointer can follow the bank.
void FollowShapeBank(std::intptr_t delta, const std::uint8_t* oldStart, std::uint32_t oldCapacity,
                     void* context) {
  auto** position = static_cast<std::uint8_t**>(context);
  FollowBankMove(*position, delta, oldStart, oldCapacity);
}

}  // namespace

BankFields ShapeBankFields = FieldsOf(ShapeBank);
ShapeIndexTables ShapeIndex = {};
// Starting one entry late lets a shape number be the index: entry 0 is shape 0 and entry -1 is the
// default shape.
std::uint32_t* const ShapeTable = &ShapeIndex.runs[1];
const std::uint8_t* ImportColourMap = nullptr;
const char* ShapeFolderText = "";

// `length` must be exactly the run's length, end word included. The first point record and the
// first edge record give the counts against which indices are checked.
bool CheckShapeRun(const std::uint8_t* run, std::uint32_t length) {
  if (run == nullptr || RunLength(run, run + length) != length) return false;
  const std::uint8_t* pointRecord = FindRunRecord(run, length, SHAPE_RECORD_POINTS);
  const std::uint8_t* edgeRecord = FindRunRecord(run, length, SHAPE_RECORD_EDGES);
  std::uint32_t points = 0;
  std::uint32_t edges = 0;
  if (pointRecord != nullptr && !CheckPoints(pointRecord, &points)) return false;
  if (edgeRecord != nullptr && !CheckEdges(edgeRecord, points, &edges)) return false;
  // A run can repeat a kind, so this pass tests every edge and facet record and not just the
  // first. Without an edge record the edge count is 0, and a facet with any entry fails.
  RecordWalk walk{run, run + length, false};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    std::uint32_t ignored = 0;
    if (r.kind == SHAPE_RECORD_EDGES && !CheckEdges(r.head, points, &ignored)) return false;
    if (r.kind == SHAPE_RECORD_FACETS && !CheckFacets(r.head, edges)) return false;
  }
  return true;
}

bool CheckShapePart(const std::uint8_t* part, std::uint32_t size) {
  RunList list;
  if (!ListRuns(part, size, &list)) return false;
  // A NameList must lie inside the part after its run list and the list's end
  // word: the edits move the offset with the bytes and write name runs where
  // it points, which must never be shape data.
  const std::uint32_t names = PartNameListOffset(*AsPartHeader(part));
  if (names != 0 && (names < list.end + 2 || names >= size)) return false;
  std::uint32_t at = PART_HEADER_SIZE;
  for (std::uint32_t i = 0; i < list.count; ++i) {
    // ListRuns has already walked these runs whole, so each length is nonzero here.
    const std::uint32_t length = RunLength(part + at, part + size);
    if (!CheckShapeRun(part + at, length)) return false;
    at += length;
  }
  return true;
}

// Takes an address as ShapeIndex.facets stores it, four bytes into the record at the count word;
// the record length is thus at body - 2. The visitor may change the attribute byte through its
// pointer, and returns true to stop, the reverse of ForEachShapeName.
void ForEachFacet(std::uint32_t facets, const std::function<bool(std::uint8_t* attribute, std::uint16_t number)>& visit) {
  auto* body = static_cast<std::uint8_t*>(PointerFrom32(facets));
  if (body == nullptr) return;
  // A facet: u8 point count p, u8 attribute, u16 number, p u16 points.
  const std::size_t length = ReadU16LE(body - 2);
  // Offsets count from `body`, so the record's four leading bytes come off: a length of 16 leaves
  // 12, room for the count and one facet of 3 points (2 + 10).
  const std::size_t end = length >= 4 ? length - 4 : 0;
  const std::uint32_t count = end >= 2 ? ReadU16LE(body) : 0;
  std::size_t at = 2;
  for (std::uint32_t k = 0; k < count && at + 4 <= end; ++k) {
    const std::size_t size = 4 + 2 * std::size_t{body[at]};
    if (at + size > end) return;
    if (visit(body + at + 1, ReadU16LE(body + at + 2))) return;
    at += size;
  }
}

// Run this after an edit of the bank and before the tables are used, since they hold plain
// addresses into it. Everything is zeroed first, so entries past the last run, and all of them
// without a bank, stay 0. The walk stops at a run that does not end.
void RebuildShapeIndex() {
  ShapeLayoutChanged();
  std::memset(&ShapeIndex, 0, sizeof ShapeIndex);
  LocateShapeNames();
  std::uint8_t* bank = Bank();
  if (bank == nullptr) return;
  const std::uint32_t used = Used();
  std::uint32_t at = PART_HEADER_SIZE;
  for (int n = 0; n < SHAPE_RUN_LIMIT; ++n) {
    if (used < 2 || at > used - 2 || ReadU16LE(bank + at) == 0xFFFF) return;
    const std::uint32_t length = RunLength(bank + at, bank + used);
    if (length == 0) return;
    ShapeIndex.runs[n] = Address(bank + at);
    // Both tables point past kind and length at the count word, the form ForEachFacet expects.
    if (const std::uint8_t* e = FindRunRecord(bank + at, length, SHAPE_RECORD_EDGES)) {
      ShapeIndex.edges[n] = Address(e + 4);
    }
    if (const std::uint8_t* f = FindRunRecord(bank + at, length, SHAPE_RECORD_FACETS)) {
      ShapeIndex.facets[n] = Address(f + 4);
    }
    at += length;
  }
}

// Replaces `oldLength` bytes at `position` by `newLength` bytes: an old length of 0 inserts, a new
// length of 0 deletes. The result is how far the bank moved, not success; callers learn of failure
// from OutOfMemoryFlag. The names are located again here, but ShapeIndex is not rebuilt.
std::int32_t InsertShapeBytes(std::uint8_t* position, std::int32_t newLength,
                              std::int32_t oldLength, std::uint8_t*, const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  std::uint32_t at = 0;
  const BankEdit edit = EditBankAt(ShapeBankFields, position, newLength, oldLength, source,
                                   BANK_GROWTH_HALF_AGAIN, FollowShapeBank, &position, &at);
  if (!edit.done) {
    if (edit.outOfMemory) {
      ShowOutOfMemoryAlert();
      // An import stepping over a chunk that was to land here goes past it.
      DropFailedPartEdit(at, 16, 17);
    }
    // Set for every edit that was not done, even when memory was not the cause, so callers test
    // one flag. The alert appears only for lack of memory.
    OutOfMemoryFlag = 1;
  }
  LocateShapeNames();
  return static_cast<std::int32_t>(edit.moved);
}

// Compares what the records hold, not the shape names, and returns 0 for equal shapes.
std::int16_t ShapesDiffer(const std::uint8_t* a, std::uint32_t aLength, const std::uint8_t* b,
                          std::uint32_t bLength) {
  const std::uint8_t* fa = FindRunRecord(a, aLength, SHAPE_RECORD_FACETS);
  const std::uint8_t* fb = FindRunRecord(b, bLength, SHAPE_RECORD_FACETS);
  // Two shapes without facets count as equal whatever their other records hold, so a merge maps an
  // imported one to the first such shape in the bank.
  if (FirstWord(fa) == 0 && FirstWord(fb) == 0) return 0;
  if (FirstWord(fa) != FirstWord(fb) || !SameRecords(fa, fb)) return 1;
  for (std::uint16_t kind : {SHAPE_RECORD_EDGES, SHAPE_RECORD_POINTS}) {
    const std::uint8_t* ra = FindRunRecord(a, aLength, kind);
    const std::uint8_t* rb = FindRunRecord(b, bLength, kind);
    if (FirstWord(ra) != FirstWord(rb)) return 1;
    if (FirstWord(ra) != 0 && !SameRecords(ra, rb)) return 1;
  }
  // These kinds are compared by whole length and bytes, not by a count, so a record present on one
  // side only makes the shapes differ.
  for (std::uint16_t kind : {SHAPE_RECORD_COLOURS, SHAPE_RECORD_TEXTURES, SHAPE_RECORD_TEXTURE_MAP}) {
    const std::uint8_t* ra = FindRunRecord(a, aLength, kind);
    const std::uint8_t* rb = FindRunRecord(b, bLength, kind);
    if (RecordLength(ra) != RecordLength(rb)) return 1;
    if (RecordLength(ra) != 0 && !SameRecords(ra, rb)) return 1;
  }
  return 0;
}

// Puts a shape in place n if that shape exists, else in the first shape with the free name, else
// at the end, and returns the number used or -1. With 4 runs (the default and shapes 0 to 2), n =
// 1 replaces run 2, while n = 7 without a free shape appends shape 3.
std::int16_t ReplaceShape(const std::uint8_t* records, const char* name, std::int16_t n) {
  if (records == nullptr || Bank() == nullptr) return -1;
  // The run is measured and checked before the bank is touched, so a bad one changes nothing.
  const std::uint32_t newLength = RunLength(records, records + kMaxCallerRun);
  if (newLength == 0 || !CheckShapeRun(records, newLength)) return -1;
  RunList list;
  std::uint32_t starts[SHAPE_RUN_LIMIT];
  if (!ListRuns(Bank(), Used(), &list, starts, SHAPE_RUN_LIMIT)) return -1;
  LocateShapeNames();
  std::int32_t number = -1;
  std::uint32_t at = 0;
  std::uint32_t oldLength = 0;
  if (n >= 0 && n < SHAPE_LIMIT && static_cast<std::uint32_t>(n) + 1 < list.count) {
    number = n;
  } else {
    // The default shape (run 0) is never a free shape.
    for (std::uint32_t k = 1; k < list.count && number < 0; ++k) {
      if (NamedFree(static_cast<std::int16_t>(k - 1))) number = static_cast<std::int32_t>(k - 1);
    }
    if (number < 0) {
      number = static_cast<std::int32_t>(list.count) - 1;
      // An append is marked by a nonzero offset. With an old length of 0 the run goes in front of
      // the final 0xFFFF, which stays the end of the list.
      at = list.end;
    }
  }
  if (number >= SHAPE_LIMIT) return -1;
  if (at == 0) {
    at = starts[number + 1];
    oldLength = RunLength(Bank() + at, Bank() + Used());
  }
  InsertShapeBytes(Bank() + at, static_cast<std::int32_t>(newLength),
                   static_cast<std::int32_t>(oldLength), Bank() + *ShapeBankFields.capacity, records);
  if (OutOfMemoryFlag != 0) return -1;
  if (!NameShape(static_cast<std::int16_t>(number), name)) return -1;
  PartModifiedFlags |= kShapesModified;
  // A run of another length shifts all later runs, and growth can move the whole bank, so the
  // stored addresses must be made again.
  RebuildShapeIndex();
  return static_cast<std::int16_t>(number);
}

std::int16_t ClearShape(std::int16_t n) {
  if (n < 0 || n >= SHAPE_LIMIT) return -1;
  // Clearing a shape that does not exist would add one: nothing to clear.
  RunList list;
  if (Bank() == nullptr || !ListRuns(Bank(), Used(), &list) ||
      static_cast<std::uint32_t>(n) + 1 >= list.count) {
    return -1;
  }
  // The run is replaced and not removed, so higher shapes keep their numbers. The free name lets
  // ReplaceShape hand this place out again.
  return ReplaceShape(kEmptyShape, FREE_SHAPE_NAME, n) == n ? 0 : -1;
}

// The name addresses in the table from ImportShapes point into this part, so they are no longer
// valid after this call.
void DropImportedShapes() {
  FreeMemory(g_imported);
  g_imported = nullptr;
  g_importedSize = 0;
}

// Loads a shape file and returns one entry per named shape: the address of its name and its number
// in the file. Null means failure, with no imported part kept. An earlier import is dropped first,
// so only one can be pending.
std::uint8_t* ImportShapes(const char* path) {
  DropImportedShapes();
  const std::int32_t size = GetPartSize(path, PartKindTag(PART_KIND_SHAPE), 2);
  if (size < 0) return nullptr;
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(size));
  if (part == nullptr) {
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  const std::int32_t read = LoadPart(path, part, size, PartKindTag(PART_KIND_SHAPE), 1);
  if (read < 0) {
    FreeMemory(part);
    return nullptr;
  }
  const auto partSize = static_cast<std::uint32_t>(read);
  // Once kept, the part is walked without further tests of ListRuns' result, so a broken one must
  // be refused here.
  if (!CheckShapePart(part, partSize)) {
    ReportPartError(path, PartKindTag(PART_KIND_SHAPE), PART_ERROR_INVALID, 1);
    FreeMemory(part);
    return nullptr;
  }
  g_imported = part;
  g_importedSize = partSize;
  // The bank's NameList comes right after its run list again, so the runs
  // the merge appends stay in front of it.
  RunList bankRuns;
  if (Bank() != nullptr && ListRuns(Bank(), Used(), &bankRuns)) {
    LocateShapeNames();
    const std::uint32_t names = PartNameListOffset(*AsPartHeader(Bank()));
    if (ShapeNameList.list != nullptr && names >= bankRuns.end + 3) {
      // With the final 0xFFFF at 1000 and the names at 1010, the 8 bytes from 1002 on are cut out.
      const std::uint32_t gap = names - (bankRuns.end + 2);
      InsertShapeBytes(Bank() + bankRuns.end + 2, 0, static_cast<std::int32_t>(gap),
                       Bank() + *ShapeBankFields.capacity, nullptr);
      if (OutOfMemoryFlag != 0) {
        DropImportedShapes();
        return nullptr;
      }
    }
  }
  RunList runs;
  ListRuns(part, partSize, &runs);
  const std::uint32_t capacity = runs.count + 1;  // entries before the end entry
  auto* table = static_cast<std::uint8_t*>(
      AllocateMemory(static_cast<std::int32_t>(SHAPE_TABLE_ENTRY_SIZE * runs.count + 18)));
  if (table == nullptr) {
    ShowOutOfMemoryAlert();
    DropImportedShapes();
    return nullptr;
  }
  // The zeroed entry behind the last filled one has name address 0, which is where the merge and
  // the subset loop stop.
  std::memset(table, 0, SHAPE_TABLE_ENTRY_SIZE * runs.count + 18);
  // The imported NameList is taken to follow its run list directly.
  NameListBounds names{part + runs.end + 2, part + partSize};
  if (runs.end + 2 >= partSize) names = {nullptr, nullptr};
  std::uint32_t entries = 0;
  ForEachShapeName(names, [&](std::uint8_t* record) {
    // Several name records may carry the same number, so names can outnumber runs; the table's
    // capacity bounds the walk.
    if (entries >= capacity) return false;
    if (ReadU16LE(record + 2) < 6 + SHAPE_NAME_SIZE) return true;
    char name[SHAPE_NAME_SIZE];
    CopyName(name, record);
    if (std::strcmp(name, FREE_SHAPE_NAME) == 0) return true;
    // The name stays in the imported part, whose record always ends in 0.
    record[6 + SHAPE_NAME_SIZE - 1] = 0;
    std::uint8_t* entry = table + SHAPE_TABLE_ENTRY_SIZE * entries;
    WriteU32LE(entry, Address(record + 6));
    // The number is sign-extended, so 0xFFFF in the record becomes -1, the default shape.
    WriteU32LE(entry + 4, static_cast<std::uint32_t>(ReadI16LE(record + 4)));
    ++entries;
    return true;
  });
  return table;
}

// Rewrites each table number from the imported part's numbering to the bank's, reusing an equal
// shape or appending a new one. The imported part is gone on every return, while the table stays
// with the caller. A null table drops the import and counts as success.
std::int16_t MergeImportedShapes(std::uint8_t* table) {
  if (g_imported == nullptr) return table == nullptr ? 0 : -1;
  if (table == nullptr || Bank() == nullptr) {
    DropImportedShapes();
    return table == nullptr ? 0 : -1;
  }
  RunList importedRuns;
  ListRuns(g_imported, g_importedSize, &importedRuns);
  NameListBounds importedNames{g_imported + importedRuns.end + 2, g_imported + g_importedSize};
  if (importedRuns.end + 2 >= g_importedSize) importedNames = {nullptr, nullptr};
  static bool mapped[SHAPE_RUN_LIMIT];
  std::memset(mapped, 0, sizeof mapped);
  RebuildShapeIndex();
  RunList bankRuns;
  if (!ListRuns(Bank(), Used(), &bankRuns)) {
    DropImportedShapes();
    return -1;
  }
  // Counts the default run too, so it is the index of the next run: with 4 runs the next shape
  // gets number 3.
  std::uint32_t r = bankRuns.count;
  for (std::uint8_t* entry = table; ReadU32LE(entry) != 0; entry += SHAPE_TABLE_ENTRY_SIZE) {
    const std::int32_t s = ReadI32LE(entry + 4);
    const std::uint32_t at =
        s < -1 ? 0 : RunAt(g_imported, g_importedSize, static_cast<std::uint32_t>(s + 1));
    if (at == 0) {
      WriteU32LE(entry + 4, 0xFFFFFFFFu);  // no such shape: the default one
      continue;
    }
    std::uint8_t* run = g_imported + at;
    const std::uint32_t length = RunLength(run, g_imported + g_importedSize);
    // Colours are mapped before the comparison, so the run is matched in the form it would be
    // stored in. Two entries can name the same run, and `mapped` keeps the second from mapping it
    // again.
    if (ImportColourMap != nullptr && !mapped[s + 1]) {
      MapRunColours(run, length, ImportColourMap);
      mapped[s + 1] = true;
    }
    // -1 is a real result, the default shape, so -2 stands for not found.
    std::int32_t found = -2;
    std::uint32_t k = 0;
    // The bound grows with each append, so a shape equal to one added earlier in this merge is
    // reused too.
    for (std::uint32_t offset = PART_HEADER_SIZE; offset < bankRuns.end; ++k) {
      const std::uint32_t existing = RunLength(Bank() + offset, Bank() + Used());
      if (existing == 0) break;
      if (ShapesDiffer(Bank() + offset, existing, run, length) == 0) {
        found = static_cast<std::int32_t>(k) - 1;
        break;
      }
      offset += existing;
    }
    if (found != -2) {
      WriteU32LE(entry + 4, static_cast<std::uint32_t>(found));
      continue;
    }
    if (r > SHAPE_LIMIT) {
      DropImportedShapes();
      return -1;  // the store holds 5000 shapes
    }
    InsertShapeBytes(Bank() + bankRuns.end, static_cast<std::int32_t>(length), 0,
                     Bank() + *ShapeBankFields.capacity, run);
    if (OutOfMemoryFlag != 0) {
      DropImportedShapes();
      return -1;
    }
    // An offset remains right when the bank moves; adding the length makes it point at the final
    // 0xFFFF again.
    bankRuns.end += length;
    const std::int16_t number = static_cast<std::int16_t>(r - 1);
    const std::uint8_t* nameRecord =
        FindItemRecord(static_cast<std::uint16_t>(s), SHAPE_NAME_KIND, importedNames);
    if (nameRecord != nullptr) {
      char name[SHAPE_NAME_SIZE];
      CopyName(name, nameRecord);
      bool taken = false;
      LocateShapeNames();
      ForEachShapeName(ShapeNameList, [&](std::uint8_t* record) {
        char existing[SHAPE_NAME_SIZE];
        CopyName(existing, record);
        taken = std::strcmp(existing, name) == 0;
        return !taken;
      });
      if (taken) {
        // A taken name such as `wall[3]` is cut at the bracket to `wall`, and the suffix text made
        // from r is written there, limited to the room left in the array. A name without a bracket
        // gets it at its end.
        char* cut = std::strchr(name, '[');
        if (cut == nullptr) cut = name + std::strlen(name);
        const auto room = static_cast<std::size_t>(name + SHAPE_NAME_SIZE - cut);
        FormatSystemMessage(cut, room, MESSAGE_NAME_SUFFIX, {IntegerArgument(static_cast<std::int32_t>(r))});
      }
      if (!EnsureShapeNameList()) {
        DropImportedShapes();
        return -1;
      }
      // Taken only now, because the shape's insertion and EnsureShapeNameList may both have moved
      // the bank.
      std::uint8_t* after = AfterFirstNameRun();
      std::uint8_t nameRun[SHAPE_NAME_RUN_SIZE];
      MakeNameRun(nameRun, number, name);
      if (after == nullptr) {
        DropImportedShapes();
        return -1;
      }
      InsertShapeBytes(after, SHAPE_NAME_RUN_SIZE, 0, Bank() + *ShapeBankFields.capacity, nameRun);
      if (OutOfMemoryFlag != 0) {
        DropImportedShapes();
        return -1;
      }
    }
    WriteU32LE(entry + 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)));
    ++r;
    RebuildShapeIndex();
  }
  DropImportedShapes();
  return 0;
}

// Copies the table's shapes, in table order, into a new part that the caller owns, and renumbers
// the table to match. The bank itself is only read, so the pieces can point straight into it until
// they are copied.
std::uint8_t* BuildShapeSubset(std::uint8_t* table, std::uint32_t* size) {
  if (table == nullptr || Bank() == nullptr || Used() < PART_HEADER_SIZE) return nullptr;
  LocateShapeNames();
  struct Piece {
    const std::uint8_t* run;
    std::uint32_t length;
    const std::uint8_t* name;
  };
  std::uint32_t count = 0;
  while (ReadU32LE(table + SHAPE_TABLE_ENTRY_SIZE * count) != 0) ++count;
  auto* pieces = static_cast<Piece*>(AllocateMemory(static_cast<std::int32_t>(sizeof(Piece) * (count + 1))));
  if (pieces == nullptr) {
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  // The 6 bytes are three end words: one for the run list, one for the empty first name run and
  // one for the end of the NameList.
  std::uint64_t total = PART_HEADER_SIZE + 6;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int32_t s = ReadI32LE(table + SHAPE_TABLE_ENTRY_SIZE * i + 4);
    const std::uint32_t at = s < -1 ? 0 : RunAt(Bank(), Used(), static_cast<std::uint32_t>(s + 1));
    Piece& p = pieces[i];
    // A number that names no shape keeps its place as the empty shape.
    p.run = at != 0 ? Bank() + at : kEmptyShape;
    p.length = at != 0 ? RunLength(Bank() + at, Bank() + Used()) : sizeof kEmptyShape;
    p.name = at != 0 ? FindItemRecord(static_cast<std::uint16_t>(s), SHAPE_NAME_KIND, ShapeNameList)
                     : nullptr;
    total += p.length + (p.name != nullptr ? SHAPE_NAME_RUN_SIZE : 0);
  }
  // The sum is kept in 64 bits and tested first, since AllocateMemory takes a signed 32-bit size.
  auto* part = total > 0x7FFFFF00u ? nullptr
                                   : static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(total)));
  if (part == nullptr) {
    FreeMemory(pieces);
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  std::memcpy(part, Bank(), PART_HEADER_SIZE);
  PartHeader& header = *AsPartHeader(part);
  SetPartSaveCounter(header, PartSaveCounter(header) + 1);
  // The header is the bank's copy, so offsets that belong to the bank's layout must be replaced;
  // only runs and names are written here.
  SetPartSecondSectionOffset(header, 0);
  FormatSystemMessage(header.description, sizeof header.description, MESSAGE_SHAPE_SUBSET_DESCRIPTION,
                      {TextArgument(ShapeFolderText), IntegerArgument(static_cast<std::int32_t>(PartSaveCounter(header))),
                       IntegerArgument(4), IntegerArgument(0)});
  std::uint32_t at = PART_HEADER_SIZE;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(part + at, pieces[i].run, pieces[i].length);
    at += pieces[i].length;
  }
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  // The names start right behind the run list's end word, which is where ImportShapes looks for
  // them.
  SetPartNameListOffset(header, at);
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The first entry becomes run 0 and so number -1, the third becomes number 1. The name records
    // get the same new numbers.
    const auto number = static_cast<std::int16_t>(static_cast<std::int32_t>(i) - 1);
    WriteU32LE(table + SHAPE_TABLE_ENTRY_SIZE * i + 4, static_cast<std::uint32_t>(std::int32_t{number}));
    if (pieces[i].name == nullptr) continue;
    char name[SHAPE_NAME_SIZE];
    CopyName(name, pieces[i].name);
    MakeNameRun(part + at, number, name);
    at += SHAPE_NAME_RUN_SIZE;
  }
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  FreeMemory(pieces);
  if (size != nullptr) *size = at;
  return part;
}
