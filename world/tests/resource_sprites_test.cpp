// The literal sprite numbers of dialogues renumbered when their sprites get
// new numbers, one dialogue of a resource part after another.
#include <gtest/gtest.h>

#include <vector>

#include "include/part_header.h"
#include "world/reference_renumbering.h"
#include "world/tests/old_resource_builder.h"

namespace {

using old_resources::ItemNumber;

TEST(ResourceSprites, EachDialogueInTurnUntilTheLastEndWord) {
  std::vector<std::uint8_t> part = old_resources::ConvertedPart({{"One", 100}, {"Two", 110}, {"Three", 120}});
  ASSERT_FALSE(part.empty());
  ASSERT_TRUE(old_resources::SetItemNumber(part, 0, 5));
  ASSERT_TRUE(old_resources::SetItemNumber(part, 1, 7));
  ASSERT_TRUE(old_resources::SetItemNumber(part, 2, 9));
  // The first pair of an old number wins; 9 has none and stays.
  const std::uint16_t pairs[] = {5, 1, 7, 2, 5, 3};
  const auto size = static_cast<std::uint32_t>(part.size());
  const std::uint8_t* end = part.data() + size;

  // Another mode changes nothing but still steps from dialogue to dialogue.
  int dialogues = 0;
  for (std::uint8_t* d = part.data() + PART_HEADER_SIZE; d != nullptr; ++dialogues)
    d = RenumberResourceSprites(d, end, pairs, 6, RENUMBER_SOUNDS);
  EXPECT_EQ(dialogues, 3);
  EXPECT_EQ(ItemNumber(part.data(), size, 0), 5);

  dialogues = 0;
  for (std::uint8_t* d = part.data() + PART_HEADER_SIZE; d != nullptr; ++dialogues)
    d = RenumberResourceSprites(d, end, pairs, 6, RENUMBER_SPRITES);
  EXPECT_EQ(dialogues, 3);
  EXPECT_EQ(ItemNumber(part.data(), size, 0), 1);
  EXPECT_EQ(ItemNumber(part.data(), size, 1), 2);
  EXPECT_EQ(ItemNumber(part.data(), size, 2), 9);
}

TEST(ResourceSprites, AWalkStopsAtTheEndOfWhatItWasGiven) {
  std::vector<std::uint8_t> part = old_resources::ConvertedPart({{"One", 100}});
  ASSERT_TRUE(old_resources::SetItemNumber(part, 0, 5));
  const std::uint16_t pairs[] = {5, 1};
  std::uint8_t* first = part.data() + PART_HEADER_SIZE;
  const std::uint16_t ownSize = ReadU16LE(first + 2);
  // Cut inside the dialogue's item: nothing is read beyond the cut, nor
  // changed, and no next dialogue is given.
  EXPECT_EQ(RenumberResourceSprites(first, first + ownSize + 20, pairs, 2, RENUMBER_SPRITES), nullptr);
  EXPECT_EQ(ItemNumber(part.data(), static_cast<std::uint32_t>(part.size()), 0), 5);
  // A record that claims less than its head ends the walk.
  std::vector<std::uint8_t> broken = part;
  WriteU16LE(broken.data() + PART_HEADER_SIZE + ownSize + 2, 4);
  EXPECT_EQ(RenumberResourceSprites(broken.data() + PART_HEADER_SIZE, broken.data() + broken.size(), pairs, 2,
                                    RENUMBER_SPRITES),
            nullptr);
}

}  // namespace
