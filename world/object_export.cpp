#include "world/object_export.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/message_format.h"
#include "engine/base/random.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "script/byte_code.h"
#include "world/container_writer.h"
#include "world/insert_world_bytes.h"
#include "world/instantiate.h"
#include "world/object_index.h"
#include "world/object_operations.h"
#include "world/object_tree.h"
#include "world/object_tree_edits.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"
#include "world/part_edit_state.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/reference_renumbering.h"
#include "world/resource_bank.h"
#include "world/resource_dialogues.h"
#include "world/shape_store.h"
#include "world/sound_bank.h"
#include "world/sprite_bank.h"
#include "world/text_form.h"
#include "world/world_load_services.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// A dialogue name travels as its first 17 characters.
constexpr std::size_t DIALOGUE_NAME_KEPT = 17;
constexpr std::int32_t BUSY_POINTER = -68;
constexpr std::uint16_t LIST_END = 0xFFFF;
constexpr std::uint8_t PROC_ENTRY = 10;
constexpr std::size_t PROCEDURE_LIMIT = 256;
constexpr std::uint32_t PALETTE_PART_SIZE = 3082;
constexpr std::uint32_t PALETTE_RECORD_LENGTH = 772;
constexpr std::uint32_t COLOUR_TABLE_RECORD_LENGTH = 2052;
constexpr std::uint32_t FILE_COLOUR_TABLE = 1032;  // in an exported palette part
constexpr std::uint32_t FILE_PALETTE_COLOURS = 260;
constexpr std::size_t NAME_ID = 4;
constexpr std::size_t NAME_TEXT = 6;
constexpr std::size_t NAME_TEXT_BYTES = 32;
// An imported name and its suffix end at the 30th character.
constexpr std::size_t IMPORTED_NAME_KEPT = 30;
// Export and import tables stand in a non-null name where none is needed.
constexpr std::uint32_t PLACEHOLDER_NAME = 1;

// ---- Runs inside a bounded area ------------------------------------------

// The bytes of the run at `run` up to past its end word; 0 when it does not
// lie whole inside the area or is not an object run.
std::uint32_t RunLengthIn(RecordBytes area, const std::uint8_t* run) {
  const std::uint8_t* end = area.records + area.length;
  if (run < area.records || end - run < static_cast<std::ptrdiff_t>(OBJECT_RECORD_SIZE + 2)) return 0;
  if (ReadU16LE(run) != SLOT_OBJECT || ReadU16LE(run + 2) < OBJECT_RECORD_SIZE) return 0;
  RecordWalk walk{run, end, true};
  PartRecord r;
  for (;;) {
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_END) return static_cast<std::uint32_t>(walk.at - run);
    if (step == RECORD_STEP_BROKEN) return 0;
  }
}

const std::uint8_t* LinkedIn(RecordBytes area, const std::uint8_t* run, std::size_t field, bool* broken) {
  const std::int32_t offset = ReadI32LE(run + field);
  if (offset == 0) return nullptr;
  const std::int64_t at = (run - area.records) + static_cast<std::int64_t>(offset);
  if (at < 0 || at >= static_cast<std::int64_t>(area.length)) {
    *broken = true;
    return nullptr;
  }
  return area.records + at;
}

// Calls f(record head, kind, length) for each record of a run.
template <typename F>
void ForEachRecord(const std::uint8_t* run, const std::uint8_t* end, F f) {
  RecordWalk walk{run, end, true};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) f(const_cast<std::uint8_t*>(r.head), r.kind, r.length);
}

// An object subtree copied out, an object, then its children's subtrees in
// turn: each run's child and sibling offsets recomputed for this layout, the
// top's sibling offset 0.
struct PackedSubtree {
  Bytes runs;
  std::vector<std::uint16_t> numbers;  // the objects' numbers as they were
  std::vector<std::size_t> at;         // where each run starts in `runs`
  std::vector<const std::uint8_t*> source;
};

// `rootAlone`: only the top's ObjectRecord is copied (the world root), its
// box the one of its children's. False when the subtree is broken: a run not
// whole in the area, a link leaving it or reaching a run twice, too many.
bool PackSubtreeForExport(RecordBytes area, const std::uint8_t* top, bool rootAlone, PackedSubtree* out) {
  struct Pending {
    const std::uint8_t* run;
    int parent;
  };
  std::vector<Pending> pending{{top, -1}};
  std::vector<int> parents;
  std::unordered_set<const std::uint8_t*> seen;
  bool broken = false;
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    if (out->numbers.size() >= static_cast<std::size_t>(OBJECT_NUMBER_LIMIT) || !seen.insert(p.run).second)
      return false;
    const std::uint32_t length = RunLengthIn(area, p.run);
    if (length == 0) return false;
    const int index = static_cast<int>(out->numbers.size());
    out->at.push_back(out->runs.size());
    out->source.push_back(p.run);
    out->numbers.push_back(ReadU16LE(p.run + OBJECT_NUMBER));
    parents.push_back(p.parent);
    if (index == 0 && rootAlone) {
      const std::uint16_t record = ReadU16LE(p.run + 2);
      out->runs.insert(out->runs.end(), p.run, p.run + record);
      out->runs.push_back(0xFF);
      out->runs.push_back(0xFF);
      WriteU16LE(out->runs.data() + OBJECT_RUN_LENGTH, static_cast<std::uint16_t>(record + 2));
    } else {
      out->runs.insert(out->runs.end(), p.run, p.run + length);
    }
    std::uint8_t* copy = out->runs.data() + out->at.back();
    WriteU32LE(copy + OBJECT_CHILD, 0);
    WriteU32LE(copy + OBJECT_SIBLING, 0);
    std::vector<const std::uint8_t*> children;
    for (const std::uint8_t* c = LinkedIn(area, p.run, OBJECT_CHILD, &broken); c != nullptr;
         c = LinkedIn(area, c, OBJECT_SIBLING, &broken)) {
      if (RunLengthIn(area, c) == 0 || children.size() >= static_cast<std::size_t>(OBJECT_NUMBER_LIMIT)) return false;
      children.push_back(c);
    }
    if (broken) return false;
    for (std::size_t i = children.size(); i-- > 0;) pending.push_back({children[i], index});
  }
  // Links: children follow their parent in order.
  std::vector<int> lastChild(out->numbers.size(), -1);
  for (std::size_t i = 1; i < out->numbers.size(); ++i) {
    const int p = parents[i];
    const int from = lastChild[static_cast<std::size_t>(p)] < 0 ? p : lastChild[static_cast<std::size_t>(p)];
    const std::size_t field = from == p ? OBJECT_CHILD : OBJECT_SIBLING;
    WriteU32LE(out->runs.data() + out->at[static_cast<std::size_t>(from)] + field,
               static_cast<std::uint32_t>(out->at[i] - out->at[static_cast<std::size_t>(from)]));
    lastChild[static_cast<std::size_t>(p)] = static_cast<int>(i);
  }
  return out->runs.size() < 0x7FFFFF00u;
}

// The root's box is its children's: its position moves to their corner and
// theirs down by as much, so that nothing moves.
void BoundRootByChildren(PackedSubtree& packed) {
  std::int64_t lo[3] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  std::int64_t hi[3] = {0, 0, 0};
  bool any = false;
  for (std::size_t i = 1; i < packed.numbers.size(); ++i) {
    const std::uint8_t* run = packed.source[i];
    if (ParentOf(run) != packed.source[0]) continue;
    std::int32_t b[6];
    ObjectBounds(run, IndexedRotationRecord(run), &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min<std::int64_t>(lo[a], b[2 * a]);
      hi[a] = std::max<std::int64_t>(hi[a], b[2 * a + 1]);
    }
    any = true;
  }
  if (!any) return;
  std::uint8_t* top = packed.runs.data();
  for (int a = 0; a < 3; ++a) {
    WriteU32LE(top + OBJECT_POSITION + 4 * a, static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadI32LE(top + OBJECT_POSITION + 4 * a) + lo[a])));
    WriteU32LE(top + OBJECT_SIZE + 4 * a, static_cast<std::uint32_t>(static_cast<std::int32_t>(hi[a] - lo[a])));
  }
  for (std::size_t i = 1; i < packed.numbers.size(); ++i) {
    if (ParentOf(packed.source[i]) != packed.source[0]) continue;
    std::uint8_t* child = packed.runs.data() + packed.at[i];
    for (int a = 0; a < 3; ++a)
      WriteU32LE(child + OBJECT_POSITION + 4 * a, static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadI32LE(child + OBJECT_POSITION + 4 * a) - lo[a])));
  }
}

// The byte code of a script record and its end, or null.
std::uint8_t* ScriptCode(std::uint8_t* record, std::uint16_t kind, std::uint16_t length) {
  if (kind == SLOT_SCRIPT && length > SCRIPT_CODE_OFFSET) return record + SCRIPT_CODE_OFFSET;
  if ((kind == SLOT_TRIGGERED_SCRIPT || kind == SLOT_TIMER_SCRIPT) && length > MASKED_SCRIPT_CODE_OFFSET)
    return record + MASKED_SCRIPT_CODE_OFFSET;
  return nullptr;
}

template <typename F>
void ForEachInstruction(std::uint8_t* code, const std::uint8_t* end, F f) {
  for (std::uint8_t* p = code; p < end && *p != OP_END;) {
    const std::int16_t length = GetInstructionLength(p);
    if (length <= 0 || length > end - p) return;
    f(p, length);
    p += length;
  }
}

// The `proc` entries of a procedure record {u8 10, u16 m, m bytes}: their
// offsets from the record's start, up to a byte other than 10 or the end.
std::vector<std::uint32_t> ProcedureEntries(const std::uint8_t* record, std::uint16_t length) {
  std::vector<std::uint32_t> at;
  std::uint32_t p = 4;
  while (p + 3 <= length && record[p] == PROC_ENTRY) {
    const std::uint32_t m = ReadU16LE(record + p + 1);
    if (m + 3 > length - p) break;
    at.push_back(p);
    p += m + 3;
  }
  return at;
}

std::uint32_t ProcedureEntryBytes(const std::uint8_t* entry) { return ReadU16LE(entry + 1) + 3u; }

// The world root's kind-6 record (its procedures), or null.
std::uint8_t* RootProcedures() { return ObjectSlotRecord(0, SLOT_SCRIPT); }

// Remembers the pointer image, shows the busy one, and puts it back.
struct BusyPointer {
  std::int32_t previous = 0;
  BusyPointer() {
    if (WorldEngine.currentPointerImage != nullptr) previous = WorldEngine.currentPointerImage();
    if (WorldEngine.setPointerImage != nullptr) WorldEngine.setPointerImage(BUSY_POINTER);
  }
  ~BusyPointer() {
    if (WorldEngine.setPointerImage != nullptr) WorldEngine.setPointerImage(previous);
  }
};

// Memory from AllocateMemory, given back at the end of a scope.
struct Held {
  std::uint8_t* p = nullptr;
  ~Held() { FreeMemory(p); }
};

// Table of 9-byte entries {u32 name, i32 number, u8} ended by a null name.
Bytes NumberTable(const std::vector<std::int32_t>& numbers) {
  Bytes table(SHAPE_TABLE_ENTRY_SIZE * (numbers.size() + 1), 0);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    WriteU32LE(&table[SHAPE_TABLE_ENTRY_SIZE * i], PLACEHOLDER_NAME);
    WriteU32LE(&table[SHAPE_TABLE_ENTRY_SIZE * i + 4], static_cast<std::uint32_t>(numbers[i]));
  }
  return table;
}

std::int32_t TableNumber(const std::uint8_t* table, std::size_t i) {
  return ReadI32LE(table + SHAPE_TABLE_ENTRY_SIZE * i + 4);
}

void AddOnce(std::vector<std::int32_t>& list, std::int32_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

const char* MemberName(MessageNumber message, const char* fallback) {
  const char* name = SystemMessage(message);
  return name != nullptr && name[0] != 0 ? name : fallback;
}

// The records of shape s's run (s from -1, the default shape), bounded by
// the shape bank.
std::uint8_t* ShapeRun(std::int32_t s) {
  if (s < -1 || s >= SHAPE_LIMIT || ShapeTable[s] == 0) return nullptr;
  auto* run = static_cast<std::uint8_t*>(PointerFrom32(ShapeTable[s]));
  return InBank(run, 2, ShapeBankFields) ? run : nullptr;
}
const std::uint8_t* ShapeBankEnd() { return *ShapeBankFields.buffer + *ShapeBankFields.used; }

// Entries 1 to count - 1 of a kind-10 or kind-28 list.
template <typename F>
void ForEachListedSprite(std::uint8_t* record, std::uint16_t length, F f) {
  if (length < 6) return;
  const int entries = ReadU16LE(record + 4);
  for (int i = 1; i < entries && 6 + 2 * (i + 1) <= length; ++i) f(record + 6 + 2 * i);
}

// The u16 pairs {old, new} of a table before and after a builder or a merge
// renumbered its entries.
std::vector<std::uint16_t> Pairs(const std::vector<std::int32_t>& before, const std::uint8_t* table) {
  std::vector<std::uint16_t> pairs;
  for (std::size_t i = 0; i < before.size(); ++i) {
    pairs.push_back(static_cast<std::uint16_t>(before[i]));
    pairs.push_back(static_cast<std::uint16_t>(TableNumber(table, i)));
  }
  return pairs;
}

void Renumber(Bytes& runs, const void* table, std::size_t count, int mode) {
  if (count == 0 || runs.empty()) return;
  RenumberReferencesWithin(RecordBytes{runs.data(), static_cast<std::uint32_t>(runs.size())}, runs.data(), 0, table,
                           static_cast<std::uint32_t>(count), mode);
}

// The text of a name record, at most 31 characters.
std::string NameText(const std::uint8_t* record) {
  const char* text = reinterpret_cast<const char*>(record + NAME_TEXT);
  return std::string(text, strnlen(text, NAME_TEXT_BYTES - 1));
}

// The name with the suffix of `number` from `from` on, the whole ending by
// the 30th character.
void PutSuffix(std::uint8_t* nameField, std::size_t from, std::uint16_t number) {
  char suffix[NAME_TEXT_BYTES];
  FormatSystemMessage(suffix, sizeof suffix, MESSAGE_NAME_SUFFIX, {IntegerArgument(number)});
  if (suffix[0] == 0) {
    const MessageArgument argument[] = {IntegerArgument(number)};
    FormatMessageText(suffix, sizeof suffix, "[%d]", argument);
  }
  const std::size_t length = std::min(std::strlen(suffix), IMPORTED_NAME_KEPT);
  if (from + length > IMPORTED_NAME_KEPT) from = IMPORTED_NAME_KEPT - length;
  std::memset(nameField + from, 0, NAME_TEXT_BYTES - from);
  std::memcpy(nameField + from, suffix, length);
}

// The bytes of the name run at `run` (records, then its end word) inside
// [run, end); 0 when broken.
std::uint32_t NameRunLength(const std::uint8_t* run, const std::uint8_t* end) {
  RecordWalk walk{run, end, false};
  return SkipRecordRun(walk) ? static_cast<std::uint32_t>(walk.at - run) : 0;
}

std::uint8_t* WorldBankStart() { return *WorldBankFields.buffer; }

// The text of a string literal when it ends inside its instruction.
const char* LiteralText(const std::uint8_t* p, std::int16_t length) {
  if (*p != OP_TEXT || length <= 3) return nullptr;
  const char* text = reinterpret_cast<const char*>(p + 3);
  return strnlen(text, static_cast<std::size_t>(length - 3)) < static_cast<std::size_t>(length - 3) ? text : nullptr;
}

// The dialogues of the world's resource bank that the scripts of the runs in
// `area` name by a string literal: for each literal that names one (the
// first of that name in the bank), the literal and the dialogue's index.
struct NamedDialogue {
  std::string literal;
  std::int32_t index;
};
std::vector<NamedDialogue> DialoguesNamedIn(RecordBytes area) {
  std::vector<NamedDialogue> named;
  std::vector<const char*> names;
  for (int i = 0; ResourceBank.buffer != nullptr && i < ResourceCount; ++i) {
    std::uint32_t length = 0;
    const std::uint8_t* d = ResourceDialogueAt(ResourceBank.buffer, ResourceBank.used, i, &length);
    if (d == nullptr) break;
    names.push_back(ResourceDialogueName(d, length));
  }
  if (names.empty()) return named;
  const std::uint8_t* end = area.records + area.length;
  for (std::uint8_t* run = area.records; run < end;) {
    const std::uint32_t length = RunLengthIn(area, run);
    if (length == 0) break;
    ForEachRecord(run, run + length, [&](std::uint8_t* r, std::uint16_t kind, std::uint16_t bytes) {
      std::uint8_t* code = ScriptCode(r, kind, bytes);
      if (code == nullptr || *code == OP_END) return;
      ForEachInstruction(code, r + bytes, [&](std::uint8_t* p, std::int16_t l) {
        const char* text = LiteralText(p, l);
        if (text == nullptr) return;
        for (std::size_t i = 0; i < names.size(); ++i) {
          if (names[i] == nullptr || std::strcmp(names[i], text) != 0) continue;
          named.push_back({text, static_cast<std::int32_t>(i)});
          return;
        }
      });
    });
    run += length;
  }
  return named;
}

// The resource part of the named dialogues, in the order named (a dialogue
// named twice is there twice), with their literal sprite numbers renumbered
// through the exported sprites' pairs; null when out of memory.
std::uint8_t* BuildDialogueSubset(const std::vector<NamedDialogue>& named, const std::vector<std::uint16_t>& spritePairs,
                                  std::uint32_t* size) {
  const std::size_t count = named.size();
  const std::size_t slots = sizeof(PickListEntry) * (count + 1) + 8;
  auto* list = static_cast<std::uint8_t*>(
      AllocateMemory(static_cast<std::int32_t>(slots + (DIALOGUE_NAME_KEPT + 1) * count)));
  if (list == nullptr) {
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  std::memset(list, 0, slots + (DIALOGUE_NAME_KEPT + 1) * count);
  auto* entries = reinterpret_cast<PickListEntry*>(list);
  for (std::size_t i = 0; i < count; ++i) {
    char* slot = reinterpret_cast<char*>(list + slots + (DIALOGUE_NAME_KEPT + 1) * i);
    std::memcpy(slot, named[i].literal.c_str(), std::min(named[i].literal.size(), DIALOGUE_NAME_KEPT));
    entries[i] = PickListEntry{Address32(slot), named[i].index, 0};
  }
  // The builder gives the list back itself when it fails.
  std::uint8_t* part = ExtractResources(entries, size);
  if (part == nullptr) return nullptr;
  FreeMemory(list);
  if (!spritePairs.empty()) {
    const std::uint8_t* end = part + *size;
    for (std::uint8_t* d = part + PART_HEADER_SIZE; d != nullptr;)
      d = RenumberResourceSprites(d, end, spritePairs.data(), static_cast<std::uint32_t>(spritePairs.size()),
                                  RENUMBER_SPRITES);
  }
  return part;
}

bool InsertIntoWorld(std::uint8_t* at, const Bytes& bytes) {
  InsertWorldBytes(at, static_cast<std::int32_t>(bytes.size()), 0, nullptr, bytes.data());
  return OutOfMemoryFlag == 0;
}

}  // namespace

// ---- Export ----------------------------------------------------------------

namespace {

// One export as it is put together: the packed objects and each member part
// built for them. The members point into `parts`, `palette` and `world`,
// which therefore live as long as the export.
struct ExportJob {
  PackedSubtree packed;
  std::vector<ContainerMember> members;
  std::vector<Held> parts = std::vector<Held>(6);
  std::vector<std::uint16_t> spritePairs;
  std::vector<std::uint16_t> shapePairs;
  std::vector<std::uint16_t> soundPairs;
  Bytes palette;
  std::vector<std::uint16_t> procedures;
  Bytes world;

  std::size_t Count() const { return packed.numbers.size(); }
  std::int16_t ShapeOf(std::size_t i) const { return ReadI16LE(packed.runs.data() + packed.at[i] + OBJECT_SHAPE); }
  // Calls f on every record of every packed object.
  template <typename F>
  void EachRecord(F f) {
    std::uint8_t* const runsEnd = packed.runs.data() + packed.runs.size();
    for (std::size_t i = 0; i < Count(); ++i) ForEachRecord(packed.runs.data() + packed.at[i], runsEnd, f);
  }
};

// The sprites the objects show: their texture maps', then those of the first
// texture map of each object's shape.
std::vector<std::int32_t> ExportedSprites(ExportJob& job) {
  std::vector<std::int32_t> sprites;
  job.EachRecord([&](std::uint8_t* r, std::uint16_t kind, std::uint16_t length) {
    if (kind == SLOT_TEXTURE_MAP)
      ForEachListedSprite(r, length, [&](std::uint8_t* e) {
        if (ReadU16LE(e) != 0xFFFF) AddOnce(sprites, ReadU16LE(e));
      });
  });
  for (std::size_t i = 0; i < job.Count(); ++i) {
    const std::int32_t s = job.ShapeOf(i);
    std::uint8_t* run = s >= 0 ? ShapeRun(s) : nullptr;
    bool first = true;
    if (run != nullptr)
      ForEachRecord(run, ShapeBankEnd(), [&](std::uint8_t* r, std::uint16_t kind, std::uint16_t length) {
        if (kind != 10 || !first) return;
        first = false;
        ForEachListedSprite(r, length, [&](std::uint8_t* e) {
          if (ReadU16LE(e) != 0xFFFF) AddOnce(sprites, ReadU16LE(e));
        });
      });
  }
  return sprites;
}

// The sprite member, when the objects show any; false when it cannot be
// built.
bool AddSpriteMember(ExportJob& job) {
  const std::vector<std::int32_t> sprites = ExportedSprites(job);
  if (sprites.empty()) return true;
  Bytes table = NumberTable(sprites);
  std::uint32_t size = 0;
  job.parts[0].p = BuildSpriteSubset(table.data(), &size);
  if (job.parts[0].p == nullptr) return false;
  job.spritePairs = Pairs(sprites, table.data());
  job.members.push_back({MemberName(MESSAGE_SPRITE_MEMBER, "EXPORT.SPR"), job.parts[0].p, size});
  return true;
}

// The shape member, the default shape first, its texture maps following the
// exported sprites' numbers; false when it cannot be built.
bool AddShapeMember(ExportJob& job) {
  std::vector<std::int32_t> shapes{-1};
  for (std::size_t i = 0; i < job.Count(); ++i) AddOnce(shapes, job.ShapeOf(i));
  Bytes table = NumberTable(shapes);
  std::uint32_t size = 0;
  job.parts[1].p = BuildShapeSubset(table.data(), &size);
  if (job.parts[1].p == nullptr) return false;
  job.shapePairs = Pairs(shapes, table.data());
  if (!job.spritePairs.empty())
    RenumberShapeSprites(job.parts[1].p + PART_HEADER_SIZE, job.parts[1].p + size, job.spritePairs.data(),
                         static_cast<std::uint32_t>(job.spritePairs.size()), RENUMBER_SHAPE_SPRITES);
  job.members.push_back({MemberName(MESSAGE_SHAPE_MEMBER, "EXPORT.SHP"), job.parts[1].p, size});
  return true;
}

// The sound member, when the objects' sound lists name any; false when it
// cannot be built.
bool AddSoundMember(ExportJob& job) {
  std::vector<std::int32_t> sounds;
  job.EachRecord([&](std::uint8_t* r, std::uint16_t kind, std::uint16_t length) {
    if (kind != SLOT_SOUNDS || length < 6) return;
    const int entries = ReadU16LE(r + 4);
    for (int i = 0; i < entries && 6 + 2 * (i + 1) <= length; ++i)
      if (ReadU16LE(r + 6 + 2 * i) != 0xFFFF) AddOnce(sounds, ReadU16LE(r + 6 + 2 * i));
  });
  if (sounds.empty()) return true;
  Bytes table = NumberTable(sounds);
  std::uint32_t size = 0;
  job.parts[2].p = BuildSoundSubset(reinterpret_cast<PickListEntry*>(table.data()), &size);
  if (job.parts[2].p == nullptr) return false;
  job.soundPairs = Pairs(sounds, table.data());
  job.members.push_back({MemberName(MESSAGE_SOUND_MEMBER, "EXPORT.SND"), job.parts[2].p, size});
  return true;
}

// The current palette and its colour table as a palette part of their own,
// when both lie whole inside the palette bank.
void AddPaletteMember(ExportJob& job) {
  if (PaletteBank.buffer == nullptr || CurrentPaletteRecord == nullptr || CurrentColourTable == nullptr ||
      !InBank(CurrentPaletteRecord - 4, PALETTE_RECORD_LENGTH, PaletteBankFields) ||
      !InBank(CurrentColourTable - 4, COLOUR_TABLE_RECORD_LENGTH, PaletteBankFields))
    return;
  Bytes& palette = job.palette;
  palette.assign(PALETTE_PART_SIZE, 0);
  std::memcpy(palette.data(), PaletteBank.buffer, PART_HEADER_SIZE);
  std::memcpy(&palette[PART_HEADER_SIZE], CurrentPaletteRecord - 4, PALETTE_RECORD_LENGTH);
  std::memcpy(&palette[PART_HEADER_SIZE + PALETTE_RECORD_LENGTH], CurrentColourTable - 4, COLOUR_TABLE_RECORD_LENGTH);
  WriteU16LE(&palette[PALETTE_PART_SIZE - 2], LIST_END);
  SetPartNameListOffset(*AsPartHeader(palette.data()), 0);
  SetPartSecondSectionOffset(*AsPartHeader(palette.data()), 0);
  job.members.push_back({MemberName(MESSAGE_PALETTE_MEMBER, "EXPORT.PAL"), palette.data(), PALETTE_PART_SIZE});
}

// Every script starts afresh in the file; the procedures the scripts call
// are noted (at most PROCEDURE_LIMIT) so that the file can carry them.
void ResetScriptsNoteCalls(ExportJob& job) {
  std::vector<std::uint16_t>& procedures = job.procedures;
  job.EachRecord([&](std::uint8_t* r, std::uint16_t kind, std::uint16_t length) {
    std::uint8_t* code = ScriptCode(r, kind, length);
    if (code == nullptr) return;
    if (kind == SLOT_SCRIPT) ResetScriptVariablesWithin(r, r + length);
    else ResetScriptVariablesWithin(r + 2, r + length);
    ForEachInstruction(code, r + length, [&](std::uint8_t* p, std::int16_t l) {
      std::int32_t called = -1;
      if (*p == OP_CALL_SHORT && l >= 2) called = p[1];
      if (*p == OP_CALL && l >= 3) called = ReadU16LE(p + 1);
      if (called >= 0 && procedures.size() < PROCEDURE_LIMIT &&
          std::find(procedures.begin(), procedures.end(), called) == procedures.end())
        procedures.push_back(static_cast<std::uint16_t>(called));
    });
  });
}

// The file numbers its objects from 1 in packing order and every other
// reference by its member's numbering; only a reference to an object left
// behind is reported.
void RenumberForFile(ExportJob& job) {
  std::vector<std::uint16_t> objectPairs;
  for (std::size_t i = 0; i < job.Count() && objectPairs.size() < OBJECT_PAIR_ENTRIES; ++i) {
    objectPairs.push_back(job.packed.numbers[i]);
    objectPairs.push_back(static_cast<std::uint16_t>(i + 1));
  }
  ReferenceReportsOn = 1;
  ReportMissingReference(0, 0, -1);
  Renumber(job.packed.runs, objectPairs.data(), objectPairs.size(), RENUMBER_OBJECTS);
  ReferenceReportsOn = 0;
  Renumber(job.packed.runs, job.procedures.data(), job.procedures.size(), RENUMBER_PROCEDURES);
  Renumber(job.packed.runs, job.shapePairs.data(), job.shapePairs.size(), RENUMBER_SHAPES);
  Renumber(job.packed.runs, job.spritePairs.data(), job.spritePairs.size(), RENUMBER_SPRITES);
  Renumber(job.packed.runs, job.soundPairs.data(), job.soundPairs.size(), RENUMBER_SOUNDS);
}

// The called procedures, copied from the world root's record in the order
// first called, ride in a procedure record after the top object's own
// record; false when the top run would outgrow a run's limit.
bool CarryProcedures(ExportJob& job) {
  const std::uint8_t* root = RootProcedures();
  if (job.procedures.empty() || root == nullptr) return true;
  const std::uint16_t rootLength = ReadU16LE(root + 2);
  const std::vector<std::uint32_t> entries = ProcedureEntries(root, rootLength);
  Bytes record{SLOT_SCRIPT, 0, 0, 0};
  for (const std::uint16_t v : job.procedures) {
    if (v >= entries.size()) continue;
    const std::uint8_t* e = root + entries[v];
    record.insert(record.end(), e, e + ProcedureEntryBytes(e));
  }
  record.push_back(0);
  std::uint8_t* top = job.packed.runs.data();
  const std::size_t grown = ReadU16LE(top + OBJECT_RUN_LENGTH) + record.size();
  if (record.size() > WORLD_RUN_LIMIT || grown > WORLD_RUN_LIMIT) return false;
  WriteU16LE(&record[2], static_cast<std::uint16_t>(record.size()));
  WriteU16LE(top + OBJECT_RUN_LENGTH, static_cast<std::uint16_t>(grown));
  if (ReadI32LE(top + OBJECT_CHILD) > 0)
    WriteU32LE(top + OBJECT_CHILD, ReadU32LE(top + OBJECT_CHILD) + static_cast<std::uint32_t>(record.size()));
  job.packed.runs.insert(job.packed.runs.begin() + static_cast<std::ptrdiff_t>(ReadU16LE(top + 2)), record.begin(),
                         record.end());
  return true;
}

// The world member: the world's header, the packed runs, then a NameList of
// the objects' names under their file numbers.
void AddWorldMember(ExportJob& job, const std::uint8_t* worldStart) {
  Bytes& part = job.world;
  part.assign(worldStart, worldStart + PART_HEADER_SIZE);
  part.insert(part.end(), job.packed.runs.begin(), job.packed.runs.end());
  SetPartNameListOffset(*AsPartHeader(part.data()), static_cast<std::uint32_t>(part.size()));
  SetPartSecondSectionOffset(*AsPartHeader(part.data()), 0);
  part.push_back(0xFF);
  part.push_back(0xFF);
  for (std::size_t i = 0; i < job.Count(); ++i) {
    const std::uint8_t* name = FindWorldItemRecord(job.packed.numbers[i], 0);
    const std::uint32_t bytes =
        name != nullptr && ReadU16LE(name) == 0 ? ObjectNameRunBytes(job.packed.numbers[i]) : 0;
    if (bytes < NAME_ID + 2) continue;
    const std::size_t start = part.size();
    part.insert(part.end(), name, name + bytes);
    WriteU16LE(&part[start + NAME_ID], static_cast<std::uint16_t>(i + 1));
  }
  part.push_back(0xFF);
  part.push_back(0xFF);
  job.members.push_back(
      {MemberName(MESSAGE_WORLD_MEMBER, "EXPORT.WLD"), part.data(), static_cast<std::uint32_t>(part.size())});
}

// The resource member of the dialogues the exported scripts name, when they
// name any; false when it cannot be built.
bool AddDialogueMember(ExportJob& job) {
  const std::vector<NamedDialogue> dialogues = DialoguesNamedIn(
      RecordBytes{job.world.data() + PART_HEADER_SIZE, static_cast<std::uint32_t>(job.packed.runs.size())});
  if (dialogues.empty()) return true;
  std::uint32_t size = 0;
  job.parts[5].p = BuildDialogueSubset(dialogues, job.spritePairs, &size);
  if (job.parts[5].p == nullptr) return false;
  job.members.push_back({MemberName(MESSAGE_RESOURCE_MEMBER, "EXPORT.RSC"), job.parts[5].p, size});
  return true;
}

// Each member's header brought up to date as a save of it would.
void PrepareMemberHeaders(std::vector<ContainerMember>& members) {
  const char* const tags[] = {"SPRT", "SHAP", "SOUN", "PALT", "WRLD", "RESC"};
  for (ContainerMember& m : members) {
    for (const char* tag : tags)
      if (std::memcmp(m.data + PART_HEADER_TAG, tag, 4) == 0)
        PreparePartHeader(PartSignature, const_cast<std::uint8_t*>(m.data), m.name, tag);
  }
}

}  // namespace

std::int32_t ExportObjects(std::uint32_t number, const char* path) {
  if (number >= static_cast<std::uint32_t>(OBJECT_NUMBER_LIMIT) || path == nullptr || path[0] == 0) return -1;
  const std::uint8_t* object = ObjectRecordOf(static_cast<int>(number));
  std::uint8_t* world = WorldBankStart();
  if (object == nullptr || world == nullptr) return -1;
  const std::uint16_t modified = PartModifiedFlags;
  BusyPointer busy;
  const RecordBytes area{world, *WorldBankFields.used};

  ExportJob job;
  if (!PackSubtreeForExport(area, object, number == 0, &job.packed)) return -1;
  if (number == 0) BoundRootByChildren(job.packed);
  // The members the objects draw on, each numbered afresh for the file.
  if (!AddSpriteMember(job) || !AddShapeMember(job) || !AddSoundMember(job)) return -1;
  AddPaletteMember(job);
  // The world part: scripts reset, references renumbered, the procedures the
  // scripts call carried by the top object.
  ResetScriptsNoteCalls(job);
  RenumberForFile(job);
  if (!CarryProcedures(job)) return -1;
  AddWorldMember(job, world);
  if (!AddDialogueMember(job)) return -1;

  PrepareMemberHeaders(job.members);
  const std::int32_t written = SaveMemberContainer(path, job.members.data(), static_cast<int>(job.members.size()), 1);
  PartModifiedFlags = modified;
  return written < 0 ? -1 : 0;
}

// ---- Import ----------------------------------------------------------------

namespace {

// What an import holds for its length and gives back on every way out.
struct ImportSession {
  std::uint8_t* editState = PartEditState;
  BusyPointer busy;
  ImportSession() {
    PartEditState = nullptr;
    VersionQuestionMode = 1;
  }
  ~ImportSession() {
    ImportColourMap = nullptr;
    DropImportedShapes();
    DropImportedSprites();
    FreeSoundImport();
    FreeResourceScratch();
    PartEditState = editState;
    VersionQuestionMode = 0;
  }
};

// Nearest colours of the current palette for the file's colours 16 to 255,
// by the colour and by the four shading bytes of the colour table.
bool MapPalette(const char* path, std::uint8_t map[256]) {
  const char* tag = "PALT";
  const std::int32_t size = GetPartSize(path, tag, 1);
  if (size <= 0) return true;
  if (size < static_cast<std::int32_t>(FILE_COLOUR_TABLE + 256 * 8)) {
    ReportPartError(path, tag, PART_ERROR_INVALID, 1);
    return false;
  }
  Bytes file(static_cast<std::size_t>(size));
  if (LoadPart(path, file.data(), size, tag, 1) < static_cast<std::int32_t>(FILE_COLOUR_TABLE + 256 * 8)) return false;
  if (CurrentColourTable == nullptr || CurrentPaletteColours == nullptr) return true;
  for (int i = 16; i < 256; ++i) {
    const std::uint8_t* fe = &file[FILE_COLOUR_TABLE + 8 * static_cast<std::size_t>(i)];
    const std::uint8_t* rgb = &file[FILE_PALETTE_COLOURS + 3 * static_cast<std::size_t>(fe[3])];
    std::int64_t best = -1;
    for (int j = 16; j < 256; ++j) {
      const std::uint8_t* we = CurrentColourTable + 8 * j;
      const std::uint8_t* wrgb = CurrentPaletteColours + 3 * we[3];
      std::int64_t sum = 0;
      for (int c = 0; c < 3; ++c) sum += (rgb[c] - wrgb[c]) * (rgb[c] - wrgb[c]);
      for (int k = 4; k < 8; ++k) sum += (fe[k] - we[k]) * (fe[k] - we[k]);
      if (best < 0 || sum < best) {
        best = sum;
        map[i] = static_cast<std::uint8_t>(j);
      }
    }
  }
  return true;
}

// True when `path` names a part of `tag` of its own: a container member
// other than the path itself.
bool HoldsPart(const char* path, const char* tag) {
  QuietPartErrors = 1;
  const char* resolved = ResolvePartPath(path, tag);
  const bool holds = resolved != nullptr && CompareNoCase(resolved, path) == 0 && GetPartSize(path, tag, 2) > 0;
  QuietPartErrors = 0;
  return holds;
}

// The procedures the file's top object carries, merged into the world
// root's procedure record; `map` gets, by world procedure number, the
// file's number (0xFFFF: none). False when the root's record cannot take
// them (no change then).
bool MergeCarriedProcedures(const std::uint8_t* carried, std::uint16_t carriedLength, std::vector<std::uint16_t>* map) {
  std::uint8_t* rootRun = ObjectRecordOf(0);
  if (rootRun == nullptr) return false;
  std::uint8_t* old = RootProcedures();
  Bytes record;
  if (old != nullptr) record.assign(old, old + ReadU16LE(old + 2));
  else record = {SLOT_SCRIPT, 0, 5, 0, 0};
  std::vector<std::uint32_t> entries = ProcedureEntries(record.data(), static_cast<std::uint16_t>(record.size()));
  map->assign(entries.size(), 0xFFFF);
  std::uint32_t insertAt = entries.empty() ? 4 : entries.back() + ProcedureEntryBytes(&record[entries.back()]);
  const std::vector<std::uint32_t> incoming = ProcedureEntries(carried, carriedLength);
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    const std::uint8_t* e = carried + incoming[i];
    const std::uint32_t bytes = ProcedureEntryBytes(e);
    bool found = false;
    for (std::size_t k = 0; k < entries.size() && !found; ++k) {
      if (ProcedureEntryBytes(&record[entries[k]]) == bytes && std::memcmp(&record[entries[k]], e, bytes) == 0) {
        (*map)[k] = static_cast<std::uint16_t>(i);
        found = true;
      }
    }
    if (found) continue;
    record.insert(record.begin() + insertAt, e, e + bytes);
    entries.push_back(insertAt);
    insertAt += bytes;
    map->push_back(static_cast<std::uint16_t>(i));
  }
  const std::size_t oldLength = old != nullptr ? ReadU16LE(old + 2) : 0;
  const std::size_t runLength = ReadU16LE(rootRun + OBJECT_RUN_LENGTH) + record.size() - oldLength;
  if (record.size() > WORLD_RUN_LIMIT || runLength > WORLD_RUN_LIMIT) return false;
  WriteU16LE(&record[2], static_cast<std::uint16_t>(record.size()));
  if (!CheckScriptWithin(record.data(), record.data() + record.size())) return false;
  if (record.size() == oldLength) return true;
  std::uint8_t* at = old != nullptr ? old : rootRun + ReadU16LE(rootRun + 2);
  InsertWorldBytes(at, static_cast<std::int32_t>(record.size()), static_cast<std::int32_t>(oldLength), nullptr,
                   record.data());
  if (OutOfMemoryFlag != 0) return false;
  rootRun = ObjectRecordOf(0);
  if (rootRun != nullptr) WriteU16LE(rootRun + OBJECT_RUN_LENGTH, static_cast<std::uint16_t>(runLength));
  return true;
}

// Merges the file's dialogues listed in the scratch bank into the world's
// resource bank: equal dialogues are reused, clashing names made unique, and
// the dialogues added have their literal sprite numbers renumbered to the
// world's sprites. The pairs {name in the file, name in the world}.
std::vector<std::string> MergeFileDialogues(PickListEntry* list, const std::vector<std::uint16_t>& spritePairs) {
  std::vector<std::string> pairs;
  if (list == nullptr) return pairs;
  for (const PickListEntry* e = list; e->name != 0; ++e) {
    pairs.emplace_back(static_cast<const char*>(PointerFrom32(e->name)));
    pairs.emplace_back();
  }
  const std::int16_t before = ResourceBank.buffer != nullptr ? CountDialogues(ResourceBank.buffer, ResourceBank.used) : 0;
  MergeResources(list);
  if (ResourceBank.buffer == nullptr) return {};
  // A merge that stopped early leaves the rest of the entries naming the
  // freed file: their literals keep their names.
  std::size_t k = 1;
  for (const PickListEntry* e = list; e->name != 0; ++e, k += 2) {
    const auto* name = static_cast<const std::uint8_t*>(PointerFrom32(e->name));
    const bool inWorld = name >= ResourceBank.buffer && name < ResourceBank.buffer + ResourceBank.used;
    pairs[k] = inWorld ? std::string(reinterpret_cast<const char*>(name)) : pairs[k - 1];
  }
  // A dialogue the world had already follows the world's sprite numbers.
  const std::int16_t after = CountDialogues(ResourceBank.buffer, ResourceBank.used);
  if (after > before) PartModifiedFlags |= PART_MASK_RESOURCES;
  for (int i = std::max<int>(before, 0); !spritePairs.empty() && i < after; ++i) {
    std::uint32_t length = 0;
    auto* d = const_cast<std::uint8_t*>(ResourceDialogueAt(ResourceBank.buffer, ResourceBank.used, i, &length));
    if (d != nullptr)
      RenumberResourceSprites(d, d + length, spritePairs.data(), static_cast<std::uint32_t>(spritePairs.size()),
                              RENUMBER_SPRITES);
  }
  return pairs;
}

// The object names of the world's NameList.
std::vector<std::string> WorldObjectNames() {
  std::vector<std::string> names;
  if (WorldNameList.list == nullptr) return names;
  RecordWalk walk{WorldNameList.list, WorldNameList.end, false};
  if (!SkipRecordRun(walk)) return names;
  while (walk.at + 2 <= WorldNameList.end && ReadU16LE(walk.at) != LIST_END) {
    const std::uint8_t* run = walk.at;
    if (!SkipRecordRun(walk)) break;
    if (ReadU16LE(run) == 0 && ReadU16LE(run + 2) >= NAME_TEXT + NAME_TEXT_BYTES) names.push_back(NameText(run));
  }
  return names;
}

// True when the NameList (if any) is its first run, whole item runs and its
// own end word, all inside its bounds.
bool NameListIsWhole(NameListBounds names) {
  if (names.list == nullptr) return true;
  RecordWalk walk{names.list, names.end, false};
  if (!SkipRecordRun(walk)) return false;
  for (;;) {
    if (walk.end - walk.at < 2) return false;
    if (ReadU16LE(walk.at) == LIST_END) return true;
    if (!SkipRecordRun(walk)) return false;
  }
}

// One import as it goes: the file's world part and its packed objects, the
// file's other parts as read, and the pairs each merge gave.
struct ImportJob {
  const char* path;
  Bytes part;
  NameListBounds fileNames{};
  PackedSubtree packed;
  Bytes carried;
  std::vector<std::uint16_t> objectPairs;
  std::uint8_t colourMap[256];
  Held shapeTable;
  Held spriteTable;
  Held soundList;
  Held dialogueList;
  std::vector<std::uint16_t> shapePairs;
  std::vector<std::uint16_t> spritePairs;
  std::vector<std::uint16_t> soundPairs;
  std::vector<std::string> dialogueNames;
  std::vector<std::uint16_t> procedureMap;

  std::size_t Count() const { return packed.numbers.size(); }
  // Says the file's objects are not whole; false.
  bool Refuse() const {
    ReportPartError(path, "WRLD", PART_ERROR_INVALID, 1);
    return false;
  }
};

// The numbers of a table of entries of `entrySize` bytes {u32 name, i32
// number, ...} ended by a null name.
std::vector<std::int32_t> TableNumbers(const std::uint8_t* table, std::size_t entrySize) {
  std::vector<std::int32_t> numbers;
  for (const std::uint8_t* e = table; ReadU32LE(e) != 0; e += entrySize) numbers.push_back(ReadI32LE(e + 4));
  return numbers;
}

// The file's objects read and packed, checked whole before anything
// changes; false (with the error shown when the file is at fault) when
// they cannot join the world.
bool ReadFileObjects(ImportJob& job) {
  const char* worldTag = "WRLD";
  const std::int32_t size = GetPartSize(job.path, worldTag, 1);
  if (size <= 0) return false;
  job.part.resize(static_cast<std::size_t>(size));
  const std::int32_t read = LoadPart(job.path, job.part.data(), size, worldTag, 1);
  if (read < 0) return false;
  job.part.resize(static_cast<std::size_t>(read));
  if (job.part.size() < PART_HEADER_SIZE + OBJECT_RECORD_SIZE + 2) return job.Refuse();
  job.fileNames = LocateNameList(job.part.data(), static_cast<std::int32_t>(job.part.size()));
  const std::size_t recordsEnd =
      job.fileNames.list != nullptr ? static_cast<std::size_t>(job.fileNames.list - job.part.data()) : job.part.size();
  if (recordsEnd < PART_HEADER_SIZE + OBJECT_RECORD_SIZE + 2 || !NameListIsWhole(job.fileNames)) return job.Refuse();
  const RecordBytes area{job.part.data() + PART_HEADER_SIZE,
                         static_cast<std::uint32_t>(recordsEnd - PART_HEADER_SIZE)};
  // An exported world root is not an object that can join another world.
  if (ReadU16LE(area.records) == SLOT_OBJECT && ReadU16LE(area.records + OBJECT_NUMBER) == 0) return false;
  if (!PackSubtreeForExport(area, area.records, false, &job.packed)) return job.Refuse();
  std::vector<std::uint16_t> sorted = job.packed.numbers;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return job.Refuse();
  return true;
}

// The carried procedures: a procedure record right after the top's
// ObjectRecord, taken out of the run; then the runs that are left checked
// as a world's. False when either is broken.
bool TakeCarriedProcedures(ImportJob& job) {
  PackedSubtree& packed = job.packed;
  const std::size_t n = job.Count();
  std::uint8_t* top = packed.runs.data();
  const std::size_t second = ReadU16LE(top + 2);
  const std::size_t runLength = ReadU16LE(top + OBJECT_RUN_LENGTH);
  const std::size_t limit = n > 1 ? packed.at[1] : packed.runs.size();
  if (second + 5 <= limit && ReadU16LE(top + second) == SLOT_SCRIPT && top[second + 4] == PROC_ENTRY) {
    const std::size_t length = ReadU16LE(top + second + 2);
    if (length < 5 || second + length > limit || length > runLength) return job.Refuse();
    job.carried.assign(top + second, top + second + length);
    packed.runs.erase(packed.runs.begin() + static_cast<std::ptrdiff_t>(second),
                      packed.runs.begin() + static_cast<std::ptrdiff_t>(second + length));
    top = packed.runs.data();
    WriteU16LE(top + OBJECT_RUN_LENGTH, static_cast<std::uint16_t>(runLength - length));
    if (ReadI32LE(top + OBJECT_CHILD) > 0)
      WriteU32LE(top + OBJECT_CHILD, ReadU32LE(top + OBJECT_CHILD) - static_cast<std::uint32_t>(length));
    for (std::size_t i = 1; i < n; ++i) packed.at[i] -= length;
  }
  Bytes check = packed.runs;
  check.push_back(0xFF);
  check.push_back(0xFF);
  if (!WorldRecordsAreSound(check.data(), static_cast<std::uint32_t>(check.size()))) return job.Refuse();
  return true;
}

// Free numbers for every object, found while the index still describes
// the world without them; false when the world has too few.
bool ChooseObjectNumbers(ImportJob& job) {
  std::int32_t next = 0;
  for (std::size_t i = 0; i < job.Count(); ++i) {
    const std::int32_t fresh = FirstFreeObjectNumber(next);
    if (fresh < 0) return false;
    job.objectPairs.push_back(job.packed.numbers[i]);
    job.objectPairs.push_back(static_cast<std::uint16_t>(fresh));
    next = fresh + 1;
  }
  return true;
}

// The file's shapes, sprites, sounds and dialogues, read and checked; false
// when the shapes cannot be held.
bool ReadFileBanks(ImportJob& job) {
  const char* path = job.path;
  job.shapeTable.p = ImportShapes(path);
  if (job.shapeTable.p == nullptr) {
    ShowOutOfMemoryAlert();
    return false;
  }
  if (HoldsPart(path, "SPRT")) job.spriteTable.p = LoadSpriteFile(path);
  if (HoldsPart(path, "SOUN")) {
    const std::string member = ResolvePartPath(path, "SOUN");
    job.soundList.p = reinterpret_cast<std::uint8_t*>(ImportSound(member.c_str(), 0));
  }
  if (HoldsPart(path, "RESC") || HoldsPart(path, "RSRC"))
    job.dialogueList.p = reinterpret_cast<std::uint8_t*>(PickResourcesFromFile(path, 0));
  return true;
}

// The file's sprites join the world's, and the texture maps of the shapes
// the file brought follow the sprites' world numbers.
void MergeFileSprites(ImportJob& job) {
  const std::vector<std::int32_t> fileSprites = TableNumbers(job.spriteTable.p, SPRITE_TABLE_ENTRY_SIZE);
  MergeImportedSprites(job.spriteTable.p);
  job.spritePairs = Pairs(fileSprites, job.spriteTable.p);
  const std::vector<std::uint16_t>& spritePairs = job.spritePairs;
  for (std::size_t i = 0; i + 1 < job.shapePairs.size(); i += 2) {
    std::uint8_t* run = ShapeRun(static_cast<std::int16_t>(job.shapePairs[i + 1]));
    if (run == nullptr) continue;
    ForEachRecord(run, ShapeBankEnd(), [&](std::uint8_t* r, std::uint16_t kind, std::uint16_t length) {
      if (kind != 10) return;
      ForEachListedSprite(r, length, [&](std::uint8_t* e) {
        for (std::size_t k = 0; k + 1 < spritePairs.size(); k += 2) {
          if (spritePairs[k] != ReadU16LE(e)) continue;
          WriteU16LE(e, spritePairs[k + 1]);
          break;
        }
      });
    });
  }
}

// The file's banks merged into the world's, each merge giving the pairs
// {file number, world number} the objects are renumbered by; false when
// the shapes cannot be merged. From here the world changes.
bool MergeFileBanks(ImportJob& job) {
  const std::vector<std::int32_t> fileShapes = TableNumbers(job.shapeTable.p, SHAPE_TABLE_ENTRY_SIZE);
  if (MergeImportedShapes(job.shapeTable.p) != 0) {
    ShowOutOfMemoryAlert();
    return false;
  }
  job.shapePairs = Pairs(fileShapes, job.shapeTable.p);
  if (job.spriteTable.p != nullptr) MergeFileSprites(job);
  ImportColourMap = nullptr;
  if (job.soundList.p != nullptr) {
    const std::vector<std::int32_t> fileSounds = TableNumbers(job.soundList.p, sizeof(PickListEntry));
    MergeSounds(reinterpret_cast<PickListEntry*>(job.soundList.p));
    job.soundPairs = Pairs(fileSounds, job.soundList.p);
  }
  job.dialogueNames = MergeFileDialogues(reinterpret_cast<PickListEntry*>(job.dialogueList.p), job.spritePairs);
  if (!job.carried.empty() &&
      !MergeCarriedProcedures(job.carried.data(), static_cast<std::uint16_t>(job.carried.size()), &job.procedureMap))
    job.procedureMap.clear();
  return true;
}

// Every reference of the objects turned from the file's numbering to the
// world's.
void RenumberForWorld(ImportJob& job, std::int32_t mapColours) {
  std::vector<const char*> namePairs;
  for (const std::string& name : job.dialogueNames) namePairs.push_back(name.c_str());
  Bytes& runs = job.packed.runs;
  Renumber(runs, job.objectPairs.data(), job.objectPairs.size(), RENUMBER_OBJECTS);
  Renumber(runs, job.procedureMap.data(), job.procedureMap.size(), RENUMBER_PROCEDURES);
  if (mapColours != 0) Renumber(runs, job.colourMap, 256, RENUMBER_COLOURS);
  Renumber(runs, job.shapePairs.data(), job.shapePairs.size(), RENUMBER_SHAPES);
  Renumber(runs, job.spritePairs.data(), job.spritePairs.size(), RENUMBER_SPRITES);
  Renumber(runs, job.soundPairs.data(), job.soundPairs.size(), RENUMBER_SOUNDS);
  Renumber(runs, namePairs.data(), namePairs.size(), RENUMBER_STRINGS);
}

// The objects' name runs from the file under their world numbers, a
// numbered name ("[n]") renumbered; `nameAt` gets where each run starts.
Bytes ImportedNames(const ImportJob& job, std::vector<std::size_t>* nameAt) {
  Bytes names;
  for (std::size_t i = 0; i < job.Count() && job.fileNames.list != nullptr; ++i) {
    const std::uint8_t* record = FindItemRecord(job.packed.numbers[i], 0, job.fileNames);
    if (record == nullptr || ReadU16LE(record + 2) < NAME_TEXT + NAME_TEXT_BYTES) continue;
    const std::uint32_t bytes = NameRunLength(record, job.fileNames.end);
    if (bytes == 0) continue;
    const std::size_t start = names.size();
    names.insert(names.end(), record, record + bytes);
    const std::uint16_t fresh = job.objectPairs[2 * i + 1];
    WriteU16LE(&names[start + NAME_ID], fresh);
    names[start + NAME_TEXT + NAME_TEXT_BYTES - 1] = 0;
    const std::string text = NameText(&names[start]);
    const std::size_t open = text.find('[');
    if (open != std::string::npos && text.find(']') != std::string::npos)
      PutSuffix(&names[start + NAME_TEXT], open, fresh);
    nameAt->push_back(start);
  }
  return names;
}

// A name the world has already, or that a later imported object shares,
// takes its object's number as a suffix, so that names stay unique.
void SuffixClashingNames(Bytes& names, const std::vector<std::size_t>& nameAt) {
  const std::vector<std::string> worldNames = WorldObjectNames();
  for (std::size_t k = 0; k < nameAt.size(); ++k) {
    std::uint8_t* run = &names[nameAt[k]];
    const std::string text = NameText(run);
    bool clash = std::find(worldNames.begin(), worldNames.end(), text) != worldNames.end();
    for (std::size_t later = k + 1; later < nameAt.size() && !clash; ++later)
      clash = NameText(&names[nameAt[later]]) == text;
    if (!clash) continue;
    const std::size_t open = text.find('[');
    PutSuffix(run + NAME_TEXT, open == std::string::npos ? text.size() : open, ReadU16LE(run + NAME_ID));
  }
}

// The imported objects' names join the world's NameList right after its
// first run; false when the world cannot take them.
bool AddImportedNames(const ImportJob& job) {
  std::vector<std::size_t> nameAt;
  Bytes names = ImportedNames(job, &nameAt);
  SuffixClashingNames(names, nameAt);
  if (names.empty() || WorldNameList.list == nullptr) return true;
  auto* first = const_cast<std::uint8_t*>(WorldNameList.list);
  const std::uint32_t firstRun = NameRunLength(first, WorldNameList.end);
  return firstRun == 0 || InsertIntoWorld(first + firstRun, names);
}

// The objects' runs added at the end of the world's and placed in the
// tree, their start positions where they stand and their scripts fresh;
// `result` gets the top object's number. False when the world cannot take
// them.
bool PlaceImportedObjects(const ImportJob& job, std::uint16_t* result) {
  std::uint8_t* runsEnd = WorldRunsEnd();
  if (runsEnd == nullptr) return false;
  const std::size_t offset = static_cast<std::size_t>(runsEnd - WorldBankStart());
  if (!InsertIntoWorld(runsEnd, job.packed.runs)) return false;
  std::uint8_t* top = WorldBankStart() + offset;
  *result = ObjectNumberOf(top);
  InsertObjectByBounds(top);
  RebuildWorldIndex();
  top = ObjectRecordOf(*result);
  if (top != nullptr) {
    if (std::uint8_t* initial = ObjectRecordOfKind(*result, SLOT_INITIAL_POSITION, 16))
      std::memcpy(initial + 4, top + OBJECT_POSITION, 12);
    ResetSubtreeScripts(*result);
  }
  return true;
}

}  // namespace

std::uint16_t ImportObjects(const char* path, std::int32_t mapColours) {
  if (path == nullptr || path[0] == 0) return 0;
  ImportSession session;
  ImportJob job;
  job.path = path;

  // The file's objects and the numbers they take, checked whole before
  // anything changes.
  if (!ReadFileObjects(job) || !TakeCarriedProcedures(job) || !ChooseObjectNumbers(job)) return 0;
  for (int i = 0; i < 256; ++i) job.colourMap[i] = static_cast<std::uint8_t>(i);
  if (mapColours != 0) {
    if (!MapPalette(path, job.colourMap)) return 0;
    ImportColourMap = job.colourMap;
  }
  if (!ReadFileBanks(job)) return 0;

  // From here the world changes.
  if (!MergeFileBanks(job)) return 0;
  RenumberForWorld(job, mapColours);
  if (!AddImportedNames(job)) return 0;
  std::uint16_t result = 0;
  if (!PlaceImportedObjects(job, &result)) return 0;
  PartModifiedFlags |= PART_MASK_WORLD | PART_MASK_SHAPES;
  return result;
}

void ResetSubtreeScripts(std::uint16_t number) {
  std::uint8_t* top = ObjectRecordOf(number);
  if (top == nullptr) return;
  std::vector<std::uint8_t*> pending{top};
  for (std::size_t steps = 0; !pending.empty() && steps < static_cast<std::size_t>(OBJECT_NUMBER_LIMIT); ++steps) {
    std::uint8_t* run = pending.back();
    pending.pop_back();
    const std::uint16_t n = ObjectNumberOf(run);
    for (const int kind : {SLOT_SCRIPT, SLOT_TRIGGERED_SCRIPT, SLOT_TIMER_SCRIPT}) {
      std::uint8_t* r = ObjectSlotRecord(n, kind);
      if (r == nullptr) continue;
      std::uint8_t* block = kind == SLOT_SCRIPT ? r : r + 2;
      ResetScriptVariablesWithin(block, r + ReadU16LE(r + 2));
    }
    for (std::uint8_t* c = FirstChildOf(run); c != nullptr; c = NextSiblingOf(c)) pending.push_back(c);
  }
}
