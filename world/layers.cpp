/*
 * Finds, reads and extends the layer list record in the world's NameList, and reads the layer
 * number stored in each indexed object. EnsureLayers starts from FindLayerList, which also
 * refreshes LayerCount, then adds a list or entries through InsertWorldBytes. Such an insertion
 * can move the world bank, so pointers into it are turned into offsets beforehand and rebuilt
 * afterwards. Layer ids are searched for rather than computed, because an entry's position says
 * nothing about its id.
 */
#include "world/layers.h"

#include <cstdio>
#include <cstring>

#include "include/little_endian.h"
#include "platform/address_space.h"
#include "world/insert_world_bytes.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/part_format.h"

std::uint16_t LayerCount = 0;
std::uint16_t LayerBits[16] = {};

namespace {

constexpr int kObjectLayerField = 56;

// The entries a list record really holds: its count, cut to its length.
std::uint16_t EntriesThatFit(const std::uint8_t* list) {
  // The count is not trusted beyond the record: with length 80 and count 5, (80 - 6) / 36 leaves 2
  // entries. A length below 6 cannot even hold the header and gives 0.
  const std::uint16_t length = ReadU16LE(list + 2);
  const std::uint16_t count = ReadU16LE(list + 4);
  const int fit = length < 6 ? 0 : (length - 6) / LAYER_ENTRY_SIZE;
  return count < fit ? count : static_cast<std::uint16_t>(fit);
}

bool IdUsed(const std::uint8_t* entries, int count, int id) {
  for (int i = 0; i < count; ++i) {
    if (ReadU16LE(entries + i * LAYER_ENTRY_SIZE) == id) return true;
  }
  return false;
}

void WriteEntry(std::uint8_t* entry, std::uint16_t id, const char* name) {
  std::memset(entry, 0, LAYER_ENTRY_SIZE);
  WriteU16LE(entry, id);
  // The entry was cleared above, so the name stays NUL-ended.
  std::memcpy(entry + 2, name, strnlen(name, LAYER_NAME_SIZE - 1));
}

// The end word of the NameList's first run, or null when the list is broken.
std::uint8_t* FirstRunEnd() {
  RecordWalk walk{WorldNameList.list, WorldNameList.end, false};
  for (;;) {
    // The position is taken before the step, so at the end of the run it is the end word itself,
    // where a new record can be inserted.
    std::uint8_t* at = const_cast<std::uint8_t*>(walk.at);
    const RecordStep step = NextRecord(walk, nullptr);
    if (step == RECORD_STEP_END) return at;
    if (step == RECORD_STEP_BROKEN) return nullptr;
  }
}

// The limit is the bank's capacity, not its used end, and is read afresh on each call because the
// bank may have moved.
std::uint8_t* WorldLimit() { return *WorldBankFields.buffer + *WorldBankFields.capacity; }

}  // namespace

std::uint8_t* FindLayerList() {
  // Cleared first, so every null return leaves the count at 0.
  LayerCount = 0;
  if (WorldNameList.list == nullptr) return nullptr;
  RecordWalk walk{WorldNameList.list, WorldNameList.end, false};
  for (;;) {
    PartRecord r;
    if (NextRecord(walk, &r) != RECORD_STEP_RECORD) return nullptr;
    if (r.kind == LAYER_LIST_KIND) {
      auto* list = const_cast<std::uint8_t*>(r.head);
      LayerCount = EntriesThatFit(list);
      return list;
    }
  }
}

std::uint16_t HighestLayerUsed() {
  std::uint16_t highest = 0;
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n) {
    const std::uint32_t slots = ObjectIndex.slots[n];
    if (slots == 0) continue;
    auto* record = static_cast<std::uint8_t*>(PointerFrom32(ReadU32LE(PointerFrom32(slots))));
    if (record == nullptr) continue;
    const std::uint16_t layer = ReadU16LE(record + kObjectLayerField);
    // This query also repairs the world: a stored layer of 300 is overwritten with 0 and does not
    // count towards the highest.
    if (layer > LAYER_LIMIT - 1) {
      WriteU16LE(record + kObjectLayerField, 0);
    } else if (layer > highest) {
      highest = layer;
    }
  }
  return highest;
}

std::int16_t FirstFreeLayerId(const std::uint8_t* list) {
  if (list == nullptr) return 0;
  const int count = EntriesThatFit(list);
  // Ids 0, 1 and 3 in use give 2. A null list has already given 0.
  for (int v = 0; v < LAYER_LIMIT; ++v) {
    if (!IdUsed(list + 6, count, v)) return static_cast<std::int16_t>(v);
  }
  return -1;
}

std::int32_t EnsureLayers(std::uint16_t n) {
  std::uint8_t* list = FindLayerList();
  // The list never shrinks, and asking for 0 layers creates nothing.
  if (LayerCount >= n) return 0;
  if (list == nullptr) {
    if (WorldNameList.list == nullptr) return -1;
    std::uint8_t* at = FirstRunEnd();
    if (at == nullptr) return -1;
    std::uint8_t fresh[6 + 2 * LAYER_ENTRY_SIZE];
    WriteU16LE(fresh, LAYER_LIST_KIND);
    WriteU16LE(fresh + 2, sizeof fresh);
    WriteU16LE(fresh + 4, 2);
    WriteEntry(fresh + 6, 0, "Default");
    WriteEntry(fresh + 6 + LAYER_ENTRY_SIZE, 1, "System");
    // The new record belongs to the NameList, whose start stays where it is
    // even when the first run was empty.
    const std::uint32_t names =
        static_cast<std::uint32_t>(WorldNameList.list - *WorldBankFields.buffer);
    InsertWorldBytes(at, sizeof fresh, 0, WorldLimit(), fresh);
    if (OutOfMemoryFlag != 0) return -1;
    std::uint8_t* bank = *WorldBankFields.buffer;
    SetPartNameListOffset(*AsPartHeader(bank), names);
    WorldNameList = LocateNameList(bank, static_cast<std::int32_t>(*WorldBankFields.used));
    list = FindLayerList();
    if (list == nullptr) return -1;
    // The fresh list already holds two entries, so a request for 1 or 2 ends here.
    if (LayerCount >= n) return 0;
  }
  const int added = n - LayerCount;
  auto* entries = static_cast<std::uint8_t*>(AllocateMemory(added * LAYER_ENTRY_SIZE));
  if (entries == nullptr) return -1;
  const int existing = LayerCount;
  for (int j = 0; j < added; ++j) {
    int id = 0;
    // Both sets are searched because the new entries are not in the list yet.
    while (id < LAYER_LIMIT &&
           (IdUsed(list + 6, existing, id) || IdUsed(entries, j, id))) {
      ++id;
    }
    char name[LAYER_NAME_SIZE];
    // The name carries the entry's position, which can differ from its id.
    std::snprintf(name, sizeof name, "Layer %d", existing + j);
    // Past 256 entries every id is taken; such entries name no layer.
    WriteEntry(entries + j * LAYER_ENTRY_SIZE, static_cast<std::uint16_t>(id), name);
  }
  const std::uint16_t length = ReadU16LE(list + 2);
  const std::int64_t grown = std::int64_t{length} + std::int64_t{added} * LAYER_ENTRY_SIZE;
  // The record length is a 16-bit field, so 1820 entries are the most that fit. Checking before
  // the insertion leaves the list unchanged on failure.
  if (grown > 0xFFFF) {
    FreeMemory(entries);
    return -1;
  }
  const std::uint32_t listOffset = static_cast<std::uint32_t>(list - *WorldBankFields.buffer);
  InsertWorldBytes(list + 6 + existing * LAYER_ENTRY_SIZE, added * LAYER_ENTRY_SIZE, 0,
                   WorldLimit(), entries);
  FreeMemory(entries);
  if (OutOfMemoryFlag != 0) return -1;
  list = *WorldBankFields.buffer + listOffset;
  // The header is updated only once the bytes are in: going from 2 to 5 entries turns length 78
  // into 186.
  WriteU16LE(list + 2, static_cast<std::uint16_t>(grown));
  WriteU16LE(list + 4, n);
  LayerCount = n;
  return 0;
}
