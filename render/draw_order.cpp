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
constexpr std::size_t CHAIN_LIMIT = 100000;  // a broken chain is not followed further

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

// A group's box as the first or the second of a pair: in the parent's frame
// less the eye's offset from it, also clamped to 32 bits, and its middle's
// distance from the eye summed over the axes.
struct SortBox {
  std::int64_t extents[6];
  std::int32_t clamped[6];
  std::int64_t distance;
};

// What a comparison reads of a group, read once when its chain's sort
// starts: nothing a comparison reads changes while the passes run.
struct SortKey {
  std::uint8_t* group;
  const std::uint8_t* object;    // null: no object
  const std::uint8_t* sortList;  // null: none
  std::uint16_t number;
  // As the first (0) and as the second (1) of a pair: a turned object's box
  // counts as turned only in the first place when it has a turning rotation,
  // in the second whenever it is flagged.
  SortBox box[2];
};

void MakeSortBox(const std::uint8_t* o, bool turned, SortBox* box) {
  std::int64_t* e = box->extents;
  if (turned) {
    std::int32_t t[6];
    GetRotatedExtents(o, t);
    std::copy(t, t + 6, e);
  } else {
    PlainExtents(o, e);
  }
  const std::int64_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
  box->distance = 0;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t shift = eye[i] - AccumulatedPosition[i];
    e[2 * i] -= shift;
    e[2 * i + 1] -= shift;
    box->clamped[2 * i] = Clamp32(e[2 * i]);
    box->clamped[2 * i + 1] = Clamp32(e[2 * i + 1]);
    box->distance += std::llabs((e[2 * i] + e[2 * i + 1]) >> 1);
  }
}

void MakeSortKey(std::uint8_t* g, SortKey* key) {
  key->group = g;
  key->number = ReadU16LE(g + GROUP_OBJECT_NUMBER);
  key->object = GroupObject(g);
  key->sortList = nullptr;
  const std::uint8_t* o = key->object;
  if (o == nullptr) return;
  key->sortList = SortList(g);
  const bool flagged = (o[OBJECT_OPTION_BYTE_60] & 0x80) != 0;
  const bool turning = flagged && TurningRotation(ReadU16LE(o + OBJECT_NUMBER)) != nullptr;
  MakeSortBox(o, turning, &key->box[0]);
  if (flagged == turning) {
    key->box[1] = key->box[0];
  } else {
    MakeSortBox(o, flagged, &key->box[1]);
  }
}

// 1 when b must be drawn before a, from the two groups' own facts alone.
// The settled mark is read (and the marks set) by CompareKeys around it.
enum class Verdict : std::uint8_t { KEEP, SETTLED_KEEP, SETTLED_SWAP, UNSETTLED_SWAP, SWAP };

Verdict JudgePair(const SortKey& a, const SortKey& b) {
  if (a.number == b.number) return Verdict::KEEP;
  if (a.object == nullptr) return Verdict::KEEP;
  if (b.object == nullptr) return Verdict::SWAP;
  if (a.sortList != nullptr || b.sortList != nullptr) {
    const std::int32_t inA = Listed(a.sortList, b.number);
    if (inA >= 0) return (inA & 0x8000) != 0 ? Verdict::SETTLED_SWAP : Verdict::SETTLED_KEEP;
    const std::int32_t inB = Listed(b.sortList, a.number);
    if (inB >= 0) return (inB & 0x8000) == 0 ? Verdict::SETTLED_SWAP : Verdict::SETTLED_KEEP;
  }
  // Both boxes are moved by the same offset, which leaves their overlap as
  // it was.
  const SortBox& ba = a.box[0];
  const SortBox& bb = b.box[1];
  const std::int64_t* ea = ba.extents;
  const std::int64_t* eb = bb.extents;
  int overlap = 0;
  for (int i = 0; i < 3; ++i) {
    if (ea[2 * i] < eb[2 * i + 1] && eb[2 * i] < ea[2 * i + 1]) overlap |= 4 >> i;
  }
  if (overlap == 7) return bb.distance > ba.distance ? Verdict::UNSETTLED_SWAP : Verdict::SETTLED_KEEP;
  const int mask = ~overlap & 7;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if ((mask & (4 >> i)) == 0) continue;
    code += CompareAxisIntervals(ba.clamped[2 * i], ba.clamped[2 * i + 1], bb.clamped[2 * i], bb.clamped[2 * i + 1])
            << (2 - i);
  }
  if ((code & 7) == mask) return Verdict::SETTLED_SWAP;
  return code != 0 ? Verdict::UNSETTLED_SWAP : Verdict::SETTLED_KEEP;
}

// 1 when b (a's successor, at the mark position g_position) must be drawn
// before a; sets the marks.
std::uint16_t CompareKeys(const SortKey& a, const SortKey& b) {
  if (g_marks[MarkIndex(g_position)] != 0) return 0;
  switch (JudgePair(a, b)) {
    case Verdict::KEEP:
      return 0;
    case Verdict::SWAP:
      return 1;
    case Verdict::SETTLED_KEEP:
      return SettledKeep();
    case Verdict::SETTLED_SWAP:
      return SettledSwap();
    case Verdict::UNSETTLED_SWAP:
      return UnsettledSwap();
  }
  return 0;
}

// The keys of the chain being sorted and its order as the passes change it,
// kept from one sort to the next. A chain's passes end before its children
// are sorted, so every level shares them.
std::vector<SortKey> g_keys;
std::vector<std::uint32_t> g_order;

// The groups of the chain from head, each once: a chain that runs back into
// itself ends before the group it meets again. Gives what follows the last
// group taken (null at the chain's end).
std::uint8_t* TakeChain(std::uint8_t* head) {
  g_keys.clear();
  // A sound chain's groups name their predecessor; only where one does not
  // can the chain have come back, so only then is it searched.
  std::vector<std::uint8_t*> seen;
  for (std::uint8_t* g = head; g != nullptr;) {
    g_keys.emplace_back();
    MakeSortKey(g, &g_keys.back());
    std::uint8_t* n = Next(g);
    if (n == nullptr) return nullptr;
    if (g_keys.size() >= CHAIN_LIMIT) return n;
    if (n == head || Ptr(ReadU32LE(n + GROUP_PREVIOUS)) != g) {
      if (seen.empty()) {
        for (const SortKey& k : g_keys) seen.push_back(k.group);
        std::sort(seen.begin(), seen.end());
      }
      if (std::binary_search(seen.begin(), seen.end(), n)) return nullptr;
      seen.insert(std::upper_bound(seen.begin(), seen.end(), n), n);
    } else if (!seen.empty()) {
      seen.insert(std::upper_bound(seen.begin(), seen.end(), n), n);
    }
    g = n;
  }
  return nullptr;
}

// Bubble passes over g_order: each step compares the group carried so far
// with its successor, and a swap moves the successor in front of it.
void RunPasses() {
  const int length = static_cast<int>(g_order.size());
  for (int pass = 0; pass < length; ++pass) {
    bool swapped = false;
    g_position = 1;
    for (int at = 0; at + 1 < length; ++at, ++g_position) {
      if (g_position >= MARK_COUNT - 1) g_marks[MARK_COUNT - 2] = g_marks[MARK_COUNT - 1] = 0;
      std::uint32_t& a = g_order[static_cast<std::size_t>(at)];
      std::uint32_t& b = g_order[static_cast<std::size_t>(at) + 1];
      if (CompareKeys(g_keys[a], g_keys[b]) != 0) {
        std::swap(a, b);
        swapped = true;
      }
    }
    if (!swapped) return;
  }
}

}  // namespace

std::uint16_t CompareSiblingGroups(std::uint8_t* a, std::uint8_t* b) {
  SortKey ka;
  SortKey kb;
  MakeSortKey(a, &ka);
  MakeSortKey(b, &kb);
  return CompareKeys(ka, kb);
}

void SortSiblingGroups(std::uint8_t* head, std::uint8_t* parent) {
  std::fill(g_marks, g_marks + MARK_COUNT, std::uint8_t{0});
  for (Extents& e : g_cache) e.object = 0xFFFF;
  std::uint8_t* const tail = TakeChain(head);
  const std::size_t length = g_keys.size();
  g_order.resize(length);
  for (std::size_t i = 0; i < length; ++i) g_order[i] = static_cast<std::uint32_t>(i);
  RunPasses();
  // The links are written once, for the order the passes left, and also
  // when the chain came back into itself, to end it.
  bool moved = tail == nullptr && length > 0 && Next(g_keys[length - 1].group) != nullptr;
  for (std::size_t i = 0; i < length && !moved; ++i) moved = g_order[i] != i;
  if (moved) {
    for (std::size_t i = 0; i < length; ++i) {
      std::uint8_t* g = g_keys[g_order[i]].group;
      std::uint8_t* before = i > 0 ? g_keys[g_order[i - 1]].group : nullptr;
      std::uint8_t* after = i + 1 < length ? g_keys[g_order[i + 1]].group : tail;
      WriteU32LE(g + GROUP_PREVIOUS, Address32(before));
      WriteU32LE(g + GROUP_NEXT, Address32(after));
    }
    if (tail != nullptr) WriteU32LE(tail + GROUP_PREVIOUS, Address32(g_keys[g_order[length - 1]].group));
    head = g_keys[g_order[0]].group;
    std::uint8_t* owner = parent != nullptr ? parent : g_root;
    if (owner != nullptr) WriteU32LE(owner + GROUP_FIRST_CHILD, Address32(head));
  }
  std::size_t visited = 0;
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
