// The draw-order sort on crowded scenes: boxes that overlap on some axes and
// not others, objects on both sides of the eye's planes, objects whose turned
// flag is set without a turning rotation, and children sorted inside their
// parents. The orders were taken from the sort as first written; a faster
// sort must give exactly the same ones.
#include <cstdint>
#include <string>
#include <vector>

#include "include/object_records.h"
#include "render/render_view.h"
#include "render/tests/render_world.h"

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

}  // namespace
