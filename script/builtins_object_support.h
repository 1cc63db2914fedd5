// What the object built-ins share: popping object numbers, pushing truth
// values, object numbers and references to record fields, walking the tree a
// bounded number of steps, and storing through a script's writable reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_machine.h"

constexpr std::uint32_t SCRIPT_TRUE = 0xFFFFFFFFu;

// The most links any walk over the tree follows: no chain of a world is longer
// than its number of objects, so a walk that gets this far is on a damaged one.
constexpr int OBJECT_WALK_LIMIT = 32700;

// Pops an object number (request 1); out of range numbers give 0xFFFF, which
// names no object.
std::uint16_t PopObjectNumber();
// Pops an object number and gives its ObjectRecord, or null.
std::uint8_t* PopObjectHead();

void PushTruth(bool value);
void PushObjectNumber(std::uint16_t n);
// A reference of `type` to `field`, or the null reference of that type.
void PushFieldReference(std::uint16_t type, const std::uint8_t* field);

// Angle units (65536 a turn) as fixed degrees, and back.
std::uint32_t FixedDegrees(std::uint16_t units);

// For built-ins of arguments (object, n): pops n and the object and pushes a
// reference of `type` to byte `field` of entry n (from 1) of the object's
// list record of `kind` (u16 count at 4, `entrySize`-byte entries from 6);
// the null reference of `type` without the record or entry.
void PushListEntryReference(int kind, std::size_t entrySize, std::size_t field, std::uint16_t type);

// Drops `count` arguments that a built-in does not use (its object or record
// is absent); each must be a plain integer, else SCRIPT_TYPE_MISMATCH.
void DiscardIntegerArguments(int count);

// v clamped to the range of an i32.
std::int32_t Saturate(std::int64_t v);

// The object number of `o`, 0 for null.
std::uint16_t NumberOrZero(const std::uint8_t* o);

// True when `o` is movable: top-level with an absolute position, or with an
// initial-position or motion record.
bool IsMovableObject(const std::uint8_t* o);

// A writable reference popped off the stack.
struct ScriptTarget {
  std::uint16_t type;
  std::uint32_t address;
};
// Pops `count` references into targets[count - 1] .. targets[0] (so targets
// are in argument order). False, with SCRIPT_TYPE_MISMATCH set, when any of
// them is not a writable reference.
bool PopWritableTargets(ScriptTarget* targets, int count);
// Stores an integer (type 0) or fixed (type 3) value through a target as the
// target's element kind holds it; a null or unreachable target stores nothing
// (the reference check sets the status for the latter).
void StoreThroughTarget(const ScriptTarget& target, std::uint16_t valueType, std::uint32_t value);

// The centre of object n: its rotation record's centre, else half its size;
// (0, 0, 0) without the object.
void ObjectCentre(std::uint16_t n, std::int32_t centre[3]);
// The same carried to world co-ordinates; `sums` (may be null) gets the
// summed rotation angles of the object's chain.
void WorldCentre(std::uint16_t n, std::int32_t centre[3], std::uint16_t sums[3]);
// GetObjectWorldPosition with the angle sums turned the right way round.
void WorldPointAndAngles(std::int32_t p[3], std::uint16_t n, std::uint16_t sums[3]);

// True when the point (world co-ordinates) lies in the box of `object` (its
// ObjectRecord), the box taken in its own frame through every rotation and
// position of the object's parent chain; both faces count as inside.
bool PointInObjectBox(const std::int32_t point[3], const std::uint8_t* object);
