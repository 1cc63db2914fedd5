// Movement with collision: an object moves by a displacement in world axes
// and stops at the first collision box of another object in its way; the
// contact then slides it with friction, bounces it with restitution, lets it
// climb a low step, pushes what can be pushed, sets trigger bits for the
// scripts and finds what the object stands on.
//
// The model is axis-aligned: every box counts as the upright hull, in world
// co-ordinates, of the box as its object's rotations place it. The mover's
// boxes move as points (their lower corners) through the other boxes grown by
// the mover's size on their lower sides. y is up; the plane y = 0 is the
// ground.
#pragma once

#include <cstddef>
#include <cstdint>

// Collision box record (slot 20): u16 count at 4, 48-byte entries from 6:
// size, lower-corner offset, then their initial values.
constexpr std::size_t COLLISION_BOX_SIZE = 48;
constexpr std::size_t BOX_SIZE = 0;    // cxsize, cysize, czsize
constexpr std::size_t BOX_OFFSET = 12;  // cxoff, cyoff, czoff

// Trigger bits written by a contact.
constexpr std::uint16_t TRIGGER_HIT = 0x8000;
constexpr std::uint16_t TRIGGER_HARD_LANDING = 0x4000;

// The faces of an obstacle a mover meets.
enum ContactFace : int {
  FACE_LOWER_X = 0,  // moving +x
  FACE_UPPER_X = 1,
  FACE_LOWER_Y = 2,  // moving up
  FACE_UPPER_Y = 3,  // landing
  FACE_LOWER_Z = 4,
  FACE_UPPER_Z = 5,
  FACE_NONE = 255,
};

// Moves `object` (its ObjectRecord) by (dx, dy, dz) and answers the contact,
// updating its position, its motion record and the trigger bits. Called by
// the motion pass and the script keywords "moveby" and "moveto".
void MoveObjectWithCollision(std::uint8_t* object, std::int32_t dx, std::int32_t dy, std::int32_t dz);

// Turns v by the rotation of the object the motion record is coupled to,
// when that object has a rotation record.
void TurnByCoupledObject(const std::uint8_t* motion, std::int32_t v[3]);
