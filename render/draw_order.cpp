// Draw-order sorting of list 0's sibling groups.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "driver_records.h"

#include "engine/object_geometry.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "display_list.h"
#include "render/draw_2d.h"
#include "render/facets.h"
#include "render/render_state.h"
#include "render/render_view.h"

namespace {

constexpr int MARK_COUNT = 80;
constexpr int CHAIN_LIMIT = 100000;  // a broken chain is not followed further

struct Extents {
  std::int32_t box[6];
  std::uint16_t object;
};

std::uint8_t g_marks[MARK_COUNT];
Extents g_cache[MARK_COUNT];
int g_position = 1;
std::uint8_t* g_root = nullptr;

std::uint8_t* Ptr(std::uint32_t address) { return static_cast<std::uint8_t*>(PointerFrom32(address)); }
std::uint8_t* Next(const std::uint8_t* g) { return Ptr(ReadU32LE(g + 10)); }

std::uint8_t* GroupObject(const std::uint8_t* g) {
  std::uint8_t* o = Ptr(ReadU32LE(g + 6));
  return ObjectRecordInWorld(o) ? o : nullptr;
}

const std::uint8_t* SortList(const std::uint8_t* g) {
  const std::uint8_t* at = g + 24;
  for (int guard = 0; guard < 64 && ReadU16LE(at) != 0xFFFF; ++guard) {
    if (ListWriteLimit != nullptr && at + 4 > ListWriteLimit) return nullptr;
    if (ReadU16LE(at) == 4) return at;
    if (ReadU16LE(at + 2) < 4) return nullptr;
    at += ReadU16LE(at + 2);
  }
  return nullptr;
}

// The listed number equal to `number` on bits 0-14, or -1.
std::int32_t Listed(const std::uint8_t* list, std::uint16_t number) {
  if (list == nullptr) return -1;
  const int n = (ReadU16LE(list + 2) - 4) / 2;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t v = ReadU16LE(list + 4 + 2 * i);
    if ((v & 0x7FFF) == (number & 0x7FFF)) return v;
  }
  return -1;
}

int MarkIndex(int position) { return std::min(position, MARK_COUNT - 1); }

std::uint16_t SettledSwap() {
  const int m = MarkIndex(g_position);
  g_marks[m - 1] = 0;
  if (m + 1 < MARK_COUNT) g_marks[m + 1] = 0;
  g_marks[m] = 1;
  return 1;
}
std::uint16_t UnsettledSwap() {
  const int m = MarkIndex(g_position);
  g_marks[m - 1] = 0;
  g_marks[m] = 0;
  if (m + 1 < MARK_COUNT) g_marks[m + 1] = 0;
  return 1;
}
std::uint16_t SettledKeep() {
  g_marks[MarkIndex(g_position)] = 1;
  return 0;
}

void PlainExtents(const std::uint8_t* object, std::int64_t box[6]) {
  std::int32_t origin[3];
  std::int32_t size[3];
  ObjectSortBox(object, origin, size);
  const bool absolute = (object[OBJECT_OPTION_BYTE_61] & 0x20) != 0;
  for (int i = 0; i < 3; ++i) {
    box[2 * i] = std::int64_t{ReadI32LE(object + OBJECT_POSITION + 4 * i)} + origin[i] -
                 (absolute ? AccumulatedPosition[i] : 0);
    box[2 * i + 1] = box[2 * i] + size[i];
  }
}

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::uint16_t CompareAxisIntervals(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1) {
  const bool aNeg0 = a0 < 0;
  const bool aNeg1 = a1 < 0;
  const bool bNeg0 = b0 < 0;
  const bool bNeg1 = b1 < 0;
  if (aNeg0 != aNeg1) return 1;
  if (bNeg0 != bNeg1) return 0;
  if (aNeg0) {
    if (!bNeg0) return 8;
    return (b1 < a1 || (b1 == a1 && b0 < a0)) ? 1 : 0;
  }
  if (bNeg0) return 8;
  return (b0 > a0 || (b0 == a0 && b1 > a1)) ? 1 : 0;
}

void GetRotatedExtents(const std::uint8_t* object, std::int32_t extents[6]) {
  const std::uint16_t number = ReadU16LE(object + OBJECT_NUMBER);
  int free = -1;
  for (int i = 0; i < MARK_COUNT; ++i) {
    if (g_cache[i].object == 0xFFFF) {
      free = i;
      break;
    }
    if (g_cache[i].object == number) {
      std::copy(g_cache[i].box, g_cache[i].box + 6, extents);
      return;
    }
  }
  std::int64_t lo[3];
  std::int64_t hi[3];
  TurnedBoxExtents(const_cast<std::uint8_t*>(object), lo, hi);
  const bool absolute = (object[OBJECT_OPTION_BYTE_61] & 0x20) != 0;
  for (int i = 0; i < 3; ++i) {
    extents[2 * i] = Clamp32(lo[i] - (absolute ? AccumulatedPosition[i] : 0));
    extents[2 * i + 1] = Clamp32(hi[i] - (absolute ? AccumulatedPosition[i] : 0));
  }
  if (free >= 0) {
    std::copy(extents, extents + 6, g_cache[free].box);
    g_cache[free].object = number;
  }
}

namespace {

// What a comparison reads of a group, found at its first use in a sort and
// kept for the rest of it: its number, its object, its sort list and the
// object's box as the first and as the second of a pair (a turned object's
// box counts as turned only in the first place when it has a turning
// rotation, in the second whenever it is flagged).
struct GroupFacts {
  std::uint8_t* group = nullptr;
  std::uint16_t number = 0;
  const std::uint8_t* object = nullptr;
  const std::uint8_t* sortList = nullptr;
  bool sortListKnown = false;
  bool extentsKnown[2] = {false, false};
  // The box in the parent's frame less the eye's offset from it, also
  // clamped to 32 bits, and its middle's distance from the eye summed over
  // the axes.
  std::int64_t extents[2][6] = {};
  std::int32_t clamped[2][6] = {};
  std::int64_t distance[2] = {};
};

GroupFacts FactsOf(std::uint8_t* g) {
  GroupFacts f;
  f.group = g;
  f.number = ReadU16LE(g + 4);
  f.object = GroupObject(g);
  return f;
}

const std::uint8_t* SortListOf(GroupFacts& f) {
  if (!f.sortListKnown) {
    f.sortList = SortList(f.group);
    f.sortListKnown = true;
  }
  return f.sortList;
}

// The box as the first (k 0) or second (k 1) of a pair.
int ExtentsOf(GroupFacts& f, bool first) {
  const int k = first ? 0 : 1;
  if (!f.extentsKnown[k]) {
    const std::uint8_t* o = f.object;
    const bool rotated = (o[OBJECT_OPTION_BYTE_60] & 0x80) != 0 &&
                         (!first || TurningRotation(ReadU16LE(o + OBJECT_NUMBER)) != nullptr);
    std::int64_t* e = f.extents[k];
    if (rotated) {
      std::int32_t turned[6];
      GetRotatedExtents(o, turned);
      std::copy(turned, turned + 6, e);
    } else {
      PlainExtents(o, e);
    }
    const std::int64_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
    f.distance[k] = 0;
    for (int i = 0; i < 3; ++i) {
      const std::int64_t shift = eye[i] - AccumulatedPosition[i];
      e[2 * i] -= shift;
      e[2 * i + 1] -= shift;
      f.clamped[k][2 * i] = Clamp32(e[2 * i]);
      f.clamped[k][2 * i + 1] = Clamp32(e[2 * i + 1]);
      f.distance[k] += std::llabs((e[2 * i] + e[2 * i + 1]) >> 1);
    }
    f.extentsKnown[k] = true;
  }
  return k;
}

// 1 when b (a's successor) must be drawn before a.
std::uint16_t CompareFacts(GroupFacts& a, GroupFacts& b) {
  if (g_marks[MarkIndex(g_position)] != 0) return 0;
  if (a.number == b.number) return 0;
  if (a.object == nullptr) return 0;
  if (b.object == nullptr) return 1;
  const std::int32_t inA = Listed(SortListOf(a), b.number);
  if (inA >= 0) return (inA & 0x8000) != 0 ? SettledSwap() : SettledKeep();
  const std::int32_t inB = Listed(SortListOf(b), a.number);
  if (inB >= 0) return (inB & 0x8000) == 0 ? SettledSwap() : SettledKeep();
  // Both boxes are moved by the same offset, which leaves their overlap as
  // it was.
  const int ka = ExtentsOf(a, true);
  const int kb = ExtentsOf(b, false);
  const std::int64_t* ea = a.extents[ka];
  const std::int64_t* eb = b.extents[kb];
  int overlap = 0;
  for (int i = 0; i < 3; ++i) {
    if (ea[2 * i] < eb[2 * i + 1] && eb[2 * i] < ea[2 * i + 1]) overlap |= 4 >> i;
  }
  if (overlap == 7) return b.distance[kb] > a.distance[ka] ? UnsettledSwap() : SettledKeep();
  const int mask = ~overlap & 7;
  std::uint16_t code = 0;
  for (int i = 0; i < 3; ++i) {
    if ((mask & (4 >> i)) == 0) continue;
    code = static_cast<std::uint16_t>(
        code + (CompareAxisIntervals(a.clamped[ka][2 * i], a.clamped[ka][2 * i + 1], b.clamped[kb][2 * i],
                                     b.clamped[kb][2 * i + 1])
                << (2 - i)));
  }
  if ((code & 7) == mask) return SettledSwap();
  return code != 0 ? UnsettledSwap() : SettledKeep();
}

// The facts of one chain in its order as the passes change it. The store is
// shared by every level: a chain's passes end before its children are sorted.
std::vector<GroupFacts> g_facts;
std::vector<GroupFacts*> g_order;

}  // namespace

std::uint16_t CompareSiblingGroups(std::uint8_t* a, std::uint8_t* b) {
  GroupFacts fa = FactsOf(a);
  GroupFacts fb = FactsOf(b);
  return CompareFacts(fa, fb);
}

void SortSiblingGroups(std::uint8_t* head, std::uint8_t* parent) {
  std::fill(g_marks, g_marks + MARK_COUNT, std::uint8_t{0});
  for (Extents& e : g_cache) e.object = 0xFFFF;
  int length = 0;
  g_facts.clear();
  for (std::uint8_t* g = head; g != nullptr && length < CHAIN_LIMIT; g = Next(g)) {
    g_facts.push_back(FactsOf(g));
    ++length;
  }
  g_order.resize(g_facts.size());
  for (std::size_t i = 0; i < g_facts.size(); ++i) g_order[i] = &g_facts[i];
  const std::size_t known = g_order.size();
  for (int pass = 0; pass < length; ++pass) {
    std::uint8_t* a = head;
    std::uint8_t* prev = nullptr;
    int swaps = 0;
    g_position = 1;
    int steps = 0;
    // a's place in the chain; the facts there are a's unless the chain is
    // broken (it then runs into itself), when the pair is read afresh.
    std::size_t at = 0;
    for (std::uint8_t* b = Next(a); b != nullptr && steps < length; ++steps) {
      if (g_position >= MARK_COUNT - 1) g_marks[MARK_COUNT - 2] = g_marks[MARK_COUNT - 1] = 0;
      std::uint8_t* n = Next(b);
      const bool cached = at + 1 < known && g_order[at]->group == a && g_order[at + 1]->group == b;
      const std::uint16_t order = cached ? CompareFacts(*g_order[at], *g_order[at + 1]) : CompareSiblingGroups(a, b);
      if (order == 1) {
        if (prev != nullptr) {
          WriteU32LE(prev + 10, Address32(b));
        } else {
          std::uint8_t* owner = parent != nullptr ? parent : g_root;
          if (owner != nullptr) WriteU32LE(owner + 18, Address32(b));
          head = b;
        }
        WriteU32LE(a + 10, Address32(n));
        WriteU32LE(b + 10, Address32(a));
        WriteU32LE(a + 14, Address32(b));
        WriteU32LE(b + 14, Address32(prev));
        if (n != nullptr) WriteU32LE(n + 14, Address32(a));
        if (cached) std::swap(g_order[at], g_order[at + 1]);
        prev = b;
        ++swaps;
      } else {
        prev = a;
        a = b;
      }
      ++at;
      b = n;
      ++g_position;
    }
    if (swaps == 0) break;
  }
  int visited = 0;
  for (std::uint8_t* g = head; g != nullptr && visited < length; g = Next(g), ++visited) {
    std::uint8_t* child = Ptr(ReadU32LE(g + 18));
    if (child == nullptr) continue;
    std::uint8_t* o = GroupObject(g);
    if (o == nullptr) continue;
    const std::int32_t savedEye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
    const std::int32_t savedAccum[3] = {AccumulatedPosition[0], AccumulatedPosition[1], AccumulatedPosition[2]};
    const std::uint8_t* r = TurningRotation(ReadU16LE(o + OBJECT_NUMBER));
    if (r != nullptr) {
      for (int i = 0; i < 3; ++i) AccumulatedPosition[i] = AddWrapped(AccumulatedPosition[i], ReadI32LE(o + OBJECT_POSITION + 4 * i));
      std::int16_t m[MATRIX_ELEMENTS];
      const std::uint16_t code = RotationMatrix(static_cast<std::uint16_t>(-ReadU16LE(r + 4)),
                                                static_cast<std::uint16_t>(-ReadU16LE(r + 6)),
                                                static_cast<std::uint16_t>(-ReadU16LE(r + 8)), m);
      std::int64_t pivot[3];
      std::int64_t e[3];
      for (int i = 0; i < 3; ++i) {
        pivot[i] = std::int64_t{ReadI32LE(r + 18 + 4 * i)} + AccumulatedPosition[i];
        e[i] = std::int64_t{savedEye[i]} - pivot[i];
      }
      int k = 0;
      while (std::max({std::llabs(e[0]), std::llabs(e[1]), std::llabs(e[2])}) > 18688) {
        for (auto& v : e) v >>= 1;
        ++k;
      }
      std::int16_t p[4] = {static_cast<std::int16_t>(e[0]), static_cast<std::int16_t>(e[1]), 0,
                           static_cast<std::int16_t>(e[2])};
      RotateVector(p, m, code);
      CameraRecord.xview = static_cast<std::int32_t>((std::int64_t{p[0]} << k) + pivot[0]);
      CameraRecord.yview = static_cast<std::int32_t>((std::int64_t{p[1]} << k) + pivot[1]);
      CameraRecord.zview = static_cast<std::int32_t>((std::int64_t{p[3]} << k) + pivot[2]);
    } else {
      for (int i = 0; i < 3; ++i) {
        const std::int32_t pos = ReadI32LE(o + OBJECT_POSITION + 4 * i);
        AccumulatedPosition[i] = (o[OBJECT_OPTION_BYTE_61] & 0x20) != 0 ? pos : AddWrapped(AccumulatedPosition[i], pos);
      }
    }
    if ((o[OBJECT_OPTION_BYTE_61] & 0x80) == 0) SortSiblingGroups(child, g);
    CameraRecord.xview = savedEye[0];
    CameraRecord.yview = savedEye[1];
    CameraRecord.zview = savedEye[2];
    std::copy(savedAccum, savedAccum + 3, AccumulatedPosition);
  }
}

std::uint8_t* SortDisplayList() {
  std::uint8_t* root = DisplayListBuffers[0];
  if (root == nullptr) return nullptr;
  g_root = root;
  std::uint8_t* first = Ptr(ReadU32LE(root + 18));
  if ((CurrentDisplayFlags() & DISPLAY_MODE_NO_DEPTH_ORDER) == 0 && first != nullptr) {
    SortSiblingGroups(first, nullptr);
  }
  return root;
}
