// Shape, bend, sprite and texture attribute built-ins: references to the
// fields of the records that shape how an object looks (bends, the sprite or
// text that stands for it, its size and offset, its collision boxes, its
// initial size and position, its textures), so that one keyword both reads a
// field and is the target of an assignment. The "i" forms give the stored
// initial values, read-only. A missing record, or an entry number outside the
// record's entries, gives the null reference of the field's type.
#include "engine/engine_settings.h"
#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "script/builtin_support.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"

namespace {


// Record layouts, offsets from the record's start.
constexpr std::size_t BEND_CURRENT = 0;   // three angles
// Each angle is two bytes wide, so the current triple fills bytes 0 to 5 and the initial triple
// bytes 6 to 11, in the same x, y, z order.
constexpr std::size_t BEND_INITIAL = 6;   // three angles
constexpr std::size_t BEND_FIRST = 12;    // u16 fbend, lbend, cbend
constexpr std::size_t LABEL_IMAGE = 8;    // u16 sprite or image reference
constexpr std::size_t LABEL_RECORD_SIZE = 20;
// Four triples of 4-byte values: current size at 0, current offset at 12, initial size at 24 and
// initial offset at 36, ending at 48.
constexpr std::size_t BOX_SIZE = 48;
constexpr std::size_t BOX_CURRENT_SIZE = 0;
constexpr std::size_t BOX_CURRENT_OFFSET = 12;
constexpr std::size_t BOX_INITIAL_SIZE = 24;
constexpr std::size_t BOX_INITIAL_OFFSET = 36;
constexpr std::size_t VECTOR_RECORD_SIZE = 16;  // slots 15 and 21: x, y, z from 4
// The offset triple comes before the size triple here, the reverse of a collision box entry.
constexpr std::size_t SORT_BOX_OFFSET = 4;      // slot 27
constexpr std::size_t SORT_BOX_SIZE = 16;
constexpr std::size_t TEXTURE_ENTRY_SIZE = 26;
constexpr std::size_t TEXTURE_IMAGE = 2;
constexpr std::size_t TEXTURE_X_SCALE = 4;
constexpr std::size_t TEXTURE_Y_SCALE = 6;
constexpr std::size_t TEXTURE_X_OFFSET = 8;
constexpr std::size_t TEXTURE_Y_OFFSET = 10;
constexpr std::size_t TEXTURE_SIZE = 12;
// The image at 2 has its initial value at 14, and the size at 12 has its own at 24, whose two
// bytes end the 26-byte entry. That this distance equals TEXTURE_SIZE is a coincidence; one is a
// distance, the other a position.
constexpr std::size_t TEXTURE_INITIAL = 12;  // each initial field lies this far after its current one
constexpr std::size_t TEXTURE_INITIAL_IMAGE = 14;
constexpr std::size_t IMAGE_NUMBER_SIZE = 2;

// Takes the object number off the stack and finds that object's record; 0xFFFF stands for no
// object. Callers with fixed fields pass the full record size as `minimum`, while list callers
// pass only the list header and must check the entry number themselves.
std::uint8_t* PopRecord(int kind, std::size_t minimum) {
  const std::uint16_t n = PopObjectNumber();
  return n == 0xFFFF ? nullptr : ObjectRecordOfKind(n, kind, minimum);
}

// A field of the popped object's record of `kind`.
void RecordField(int kind, std::size_t minimum, std::size_t at, std::uint16_t type) {
  std::uint8_t* r = PopRecord(kind, minimum);
  // The null test comes before the offset is added; otherwise a missing record would turn into a
  // small non-null address and pass for a real field.
  PushFieldReference(type, r == nullptr ? nullptr : r + at);
}

// Entry n (from 1) of a list record, or null.
std::uint8_t* ListEntry(std::uint8_t* r, std::int32_t n, std::size_t entrySize) {
  // The number is signed, so 0 and negative values fail here, before the subtraction below is
  // widened to an unsigned size.
  if (r == nullptr || n < 1 || n > ListRecordCount(r, entrySize)) return nullptr;
  // Entry 1 starts right after the list header, and entry 3 starts two entry sizes further on.
  return r + LIST_RECORD_ENTRIES + entrySize * static_cast<std::size_t>(n - 1);
}

// A field of bend n; the arguments are (n, object), the object on top.
void BendField(std::size_t at, std::uint16_t type) {
  std::uint8_t* r = PopRecord(SLOT_BENDS, LIST_RECORD_ENTRIES);
  if (r == nullptr) {
    // The bend number still lies on the stack at this point. It has to be removed before the null
    // reference is pushed, so that both outcomes consume two arguments and leave one result.
    DiscardIntegerArguments(1);
    return PushFieldReference(type, nullptr);
  }
  const auto n = static_cast<std::int32_t>(PopInteger());
  std::uint8_t* entry = ListEntry(r, n, BEND_ENTRY_SIZE);
  PushFieldReference(type, entry == nullptr ? nullptr : entry + at);
}

// Nothing is popped here or in TextureField; the shared helper is handed the slot, entry size,
// field offset and reference type, and does the rest.
void BoxField(std::size_t at, std::uint16_t type) { PushListEntryReference(SLOT_COLLISION_BOXES, BOX_SIZE, at, type); }
void TextureField(std::size_t at, std::uint16_t type) {
  PushListEntryReference(SLOT_TEXTURE, TEXTURE_ENTRY_SIZE, at, type);
}

}  // namespace

void HandleXBend() { BendField(BEND_CURRENT, REF_WRITABLE_ANGLE); }
void HandleYBend() { BendField(BEND_CURRENT + 2, REF_WRITABLE_ANGLE); }
void HandleZBend() { BendField(BEND_CURRENT + 4, REF_WRITABLE_ANGLE); }
void HandleInitialXBend() { BendField(BEND_INITIAL, REF_READ_ONLY_ANGLE); }
void HandleInitialYBend() { BendField(BEND_INITIAL + 2, REF_READ_ONLY_ANGLE); }
void HandleInitialZBend() { BendField(BEND_INITIAL + 4, REF_READ_ONLY_ANGLE); }
void HandleFirstBend() { BendField(BEND_FIRST, REF_READ_ONLY_USHORT); }
void HandleLastBend() { BendField(BEND_FIRST + 2, REF_READ_ONLY_USHORT); }
// The third of three 16-bit numbers, at byte 16 of the bend entry.
void HandleCurrentBend() { BendField(BEND_FIRST + 4, REF_READ_ONLY_USHORT); }

void HandleLabelMessage() { RecordField(SLOT_LABEL, LABEL_RECORD_SIZE, LABEL_MESSAGE_NUMBER, REF_READ_ONLY_SHORT); }
void HandleLabelImage() { RecordField(SLOT_LABEL, LABEL_RECORD_SIZE, LABEL_IMAGE, REF_WRITABLE_SHORT); }
// RecordField does not fit here, because a missing label is answered with a null type of its own
// instead of a null reference of the writable type.
void HandleLabelText() {
  std::uint8_t* r = PopRecord(SLOT_LABEL, LABEL_RECORD_SIZE);
  if (r == nullptr) return PushEntry(REF_NULL_TEXT_POINTER, 0);
  PushFieldReference(REF_WRITABLE_TEXT_POINTER, r + LABEL_TEXT_POINTER);
}

// The size triple starts at 16, so x, y and z lie at 16, 20 and 24. All the sorting box fields are
// read-only, unlike the current collision box fields.
void HandleSortXSize() { RecordField(SLOT_SORTING_BOX, SORT_BOX_RECORD_SIZE, SORT_BOX_SIZE, REF_READ_ONLY_LONG); }
void HandleSortYSize() { RecordField(SLOT_SORTING_BOX, SORT_BOX_RECORD_SIZE, SORT_BOX_SIZE + 4, REF_READ_ONLY_LONG); }
void HandleSortZSize() { RecordField(SLOT_SORTING_BOX, SORT_BOX_RECORD_SIZE, SORT_BOX_SIZE + 8, REF_READ_ONLY_LONG); }
void HandleSortXOffset() { RecordField(SLOT_SORTING_BOX, SORT_BOX_RECORD_SIZE, SORT_BOX_OFFSET, REF_READ_ONLY_LONG); }
void HandleSortYOffset() { RecordField(SLOT_SORTING_BOX, SORT_BOX_RECORD_SIZE, SORT_BOX_OFFSET + 4, REF_READ_ONLY_LONG); }
void HandleSortZOffset() { RecordField(SLOT_SORTING_BOX, SORT_BOX_RECORD_SIZE, SORT_BOX_OFFSET + 8, REF_READ_ONLY_LONG); }

void HandleBoxXSize() { BoxField(BOX_CURRENT_SIZE, REF_WRITABLE_LONG); }
void HandleBoxYSize() { BoxField(BOX_CURRENT_SIZE + 4, REF_WRITABLE_LONG); }
void HandleBoxZSize() { BoxField(BOX_CURRENT_SIZE + 8, REF_WRITABLE_LONG); }
void HandleBoxXOffset() { BoxField(BOX_CURRENT_OFFSET, REF_WRITABLE_LONG); }
void HandleBoxYOffset() { BoxField(BOX_CURRENT_OFFSET + 4, REF_WRITABLE_LONG); }
void HandleBoxZOffset() { BoxField(BOX_CURRENT_OFFSET + 8, REF_WRITABLE_LONG); }
void HandleInitialBoxXSize() { BoxField(BOX_INITIAL_SIZE, REF_READ_ONLY_LONG); }
void HandleInitialBoxYSize() { BoxField(BOX_INITIAL_SIZE + 4, REF_READ_ONLY_LONG); }
void HandleInitialBoxZSize() { BoxField(BOX_INITIAL_SIZE + 8, REF_READ_ONLY_LONG); }
void HandleInitialBoxXOffset() { BoxField(BOX_INITIAL_OFFSET, REF_READ_ONLY_LONG); }
void HandleInitialBoxYOffset() { BoxField(BOX_INITIAL_OFFSET + 4, REF_READ_ONLY_LONG); }
// Byte 44, the last 4-byte value of the 48-byte entry.
void HandleInitialBoxZOffset() { BoxField(BOX_INITIAL_OFFSET + 8, REF_READ_ONLY_LONG); }

// The three values lie at 4, 8 and 12, so the last one ends exactly at the 16 bytes demanded of
// the record.
void HandleInitialXSize() { RecordField(SLOT_INITIAL_SIZE, VECTOR_RECORD_SIZE, 4, REF_READ_ONLY_LONG); }
void HandleInitialYSize() { RecordField(SLOT_INITIAL_SIZE, VECTOR_RECORD_SIZE, 8, REF_READ_ONLY_LONG); }
void HandleInitialZSize() { RecordField(SLOT_INITIAL_SIZE, VECTOR_RECORD_SIZE, 12, REF_READ_ONLY_LONG); }
void HandleInitialXPosition() { RecordField(SLOT_INITIAL_POSITION, VECTOR_RECORD_SIZE, 4, REF_READ_ONLY_LONG); }
void HandleInitialYPosition() { RecordField(SLOT_INITIAL_POSITION, VECTOR_RECORD_SIZE, 8, REF_READ_ONLY_LONG); }
void HandleInitialZPosition() { RecordField(SLOT_INITIAL_POSITION, VECTOR_RECORD_SIZE, 12, REF_READ_ONLY_LONG); }

// Pushes three plain integers instead of a reference, x first, so z ends on top. A missing record
// gives three zeros, which keeps the number of results the same for the script.
void HandleInitialPosition() {
  const std::uint8_t* r = PopRecord(SLOT_INITIAL_POSITION, VECTOR_RECORD_SIZE);
  for (int i = 0; i < 3; ++i) PushEntry(SCRIPT_TYPE_INTEGER, r == nullptr ? 0 : ReadU32LE(r + 4 + 4 * i));
}

void HandleTextureSize() { TextureField(TEXTURE_SIZE, REF_WRITABLE_USHORT); }
void HandleInitialTextureSize() { TextureField(TEXTURE_SIZE + TEXTURE_INITIAL, REF_READ_ONLY_USHORT); }
void HandleTextureImage() { TextureField(TEXTURE_IMAGE, REF_WRITABLE_SHORT); }
// Offset 14 is the current image's 2 plus TEXTURE_INITIAL, so this pair follows the same rule as
// the other texture fields.
void HandleInitialTextureImage() { TextureField(TEXTURE_INITIAL_IMAGE, REF_READ_ONLY_SHORT); }
void HandleTextureXScale() { TextureField(TEXTURE_X_SCALE, REF_WRITABLE_USHORT); }
void HandleTextureYScale() { TextureField(TEXTURE_Y_SCALE, REF_WRITABLE_USHORT); }
void HandleInitialTextureXScale() { TextureField(TEXTURE_X_SCALE + TEXTURE_INITIAL, REF_READ_ONLY_USHORT); }
void HandleInitialTextureYScale() { TextureField(TEXTURE_Y_SCALE + TEXTURE_INITIAL, REF_READ_ONLY_USHORT); }
void HandleTextureXOffset() { TextureField(TEXTURE_X_OFFSET, REF_WRITABLE_USHORT); }
void HandleTextureYOffset() { TextureField(TEXTURE_Y_OFFSET, REF_WRITABLE_USHORT); }
void HandleInitialTextureXOffset() { TextureField(TEXTURE_X_OFFSET + TEXTURE_INITIAL, REF_READ_ONLY_USHORT); }
void HandleInitialTextureYOffset() { TextureField(TEXTURE_Y_OFFSET + TEXTURE_INITIAL, REF_READ_ONLY_USHORT); }

// The result is a number and not a reference, so it can't be assigned to.
void HandleTextureCount() {
  const std::uint8_t* r = PopRecord(SLOT_TEXTURE, LIST_RECORD_ENTRIES);
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(ListRecordCount(r, TEXTURE_ENTRY_SIZE)));
}

// The arguments lie the other way round from the bend built-ins: the image index is on top and the
// object below it. Both are popped before any test, so no path has to discard one.
void HandleTextureImageNumber() {
  const auto n = static_cast<std::int32_t>(PopInteger());
  std::uint8_t* r = PopRecord(SLOT_TEXTURE_MAP, LIST_RECORD_ENTRIES);
  std::int32_t image = -1;
  // This index counts from 0, unlike the entry numbers ListEntry takes: with four images, 0 to 3
  // are valid and 4 gives -1.
  if (r != nullptr && n >= 0 && n < ListRecordCount(r, IMAGE_NUMBER_SIZE)) {
    image = ReadI16LE(r + LIST_RECORD_ENTRIES + IMAGE_NUMBER_SIZE * static_cast<std::size_t>(n));
    // Every negative stored number is reported as the same -1 that a missing record or a bad index
    // gives; a stored 0xFFFE reads as -2 and comes out as -1.
    if (image < 0) image = -1;
  }
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(image));
}

// Refers to one engine-wide setting, so no object or entry number is popped and a write is not
// tied to a single object.
void HandleTextureDetail() { PushReferenceTo(REF_WRITABLE_CHAR, &DetailLevel); }
