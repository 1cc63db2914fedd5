// The draw-order sort on crowded scenes: boxes that overlap on some axes and
// not others, objects on both sides of the eye's planes, objects whose turned
// flag is set without a turning rotation, and children sorted inside their
// parents. The orders were taken from the sort as first written; a faster
// sort must give exactly the same ones.
#include <cstdint>
#include <string>
#include <vector>

#include "include/object_records.h"
#include "render/facets.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "render/tests/render_world.h"
#include "engine/display_list_buffers.h"

namespace {

class CrowdedWorld : public RenderWorld {
 protected:
  CrowdedWorld() {
    room_ = 401;
    listLimit_ = 400000;
  }

  // `count` objects placed by a fixed sequence; every ninth is the parent of
  // the next two.
  void Scatter(std::uint32_t seed, int count) {
    std::uint32_t state = seed;
    auto next = [&](int range) {
      state = state * 1664525u + 1013904223u;
      return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    int parent = -1;
    int children = 0;
    for (int n = 1; n <= count; ++n) {
      const std::array<std::int32_t, 3> position = {next(5000) - 2500, next(3000) - 1500, 200 + next(7000)};
      const std::array<std::int32_t, 3> size = {40 + next(900), 40 + next(900), 40 + next(900)};
      std::uint8_t* o = Object(static_cast<std::uint16_t>(n), position, size, 0);
      if (n % 7 == 3) o[OBJECT_OPTION_BYTE_60] |= 0x80;
      if (children > 0) {
        Link(static_cast<std::uint16_t>(parent), static_cast<std::uint16_t>(n));
        --children;
        continue;
      }
      Link(0, static_cast<std::uint16_t>(n));
      if (n % 9 == 0) {
        parent = n;
        children = 2;
      }
    }
  }

  // Every chain of the sorted list, parents before their children, as text.
  static void Describe(const std::uint8_t* first, std::string* out) {
    std::vector<const std::uint8_t*> groups;
    for (const std::uint8_t* g = first; g != nullptr; g = NextGroup(g)) {
      groups.push_back(g);
      *out += std::to_string(ReadU16LE(g + 4)) + ' ';
    }
    *out += '|';
    for (const std::uint8_t* g : groups)
      if (FirstChild(g) != nullptr) Describe(FirstChild(g), out);
  }

  std::string SortedOrder() {
    RenderView(Root());
    std::string order;
    Describe(FirstChild(SortDisplayList()), &order);
    return order;
  }

  static std::uint32_t Fingerprint(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
  }
};

TEST_F(CrowdedWorld, SortsInTheSameOrderAsTheFirstSort) {
  struct Case {
    std::uint32_t seed;
    int objects;
    std::uint32_t fingerprint;
  };
  const Case cases[] = {{1, 40, 0xb100c0e8u}, {2, 120, 0x2ebbd90eu}, {3, 400, 0x9c9eed2cu}};
  for (const Case& c : cases) {
    for (int n = 1; n < next_; ++n) {
      std::uint8_t* o = world_ + 256 + 68 * n;
      std::memset(o, 0, 68);
    }
    std::memset(world_ + 256 + 8, 0, 4);
    Scatter(c.seed, c.objects);
    const std::string order = SortedOrder();
    EXPECT_EQ(Fingerprint(order), c.fingerprint) << "seed " << c.seed << ": " << order;
  }
}

// Hand-made chains of groups, for the cases a walked world seldom makes:
// equal boxes, pieces of one object, groups without an object, sort lists
// either way, boxes on both sides of the eye, and children under turned,
// absolute and unsorted parents. The orders were taken from the sort as it
// stood before it was made faster.
struct Body {
  std::uint16_t n;
  std::array<std::int32_t, 3> position;
  std::array<std::int32_t, 3> size;
  std::uint8_t byte60 = 0;
  std::uint8_t byte61 = 0;
  std::uint16_t turn = 0;  // a turn about the second axis, round the box's middle
};
// A group of the chain below group `parent` (-1: the root's chain), for
// object `object` (kMissing: no object, kOutside: a reference outside the
// world), numbered `number`, with a sort list when `listed` is not empty.
constexpr int kMissing = -1;
constexpr int kOutside = -2;
struct Node {
  std::uint16_t number;
  int object;
  int parent = -1;
  std::vector<std::uint16_t> listed = {};
};
struct Scene {
  const char* name;
  std::vector<Body> bodies;
  std::vector<Node> nodes;
  std::array<std::int32_t, 3> eye;
  const char* order;
};

class AwkwardChains : public RenderWorld {
 protected:
  AwkwardChains() { room_ = 200; }

  // Builds the scene's objects, afresh, and its chains.
  void Build(const Scene& scene) {
    for (int n = 1; n < next_; ++n) std::memset(world_ + 256 + 68 * n, 0, 68);
    std::memset(world_ + 256 + 8, 0, 4);
    std::memset(slots_ + 32, 0, sizeof(std::uint32_t) * 32 * static_cast<std::size_t>(room_ - 1));
    recordsUsed_ = 0;
    for (const Body& b : scene.bodies) {
      std::uint8_t* o = Object(b.n, b.position, b.size, 0);
      o[OBJECT_OPTION_BYTE_60] = b.byte60;
      o[OBJECT_OPTION_BYTE_61] = b.byte61;
      Link(0, b.n);
      if (b.turn != 0) {
        std::vector<std::uint8_t> body(26, 0);
        WriteU16LE(body.data() + 2, b.turn);
        for (int i = 0; i < 3; ++i) {
          WriteU32LE(body.data() + 14 + 4 * i, static_cast<std::uint32_t>(b.size[static_cast<std::size_t>(i)] / 2));
        }
        Attach(b.n, 3, body);
      }
    }
    std::uint8_t* list = DisplayListBuffers[0];
    std::uint8_t* at = list;
    std::vector<std::uint8_t*> groups;
    auto header = [&](std::uint16_t number, std::uint32_t object) {
      std::uint8_t* g = at;
      std::memset(g, 0, DISPLAY_GROUP_SIZE);
      WriteU16LE(g + 2, DISPLAY_GROUP_SIZE);
      WriteU16LE(g + GROUP_OBJECT_NUMBER, number);
      WriteU32LE(g + GROUP_OBJECT_REFERENCE, object);
      at += DISPLAY_GROUP_SIZE;
      return g;
    };
    std::uint8_t* root = header(0, 0);
    WriteU16LE(at, 0xFFFF);
    at += 2;
    for (const Node& node : scene.nodes) {
      std::uint32_t object = 0;
      if (node.object == kOutside) object = Address32(records_);
      if (node.object >= 0) object = Address32(world_ + 256 + 68 * node.object);
      std::uint8_t* g = header(node.number, object);
      if (!node.listed.empty()) {
        WriteU16LE(at, 4);
        WriteU16LE(at + 2, static_cast<std::uint16_t>(4 + 2 * node.listed.size()));
        for (std::size_t i = 0; i < node.listed.size(); ++i) WriteU16LE(at + 4 + 2 * i, node.listed[i]);
        at += 4 + 2 * node.listed.size();
      }
      WriteU16LE(at, 0xFFFF);
      at += 2;
      std::uint8_t* parent = node.parent < 0 ? root : groups[static_cast<std::size_t>(node.parent)];
      std::uint8_t* last = FirstChild(parent);
      if (last == nullptr) {
        WriteU32LE(parent + GROUP_FIRST_CHILD, Address32(g));
      } else {
        while (NextGroup(last) != nullptr) last = NextGroup(last);
        WriteU32LE(last + GROUP_NEXT, Address32(g));
        WriteU32LE(g + GROUP_PREVIOUS, Address32(last));
      }
      groups.push_back(g);
    }
    ListWriteLimit = at + 64;
    CameraRecord.xview = scene.eye[0];
    CameraRecord.yview = scene.eye[1];
    CameraRecord.zview = scene.eye[2];
    std::fill(AccumulatedPosition, AccumulatedPosition + 3, 0);
  }

  // The sorted chains, parents before their children; each chain's links
  // are checked both ways as it is read.
  static void Describe(const std::uint8_t* parent, std::string* out) {
    std::vector<const std::uint8_t*> groups;
    const std::uint8_t* previous = nullptr;
    for (const std::uint8_t* g = FirstChild(parent); g != nullptr; g = NextGroup(g)) {
      EXPECT_EQ(Ptr(ReadU32LE(g + GROUP_PREVIOUS)), previous) << "group " << ReadU16LE(g + 4);
      previous = g;
      groups.push_back(g);
      *out += std::to_string(ReadU16LE(g + 4)) + ' ';
    }
    *out += '|';
    for (const std::uint8_t* g : groups)
      if (FirstChild(g) != nullptr) Describe(g, out);
  }
};

// Boxes of 100 a side at (x, y, z).
Body Box(std::uint16_t n, std::int32_t x, std::int32_t y, std::int32_t z, std::uint8_t byte60 = 0,
                        std::uint8_t byte61 = 0, std::uint16_t turn = 0) {
  return {n, {x, y, z}, {100, 100, 100}, byte60, byte61, turn};
}

TEST_F(AwkwardChains, SortInTheSameOrderAsTheFirstSort) {
  const Scene scenes[] = {
      {"equal boxes, pieces of one object and mirror images either side of the eye",
       {Box(1, -50, -50, 500), Box(2, -50, -50, 500), Box(3, -50, -50, 500), Box(4, -150, -50, 800),
        Box(5, 50, -50, 800), Box(6, -50, -50, 300)},
       {{1, 1}, {2, 2}, {1, 1}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {5, 5}, {4, 4}},
       {0, 0, 0},
       "5 4 5 4 1 2 1 3 6 |"},
      {"boxes that intersect, share an axis or two, or hold one another",
       {{1, {-200, -200, 400}, {400, 400, 400}}, Box(2, -50, -50, 450), Box(3, 0, 0, 700), Box(4, 0, 300, 420),
        Box(5, 300, 0, 420), Box(6, -60, -60, 1000), {7, {-500, -20, 380}, {1000, 40, 40}}},
       {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}},
       {0, 0, 0},
       "4 5 6 3 1 2 7 |"},
      {"groups without an object at the head, between others and at the end",
       {Box(1, 0, 0, 300), Box(2, 0, 0, 900), Box(3, 0, 0, 600)},
       {{40, kMissing}, {1, 1}, {41, kOutside}, {2, 2}, {42, kMissing}, {43, kMissing}, {3, 3}, {44, kOutside}},
       {0, 0, 0},
       "40 41 2 42 43 3 44 1 |"},
      {"sort lists either way, with and without the swap bit",
       {Box(1, 0, 0, 300), Box(2, 0, 0, 900), Box(3, 0, 0, 900), Box(4, 0, 0, 300), Box(5, 0, 0, 300),
        Box(6, 0, 0, 900), Box(7, 0, 0, 300), Box(8, 0, 0, 900)},
       {{1, 1, -1, {0x0002}},
        {2, 2},
        {3, 3, -1, {0x8004, 0x0009}},
        {4, 4},
        {5, 5},
        {6, 6, -1, {0x0005}},
        {7, 7},
        {8, 8, -1, {0x8007}}},
       {0, 0, 0},
       "1 2 4 3 6 5 7 8 |"},
      {"children under a turned parent, an absolute child and a parent whose children stay",
       {{10, {-400, -400, 1000}, {800, 800, 800}, 0, 0, 0x8000}, Box(11, -300, -50, 100), Box(12, 200, -50, 100),
        Box(13, -50, -50, 600), Box(14, -50, -50, 300, 0x80, 0x20),
        {20, {-400, -400, 3000}, {800, 800, 800}, 0, 0x80}, Box(21, 0, 0, 100), Box(22, 0, 0, 600),
        {30, {1000, 0, 500}, {200, 200, 200}, 0x80, 0, 0x4000}, Box(31, 0, 0, 10), Box(32, 0, 0, 150),
        Box(33, -50, 0, 50)},
       {{20, 20},
        {21, 21, 0},
        {22, 22, 0},
        {10, 10},
        {11, 11, 3},
        {12, 12, 3},
        {13, 13, 3},
        {14, 14, 3},
        {30, 30},
        {31, 31, 8},
        {32, 32, 8},
        {33, 33, 10}},
       {100, 0, -500},
       "20 10 30 |21 22 |11 13 12 14 |32 31 |33 |"},
  };
  for (const Scene& scene : scenes) {
    Build(scene);
    std::string order;
    Describe(SortDisplayList(), &order);
    EXPECT_EQ(order, scene.order) << scene.name;
  }
}

// The same numbers on every machine, so that a pinned order stays pinned.
struct SceneNumbers {
  std::uint32_t state;
  std::int32_t operator()(int range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(range));
  }
};

// More turned boxes in one chain than the sort keeps extents for, and more
// groups than it has marks.
TEST_F(AwkwardChains, LongChainOfTurnedBoxes) {
  Scene scene{"", {}, {}, {0, 0, 0}, ""};
  SceneNumbers next{7u};
  for (std::uint16_t n = 1; n <= 150; ++n) {
    scene.bodies.push_back(Box(n, next(3000) - 1500, next(2000) - 1000, 100 + next(5000), 0x80, 0,
                               static_cast<std::uint16_t>(next(4) * 0x2000)));
    scene.nodes.push_back({n, n});
  }
  Build(scene);
  std::string order;
  Describe(SortDisplayList(), &order);
  EXPECT_EQ(order,
            "27 30 65 123 23 2 100 84 71 143 138 8 120 124 22 32 68 34 21 110 76 145 50 31 40 80 52 83 "
            "102 37 35 9 112 45 61 81 107 57 93 44 116 53 113 42 62 59 90 87 92 5 96 85 115 104 70 69 "
            "11 73 101 16 131 109 20 38 111 114 12 77 28 125 150 43 3 17 95 117 58 63 6 29 91 140 75 "
            "133 51 128 94 149 56 49 78 55 118 119 103 54 147 19 142 130 67 137 129 99 60 141 14 106 "
            "13 121 136 105 1 82 7 135 148 132 146 10 108 24 36 139 98 144 88 97 79 48 46 15 66 86 41 "
            "89 74 126 4 18 39 134 33 47 25 127 122 64 26 72 |");
}

// A chain whose last group leads back to its first (both ways) is sorted as
// the groups up to the repeat and ended there, not followed round and round.
TEST_F(AwkwardChains, ChainThatComesBackToItselfEndsAtTheRepeat) {
  const Scene scene{"", {Box(1, 0, 0, 300), Box(2, 0, 0, 900), Box(3, 0, 0, 600)}, {{1, 1}, {2, 2}, {3, 3}},
                    {0, 0, 0}, ""};
  for (const bool consistent : {true, false}) {
    Build(scene);
    std::uint8_t* first = FirstChild(DisplayListBuffers[0]);
    std::uint8_t* last = NextGroup(NextGroup(first));
    WriteU32LE(last + GROUP_NEXT, Address32(first));
    if (consistent) WriteU32LE(first + GROUP_PREVIOUS, Address32(last));
    std::string order;
    Describe(SortDisplayList(), &order);
    EXPECT_EQ(order, "2 3 1 |") << consistent;
  }
}

// The eye amid a cloud of boxes on a coarse grid: boxes on both sides of it
// and across it on every axis, many sharing an end, some intersecting, and
// pieces of one object; a long chain, so that its groups are compared with
// nearly all the others, pass after pass.
TEST_F(AwkwardChains, EyeAmidACloudOfBoxes) {
  Scene scene{"", {}, {}, {0, 0, 0}, ""};
  SceneNumbers next{11u};
  for (std::uint16_t n = 1; n <= 180; ++n) {
    const std::array<std::int32_t, 3> at = {250 * (next(25) - 12), 250 * (next(25) - 12), 250 * (next(25) - 12)};
    const std::array<std::int32_t, 3> size = {250 * (1 + next(3)), 250 * (1 + next(3)), 250 * (1 + next(3))};
    scene.bodies.push_back({n, at, size});
    scene.nodes.push_back({static_cast<std::uint16_t>(n % 60 == 0 ? n - 1 : n), n});
  }
  Build(scene);
  std::string order;
  Describe(SortDisplayList(), &order);
  EXPECT_EQ(order,
            "16 167 121 27 119 34 142 78 68 29 98 55 18 109 31 56 81 20 138 132 94 37 101 26 119 12 57 "
            "127 10 45 58 93 48 66 103 8 159 112 115 99 110 74 113 4 86 59 49 3 137 42 13 157 38 166 "
            "176 111 114 104 44 153 33 133 23 9 28 62 52 145 126 152 73 82 2 163 128 156 71 90 7 69 "
            "161 178 21 30 140 131 46 143 39 83 35 171 41 79 50 51 154 19 70 125 135 151 100 162 174 "
            "141 63 175 123 11 88 22 1 24 107 72 65 108 67 177 25 124 53 97 59 89 173 75 169 118 150 "
            "116 5 36 155 172 106 77 179 85 164 148 91 117 158 165 43 95 32 47 14 17 105 15 80 102 170 "
            "96 139 87 122 130 129 149 92 168 134 54 147 6 136 84 64 76 61 144 146 40 179 160 |");
}

}  // namespace
