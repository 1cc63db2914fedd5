#include "world/insert_world_bytes.h"

#include <vector>

#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "script/byte_code.h"
#include "script/script_variables.h"
#include "world/instantiate.h"
#include "world/motion_paths.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/world_layout.h"

BankFields WorldBankFields = FieldsOf(WorldBank);
std::uint8_t* PartEditState = nullptr;
WorldEditServices WorldEdits = {};

const std::uint8_t* PartEditRecord() { return PartEditState; }

void DropFailedPartEdit(std::uint32_t offset, std::uint8_t firstKind, std::uint8_t lastKind) {
  const std::uint8_t* record = PartEditRecord();
  if (record == nullptr || record[1] < firstKind || record[1] > lastKind) return;
  if (ReadU32LE(record + 10) != offset) return;
  PartEditState += ReadU32LE(record + 2) + PART_EDIT_RECORD_HEAD;
}

namespace {

constexpr std::uint16_t LIST_END = 0xFFFF;
// A saved value whose type word has this bit holds an address.
constexpr std::uint8_t RESUME_REFERENCE_BIT = 0x40;

// ---- Following one edit ------------------------------------------------------

// The bytes of the world part after the edit.
struct EditedPart {
  std::uint8_t* start;
  std::uint8_t* end;  // the used end
  bool Holds(const std::uint8_t* p, std::size_t length) const {
    return p >= start && length <= static_cast<std::size_t>(end - start) &&
           static_cast<std::size_t>(p - start) <= static_cast<std::size_t>(end - start) - length;
  }
};

// Where a byte at `p` (its place after the edit) lay before it, as an offset
// of the part; false for the edit's own new bytes, which came from elsewhere.
bool OldOffset(const WorldPointerMove& move, const EditedPart& part, const std::uint8_t* p,
               std::int64_t* old) {
  const std::int64_t now = p - part.start;
  if (now < move.at) {
    *old = now;
    return true;
  }
  if (now < static_cast<std::int64_t>(move.at) + move.newLength) return false;
  *old = now - (move.newLength - move.oldLength);
  return true;
}

// Where a byte that lay at old offset `old` lies now.
std::int64_t NewOffset(const WorldPointerMove& move, std::int64_t old) {
  return old < move.at ? old : old + (move.newLength - move.oldLength);
}

// A relative link stored at `field`, measured from `from`, that pointed at
// the same bytes before the edit: it keeps pointing at them.
void FollowRelative(const WorldPointerMove& move, const EditedPart& part, const std::uint8_t* from,
                    std::uint8_t* field) {
  const std::int32_t distance = ReadI32LE(field);
  std::int64_t old = 0;
  if (distance == 0 || !OldOffset(move, part, from, &old)) return;
  const std::int64_t target = NewOffset(move, old + distance);
  const std::int64_t now = from - part.start;
  WriteU32LE(field, static_cast<std::uint32_t>(static_cast<std::int32_t>(target - now)));
}

void FollowAddress(const WorldPointerMove& move, std::uint8_t* field) {
  WriteU32LE(field, move.Follow32(ReadU32LE(field)));
}

// The world addresses a script's byte code keeps: the saved place, values and
// return words of every resume block, and the pointer variables.
void FollowCode(const WorldPointerMove& move, const EditedPart& part, std::uint8_t* code,
                const std::uint8_t* end) {
  std::uint8_t* p = code;
  while (p < end && *p != OP_END) {
    const std::int16_t length = GetInstructionLength(p);
    if (length <= 0 || length > end - p) return;
    if (*p == OP_RESUME && length >= RESUME_HEAD_SIZE) {
      std::uint8_t* block = p + 1;
      FollowRelative(move, part, block, block);
      const int values = p[5];
      const int returns = p[6];
      std::uint8_t* entry = p + RESUME_HEAD_SIZE;
      if (RESUME_HEAD_SIZE + values * RESUME_VALUE_SIZE + returns * RESUME_RETURN_SIZE <= length) {
        for (int i = 0; i < values; ++i, entry += RESUME_VALUE_SIZE)
          if (ReadU16LE(entry) != 0xFFFF && (entry[0] & RESUME_REFERENCE_BIT) != 0)
            FollowAddress(move, entry + 2);
        for (int i = 0; i < returns; ++i, entry += RESUME_RETURN_SIZE) FollowAddress(move, entry);
      }
    } else if (*p == OP_DEFVAR && length >= 4) {
      const VariableBlock variables = VariablesAt(p + 4);
      for (int i = 0; i < variables.count; ++i) {
        if ((p[4 + VAR_DESCRIPTOR_SIZE * i] & 0x80) == 0) continue;
        std::uint8_t* data = nullptr;
        std::size_t bytes = 0;
        if (!VariableStorage(variables, i, &data, &bytes)) continue;
        for (std::size_t k = 0; k + 4 <= bytes; k += 4) FollowAddress(move, data + k);
      }
    }
    p += length;
  }
}

// Walks the records of the run at `run` and follows what they hold.
void FollowRun(const WorldPointerMove& move, const EditedPart& part, std::uint8_t* run) {
  RecordWalk walk{run, part.end, true};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    auto* record = const_cast<std::uint8_t*>(r.head);
    const std::uint8_t* end = record + r.length;
    switch (r.kind) {
      case SLOT_SCRIPT:
        FollowCode(move, part, record + SCRIPT_CODE_OFFSET, end);
        break;
      case SLOT_TRIGGERED_SCRIPT:
      case SLOT_TIMER_SCRIPT:
        if (r.length > MASKED_SCRIPT_CODE_OFFSET)
          FollowCode(move, part, record + MASKED_SCRIPT_CODE_OFFSET, end);
        break;
      case SLOT_LABEL:
        if (r.length >= LABEL_TEXT_POINTER + 4) FollowAddress(move, record + LABEL_TEXT_POINTER);
        break;
      default:
        break;
    }
  }
}

// The ObjectRecord a link of `run` leads to once the link was followed, or
// null (none, or one that leaves the part).
std::uint8_t* LinkedRun(const EditedPart& part, std::uint8_t* run, std::size_t field) {
  const std::int32_t offset = ReadI32LE(run + field);
  if (offset == 0) return nullptr;
  const std::int64_t at = (run - part.start) + static_cast<std::int64_t>(offset);
  if (at < static_cast<std::int64_t>(PART_HEADER_SIZE) || at > part.end - part.start) return nullptr;
  std::uint8_t* next = part.start + at;
  return part.Holds(next, OBJECT_RECORD_SIZE) ? next : nullptr;
}

}  // namespace

void FixWorldPointers(const WorldPointerMove& move, std::uint8_t* firstRun) {
  if (WorldEdits.followScriptPointers != nullptr) WorldEdits.followScriptPointers(move);
  std::uint8_t* buffer = *WorldBankFields.buffer;
  if (buffer != nullptr && firstRun != nullptr) {
    const EditedPart part{buffer, buffer + *WorldBankFields.used};
    // However the links stand, no walk meets more runs than the part holds.
    std::uint64_t budget = (part.end - part.start) / (OBJECT_RECORD_SIZE + 2) + 1;
    std::vector<std::uint8_t*> pending;
    if (part.Holds(firstRun, OBJECT_RECORD_SIZE)) pending.push_back(firstRun);
    while (!pending.empty() && budget-- != 0) {
      std::uint8_t* run = pending.back();
      pending.pop_back();
      FollowRun(move, part, run);
      FollowRelative(move, part, run, run + OBJECT_CHILD);
      FollowRelative(move, part, run, run + OBJECT_SIBLING);
      if (std::uint8_t* sibling = LinkedRun(part, run, OBJECT_SIBLING)) pending.push_back(sibling);
      if (std::uint8_t* child = LinkedRun(part, run, OBJECT_CHILD)) pending.push_back(child);
    }
  }
  PartModifiedFlags |= PART_MASK_WORLD;
}

void RebuildObjectIndex(std::uint8_t* firstRun, std::uint8_t* parent) {
  std::uint8_t* buffer = *WorldBankFields.buffer;
  RecordBytes world{};
  if (buffer != nullptr && *WorldBankFields.used > PART_HEADER_SIZE)
    world = RecordBytes{buffer + PART_HEADER_SIZE, *WorldBankFields.used - static_cast<std::uint32_t>(PART_HEADER_SIZE)};
  IndexObjectTree(world, firstRun, parent);
  PartModifiedFlags |= PART_MASK_WORLD;
}

namespace {
int g_rebuildsDeferred = 0;
}  // namespace

IndexRebuildDeferred::IndexRebuildDeferred() { ++g_rebuildsDeferred; }

IndexRebuildDeferred::~IndexRebuildDeferred() {
  if (--g_rebuildsDeferred == 0) RebuildWorldIndex();
}

void RebuildWorldIndex() {
  std::uint8_t* buffer = *WorldBankFields.buffer;
  if (buffer == nullptr || *WorldBankFields.used <= PART_HEADER_SIZE) return;
  RebuildObjectIndex(buffer + PART_HEADER_SIZE, nullptr);
}

std::uint8_t* WorldRunsEnd() {
  std::uint8_t* buffer = *WorldBankFields.buffer;
  if (buffer == nullptr || *WorldBankFields.used <= PART_HEADER_SIZE) return nullptr;
  RecordWalk walk{buffer + PART_HEADER_SIZE, buffer + *WorldBankFields.used, true};
  // Runs until the word that ends the list; each run up to its own end word.
  while (walk.end - walk.at >= 2) {
    if (ReadU16LE(walk.at) == LIST_END) return const_cast<std::uint8_t*>(walk.at);
    const std::uint8_t* run = walk.at;
    if (!SkipRecordRun(walk) || walk.at == run) return nullptr;
  }
  return nullptr;
}

std::int32_t InsertWorldBytes(std::uint8_t* at, std::int32_t newLength, std::int32_t oldLength,
                              std::uint8_t*, const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  std::uint8_t* const before = *WorldBankFields.buffer;
  const std::uint32_t usedBefore = *WorldBankFields.used;
  if (before == nullptr || at == nullptr || newLength < 0 || oldLength < 0 ||
      at < before + PART_HEADER_SIZE || at > before + usedBefore ||
      static_cast<std::uint32_t>(oldLength) > usedBefore - static_cast<std::uint32_t>(at - before)) {
    OutOfMemoryFlag = 1;
    return 0;
  }
  const std::uint32_t capacityBefore = *WorldBankFields.capacity;
  if (newLength == 0) source = nullptr;
  std::uint32_t offset = 0;
  const BankEdit edit = EditBankAt(WorldBankFields, at, newLength, oldLength, source,
                                   BANK_GROWTH_HALF_AGAIN, nullptr, nullptr, &offset);
  if (!edit.done) {
    if (edit.outOfMemory) ShowOutOfMemoryAlert();
    DropFailedPartEdit(offset, 0, 1);
    OutOfMemoryFlag = 1;
    return 0;
  }
  std::uint8_t* const buffer = *WorldBankFields.buffer;
  const std::uint32_t used = *WorldBankFields.used;
  const std::int32_t g = newLength - oldLength;
  const WorldPointerMove move{reinterpret_cast<std::uintptr_t>(before),
                              reinterpret_cast<std::uintptr_t>(before) + (used > usedBefore ? used : usedBefore),
                              buffer - before,
                              offset,
                              oldLength,
                              newLength};
  FollowWorldBankEdit(move.moved, before, capacityBefore, offset, oldLength, g);
  WorldLayoutChanged();
  // The entry table of the world viewpoints: moved with the part, and by the
  // growth when strictly above the edit.
  for (std::uint32_t& entry : ViewpointEntryTable) {
    if (entry == 0 || !move.Holds(entry)) continue;
    std::uintptr_t moved = entry + static_cast<std::uintptr_t>(move.moved);
    if (entry > move.oldStart + offset) moved += static_cast<std::uintptr_t>(static_cast<std::intptr_t>(g));
    entry = static_cast<std::uint32_t>(moved);
  }
  WorldNameList = LocateNameList(buffer, static_cast<std::int32_t>(used));
  if (g != 0 || move.moved != 0) FixWorldPointers(move, buffer + PART_HEADER_SIZE);
  if (g_rebuildsDeferred == 0) RebuildObjectIndex(buffer + PART_HEADER_SIZE, nullptr);
  return static_cast<std::int32_t>(move.moved);
}
