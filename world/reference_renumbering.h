// Rewriting the numbers an object subtree refers to when its objects are
// copied, exported or imported: object numbers, shapes, procedures, colours,
// sprites, sounds and dialogue names in scripts.
#pragma once

#include <cstdint>

#include "world/instantiate.h"
#include "world/part_format.h"

enum RenumberMode : int {
  RENUMBER_OBJECTS = 0,     // u16 pairs {old, new}
  RENUMBER_SHAPES = 1,      // u16 pairs
  RENUMBER_PROCEDURES = 2,  // u16 list: a procedure's new number is its index
  RENUMBER_COLOURS = 3,     // 256 bytes: new colour by old colour
  RENUMBER_SPRITES = 4,     // u16 pairs
  RENUMBER_SOUNDS = 5,      // u16 pairs
  RENUMBER_STRINGS = 6,     // text pointer pairs {old, new}
  RENUMBER_SHAPE_SPRITES = 7,
};

// Report kinds of an object reference that names no exported object.
enum MissingReferenceKind : int {
  MISSING_IN_SCRIPT = 0,
  MISSING_IN_SORT_LIST = 1,
  MISSING_IN_MOTION = 2,
  MISSING_IN_DETAIL = 3,
};

// On while the export renumbers the objects of the file it writes.
extern std::uint8_t ReferenceReportsOn;

// Rewrites the references of `run` (an ObjectRecord) and its whole subtree
// (deeper levels, its own recursion, also walk the siblings) through
// `table` of `count` entries (u16 entries, pointer entries or 256 colour
// bytes, as the mode says). A pair table is searched from its first pair; a
// reference found nowhere stays. The walk stays inside `area` (the part or
// buffer that holds the runs). Sets the world bit of the modified-bits word.
void RenumberReferencesWithin(RecordBytes area, std::uint8_t* run, int level, const void* table,
                              std::uint32_t count, int mode);
// The same for runs of the world part (a null run only sets the world bit).
void RenumberReferences(std::uint8_t* run, int level, const void* table, std::uint32_t count, int mode);

// The texture-image maps (kind 10) of a shape part's record list: entries 1
// to count - 1 renumbered through the sprite pairs; only mode 7 does anything.
// `end` bounds the walk.
void RenumberShapeSprites(std::uint8_t* shapeRecords, const std::uint8_t* end, const std::uint16_t* table,
                          std::uint32_t count, int mode);

// The literal sprite numbers of a resource part's records (slot 9 holding a
// literal integer) from `record` up to the end word of its dialogue,
// renumbered through the sprite pairs; only RENUMBER_SPRITES does anything.
// The next dialogue (just behind that end word), or null at the part's final
// end word, at `end`, or at a record that does not fit.
std::uint8_t* RenumberResourceSprites(std::uint8_t* record, const std::uint8_t* end, const std::uint16_t* table,
                                      std::uint32_t count, int mode);

// A missing object reference met while exporting: shown once per object,
// value and kind with system message 2605; a cancel answer turns reports off.
// Kind -1 clears the table.
void ReportMissingReference(std::uint16_t object, std::uint16_t value, int kind);
