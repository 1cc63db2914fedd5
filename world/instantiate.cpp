/*
 * Turns a world's record list into a live, indexed object tree. SetUpWorldWithin checks the list,
 * sizes the slot store, then lets BuildObjectTree walk the child and sibling links; for each run
 * IndexRun stores the record addresses by kind and RestoreRecord puts initial values back over
 * current ones. IndexObjectTree takes the same walk after an edit but leaves current values alone.
 * The walk shares a slot cursor, a restore switch and the shape bounds, so only one build can run
 * at a time. The store holds plain addresses, so a bank that moves must be followed by
 * FollowWorldBankEdit or a new indexing.
 */
#include "world/instantiate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "engine/base/viewer_mode.h"
#include "include/service_record.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "script/byte_code.h"
#include "script/script_variables.h"
#include "world/layers.h"
#include "world/memory_blocks.h"
#include "world/motion_paths.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/shape_store.h"
#include "world/world_layout.h"

RecordBytes InstantiatedWorld;
WorldDefaultsRecord WorldDefaults = BUILT_IN_WORLD_DEFAULTS;
WorldSetupServices WorldSetup = {};

namespace {

constexpr std::uint16_t LIST_END = 0xFFFF;
constexpr std::uint16_t NO_MESSAGE = 0xFFFF;

// The one walk over a script's leading state: with `apply` it resets, without
// it only checks that every block it would touch lies inside [block + 4, end).
bool WalkScriptState(std::uint8_t* block, const std::uint8_t* end, bool apply) {
  // The walk skips a four-byte kind and length header. Callers whose code starts later shift the
  // block to suit: code at offset 6 is reached by passing record + 2, code at offset 5 by passing
  // record + 1.
  std::uint8_t* p = block + 4;
  std::uint8_t* locals = nullptr;  // the last declaration block's + 4
  while (p < end) {
    if (*p == OP_END) return true;
    const std::int16_t length = GetInstructionLength(p);
    // A length of zero or less would never advance, and one beyond the remaining bytes would step
    // past the end, so either ends the walk as a failure.
    if (length <= 0 || length > end - p) return false;
    switch (*p) {
      case OP_RESUME:
        // The opcode byte and the 32-bit word after it need five bytes. Clearing that word drops
        // the pointer an earlier run of the script left there.
        if (length < 5) return false;
        if (apply) WriteU32LE(p + 1, 0);
        break;
      case OP_DEFVAR: {
        if (length < 4) return false;
        // Remembered for the OP_INIT instructions that follow; a later declaration block replaces
        // it, so an init applies to the nearest declaration before it.
        locals = p + 4;
        const VariableBlock variables = VariablesAt(locals);
        for (int i = 0; i < variables.count; ++i) {
          std::uint8_t* data;
          std::size_t size;
          // Storage that cannot be located fails the walk in both modes, so the checking pass
          // refuses what the resetting pass could not clear.
          if (!VariableStorage(variables, i, &data, &size)) return false;
          if (apply) std::memset(data, 0, size);
        }
        break;
      }
      case OP_INIT:
        if (length < 5) return false;
        // With no declaration before it, an init block has no variables to fill, and only its byte
        // after the opcode is reset.
        if (locals == nullptr) {
          if (apply) p[1] = 0;
        } else if (!ApplyInitBlock(p, locals, apply)) {
          return false;
        }
        break;
      default:
        break;
    }
    p += length;
  }
  return false;  // no 0 opcode inside the record
}

// True when a record of `kind` is long enough for every field set-up and the
// engine read or write in it by offset; counted entries must fit as well.
bool RecordFieldsFit(const std::uint8_t* record, std::uint16_t kind, std::uint16_t length) {
  auto counted = [&](std::size_t entry) {
    // The count is a 16-bit word at offset 4 and the entries start at 6, so the length is tested
    // before the count is read. Three animation entries of 14 bytes need 6 + 42 = 48 bytes.
    return length >= 6 && 6 + ReadU16LE(record + 4) * entry <= length;
  };
  auto* code = const_cast<std::uint8_t*>(record);
  switch (kind) {
    case SLOT_OBJECT: return length >= OBJECT_RECORD_SIZE;
    case SLOT_ROTATION:
    case SLOT_ANGULAR_VELOCITY:
    case SLOT_INITIAL_SIZE:
    case SLOT_INITIAL_POSITION: return length >= 16;
    case SLOT_SCRIPT: return WalkScriptState(code, record + length, false);
    case SLOT_TRIGGERED_SCRIPT:
    case SLOT_TIMER_SCRIPT:
      // The code of these two kinds starts two bytes later than in a plain script, hence the
      // shifted block.
      return length > MASKED_SCRIPT_CODE_OFFSET &&
             WalkScriptState(code + 2, record + length, false);
    case SLOT_ANIMATION: return counted(14);
    case SLOT_LIGHT: return length >= 68;
    case SLOT_BENDS: return counted(18);
    case SLOT_LABEL: return length >= 20;
    case SLOT_COLLISION_BOXES: return counted(48);
    case SLOT_MOTION: return length >= 252;
    case SLOT_TEXTURE: return counted(26);
    case SLOT_SOUNDS: return counted(2);
    // Colour and shade records end up here: CopyBody limits itself by both records' lengths, so
    // they need no minimum.
    default: return true;
  }
}

bool IsObjectRun(const std::uint8_t* run, const std::uint8_t* end) {
  // The remaining size is tested first, because the two header words may only be read when the
  // bytes are there. A run beyond the end gives a negative difference and fails as well.
  return end - run >= static_cast<std::ptrdiff_t>(OBJECT_RECORD_SIZE) &&
         ReadU16LE(run) == SLOT_OBJECT && ReadU16LE(run + 2) >= OBJECT_RECORD_SIZE;
}

// Where a link of the ObjectRecord at `run` leads, or null when it leaves the
// bytes (0 links to nothing and also gives null).
const std::uint8_t* LinkTarget(const std::uint8_t* run, std::size_t field, const std::uint8_t* begin,
                               const std::uint8_t* end) {
  const std::int32_t offset = ReadI32LE(run + field);
  if (offset == 0) return nullptr;
  // Links count from the run itself and may be negative, so the sum is made in 64 bits. From a run
  // at 200, a link of -80 leads to 120, and one of -240 leads to -40 and gives null. Callers test
  // the field for zero first to tell no link from a bad one.
  const std::int64_t at = (run - begin) + static_cast<std::int64_t>(offset);
  if (at < 0 || at >= end - begin) return nullptr;
  return begin + at;
}

// ---- State of one set-up ---------------------------------------------------

std::uint32_t slotCursor = 0;
// False while an edit re-indexes the tree: records keep their current values.
bool restoreValues = true;
// The shape records of the set-up, which bound the walk of a shape's run.
RecordBytes setUpShapes;

// The first kind-3 record (the colour table) of shape `shape`'s run, or null.
// Shape s is run s + 1 of the ShapeIndex (run 0 is the default shape).
const std::uint8_t* ShapeColourRecord(std::int16_t shape) {
  // The run index is the shape number plus one, so the largest usable shape is SHAPE_RUN_LIMIT -
  // 2. Without shape records there is nothing to bound the walk.
  if (shape < 0 || shape + 1 >= SHAPE_RUN_LIMIT || setUpShapes.records == nullptr) return nullptr;
  const auto* run = static_cast<const std::uint8_t*>(PointerFrom32(ShapeIndex.runs[shape + 1]));
  const std::uint8_t* end = setUpShapes.records + setUpShapes.length;
  // The index entry must point into the shape records of this set-up; any other address gives no
  // colours instead of a walk through foreign memory.
  if (run < setUpShapes.records || run >= end) return nullptr;
  RecordWalk walk{run, end, true};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD)
    if (r.kind == SHAPE_RECORD_COLOURS) return r.head;
  return nullptr;
}

// Copies what follows the four-byte header and leaves the target's own kind and length as they
// are. The shorter record decides: from 28 bytes into 40, 24 are copied and the target's last 12
// stay. At a length of 4 or less nothing is copied, which also keeps n - 4 from wrapping.
void CopyBody(std::uint8_t* to, const std::uint8_t* from) {
  const std::size_t n = std::min(ReadU16LE(to + 2), ReadU16LE(from + 2));
  if (n > 4) std::memmove(to + 4, from + 4, n - 4);
}

void CopyU16(std::uint8_t* r, std::size_t to, std::size_t from) { std::memcpy(r + to, r + from, 2); }

// The records of the run being built that later rules refer back to.
struct RunState {
  std::uint8_t* object = nullptr;
  std::uint8_t* colours = nullptr;
  std::uint8_t* initialColours = nullptr;
  std::uint8_t* initialSize = nullptr;
  std::uint8_t* initialPosition = nullptr;
  std::uint8_t* shades = nullptr;
  std::uint8_t* initialShades = nullptr;
  // Stays -1 until an object record is met, and IndexRun refuses a run that ends with it.
  int number = -1;
};

// This option bit makes the shape's colour table, not the object's initial colours, the source of
// its current colours. Before an object record is known the answer is false.
bool ColoursFromShape(const RunState& run) {
  return run.object != nullptr && (run.object[OBJECT_OPTION_BYTE_61] & 0x08) != 0;
}

void RestoreObjectRecord(std::uint8_t* r, std::uint8_t* parent, RunState& run) {
  run.object = r;
  run.number = ReadU16LE(r + OBJECT_NUMBER);
  std::uint32_t parentAddress = 0;
  TryAddress32(parent, &parentAddress);
  WriteU32LE(r + OBJECT_PARENT, parentAddress);
  // Bits outside the initial mask are dropped, so state left from an earlier run does not survive.
  // Each remaining bit is then also copied one place up: a kept 0x04 sets 0x08 too.
  std::uint32_t flags = ReadU32LE(r + OBJECT_FLAGS) & OBJECT_FLAGS_INITIAL;
  flags |= flags << 1;
  // Applied after the mask, since the hidden option must win over whatever the initial flags gave.
  if (ReadU32LE(r + OBJECT_OPTIONS) & OPTION_HIDDEN) flags |= OBJECT_FLAG_INVISIBLE;
  WriteU32LE(r + OBJECT_FLAGS, flags);
  WriteU16LE(r + OBJECT_TRIGGERS, 0);
  if (run.initialPosition != nullptr) std::memcpy(r + OBJECT_POSITION, run.initialPosition + 4, 12);
  if (run.initialSize != nullptr) std::memcpy(r + OBJECT_SIZE, run.initialSize + 4, 12);
}

// Each current value lies directly before its initial value of the same size, and the initial one
// is copied down over it. The last pair ends at byte 68, which is the minimum length
// RecordFieldsFit demands.
void RestoreLight(std::uint8_t* r) {
  std::memcpy(r + 4, r + 8, 4);
  CopyU16(r, 50, 52);
  CopyU16(r, 64, 66);
  CopyU16(r, 54, 56);
  std::memcpy(r + 14, r + 26, 12);
  std::memcpy(r + 38, r + 44, 6);
  std::memcpy(r + 58, r + 61, 3);
  const std::uint16_t flags = ReadU16LE(r + LIGHT_FLAGS);
  // The mask clears 0x8000 and 0x1000, then 0x4000 is copied up into 0x8000. For example 0x5001
  // becomes 0x4001 and ends as 0xC001.
  WriteU16LE(r + LIGHT_FLAGS, static_cast<std::uint16_t>((flags & 0x6FFF) | ((flags & 0x4000) << 1)));
}

void RestoreMotion(std::uint8_t* r) {
  std::memcpy(r + 4, r + 8, 4);
  std::memcpy(r + 12, r + 16, 4);
  CopyU16(r, 28, 30);
  CopyU16(r, 32, 34);
  // Five groups of 12 bytes, each followed directly by its initial values: bytes 48 to 59 go to
  // 36, and so on up to 192 to 203, which go to 180.
  for (std::size_t at : {36, 60, 84, 156, 180}) std::memcpy(r + at, r + at + 12, 12);
  std::memcpy(r + 108, r + 114, 6);
  std::memcpy(r + 144, r + 150, 6);
  const std::uint32_t type = ReadU32LE(r + MOTION_TYPE);
  WriteU16LE(r + MOTION_HIT_OBJECT, 0);
  WriteU16LE(r + MOTION_HIT_CUBE, 0);
  // The hit fields always start empty, but the state depends on the type: bit 0x40 starts it at
  // 0x8000, otherwise it starts at 0.
  WriteU16LE(r + MOTION_STATE, (type & 0x40) ? 0x8000 : 0);
  // Only a type with its top bit set gets these three fields reset; for other types the stored
  // bytes stay as they are.
  if (type & 0x80000000u) {
    WriteU16LE(r + 246, 0xFFFF);
    WriteU16LE(r + MOTION_OBJECT_ON, 0xFFFF);
    WriteU16LE(r + MOTION_GROUND_VELOCITY, 0);
  }
}

// For each of the counted entries of `size` bytes from offset 6: `fields` u16
// from entry offset `first` on, copied from `distance` bytes further on.
void RestoreEntries(std::uint8_t* r, std::size_t size, std::size_t first, int fields,
                    std::size_t distance) {
  const int count = ReadU16LE(r + 4);
  for (int e = 0; e < count; ++e) {
    // The bends call has size 18, first 0, three fields and distance 6: entry 2 starts at 6 + 36 =
    // 42 and receives the 6 bytes from 48. The count has already been checked against the record
    // length by RecordFieldsFit.
    std::uint8_t* entry = r + 6 + e * size;
    std::memmove(entry + first, entry + first + distance, 2 * fields);
  }
}

// A label's text is the world message its record names.
void LinkLabelText(std::uint8_t* r) {
  const std::uint16_t message = ReadU16LE(r + LABEL_MESSAGE_NUMBER);
  const bool listed = message != NO_MESSAGE && message < MESSAGE_TABLE_SIZE;
  // The record keeps the text's address, not only its number, so it goes stale when the message
  // table changes; RelinkLabelTexts then repeats this step. An unlisted number stores 0.
  WriteU32LE(r + LABEL_TEXT_POINTER, listed ? MessageTable[message] : 0);
}

// Reads and writes at fixed offsets without testing the length, so a record must have passed
// RecordFieldsFit first. Records arrive in stored order, and `run` carries the earlier ones
// forward for rules that span two records.
void RestoreRecord(std::uint8_t* r, std::uint16_t kind, std::uint8_t* parent, RunState& run) {
  switch (kind) {
    case SLOT_OBJECT: RestoreObjectRecord(r, parent, run); break;
    case SLOT_COLOURS:
      // Current and initial colours may come in either order. Each is noted in `run`, and
      // whichever comes second does the copy; the shade records work the same way.
      run.colours = r;
      if (ColoursFromShape(run)) {
        const std::uint8_t* shape = ShapeColourRecord(ReadI16LE(run.object + OBJECT_SHAPE));
        // When the shape has no colour record the colours stay as stored; the initial colours are
        // not used as a substitute.
        if (shape != nullptr) CopyBody(r, shape);
      } else if (run.initialColours != nullptr) {
        CopyBody(r, run.initialColours);
      }
      break;
    case SLOT_INITIAL_COLOURS:
      run.initialColours = r;
      if (!ColoursFromShape(run) && run.colours != nullptr) CopyBody(run.colours, r);
      break;
    case SLOT_ROTATION:
    case SLOT_ANGULAR_VELOCITY: std::memmove(r + 4, r + 10, 6); break;
    case SLOT_SCRIPT: ResetScriptVariablesWithin(r, r + ReadU16LE(r + 2)); break;
    case SLOT_ANIMATION: {
      const int count = ReadU16LE(r + 4);
      for (int e = 0; e < count; ++e) {
        std::uint8_t* entry = r + 6 + e * 14;
        // An animation entry holds two 16-bit pairs and two byte pairs, current value first, so
        // each initial value is copied onto its neighbour.
        CopyU16(entry, 2, 4);
        CopyU16(entry, 6, 8);
        entry[10] = entry[11];
        entry[12] = entry[13];
      }
      break;
    }
    case SLOT_LIGHT: RestoreLight(r); break;
    case SLOT_INITIAL_SIZE:
      run.initialSize = r;
      if (run.object != nullptr) std::memcpy(run.object + OBJECT_SIZE, r + 4, 12);
      break;
    case SLOT_BENDS: RestoreEntries(r, 18, 0, 3, 6); break;
    case SLOT_VIEWPOINTS:
      // Paths are built only from the viewpoints of object 0. This relies on the object record
      // having come earlier in the run, since that is what sets the number.
      if (run.number == 0) BuildMotionPaths(r);
      break;
    case SLOT_LABEL: LinkLabelText(r); break;
    case SLOT_COLLISION_BOXES: {
      const int count = ReadU16LE(r + 4);
      // A box entry is 48 bytes: its second 24 bytes hold the initial box and replace the first
      // 24.
      for (int e = 0; e < count; ++e) std::memmove(r + 6 + e * 48, r + 6 + e * 48 + 24, 24);
      break;
    }
    case SLOT_INITIAL_POSITION:
      run.initialPosition = r;
      if (run.object != nullptr) std::memcpy(run.object + OBJECT_POSITION, r + 4, 12);
      break;
    case SLOT_MOTION: RestoreMotion(r); break;
    case SLOT_SHADES:
      run.shades = r;
      if (run.initialShades != nullptr) CopyBody(r, run.initialShades);
      break;
    case SLOT_INITIAL_SHADES:
      run.initialShades = r;
      if (run.shades != nullptr) CopyBody(run.shades, r);
      break;
    case SLOT_TEXTURE: RestoreEntries(r, 26, 2, 6, 12); break;
    default: break;
  }
}

// Indexes the one run at `r` into the store at the cursor and restores its
// records.
bool IndexRun(RecordBytes world, std::uint8_t* r, std::uint8_t* parent) {
  std::uint8_t* const end = world.records + world.length;
  // This run's slots start at the cursor and are addressed by record kind. A run with kinds 0, 3
  // and 7 takes eight slots, and the gaps keep the zero written by the caller's clearing of the
  // store. If a kind occurs twice, the later record takes the slot.
  std::uint32_t* const slots = SlotStore + slotCursor;
  RecordWalk walk{r, end, true};
  RunState run;
  int highest = -1;
  for (;;) {
    PartRecord record;
    const RecordStep step = NextRecord(walk, &record);
    if (step == RECORD_STEP_END) break;
    if (step == RECORD_STEP_BROKEN) return false;
    // Tested before the slot is written. With the cursor at 100 and a capacity of 104, kind 3
    // still fits in slot 103 and kind 4 is refused.
    if (static_cast<std::uint64_t>(slotCursor) + record.kind >= SlotStoreCapacity) return false;
    auto* at = const_cast<std::uint8_t*>(record.head);
    std::uint32_t address;
    if (!TryAddress32(at, &address)) return false;
    slots[record.kind] = address;
    highest = std::max<int>(highest, record.kind);
    if (!restoreValues) {
      if (record.kind == SLOT_OBJECT) {
        run.object = at;
        run.number = ReadU16LE(at + OBJECT_NUMBER);
        std::uint32_t parentAddress = 0;
        TryAddress32(parent, &parentAddress);
        // Even when values are kept the parent address is written again, because an edit may have
        // moved the parent run.
        WriteU32LE(at + OBJECT_PARENT, parentAddress);
      }
    } else if (record.kind <= SLOT_TEXTURE && RecordFieldsFit(at, record.kind, record.length)) {
      // A record of a higher kind, or one too short for its fields, is still indexed but gets no
      // values restored.
      RestoreRecord(at, record.kind, parent, run);
    }
  }
  // The run must open with its object record and have a number within the index. Neither the
  // cursor nor ObjectIndex has changed yet, so the slots of a refused run are not reachable
  // through the index.
  if (run.object != r || run.number < 0 || run.number >= OBJECT_NUMBER_LIMIT) return false;
  std::uint32_t slotsAddress;
  if (!TryAddress32(slots, &slotsAddress)) return false;
  // The field is 16 bits wide, which is why WorldRecordsAreSound refuses runs longer than 0xFFFF
  // bytes.
  WriteU16LE(r + OBJECT_RUN_LENGTH, static_cast<std::uint16_t>(walk.at - r));
  // The number selects the entry, so if two linked runs carry the same number, the one visited
  // later is found through the index.
  ObjectIndex.slots[run.number] = slotsAddress;
  ObjectIndex.highestKind[run.number] = static_cast<std::int16_t>(highest);
  WriteU32LE(r + OBJECT_SLOTS, slotsAddress);
  WriteU16LE(r + OBJECT_HIGHEST_KIND, static_cast<std::uint16_t>(highest));
  slotCursor += static_cast<std::uint32_t>(highest + 1);
  return true;
}

// The record list of a loaded part: from offset 256 to the bank's used end.
RecordBytes BankRecords(const PartBank& bank) {
  // A bank with no buffer or nothing beyond its header gives null records, which callers must test
  // for.
  if (bank.buffer == nullptr || bank.used <= PART_HEADER_SIZE) return {};
  return {bank.buffer + PART_HEADER_SIZE, bank.used - static_cast<std::uint32_t>(PART_HEADER_SIZE)};
}

void EndProgram(int code) {
  // The service may return, so callers must leave on their own after calling this.
  if (WorldSetup.endProgram != nullptr) {
    WorldSetup.endProgram(code);
    return;
  }
  std::exit(code);
}

// The user command scripts of one bank.
void ResetKeyScripts(RecordBytes bank) {
  if (bank.records == nullptr) return;
  RecordWalk walk{bank.records, bank.records + bank.length, true};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind != 9 || r.length < 5) continue;
    auto* record = const_cast<std::uint8_t*>(r.head);
    // The code in these records begins at offset 5, and the walk adds four to the block it is
    // given, hence record + 1.
    ResetScriptVariablesWithin(record + 1, record + r.length);
  }
}

}  // namespace

// ---- Checking ----------------------------------------------------------------

bool WorldRecordsAreSound(const std::uint8_t* records, std::uint32_t length) {
  if (records == nullptr) return false;
  const std::uint8_t* const end = records + length;
  RecordWalk walk{records, end, true};
  // Comes first because the loop below reads the word at each run start without a bounds test and
  // depends on the list having its end mark.
  if (!RecordListIsWhole(walk, true)) return false;

  // Every run: its place, whether it is an object, its records' fields.
  std::vector<std::uint32_t> runs;
  std::vector<std::uint8_t> isObject;
  std::uint64_t slotsNeeded = 0;
  while (ReadU16LE(walk.at) != LIST_END) {
    const std::uint8_t* run = walk.at;
    // Offsets are collected in ascending order, which the binary search over them below depends
    // on.
    runs.push_back(static_cast<std::uint32_t>(run - records));
    isObject.push_back(IsObjectRun(run, end) ? 1 : 0);
    if (isObject.back() && ReadU16LE(run + OBJECT_NUMBER) >= OBJECT_NUMBER_LIMIT) return false;
    int highest = -1;
    PartRecord r;
    RecordStep step;
    while ((step = NextRecord(walk, &r)) == RECORD_STEP_RECORD) {
      // An ObjectRecord opens its run and nothing else does.
      if (r.kind == SLOT_OBJECT && r.head != run) return false;
      if (!RecordFieldsFit(r.head, r.kind, r.length)) return false;
      highest = std::max<int>(highest, r.kind);
    }
    // A run must end properly, and its length must fit the 16-bit run length field of its object
    // record.
    if (step != RECORD_STEP_END || walk.at - run > 0xFFFF) return false;
    // Counted as IndexRun uses the store: one slot for each kind from 0 up to the highest. Runs
    // outside the tree count too, so the sum is at least what a build takes.
    slotsNeeded += static_cast<std::uint64_t>(highest + 1);
  }
  if (slotsNeeded > SLOT_STORE_ENTRY_LIMIT) return false;
  if (runs.empty()) return true;
  // The build starts at the first run, so that one must be an object; a later run of another sort
  // is accepted as long as no link leads to it.
  if (!isObject[0]) return false;

  // The tree from the first run: every link onto an unvisited object run.
  std::vector<std::uint8_t> visited(runs.size(), 0);
  std::vector<const std::uint8_t*> pending{records};
  while (!pending.empty()) {
    const std::uint8_t* run = pending.back();
    pending.pop_back();
    const auto found = std::lower_bound(runs.begin(), runs.end(),
                                        static_cast<std::uint32_t>(run - records));
    // A link must hit the exact start of a run. With runs at 0, 120 and 300, a link to 200 finds
    // 300 and is refused.
    if (found == runs.end() || *found != static_cast<std::uint32_t>(run - records)) return false;
    const std::size_t i = static_cast<std::size_t>(found - runs.begin());
    // Arriving twice at a run means a cycle or a run with two places in the tree, and both are
    // refused.
    if (!isObject[i] || visited[i]) return false;
    visited[i] = 1;
    for (std::size_t field : {OBJECT_SIBLING, OBJECT_CHILD}) {
      if (ReadI32LE(run + field) == 0) continue;
      const std::uint8_t* next = LinkTarget(run, field, records, end);
      if (next == nullptr) return false;
      pending.push_back(next);
    }
  }
  // Object runs that were not reached do not fail the check; they simply get no entries when the
  // tree is built.
  return true;
}

bool CheckWorldPart(const std::uint8_t* part, std::uint32_t size) {
  if (part == nullptr || size <= PART_HEADER_SIZE) return false;
  return WorldRecordsAreSound(part + PART_HEADER_SIZE, size - PART_HEADER_SIZE);
}

std::int16_t CheckWorldRecords(const char* path, const std::uint8_t* records,
                               std::uint32_t length, std::uint8_t report) {
  if (WorldRecordsAreSound(records, length)) return 0;
  ReportPartError(path, PartKindTag(PART_KIND_WORLD), PART_ERROR_INVALID, report);
  return -1;
}

// ---- The slot store ----------------------------------------------------------

std::uint32_t CountNestedRecords(RecordBytes world) {
  if (world.records == nullptr) return 0;
  RecordWalk walk{world.records, world.records + world.length, true};
  std::uint64_t total = 0;
  // Unlike the full check this accepts a list without an end mark: it stops when fewer than two
  // bytes remain or a record is broken, and counts what came before.
  while (walk.end - walk.at >= 2 && ReadU16LE(walk.at) != LIST_END) {
    int highest = -1;
    PartRecord r;
    RecordStep step;
    while ((step = NextRecord(walk, &r)) == RECORD_STEP_RECORD) highest = std::max<int>(highest, r.kind);
    total += static_cast<std::uint64_t>(highest + 1);
    if (step != RECORD_STEP_END) break;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
}

std::int16_t GrowSlotTable() { return GrowSlotTableFor(InstantiatedWorld); }

std::int16_t GrowSlotTableFor(RecordBytes world) {
  const std::uint64_t needed = CountNestedRecords(world);
  // A store with more entries than needed is kept, so small edits do not reallocate each time.
  if (SlotStore != nullptr && SlotStoreCapacity > needed) return 0;
  // Half again as much is tried first, then the bare need: for 1000 slots, 1500 entries (6000
  // bytes) and then 1000. A size beyond a signed 32-bit byte count is skipped.
  for (std::uint64_t entries : {needed * 3 / 2, needed}) {
    entries = std::max<std::uint64_t>(entries, 1);  // an empty world still gets a store
    if (entries * 4 > 0x7FFFFFFF) continue;
    void* grown = ReallocateMemory(SlotStore, static_cast<std::int32_t>(entries * 4));
    if (grown != nullptr && grown != SlotStore) {
      SlotStore = static_cast<std::uint32_t*>(grown);
    }
    if (grown != nullptr) {
      // Capacity changes only together with a successful allocation. The entries are not cleared
      // here, so callers zero the store before they build.
      SlotStoreCapacity = static_cast<std::uint32_t>(entries);
      return 0;
    }
  }
  ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT), 3, 1);
  return -1;
}

// ---- Building ----------------------------------------------------------------

bool BuildObjectTree(RecordBytes world, std::uint8_t* run, std::uint8_t* parent) {
  if (world.records == nullptr || SlotStore == nullptr) return false;
  // Slots are handed out from the start of the store, so the caller must have cleared the store
  // and the object index. A false result does not undo the runs indexed before the failure.
  slotCursor = 0;
  std::uint8_t* const begin = world.records;
  std::uint8_t* const end = begin + world.length;
  // However the links are set, no walk visits more runs than the bytes can
  // hold, so a cycle ends the build instead of looping.
  std::uint64_t budget = world.length / (OBJECT_RECORD_SIZE + 2) + 1;
  struct Step {
    std::uint8_t* run;
    std::uint8_t* parent;
  };
  // An explicit stack replaces recursion, so a deep tree uses heap memory and not the call stack.
  std::vector<Step> pending{{run, parent}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.run < begin || !IsObjectRun(step.run, end) || budget-- == 0) return false;
    if (!IndexRun(world, step.run, step.parent)) return false;
    // The sibling waits until the whole subtree below this run is built.
    if (ReadI32LE(step.run + OBJECT_SIBLING) != 0) {
      auto* next = const_cast<std::uint8_t*>(LinkTarget(step.run, OBJECT_SIBLING, begin, end));
      if (next == nullptr) return false;
      // A sibling shares this run's parent, while a child pushed below gets this run as its
      // parent. The child is pushed last and so is taken first.
      pending.push_back({next, step.parent});
    }
    if (ReadI32LE(step.run + OBJECT_CHILD) != 0) {
      auto* child = const_cast<std::uint8_t*>(LinkTarget(step.run, OBJECT_CHILD, begin, end));
      if (child == nullptr) return false;
      pending.push_back({child, step.run});
    }
  }
  return true;
}

void IndexObjectTree(RecordBytes world, std::uint8_t* run, std::uint8_t* parent) {
  if (GrowSlotTableFor(world) != 0) {
    ExitMessagePointer = SystemMessage(MESSAGE_SLOT_STORE_EXHAUSTED);
    EndProgram(-1);
    return;
  }
  std::memset(SlotStore, 0, static_cast<std::size_t>(SlotStoreCapacity) * 4);
  // Cleared before the test for an empty world, so that no entry keeps leading to runs that are
  // gone.
  ClearObjectIndex();
  if (world.records == nullptr || run == nullptr || world.length < 2 || ReadU16LE(world.records) == LIST_END)
    return;
  // Switched off only around the build. Left off, the next full set-up would index the world
  // without restoring its initial values.
  restoreValues = false;
  BuildObjectTree(world, run, parent);
  restoreValues = true;
}

// ---- Script variables ----------------------------------------------------------

bool CheckScriptWithin(const std::uint8_t* block, const std::uint8_t* end) {
  // Casting away const is sound here because the walk writes nothing when `apply` is false.
  return block != nullptr && WalkScriptState(const_cast<std::uint8_t*>(block), end, false);
}

bool ResetScriptVariablesWithin(std::uint8_t* block, const std::uint8_t* end) {
  if (block == nullptr || end == nullptr || end < block) return false;
  // Resets as it goes: when a later instruction fails the walk, the blocks before it have already
  // been reset.
  return WalkScriptState(block, end, true);
}

void ResetScriptVariables(std::uint8_t* block) {
  if (block == nullptr) return;
  // The record's own length word is the only bound, so the block must lie whole in memory;
  // otherwise use the variant that takes an end.
  ResetScriptVariablesWithin(block, block + ReadU16LE(block + 2));
}

// ---- Set-up --------------------------------------------------------------------

void SetUpWorldWithin(RecordBytes world, RecordBytes shapes) {
  WorldSetupServices& s = WorldSetup;
  const std::uint8_t mode = ViewModeByte;
  if (mode == VIEW_MODE_RUNNING && s.closeFocusedChain != nullptr) s.closeFocusedChain();
  // Layer bits survive a set-up only while the world is being edited; other modes start with them
  // cleared.
  if (mode != VIEW_MODE_WORLD_EDITING) std::memset(LayerBits, 0, sizeof LayerBits);
  if (s.closeScriptFiles != nullptr) s.closeScriptFiles();
  if (s.callApplicationHook != nullptr) s.callApplicationHook(ServiceSlot::HookBeforeWorldSetup, 0);
  if (s.resetScriptMachine != nullptr) s.resetScriptMachine();
  // Must precede the build, since ShapeColourRecord finds shape runs through this index.
  RebuildShapeIndex();

  if (!WorldRecordsAreSound(world.records, world.length)) {
    ReportPartError(s.worldPath != nullptr ? s.worldPath() : WorldBank.fileName,
                    PartKindTag(PART_KIND_WORLD), PART_ERROR_INVALID,
                    s.partErrorReport != nullptr ? s.partErrorReport() : 1);
    world.length = 0;  // nothing of it is indexed
  }
  // Set before the store is sized, because GrowSlotTable counts the records of InstantiatedWorld.
  // For a refused world the length is 0 by now.
  InstantiatedWorld = world;
  WorldLayoutChanged();
  if (GrowSlotTable() != 0) {
    ExitMessagePointer = SystemMessage(MESSAGE_SLOT_STORE_EXHAUSTED);
    EndProgram(-1);
    return;
  }
  std::memset(SlotStore, 0, static_cast<std::size_t>(SlotStoreCapacity) * 4);
  ClearObjectIndex();
  // Both tables are cleared ahead of the build, because BuildMotionPaths is called from within it
  // when object 0's viewpoints are restored.
  std::memset(ViewpointEntryTable, 0, sizeof ViewpointEntryTable);
  std::memset(ViewpointPathTable, 0, sizeof ViewpointPathTable);

  setUpShapes = shapes;
  if (world.length >= 2 && ReadU16LE(world.records) != LIST_END)
    BuildObjectTree(world, world.records, nullptr);
  // The shape bounds apply to this build only; dropping them keeps a later call from using shape
  // records that may have moved.
  setUpShapes = {};

  WorldDefaults = BUILT_IN_WORLD_DEFAULTS;
  // Object 0 gets a fixed position of zero and the largest signed size. This comes after the
  // build, which would otherwise write its initial position and size back over them.
  if (std::uint8_t* root = ObjectRecordOf(0)) {
    for (int axis = 0; axis < 3; ++axis) {
      WriteU32LE(root + OBJECT_POSITION + 4 * axis, 0);
      WriteU32LE(root + OBJECT_SIZE + 4 * axis, 0x7FFFFFFF);
    }
    const std::uint8_t* colours = ObjectSlotRecord(0, SLOT_COLOURS);
    // The built-in defaults set above remain unless the root's colour record holds a full defaults
    // record after its four-byte header.
    if (colours != nullptr && ReadU16LE(colours + 2) >= 4 + sizeof WorldDefaults)
      std::memcpy(&WorldDefaults, colours + 4, sizeof WorldDefaults);
  }

  if (s.resetScriptPools != nullptr) s.resetScriptPools();
  const RecordBytes preferences = BankRecords(PreferencesBank);
  const RecordBytes configuration = BankRecords(ConfigurationBank);
  ResetKeyScripts(preferences);
  ResetKeyScripts(configuration);
  if (s.prepareEngine != nullptr) s.prepareEngine(configuration);
  // Relighting needs a world that passed the check: a refused one has length 0 and is skipped.
  if ((ViewFlags & VIEW_FLAG_RELIGHT) != 0 && world.length > 0 && s.relightWorld != nullptr) {
    s.relightWorld(world.records, 0);
  }
  if (s.startWorldTimers != nullptr) s.startWorldTimers();
  if (s.callApplicationHook != nullptr) s.callApplicationHook(ServiceSlot::HookAfterWorldSetup, 0);
}

namespace {

// The record list that starts at `records`: a world or shape bank's, or one
// 256 bytes into an allocated block, bounded by the allocation.
RecordBytes RecordsAt(std::uint8_t* records) {
  if (records == nullptr) return {};
  for (const PartBank* bank : {&WorldBank, &ShapeBank})
    if (bank->buffer != nullptr && records == bank->buffer + PART_HEADER_SIZE) {
      // For a known bank the used size is the bound, not the size of its allocation.
      const RecordBytes held = BankRecords(*bank);
      return held.records != nullptr ? held : RecordBytes{records, 0};
    }
  std::uint8_t* bank = records - PART_HEADER_SIZE;
  const std::size_t size = LowArenaContains(bank, PART_HEADER_SIZE) ? LowArenaBlockSize(bank) : 0;
  // With no usable block size the length is 0, so the address is kept but no record bytes are
  // claimed behind it.
  if (size <= PART_HEADER_SIZE || size - PART_HEADER_SIZE > 0xFFFFFFFFu) return {records, 0};
  return {records, static_cast<std::uint32_t>(size - PART_HEADER_SIZE)};
}

}  // namespace

void SetUpWorld(std::uint8_t* worldRecords, std::uint8_t* shapeRecords) {
  RecordBytes shapes = RecordsAt(shapeRecords);
  // Shapes without a known length become null records, and ShapeColourRecord then returns at once.
  if (shapes.length == 0) shapes = {};
  SetUpWorldWithin(RecordsAt(worldRecords), shapes);
}

// Runs the complete set-up on the loaded banks, so objects return to their initial values and
// script variables are cleared.
void SetUpWorldAgain() {
  if (WorldBank.buffer == nullptr) return;
  SetUpWorld(WorldBank.buffer + PART_HEADER_SIZE,
             ShapeBank.buffer != nullptr ? ShapeBank.buffer + PART_HEADER_SIZE : nullptr);
}

void FollowWorldBank() {
  WorldNameList = WorldBank.buffer != nullptr ? LocateNameList(WorldBank.buffer, static_cast<std::int32_t>(WorldBank.used))
                                              : NameListBounds{nullptr, nullptr};
  const RecordBytes held = BankRecords(WorldBank);
  const bool inBank = InstantiatedWorld.records != nullptr && held.records != nullptr &&
                      InstantiatedWorld.records >= held.records &&
                      InstantiatedWorld.records + InstantiatedWorld.length <= held.records + held.length;
  // While the indexed list still lies inside the bank, the index stays valid. Otherwise its
  // addresses lead into another buffer, and the index, the list and the viewpoint entries are
  // dropped together.
  if (inBank || InstantiatedWorld.records == nullptr) return;
  ClearObjectIndex();
  InstantiatedWorld = {};
  std::memset(ViewpointEntryTable, 0, sizeof ViewpointEntryTable);
}

// Visits each object number and skips those without a label; needed after the message table's
// addresses change.
void RelinkLabelTexts() {
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n) {
    std::uint8_t* r = ObjectSlotRecord(n, SLOT_LABEL);
    if (r != nullptr) LinkLabelText(r);
  }
}

int FuzzInstantiateWorld(const std::uint8_t* data, std::size_t size) {
  // The cap of 16 MiB also keeps the size plus two within the signed 32-bit argument of the
  // allocation.
  if (size > 0x1000000) return 0;
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(size) + 2));
  if (part == nullptr) return 0;
  std::memcpy(part, data, size);
  const WorldSetupServices saved = WorldSetup;
  WorldSetup = {};
  // The stub returns instead of exiting, so a failed store allocation leads back here and the
  // clean-up below still runs.
  WorldSetup.endProgram = [](int) {};
  WorldSetup.partErrorReport = [] { return std::uint8_t{0}; };  // exit text, no alert
  if (SlotStore == nullptr) AllocateSlotStore(SLOT_STORE_INITIAL_ENTRIES);
  RecordBytes world{};
  if (size > PART_HEADER_SIZE)
    world = {part + PART_HEADER_SIZE, static_cast<std::uint32_t>(size - PART_HEADER_SIZE)};
  else
    world = {part, 0};
  SetUpWorldWithin(world, RecordBytes{});
  // Whatever was indexed can be reached through the index without leaving it.
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n)
    for (int k = 0; k <= ObjectHighestKind(n); ++k) (void)ObjectSlotRecord(n, k);
  ClearObjectIndex();
  FreeMotionPaths();  // its tables point into the part
  // The global list must not outlive the block it points into, so it is emptied before the memory
  // is freed.
  InstantiatedWorld = {};
  WorldLayoutChanged();
  WorldSetup = saved;
  FreeMemory(part);
  return 0;
}

void FollowWorldBankEdit(std::intptr_t delta, const std::uint8_t* oldStart,
                         std::uint32_t oldCapacity, std::uint32_t editOffset,
                         std::int32_t oldLength, std::int32_t growth) {
  if (oldStart == nullptr || (delta == 0 && growth == 0)) return;
  const auto start = reinterpret_cast<std::uintptr_t>(oldStart);
  const std::uintptr_t end = start + oldCapacity;
  // The end of the replaced bytes in the old bank. Take a start of 1000, 10 bytes at offset 200
  // replaced by 16, and a move of 500: address 1100 becomes 1600, while 1210 becomes 1716. An
  // address inside the replaced bytes moves with the bank only.
  const std::uintptr_t editEnd = start + editOffset + static_cast<std::uint32_t>(oldLength);
  // An address in the old bank, moved with it and past the edit by the growth.
  auto follow = [&](std::uintptr_t a) -> std::uintptr_t {
    if (a < start || a >= end) return a;
    std::uintptr_t moved = a + static_cast<std::uintptr_t>(delta);
    if (a >= editEnd) moved += static_cast<std::uintptr_t>(static_cast<std::intptr_t>(growth));
    return moved;
  };
  if (SlotStore != nullptr) {
    for (std::uint32_t i = 0; i < SlotStoreCapacity; ++i) {
      // Zero marks a kind the run lacks and must stay zero.
      if (SlotStore[i] == 0) continue;
      std::uint32_t moved = 0;
      // An address that no longer fits in 32 bits is stored as zero, so the record reads as
      // absent.
      if (!TryAddress32(PointerFrom32(static_cast<std::uint32_t>(follow(SlotStore[i]))), &moved))
        moved = 0;
      SlotStore[i] = moved;
    }
  }
  if (InstantiatedWorld.records != nullptr) {
    const auto records = reinterpret_cast<std::uintptr_t>(InstantiatedWorld.records);
    if (records >= start && records < end) {
      // Taken from the old start and length before either is updated, because the edit is given in
      // old positions. A list of 5000 bytes with 40 removed from inside it ends up with 4960; an
      // edit in the header moves the list but keeps its length.
      const std::uintptr_t listEnd = records + InstantiatedWorld.length;
      InstantiatedWorld.records = reinterpret_cast<std::uint8_t*>(follow(records));
      // An edit inside the record list changes its length.
      if (editEnd <= listEnd && start + editOffset >= records && start + editOffset < listEnd)
        InstantiatedWorld.length =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(InstantiatedWorld.length) + growth);
    }
  }
}
