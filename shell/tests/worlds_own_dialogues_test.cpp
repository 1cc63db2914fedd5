// Which dialogues a world may bring, worked in the viewer program itself: a
// world's own function-button menu is the one the menu commands run, while a
// world's dialogue under the name of one of the system's own boxes is passed
// over for the system's.
#include <gtest/gtest.h>

#include "shell/tests/dialogue_viewer.h"

namespace {

using namespace dialogue_viewer;

constexpr std::uint16_t kScanF7 = 0x41;
// The menu command of the current menu's first entry.
constexpr std::uint32_t kFirstMenuEntry = 0x46000080;

// The world's own PROP_MENU0: one button, which sends the world's first user
// command. The system's menu of that name has Zoom in there.
constexpr char kWorldsMenu[] = R"(dialogue PROP_MENU0 3
  1 int 0
  2 int 0
  3 int 100
  4 int 28
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 6 0
  1 int 4
  2 int 4
  3 int 46
  4 int 20
  5 int 0x8840
  6 int 264
  7 int 256
  8 int 0x46008001
  9 text Count
  10 int 0
  12 int 0x46008001
  18 int 255
)";

// A world's ALERT_ABOUT, of a size the system's about box does not have.
constexpr char kWorldsAbout[] = R"(dialogue ALERT_ABOUT 2
  1 int -32768
  2 int -32768
  3 int 300
  4 int 140
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 6 0
  1 int 8
  2 int 8
  3 int 200
  4 int 20
  5 int 0
  6 int 264
  7 int 256
  9 text The world's own about
  10 int 0
)";

TEST_F(DialogueKeysTest, TheMenuCommandsRunTheEntriesOfTheWorldsOwnMenu) {
  WriteDialogueWorld(kWorldsMenu, "counter (3) = 41;", kScanF6, {}, {{kScanF7, kFirstMenuEntry}});
  ASSERT_TRUE(Start()) << Output();
  ASSERT_NE(FindDialogueInBank(&ResourceBank, "PROP_MENU0"), nullptr);
  ASSERT_NE(FindDialogueInBank(&SystemResourceBank, "PROP_MENU0"), nullptr);

  Type("key --delay 150 F7");
  EXPECT_TRUE(WaitForCounter(41)) << "the first entry of the world's own menu did not run\n" << Output();
}

TEST_F(DialogueKeysTest, AWorldsDialogueUnderTheNameOfTheSystemsAboutBoxIsPassedOver) {
  WriteDialogueWorld(kWorldsAbout, "counter (3) = 1;");
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* systems = FindDialogueInBank(&SystemResourceBank, "ALERT_ABOUT");
  std::uint8_t* worlds = FindDialogueInBank(&ResourceBank, "ALERT_ABOUT");
  ASSERT_NE(systems, nullptr);
  ASSERT_NE(worlds, nullptr);

  Type("key --delay 150 F2");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(systems, true, &left, &top)) << "the system's about box did not open\n" << Output();
  EXPECT_FALSE(FindPanel(Grab(window_), BoxOf(worlds).width, BoxOf(worlds).height, &left, &top))
      << "the world's box of that name shows";
  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForPanel(systems, false, &left, &top)) << "Enter leaves the about box open";
}

}  // namespace
