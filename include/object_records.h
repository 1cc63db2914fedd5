// The records an object is made of, as the world part stores them and as the
// viewer, the renderer, the script machine and every library read them.
//
// A world part's RecordList is a tree of runs: a run is one object, its
// ObjectRecord (kind 0) first, then its other records, then 0xFFFF; one more
// 0xFFFF ends the list. Runs are linked by the child and sibling offsets of
// their ObjectRecords, each relative to the ObjectRecord that holds it, so a
// block of runs can move inside the bank without relinking. The parent is an
// absolute address, rewritten every time the tree is indexed.
//
// Every field is read and written through the little-endian helpers at the
// offsets below; the packed struct only pins the layout down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "little_endian.h"

// ---- ObjectRecord --------------------------------------------------------

#pragma pack(push, 1)
struct ObjectRecord {
  std::uint16_t kind;          // 0
  std::uint16_t length;        // 68
  std::uint16_t runLength;     // bytes from here to the run's 0xFFFF inclusive (set at load)
  std::uint16_t objectNumber;  // 0 to 32699; 0 is the world root
  std::int32_t childOffset;    // to the first child's ObjectRecord, 0 = none
  std::int32_t siblingOffset;  // to the next sibling's ObjectRecord, 0 = last
  std::uint32_t parent;        // the parent's ObjectRecord (set at load), 0 at the top level
  std::uint32_t slots;         // the object's AttributeSlots (set at load)
  std::int16_t highestKind;    // highest record kind in the run (set at load)
  std::int32_t size[3];
  std::int32_t position[3];    // relative to the parent
  std::uint8_t reserved50[4];  // not interpreted by the viewer
  std::int16_t shape;          // -1 (0xFFFF) none
  std::uint16_t layer;         // 0 to 255
  std::uint32_t options;       // OPTION_ bits, kept as stored
  std::uint32_t flags;         // OBJECT_FLAG_ bits
  std::uint16_t triggers;      // trigger bits (cleared at load)
};
#pragma pack(pop)
static_assert(sizeof(ObjectRecord) == 68);
static_assert(alignof(ObjectRecord) == 1);
static_assert(offsetof(ObjectRecord, runLength) == 4);
static_assert(offsetof(ObjectRecord, objectNumber) == 6);
static_assert(offsetof(ObjectRecord, childOffset) == 8);
static_assert(offsetof(ObjectRecord, siblingOffset) == 12);
static_assert(offsetof(ObjectRecord, parent) == 16);
static_assert(offsetof(ObjectRecord, slots) == 20);
static_assert(offsetof(ObjectRecord, highestKind) == 24);
static_assert(offsetof(ObjectRecord, size) == 26);
static_assert(offsetof(ObjectRecord, position) == 38);
static_assert(offsetof(ObjectRecord, reserved50) == 50);
static_assert(offsetof(ObjectRecord, shape) == 54);
static_assert(offsetof(ObjectRecord, layer) == 56);
static_assert(offsetof(ObjectRecord, options) == 58);
static_assert(offsetof(ObjectRecord, flags) == 62);
static_assert(offsetof(ObjectRecord, triggers) == 66);

constexpr std::size_t OBJECT_RECORD_SIZE = sizeof(ObjectRecord);

// Byte offsets, for code that works on a record inside a bank.
constexpr std::size_t OBJECT_RUN_LENGTH = offsetof(ObjectRecord, runLength);
constexpr std::size_t OBJECT_NUMBER = offsetof(ObjectRecord, objectNumber);
constexpr std::size_t OBJECT_CHILD = offsetof(ObjectRecord, childOffset);
constexpr std::size_t OBJECT_SIBLING = offsetof(ObjectRecord, siblingOffset);
constexpr std::size_t OBJECT_PARENT = offsetof(ObjectRecord, parent);
constexpr std::size_t OBJECT_SLOTS = offsetof(ObjectRecord, slots);
constexpr std::size_t OBJECT_HIGHEST_KIND = offsetof(ObjectRecord, highestKind);
constexpr std::size_t OBJECT_SIZE = offsetof(ObjectRecord, size);
constexpr std::size_t OBJECT_POSITION = offsetof(ObjectRecord, position);
constexpr std::size_t OBJECT_SHAPE = offsetof(ObjectRecord, shape);
constexpr std::size_t OBJECT_LAYER = offsetof(ObjectRecord, layer);
constexpr std::size_t OBJECT_OPTIONS = offsetof(ObjectRecord, options);
constexpr std::size_t OBJECT_FLAGS = offsetof(ObjectRecord, flags);
constexpr std::size_t OBJECT_TRIGGERS = offsetof(ObjectRecord, triggers);
// Bytes 60 and 61 are also read on their own: bits 16-23 and 24-31 of the
// option word.
constexpr std::size_t OBJECT_OPTION_BYTE_60 = 60;
constexpr std::size_t OBJECT_OPTION_BYTE_61 = 61;

// Option and run-state bits (word at 58).
constexpr std::uint32_t OPTION_TIMER_SUSPENDED = 0x00008000;      // timer script stopped in mid-run
constexpr std::uint32_t OPTION_TRIGGERED_SUSPENDED = 0x00010000;  // triggered script likewise
constexpr std::uint32_t OPTION_NO_INSERT_INSIDE = 0x00200000;     // nothing is placed inside it
constexpr std::uint32_t OPTION_BOUNDS_TURN = 0x00800000;          // bounding box turns with it
constexpr std::uint32_t OPTION_BOXES_FIXED = 0x01000000;          // rotation leaves collision boxes
constexpr std::uint32_t OPTION_NEVER_CULLED = 0x04000000;
constexpr std::uint32_t OPTION_SHAPE_COLOURS = 0x08000000;        // current colours from the shape
constexpr std::uint32_t OPTION_HIDDEN = 0x10000000;               // starts invisible, not drawn
constexpr std::uint32_t OPTION_ABSOLUTE = 0x20000000;             // top level, absolute position
constexpr std::uint32_t OPTION_GROUP_BOUNDS = 0x40000000;         // own boxes bound the children's
constexpr std::uint32_t OPTION_CHILDREN_UNSORTED = 0x80000000;

// Object flags (word at 62).
constexpr std::uint32_t OBJECT_FLAG_NO_HIT_BOOKKEEPING = 0x00001000;
constexpr std::uint32_t OBJECT_FLAG_TANGIBLE = 0x00004000;
constexpr std::uint32_t OBJECT_FLAG_ANGULAR_STOPPED = 0x00200000;
constexpr std::uint32_t OBJECT_FLAG_SCRIPTS_OFF = 0x00400000;   // its scripts do not run
constexpr std::uint32_t OBJECT_FLAG_DECOUPLED = 0x01000000;
constexpr std::uint32_t OBJECT_FLAG_OTHER_DETAIL = 0x02000000;  // not the chosen level of detail
constexpr std::uint32_t OBJECT_FLAG_AUTO_ANIMATION = 0x08000000;
constexpr std::uint32_t OBJECT_FLAG_STOPPED = 0x10000000;
constexpr std::uint32_t OBJECT_FLAG_DEAD = 0x20000000;          // it and its subtree take no part
constexpr std::uint32_t OBJECT_FLAG_INVISIBLE = 0x80000000;
// The bits that hold stored initial states; each one's current state is the
// next higher bit, set from it when the world is set up.
constexpr std::uint32_t OBJECT_FLAGS_INITIAL = 0x44822800;

// ---- Attribute slots -----------------------------------------------------

// Record kinds; the kind is the slot number in an object's AttributeSlots.
enum SlotKind : int {
  SLOT_OBJECT = 0,
  SLOT_COLOURS = 1,            // current colours, a byte per facet colour from 4
  SLOT_INITIAL_COLOURS = 2,
  SLOT_ROTATION = 3,           // rotation and centre
  SLOT_DETAIL = 4,             // visibility distance and detail chain
  SLOT_ANGULAR_VELOCITY = 5,
  SLOT_SCRIPT = 6,             // ByteCode from 4; on the root the world's procedures
  SLOT_ANIMATION = 7,
  SLOT_TRIGGERED_SCRIPT = 8,   // u16 mask at 4, ByteCode from 6
  SLOT_TIMER_SCRIPT = 9,       // laid out as slot 8
  SLOT_ANIMATED_COLOURS = 10,
  SLOT_SORT = 11,
  SLOT_FIRE_LIST = 12,
  SLOT_TEXT = 13,              // on the root the world's help text
  SLOT_LIGHT = 14,
  SLOT_INITIAL_SIZE = 15,
  SLOT_BENDS = 16,
  SLOT_VIEWPOINTS = 17,        // world viewpoint list, root only
  SLOT_LABEL = 18,
  SLOT_COLLISION_BOXES = 20,
  SLOT_INITIAL_POSITION = 21,
  SLOT_MOTION = 22,            // MotionRecord
  SLOT_SHADES = 23,
  SLOT_INITIAL_SHADES = 24,
  SLOT_TEXTURE = 26,
  SLOT_SORTING_BOX = 27,
  SLOT_TEXTURE_MAP = 28,
  SLOT_SOUNDS = 29,            // u16 count at 4, then that many u16 sound numbers
};

// Where an object script's ByteCode begins in its record.
constexpr std::size_t SCRIPT_CODE_OFFSET = 4;          // slot 6
constexpr std::size_t SCRIPT_MASK_OFFSET = 4;          // slots 8 and 9
constexpr std::size_t MASKED_SCRIPT_CODE_OFFSET = 6;   // slots 8 and 9

// Fields of the records set-up restores.
constexpr std::size_t LABEL_TEXT_POINTER = 14;   // u32, filled from the message number
constexpr std::size_t LABEL_MESSAGE_NUMBER = 18;  // u16, 0xFFFF none
constexpr std::size_t LIGHT_FLAGS = 12;
constexpr std::size_t MOTION_TYPE = 4;
constexpr std::size_t MOTION_HIT_OBJECT = 20;
constexpr std::size_t MOTION_HIT_CUBE = 22;
constexpr std::size_t MOTION_STATE = 24;
constexpr std::size_t MOTION_OBJECT_ON = 248;
constexpr std::size_t MOTION_GROUND_VELOCITY = 250;
