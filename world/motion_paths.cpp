// Built with floating-point contraction off (see cmake/OrvaneCore.cmake): the
// spline steps must give the same frames on every build, so no multiply-add
// may be fused.
#include "world/motion_paths.h"

#include <cmath>
#include <cstring>

#include "include/little_endian.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"

// Turns the keyed viewpoint paths of one record into a single table of frame positions.
// BuildMotionPaths drops the old tables, parses the entries while adding up the space they need,
// reports their object words through the callback, then allocates the block and lets BuildPath
// fill it path by path. The path table holds addresses inside that block, while the entry table
// points into the record itself, so only the latter needs FollowWorldBankMove when the bank moves.
// Addresses are kept as 32-bit values, with 0 for none.
std::uint8_t* MotionPathTable = nullptr;
std::uint32_t MotionPathTableCapacity = 0;
std::uint32_t ViewpointEntryTable[WORLD_VIEWPOINT_LIMIT] = {};
std::uint32_t ViewpointPathTable[WORLD_VIEWPOINT_LIMIT] = {};
void (*SetViewpointAvailability)(const std::int16_t* entries) = nullptr;

namespace {

struct PathEntry {
  const std::uint8_t* at;
  std::uint16_t object;
  std::uint16_t frames;  // N
  std::uint16_t keys;    // K, 0 when the entry has no path it can build
};

// Reads entry fields that lie inside the entry; a path whose keys run past the
// entry, or with no frames to put them in, is not built.
PathEntry ReadEntry(const std::uint8_t* at, std::uint16_t length) {
  // The caller guarantees at least 4 bytes, enough for the object word; the frame and key words
  // end at byte 20, hence the length test below.
  PathEntry e{at, ReadU16LE(at + 2), 0, 0};
  if (e.object == 0xFFFF || length < 20) return e;
  e.frames = ReadU16LE(at + 16);
  const std::uint16_t keyWord = ReadU16LE(at + 18);
  if (keyWord == 0xFFFF || e.frames == 0) return e;
  const std::uint32_t keys = keyWord & 0xFFFu;
  // Three keys need 26 + 3 * 16 = 74 bytes. When they do not fit, keys stays 0 but frames keeps
  // its value.
  if (VIEWPOINT_ENTRY_KEYS + keys * POSITION_KEY_SIZE <= length) {
    e.keys = static_cast<std::uint16_t>(keys);
  }
  return e;
}

std::int32_t KeyAxis(const std::uint8_t* key, int axis) { return ReadI32LE(key + 4 + 4 * axis); }

// Integer steps wrap as 32-bit machine arithmetic does.
std::int32_t LinearStep(std::int32_t from, std::int32_t to, std::int32_t done, std::int32_t span) {
  // Multiplies before dividing, and the division truncates toward zero: from 0 to 10 over a span
  // of 4, step 1 gives 10 / 4 = 2 and step 3 gives 30 / 4 = 7. The span must not be 0; BuildPath
  // only calls this with a positive one.
  const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(to) -
                                                    static_cast<std::uint32_t>(from));
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(difference) *
                                                 static_cast<std::uint32_t>(done));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(from) +
                                   static_cast<std::uint32_t>(product / span));
}

// Toward zero, saturating where the value leaves the 32-bit range.
std::int32_t TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

// Each key fills the frames from its own up to, but not including, the next key's. The path is
// closed, so the last key leads back to the first.
void BuildPath(const PathEntry& e, std::uint8_t* p) {
  const std::uint8_t* keys = e.at + VIEWPOINT_ENTRY_KEYS;
  const std::int32_t n = e.frames;
  const int count = e.keys;
  for (int k = 0; k < count; ++k) {
    const int next = (k + 1) % count;
    const std::uint8_t* key = keys + k * POSITION_KEY_SIZE;
    const std::uint8_t* nextKey = keys + next * POSITION_KEY_SIZE;
    const std::int32_t from = ReadU16LE(key);
    std::int32_t end = ReadU16LE(nextKey);
    std::int32_t last = end >= n ? n - 1 : end;
    // The segment that closes the loop runs past the end by n. With 10 frames and keys at 2 and 7,
    // the last key gets end 12 and fills frames 7, 8, 9, 0 and 1. A lone key meets itself here and
    // covers all n frames.
    if (from >= end && next <= k) {
      end = ReadU16LE(nextKey) + n;
      last = end;
    }
    const std::uint8_t mode = key[3];
    float coefficients[3][4] = {};
    if (mode == KEY_SPLINE) {
      // Neighbours wrap around the key list; adding count first keeps the index from going
      // negative. With a single key all four points coincide and the curve is constant.
      const std::uint8_t* prev = keys + ((k + count - 1) % count) * POSITION_KEY_SIZE;
      const std::uint8_t* next2 = keys + ((k + 2) % count) * POSITION_KEY_SIZE;
      for (int axis = 0; axis < 3; ++axis) {
        SplineCoefficients(static_cast<float>(KeyAxis(prev, axis)), static_cast<float>(KeyAxis(key, axis)),
                           static_cast<float>(KeyAxis(nextKey, axis)),
                           static_cast<float>(KeyAxis(next2, axis)), coefficients[axis]);
      }
    }
    float t = 0.0f;
    for (std::int32_t f = from; f < last; ++f) {
      // The modulo brings frames of the closing segment back to the start and keeps every write
      // inside this path's n records.
      std::uint8_t* frame = p + PATH_FRAME_SIZE * (f % n);
      for (int axis = 0; axis < 3; ++axis) {
        std::int32_t v = 0;
        switch (mode) {
          case KEY_HOLD: v = KeyAxis(key, axis); break;
          case KEY_LINEAR:
            v = LinearStep(KeyAxis(key, axis), KeyAxis(nextKey, axis), f - from, end - from);
            break;
          case KEY_SPLINE: v = TruncateToInt(EvaluateSpline(t, coefficients[axis])); break;
          default: continue;
        }
        WriteU32LE(frame + 4 * axis, static_cast<std::uint32_t>(v));
      }
      // The sum is rounded to float after each step, so t carries its rounding along the segment;
      // computing it directly from f could change the resulting frames.
      if (mode == KEY_SPLINE) t = static_cast<float>(t + 1.0 / static_cast<double>(end - from));
    }
  }
}

std::uint32_t Address(const void* p) {
  std::uint32_t a = 0;
  return TryAddress32(p, &a) ? a : 0;
}

}  // namespace

// The curve passes through p1 at t = 0 and p2 at t = 1. For points 0, 0, 10, 10 the coefficients
// are -10, 15, 5, 0, which gives 5 at t = 0.5.
void SplineCoefficients(float p0, float p1, float p2, float p3, float out[4]) {
  const double a = p0, b = p1, c = p2, d = p3;
  out[0] = static_cast<float>((3.0 * (b - c) - a + d) / 2.0);
  out[1] = static_cast<float>(((2.0 * c + a) * 2.0 - 5.0 * b - d) / 2.0);
  out[2] = static_cast<float>((c - a) / 2.0);
  out[3] = static_cast<float>(b);
}

double EvaluateSpline(double t, const float coefficients[4]) {
  return ((coefficients[0] * t + coefficients[1]) * t + coefficients[2]) * t + coefficients[3];
}

void FreeMotionPaths() {
  FreeMemory(MotionPathTable);
  MotionPathTable = nullptr;
  MotionPathTableCapacity = 0;
  std::memset(ViewpointEntryTable, 0, sizeof ViewpointEntryTable);
  std::memset(ViewpointPathTable, 0, sizeof ViewpointPathTable);
}

void FollowWorldBankMove(std::intptr_t delta, const std::uint8_t* oldStart,
                         std::uint32_t oldCapacity) {
  const auto start = reinterpret_cast<std::uintptr_t>(oldStart);
  for (std::uint32_t& entry : ViewpointEntryTable) {
    // Zero slots and addresses outside the old range stay as they are. The subtraction cannot wrap
    // because entry >= start is tested first.
    if (entry != 0 && entry >= start && entry - start < oldCapacity) {
      entry = static_cast<std::uint32_t>(static_cast<std::intptr_t>(entry) + delta);
    }
  }
}

void BuildMotionPaths(const std::uint8_t* record) {
  FreeMotionPaths();
  PathEntry entries[WORLD_VIEWPOINT_LIMIT];
  int count = 0;
  std::uint32_t size = 0;
  if (record != nullptr) {
    const std::uint16_t recordLength = ReadU16LE(record + 2);
    const std::int16_t listed = recordLength >= 6 ? ReadI16LE(record + 4) : 0;
    const int wanted = listed < 0 ? 0 : listed > WORLD_VIEWPOINT_LIMIT ? WORLD_VIEWPOINT_LIMIT : listed;
    std::uint32_t offset = 6;
    while (count < wanted) {
      if (offset + 4 > recordLength) break;
      const std::uint16_t length = ReadU16LE(record + offset);
      // A length below 4 could not hold the object word, and a length of 0 would leave the offset
      // standing still.
      if (length < 4 || offset + length > recordLength) break;
      entries[count] = ReadEntry(record + offset, length);
      // Also counts frames of entries whose keys were rejected, so the block can exceed what is
      // filled but never falls short. At most 100 * 65535 * 12 = 78,642,000 bytes, which fits the
      // signed request.
      if (entries[count].object != 0xFFFF) size += std::uint32_t{entries[count].frames} * PATH_FRAME_SIZE;
      ViewpointEntryTable[count] = Address(record + offset);
      offset += length;
      ++count;
    }
  }
  if (SetViewpointAvailability != nullptr) {
    std::int16_t words[WORLD_VIEWPOINT_LIMIT];
    for (int i = 0; i < WORLD_VIEWPOINT_LIMIT; ++i) {
      words[i] = i < count ? static_cast<std::int16_t>(entries[i].object) : std::int16_t{-1};
    }
    // Called before the allocation, so the listener learns the list even when no table can be
    // made.
    SetViewpointAvailability(words);
  }
  auto* table = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(size)));
  if (table == nullptr) return;
  MotionPathTable = table;
  MotionPathTableCapacity = size;
  std::uint8_t* p = table;
  for (int i = 0; i < count; ++i) {
    ViewpointPathTable[i] = Address(p);
    if (entries[i].keys == 0) continue;
    BuildPath(entries[i], p);
    // Advances only past built paths, in the same entry order as the addresses stored above.
    p += std::uint32_t{entries[i].frames} * PATH_FRAME_SIZE;
  }
}
