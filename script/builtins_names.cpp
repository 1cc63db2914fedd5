// Name and product built-ins: the names that the world's parts keep for
// objects, shapes, sounds and sprites, and the product code of the viewer.
// A name is a read-only text in the part's NameList (6 bytes into its name
// record); a missing name gives the null text.
#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/builtins_object_support.h"
#include "script/value_stack.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/part_format.h"

namespace {

constexpr std::size_t NAME_TEXT = 6;
constexpr std::uint16_t NAME_KIND_OBJECT = 0;
constexpr std::uint16_t NAME_KIND_SHAPE = 1;
constexpr std::uint16_t NAME_KIND_SOUND = 6;
constexpr std::uint16_t NAME_KIND_SPRITE = 7;
constexpr std::size_t LIST_ENTRIES = LIST_RECORD_ENTRIES;

void PushName(const std::uint8_t* record) {
  // The text must end inside its record.
  if (record != nullptr) {
    const std::uint16_t length = ReadU16LE(record + 2);
    bool ended = false;
    for (std::size_t i = NAME_TEXT; i < length && !ended; ++i) ended = record[i] == 0;
    if (!ended) record = nullptr;
  }
  PushReferenceTo(SCRIPT_TYPE_TEXT, record == nullptr ? nullptr : record + NAME_TEXT);
}

NameListBounds NameListOf(const PartBank& bank) {
  if (bank.buffer == nullptr) return NameListBounds{nullptr, nullptr};
  return LocateNameList(bank.buffer, static_cast<std::int32_t>(bank.used));
}

}  // namespace

void HandleObjectName() {
  const std::uint16_t n = PopObjectNumber();
  PushName(n == 0xFFFF ? nullptr : FindWorldItemRecord(n, NAME_KIND_OBJECT));
}

void HandleShapeName() {
  const std::uint32_t n = PopInteger();
  PushName(n > 0xFFFF ? nullptr : FindShapeItemRecord(static_cast<std::uint16_t>(n), NAME_KIND_SHAPE));
}

void HandleSoundName() {
  auto n = static_cast<std::int32_t>(PopInteger());
  const std::uint16_t object = PopObjectNumber();
  const std::uint8_t* list = object == 0xFFFF ? nullptr : ObjectSlotRecord(object, SLOT_SOUNDS);
  if (list != nullptr) {
    const int count = ListRecordCount(list, 2);
    n = n >= 1 && n <= count ? ReadU16LE(list + LIST_ENTRIES + 2 * static_cast<std::size_t>(n - 1)) : -1;
  }
  PushName(n < 0 || n > 0xFFFF ? nullptr : FindItemRecord(static_cast<std::uint16_t>(n), NAME_KIND_SOUND, NameListOf(SoundBank)));
}

void HandleImageName() {
  auto n = static_cast<std::int32_t>(PopInteger());
  const std::uint16_t object = PopObjectNumber();
  const std::uint8_t* list = object == 0xFFFF ? nullptr : ObjectSlotRecord(object, SLOT_TEXTURE_MAP);
  if (list != nullptr) {
    // The first entry is not reachable: n counts from 0 and starts at 1.
    const int count = ListRecordCount(list, 2);
    n = n >= 1 && n < count ? ReadI16LE(list + LIST_ENTRIES + 2 * static_cast<std::size_t>(n)) : -1;
  }
  PushName(n < 0 || n > 0xFFFF ? nullptr : FindItemRecord(static_cast<std::uint16_t>(n), NAME_KIND_SPRITE, NameListOf(SpriteBank)));
}

const char ScriptProductCode[4] = "YIS";

void HandleProduct() { PushReferenceTo(SCRIPT_TYPE_TEXT, ScriptProductCode); }
