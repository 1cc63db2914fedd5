/*
 * Object runs are walked and the numbers in their records and scripts are rewritten in place, so
 * no record changes its length. Renumbering carries the area, the table and the mode: Walk visits
 * the runs, Records goes through the records of one run, and Code steps through the instructions
 * of a script record. Object references missing from the table go to ReportMissingReference, which
 * remembers what it has shown until it is called with a negative kind. Shape parts and resource
 * dialogues have walks of their own that share only the pair search.
 */
#include "world/reference_renumbering.h"

#include <cstring>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/message_format.h"
#include "engine/base/number_text.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "script/byte_code.h"
#include "world/insert_world_bytes.h"
#include "world/part_banks.h"
#include "world/resource_dialogues.h"

std::uint8_t ReferenceReportsOn = 0;

namespace {

constexpr int REPORT_ENTRIES = 100;

// One object and value pair that was reported. An `object` of 0xFFFF marks a free entry, and
// `bits` has one bit for each kind already shown, so kind 2 is bit value 4.
struct ReportEntry {
  std::uint16_t object;
  std::uint16_t value;
  std::uint16_t bits;
};
struct ReportTable {
  ReportEntry entries[REPORT_ENTRIES];
  ReportTable() { Clear(); }
  void Clear() {
    for (ReportEntry& e : entries) e = {0xFFFF, 0xFFFF, 0};
  }
};
ReportTable reports;

// The new number of `value` in a pair table of `count` u16 entries, or false.
bool FindPair(const std::uint16_t* pairs, std::uint32_t count, std::uint16_t value, std::uint16_t* out) {
  // `count` counts u16 entries, not pairs: three pairs make a count of 6, and an odd last entry is
  // ignored. The first match wins. The result is not looked up again, so the pairs {5, 7, 7, 5}
  // swap two numbers in one pass.
  for (std::uint32_t i = 0; i + 1 < count; i += 2) {
    if (pairs[i] == value) {
      *out = pairs[i + 1];
      return true;
    }
  }
  return false;
}

// The state of one renumbering pass. The mode decides what `table` points to, so Pairs() is
// meaningful only in the modes whose table holds u16 pairs.
struct Renumbering {
  RecordBytes area;
  const void* table;
  std::uint32_t count;
  int mode;
  std::uint16_t oldNumber;  // the run's number before it was renumbered

  const std::uint16_t* Pairs() const { return static_cast<const std::uint16_t*>(table); }

  // The length is compared first so that the subtraction cannot wrap. In an area of 100 bytes, 24
  // bytes fit at offset 76 but not at 77.
  bool Holds(const std::uint8_t* p, std::size_t length) const {
    return p >= area.records && length <= area.length &&
           static_cast<std::size_t>(p - area.records) <= area.length - length;
  }

  // A u16 field renumbered through the pairs; `kind` reports a missing
  // object (-1: no report; a 0 is no reference when zeroIsNone).
  void Field16(std::uint8_t* field, int kind, bool zeroIsNone = false) const {
    std::uint16_t now = 0;
    const std::uint16_t value = ReadU16LE(field);
    // A value without a pair stays as it is. Only the object mode reports it, and callers pass
    // kind -1 for fields where a miss is no error, such as the object's own number.
    if (FindPair(Pairs(), count, value, &now)) {
      WriteU16LE(field, now);
    } else if (mode == RENUMBER_OBJECTS && kind >= 0 && !(zeroIsNone && value == 0)) {
      ReportMissingReference(oldNumber, value, kind);
    }
  }

  void Code(std::uint8_t* code, const std::uint8_t* end) const {
    std::uint8_t* p = code;
    while (p < end && *p != OP_END) {
      const std::int16_t length = GetInstructionLength(p);
      // An instruction without a positive length, or one that runs past the end, stops the walk.
      // What was rewritten before it stays rewritten.
      if (length <= 0 || length > end - p) return;
      if (mode == RENUMBER_OBJECTS && *p == OP_OBJECT_TABLE && length >= 2) {
        const int entries = p[1];
        // The entries are 4 bytes each from offset 2, and the instruction's length limits the
        // count byte: with a length of 10 only two entries are touched, even if the count says 3.
        for (int i = 0; i < entries && 2 + 4 * (i + 1) <= length; ++i) {
          std::uint8_t* entry = p + 2 + 4 * i;
          std::uint16_t now = 0;
          const std::uint16_t value = ReadU16LE(entry);
          if (FindPair(Pairs(), count, value, &now)) {
            // Only the low 16 bits are looked up, but the entry is written as a whole u32, which
            // clears its upper half.
            WriteU32LE(entry, now);
          } else {
            ReportMissingReference(oldNumber, value, MISSING_IN_SCRIPT);
          }
        }
      } else if (mode == RENUMBER_OBJECTS && *p == OP_OBJECT_LITERAL && length >= 3) {
        Field16(p + 1, MISSING_IN_SCRIPT);
      } else if (mode == RENUMBER_PROCEDURES && (*p == OP_CALL_SHORT || *p == OP_CALL)) {
        const bool wide = *p == OP_CALL;
        if (length >= (wide ? 3 : 2)) {
          const std::uint16_t number = wide ? ReadU16LE(p + 1) : p[1];
          const auto* list = static_cast<const std::uint16_t*>(table);
          // The table is a plain list here and the position is the new number: with the list {4,
          // 9} a call of 9 becomes a call of 1. The loop must stop at the first match, because
          // `number` still holds the old value and could match again.
          for (std::uint32_t i = 0; i < count; ++i) {
            if (list[i] != number) continue;
            // A short call keeps its one byte: a new number above 255 does
            // not fit it and the call stays.
            if (wide) WriteU16LE(p + 1, static_cast<std::uint16_t>(i));
            else if (i <= 0xFF) p[1] = static_cast<std::uint8_t>(i);
            break;
          }
        }
      } else if (mode == RENUMBER_STRINGS && *p == OP_TEXT && length > 3) {
        const auto* pairs = static_cast<const char* const*>(table);
        char* text = reinterpret_cast<char*>(p + 3);
        // `room` counts the bytes behind the 3-byte head, including the NUL: an instruction of 10
        // bytes has room for 7, so a new text may have up to 6 characters. A longer one leaves the
        // old text in place.
        const std::size_t room = static_cast<std::size_t>(length - 3);
        const std::size_t have = strnlen(text, room);
        // `have < room` means a NUL was found inside the instruction. Without it, strcmp could
        // read past the literal.
        for (std::uint32_t i = 0; have < room && i + 1 < count; i += 2) {
          if (pairs[i] == nullptr || pairs[i + 1] == nullptr || std::strcmp(text, pairs[i]) != 0) continue;
          // The new text fits the literal when the merge kept its length.
          const std::size_t now = std::strlen(pairs[i + 1]);
          if (now < room) std::memcpy(text, pairs[i + 1], now + 1);
          break;
        }
      }
      p += length;
    }
  }

  void Records(std::uint8_t* run) const {
    RecordWalk walk{run, area.records + area.length, true};
    PartRecord r;
    while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
      auto* record = const_cast<std::uint8_t*>(r.head);
      const std::uint16_t length = r.length;
      std::uint8_t* end = record + length;
      switch (mode) {
        case RENUMBER_OBJECTS:
          // The length tests cover the last byte of the field: a u16 at offset 12 needs 14 bytes,
          // one at 26 needs 28. In both records a 0 means no object and is not reported as
          // missing.
          if (r.kind == SLOT_DETAIL && length >= 14) Field16(record + 12, MISSING_IN_DETAIL, true);
          if (r.kind == SLOT_MOTION && length >= 28) Field16(record + 26, MISSING_IN_MOTION, true);
          if (r.kind == SLOT_SORT && length >= 8) {
            const int entries = ReadU16LE(record + 4);
            // Entries start at offset 8 and are 6 bytes apart, with the object number first. A
            // record of 20 bytes holds two of them, whatever its count says.
            for (int i = 0; i < entries && 8 + 6 * (i + 1) <= length; ++i)
              Field16(record + 8 + 6 * i, MISSING_IN_SORT_LIST);
          }
          break;
        case RENUMBER_COLOURS: {
          const auto* map = static_cast<const std::uint8_t*>(table);
          // Stays 0 for records without colours, which are then skipped. For the others, every
          // byte from this offset to the end of the record is a colour and is mapped.
          std::size_t from = 0;
          if (r.kind == SLOT_COLOURS || r.kind == SLOT_INITIAL_COLOURS || r.kind == SLOT_SHADES ||
              r.kind == SLOT_INITIAL_SHADES)
            from = 4;
          else if (r.kind == SLOT_ANIMATED_COLOURS)
            from = 8;
          if (from != 0)
            for (std::uint8_t* b = record + from; b < end; ++b) *b = map[*b];
          break;
        }
        case RENUMBER_SPRITES:
        case RENUMBER_SOUNDS: {
          const bool sprites = mode == RENUMBER_SPRITES;
          if (r.kind != (sprites ? SLOT_TEXTURE_MAP : SLOT_SOUNDS) || length < 6) break;
          const int entries = ReadU16LE(record + 4);
          // Sprite maps keep entry 0 unchanged, while sound lists are renumbered from their first
          // entry. A record of 10 bytes has room for two entries, since 6 + 2 * 2 is 10.
          for (int i = sprites ? 1 : 0; i < entries && 6 + 2 * (i + 1) <= length; ++i)
            Field16(record + 6 + 2 * i, -1);
          break;
        }
        default:
          break;
      }
      // These three modes are the ones Code handles. The two kinds of script record differ only in
      // the offset at which their code begins.
      if (mode == RENUMBER_OBJECTS || mode == RENUMBER_PROCEDURES || mode == RENUMBER_STRINGS) {
        if (r.kind == SLOT_SCRIPT && length > SCRIPT_CODE_OFFSET) Code(record + SCRIPT_CODE_OFFSET, end);
        if ((r.kind == SLOT_TRIGGERED_SCRIPT || r.kind == SLOT_TIMER_SCRIPT) && length > MASKED_SCRIPT_CODE_OFFSET)
          Code(record + MASKED_SCRIPT_CODE_OFFSET, end);
      }
    }
  }

  // Links are signed byte offsets from the run that holds them, with 0 for none. The sum is made
  // in 64 bits so that it cannot overflow, and a link to a place where no whole object record fits
  // in the area counts as none.
  std::uint8_t* Linked(std::uint8_t* run, std::size_t field) const {
    const std::int32_t offset = ReadI32LE(run + field);
    if (offset == 0) return nullptr;
    const std::int64_t at = (run - area.records) + static_cast<std::int64_t>(offset);
    if (at < 0 || at > static_cast<std::int64_t>(area.length)) return nullptr;
    std::uint8_t* next = area.records + at;
    return Holds(next, OBJECT_RECORD_SIZE) ? next : nullptr;
  }

  // `level` matters only for the top run: at 0 its own siblings are left alone. Every run reached
  // through a link has its siblings walked.
  void Walk(std::uint8_t* top, int level) {
    // An explicit stack: a deep or looping tree cannot exhaust the program
    // stack, and no walk meets more runs than the area can hold.
    struct Item {
      std::uint8_t* run;
      bool siblings;
    };
    std::vector<Item> pending{{top, level > 0}};
    std::uint64_t budget = area.length / (OBJECT_RECORD_SIZE + 2) + 1;
    while (!pending.empty() && budget-- != 0) {
      const Item item = pending.back();
      pending.pop_back();
      std::uint8_t* run = item.run;
      if (!Holds(run, OBJECT_RECORD_SIZE)) continue;
      // Read before the next line can change it, so that reports name the object by its old
      // number.
      oldNumber = ReadU16LE(run + OBJECT_NUMBER);
      if (mode == RENUMBER_OBJECTS) Field16(run + OBJECT_NUMBER, -1);
      if (mode == RENUMBER_SHAPES) Field16(run + OBJECT_SHAPE, -1);
      Records(run);
      if (item.siblings)
        if (std::uint8_t* sibling = Linked(run, OBJECT_SIBLING)) pending.push_back({sibling, true});
      // Pushed after the sibling and so taken first: a run's whole subtree is finished before its
      // next sibling.
      if (std::uint8_t* child = Linked(run, OBJECT_CHILD)) pending.push_back({child, true});
    }
  }
};

}  // namespace

void RenumberReferencesWithin(RecordBytes area, std::uint8_t* run, int level, const void* table,
                              std::uint32_t count, int mode) {
  if (run != nullptr && table != nullptr && area.records != nullptr) {
    Renumbering walk{area, table, count, mode, 0};
    walk.Walk(run, level);
  }
  PartModifiedFlags |= PART_MASK_WORLD;
}

void RenumberReferences(std::uint8_t* run, int level, const void* table, std::uint32_t count, int mode) {
  std::uint8_t* buffer = *WorldBankFields.buffer;
  // Without a world buffer the area stays empty, and its null `records` makes the call below skip
  // the walk.
  RecordBytes area{};
  if (buffer != nullptr) area = RecordBytes{buffer, *WorldBankFields.used};
  RenumberReferencesWithin(area, run, level, table, count, mode);
}

void RenumberShapeSprites(std::uint8_t* shapeRecords, const std::uint8_t* end, const std::uint16_t* table,
                          std::uint32_t count, int mode) {
  if (mode != RENUMBER_SHAPE_SPRITES || shapeRecords == nullptr || table == nullptr) return;
  RecordWalk walk{shapeRecords, end, true};
  PartRecord r;
  // Counts end words in a row. A single one closes one group of records and the walk goes on; a
  // second directly behind it ends the whole list. A record between them sets the count back to 0.
  int ends = 0;
  for (;;) {
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_BROKEN) return;
    if (step == RECORD_STEP_END) {
      if (++ends == 2) return;  // the list's own end word
      continue;
    }
    ends = 0;
    if (r.kind != 10 || r.length < 6) continue;
    auto* record = const_cast<std::uint8_t*>(r.head);
    const int entries = ReadU16LE(record + 4);
    // Entry 0 is left alone, and the record's length limits the count: 12 bytes hold entries 0 to
    // 2.
    for (int i = 1; i < entries && 6 + 2 * (i + 1) <= r.length; ++i) {
      std::uint16_t now = 0;
      if (FindPair(table, count, ReadU16LE(record + 6 + 2 * i), &now)) WriteU16LE(record + 6 + 2 * i, now);
    }
  }
}

std::uint8_t* RenumberResourceSprites(std::uint8_t* record, const std::uint8_t* end, const std::uint16_t* table,
                                      std::uint32_t count, int mode) {
  if (record == nullptr || end == nullptr || record >= end) return nullptr;
  constexpr std::size_t slot = AttributeSlotOffset(ATTR_NAME);
  std::uint8_t* at = record;
  for (;;) {
    if (end - at < 2) return nullptr;
    if (ReadU16LE(at) == DIALOGUE_END_WORD) break;
    if (end - at < static_cast<std::ptrdiff_t>(DIALOGUE_RECORD_HEAD)) return nullptr;
    const std::uint16_t size = ReadU16LE(at + 2);
    // A size below the record head is refused, which also ensures that each step moves forward.
    if (size < DIALOGUE_RECORD_HEAD || size > end - at) return nullptr;
    // The slot holds a u16 descriptor and a u32 value, 6 bytes that must lie within the record.
    // The number counts as a sprite only when the descriptor says it is a literal integer.
    if (mode == RENUMBER_SPRITES && table != nullptr && size >= slot + 6 &&
        (ReadU16LE(at + slot) & (ATTR_SOURCE_MASK | ATTR_TYPE_MASK)) == ATTR_LITERAL_INTEGER) {
      std::uint16_t now = 0;
      // The lookup uses the low 16 bits of the value, and a match replaces all 32.
      if (FindPair(table, count, static_cast<std::uint16_t>(ReadU32LE(at + slot + 2)), &now))
        WriteU32LE(at + slot + 2, now);
    }
    at += size;
  }
  std::uint8_t* next = at + 2;
  if (end - next < 2 || ReadU16LE(next) == DIALOGUE_END_WORD) return nullptr;
  return next;
}

void ReportMissingReference(std::uint16_t object, std::uint16_t value, int kind) {
  // Clearing comes before the switch is tested, so it works while reports are off too.
  if (kind < 0) {
    reports.Clear();
    return;
  }
  // `bits` has 16 bits, so kinds above 15 could not be remembered.
  if (ReferenceReportsOn == 0 || kind > 15) return;
  const auto bit = static_cast<std::uint16_t>(1u << kind);
  ReportEntry* entry = nullptr;
  // Entries are filled from the front and never freed singly, so the first free one proves that
  // the pair is not in the table yet.
  for (ReportEntry& e : reports.entries) {
    if (e.object == 0xFFFF) {
      entry = &e;
      break;
    }
    if (e.object == object && e.value == value) {
      if ((e.bits & bit) != 0) return;
      entry = &e;
      break;
    }
  }
  // The table is full: once 100 different pairs are held, new pairs go unreported until it is
  // cleared.
  if (entry == nullptr) return;
  entry->object = object;
  entry->value = value;
  entry->bits = static_cast<std::uint16_t>(entry->bits | bit);
  char kindName[81];
  GetListField(kind, kindName, sizeof kindName, SystemMessage(MESSAGE_REFERENCE_KINDS));
  char text[256];
  FormatSystemMessage(text, sizeof text, MESSAGE_MISSING_REFERENCE,
                      {IntegerArgument(object), IntegerArgument(value), TextArgument(kindName)});
  if (ShowAlert(text, 2, 3) == DIALOGUE_RESULT_CANCEL) ReferenceReportsOn = 0;
}
