/*
 * Checks how drivers get into the viewer's class table and what can be asked of them there.
 * Registration puts driver tables into DriverClasses by class, DescribeDrivers then fills the
 * name, dialogue and type arrays, and CallDriverSlot reaches one driver by class, index and slot.
 * All of these are globals shared between tests, so the fixture empties them before each test and
 * unregisters the drivers afterwards. A test that reads the arrays must register first and
 * describe second.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/registry/driver_registry.h"
#include "drivers/timer/timer_driver.h"
#include "engine/driver_classes.h"

namespace {

template <typename T>
T Val(T value) {  // packed fields cannot bind to the macros' references
  return value;
}

class YisRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearDriverClassTable();
    ClearDriverSelection();
  }
  void TearDown() override {
    UnregisterDrivers();
    ClearDriverClassTable();
  }
};

TEST_F(YisRegistration, EveryDriverLandsInItsClassInRegistrationOrder) {
  ASSERT_EQ(RegisterAllDrivers(), 0);
  // Indexed by class number: class 5, the input devices, holds eight drivers, while classes 2 and
  // 7 stay empty.
  const std::uint16_t expected[10] = {1, 1, 0, 1, 1, 8, 1, 0, 1, 1};
  for (int c = 0; c < 10; ++c) EXPECT_EQ(DriverClasses.count[c], expected[c]) << c;
  DescribeDrivers();
  const char* inputs[8] = {"Mouse Movement", "Space Mouse", "Spaceball", "Joystick 1",
                           "Joystick 2",     "Flock of Birds", "FasTRAK", "i-glasses"};
  // The type is not the position in the class: Flock of Birds sits at index 5 but has type 3.
  const std::uint8_t kinds[8] = {6, 5, 1, 2, 8, 3, 4, 10};
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(DriverNames[DRIVER_CLASS_INPUT][i], inputs[i]) << i;
    EXPECT_EQ(DeviceTypes[DRIVER_CLASS_INPUT][i], kinds[i]) << i;
  }
}

TEST_F(YisRegistration, DescriptorsNameTheDriversAndTheirDialogues) {
  RegisterAllDrivers();
  DescribeDrivers();
  struct Case {
    int driverClass, index;
    const char* name;
    const char* dialogue;
    std::uint8_t type;
  };
  const Case cases[] = {
      {0, 0, "Keyboard", "EDIT_PCKEYBOARD", 1}, {1, 0, "Mouse", "EDIT_MMOUSE", 1},
      {3, 0, "Windows GDI", "", 2},             {4, 0, "MM Timers", "EDIT_TIMER", 1},
      {9, 0, "Serial Ports", "WinSerialDial", 1}, {6, 0, "Sound", "WinSoundDial", 3},
      {8, 0, "NetBios", "EDIT_NETWORK", 1},     {5, 7, "i-glasses", "EDIT_I-GLASS", 10},
      {5, 3, "Joystick 1", "EDIT_JOYSTICK", 2},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(DriverNames[c.driverClass][c.index], c.name) << c.name;
    EXPECT_STREQ(DriverEditDialogues[c.driverClass][c.index], c.dialogue) << c.name;
    EXPECT_EQ(DeviceTypes[c.driverClass][c.index], c.type) << c.name;
  }
  // A zero argument to slot 0 returns the address of the driver's descriptor. The cast must match
  // the class, since display and input descriptors carry different fields after the common ones.
  auto* display = reinterpret_cast<const DisplayDescriptor*>(CallDriverSlot(3, 0, 0, 0));
  EXPECT_EQ(Val(display->mode.width), 640);
  EXPECT_EQ(Val(display->mode.colours), 256u);
  auto* spaceball = reinterpret_cast<const InputDescriptor*>(CallDriverSlot(5, 2, 0, 0));
  EXPECT_EQ(Val(spaceball->axes), 6);
  EXPECT_EQ(Val(spaceball->buttons), 8);
}

TEST_F(YisRegistration, UnfilledSlotsAnswerWithTheirArgument) {
  RegisterAllDrivers();
  // The default for a slot returns its argument, so a distinctive value such as 0xBEEF shows that
  // no driver code answered.
  for (int slot : {13, 14, 31}) EXPECT_EQ(CallDriverSlot(DRIVER_CLASS_DISPLAY, 0, slot, 0xBEEF), 0xBEEFu);
  EXPECT_EQ(CallDriverSlot(DRIVER_CLASS_KEYBOARD, 0, 20, 7), 7u);
}

TEST_F(YisRegistration, DriversWithoutDeviceCodeDescribeThemselvesButDoNotOpen) {
  RegisterAllDrivers();
  DriverInitRecord init{};
  // A non-null init record asks for a real open, where zero only asks for the description.
  auto* d = reinterpret_cast<const DriverDescriptor*>(
      CallDriverSlot(DRIVER_CLASS_NETWORK, 0, DRIVER_SLOT_OPEN, reinterpret_cast<DriverWord>(&init)));
  EXPECT_EQ(Val(d->status), DRIVER_STATUS_FAILED);
  // Describing it afterwards tells the viewer how its open went.
  d = reinterpret_cast<const DriverDescriptor*>(CallDriverSlot(DRIVER_CLASS_NETWORK, 0, DRIVER_SLOT_OPEN, 0));
  EXPECT_EQ(Val(d->status), DRIVER_STATUS_FAILED);
  EXPECT_STREQ(d->name, "NetBios");
}

TEST_F(YisRegistration, AFullClassSilentlyDropsTheRest) {
  // Twelve tables take places 0 to 11 of the 16, leaving four for the eight input drivers.
  // Joystick 2 and those after it find no place, yet registration still returns 0.
  DriverTable others[12];
  for (DriverTable& t : others) {
    FillDefaultDriverSlots(&t);
    RegisterDriverTable(&t, DRIVER_CLASS_INPUT);
  }
  EXPECT_EQ(RegisterAllDrivers(), 0);
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_INPUT], 16);
  // YisDriverTable numbers run across the classes, so they differ from the index within a class.
  EXPECT_EQ(DriverClasses.table[DRIVER_CLASS_INPUT][12], YisDriverTable(4));  // Mouse Movement
  EXPECT_EQ(DriverClasses.table[DRIVER_CLASS_INPUT][15], YisDriverTable(9));  // Joystick 1
}

TEST_F(YisRegistration, RegisteringWithoutAViewerStillFillsTheTables) {
  // With a null argument the driver tables get their slots filled, but nothing enters the class
  // table.
  EXPECT_EQ(RegisterDriverTables(nullptr), 0);
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_TIMER], 0);
  EXPECT_EQ(YisDriverTable(3)->slot[TIMER_SLOT_GET_TICKS], TimerGetTicks);
  EXPECT_EQ(YisDriverTable(15), nullptr);
}

}  // namespace
