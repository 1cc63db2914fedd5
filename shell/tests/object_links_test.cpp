/*
 * Checks hyperlinks that objects carry as keywords in their text, from the parsing of a plain
 * string up to the text shown while the pointer hovers. The parsing tests need no world. The
 * others share a fixture that loads a small tree into the global WorldBank: the root 0 holds house
 * 1 and tree 4, the house holds door 2, and the door holds knob 3. The hover test also works on
 * the global ShownHoverText, so each of its steps depends on the one before.
 */
#include "shell/object_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "include/object_records.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/tests/world_builder.h"

namespace {

TEST(HyperlinkKeywordTest, KeywordsAnywhereInTheText) {
  const struct {
    const char* text;
    bool anchor;
    const char* address;
    const char* target;
    bool described;
    const char* description;
  } cases[] = {
      {"WWWAnchor a.html", true, "a.html", "", false, ""},
      {"see WWWAnchor\t http://x/y.zwd WWWTarget  main rest", true, "http://x/y.zwd", "main", false, ""},
      {"WWWDesc \"Home page\" WWWAnchor a.html", true, "a.html", "", true, "Home page"},
      // Unquoted: no description; an unclosed quote runs to the end.
      {"WWWDesc Home WWWAnchor a.html", true, "a.html", "", false, ""},
      {"WWWDesc \"Home", false, "", "", true, "Home"},
      // A target without an anchor is not read; keywords are case-sensitive.
      {"WWWTarget main", false, "", "", false, ""},
      {"wwwanchor a.html", false, "", "", false, ""},
      {"WWWAnchor", true, "", "", false, ""},
  };
  for (const auto& c : cases) {
    // Zeroed anew for each case, so a field the parser leaves alone compares as an empty string or
    // false.
    HyperlinkText found{};
    ReadHyperlinkKeywords(c.text, std::strlen(c.text), &found);
    EXPECT_EQ(found.anchor, c.anchor) << c.text;
    EXPECT_STREQ(found.address, c.address) << c.text;
    EXPECT_STREQ(found.target, c.target) << c.text;
    EXPECT_EQ(found.hasDescription, c.described) << c.text;
    EXPECT_STREQ(found.description, c.description) << c.text;
  }
}

TEST(HyperlinkKeywordTest, LongValuesAreCutAndTheTextIsBounded) {
  const std::string text = "WWWAnchor " + std::string(400, 'a');
  HyperlinkText found{};
  ReadHyperlinkKeywords(text.c_str(), text.size(), &found);
  // The 400 letters exceed the field, whose last byte is kept for the terminating zero.
  EXPECT_EQ(std::strlen(found.address), HYPERLINK_FIELD_SIZE - 1);
  // Only the bytes given are read: the keyword past them is not seen.
  const char cut[] = "WWWAnchor a.html";
  HyperlinkText none{};
  // Six bytes end at "WWWAnc", in the middle of the keyword, although the array goes on.
  ReadHyperlinkKeywords(cut, 6, &none);
  EXPECT_FALSE(none.anchor);
}

Bytes TextRecord(const std::string& text) {
  Bytes body(text.begin(), text.end());
  // The range copied from the string leaves out its terminating zero, so it is added here.
  body.push_back(0);
  return Record(SLOT_TEXT, body);
}

class ObjectLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WorldBank;
    WorldBank = PartBank{};
    TestObject root;
    root.number = 0;
    for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
    TestObject house;
    house.number = 1;
    house.size[0] = house.size[1] = house.size[2] = 1000;
    house.records = {TextRecord("WWWDesc \"House\" WWWAnchor a.html WWWTarget main")};
    // Copied before the house gets its children, so the door starts without any; the knob is
    // copied from the door in the same way.
    TestObject door = house;
    door.number = 2;
    door.size[0] = door.size[1] = door.size[2] = 100;
    door.records = {TextRecord("WWWDesc \"Door\"")};
    TestObject knob = door;
    knob.number = 3;
    knob.size[0] = knob.size[1] = knob.size[2] = 10;
    knob.records = {};
    // Children are held by value, so the knob must be in the door before the door is copied into
    // the house.
    door.children = {knob};
    house.children = {door};
    TestObject tree = house;
    tree.number = 4;
    tree.position[0] = 50000;
    tree.records = {TextRecord("WWWDesc leaves")};
    // The copy of the house brought the door and knob along; kept, they would put numbers 2 and 3
    // into the world twice.
    tree.children = {};
    root.children = {house, tree};
    ASSERT_TRUE(LoadWorldPartImage(WorldPartImage({root})));
    ASSERT_TRUE(ObjectExists(3));
  }
  void TearDown() override {
    ClearObjectIndex();
    InstantiatedWorld = {};
    // Must come before the saved bank is restored, or the saved bank's buffer would be freed
    // instead of the test's.
    FreeMemory(WorldBank.buffer);
    WorldBank = saved_;
  }
  PartBank saved_{};
};

TEST_F(ObjectLinkTest, TheNearestAnchorAndTheHighestDescriptionOnThePathUp) {
  const struct {
    std::uint16_t object;
    int found;
    const char* address;
    const char* target;
    const char* description;
  } cases[] = {
      {1, 1, "a.html", "main", "House"},
      {2, 1, "a.html", "main", "House"},  // the highest description up to the anchor
      {3, 1, "a.html", "main", "House"},  // no text: the link above it
      {4, 0, "", "", ""},                 // an unquoted description gives none
      {0, 0, "", "", ""},                 // the root is looked at like any object
      {9, 0, "", "", ""},                 // no such object
      {40000, 0, "", "", ""},
  };
  for (const auto& c : cases) {
    // The buffers start as "x", so an expected empty string proves that the search cleared them
    // even when it found no link.
    char address[HYPERLINK_FIELD_SIZE] = "x";
    char target[HYPERLINK_FIELD_SIZE] = "x";
    char description[HYPERLINK_FIELD_SIZE] = "x";
    EXPECT_EQ(FindObjectHyperlink(c.object, address, target, description), c.found) << c.object;
    EXPECT_STREQ(address, c.address) << c.object;
    EXPECT_STREQ(target, c.target) << c.object;
    EXPECT_STREQ(description, c.description) << c.object;
  }
}

TEST_F(ObjectLinkTest, HoverKeepsItsTextUntilTheLinkChanges) {
  // The text is global and may still hold what earlier code showed.
  ShownHoverText[0] = '\0';
  UpdateHyperlinkHover(3);
  EXPECT_STREQ(ShownHoverText, "House");
  // The same description in other letters is not shown again.
  ShowHyperlinkStatus("HOUSE", "");
  EXPECT_STREQ(ShownHoverText, "House");
  // Off every link: the text goes.
  UpdateHyperlinkHover(4);
  EXPECT_STREQ(ShownHoverText, "");
  // The activated object's trigger bits are taken back, its link kept.
  WriteU16LE(ObjectRecordOf(3) + OBJECT_TRIGGERS, 0x3001);
  UpdateHyperlinkHover(3);
  EXPECT_EQ(ReadU16LE(ObjectRecordOf(3) + OBJECT_TRIGGERS), 0u);
  EXPECT_STREQ(ShownHoverText, "House");
  // The root has no link, so the hover ends before the fixture frees the world.
  UpdateHyperlinkHover(0);
}

}  // namespace
