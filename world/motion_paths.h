// Per-frame position tables of the world's viewpoint paths.
//
// The root's kind-17 record lists the world viewpoints; an entry may carry a
// closed path given by position keys. BuildMotionPaths turns every path into
// one position per frame, so stepping along a path while the world runs is a
// table lookup.
#pragma once

#include <cstdint>

constexpr int WORLD_VIEWPOINT_LIMIT = 100;
constexpr int POSITION_KEY_SIZE = 16;   // u16 frame, u8, u8 mode, i32 x, y, z
constexpr int PATH_FRAME_SIZE = 12;     // i32 x, y, z
constexpr int VIEWPOINT_ENTRY_KEYS = 26;  // offset of the first key in an entry

enum PositionKeyMode : std::uint8_t {
  KEY_HOLD = 0,
  KEY_LINEAR = 1,
  KEY_SPLINE = 2,
};

// One block from AllocateMemory holding, entry after entry, N frame records of
// every entry that rides an object; null when none was built.
extern std::uint8_t* MotionPathTable;
extern std::uint32_t MotionPathTableCapacity;

// Entry i: the address of list entry i of the kind-17 record. Path i: the
// address of entry i's first frame record (all 0 when the table could not be
// allocated; an entry without keys points where the next path starts and must
// not be read).
extern std::uint32_t ViewpointEntryTable[WORLD_VIEWPOINT_LIMIT];
extern std::uint32_t ViewpointPathTable[WORLD_VIEWPOINT_LIMIT];

// The shell's viewpoint buttons: entry i of 100 is entry i's object word (a
// signed value of 0 or more offers viewpoint i), -1 for the entries beyond the
// list. Null: nobody listens.
extern void (*SetViewpointAvailability)(const std::int16_t* entries);

// Builds the tables from the root's kind-17 record. The record is read only
// within its own length; an entry that does not fit ends the list, and a path
// whose keys do not fit its entry, or whose frame count is 0, is not built.
void BuildMotionPaths(const std::uint8_t* record);

// Frees the table and clears both 100-entry tables.
void FreeMotionPaths();

// The world bank moved by `delta` from [oldStart, oldStart + oldCapacity):
// the entry table follows it.
void FollowWorldBankMove(std::intptr_t delta, const std::uint8_t* oldStart,
                         std::uint32_t oldCapacity);

// The Catmull-Rom segment from p1 to p2: a = (3(p1 - p2) - p0 + p3) / 2,
// b = ((2 p2 + p0) x 2 - 5 p1 - p3) / 2, c = (p2 - p0) / 2, d = p1, worked out
// in double precision and stored as floats.
void SplineCoefficients(float p0, float p1, float p2, float p3, float out[4]);
// ((a t + b) t + c) t + d.
double EvaluateSpline(double t, const float coefficients[4]);
