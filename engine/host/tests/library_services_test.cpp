/*
 * Checks that an object's slot is found only where the object and the slot exist, through a lookup
 * function the test installs and removes again, and that the viewer exits with the status it is
 * given.
 */
#include "engine/host/library_services.h"

#include <gtest/gtest.h>

#include "platform/address_space.h"

namespace {

std::uint32_t g_slots[16];
int g_value = 5;

// Object 7 has slots 0 to 3; no other object exists.
const std::uint32_t* TestObjects(std::uint16_t object, std::int16_t* highest) {
  if (object != 7) return nullptr;
  *highest = 3;
  return g_slots;
}

TEST(GetObjectSlotPointer, AnswersOnlyForSlotsTheObjectHas) {
  SetObjectSlotsLookup(nullptr);
  EXPECT_EQ(GetObjectSlotPointer(7, 3), nullptr) << "no world loaded";
  g_slots[3] = Address32(&g_value);
  SetObjectSlotsLookup(&TestObjects);
  struct Case {
    std::int16_t object, slot;
    bool found;
  };
  // Slot 3 is the highest, so 4 and -1 fall just outside on either side.
  const Case cases[] = {{7, 3, true}, {7, 4, false}, {7, -1, false}, {8, 0, false},
                        {32700, 0, false}, {-1, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(GetObjectSlotPointer(c.object, c.slot), c.found ? &g_value : nullptr)
        << c.object << "/" << c.slot;
  EXPECT_EQ(GetObjectSlotPointer(7, 0), nullptr) << "an empty slot word";
  SetObjectSlotsLookup(nullptr);
}

TEST(ExitViewer, EndsTheProgramWithTheStatus) {
  // EXPECT_EXIT runs the call in a child process, so the test program survives.
  EXPECT_EXIT(ExitViewer(3), testing::ExitedWithCode(3), "");
}

}  // namespace
