// Object motion and animation: once a frame, after the events and before the
// object scripts, the whole object tree is walked; each object's drive,
// external velocity and gravity move it (through MoveObjectWithCollision),
// its angular velocity turns it, its frame animations advance, and at the
// root the cameras of the viewpoint chain step along their paths.
//
// Everything lasting is in the objects' records; the field names are the
// script keywords that read and write them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/object_records.h"

// MotionRecord (slot 22) fields beyond those object_records.h names.
constexpr std::size_t MOTION_INITIAL_TYPE = 8;        // imtype
constexpr std::size_t MOTION_COUPLED = 26;            // u16 object whose rotation turns the drive
constexpr std::size_t MOTION_GRAVITY = 28;            // i16 grav
constexpr std::size_t MOTION_INITIAL_GRAVITY = 30;    // i16 igrav
constexpr std::size_t MOTION_CLIMB = 32;              // i16 climb
constexpr std::size_t MOTION_DRIVE = 36;              // 3 x i32, in the coupled object's frame
constexpr std::size_t MOTION_EXTERNAL = 60;           // 3 x i32, world axes
constexpr std::size_t MOTION_DRIVE_LIMIT = 84;        // 3 x i32, 0 = 0x3FFFFFFF
constexpr std::size_t MOTION_FRICTION = 108;          // 3 x i16, 2.14
constexpr std::size_t MOTION_RESTITUTION = 144;       // 3 x i16, 2.14
constexpr std::size_t MOTION_VELOCITY = 156;          // 3 x i32, this frame's
constexpr std::size_t MOTION_SPEED_LIMIT = 180;       // 3 x i32; y the hard-landing limit
constexpr std::size_t MOTION_RECORD_SIZE = 252;

// mtype bits.
constexpr std::uint32_t MOTION_TRIGGER_MASK = 0x0000000F;  // trigger number given to what it hits
constexpr std::uint32_t MOTION_GHOST = 0x00000010;         // moves without collision
constexpr std::uint32_t MOTION_DRIVE_ONCE = 0x00000020;
constexpr std::uint32_t MOTION_GROUNDED = 0x00000040;      // gravity does not gather
constexpr std::uint32_t MOTION_PUSHABLE = 0x00000080;
constexpr std::uint32_t MOTION_NO_PUSH = 0x00000200;       // does not push what it hits
constexpr std::uint32_t MOTION_NO_TILT = 0x00000400;
constexpr std::uint32_t MOTION_IMPULSE = 0x00001000;       // external velocity taken once
constexpr std::uint32_t MOTION_ACTIVE = 0x80000000;

constexpr std::int32_t DRIVE_LIMIT_NONE = 0x3FFFFFFF;

// Animation entry fields (14 bytes from offset 6 of the slot-7 record).
constexpr std::size_t ANIM_FIRST = 0;      // fcel, u8
constexpr std::size_t ANIM_LAST = 1;       // lcel, u8
constexpr std::size_t ANIM_POSITION = 2;   // cframe, 8.8
constexpr std::size_t ANIM_SPEED = 6;      // anivel, 8.8
constexpr std::size_t ANIM_MODE = 10;      // animode, u8

// Object n's MotionRecord when it is whole, else null.
std::uint8_t* MotionRecordOf(int n);

// Walks the object tree from `root` (service slot 18).
void UpdateObjectMotion(std::uint8_t* root);
// Mode bit 1 this object, bit 2 its siblings, bit 4 its children. Without
// bit 1 the walk starts at the sibling (bit 2) or at the first child (bit 4).
void ApplyMotionTree(std::uint8_t* object, int mode);

// One step of an animation entry by its mode.
void StepAnimationEntry(std::uint8_t* entry);
