/*
 * Puts the camera on world viewpoints and moves it along their keyed paths. GoToViewpoint looks up
 * an entry, records the choice for the current station and, if that is the local station, fills
 * CameraRecord and works out the eye. StepViewpointPath advances the frame counter kept inside the
 * entry, then sets position before orientation, because look-at angles are measured from the new
 * offsets. Offsets in CameraRecord are normally relative to the viewpoint's object, and
 * PlaceCameraEye turns them into world coordinates.
 */
#include "engine/camera.h"

#include <cstring>

#include "engine/driver_open.h"
#include "engine/base/fixed_math.h"
#include "engine/frame_cycle.h"
#include "engine/input_poll.h"
#include "engine/object_geometry.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "include/little_endian.h"
#include "platform/address_space.h"
#include "world/insert_world_bytes.h"
#include "world/motion_paths.h"
#include "world/object_index.h"
#include "world/world_layout.h"

// The number last given to a placement. While it is NO_WORLD_VIEWPOINT, GoToViewpoint may fall
// back to the default view.
std::uint8_t LocalWorldViewpoint = NO_WORLD_VIEWPOINT;
// Non-zero marks an orthographic view: roll is then held at zero, and GoToViewpoint copies the
// offsets to the eye as world coordinates.
std::int16_t OrthoDepth;
std::uint16_t OrthoShift;
std::uint16_t PresetView;
CameraHome HomePosition;
std::uint8_t DefaultViewpointEntry[WVP_KEYS];

namespace {

constexpr std::int16_t kZoomLowest = 224;
constexpr std::int16_t kZoomHighest = 18724;
constexpr int kDefaultInputSettings = 35;
constexpr std::uint16_t kNoObject = 0xFFFF;

bool Local() { return CurrentStation == LocalStation; }

// A zoom outside the limits becomes the normal zoom, not the nearer limit; the limits themselves
// pass.
std::int16_t SaneZoom(std::int16_t zoom) {
  return zoom < kZoomLowest || zoom > kZoomHighest ? ZOOM_NORMAL : zoom;
}

const std::uint8_t* PositionKey(const std::uint8_t* entry, int k) {
  return entry + WVP_KEYS + k * WVP_POSITION_KEY_SIZE;
}
// Orientation keys follow directly after the position keys, so the caller must pass the capped
// count from PositionKeyCount; another count would read from the wrong bytes. In both kinds of key
// the first word is the frame.
const std::uint8_t* OrientationKey(const std::uint8_t* entry, int positionKeys, int k) {
  return entry + WVP_KEYS + positionKeys * WVP_POSITION_KEY_SIZE + k * WVP_ORIENTATION_KEY_SIZE;
}

// p + (q - p) t / span with the product in 32 bits, as stored paths expect.
std::int32_t Between(std::int32_t p, std::int32_t q, std::int32_t t, std::int32_t span) {
  // The zero span must be caught before the division. Unsigned steps let large values wrap instead
  // of overflowing, while the division is signed and drops the fraction: from 100 to 200 at t 3 of
  // 12 gives 100 + 300 / 12 = 125.
  if (span == 0) return p;
  const auto difference = static_cast<std::uint32_t>(q) - static_cast<std::uint32_t>(p);
  const auto product = static_cast<std::int32_t>(difference * static_cast<std::uint32_t>(t));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p) + static_cast<std::uint32_t>(product / span));
}

// The short way round from a to b.
std::uint16_t TurnBetween(std::uint16_t a, std::uint16_t b, std::int32_t t, std::int32_t span) {
  if (span == 0) return a;
  // Reading the difference as a signed 16-bit number picks the direction: from 65000 to 1000 it is
  // 1536 forward, so halfway is 65768, which wraps to 232. An exact half turn reads as -32768 and
  // goes backwards.
  const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>(b - a));
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(d) * static_cast<std::uint32_t>(t));
  return static_cast<std::uint16_t>(a + product / span);
}

// The keys around frame f of a loop of `frames`: p the last at or before f,
// q the first at or after it, wrapping round the loop when either is missing.
struct Bracket {
  int p, q;
  std::int32_t span, t;
};
Bracket FindBracket(const std::uint8_t* first, int stride, int count, int f, int frames) {
  auto frame = [&](int k) { return static_cast<std::int32_t>(ReadU16LE(first + k * stride)); };
  // The keys may be in any order, so the whole list is scanned. Among equal frames p takes the
  // last and q the first, and a key exactly on f gives a span of 0. The count must be at least 1,
  // because the wrapped cases below need a real key at one end.
  int p = -1, q = -1, earliest = 0, latest = 0;
  for (int k = 0; k < count; ++k) {
    const std::int32_t fr = frame(k);
    if (fr <= f && (p < 0 || fr >= frame(p))) p = k;
    if (fr >= f && (q < 0 || fr < frame(q))) q = k;
    if (fr < frame(earliest)) earliest = k;
    if (fr >= frame(latest)) latest = k;
  }
  Bracket b{p, q, 0, 0};
  if (q < 0) {
    // Past the last key the span runs over the loop's end: with 100 frames and keys at 10 and 80,
    // frame 90 gives span 100 - 80 + 10 = 30 and t 10.
    b.q = earliest;
    b.span = frames - frame(p) + frame(b.q);
    b.t = f - frame(p);
  } else if (p < 0) {
    // Before the first key the same gap is entered from the other side: in that loop frame 4 gives
    // span 30 and t 4 - 80 + 100 = 24.
    b.p = latest;
    b.span = frames - frame(b.p) + frame(q);
    b.t = f - frame(b.p) + frames;
  } else {
    b.span = frame(q) - frame(p);
    b.t = f - frame(p);
  }
  // Keys beyond the loop's end make no span to move along.
  if (b.span <= 0) b.span = 0;
  return b;
}

// Frame position `frame` of world viewpoint n's built path, where there is one.
bool FramePosition(int n, std::uint16_t length, int frame, std::int32_t out[3]) {
  if (n < 0 || n >= WORLD_VIEWPOINT_LIMIT || ViewpointPathTable[n] == 0 || MotionPathTable == nullptr) {
    return false;
  }
  const std::uint8_t* entry = WorldViewpointEntry(n);
  const int frames = ReadU16LE(entry + WVP_FRAME_COUNT);
  // A path was built only for an entry whose keys all fit it; any other
  // entry's path pointer leads where the next path starts.
  const std::uint16_t keyWord = ReadU16LE(entry + WVP_KEY_WORD);
  const int claimed = keyWord & 0xFFF;
  if (keyWord == 0xFFFF || claimed == 0 || claimed != PositionKeyCount(entry, length) ||
      ReadU16LE(entry + WVP_OBJECT) == kNoObject || frames == 0 || frame < 0 || frame >= frames) {
    return false;
  }
  const auto* path = static_cast<const std::uint8_t*>(PointerFrom32(ViewpointPathTable[n]));
  const std::uint8_t* at = path + static_cast<std::size_t>(frame) * PATH_FRAME_SIZE;
  // The address comes from a stored table, so a frame is read only when all its bytes lie inside
  // the motion path table.
  if (at < MotionPathTable || at + PATH_FRAME_SIZE > MotionPathTable + MotionPathTableCapacity) return false;
  for (int axis = 0; axis < 3; ++axis) out[axis] = ReadI32LE(at + 4 * axis);
  return true;
}

struct Angles {
  std::uint16_t pitch, heading, roll;
};

// The angles that look from the camera at world point `target`.
Angles LookAt(const std::int32_t target[3], std::uint16_t ridden, std::uint16_t oldHeading, bool bank) {
  // The camera's offsets are relative to the ridden object, while the target is already in world
  // coordinates, so the eye is converted before the two are subtracted.
  std::int32_t eye[3] = {CameraRecord.xvoff, CameraRecord.yvoff, CameraRecord.zvoff};
  GetObjectWorldPosition(eye, ridden, 0, nullptr);
  std::uint16_t elevation = 0;
  const std::uint16_t h = VectorAngles(target[0] - eye[0], eye[1] - target[1], target[2] - eye[2], &elevation);
  const auto heading = static_cast<std::uint16_t>(-h);
  // Banking uses the change of heading as roll: turning from 1000 to 1300 leans by 300, and a
  // straight stretch gives none.
  return Angles{elevation, heading, bank ? static_cast<std::uint16_t>(heading - oldHeading) : std::uint16_t{0}};
}

// The inputs of one path step, read once so that position and orientation work from the same
// frame, length and key count. The frame is the one already advanced to.
struct PathView {
  int n;
  std::uint8_t* entry;
  std::uint16_t length;
  int frames;
  int frame;
  int positionKeys;
  std::uint16_t ridden;
};

// Kinds below 0x8000 are object numbers to look at.
bool IsLook(std::uint16_t kind) { return kind == KEY_LOOK_AHEAD || kind == KEY_LOOK_AHEAD_BANK || kind < 0x8000; }

// The world point an orientation key looks at, from frame `from` for the
// look-ahead kinds; false when it has none (no built path, no such object).
bool KeyTarget(const PathView& v, const std::uint8_t* key, int from, std::int32_t target[3]) {
  const std::uint16_t kind = ReadU16LE(key + 2);
  const std::int16_t a = ReadI16LE(key + 4);
  if (kind == KEY_LOOK_AHEAD || kind == KEY_LOOK_AHEAD_BANK) {
    // The offset may be negative and % keeps the sign, hence the second wrap: frame 5 with offset
    // -10 in 100 frames gives -5, then 95. StepViewpointPath guarantees at least two frames, so
    // the divisor is not zero.
    const int ahead = ((from + a) % v.frames + v.frames) % v.frames;
    if (!FramePosition(v.n, v.length, ahead, target)) return false;
    GetObjectWorldPosition(target, v.ridden, 0, nullptr);
    return true;
  }
  if (kind >= 0x8000 || !ObjectExists(kind)) return false;
  // For an object kind the three words are a point relative to that object, converted to world
  // coordinates below.
  target[0] = a;
  target[1] = ReadI16LE(key + 6);
  target[2] = ReadI16LE(key + 8);
  GetObjectWorldPosition(target, kind, 0, nullptr);
  return true;
}

// The angles a key gives; false when it gives none.
bool KeyAngles(const PathView& v, const std::uint8_t* key, int from, Angles* out) {
  const std::uint16_t kind = ReadU16LE(key + 2);
  if (kind == KEY_ANGLES || kind == KEY_ANGLES_LOCKED) {
    *out = Angles{ReadU16LE(key + 4), ReadU16LE(key + 6), ReadU16LE(key + 8)};
    return true;
  }
  if (!IsLook(kind)) return false;
  std::int32_t target[3];
  if (!KeyTarget(v, key, from, target)) return false;
  *out = LookAt(target, v.ridden, CameraRecord.yvroff, kind == KEY_LOOK_AHEAD_BANK);
  return true;
}

void SetAngles(const Angles& a) {
  CameraRecord.xvroff = a.pitch;
  CameraRecord.yvroff = a.heading;
  // PlaceOnEntry moved the roll word into OrthoDepth for orthographic views, so it must not turn
  // the picture here.
  CameraRecord.zvroff = OrthoDepth != 0 ? std::uint16_t{0} : a.roll;
}

void StepPosition(const PathView& v) {
  std::int32_t position[3];
  // The built path has a position for each frame and is preferred; without one the position is
  // worked out between the two nearest keys. With no keys either, the camera stays where it is.
  if (!FramePosition(v.n, v.length, v.frame, position)) {
    if (v.positionKeys == 0) return;
    const Bracket b = FindBracket(PositionKey(v.entry, 0), WVP_POSITION_KEY_SIZE, v.positionKeys, v.frame, v.frames);
    const std::uint8_t* p = PositionKey(v.entry, b.p);
    const std::uint8_t* q = PositionKey(v.entry, b.q);
    for (int axis = 0; axis < 3; ++axis) {
      position[axis] = Between(ReadI32LE(p + 4 + 4 * axis), ReadI32LE(q + 4 + 4 * axis), b.t, b.span);
    }
  }
  CameraRecord.xvoff = position[0];
  CameraRecord.yvoff = position[1];
  CameraRecord.zvoff = position[2];
}

std::uint16_t ZoomValue(const std::uint8_t* entry, std::uint16_t value) {
  // ZOOM_DEFAULT stands for the zoom that PlaceOnEntry stored in the entry when the camera came
  // onto it.
  return value == ZOOM_DEFAULT ? ReadU16LE(entry + WVP_DEFAULT_ZOOM) : value;
}

void StepOrientation(const PathView& v) {
  const int count = OrientationKeyCount(v.entry, v.length);
  if (count == 0) return;
  const std::uint8_t* first = OrientationKey(v.entry, v.positionKeys, 0);
  // A single key keeps this zero bracket and so takes the branch for span 0 on every frame, which
  // lets a look-at key follow a moving target.
  Bracket b{0, 0, 0, 0};
  if (count > 1) b = FindBracket(first, WVP_ORIENTATION_KEY_SIZE, count, v.frame, v.frames);
  const std::uint8_t* p = first + b.p * WVP_ORIENTATION_KEY_SIZE;
  const std::uint8_t* q = first + b.q * WVP_ORIENTATION_KEY_SIZE;
  const std::uint16_t pKind = ReadU16LE(p + 2);
  const std::uint16_t qKind = ReadU16LE(q + 2);

  if (b.span == 0) {
    Angles a;
    if (pKind == KEY_ANGLES || pKind == KEY_ANGLES_LOCKED) {
      // A single angle key was applied when the camera came onto the path.
      if (count > 1 && KeyAngles(v, p, v.frame, &a)) {
        SetAngles(a);
        if (pKind == KEY_ANGLES_LOCKED) CameraRecord.vplock = 7;
      }
    } else if (IsLook(pKind) && KeyAngles(v, p, v.frame, &a)) {
      CameraRecord.xvroff = a.pitch;
      CameraRecord.yvroff = a.heading;
      CameraRecord.zvroff = a.roll;
      // Sets all three lock bits, the same ones PlaceOnEntry takes from the entry's flags.
      CameraRecord.vplock = 7;
    }
    const std::uint16_t zoom = ReadU16LE(p + 10);
    // The zoom is set even when the key gave no angles.
    if (zoom != ZOOM_LEAVE) CameraRecord.zoom = static_cast<std::int16_t>(ZoomValue(v.entry, zoom));
    return;
  }

  const bool pLookAt = pKind < 0x8000;
  const bool qLookAt = qKind < 0x8000;
  bool turned = true;
  if (pLookAt && qLookAt) {
    std::int32_t tp[3], tq[3];
    if (KeyTarget(v, p, v.frame, tp) && KeyTarget(v, q, v.frame, tq)) {
      std::int32_t target[3];
      // Between two object targets the point looked at is blended, not the angles, so the view
      // sweeps along the straight line joining them. If either target is missing the angles stay
      // as they were, but the zoom below still moves.
      for (int axis = 0; axis < 3; ++axis) target[axis] = Between(tp[axis], tq[axis], b.t, b.span);
      const Angles a = LookAt(target, v.ridden, CameraRecord.yvroff, false);
      CameraRecord.xvroff = a.pitch;
      CameraRecord.yvroff = a.heading;
      CameraRecord.zvroff = 0;
      CameraRecord.vplock = 7;
    }
  } else {
    Angles a0, a1;
    const bool pAhead = pKind == KEY_LOOK_AHEAD || pKind == KEY_LOOK_AHEAD_BANK;
    const bool qAhead = qKind == KEY_LOOK_AHEAD || qKind == KEY_LOOK_AHEAD_BANK;
    turned = KeyAngles(v, p, v.frame, &a0);
    if (turned) {
      if (qAhead && pAhead) {
        // Look-ahead at both ends already follows the path frame by frame, so the present
        // direction is used without blending.
        a1 = a0;
      } else {
        // The second key is evaluated from its own frame, so a look-ahead there aims at the point
        // it will have when the path reaches that key. The eye is still the present one.
        turned = KeyAngles(v, q, ReadU16LE(q), &a1);
      }
    }
    if (turned) {
      SetAngles(Angles{TurnBetween(a0.pitch, a1.pitch, b.t, b.span), TurnBetween(a0.heading, a1.heading, b.t, b.span),
                       TurnBetween(a0.roll, a1.roll, b.t, b.span)});
      if (IsLook(pKind) || IsLook(qKind)) CameraRecord.vplock = 7;
    }
  }

  const std::uint16_t z0 = ReadU16LE(p + 10);
  const std::uint16_t z1 = ReadU16LE(q + 10);
  // A blend needs a zoom at both ends; if either key leaves it alone, the camera keeps its zoom.
  if (z0 == ZOOM_LEAVE || z1 == ZOOM_LEAVE) return;
  const std::int32_t from = ZoomValue(v.entry, z0);
  const std::int32_t to = ZoomValue(v.entry, z1);
  CameraRecord.zoom = static_cast<std::int16_t>(from == to ? from : Between(from, to, b.t, b.span));
}

void ConfigureInputsKeepingPointer(int record) {
  // Saved and put back so that changing the input settings for a viewpoint cannot alter the
  // pointer's state.
  const std::uint32_t pointer = PointerStateFlags;
  ConfigureInputDevices(record);
  PointerStateFlags = pointer;
}

// The root's first child: the object the default view looks at.
std::uint16_t FirstWorldObject(std::int32_t size[3]) {
  // Cleared first, so each failing return below leaves a zero size and the default view starts at
  // the origin.
  size[0] = size[1] = size[2] = 0;
  const std::uint8_t* root = ObjectRecordOf(0);
  if (root == nullptr) return kNoObject;
  const std::int32_t offset = ReadI32LE(root + 8);
  const std::uint8_t* bank = *WorldBankFields.buffer;
  if (offset == 0 || bank == nullptr) return kNoObject;
  // The offset counts from the root record and may be negative. The sum is made in integers and
  // checked against the used part of the bank before it becomes a pointer.
  const auto child = reinterpret_cast<std::uintptr_t>(root) + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(offset));
  const auto start = reinterpret_cast<std::uintptr_t>(bank);
  if (child < start || child + 68 > start + *WorldBankFields.used) return kNoObject;
  const auto* record = reinterpret_cast<const std::uint8_t*>(child);
  const std::uint16_t object = ReadU16LE(record + 6);
  // Trusted only when the index knows the same record by that number.
  if (ObjectRecordOf(object) != record) return kNoObject;
  for (int axis = 0; axis < 3; ++axis) size[axis] = ReadI32LE(record + 26 + 4 * axis);
  return object;
}

void GoToDefaultView(int n) {
  // The number asked for is kept only here; the station and the camera record get
  // DEFAULT_WORLD_VIEWPOINT, so later lookups find the built-in entry.
  LocalWorldViewpoint = static_cast<std::uint8_t>(n);
  std::int32_t size[3];
  std::memset(DefaultViewpointEntry, 0xFF, sizeof DefaultViewpointEntry);
  WriteU16LE(DefaultViewpointEntry + WVP_LENGTH, sizeof DefaultViewpointEntry);
  WriteU16LE(DefaultViewpointEntry + WVP_OBJECT, FirstWorldObject(size));
  WriteU16LE(DefaultViewpointEntry + WVP_FRAME, 0);
  // One frame and no keys make StepViewpointPath return at once, so the view stays still.
  WriteU16LE(DefaultViewpointEntry + WVP_FRAME_COUNT, 1);
  WriteU16LE(DefaultViewpointEntry + WVP_KEY_WORD, 0);
  WriteU16LE(DefaultViewpointEntry + WVP_ORIENTATION_KEYS, 0);
  DefaultViewpointEntry[WVP_FLAGS] = 0;
  SetStationViewpoint(CurrentStation, DEFAULT_WORLD_VIEWPOINT);
  CameraRecord.worldvp = DEFAULT_WORLD_VIEWPOINT;
  ConfigureInputsKeepingPointer(kDefaultInputSettings);
  // Centres the camera on the object in x and y and backs off by the sum of its sizes: 100 by 200
  // by 300 gives (50, 100, -600).
  CameraRecord.xvoff = size[0] >> 1;
  CameraRecord.yvoff = size[1] >> 1;
  CameraRecord.zvoff = -(size[0] + size[1] + size[2]);
  CameraRecord.zoom = ZOOM_NORMAL;
  CameraRecord.xvroff = CameraRecord.yvroff = CameraRecord.zvroff = 0;
  CameraRecord.vplock = 0;
}

// Puts the camera on entry e; false when the entry has no position key.
bool PlaceOnEntry(int n, std::uint8_t* e, std::uint16_t length) {
  LocalWorldViewpoint = static_cast<std::uint8_t>(n);
  CameraRecord.worldvp = static_cast<std::uint16_t>(n);
  ConfigureInputsKeepingPointer(e[WVP_INPUT_SETTINGS]);
  // The zoom the camera arrives with is checked, then stored as the entry's default; ZoomValue
  // reads it back on later frames.
  CameraRecord.zoom = SaneZoom(CameraRecord.zoom);
  WriteU16LE(e + WVP_DEFAULT_ZOOM, static_cast<std::uint16_t>(CameraRecord.zoom));
  CameraRecord.xvroff = CameraRecord.yvroff = CameraRecord.zvroff = 0;
  CameraRecord.vplock = e[WVP_FLAGS] & 7;
  CameraRecord.xvoff = CameraRecord.yvoff = CameraRecord.zvoff = 0;
  const int positionKeys = PositionKeyCount(e, length);
  if (positionKeys == 0) return false;
  // The counter lives in the entry, so arriving again restarts the path from its first frame.
  WriteU16LE(e + WVP_FRAME, 0);
  const std::uint8_t* key = PositionKey(e, 0);
  CameraRecord.xvoff = ReadI32LE(key + 4);
  CameraRecord.yvoff = ReadI32LE(key + 8);
  CameraRecord.zvoff = ReadI32LE(key + 12);
  HomePosition.x = CameraRecord.xvoff;
  HomePosition.y = CameraRecord.yvoff;
  HomePosition.z = CameraRecord.zvoff;

  if (OrientationKeyCount(e, length) > 0) {
    std::uint8_t* first = e + WVP_KEYS + positionKeys * WVP_POSITION_KEY_SIZE;
    if (ReadU16LE(first + 2) == KEY_ANGLES) {
      CameraRecord.xvroff = HomePosition.pitch = ReadU16LE(first + 4);
      CameraRecord.yvroff = HomePosition.yaw = ReadU16LE(first + 6);
      CameraRecord.zvroff = HomePosition.roll = ReadU16LE(first + 8);
      const std::uint16_t zoom = ReadU16LE(first + 10);
      if (zoom != ZOOM_LEAVE && zoom != ZOOM_DEFAULT) {
        const std::int16_t sane = SaneZoom(static_cast<std::int16_t>(zoom));
        // The corrected zoom is written back into the key, because StepOrientation reads it later
        // without checking the limits.
        WriteU16LE(first + 10, static_cast<std::uint16_t>(sane));
        CameraRecord.zoom = sane;
      }
    }
  }

  OrthoDepth = 0;
  // The top three bits of the flags pick a fixed direction; 0 and 7 mean none. Flags 0x45 give
  // preset 2, which is row 1 of the table with heading 32768, a half turn, while the low bits 5
  // went to vplock above.
  const int preset = e[WVP_FLAGS] >> 5;
  if (preset >= 1 && preset <= 6) {
    static constexpr std::uint16_t kPresetAngles[6][2] = {{16384, 0}, {0, 32768}, {0, 0},
                                                          {0, 16384}, {0, 49152}, {49152, 0}};
    PresetView = static_cast<std::uint16_t>(preset - 1);
    CameraRecord.xvroff = kPresetAngles[preset - 1][0];
    CameraRecord.yvroff = kPresetAngles[preset - 1][1];
    // In these views the roll of the first angle key serves as the depth, so it must be taken
    // before the roll is cleared.
    OrthoDepth = static_cast<std::int16_t>(CameraRecord.zvroff);
    CameraRecord.zvroff = 0;
    // The key word holds two values: the low 12 bits count the position keys and the top 4 are
    // this shift, so 0x3002 means two keys and shift 3.
    OrthoShift = static_cast<std::uint16_t>(ReadU16LE(e + WVP_KEY_WORD) >> 12);
    std::int32_t origin[3] = {0, 0, 0};
    GetObjectWorldPosition(origin, ReadU16LE(e + WVP_OBJECT), 0, nullptr);
    // Adding the object's world origin makes the offsets world coordinates, as the orthographic
    // branch of GoToViewpoint expects.
    CameraRecord.xvoff += origin[0];
    CameraRecord.yvoff += origin[1];
    CameraRecord.zvoff += origin[2];
  }
  return true;
}

}  // namespace

std::uint8_t* WorldViewpointEntry(int n, std::uint16_t* length) {
  std::uint8_t* entry = nullptr;
  if (n == DEFAULT_WORLD_VIEWPOINT) {
    entry = DefaultViewpointEntry;
  } else if (n >= 0 && n < WORLD_VIEWPOINT_LIMIT && ViewpointEntryTable[n] != 0) {
    entry = static_cast<std::uint8_t*>(PointerFrom32(ViewpointEntryTable[n]));
  }
  if (entry == nullptr) return nullptr;
  std::uint16_t size = ReadU16LE(entry + WVP_LENGTH);
  // An entry of the world lies in the root's viewpoint record, whose body a
  // script may write: its keys are read no further than the record goes.
  if (const std::size_t room = WorldRecordRoom(reinterpret_cast<std::uintptr_t>(entry)); room != 0 && size > room)
    size = static_cast<std::uint16_t>(room);
  // An entry shorter than its fixed part is refused, so callers may read any of its header fields,
  // and the key counts never start from a negative room.
  if (size < WVP_KEYS) return nullptr;
  if (length != nullptr) *length = size;
  return entry;
}

// The stored count is capped by what fits in the length, so a wrong count cannot lead past the
// entry. The length must be the one WorldViewpointEntry returned.
int PositionKeyCount(const std::uint8_t* entry, std::uint16_t length) {
  const int claimed = ReadU16LE(entry + WVP_KEY_WORD) & 0xFFF;
  const int held = (length - WVP_KEYS) / WVP_POSITION_KEY_SIZE;
  return claimed < held ? claimed : held;
}

int OrientationKeyCount(const std::uint8_t* entry, std::uint16_t length) {
  const int claimed = ReadU16LE(entry + WVP_ORIENTATION_KEYS);
  // Orientation keys only get the room left after the position keys, counted with the same cap.
  const int held = (length - WVP_KEYS - PositionKeyCount(entry, length) * WVP_POSITION_KEY_SIZE) /
                   WVP_ORIENTATION_KEY_SIZE;
  return claimed < held ? claimed : held;
}

std::uint16_t WorldViewpointObject(int n) {
  const std::uint8_t* entry = WorldViewpointEntry(n);
  return entry != nullptr ? ReadU16LE(entry + WVP_OBJECT) : kNoObject;
}

std::uint8_t* StationWorldViewpoint() {
  if (!StationInRange(CurrentStation)) return nullptr;
  return WorldViewpointEntry(StationViewpoints[CurrentStation]);
}

void GoToViewpoint(int n) {
  std::uint16_t length = 0;
  std::uint8_t* e = n != DEFAULT_WORLD_VIEWPOINT ? WorldViewpointEntry(n, &length) : nullptr;
  const std::uint16_t object = e != nullptr ? ReadU16LE(e + WVP_OBJECT) : kNoObject;
  bool placed = false;
  if (object != kNoObject && ObjectExists(object)) {
    SetStationViewpoint(CurrentStation, static_cast<std::uint16_t>(n));
    // For another station only its choice is recorded; the local camera and the viewpoint buttons
    // stay untouched.
    if (!Local()) return;
    placed = PlaceOnEntry(n, e, length);
  }
  // The default view is taken only while the local camera has never been placed. After that, a
  // number without a usable entry leaves the camera on its present viewpoint.
  if (!placed && LocalWorldViewpoint == NO_WORLD_VIEWPOINT && Local()) GoToDefaultView(n);
  if (Local()) {
    if (OrthoDepth != 0) {
      CameraRecord.xview = CameraRecord.xvoff;
      CameraRecord.yview = CameraRecord.yvoff;
      CameraRecord.zview = CameraRecord.zvoff;
      CameraRecord.xviewr = CameraRecord.yviewr = CameraRecord.zviewr = 0;
    } else {
      PlaceCameraEye();
    }
  }
  ViewpointCalls.setViewpointButtons(static_cast<std::uint16_t>(n));
}

// Needs worldvp, the offsets and vplock set beforehand. The eye array goes in as offsets and comes
// back as world coordinates.
void PlaceCameraEye() {
  ViewpointRecord& c = CameraRecord;
  std::int32_t eye[3] = {c.xvoff, c.yvoff, c.zvoff};
  std::uint16_t angles[3] = {0, 0, 0};
  GetObjectWorldPosition(eye, WorldViewpointObject(c.worldvp), c.vplock, angles);
  c.xview = eye[0];
  c.yview = eye[1];
  c.zview = eye[2];
  c.xviewr = angles[0];
  c.yviewr = angles[1];
  c.zviewr = angles[2];
}

void StepViewpointPath() {
  const int n = CameraRecord.worldvp;
  std::uint16_t length = 0;
  std::uint8_t* entry = WorldViewpointEntry(n, &length);
  if (entry == nullptr) return;
  const int frames = ReadU16LE(entry + WVP_FRAME_COUNT);
  if (frames < 2) return;
  // A counter at or beyond the end returns to 0, so frame 99 of 100 is followed by 0.
  int frame = ReadU16LE(entry + WVP_FRAME) + 1;
  if (frame >= frames) frame = 0;
  WriteU16LE(entry + WVP_FRAME, static_cast<std::uint16_t>(frame));
  const PathView view{n, entry, length, frames, frame, PositionKeyCount(entry, length),
                      ReadU16LE(entry + WVP_OBJECT)};
  StepPosition(view);
  StepOrientation(view);
}

// Fills the same buffer as GoToDefaultView, so either call replaces what the other wrote. The zero
// fill leaves no keys, and object 0 is the root.
void MakeDetachedEntry(std::uint16_t controlled) {
  std::memset(DefaultViewpointEntry, 0, sizeof DefaultViewpointEntry);
  WriteU16LE(DefaultViewpointEntry + WVP_LENGTH, sizeof DefaultViewpointEntry);
  WriteU16LE(DefaultViewpointEntry + WVP_OBJECT, 0);
  WriteU16LE(DefaultViewpointEntry + WVP_CONTROLLED, controlled);
  WriteU16LE(DefaultViewpointEntry + WVP_FRAME_COUNT, 1);
}

void ResetCameraState() {
  LocalWorldViewpoint = NO_WORLD_VIEWPOINT;
  OrthoDepth = 0;
  OrthoShift = 0;
  PresetView = 0;
  HomePosition = CameraHome{};
  // A length of zero makes WorldViewpointEntry return null for the default number until the buffer
  // is filled again.
  std::memset(DefaultViewpointEntry, 0, sizeof DefaultViewpointEntry);
}
