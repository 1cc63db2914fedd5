/*
 * Checks how the function bar takes its labels from the buttons of a named menu dialogue. Each
 * test runs on a part bank built in memory with three dialogues, which stands in for the global
 * ResourceBank until teardown. Labels are set by dialogue name and read back through Labels().
 */
#include "shell/function_bar.h"

#include <gtest/gtest.h>

#include "dialogue/tests/dialogue_test_support.h"

namespace {

ItemDef Labelled(std::uint16_t kind, std::uint16_t id, const std::string& text) {
  return ItemDef{kind, id, {Int(1, 0), Int(2, 0), Int(3, 40), Int(4, 20), Text(ATTR_NAME, text)}};
}

// A menu dialogue as a world carries it: its head (sized to fit any
// display), buttons and other items.
Bytes Menu(const std::string& name, std::vector<ItemDef> items) {
  items.insert(items.begin(), DialogueHead(name, 0, 0, 0, 0, 1));
  return DialogueRun(items);
}

class FunctionBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ResourceBank;
    ResourceBank = PartBank{};
    // The name last read is global and a repeat of it is not read again, so one left by an earlier
    // test would keep PROP_MENU0 from loading.
    std::snprintf(FunctionBarSource, sizeof FunctionBarSource, "UNKNOWN");
    const Bytes menu = Menu("PROP_MENU0", {Labelled(ITEM_KIND_BUTTON, 1, "UP/DOWN"), Labelled(7, 2, "toggle"),
                                           Labelled(ITEM_KIND_BUTTON, 3, "LEFT"),
                                           Labelled(ITEM_KIND_BUTTON, 4, "RIGHT")});
    std::vector<ItemDef> many;
    for (std::uint16_t i = 1; i <= 10; ++i) many.push_back(Labelled(ITEM_KIND_BUTTON, i, "B" + std::to_string(i)));
    // The slash counts as a blank too: "Zoom  /  in\rnow" ends as "Zoom in now".
    many[0] = Labelled(ITEM_KIND_BUTTON, 1, "Zoom  /  in\rnow");
    // The next dialogue's buttons are not the first one's.
    FillBank(ResourceBank, BankImage({menu, Menu("PROP_MENU1", many), Menu("AFTER", {Labelled(6, 1, "no")})}));
  }
  void TearDown() override {
    // Freed before the restore, while ResourceBank still holds the test's own buffer.
    FreeMemory(ResourceBank.buffer);
    ResourceBank = saved_;
  }
  static std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (int i = 0; i < FUNCTION_BAR_LABELS; ++i) labels.push_back(FunctionBarLabel(i));
    return labels;
  }
  PartBank saved_{};
};

TEST_F(FunctionBarTest, TheButtonsTextsBecomeTheLabels) {
  SetFunctionBarLabels("PROP_MENU0");
  // The item of kind 7 takes no slot, so "LEFT" comes second; the five slots left over read
  // "NONE".
  EXPECT_EQ(Labels(), (std::vector<std::string>{"UP DOWN", "LEFT", "RIGHT", "NONE", "NONE", "NONE", "NONE", "NONE"}));
  EXPECT_STREQ(FunctionBarSource, "PROP_MENU0");
  // Eight at most; runs of blanks become one, carriage returns blanks.
  SetFunctionBarLabels("PROP_MENU1");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Zoom in now", "B2", "B3", "B4", "B5", "B6", "B7", "B8"}));
}

TEST_F(FunctionBarTest, TheSameNameIsReadOnceAndAnUnknownOneChangesNothing) {
  SetFunctionBarLabels("PROP_MENU0");
  // A marker: a second read of the dialogue would put "UP DOWN" back.
  SetFunctionBarLabel(0, "changed");
  SetFunctionBarLabels("PROP_MENU0");
  EXPECT_EQ(FunctionBarLabel(0), "changed");
  SetFunctionBarLabels("NO_SUCH_MENU");
  EXPECT_STREQ(FunctionBarSource, "PROP_MENU0");
  EXPECT_EQ(FunctionBarLabel(0), "changed");
  // The comparison is exact: another spelling is another dialogue.
  SetFunctionBarLabels("prop_menu0");
  EXPECT_STREQ(FunctionBarSource, "PROP_MENU0");
}

}  // namespace
