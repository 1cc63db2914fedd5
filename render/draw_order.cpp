// Draw-order sorting of list 0's sibling groups.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#include "engine/display_list_buffers.h"

namespace {

constexpr int MARK_COUNT = 80;
constexpr std::size_t CHAIN_LIMIT = 100000;  // a broken chain is not followed further

struct Extents {
  std::int32_t box[6];
  std::uint16_t object;
};

std::uint8_t g_marks[MARK_COUNT];
Extents g_cache[MARK_COUNT];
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

// The marks around position index m after a comparison settled or
// unsettled the pair there.
std::uint16_t SettledSwap(int m) {
  g_marks[m - 1] = 0;
  if (m + 1 < MARK_COUNT) g_marks[m + 1] = 0;
  g_marks[m] = 1;
  return 1;
}
std::uint16_t UnsettledSwap(int m) {
  g_marks[m - 1] = 0;
  g_marks[m] = 0;
  if (m + 1 < MARK_COUNT) g_marks[m + 1] = 0;
  return 1;
}
std::uint16_t SettledKeep(int m) {
  g_marks[m] = 1;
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

// What a comparison of a with its successor b decides from the two groups'
// own facts: keep or swap, and what it does to the settled marks (KEEP and
// SWAP leave them); the verdicts that swap are odd. The settled mark itself
// is read before the verdict.
enum class Verdict : std::uint8_t { SETTLED_KEEP = 0, SETTLED_SWAP = 1, KEEP = 2, UNSETTLED_SWAP = 3, SWAP = 5 };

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

// Sets the marks as the verdict of the comparison at position index m says;
// 1 when it swaps.
inline std::uint16_t ApplyVerdict(Verdict v, int m) {
  switch (v) {
    case Verdict::KEEP:
      return 0;
    case Verdict::SWAP:
      return 1;
    case Verdict::SETTLED_KEEP:
      return SettledKeep(m);
    case Verdict::SETTLED_SWAP:
      return SettledSwap(m);
    case Verdict::UNSETTLED_SWAP:
      return UnsettledSwap(m);
  }
  return 0;
}

// The keys of the chain being sorted and its order as the passes change it,
// kept from one sort to the next. A chain's passes end before its children
// are sorted, so every level shares them.
std::vector<SortKey> g_keys;
std::vector<std::uint32_t> g_order;

// A chain whose order keeps changing compares each group with nearly every
// other, pass after pass. A group compared often as the first of a pair has
// its verdicts against the whole chain worked out at once, eight successors
// at a time, into a row of the verdict table; the rest are judged one pair at
// a time. Both give JudgePair's verdict: the rows take the pairs of plain
// groups (an object, no sort list, a box within 32 bits, a number of its
// own), and leave every other pair, and intersecting boxes, to JudgePair.
constexpr int ROW_AFTER_USES = 8;
constexpr std::size_t ROWS_LIMIT = 2048;  // groups in a chain; beyond, pairs are judged one by one

// Eight lanes: one instruction each where the processor has 256-bit vector
// units, two otherwise.
using Lanes = std::int32_t __attribute__((vector_size(32)));
constexpr int LANES = 8;

struct VerdictTable {
  std::size_t stride = 0;  // the chain's length rounded up to whole lanes; 0: no table
  std::vector<std::uint8_t> verdicts;  // row a, column b: a's verdict with b as its successor
  std::vector<std::uint8_t> ready;
  std::vector<std::uint8_t> uses;
  // Per group, padded to whole lanes: its second-place box by axis ends, and
  // the same negated and swapped (so that one test serves either side of
  // the eye); masks (-1 or 0) of the axes on which it lies wholly on the
  // negative and wholly on the positive side; its number; -1 when plain.
  std::vector<std::int32_t> ends[6];
  std::vector<std::int32_t> mirrored[6];
  std::vector<std::int32_t> negative[3];
  std::vector<std::int32_t> positive[3];
  std::vector<std::int32_t> numbers;
  std::vector<std::int32_t> plain;
  std::vector<std::int32_t> everyone;  // -1 throughout
};
VerdictTable g_table;

// The box's ends and their negations all lie strictly within 32 bits.
bool BoxFitsLanes(const SortBox& box) {
  for (const std::int64_t e : box.extents)
    if (e <= INT32_MIN || e >= INT32_MAX) return false;
  return true;
}

bool PlainKey(const SortKey& k) {
  return k.object != nullptr && k.sortList == nullptr && BoxFitsLanes(k.box[0]) && BoxFitsLanes(k.box[1]);
}

void PrepareTable() {
  VerdictTable& t = g_table;
  const std::size_t n = g_keys.size();
  t.stride = 0;
  t.ready.assign(n, 0);
  if (n < 2 || n > ROWS_LIMIT) return;
  t.stride = (n + LANES - 1) / LANES * LANES;
  t.verdicts.resize(n * t.stride);
  t.uses.assign(n, 0);
  for (int i = 0; i < 6; ++i) {
    t.ends[i].assign(t.stride, 0);
    t.mirrored[i].assign(t.stride, 0);
  }
  for (int i = 0; i < 3; ++i) {
    t.negative[i].assign(t.stride, 0);
    t.positive[i].assign(t.stride, 0);
  }
  t.numbers.assign(t.stride, 0);
  t.plain.assign(t.stride, 0);
  t.everyone.assign(t.stride, -1);
  for (std::size_t j = 0; j < n; ++j) {
    const SortKey& k = g_keys[j];
    t.numbers[j] = k.number;
    if (!PlainKey(k)) continue;  // its lanes are put aside
    t.plain[j] = -1;
    // A plain box lies within 32 bits, and so does its negation.
    const std::int32_t* e = k.box[1].clamped;
    for (int i = 0; i < 3; ++i) {
      t.ends[2 * i][j] = e[2 * i];
      t.ends[2 * i + 1][j] = e[2 * i + 1];
      t.mirrored[2 * i][j] = -e[2 * i + 1];
      t.mirrored[2 * i + 1][j] = -e[2 * i];
      const bool lowNegative = e[2 * i] < 0;
      const bool spans = lowNegative != (e[2 * i + 1] < 0);
      t.negative[i][j] = !spans && lowNegative ? -1 : 0;
      t.positive[i][j] = !spans && !lowNegative ? -1 : 0;
    }
  }
}

// The low bytes of the lanes, first lane lowest (each lane holds a byte's
// value, or -1).
inline std::uint64_t NarrowLanes(const Lanes& v) {
#if defined(__SSE2__)
  __m128i low;
  __m128i high;
  std::memcpy(&low, &v, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
  const __m128i words = _mm_packs_epi32(low, high);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packs_epi16(words, words)));
#else
  std::uint64_t bytes = 0;
  for (int l = 0; l < LANES; ++l) bytes |= std::uint64_t{static_cast<std::uint8_t>(v[l])} << (8 * l);
  return bytes;
#endif
}

inline void LoadLanes(Lanes& l, const std::int32_t* p, std::size_t at) { std::memcpy(&l, p + at, sizeof l); }

// Row a of the table: JudgePair's verdict of a with each group as its
// successor.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void FillRow(std::size_t a) {
  VerdictTable& t = g_table;
  const std::size_t n = g_keys.size();
  const SortKey& ka = g_keys[a];
  std::uint8_t* row = t.verdicts.data() + a * t.stride;
  if (t.plain[a] == 0) {
    for (std::size_t j = 0; j < n; ++j) row[j] = static_cast<std::uint8_t>(JudgePair(ka, g_keys[j]));
    return;
  }
  // CompareAxisIntervals(a0, a1, b0, b1) is non-zero when b lies on the other
  // side of the eye, or a spans it, or b lies on a's side and farther: for a
  // negative, (b1, b0) before (a1, a0); for a positive, (b0, b1) after
  // (a0, a1), which is (-b1, -b0) before (-a1, -a0). It is 1 when b lies on
  // a's side and farther, or a spans the eye: then every b counts as on its
  // side, and farther, as no plain end reaches the 32-bit limit.
  struct Axis {
    Lanes low, high;                 // a's ends
    const std::int32_t* first;       // b's ends in the order compared ...
    const std::int32_t* second;
    Lanes firstLimit, secondLimit;   // ... and a's
    const std::int32_t* sameSide;    // b lies on a's side
    const std::int32_t* otherSide;
  } axes[3];
  for (int i = 0; i < 3; ++i) {
    const std::int32_t lo = ka.box[0].clamped[2 * i];
    const std::int32_t hi = ka.box[0].clamped[2 * i + 1];
    const bool negative = lo < 0;
    const bool spans = negative != (hi < 0);
    Axis& x = axes[i];
    x.low = Lanes{} + lo;
    x.high = Lanes{} + hi;
    x.first = negative ? t.ends[2 * i + 1].data() : t.mirrored[2 * i].data();
    x.second = negative ? t.ends[2 * i].data() : t.mirrored[2 * i + 1].data();
    x.firstLimit = Lanes{} + (spans ? INT32_MAX : negative ? hi : -lo);
    x.secondLimit = Lanes{} + (negative ? lo : -hi);
    x.sameSide = spans ? t.everyone.data() : negative ? t.negative[i].data() : t.positive[i].data();
    x.otherSide = negative ? t.positive[i].data() : t.negative[i].data();
  }
  const Lanes number = Lanes{} + static_cast<std::int32_t>(ka.number);
  for (std::size_t j = 0; j < t.stride; j += LANES) {
    Lanes overlapAll = Lanes{} - 1, allOne = Lanes{} - 1, anyNonZero = Lanes{};
    for (int i = 0; i < 3; ++i) {
      const Axis& x = axes[i];
      Lanes b0, b1, first, second, sameSide, otherSide;
      LoadLanes(b0, t.ends[2 * i].data(), j);
      LoadLanes(b1, t.ends[2 * i + 1].data(), j);
      LoadLanes(first, x.first, j);
      LoadLanes(second, x.second, j);
      LoadLanes(sameSide, x.sameSide, j);
      LoadLanes(otherSide, x.otherSide, j);
      const Lanes overlap = (x.low < b1) & (b0 < x.high);
      const Lanes farther = (first < x.firstLimit) | ((first == x.firstLimit) & (second < x.secondLimit));
      const Lanes one = sameSide & farther;
      overlapAll &= overlap;
      allOne &= overlap | one;
      anyNonZero |= ~overlap & (one | otherSide);
    }
    Lanes plain, numbers;
    LoadLanes(plain, t.plain.data(), j);
    LoadLanes(numbers, t.numbers.data(), j);
    const Lanes aside = overlapAll | ~plain | (numbers == number);
    const Lanes judged = (allOne & static_cast<std::int32_t>(Verdict::SETTLED_SWAP)) |
                         (~allOne & anyNonZero & static_cast<std::int32_t>(Verdict::UNSETTLED_SWAP));
    const std::uint64_t bytes = NarrowLanes(aside | judged);
    std::memcpy(row + j, &bytes, sizeof bytes);
    if ((bytes & 0x8080808080808080u) != 0) {
      for (std::size_t l = j; l < j + LANES && l < n; ++l) {
        if (row[l] == 0xFF) row[l] = static_cast<std::uint8_t>(JudgePair(ka, g_keys[l]));
      }
    }
  }
}

// a's row of the table, or null while it has none.
const std::uint8_t* RowOf(std::uint32_t a) {
  const VerdictTable& t = g_table;
  return t.ready[a] != 0 ? t.verdicts.data() + a * t.stride : nullptr;
}

// a's verdict with b, for a without a row yet: one that has been the first
// of enough pairs gets its row now.
Verdict JudgeOrFillRow(std::uint32_t a, std::uint32_t b) {
  VerdictTable& t = g_table;
  if (t.stride != 0 && ++t.uses[a] >= ROW_AFTER_USES) {
    FillRow(a);
    t.ready[a] = 1;
    return static_cast<Verdict>(t.verdicts[a * t.stride + b]);
  }
  return JudgePair(g_keys[a], g_keys[b]);
}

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

// A verdict that moves b in front of a.
bool Swaps(Verdict v) { return (static_cast<int>(v) & 1) != 0; }

// Steps from position 79 on share the last mark and clear it, and the one
// before, at every step: there a verdict's marks never decide a later step,
// and a step is its verdict's swap alone.
constexpr int SHARED_MARK_STEP = MARK_COUNT - 2;  // the first step at position 79

// The steps of one pass from the shared mark's position on: the group
// carried so far goes on behind each successor that it must follow. The
// carried group's place in the order is written when it stops.
bool TailPass(int length) {
  g_marks[MARK_COUNT - 2] = g_marks[MARK_COUNT - 1] = 0;
  std::uint32_t* order = g_order.data();
  bool swapped = false;
  int at = SHARED_MARK_STEP;
  std::uint32_t c = order[at];
  while (at + 1 < length) {
    if (const std::uint8_t* row = RowOf(c)) {
      // The run of successors that c goes behind, with a row's verdicts.
      int k = at + 1;
      while (k < length && Swaps(static_cast<Verdict>(row[order[k]]))) {
        order[k - 1] = order[k];
        ++k;
      }
      swapped = swapped || k > at + 1;
      at = k - 1;
      if (k == length) break;
    } else if (Swaps(JudgeOrFillRow(c, order[at + 1]))) {
      order[at] = order[at + 1];
      swapped = true;
      ++at;
      continue;
    }
    order[at] = c;
    c = order[at + 1];
    ++at;
  }
  order[at] = c;
  return swapped;
}

// The steps of one pass before the shared mark: step `at` is at position
// at + 1, and the marks of the positions next to it are within the marks.
// A step's marks and swap follow from its verdict by selection rather than
// by branches, as the verdicts come in no order a predictor learns; the
// carried group and the marks of the step's own and next positions travel
// in registers from one step to the next.
bool HeadPass(int steps) {
  std::uint32_t* order = g_order.data();
  std::uint32_t c = order[0];
  std::uint8_t before = g_marks[0];
  std::uint8_t mark = g_marks[1];
  bool swapped = false;
  for (int m = 1; m <= steps; ++m) {
    const std::uint32_t b = order[m];
    const std::uint8_t after = g_marks[m + 1];
    const bool open = mark == 0;
    unsigned v = static_cast<unsigned>(Verdict::KEEP);
    if (const std::uint8_t* row = RowOf(c)) {
      v = open ? row[b] : v;
    } else if (open) {
      v = static_cast<unsigned>(JudgeOrFillRow(c, b));
    }
    const bool swap = (v & 1) != 0;
    // A settled or unsettled swap clears the marks either side; a settled
    // verdict sets the step's own, an unsettled swap clears it.
    const bool clearSides = v == static_cast<unsigned>(Verdict::SETTLED_SWAP) ||
                            v == static_cast<unsigned>(Verdict::UNSETTLED_SWAP);
    g_marks[m - 1] = clearSides ? 0 : before;
    before = open ? static_cast<std::uint8_t>(v <= static_cast<unsigned>(Verdict::SETTLED_SWAP)) : mark;
    mark = clearSides ? 0 : after;
    order[m - 1] = swap ? b : c;
    c = swap ? c : b;
    swapped = swapped || swap;
  }
  g_marks[steps] = before;
  g_marks[steps + 1] = mark;
  order[steps] = c;
  return swapped;
}

// Bubble passes over g_order: each step compares the group carried so far
// with its successor, and a swap moves the successor in front of it.
void RunPasses() {
  const int length = static_cast<int>(g_order.size());
  const int headSteps = std::min(length - 1, SHARED_MARK_STEP);
  for (int pass = 0; pass < length; ++pass) {
    bool swapped = headSteps > 0 && HeadPass(headSteps);
    if (length - 1 > SHARED_MARK_STEP && TailPass(length)) swapped = true;
    if (!swapped) return;
  }
}

}  // namespace

std::uint16_t CompareSiblingGroups(std::uint8_t* a, std::uint8_t* b) {
  SortKey ka;
  SortKey kb;
  MakeSortKey(a, &ka);
  MakeSortKey(b, &kb);
  // A pair on its own is taken as the first two groups of a chain.
  const int m = 1;
  if (g_marks[m] != 0) return 0;
  return ApplyVerdict(JudgePair(ka, kb), m);
}

void SortSiblingGroups(std::uint8_t* head, std::uint8_t* parent) {
  std::fill(g_marks, g_marks + MARK_COUNT, std::uint8_t{0});
  for (Extents& e : g_cache) e.object = 0xFFFF;
  std::uint8_t* const tail = TakeChain(head);
  const std::size_t length = g_keys.size();
  g_order.resize(length);
  for (std::size_t i = 0; i < length; ++i) g_order[i] = static_cast<std::uint32_t>(i);
  PrepareTable();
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
