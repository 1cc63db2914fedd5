#include "world/old_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "world/memory_blocks.h"
#include "world/resource_dialogues.h"
#include "world/tests/old_resource_builder.h"
#include "world/tests/test_files.h"

namespace {

using old_resources::Build;
using old_resources::Dialogue;
using old_resources::Item;
using old_resources::Root;

// A converted part, freed at the end of the test.
struct Converted {
  ConvertedResources r{};
  bool ok = false;
  explicit Converted(const std::vector<std::uint8_t>& old) {
    ok = ConvertOldResources(old.data(), static_cast<std::uint32_t>(old.size()), &r);
  }
  ~Converted() {
    if (ok) FreeMemory(r.buffer);
  }
  std::vector<std::uint8_t> bytes() const { return {r.buffer, r.buffer + r.used}; }
  // The record of item `number` of dialogue `d`.
  const std::uint8_t* Record(int d, int number) const {
    std::uint32_t length = 0;
    const std::uint8_t* dialogue = ResourceDialogueAt(r.buffer, r.used, d, &length);
    if (dialogue == nullptr) return nullptr;
    for (const std::uint8_t* at = dialogue; ReadU16LE(at) != 0xFFFF; at += ReadU16LE(at + 2)) {
      if (ReadU16LE(at + 4) == number) return at;
    }
    return nullptr;
  }
};

std::uint16_t Descriptor(const std::uint8_t* r, int k) { return ReadU16LE(r + 12 + 6 * k); }
std::int32_t Value(const std::uint8_t* r, int k) { return ReadI32LE(r + 14 + 6 * k); }
std::string StringAt(const std::uint8_t* r, int k) {
  return reinterpret_cast<const char*>(r + static_cast<std::uint32_t>(Value(r, k)));
}

// A dialogue at the top left with a text and a button below it.
Dialogue Panel() {
  Dialogue d{"PANEL", {Root(200, 100, 1)}};
  Item text;
  text.type = 1;
  text.width = 80;
  text.height = 10;
  text.sibling = 2;
  text.colour = 17;
  text.fill = 17;
  text.text = "Hello";
  text.hasText = true;
  Item button;
  button.type = 2;
  button.x = 10;
  button.y = 40;
  button.width = 60;
  button.height = 20;
  button.p = 1;
  d.items = {d.items[0], text, button};
  return d;
}

TEST(OldResourcesTest, APartWithoutDialoguesIsTheHeaderAndOneEndWord) {
  Converted c(Build({}));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.r.used, 258u);
  EXPECT_EQ(std::memcmp(c.r.buffer + 244, "RESC", 4), 0);
  EXPECT_EQ(c.r.buffer[254], 4);
  EXPECT_EQ(c.r.buffer[255], 0);
  EXPECT_EQ(ReadU16LE(c.r.buffer + 256), 0xFFFF);
  EXPECT_EQ(CountDialogues(c.r.buffer, c.r.used), 0);
}

TEST(OldResourcesTest, OnlyOldResourcePartsAreConverted) {
  EXPECT_FALSE(Converted(Build({Panel()}, 4)).ok);
  std::vector<std::uint8_t> current = Build({Panel()});
  std::memcpy(current.data() + 244, "RESC", 4);
  EXPECT_FALSE(Converted(current).ok);
}

TEST(OldResourcesTest, ADialogueBecomesItsRecordsWithItsSizeAndName) {
  Converted c(Build({Panel()}));
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(CountDialogues(c.r.buffer, c.r.used), 1);
  const std::uint8_t* root = c.Record(0, 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ReadU16LE(root), 2);                        // a dialogue
  EXPECT_EQ(Value(root, 1), -32768);                    // x 0 of a dialogue: centred
  EXPECT_EQ(static_cast<std::uint32_t>(Value(root, 5)) & 0x20000000u, 0x20000000u);
  EXPECT_EQ(static_cast<std::uint32_t>(Value(root, 8)), 0x58000002u);
  EXPECT_EQ(Descriptor(root, 9), 0x1003);
  EXPECT_EQ(StringAt(root, 9), "PANEL");
  std::uint32_t length = 0;
  ResourceDialogueAt(c.r.buffer, c.r.used, 0, &length);
  EXPECT_EQ(static_cast<std::uint32_t>(Value(root, 11)), length);
  EXPECT_EQ(ResourceDialogueName(root, length), std::string("PANEL"));

  const std::uint8_t* text = c.Record(0, 1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ReadU16LE(text), 6);
  EXPECT_EQ(Value(text, 1), 0);  // x 0 of an item stays 0
  EXPECT_EQ(Value(text, 6), 1);  // colour 17 becomes 1
  EXPECT_EQ(Value(text, 7), 13);  // fill 17 becomes 13
  EXPECT_EQ(StringAt(text, 9), "Hello");
  EXPECT_EQ(ReadU16LE(text + 8), 2);       // next sibling
  EXPECT_EQ(ReadU16LE(root + 6), 1);       // first child
  EXPECT_EQ(ReadU16LE(text + 6), 0xFFFF);  // no child
}

struct ButtonCase {
  std::uint32_t frame;     // P
  std::uint32_t flags;
  std::int32_t x, width;   // attributes 1 and 3 after conversion
  std::int32_t attribute11;
};

// A button of frame width v gets an inset from it; a button with a frame
// then grows by 2 on each side again, as every framed item does.
TEST(OldResourcesTest, ButtonsTakeTheirFrameAsAnInset) {
  const ButtonCase cases[] = {
      {1, 0, 10, 60, 1},     // inset -2, then framed
      {1, 0x800, 8, 64, 3},  // inset 0, framed
      {0, 0, 10, 60, 0},     // no frame at all
      {0, 0x800, 9, 62, 1},  // inset -1, framed
      {4, 0, 7, 66, 4},      // inset 1, framed
  };
  for (const ButtonCase& k : cases) {
    Dialogue d = Panel();
    d.items[2].p = k.frame;
    d.items[2].flags = k.flags;
    Converted c(Build({d}));
    ASSERT_TRUE(c.ok);
    const std::uint8_t* button = c.Record(0, 2);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ReadU16LE(button), 5);
    EXPECT_EQ(Value(button, 1), k.x) << k.frame << " " << k.flags;
    EXPECT_EQ(Value(button, 3), k.width) << k.frame << " " << k.flags;
    EXPECT_EQ(Value(button, 11), k.attribute11) << k.frame << " " << k.flags;
  }
}

Item Field(std::uint8_t subtype, std::uint8_t sibling) {
  Item f;
  f.type = 5;
  f.width = 100;
  f.height = 12;
  f.sibling = sibling;
  f.hasBlock = true;
  f.subtype = subtype;
  f.bitWidth = 16;
  f.byteOffset = 4;
  f.e6 = 0;
  f.e10 = 100;
  f.blockText = "Value";
  return f;
}

TEST(OldResourcesTest, InputItemsFormARingThatTheDialogueEnters) {
  Dialogue one{"ONE", {Root(100, 50, 1), Field(8, 255)}};
  Converted a(Build({one}));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(ReadU16LE(a.Record(0, 0) + 10), 1);       // the dialogue enters at the field
  EXPECT_EQ(ReadU16LE(a.Record(0, 1) + 10), 0xFFFF);  // a single field links to nothing
  EXPECT_EQ(ReadU16LE(a.Record(0, 1) + 12), 0xFFFF);

  Dialogue three{"THREE", {Root(100, 50, 1), Field(8, 2), Field(9, 3), Field(7, 255)}};
  Converted b(Build({three}));
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(ReadU16LE(b.Record(0, 0) + 10), 1);
  const int next[] = {0, 2, 3, 1};
  const int previous[] = {0, 3, 1, 2};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(ReadU16LE(b.Record(0, i) + 10), next[i]) << i;
    EXPECT_EQ(ReadU16LE(b.Record(0, i) + 12), previous[i]) << i;
  }
  // The variable: bit 0, 16 bits wide, at byte 4.
  EXPECT_EQ(static_cast<std::uint32_t>(Value(b.Record(0, 1), 11)), (15u << 24) + 4);
  EXPECT_EQ(StringAt(b.Record(0, 1), 9), "Value");
}

TEST(OldResourcesTest, ItemsOfAFramedParentMoveInside) {
  Dialogue d = Panel();
  d.items[0].flags |= 0x800;
  d.items[1].x = 5;
  d.items[1].y = 1;
  Converted c(Build({d}));
  ASSERT_TRUE(c.ok);
  const std::uint8_t* root = c.Record(0, 0);
  EXPECT_EQ(Value(root, 3), 204);
  EXPECT_EQ(Value(c.Record(0, 1), 1), 7);
  EXPECT_EQ(Value(c.Record(0, 1), 2), 3);
}

TEST(OldResourcesTest, ASecondAttemptGivesTheBytesOfALargeEnoughFirstOne) {
  // Many wide list fields grow the part far beyond its first estimate.
  Dialogue d{"LISTS", {Root(300, 200, 1)}};
  for (int i = 1; i < 200; ++i) {
    d.items.push_back(Field(10, i + 1 < 200 ? static_cast<std::uint8_t>(i + 1) : 255));
    d.items.back().blockText.clear();
  }
  const std::vector<std::uint8_t> old = Build({d, d, d, d});
  std::vector<std::uint8_t> padded = old;
  padded.resize(old.size() * 4, 0);  // a larger part: a larger first buffer
  Converted small(old);
  Converted large(padded);
  ASSERT_TRUE(small.ok);
  ASSERT_TRUE(large.ok);
  EXPECT_GT(small.r.used, ((639 * old.size()) >> 8) + 4096);
  EXPECT_EQ(small.bytes(), large.bytes());
  EXPECT_EQ(CountDialogues(small.r.buffer, small.r.used), 4);
}

TEST(OldResourcesTest, BrokenOldPartsAreRefusedOrReadSafely) {
  // A root item beyond the item table.
  std::vector<std::uint8_t> beyond = Build({Panel()});
  WriteU16LE(beyond.data() + 258, 500);
  EXPECT_FALSE(Converted(beyond).ok);
  // A directory longer than the part.
  std::vector<std::uint8_t> longDirectory = Build({Panel()});
  WriteU16LE(longDirectory.data() + 256, 30000);
  EXPECT_FALSE(Converted(longDirectory).ok);
  // A root item that is no dialogue.
  Dialogue plain = Panel();
  plain.items[0].type = 7;
  EXPECT_FALSE(Converted(Build({plain})).ok);
  // Links that run in a circle end.
  Dialogue circle = Panel();
  circle.items[2].sibling = 1;
  circle.items[1].child = 0;
  EXPECT_TRUE(Converted(Build({circle})).ok);
  // A text outside the part reads as no text.
  Dialogue lost = Panel();
  lost.items[2].flags = 0x8000 | 0x2;  // a text button whose label is an offset
  lost.items[2].q = 0x7FFFFFF0;
  Converted c(Build({lost}));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(Descriptor(c.Record(0, 2), 8), 0x0003);
  EXPECT_EQ(Value(c.Record(0, 2), 8), -1);
}

// An old part whose fields contradict one another, found by the fuzz target:
// the records it would give do not chain, so the conversion fails and leaves
// no part behind.
TEST(OldResourcesTest, AConversionWhoseRecordsWouldNotChainFails) {
  const std::vector<std::uint8_t> old = testfiles::ReadBytes(ORVANE_TEST_DATA_DIR "/contradictory_old_resources.rsc");
  ASSERT_GT(old.size(), 256u);
  const Converted c(old);
  EXPECT_FALSE(c.ok);
}

TEST(OldResourcesTest, CountDialoguesRefusesRecordsThatDoNotChain) {
  Converted c(Build({Panel(), Panel()}));
  ASSERT_TRUE(c.ok);
  std::vector<std::uint8_t> part = c.bytes();
  EXPECT_EQ(CountDialogues(part.data(), static_cast<std::uint32_t>(part.size())), 2);
  EXPECT_EQ(CountDialogues(part.data(), static_cast<std::uint32_t>(part.size() - 1)), -1);
  EXPECT_EQ(CountDialogues(nullptr, 0), -1);
  // A dialogue size that runs past the part.
  std::vector<std::uint8_t> broken = part;
  WriteU32LE(broken.data() + 256 + 14 + 66, 60000);
  EXPECT_EQ(CountDialogues(broken.data(), static_cast<std::uint32_t>(broken.size())), -1);
  // A root record that is not a dialogue.
  std::vector<std::uint8_t> notDialogue = part;
  WriteU32LE(notDialogue.data() + 256 + 14 + 30, 0);
  EXPECT_EQ(CountDialogues(notDialogue.data(), static_cast<std::uint32_t>(notDialogue.size())), -1);
}

}  // namespace
