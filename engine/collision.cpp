#include "engine/collision.h"

#include <cstdlib>

#include "engine/base/fixed_math.h"
#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "include/object_records.h"
#include "world/insert_world_bytes.h"

namespace {

constexpr int TREE_DEPTH_LIMIT = 512;
constexpr std::uint16_t NO_OBJECT = 0xFFFF;
constexpr std::int64_t BOUNCE_FLOOR = 50;

using Vec = std::int64_t[3];

std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The state of one move.
struct Search {
  std::uint8_t* mover;
  std::uint16_t moverNumber;
  const std::uint8_t* boxes;  // the mover's box record, or null
  int boxCount;
  int box;  // the mover's box under test
  std::int64_t allowed[3];
  std::int64_t requestedDy;
  int face;
  std::uint16_t contact;
  int moverBox;     // + 1
  int obstacleBox;  // + 1
  std::int64_t stepHeight;
  std::int64_t m[3];  // the mover box's lower corner
  std::int64_t w[3];  // and size
  std::int64_t sweepLo[3];
  std::int64_t sweepHi[3];
  std::int64_t best[3];
  std::int64_t acc[3];
  std::uint16_t base;
  std::int64_t ground;
  std::size_t visitsLeft;
};

std::int32_t I32(const std::uint8_t* p, std::size_t at) { return ReadI32LE(p + at); }

const std::uint8_t* BoxRecordOf(int n, int* count) {
  const std::uint8_t* record = ObjectRecordOfKind(n, SLOT_COLLISION_BOXES, 0);
  *count = record != nullptr ? ListRecordCount(record, COLLISION_BOX_SIZE) : 1;
  return record;
}

bool TakesPart(const std::uint8_t* o, std::uint16_t mover) {
  const std::uint32_t flags = ReadU32LE(o + OBJECT_FLAGS);
  const bool invisible = (flags & OBJECT_FLAG_INVISIBLE) != 0;
  const bool tangible = (flags & OBJECT_FLAG_TANGIBLE) != 0;
  return invisible == tangible && (ReadU32LE(o + OBJECT_OPTIONS) & OPTION_HIDDEN) == 0 &&
         ObjectNumberOf(o) != mover;
}

bool IsGroup(const std::uint8_t* o) { return (ReadU32LE(o + OBJECT_OPTIONS) & OPTION_GROUP_BOUNDS) != 0; }

// Carries p from the space of object `frame` to world co-ordinates; true when
// a rotation was applied on the way.
bool BoxToWorld(std::int32_t p[3], const std::uint8_t* frame) {
  bool turned = false;
  const std::uint8_t* o = frame;
  for (int step = 0; o != nullptr && step < OBJECT_CHAIN_LIMIT; ++step) {
    const bool fixed = o == frame && (ReadU32LE(o + OBJECT_OPTIONS) & OPTION_BOXES_FIXED) != 0;
    if (!fixed) {
      if (const std::uint8_t* r = TurningRotationOf(ObjectNumberOf(o))) {
        std::int32_t centre[3];
        for (int i = 0; i < 3; ++i) {
          centre[i] = I32(r, ROTATION_CENTRE + 4 * i);
          p[i] = Low32(std::int64_t{p[i]} - centre[i]);
        }
        std::int16_t matrix[MATRIX_ELEMENTS];
        const std::uint16_t code = RotationMatrixB(ReadU16LE(r + ROTATION_ANGLES), ReadU16LE(r + ROTATION_ANGLES + 2),
                                                   ReadU16LE(r + ROTATION_ANGLES + 4), matrix);
        TransformPoint(p, matrix, code);
        for (int i = 0; i < 3; ++i) p[i] = Low32(std::int64_t{p[i]} + centre[i]);
        turned = true;
      }
    }
    for (int i = 0; i < 3; ++i) p[i] = Low32(std::int64_t{p[i]} + I32(o, OBJECT_POSITION + 4 * i));
    o = ParentOf(o);
  }
  return turned;
}

// Box k of object o as an upright world box [lo, hi].
void GetCollisionBox(const std::uint8_t* o, const std::uint8_t* record, int k, std::int64_t lo[3],
                     std::int64_t hi[3]) {
  std::int32_t c[3] = {0, 0, 0};
  std::int32_t s[3];
  const std::uint8_t* frame = o;
  const std::uint16_t n = ObjectNumberOf(o);
  if (record != nullptr) {
    const std::uint8_t* entry = record + LIST_RECORD_ENTRIES + COLLISION_BOX_SIZE * k;
    for (int i = 0; i < 3; ++i) {
      s[i] = I32(entry, BOX_SIZE + 4 * i);
      c[i] = I32(entry, BOX_OFFSET + 4 * i);
    }
    // A box of an object that does not turn itself may follow the object
    // that steers it.
    const std::uint8_t* m = MotionRecordOf(n);
    if ((ReadU32LE(o + OBJECT_OPTIONS) & OPTION_BOXES_FIXED) == 0 &&
        ObjectRecordOfKind(n, SLOT_ROTATION, ROTATION_RECORD_SIZE) == nullptr && m != nullptr) {
      const std::uint16_t coupled = ReadU16LE(m + MOTION_COUPLED);
      const std::uint8_t* f = ObjectHead(coupled);
      if (f != nullptr && ObjectRecordOfKind(coupled, SLOT_ROTATION, ROTATION_RECORD_SIZE) != nullptr) {
        frame = f;
        for (int i = 0; i < 3; ++i) c[i] = Low32(std::int64_t{c[i]} - I32(f, OBJECT_POSITION + 4 * i));
      }
    }
  } else {
    for (int i = 0; i < 3; ++i) s[i] = I32(o, OBJECT_SIZE + 4 * i);
  }
  std::int32_t corner[3] = {c[0], c[1], c[2]};
  if (!BoxToWorld(corner, frame)) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = corner[i];
      hi[i] = std::int64_t{corner[i]} + s[i];
    }
    return;
  }
  // Turned: the hull of the eight corners, found from the origin and the
  // three edges.
  std::int64_t edge[3][3];
  for (int e = 0; e < 3; ++e) {
    std::int32_t q[3] = {c[0], c[1], c[2]};
    q[e] = Low32(std::int64_t{q[e]} + s[e]);
    BoxToWorld(q, frame);
    for (int i = 0; i < 3; ++i) edge[e][i] = std::int64_t{q[i]} - corner[i];
  }
  for (int i = 0; i < 3; ++i) lo[i] = hi[i] = corner[i];
  for (int bits = 1; bits < 8; ++bits) {
    for (int i = 0; i < 3; ++i) {
      std::int64_t v = corner[i];
      for (int e = 0; e < 3; ++e) {
        if ((bits & (1 << e)) != 0) v += edge[e][i];
      }
      if (v < lo[i]) lo[i] = v;
      if (v > hi[i]) hi[i] = v;
    }
  }
}

void MoverBox(Search& s, int k) {
  std::int64_t lo[3];
  std::int64_t hi[3];
  GetCollisionBox(s.mover, s.boxes, k, lo, hi);
  for (int i = 0; i < 3; ++i) {
    s.m[i] = lo[i];
    s.w[i] = hi[i] - lo[i];
  }
}

void ObstacleBox(const Search& s, const std::uint8_t* o, const std::uint8_t* record, int k, std::int64_t lo[3],
                 std::int64_t hi[3]) {
  GetCollisionBox(o, record, k, lo, hi);
  for (int i = 0; i < 3; ++i) lo[i] -= s.w[i];
}

void RecordContact(Search& s, std::uint16_t obstacle, int obstacleBox, const std::int64_t p[3], int face,
                   std::int64_t upperY) {
  std::int64_t candidate[3];
  bool closer = false;
  for (int i = 0; i < 3; ++i) {
    candidate[i] = p[i] - s.m[i];
    if (std::llabs(candidate[i]) < s.best[i]) closer = true;
  }
  if (!closer) return;
  for (int i = 0; i < 3; ++i) {
    s.best[i] = std::llabs(candidate[i]);
    s.allowed[i] = candidate[i];
  }
  s.face = face;
  s.obstacleBox = obstacleBox + 1;
  s.moverBox = s.box + 1;
  s.contact = obstacle;
  s.stepHeight = upperY - s.m[1];
}

// Where the mover's line of motion crosses plane `plane` of axis `a`: the
// co-ordinate on axis `b`. Truncated towards zero, as a division in floating
// point would be.
std::int64_t AtPlane(const Search& s, int a, int b, std::int64_t plane) {
  if (s.allowed[b] == 0) return s.sweepLo[b];
  const double t = static_cast<double>(plane - s.m[a]) * static_cast<double>(s.allowed[b]) /
                   static_cast<double>(s.allowed[a]);
  return s.m[b] + static_cast<std::int64_t>(t);
}

// Tests the face of axis `a` (the other two axes b, c); true when the
// crossing lies on the box.
bool TestFace(Search& s, int a, int b, int c, const std::int64_t lo[3], const std::int64_t hi[3],
              std::uint16_t obstacle, int k) {
  if (s.allowed[a] == 0) return false;
  const bool down = s.allowed[a] < 0;
  const std::int64_t plane = down ? hi[a] : lo[a];
  if (plane < s.sweepLo[a] || plane > s.sweepHi[a]) return false;
  std::int64_t p[3];
  p[a] = plane;
  p[b] = AtPlane(s, a, b, plane);
  p[c] = AtPlane(s, a, c, plane);
  if (p[b] < lo[b] || p[b] > hi[b] || p[c] < lo[c] || p[c] > hi[c]) return false;
  RecordContact(s, obstacle, k, p, 2 * a + (down ? 1 : 0), hi[1]);
  return true;
}

// Walks a sibling list of obstacles: for each object that takes part, its
// position is added to the accumulated position while `boxes` tests its
// boxes; when that asks to look inside, its children are walked the same way.
template <typename BoxTest>
void WalkObstacles(Search& s, std::uint8_t* first, int depth, BoxTest boxes) {
  for (std::uint8_t* o = first; o != nullptr && s.visitsLeft > 0; o = NextSiblingOf(o)) {
    --s.visitsLeft;
    if (!TakesPart(o, s.moverNumber)) continue;
    for (int i = 0; i < 3; ++i) s.acc[i] += I32(o, OBJECT_POSITION + 4 * i);
    const std::uint16_t n = ObjectNumberOf(o);
    int count = 0;
    const std::uint8_t* record = BoxRecordOf(n, &count);
    if (boxes(o, n, record, count) && depth < TREE_DEPTH_LIMIT) {
      WalkObstacles(s, FirstChildOf(o), depth + 1, boxes);
    }
    for (int i = 0; i < 3; ++i) s.acc[i] -= I32(o, OBJECT_POSITION + 4 * i);
  }
}

void CollideTree(Search& s, std::uint8_t* first, int depth) {
  WalkObstacles(s, first, depth, [&s](const std::uint8_t* o, std::uint16_t n, const std::uint8_t* record, int count) {
    for (int k = 0; k < count; ++k) {
      std::int64_t lo[3];
      std::int64_t hi[3];
      ObstacleBox(s, o, record, k, lo, hi);
      bool overlap = true;
      for (int i = 0; i < 3; ++i) overlap = overlap && s.sweepHi[i] > lo[i] && s.sweepLo[i] < hi[i];
      if (!overlap) continue;
      // A group's box only says that the mover may reach its children.
      if (IsGroup(o)) return true;
      if (!TestFace(s, 0, 2, 1, lo, hi, n, k) && !TestFace(s, 2, 0, 1, lo, hi, n, k)) {
        TestFace(s, 1, 0, 2, lo, hi, n, k);
      }
    }
    return false;
  });
}

void GroundProbe(Search& s, std::uint8_t* first, int depth) {
  WalkObstacles(s, first, depth, [&s](const std::uint8_t* o, std::uint16_t n, const std::uint8_t* record, int count) {
    bool lookInside = false;
    for (int k = 0; k < count; ++k) {
      std::int64_t lo[3];
      std::int64_t hi[3];
      ObstacleBox(s, o, record, k, lo, hi);
      if (s.m[0] < lo[0] || s.m[0] > hi[0] || s.m[2] < lo[2] || s.m[2] > hi[2]) continue;
      const std::int64_t d = s.m[1] - hi[1];
      if (d < 0) {
        if (IsGroup(o) && s.acc[1] <= s.m[1]) lookInside = true;
      } else if (d <= s.ground) {
        if (IsGroup(o)) {
          lookInside = true;
        } else {
          s.ground = d;
          s.base = n;
        }
      }
    }
    return lookInside;
  });
}

std::size_t VisitBudget() {
  const std::size_t used = WorldBankFields.used != nullptr ? *WorldBankFields.used : 0;
  return used / OBJECT_RECORD_SIZE + 1;
}

// Both object trees: the objects after the root at the top level, then the
// root's children.
template <typename Walk>
void OverBothTrees(Search& s, Walk walk) {
  std::uint8_t* root = ObjectHead(0);
  if (root == nullptr) return;
  s.visitsLeft = VisitBudget();
  for (int i = 0; i < 3; ++i) s.acc[i] = 0;
  walk(s, NextSiblingOf(root), 0);
  walk(s, FirstChildOf(root), 0);
}

void SweepMove(Search& s, std::int32_t dx, std::int32_t dy, std::int32_t dz) {
  const std::int64_t d[3] = {dx, dy, dz};
  for (int i = 0; i < 3; ++i) s.allowed[i] = d[i];
  s.requestedDy = dy;
  s.face = FACE_NONE;
  s.stepHeight = 0;
  s.contact = NO_OBJECT;
  for (s.box = 0; s.box < s.boxCount; ++s.box) {
    MoverBox(s, s.box);
    for (int i = 0; i < 3; ++i) {
      s.sweepLo[i] = s.m[i] + (d[i] < 0 ? d[i] : 0);
      s.sweepHi[i] = s.m[i] + (d[i] > 0 ? d[i] : 0);
    }
    if (s.allowed[0] != 0 || s.allowed[1] != 0 || s.allowed[2] != 0) {
      for (int i = 0; i < 3; ++i) s.best[i] = std::llabs(s.allowed[i]);
      OverBothTrees(s, CollideTree);
    }
    if (s.m[1] >= 0 && s.m[1] + s.allowed[1] < 0) {
      s.contact = 0;
      s.moverBox = s.box + 1;
      s.obstacleBox = 0;
      s.allowed[1] = -s.m[1];
      s.face = FACE_UPPER_Y;
      if (s.allowed[1] == 0) s.allowed[0] = s.allowed[2] = 0;
    }
  }
}

std::int32_t Scaled(std::int64_t v, std::int16_t friction) {
  return Low32((v * (16384 - friction)) >> 14);
}

bool PushesInto(int face, const std::int32_t drive[3]) {
  switch (face) {
    case FACE_LOWER_X: return drive[0] >= 0;
    case FACE_UPPER_X: return drive[0] <= 0;
    case FACE_LOWER_Y: return drive[1] >= 0;
    case FACE_UPPER_Y: return drive[1] <= 0;
    case FACE_LOWER_Z: return drive[2] >= 0;
    case FACE_UPPER_Z: return drive[2] <= 0;
    default: return false;
  }
}

void SetTriggers(std::uint8_t* o, std::uint16_t bits) {
  WriteU16LE(o + OBJECT_TRIGGERS, static_cast<std::uint16_t>(ReadU16LE(o + OBJECT_TRIGGERS) | bits));
}

std::uint16_t TriggerBit(std::uint32_t type) {
  const std::uint32_t number = type & MOTION_TRIGGER_MASK;
  return number != 0 ? static_cast<std::uint16_t>(1u << number) : 0;
}

// Lands or stays down: grounded again when the initial type says so.
void SettleOnGround(std::uint8_t* m) {
  if ((ReadU32LE(m + MOTION_INITIAL_TYPE) & MOTION_GROUNDED) != 0) {
    WriteU16LE(m + MOTION_GRAVITY, ReadU16LE(m + MOTION_INITIAL_GRAVITY));
    WriteU32LE(m + MOTION_TYPE, ReadU32LE(m + MOTION_TYPE) | MOTION_GROUNDED);
  } else {
    WriteU16LE(m + MOTION_GRAVITY, 0);
  }
}

bool ClimbsStep(const Search& s, const std::uint8_t* m) {
  return s.face != FACE_LOWER_Y && s.face != FACE_UPPER_Y && ReadI16LE(m + MOTION_GRAVITY) == 0 &&
         ReadI16LE(m + MOTION_CLIMB) >= s.stepHeight - s.requestedDy;
}

}  // namespace

void TurnByCoupledObject(const std::uint8_t* motion, std::int32_t v[3]) {
  const std::uint8_t* r = ObjectRecordOfKind(ReadU16LE(motion + MOTION_COUPLED), SLOT_ROTATION, ROTATION_RECORD_SIZE);
  if (r == nullptr) return;
  std::int16_t matrix[MATRIX_ELEMENTS];
  const std::uint16_t code = RotationMatrixB(ReadU16LE(r + ROTATION_ANGLES), ReadU16LE(r + ROTATION_ANGLES + 2),
                                             ReadU16LE(r + ROTATION_ANGLES + 4), matrix);
  TransformPoint(v, matrix, code);
}

namespace {

void AddToPosition(std::uint8_t* o, const std::int32_t d[3]) {
  for (int i = 0; i < 3; ++i) {
    WriteU32LE(o + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(I32(o, OBJECT_POSITION + 4 * i)) +
                                                static_cast<std::uint32_t>(d[i]));
  }
}

// The rotation of the mover's first visible child, which leans with the
// mover as it falls and straightens when it lands; null when the mover
// does not tilt.
std::uint8_t* TiltOf(const std::uint8_t* o, std::uint32_t type) {
  if ((type & (MOTION_DRIVE_ONCE | MOTION_NO_TILT)) != 0) return nullptr;
  const std::uint8_t* child = FirstChildOf(o);
  for (std::size_t guard = VisitBudget(); child != nullptr && guard > 0; --guard) {
    if ((ReadU32LE(child + OBJECT_FLAGS) & OBJECT_FLAG_INVISIBLE) == 0) {
      return ObjectRecordOfKind(ObjectNumberOf(child), SLOT_ROTATION, ROTATION_RECORD_SIZE);
    }
    child = NextSiblingOf(child);
  }
  return nullptr;
}

// Sweeps the move; when it is stopped dead against a face the mover is
// driven into, sweeps once more sliding along the face. `move` is left as
// the move last swept.
void SweepWithSlide(Search& s, std::uint8_t* m, const std::int32_t keptDrive[3], std::int32_t move[3]) {
  for (int pass = 0; pass < 2; ++pass) {
    SweepMove(s, move[0], move[1], move[2]);
    if (s.face == FACE_NONE || s.allowed[0] != 0 || s.allowed[1] != 0 || s.allowed[2] != 0 || pass == 1) break;
    if (ClimbsStep(s, m)) break;
    WriteU16LE(m + MOTION_GROUND_VELOCITY, 0);
    std::int32_t drive[3] = {keptDrive[0], keptDrive[1], keptDrive[2]};
    TurnByCoupledObject(m, drive);
    if ((drive[0] == 0 && drive[1] == 0 && drive[2] == 0) || !PushesInto(s.face, drive)) break;
    // Slide along the face: the axis into it stops, the others feel friction.
    const int axis = s.face / 2;
    std::int32_t v[3] = {move[0], move[1], move[2]};
    if (v[(axis + 1) % 3] == 0 && v[(axis + 2) % 3] == 0) break;
    WriteU32LE(m + MOTION_EXTERNAL + 4 * axis, 0);
    v[axis] = 0;
    for (int i = 0; i < 3; ++i) {
      if (i != axis) v[i] = Scaled(v[i], ReadI16LE(m + MOTION_FRICTION + 2 * i));
    }
    if (s.face == FACE_UPPER_Y) SettleOnGround(m);
    for (int i = 0; i < 3; ++i) move[i] = v[i];
  }
}

// Both sides of a contact learn whom they hit and with which box, so that
// their scripts can answer it; each is triggered by the other's type.
void RecordHit(const Search& s, std::uint8_t* o, std::uint8_t* m, std::uint32_t type, std::uint32_t flags) {
  SetTriggers(o, TRIGGER_HIT);
  if ((flags & OBJECT_FLAG_NO_HIT_BOOKKEEPING) != 0) return;
  std::uint8_t* other = ObjectHead(s.contact);
  std::uint8_t* otherMotion = MotionRecordOf(s.contact);
  WriteU16LE(m + MOTION_HIT_OBJECT, s.contact);
  WriteU16LE(m + MOTION_HIT_CUBE, static_cast<std::uint16_t>(s.moverBox));
  if (other != nullptr) SetTriggers(other, static_cast<std::uint16_t>(TRIGGER_HIT | TriggerBit(type)));
  if (otherMotion != nullptr) {
    WriteU16LE(otherMotion + MOTION_HIT_OBJECT, s.moverNumber);
    WriteU16LE(otherMotion + MOTION_HIT_CUBE, static_cast<std::uint16_t>(s.obstacleBox));
    SetTriggers(o, TriggerBit(ReadU32LE(otherMotion + MOTION_TYPE)));
  }
}

// A pushable obstacle takes the move as its own push, unless the mover
// never pushes; true when it did.
bool PushObstacle(const Search& s, std::uint32_t type, const std::int32_t move[3]) {
  std::uint8_t* otherMotion = MotionRecordOf(s.contact);
  if (otherMotion == nullptr || (ReadU32LE(otherMotion + MOTION_TYPE) & MOTION_PUSHABLE) == 0 ||
      (type & MOTION_NO_PUSH) != 0) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    const std::int32_t e = I32(otherMotion, MOTION_EXTERNAL + 4 * i);
    if (std::llabs(e) < std::llabs(move[i])) WriteU32LE(otherMotion + MOTION_EXTERNAL + 4 * i, static_cast<std::uint32_t>(move[i]));
  }
  WriteU16LE(otherMotion + MOTION_GROUND_VELOCITY, 0);
  return true;
}

// The mover bounces off the face by its restitution and loses its own
// speed; landing on an upper face puts it on the obstacle, and a bounce too
// small to see settles it there.
void Rebound(Search& s, std::uint8_t* o, std::uint8_t* m, std::uint32_t type) {
  type &= ~MOTION_GROUNDED;
  WriteU32LE(m + MOTION_TYPE, type);
  std::int64_t e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = (std::int64_t{I32(m, MOTION_VELOCITY + 4 * i)} * ReadI16LE(m + MOTION_RESTITUTION + 2 * i) + 8192) >> 14;
  }
  const int axis = s.face / 2;
  e[axis] = -e[axis];
  if (s.face == FACE_UPPER_Y) {
    s.base = s.contact;
    s.ground = 0;
    if (e[1] < BOUNCE_FLOOR) {
      SettleOnGround(m);
      e[1] = 0;
    }
    if (std::int64_t{I32(m, MOTION_VELOCITY + 4)} + I32(m, MOTION_SPEED_LIMIT + 4) < 0) {
      SetTriggers(o, TRIGGER_HARD_LANDING);
    }
  }
  for (int i = 0; i < 3; ++i) {
    WriteU32LE(m + MOTION_EXTERNAL + 4 * i, static_cast<std::uint32_t>(e[i]));
    WriteU32LE(m + MOTION_VELOCITY + 4 * i, 0);
    WriteU32LE(m + MOTION_DRIVE + 4 * i, 0);
  }
}

// Answers a contact: the hit recorded, then the obstacle pushed, the step
// climbed or the mover bounced. True when that found what the mover
// stands on.
bool AnswerContact(Search& s, std::uint8_t* o, std::uint8_t* m, std::uint32_t flags, const std::int32_t move[3]) {
  const std::uint32_t type = ReadU32LE(m + MOTION_TYPE);
  bool groundKnown = false;
  RecordHit(s, o, m, type, flags);
  if (!PushObstacle(s, type, move)) {
    if (ClimbsStep(s, m)) {
      s.base = s.contact;
      s.allowed[1] = s.stepHeight;
      s.ground = 0;
      groundKnown = true;
    } else {
      Rebound(s, o, m, type);
      groundKnown = s.face == FACE_UPPER_Y;
    }
  }
  WriteU16LE(m + MOTION_GROUND_VELOCITY, 0);
  return groundKnown;
}

// Looks for what lies under the mover's boxes where the move ends; with
// nothing right under it the mover stands on nothing and falls.
void ProbeGround(Search& s, std::uint8_t* m) {
  for (int k = 0; k < s.boxCount; ++k) {
    MoverBox(s, k);
    for (int i = 0; i < 3; ++i) s.m[i] += s.allowed[i];
    s.ground = s.m[1];
    OverBothTrees(s, GroundProbe);
    if (s.ground == 0) break;
  }
  if (s.ground != 0) {
    WriteU16LE(m + MOTION_OBJECT_ON, 0);
    if (ReadI16LE(m + MOTION_GRAVITY) == 0) {
      WriteU16LE(m + MOTION_GROUND_VELOCITY, 0);
      WriteU16LE(m + MOTION_GRAVITY, ReadU16LE(m + MOTION_INITIAL_GRAVITY));
    }
  }
}

// A mover that falls while driven sideways leans a step towards its drive.
void TiltWhileFalling(const std::uint8_t* o, const std::uint8_t* m, std::uint8_t* tilt) {
  const std::uint32_t type = ReadU32LE(m + MOTION_TYPE);
  const std::int32_t zdrive = I32(m, MOTION_DRIVE + 8);
  if ((type & MOTION_DRIVE_ONCE) == 0 && tilt != nullptr && ReadI16LE(m + MOTION_GRAVITY) != 0 &&
      ((type & MOTION_GROUNDED) == 0 || (ReadU32LE(o + OBJECT_FLAGS) & OBJECT_FLAG_STOPPED) != 0) && zdrive != 0) {
    const std::uint16_t xrot = ReadU16LE(tilt + ROTATION_ANGLES);
    WriteU16LE(tilt + ROTATION_ANGLES, static_cast<std::uint16_t>(zdrive < 0 ? xrot + 64 : xrot - 64));
  }
}

}  // namespace

void MoveObjectWithCollision(std::uint8_t* o, std::int32_t dx, std::int32_t dy, std::int32_t dz) {
  if (o == nullptr) return;
  const std::uint16_t n = ObjectNumberOf(o);
  std::uint8_t* m = MotionRecordOf(n);
  const std::int32_t d[3] = {dx, dy, dz};
  if (m == nullptr) {
    // Without a motion record there is nothing to answer a contact with.
    AddToPosition(o, d);
    return;
  }
  const std::uint32_t type = ReadU32LE(m + MOTION_TYPE);
  std::int32_t keptDrive[3];
  for (int i = 0; i < 3; ++i) keptDrive[i] = I32(m, MOTION_DRIVE + 4 * i);
  if ((type & MOTION_DRIVE_ONCE) != 0) {
    for (int i = 0; i < 3; ++i) WriteU32LE(m + MOTION_DRIVE + 4 * i, 0);
  }
  if ((type & MOTION_GHOST) != 0) {
    AddToPosition(o, d);
    return;
  }
  std::uint8_t* tilt = TiltOf(o, type);

  Search s{};
  s.mover = o;
  s.moverNumber = n;
  s.boxes = BoxRecordOf(n, &s.boxCount);
  std::int32_t move[3] = {dx, dy, dz};
  SweepWithSlide(s, m, keptDrive, move);

  s.base = NO_OBJECT;
  const std::uint32_t flags = ReadU32LE(o + OBJECT_FLAGS);
  bool groundKnown = s.face != FACE_NONE && AnswerContact(s, o, m, flags, move);
  if (s.base == NO_OBJECT && (flags & OBJECT_FLAG_NO_HIT_BOOKKEEPING) == 0) {
    groundKnown = true;
    ProbeGround(s, m);
  }
  // Standing on something: the object it is on is noted and the tilt
  // straightens.
  if (groundKnown && s.ground == 0) {
    WriteU16LE(m + MOTION_OBJECT_ON, s.base);
    if (tilt != nullptr) {
      WriteU16LE(tilt + ROTATION_ANGLES, 0);
      WriteU16LE(tilt + ROTATION_ANGLES + 4, 0);
    }
  }

  const std::int32_t allowed[3] = {Low32(s.allowed[0]), Low32(s.allowed[1]), Low32(s.allowed[2])};
  AddToPosition(o, allowed);
  TiltWhileFalling(o, m, tilt);
}
