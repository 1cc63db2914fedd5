/*
 * Advances the objects of a tree by one frame, reading and writing their records in place.
 * ApplyMotionTree picks the starting object and a visit budget, Walk follows the links, and
 * MoveOne applies velocity, turning and animation to one object before its children are reached.
 * Dynamics come before rotation, so an object moves by the angles it had when the step began.
 * Camera stepping hangs on object 0 and works through the shared CameraRecord, which is swapped
 * for each viewpoint in the chain.
 */
#include "engine/object_motion.h"

#include <cstring>

#include "engine/camera.h"
#include "engine/collision.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/object_geometry.h"
#include "world/insert_world_bytes.h"

namespace {

constexpr int TREE_DEPTH_LIMIT = 512;
constexpr int VIEWPOINT_CHAIN_LIMIT = 51;
constexpr int FRICTION_ONE = 16384;

std::int32_t I32(const std::uint8_t* p, std::size_t at) { return ReadI32LE(p + at); }
void PutI32(std::uint8_t* p, std::size_t at, std::int64_t v) {
  WriteU32LE(p + at, static_cast<std::uint32_t>(v));
}

// A tree that loops through its child or sibling links ends once it has
// visited as many objects as the bank could hold.
struct MotionWalk {
  // Shared by reference through the whole recursion, so it bounds the total number of visits and
  // not just those of one sibling list.
  std::size_t visitsLeft;
};

void StepCamera() {
  if (WorldViewpointObject(CameraRecord.worldvp) != 0xFFFF) StepViewpointPath();
}

void StepCameras() {
  const std::int16_t head = ViewpointChainHead;
  ViewpointRecord* first = head >= 0 ? FrameCalls.viewpointRecord(static_cast<std::uint16_t>(head)) : nullptr;
  if (first == nullptr || first->nextwin < 0) {
    StepCamera();
    return;
  }
  // CameraRecord is the working copy of the current viewpoint. It is stored first because the loop
  // overwrites it, and the loop must step its latest values.
  ViewpointRecord* current = FrameCalls.viewpointRecord(FrameCalls.currentViewpoint());
  if (current != nullptr && current != &CameraRecord) std::memcpy(current, &CameraRecord, sizeof CameraRecord);
  int n = head;
  for (int step = 0; step < VIEWPOINT_CHAIN_LIMIT && n >= 0; ++step) {
    ViewpointRecord* record = FrameCalls.viewpointRecord(static_cast<std::uint16_t>(n));
    if (record == nullptr) break;
    std::memcpy(&CameraRecord, record, sizeof CameraRecord);
    StepCamera();
    std::memcpy(record, &CameraRecord, sizeof CameraRecord);
    n = record->nextwin;
  }
  // Brings the current viewpoint back into CameraRecord, including the step it took if the chain
  // reached it.
  if (current != nullptr && current != &CameraRecord) std::memcpy(&CameraRecord, current, sizeof CameraRecord);
}

// The drive, turned into world axes unless the object is decoupled.
void ApplyDynamics(std::uint8_t* o, std::uint8_t* m) {
  const std::uint32_t flags = ReadU32LE(o + OBJECT_FLAGS);
  std::uint32_t type = ReadU32LE(m + MOTION_TYPE);

  std::int32_t drive[3];
  for (int i = 0; i < 3; ++i) {
    std::int64_t limit = I32(m, MOTION_DRIVE_LIMIT + 4 * i);
    if (limit == 0) limit = DRIVE_LIMIT_NONE;
    std::int64_t d = I32(m, MOTION_DRIVE + 4 * i);
    if (d > limit) d = limit;
    if (d < -limit) d = -limit;
    drive[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(d));
    // The clamped drive is stored before the turn below, so the record stays in the coupled
    // object's frame and is not turned again next frame.
    PutI32(m, MOTION_DRIVE + 4 * i, drive[i]);
  }
  if ((flags & OBJECT_FLAG_DECOUPLED) == 0) TurnByCoupledObject(m, drive);

  std::int16_t g = ReadI16LE(m + MOTION_GROUND_VELOCITY);
  // Gravity builds up in the stored ground velocity from frame to frame. A grounded object gains
  // no more, but the value it already has still enters the y sum below.
  if ((type & MOTION_GROUNDED) == 0) {
    g = static_cast<std::int16_t>(g - ReadI16LE(m + MOTION_GRAVITY));
    WriteU16LE(m + MOTION_GROUND_VELOCITY, static_cast<std::uint16_t>(g));
  }

  std::int32_t e[3];
  for (int i = 0; i < 3; ++i) e[i] = I32(m, MOTION_EXTERNAL + 4 * i);
  // The values were copied to e first, so an impulse acts in full this frame and is gone from the
  // next. Friction is not applied to it.
  if ((type & MOTION_IMPULSE) != 0) {
    for (int i = 0; i < 3; ++i) PutI32(m, MOTION_EXTERNAL + 4 * i, 0);
  } else {
    for (int i = 0; i < 3; ++i) {
      const std::int16_t friction = ReadI16LE(m + MOTION_FRICTION + 2 * i);
      std::int64_t v = e[i];
      if (v == 0 || friction == 0) continue;
      if (v > DRIVE_LIMIT_NONE) v = DRIVE_LIMIT_NONE;
      if (v < -DRIVE_LIMIT_NONE) v = -DRIVE_LIMIT_NONE;
      // The shift rounds down, so a small negative speed can stay put: -3 with friction 1000 gives
      // -46152 >> 14 = -3, which the next step moves to -2.
      std::int64_t slowed = (v * (FRICTION_ONE - friction)) >> 14;
      // A speed too small to shrink by the factor still runs down.
      if (slowed == v) slowed += v > 0 ? -1 : 1;
      e[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(slowed));
      PutI32(m, MOTION_EXTERNAL + 4 * i, e[i]);
    }
  }

  // Sums are made unsigned so that an overflow wraps instead of being undefined.
  const std::int32_t add[3] = {e[0], static_cast<std::int32_t>(static_cast<std::uint32_t>(g) + static_cast<std::uint32_t>(e[1])), e[2]};
  std::int32_t v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(drive[i]) + static_cast<std::uint32_t>(add[i]));
    PutI32(m, MOTION_VELOCITY + 4 * i, v[i]);
  }
  // An object with initial gravity goes through the collision call even when its velocity is zero.
  if (v[0] != 0 || v[1] != 0 || v[2] != 0 || ReadI16LE(m + MOTION_INITIAL_GRAVITY) != 0) {
    MoveObjectWithCollision(o, v[0], v[1], v[2]);
  }
}

void ApplyAngularVelocity(int n) {
  const std::uint8_t* angular = ObjectRecordOfKind(n, SLOT_ANGULAR_VELOCITY, 10);
  std::uint8_t* rotation = ObjectRecordOfKind(n, SLOT_ROTATION, 10);
  if (angular == nullptr || rotation == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = 4 + 2 * i;
    // Angles are 16-bit and wrap: 65000 plus 1000 gives 464.
    WriteU16LE(rotation + at, static_cast<std::uint16_t>(ReadU16LE(rotation + at) + ReadU16LE(angular + at)));
  }
}

void AdvanceAnimations(int n) {
  std::uint8_t* record = ObjectRecordOfKind(n, SLOT_ANIMATION, 0);
  const int count = ListRecordCount(record, ANIMATION_ENTRY_SIZE);
  for (int e = 0; e < count; ++e) StepAnimationEntry(record + LIST_RECORD_ENTRIES + ANIMATION_ENTRY_SIZE * e);
}

// One object's own motion; false when it is dead (its children are passed
// over with it).
bool MoveOne(std::uint8_t* o) {
  const std::uint32_t flags = ReadU32LE(o + OBJECT_FLAGS);
  if ((flags & OBJECT_FLAG_DEAD) != 0) return false;
  const std::uint16_t n = ObjectNumberOf(o);
  if ((flags & OBJECT_FLAG_STOPPED) == 0) {
    std::uint8_t* m = MotionRecordOf(n);
    if (m != nullptr && (ReadU32LE(m + MOTION_TYPE) & MOTION_ACTIVE) != 0) ApplyDynamics(o, m);
  }
  if ((flags & OBJECT_FLAG_ANGULAR_STOPPED) == 0) ApplyAngularVelocity(n);
  if ((flags & OBJECT_FLAG_AUTO_ANIMATION) != 0) AdvanceAnimations(n);
  // Runs after object 0's own motion but before its children have moved.
  if (n == 0 && CurrentStation == LocalStation && ViewModeByte == VIEW_MODE_RUNNING) StepCameras();
  return true;
}

// Siblings are followed in a loop and only children recurse, so the depth limit bounds the program
// stack. A dead object loses its children's turn, but its siblings still get theirs.
void Walk(std::uint8_t* o, bool siblings, bool children, int depth, MotionWalk& walk) {
  for (; o != nullptr && walk.visitsLeft > 0; o = siblings ? NextSiblingOf(o) : nullptr) {
    --walk.visitsLeft;
    if (MoveOne(o) && children && depth < TREE_DEPTH_LIMIT) {
      if (std::uint8_t* child = FirstChildOf(o)) Walk(child, true, true, depth + 1, walk);
    }
  }
}

MotionWalk NewWalk() {
  const std::size_t used = WorldBankFields.used != nullptr ? *WorldBankFields.used : 0;
  // The extra one leaves a budget of one visit even when the bank size is not known.
  return {used / OBJECT_RECORD_SIZE + 1};
}

enum AnimationStep { STEP_WRAP, STEP_BOUNCE, STEP_REFLECT };

}  // namespace

std::uint8_t* MotionRecordOf(int n) { return ObjectRecordOfKind(n, SLOT_MOTION, MOTION_RECORD_SIZE); }

void ApplyMotionTree(std::uint8_t* object, int mode) {
  if (object == nullptr) return;
  MotionWalk walk = NewWalk();
  const bool children = (mode & 4) != 0;
  if ((mode & 1) != 0) {
    Walk(object, (mode & 2) != 0, children, 0, walk);
    return;
  }
  if ((mode & 2) != 0) {
    // With bit 1 clear, an existing sibling takes precedence and the children of the object itself
    // are not walked; they are reached only when it has no sibling.
    if (std::uint8_t* sibling = NextSiblingOf(object)) {
      Walk(sibling, true, children, 0, walk);
      return;
    }
  }
  if (children) Walk(FirstChildOf(object), true, true, 1, walk);
}

void UpdateObjectMotion(std::uint8_t* root) { ApplyMotionTree(root, 7); }

void StepAnimationEntry(std::uint8_t* entry) {
  const int mode = entry[ANIM_MODE];
  AnimationStep step = STEP_WRAP;
  // The mode stored once the step reports a turn or wrap: 0 stops the entry, a mode's own number
  // keeps it going, and -1 defers to the direction of the speed.
  int after = 0;
  switch (mode) {
    case 1: after = 1; break;
    case 2: step = STEP_BOUNCE; after = 2; break;
    // Modes 3, 4 and 9 clear themselves before stepping, so they advance just once.
    case 3: entry[ANIM_MODE] = 0; break;
    case 4: entry[ANIM_MODE] = 0; step = STEP_BOUNCE; break;
    case 5: break;
    case 6: step = STEP_BOUNCE; after = -1; break;
    case 7: step = STEP_BOUNCE; break;
    case 8: step = STEP_REFLECT; after = 8; break;
    case 9: entry[ANIM_MODE] = 0; step = STEP_REFLECT; break;
    case 10:
    case 11: step = STEP_REFLECT; break;
    default: return;
  }
  // Positions and speeds are 8.8 frames in signed 16-bit words.
  std::int16_t p = ReadI16LE(entry + ANIM_POSITION);
  std::int16_t s = ReadI16LE(entry + ANIM_SPEED);
  const int lo = entry[ANIM_FIRST] * 256;
  // One past the last frame, so that the last frame is shown for its full length. Frames 2 to 5
  // give 512 up to 1536.
  int hi = (entry[ANIM_LAST] + 1) * 256;
  bool set = false;
  auto add = [](std::int16_t a, int b) { return static_cast<std::int16_t>(a + b); };
  switch (step) {
    case STEP_WRAP:
      p = add(p, s);
      if (s > 0) {
        if (p >= hi) p = add(p, lo - hi);
        // Looks one step ahead, so mode 5 stops before wrapping: with hi 1536 and speed 100,
        // reaching 1500 ends it on frame 5.
        set = p + s >= hi;
      } else {
        if (p < lo) p = add(p, hi - lo);
        set = p + s < lo;
      }
      break;
    case STEP_BOUNCE:
      p = add(p, s);
      if (p >= hi || p < lo) {
        s = static_cast<std::int16_t>(-s);
        // Takes the step back: 1500 + 100 passes 1536, so the position returns to 1500 with speed
        // -100.
        p = add(p, s);
        set = true;
      }
      break;
    case STEP_REFLECT:
      // Reflection turns at the start of the last frame and keeps the overshoot: with hi 1280,
      // 1250 + 100 = 1350 becomes 1210.
      hi = entry[ANIM_LAST] * 256;
      p = add(p, s);
      if (p > hi) {
        s = static_cast<std::int16_t>(-s);
        p = static_cast<std::int16_t>(2 * hi - p);
        set = true;
      }
      if (p < lo) {
        s = static_cast<std::int16_t>(-s);
        p = static_cast<std::int16_t>(2 * lo - p);
        set = true;
      }
      break;
  }
  if (set) {
    // Mode 6 runs out and back once: it stops when the turn sends it forward.
    if (after >= 0) entry[ANIM_MODE] = static_cast<std::uint8_t>(after);
    else if (s > 0) entry[ANIM_MODE] = 0;
  }
  WriteU16LE(entry + ANIM_POSITION, static_cast<std::uint16_t>(p));
  WriteU16LE(entry + ANIM_SPEED, static_cast<std::uint16_t>(s));
}
