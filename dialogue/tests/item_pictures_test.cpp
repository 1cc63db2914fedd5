// What each item kind draws: one small dialogue per fixture, drawn into a
// real frame with the system's font and sprites, compared pixel by pixel
// with the picture kept beside the tests.
#include "item_picture_support.h"

#include <climits>

#include "dialogue/colour_filters.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_labels.h"
#include "engine/config_records.h"

namespace {

using namespace picture_test;

constexpr std::uint32_t FLOAT_LITERAL = ATTR_SOURCE_LITERAL | ATTR_TYPE_FLOAT;

AttrDef Float(int n, float f) {
  std::uint32_t raw;
  std::memcpy(&raw, &f, 4);
  return Raw(n, FLOAT_LITERAL, raw);
}

struct PictureCase {
  const char* name;
  ItemDef item;
  int width = 100;
  int height = 32;
};

// Item 1 at (4, 4) of a dialogue at (2, 2), black text (1) on grey (7).
ItemDef Item(std::uint16_t kind, int w, int h, std::uint32_t flags, std::vector<AttrDef> more) {
  ItemDef item{kind, 1, {Int(1, 4), Int(2, 4), Int(3, w), Int(4, h), Int(5, flags), Int(6, 1), Int(7, 7), Int(10, 0)}};
  item.attrs.insert(item.attrs.end(), more.begin(), more.end());
  return item;
}

// The frames and labels every kind draws with, shown on buttons (kind 6,
// whose frame and label are the flags' and attributes' alone): each border
// style raised and inset, greyed, the default outline, the label's
// placements and its sprite pictures.
std::vector<PictureCase> FrameCases() {
  auto button = [](std::uint32_t flags, std::vector<AttrDef> more) { return Item(6, 40, 16, flags, std::move(more)); };
  return {
      {"frame_bevel_inset", button(0x40800, {Text(9, "In")})},
      {"frame_bevel_greyed", button(0x4800, {Text(9, "Off")})},
      {"frame_outlined_raised", button(0x1000, {Text(9, "Up")})},
      {"frame_outlined_inset", button(0x41000, {Text(9, "In")})},
      {"frame_outlined_default", button(0x1008, {Text(9, "Go")})},
      {"frame_etched", button(0x1800, {Text(9, "Et")})},
      {"frame_plain_inset", button(0x40000, {Text(9, "Pi")})},
      {"label_right_bottom", button(0xA00000, {Text(9, "Rb")})},
      {"label_left_top", button(0x500000, {Text(9, "Lt")})},
      {"label_too_long_right", button(0x200000, {Text(9, "abcdefghijkl")})},
      {"label_spread_lines", Item(6, 40, 30, 0xC00000, {Text(9, "a\rb\rc")})},
      {"label_hot_key_doubled", button(0, {Text(9, "A&&B")})},
      {"label_system_sprite", button(0x800, {Int(9, -57)})},
      {"label_sprite_scaled", Item(6, 40, 24, 0xF00000, {Int(9, -57)})},
  };
}

std::vector<PictureCase> Cases() {
  std::vector<PictureCase> cases{
      {"group_frame", Item(5, 90, 24, 0x800, {Int(11, 2), Text(9, "Box")})},
      {"group_frame_etched", Item(5, 90, 24, 0x40000, {Int(11, 3), Text(9, "&Set")})},
      {"button_default", Item(6, 40, 16, 0x8848, {Text(9, "&OK"), Int(8, 0x58000001)})},
      {"button_pressed", Item(6, 40, 16, 0x88C0, {Text(9, "&OK"), Int(8, 0x58000001)})},
      {"button_outlined_disabled", Item(6, 40, 16, 0xD000, {Text(9, "No")})},
      {"toggle_on", Item(7, 40, 16, 0x8800, {Text(9, "On"), Int(11, 1), Int(12, 1), Int(13, 0)})},
      {"text_field", Item(8, 90, 12, 0x8000, {Text(9, "Name ______"), Text(11, "abc"), Int(13, 6)})},
      {"number_field", Item(18, 90, 12, 0x8000, {Text(9, "Rate ______"), Int(11, 42), Int(12, 0), Int(13, 100),
                                                 Int(14, 0)})},
      {"angle_field", Item(18, 90, 12, 0x8000, {Text(9, "Turn ______"), Int(11, 16384), Int(12, 0),
                                                Int(13, 65535), Int(14, 0x100400)})},
      {"colour_grid", Item(11, 40, 16, 0, {Int(11, 2), Int(12, 4), Int(13, 2), Int(14, 5)})},
      {"horizontal_slider", Item(12, 60, 10, 0x48000, {Float(11, 5), Float(12, 0), Float(13, 10), Float(14, 1),
                                                       Float(15, 2), Int(16, 6), Float(17, 1), Int(6, 8)})},
      {"vertical_slider", Item(13, 10, 24, 0x48000, {Float(11, 7), Float(12, 0), Float(13, 10), Float(14, 1),
                                                     Float(15, 2), Int(16, 6), Float(17, 1), Int(6, 8)})},
      {"cycler", Item(14, 40, 14, 0x8800, {Text(9, "One\rTwo\rThree"), Int(11, 2), Int(12, 1), Int(13, 3),
                                           Int(14, 1)})},
      {"radio_on", Item(19, 50, 12, 0x8000, {Text(9, "Yes"), Int(11, 3), Int(12, 3)})},
      {"check_box_off", Item(20, 50, 12, 0x8000, {Text(9, "Sure"), Int(11, 0), Int(12, 1), Int(13, 0)})},
      {"tab_selected", Item(27, 40, 14, 0x8000, {Text(9, "Tab"), Int(11, 1), Int(12, 1)})},
      {"page_shown", Item(26, 40, 14, 0x800, {Int(11, 1), Int(12, 1)})},
      {"page_hidden", Item(26, 40, 14, 0x800, {Int(11, 2), Int(12, 1)})},
      {"list_with_bar", Item(28, 60, 24, 0x8000, {Text(9, "one\rtwo\rthree\rfour\rfive"), Int(11, 1),
                                                  Int(12, 0), Int(13, 4)})},
      {"text_box", Item(16, 80, 26, 0x8000, {Text(9, "box"), Text(11, "hello\rworld"), Int(13, 64), Int(14, 0),
                                              Int(15, 0), Int(16, 0), Int(17, 0), Int(18, -1), Int(19, -1)}),
       100, 36},
      {"menu_command", Item(23, 60, 10, 0x8000, {Text(9, "Quit")})},
      {"menu_check_on", Item(25, 60, 10, 0x8000, {Text(9, "Grid"), Int(11, 1), Int(12, 1), Int(13, 0)})},
      {"menu_title", Item(22, 40, 10, 0x8000, {Text(9, "File")})},
      {"submenu_entry", Item(21, 60, 10, 0x8000, {Text(9, "More")})},
      {"view_without_world", Item(17, 40, 20, 0x800, {Int(11, 0)})},
      {"scroll_panel", Item(15, 20, 24, 0x8000, {Int(11, 0), Int(12, 0), Int(13, 90), Int(14, 9), Int(15, 27),
                                                 Int(16, 6), Int(17, 18), Int(18, 0)})},
      {"object_name_field", Item(9, 90, 12, 0x8000, {Text(9, "Obj ______"), Int(11, 0)})},
      {"shape_name_field", Item(10, 90, 12, 0x8000, {Text(9, "Shape ______"), Int(11, 0)})},
      {"menu_radio_on", Item(24, 60, 10, 0x8000, {Text(9, "Fast"), Int(11, 2), Int(12, 2)})},
      {"menu_radio_off", Item(24, 60, 10, 0x8000, {Text(9, "Slow"), Int(11, 1), Int(12, 2)})},
  };
  const std::vector<PictureCase> frames = FrameCases();
  cases.insert(cases.end(), frames.begin(), frames.end());
  return cases;
}

class ItemPictures : public PictureTest, public ::testing::WithParamInterface<int> {};

TEST_P(ItemPictures, DrawnAsThePictureShows) {
  const PictureCase c = Cases()[static_cast<std::size_t>(GetParam())];
  ItemDef head = DialogueHead("P", 2, 2, c.width, c.height, 1, {Int(5, 0x800), Int(6, 1), Int(7, 7)});
  UseWorldDialogues({DialogueRun({head, c.item})});
  ASSERT_EQ(OpenDrawn("P"), 1);
  ExpectPicture(c.name, Picture(2, 2, 2 + c.width - 1, 2 + c.height - 1));
}

// A sprite number a world's variables give may be any number; the most
// negative one, which has no negative, names no sprite, has no size and draws
// nothing, while system sprite 1 is there.
TEST_F(PictureTest, TheMostNegativeSpriteNumberNamesNoSprite) {
  int w = 0, h = 0;
  EXPECT_NE(GetSpriteSize(-1, &w, &h), nullptr);
  EXPECT_EQ(GetSpriteSize(INT_MIN, &w, &h), nullptr);
  FrameRequest r{};
  r.x1 = 20;
  r.y1 = 20;
  DrawScaledSprite(INT_MIN, 0, 0, 20, 20);
  DrawItemSprite(&r, INT_MIN);
}

// A framed box without a fill colour that asks to show itself empty is
// filled and crossed in the two system colours the interface record gives
// (the installation makes both the panel's grey, so they are set apart here).
TEST_F(PictureTest, AnEmptyFramedBoxIsFilledAndCrossedInItsSystemColours) {
  std::vector<std::uint8_t> interface(INTERFACE_RECORD_SIZE, 0);
  for (int c = 0; 34 + c < static_cast<int>(interface.size()); ++c) {
    interface[34 + c] = static_cast<std::uint8_t>(MapColourIndex(256 + c));
  }
  interface[34 + (COLOUR_EMPTY_FILL & 255)] = 2;
  interface[34 + (COLOUR_EMPTY_CROSS & 255)] = 11;
  const ConfigRecord kept = DialogueAppearanceRecord;
  DialogueAppearanceRecord = {CONFIG_INTERFACE, interface.data(), static_cast<std::uint32_t>(interface.size())};
  ItemDef head = DialogueHead("P", 2, 2, 100, 32, 1, {Int(5, 0x800), Int(6, 1), Int(7, 7)});
  UseWorldDialogues({DialogueRun({head, Item(6, 40, 16, 0x2800, {Int(7, 0)})})});
  const std::int16_t opened = OpenDrawn("P");
  DialogueAppearanceRecord = kept;
  ASSERT_EQ(opened, 1);
  ExpectPicture("frame_empty_crossed", Picture(2, 2, 101, 33));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ItemPictures, ::testing::Range(0, static_cast<int>(Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(Cases()[static_cast<std::size_t>(info.param)].name);
                         });

}  // namespace
