#include "world/object_operations.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/base/command_codes.h"
#include "engine/base/message_format.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "world/insert_world_bytes.h"
#include "world/motion_paths.h"
#include "world/object_index.h"
#include "world/object_tree.h"
#include "world/object_tree_edits.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/reference_renumbering.h"
#include "world/shape_store.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t LIST_END = 0xFFFF;
constexpr std::size_t NAME_RUN_BYTES = 40;
constexpr std::size_t NAME_TEXT = 6;        // in a name record
constexpr std::size_t NAME_TEXT_BYTES = 32;
constexpr std::size_t NAME_ID = 4;
// The last position a copy suffix may end at: a name keeps 31 characters.
constexpr std::size_t NAME_KEPT = 31;

// Default body-and-head sizes of the kinds "create" writes (0: not written).
constexpr std::uint16_t CreateRecordSizes[CREATE_RECORD_KINDS] = {
    68, 6, 6, 30, 14, 16, 5, 20, 5, 5, 8, 12, 10, 6, 68, 16, 24, 61, 22, 0, 54, 16, 258, 6, 6, 6, 32, 28, 10, 8};

std::uint8_t* Bank() { return *WorldBankFields.buffer; }
std::uint8_t* BankEnd() { return Bank() + *WorldBankFields.used; }
std::uint8_t* BankLimit() { return Bank() + *WorldBankFields.capacity; }

// The bytes from `run` to past its end word inside the world bank; 0 when
// the run is broken. Name runs end only at 0xFFFF.
std::uint32_t RunBytesAt(const std::uint8_t* run, bool nameRun) {
  if (run == nullptr || !InWorldBank(run, 2)) return 0;
  RecordWalk walk{run, BankEnd(), !nameRun};
  PartRecord r;
  for (;;) {
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_END) return static_cast<std::uint32_t>(walk.at - run);
    if (step == RECORD_STEP_BROKEN) return 0;
  }
}

std::uint8_t* NameRunOf(std::uint16_t number) {
  auto* record = const_cast<std::uint8_t*>(FindWorldItemRecord(number, 0));
  return record != nullptr && ReadU16LE(record) == 0 ? record : nullptr;
}

// Past the end word of the NameList's first run, or null.
std::uint8_t* AfterFirstNameRun() {
  if (WorldNameList.list == nullptr) return nullptr;
  auto* first = const_cast<std::uint8_t*>(WorldNameList.list);
  const std::uint32_t bytes = RunBytesAt(first, true);
  return bytes == 0 ? nullptr : first + bytes;
}

// The NameList's own final end word, or null.
std::uint8_t* NameListEnd() {
  std::uint8_t* at = AfterFirstNameRun();
  for (int steps = 0; at != nullptr && steps < 2 * OBJECT_NUMBER_LIMIT + 16; ++steps) {
    if (!InWorldBank(at, 2)) return nullptr;
    if (ReadU16LE(at) == LIST_END) return at;
    const std::uint32_t bytes = RunBytesAt(at, true);
    if (bytes == 0) return nullptr;
    at += bytes;
  }
  return nullptr;
}

// {0, 38, n, text} + 0xFFFF.
Bytes NameRun(std::uint16_t number, const char* text) {
  Bytes run(NAME_RUN_BYTES, 0);
  WriteU16LE(&run[2], 38);
  WriteU16LE(&run[NAME_ID], number);
  // The run is zero-filled, so copying the kept characters leaves the text ended.
  if (text != nullptr) std::memcpy(&run[NAME_TEXT], text, strnlen(text, NAME_KEPT));
  run[NAME_TEXT + NAME_KEPT] = 0;
  WriteU16LE(&run[38], LIST_END);
  return run;
}

Bytes DefaultNameRun(std::uint16_t number) {
  char text[NAME_TEXT_BYTES];
  const MessageArgument argument[] = {IntegerArgument(number)};
  FormatMessageText(text, sizeof text, "Object[%d]", argument);
  return NameRun(number, text);
}

// The name at `name` (32 bytes) takes the copy suffix of `number` from its
// last '[' on, or at its end; the suffix never ends beyond the 31st place.
void ApplyCopySuffix(std::uint8_t* name, std::uint16_t number) {
  char suffix[NAME_TEXT_BYTES];
  FormatSystemMessage(suffix, sizeof suffix, MESSAGE_NAME_SUFFIX, {IntegerArgument(number)});
  // Without the system message part the copy still gets a distinct name.
  if (suffix[0] == 0) {
    const MessageArgument argument[] = {IntegerArgument(number)};
    FormatMessageText(suffix, sizeof suffix, "[%d]", argument);
  }
  char* text = reinterpret_cast<char*>(name);
  text[NAME_KEPT] = 0;
  std::size_t at = std::strlen(text);
  if (const char* bracket = std::strrchr(text, '[')) at = static_cast<std::size_t>(bracket - text);
  const std::size_t length = std::min(std::strlen(suffix), NAME_KEPT);
  if (at + length > NAME_KEPT) at = NAME_KEPT - length;
  std::memcpy(text + at, suffix, length);
  std::memset(text + at + length, 0, NAME_TEXT_BYTES - at - length);
}

// Inserts `bytes` at `at`; false (and the part as it was) when out of memory.
bool Insert(std::uint8_t* at, const std::uint8_t* bytes, std::size_t length, std::size_t replaced = 0) {
  InsertWorldBytes(at, static_cast<std::int32_t>(length), static_cast<std::int32_t>(replaced), BankLimit(), bytes);
  return OutOfMemoryFlag == 0;
}

void LinkOffset(std::uint8_t* from, std::size_t field, const std::uint8_t* to) {
  WriteU32LE(from + field, to == nullptr ? 0 : static_cast<std::uint32_t>(static_cast<std::int32_t>(to - from)));
}

// The camera leaves a world viewpoint that rides the object.
void LeaveViewpointOf(std::uint16_t number) {
  if (WorldEdits.localWorldViewpoint == nullptr || WorldEdits.dispatchCommand == nullptr) return;
  const std::int32_t n = WorldEdits.localWorldViewpoint();
  if (n < 0 || n >= WORLD_VIEWPOINT_LIMIT || ViewpointEntryTable[n] == 0) return;
  const auto* entry = static_cast<const std::uint8_t*>(PointerFrom32(ViewpointEntryTable[n]));
  if (!InWorldBank(entry, 4) || ReadU16LE(entry + 2) != number) return;
  WorldEdits.dispatchCommand(COMMAND_DETACH);
}

// The subtree in depth-first order (an object, its children's subtrees in
// turn), bounded however the links stand.
struct SubtreeEntry {
  std::uint8_t* run;
  int parent;        // index in the order, -1 for the top
  int previous;      // the previous sibling's index, -1 for a first child
};
std::vector<SubtreeEntry> SubtreeOrder(std::uint8_t* top) {
  std::vector<SubtreeEntry> order;
  if (top == nullptr) return order;
  // Each pending run with the run before it in its parent's chain (null for
  // a first child), found again by its index once that one is placed.
  struct Pending {
    SubtreeEntry entry;
    const std::uint8_t* previousRun;
  };
  std::vector<Pending> pending{{{top, -1, -1}, nullptr}};
  std::unordered_map<const std::uint8_t*, int> where;
  while (!pending.empty() && order.size() < OBJECT_NUMBER_LIMIT) {
    Pending p = pending.back();
    pending.pop_back();
    const int index = static_cast<int>(order.size());
    if (p.previousRun != nullptr) {
      const auto found = where.find(p.previousRun);
      p.entry.previous = found != where.end() ? found->second : -1;
    }
    where[p.entry.run] = index;
    order.push_back(p.entry);
    std::vector<std::uint8_t*> children;
    for (std::uint8_t* c = FirstChildOf(p.entry.run); c != nullptr && children.size() < OBJECT_NUMBER_LIMIT;
         c = NextSiblingOf(c))
      children.push_back(c);
    // Pushed last first, so the first child is taken next; each child's
    // previous sibling is placed (with its subtree) before it.
    for (std::size_t i = children.size(); i-- > 0;)
      pending.push_back({{children[i], index, -1}, i == 0 ? nullptr : children[i - 1]});
  }
  return order;
}

// Copies the subtree `order` lists into `runs` and its name runs into
// `names`, each copy under the next free object number with its links
// recomputed for the new layout; `pairs` receives (old, new) numbers while
// the table has room. False when a run is broken or the numbers run out.
bool CopySubtree(const std::vector<SubtreeEntry>& order, Bytes* runsOut, Bytes* namesOut,
                 std::vector<std::uint16_t>* pairsOut) {
  Bytes& runs = *runsOut;
  Bytes& names = *namesOut;
  std::vector<std::uint16_t>& pairs = *pairsOut;
  std::vector<std::size_t> at(order.size());
  std::int32_t next = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const SubtreeEntry& e = order[i];
    const std::uint32_t bytes = ObjectRunBytes(e.run);
    const std::int32_t fresh = FirstFreeObjectNumber(next);
    if (bytes == 0 || fresh < 0) return false;
    next = fresh + 1;
    at[i] = runs.size();
    runs.insert(runs.end(), e.run, e.run + bytes);
    std::uint8_t* copy = runs.data() + at[i];
    const std::uint16_t old = ObjectNumberOf(e.run);
    WriteU16LE(copy + OBJECT_NUMBER, static_cast<std::uint16_t>(fresh));
    WriteU32LE(copy + OBJECT_CHILD, 0);
    WriteU32LE(copy + OBJECT_SIBLING, 0);
    if (pairs.size() < OBJECT_PAIR_ENTRIES) {
      pairs.push_back(old);
      pairs.push_back(static_cast<std::uint16_t>(fresh));
    }
    if (e.parent >= 0 && e.previous < 0)
      WriteU32LE(runs.data() + at[static_cast<std::size_t>(e.parent)] + OBJECT_CHILD,
                 static_cast<std::uint32_t>(at[i] - at[static_cast<std::size_t>(e.parent)]));
    if (e.previous >= 0)
      WriteU32LE(runs.data() + at[static_cast<std::size_t>(e.previous)] + OBJECT_SIBLING,
                 static_cast<std::uint32_t>(at[i] - at[static_cast<std::size_t>(e.previous)]));
    if (const std::uint8_t* name = NameRunOf(old)) {
      const std::uint32_t nameBytes = RunBytesAt(name, true);
      const std::size_t start = names.size();
      names.insert(names.end(), name, name + nameBytes);
      WriteU16LE(&names[start + NAME_ID], static_cast<std::uint16_t>(fresh));
      if (ReadU16LE(&names[start + 2]) >= NAME_TEXT + NAME_TEXT_BYTES)
        ApplyCopySuffix(&names[start + NAME_TEXT], static_cast<std::uint16_t>(fresh));
    }
  }
  return true;
}

std::uint32_t CountFreeNumbers() {
  std::uint32_t free = 0;
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n)
    if (ObjectIndex.slots[n] == 0) ++free;
  return free;
}

// The records of shape `shape`'s run by kind (the first of each), inside the
// shape bank.
struct ShapeRecords {
  const std::uint8_t* byKind[11] = {};
};
ShapeRecords ReadShape(std::int32_t shape) {
  ShapeRecords out;
  if (shape < 0 || shape >= SHAPE_LIMIT || ShapeTable[shape] == 0) return out;
  const auto* run = static_cast<const std::uint8_t*>(PointerFrom32(ShapeTable[shape]));
  if (!InBank(run, 2, ShapeBankFields)) return out;
  RecordWalk walk{run, *ShapeBankFields.buffer + *ShapeBankFields.used, true};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD)
    if (r.kind < 11 && out.byKind[r.kind] == nullptr) out.byKind[r.kind] = r.head;
  return out;
}

bool NeverCreated(int kind) {
  return kind == 6 || kind == 8 || kind == 9 || kind == 11 || kind == 12 || kind == 13 || kind == 17;
}

}  // namespace

std::int32_t FirstFreeObjectNumber(std::int32_t from) {
  for (std::int32_t n = std::max(from, 0); n < OBJECT_NUMBER_LIMIT; ++n)
    if (ObjectIndex.slots[n] == 0) return n;
  return -1;
}

std::uint32_t ObjectRunBytes(const std::uint8_t* object) { return RunBytesAt(object, false); }

std::uint32_t ObjectNameRunBytes(std::uint16_t number) { return RunBytesAt(NameRunOf(number), true); }

std::uint16_t CountSubtree(const std::uint8_t* object, std::uint32_t* runBytes, std::uint32_t* nameBytes) {
  const std::vector<SubtreeEntry> order = SubtreeOrder(const_cast<std::uint8_t*>(object));
  for (const SubtreeEntry& e : order) {
    *runBytes += ObjectRunBytes(e.run);
    *nameBytes += ObjectNameRunBytes(ObjectNumberOf(e.run));
  }
  return static_cast<std::uint16_t>(order.size());
}

std::uint16_t DeleteObjectRun(std::uint8_t* object) {
  if (object == nullptr || !InWorldBank(object, OBJECT_RECORD_SIZE)) return 0;
  const std::vector<SubtreeEntry> order = SubtreeOrder(object);
  // The byte ranges of the runs and their name runs, found while the index
  // still describes the world.
  struct Range {
    std::size_t at;
    std::size_t length;
  };
  std::vector<Range> ranges;
  std::vector<bool> taken(OBJECT_NUMBER_LIMIT, false);
  for (const SubtreeEntry& e : order) {
    const std::uint16_t number = ObjectNumberOf(e.run);
    LeaveViewpointOf(number);
    if (number < OBJECT_NUMBER_LIMIT) taken[number] = true;
    const std::uint32_t bytes = RunBytesAt(e.run, false);
    if (bytes != 0) ranges.push_back({static_cast<std::size_t>(e.run - Bank()), bytes});
  }
  // Their name runs, in one walk over the NameList.
  std::uint8_t* name = AfterFirstNameRun();
  for (int steps = 0; name != nullptr && steps < 2 * OBJECT_NUMBER_LIMIT + 16; ++steps) {
    if (!InWorldBank(name, 2) || ReadU16LE(name) == LIST_END) break;
    const std::uint32_t bytes = RunBytesAt(name, true);
    if (bytes == 0) break;
    if (bytes >= NAME_ID + 2 && ReadU16LE(name) == 0 && ReadU16LE(name + NAME_ID) < OBJECT_NUMBER_LIMIT &&
        taken[ReadU16LE(name + NAME_ID)])
      ranges.push_back({static_cast<std::size_t>(name - Bank()), bytes});
    name += bytes;
  }
  // Taken out of the tree as a whole, the subtree goes in as few edits as
  // its ranges allow (runs copied or imported together lie together), the
  // last first so that the others stay where they are, and the index is
  // rebuilt once: deleting a large subtree run by run, each removal
  // rebuilding the index, took time growing with the square of its size.
  UnlinkObject(object);
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.at < b.at; });
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    if (!merged.empty() && merged.back().at + merged.back().length == r.at) merged.back().length += r.length;
    else merged.push_back(r);
  }
  {
    IndexRebuildDeferred once;
    for (std::size_t i = merged.size(); i-- > 0;) Insert(Bank() + merged[i].at, nullptr, 0, merged[i].length);
  }
  return static_cast<std::uint16_t>(order.size());
}

std::uint16_t DeleteObjectTree(std::uint32_t number) {
  if (number == 0 || number >= OBJECT_NUMBER_LIMIT) return 0;
  std::uint8_t* object = ObjectRecordOf(static_cast<int>(number));
  if (object == nullptr) return 0;
  std::uint32_t runBytes = 0;
  std::uint32_t nameBytes = 0;
  const std::uint16_t count = CountSubtree(object, &runBytes, &nameBytes);
  DeleteObjectRun(object);
  return count;
}

std::uint16_t DuplicateObject(std::uint32_t number) {
  if (number == 0 || number >= OBJECT_NUMBER_LIMIT) return 0;
  std::uint8_t* source = ObjectRecordOf(static_cast<int>(number));
  std::uint8_t* runsEnd = WorldRunsEnd();
  std::uint8_t* namesEnd = NameListEnd();
  if (source == nullptr || runsEnd == nullptr || namesEnd == nullptr) return 0;
  const std::uint32_t free = CountFreeNumbers();
  const std::vector<SubtreeEntry> order = SubtreeOrder(source);
  if (order.empty() || order.size() >= free) return 0;

  // The copies, laid out as they will lie: an object, then its subtree.
  Bytes runs;
  Bytes names;
  std::vector<std::uint16_t> pairs;
  if (!CopySubtree(order, &runs, &names, &pairs)) return 0;
  if (runs.size() > 0x7FFFFFF0u || names.size() > 0x7FFFFFF0u) return 0;
  RenumberReferencesWithin(RecordBytes{runs.data(), static_cast<std::uint32_t>(runs.size())}, runs.data(), 0,
                           pairs.data(), static_cast<std::uint32_t>(pairs.size()), RENUMBER_OBJECTS);
  const std::uint16_t copyNumber = ReadU16LE(runs.data() + OBJECT_NUMBER);

  // Names first: they go at the NameList's end, behind the runs.
  names.push_back(0xFF);
  names.push_back(0xFF);
  if (!Insert(namesEnd, names.data(), names.size(), 2)) return 0;
  runsEnd = WorldRunsEnd();
  if (runsEnd == nullptr) return 0;
  const std::size_t offset = static_cast<std::size_t>(runsEnd - Bank());
  if (!Insert(runsEnd, runs.data(), runs.size())) return 0;

  std::uint8_t* copy = Bank() + offset;
  source = ObjectRecordOf(static_cast<int>(number));
  LinkOffset(copy, OBJECT_SIBLING, NextSiblingOf(source));
  LinkOffset(source, OBJECT_SIBLING, copy);
  RebuildWorldIndex();
  return copyNumber;
}

std::int32_t CreateObject(std::int32_t shape, const std::int16_t* kinds, std::size_t count) {
  bool present[CREATE_RECORD_KINDS] = {};
  present[0] = true;
  for (std::size_t i = 0; kinds != nullptr && i < count; ++i) {
    const int k = kinds[i];
    if (k < 0) break;
    if (k >= CREATE_RECORD_KINDS) return -1;
    if (!NeverCreated(k)) present[k] = true;
  }
  const std::int32_t number = FirstFreeObjectNumber(0);
  std::uint8_t* runsEnd = WorldRunsEnd();
  if (number < 0 || runsEnd == nullptr || AfterFirstNameRun() == nullptr) return 0;

  const ShapeRecords s = ReadShape(shape);
  std::uint32_t frames = 1;
  std::uint32_t colours = 0;
  if (s.byKind[0] != nullptr && ReadU16LE(s.byKind[0] + 2) >= 8) frames = ReadU16LE(s.byKind[0] + 6);
  if (s.byKind[3] != nullptr) colours = ReadU16LE(s.byKind[3] + 2) - 4u;
  const std::uint8_t* sizes = s.byKind[6] != nullptr && ReadU16LE(s.byKind[6] + 2) >= 16 ? s.byKind[6] + 4 : nullptr;
  const std::uint8_t* animated = s.byKind[8];
  const std::uint8_t* shades = s.byKind[4];
  auto size3 = [&](int i) { return sizes != nullptr ? ReadI32LE(sizes + 4 * i) : 1000; };

  std::uint64_t length[CREATE_RECORD_KINDS] = {};
  std::uint64_t total = 2;
  for (int k = 0; k < CREATE_RECORD_KINDS; ++k) {
    if (!present[k]) continue;
    if (k == 1 || k == 2 || k == 23 || k == 24) {
      length[k] = colours + 4;
    } else if (k == SLOT_ANIMATED_COLOURS) {
      if (animated != nullptr) {
        length[k] = ReadU16LE(animated + 2);
        if (length[k] >= 8) frames = ReadU16LE(animated + 6);
      } else {
        // The head, the colour count and the frame count, then the frames.
        length[k] = std::uint64_t{frames} * colours + 8;
      }
    } else {
      length[k] = CreateRecordSizes[k];
    }
    if (length[k] > WORLD_RUN_LIMIT) return 0;
    total += length[k];
  }
  if (total > WORLD_RUN_LIMIT) return 0;

  Bytes run(static_cast<std::size_t>(total), 0);
  std::size_t at = 0;
  for (int k = 0; k < CREATE_RECORD_KINDS; ++k) {
    if (length[k] == 0) continue;
    std::uint8_t* r = &run[at];
    const auto bytes = static_cast<std::size_t>(length[k]);
    WriteU16LE(r, static_cast<std::uint16_t>(k));
    WriteU16LE(r + 2, static_cast<std::uint16_t>(bytes));
    auto copyBody = [&](const std::uint8_t* from, std::size_t fromOffset) {
      if (from == nullptr) return;
      const std::size_t available = ReadU16LE(from + 2) > fromOffset ? ReadU16LE(from + 2) - fromOffset : 0;
      std::memcpy(r + fromOffset, from + fromOffset, std::min(available, bytes - fromOffset));
    };
    switch (k) {
      case SLOT_OBJECT:
        WriteU16LE(r + OBJECT_RUN_LENGTH, static_cast<std::uint16_t>(total));
        WriteU16LE(r + OBJECT_NUMBER, static_cast<std::uint16_t>(number));
        WriteU16LE(r + OBJECT_SHAPE, static_cast<std::uint16_t>(shape));
        for (int i = 0; i < 3; ++i) WriteU32LE(r + OBJECT_SIZE + 4 * i, static_cast<std::uint32_t>(size3(i)));
        break;
      case SLOT_COLOURS:
      case SLOT_INITIAL_COLOURS:
        copyBody(s.byKind[3], 4);
        break;
      case SLOT_ROTATION:
        for (int i = 0; i < 3; ++i) WriteU32LE(r + 18 + 4 * i, static_cast<std::uint32_t>(size3(i) >> 1));
        if (sizes == nullptr)
          for (int i = 0; i < 3; ++i) WriteU32LE(r + 18 + 4 * i, 500);
        break;
      case SLOT_ANIMATION:
        WriteU16LE(r + 4, 1);
        r[6] = 1;
        r[7] = static_cast<std::uint8_t>(frames);
        for (int i = 0; i < 4; ++i) WriteU16LE(r + 8 + 2 * i, 256);
        break;
      case SLOT_ANIMATED_COLOURS:
        if (animated != nullptr) {
          copyBody(animated, 4);
        } else {
          WriteU16LE(r + 4, static_cast<std::uint16_t>(colours));
          WriteU16LE(r + 6, static_cast<std::uint16_t>(frames));
        }
        break;
      case SLOT_INITIAL_SIZE:
        for (int i = 0; i < 3; ++i) WriteU32LE(r + 4 + 4 * i, static_cast<std::uint32_t>(size3(i)));
        break;
      case SLOT_LABEL:
        WriteU16LE(r + 8, 0xFFFF);
        WriteU16LE(r + 18, 0xFFFF);
        break;
      case SLOT_COLLISION_BOXES:
      case SLOT_TEXTURE:
        WriteU16LE(r + 4, 1);
        break;
      case SLOT_MOTION:
        WriteU32LE(r + 4, 0x80000000u);
        WriteU32LE(r + 8, 0x80000000u);
        break;
      case SLOT_SHADES:
      case SLOT_INITIAL_SHADES:
        copyBody(shades, 4);
        break;
      default:
        break;
    }
    at += bytes;
  }
  WriteU16LE(&run[at], LIST_END);

  const Bytes name = DefaultNameRun(static_cast<std::uint16_t>(number));
  if (!Insert(AfterFirstNameRun(), name.data(), name.size())) return 0;
  runsEnd = WorldRunsEnd();
  if (runsEnd == nullptr) return 0;
  const std::size_t offset = static_cast<std::size_t>(runsEnd - Bank());
  if (!Insert(runsEnd, run.data(), run.size())) return 0;
  InsertObjectByBounds(Bank() + offset);
  RebuildWorldIndex();
  return number;
}

std::int16_t ReplaceObject(const std::uint8_t* run, const char* name, std::int16_t number) {
  if (run == nullptr || ReadU16LE(run) != SLOT_OBJECT || ReadU16LE(run + 2) < OBJECT_RECORD_SIZE) return -1;
  if (number == 0 || number >= OBJECT_NUMBER_LIMIT) return -1;
  // The run must be whole within its own length.
  const std::uint16_t runLength = ReadU16LE(run + OBJECT_RUN_LENGTH);
  RecordWalk walk{run, run + runLength, true};
  PartRecord r;
  RecordStep step;
  while ((step = NextRecord(walk, &r)) == RECORD_STEP_RECORD) {
  }
  if (step != RECORD_STEP_END || walk.at != run + runLength) return -1;
  const bool given = number >= 0;
  if (!given) {
    number = static_cast<std::int16_t>(FirstFreeObjectNumber(0));
    if (number < 0) return -1;
  }
  const auto n = static_cast<std::uint16_t>(number);
  Bytes copy(run, run + runLength);
  WriteU16LE(&copy[OBJECT_NUMBER], n);
  WriteU32LE(&copy[OBJECT_CHILD], 0);
  WriteU32LE(&copy[OBJECT_SIBLING], 0);

  const Bytes nameRun = name != nullptr ? NameRun(n, name) : DefaultNameRun(n);
  std::uint8_t* oldName = given ? NameRunOf(n) : nullptr;
  const std::uint32_t oldNameBytes = RunBytesAt(oldName, true);
  if (oldName != nullptr && oldNameBytes != 0) {
    if (!Insert(oldName, nameRun.data(), nameRun.size(), oldNameBytes)) return -1;
  } else {
    std::uint8_t* after = AfterFirstNameRun();
    if (after == nullptr || !Insert(after, nameRun.data(), nameRun.size())) return -1;
  }

  std::uint8_t* old = given ? ObjectRecordOf(n) : nullptr;
  std::size_t offset = 0;
  if (old != nullptr) {
    // Its children stay in the part, no longer linked.
    LeaveViewpointOf(n);
    UnlinkObject(old);
    offset = static_cast<std::size_t>(old - Bank());
    if (!Insert(old, copy.data(), copy.size(), ObjectRunBytes(old))) return -1;
  } else {
    std::uint8_t* runsEnd = WorldRunsEnd();
    if (runsEnd == nullptr) return -1;
    offset = static_cast<std::size_t>(runsEnd - Bank());
    if (!Insert(runsEnd, copy.data(), copy.size())) return -1;
  }
  InsertObjectByBounds(Bank() + offset);
  RebuildWorldIndex();
  PartModifiedFlags |= PART_MASK_WORLD;
  return number;
}

std::int16_t RemoveObject(std::int16_t number) {
  if (number < 0 || number >= OBJECT_NUMBER_LIMIT || ObjectRecordOf(number) == nullptr) return -1;
  DeleteObjectTree(static_cast<std::uint32_t>(number));
  return 0;
}
