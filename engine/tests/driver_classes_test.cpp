/*
 * Checks the registration of driver tables by class and the selection of drivers from a device
 * part. DevicePart builds the part's bytes, UseDevicePart installs them, and SelectDeviceDrivers
 * turns the records into selected lists, settings and state flags. ReselectDeviceDrivers goes the
 * other way, from state flags that a test has edited back into the records. RestartDrivers then
 * closes and opens drivers to match the new choice, but leaves a running keyboard alone. The
 * registration tests put local tables into the global one and clear it before they return.
 */
#include "engine/tests/driver_test_support.h"

#include <string>

namespace {

TEST(DriverRegistration, SixteenTablesFitAClassAndTheSeventeenthIsRefused) {
  ClearDriverClassTable();
  DriverTable tables[17];
  for (int i = 0; i < 16; ++i) {
    FillDefaultDriverSlots(&tables[i]);
    EXPECT_EQ(RegisterDriverTable(&tables[i], DRIVER_CLASS_INPUT), i);
  }
  EXPECT_EQ(RegisterDriverTable(&tables[16], DRIVER_CLASS_INPUT), -1);
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_INPUT], 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(DriverClasses.table[DRIVER_CLASS_INPUT][i], &tables[i]);
  // Other classes are untouched by a full one.
  EXPECT_EQ(RegisterDriverTable(&tables[16], DRIVER_CLASS_SOUND), 0);
  // The class table keeps pointers to the local tables above, so it has to be emptied before they
  // go out of scope.
  ClearDriverClassTable();
}

TEST(DriverRegistration, RefusesClassesOutsideTheTableAndNullTables) {
  ClearDriverClassTable();
  DriverTable table;
  FillDefaultDriverSlots(&table);
  EXPECT_EQ(RegisterDriverTable(&table, 10), -1);
  EXPECT_EQ(RegisterDriverTable(&table, 0xFFFF), -1);
  EXPECT_EQ(RegisterDriverTable(nullptr, 0), -1);
  EXPECT_EQ(DriverClasses.count[0], 0);
}

DriverWord Plus(DriverWord a) { return a + 1; }

TEST(DriverRegistration, ReplaceAndSetSlot) {
  ClearDriverClassTable();
  DriverTable first, second;
  FillDefaultDriverSlots(&first);
  FillDefaultDriverSlots(&second);
  ASSERT_EQ(RegisterDriverTable(&first, DRIVER_CLASS_DISPLAY), 0);

  struct Case {
    std::uint16_t driverClass, index;
    std::int16_t expected;
  };
  // Only number 0 of class 3 is registered. Number 1 is a free place, 16 lies past the end of the
  // class and 10 is no class, so none of these can be replaced.
  for (Case c : {Case{3, 0, 0}, Case{3, 1, -1}, Case{3, 16, -1}, Case{10, 0, -1}}) {
    EXPECT_EQ(ReplaceDriverTable(&second, c.driverClass, c.index), c.expected) << c.driverClass << "/" << c.index;
  }
  EXPECT_EQ(DriverClasses.table[3][0], &second);

  struct SlotCase {
    std::uint16_t index, slot;
    std::int16_t expected;
  };
  // Slots run from 0 to 31. The one accepted case puts Plus into the last slot of second, which
  // took the place of first above, so 41 comes back as 42.
  for (SlotCase c : {SlotCase{0, 31, 0}, SlotCase{0, 32, -1}, SlotCase{1, 0, -1}, SlotCase{16, 0, -1}}) {
    EXPECT_EQ(SetDriverSlot(Plus, 3, c.index, c.slot), c.expected) << c.index << "/" << c.slot;
  }
  EXPECT_EQ(second.slot[31](41), 42u);
  // An unfilled slot answers with its argument.
  EXPECT_EQ(second.slot[14](1234), 1234u);
  ClearDriverClassTable();
}

class DriverSelection : public DriverTest {};

TEST_F(DriverSelection, WithoutDevicePartTheFourBasicClassesTakeTheirFirstDriver) {
  SelectDeviceDrivers();
  for (int c : {0, 1, 3, 4}) {
    EXPECT_EQ(SelectedDriverCounts[c], 1) << c;
    EXPECT_EQ(SelectedDriverLists[c][0], 0) << c;
    EXPECT_EQ(DriverStateFlags[c][0] & DEVICE_SELECTED, DEVICE_SELECTED) << c;
  }
  for (int c : {5, 6, 8, 9}) EXPECT_EQ(SelectedDriverCounts[c], 0) << c;
}

TEST_F(DriverSelection, SelectsByDeviceTypeInRecordOrder) {
  // Display B is recorded before A, so it heads the list although its driver number is higher. The
  // four data bytes of A are its origin as two words, low byte first: 0x0280 is 640 and 0x0010 is
  // 16.
  UseDevicePart(DevicePart({
      {DRIVER_CLASS_DISPLAY, {{kDisplayB, 1, {}}, {kDisplayA, 1, {0x80, 0x02, 0x10, 0x00}}}},
      {DRIVER_CLASS_INPUT, {{kGlide, 1, {9}}, {kStick, 0, {}}}},
      {DRIVER_CLASS_SOUND, {{3, 1, {}}}},
  }));
  SelectDeviceDrivers();
  ASSERT_EQ(SelectedDriverCounts[DRIVER_CLASS_DISPLAY], 2);
  EXPECT_EQ(SelectedDriverLists[DRIVER_CLASS_DISPLAY][0], 1);  // display B first
  EXPECT_EQ(SelectedDriverLists[DRIVER_CLASS_DISPLAY][1], 0);
  // The first selected display sits at the origin; the second takes its
  // origin from its data.
  EXPECT_EQ(DisplayOrigins[1][0], 0);
  EXPECT_EQ(DisplayOrigins[0][0], 640);
  EXPECT_EQ(DisplayOrigins[0][1], 16);
  ASSERT_EQ(SelectedDriverCounts[DRIVER_CLASS_INPUT], 1);
  EXPECT_EQ(SelectedDriverLists[DRIVER_CLASS_INPUT][0], 1);  // glide
  EXPECT_EQ(DeviceSettings[DRIVER_CLASS_INPUT][1].dataLength, 1);
  EXPECT_EQ(DeviceSettings[DRIVER_CLASS_INPUT][1].data()[0], 9);
  EXPECT_NE(DeviceSettings[DRIVER_CLASS_INPUT][0].head, nullptr);  // matched, not selected
  EXPECT_EQ(DriverStateFlags[DRIVER_CLASS_INPUT][0] & DEVICE_SELECTED, 0);
  EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_SOUND], 1);
  // Once there is a device part, a class it does not mention selects nothing, unlike the keyboard
  // without any part.
  EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_KEYBOARD], 0);
  EXPECT_EQ(InputDeviceList, SelectedDriverLists[DRIVER_CLASS_INPUT]);
}

TEST_F(DriverSelection, TwoDriversOfOneDeviceTypeAreBothSelected) {
  // The same table registered twice stands for two drivers of one type.
  RegisterDriverTable(DriverClasses.table[DRIVER_CLASS_DISPLAY][0], DRIVER_CLASS_DISPLAY);
  // The drivers are described again so that the third display, number 2, has a device type for the
  // record to match.
  DescribeDrivers();
  UseDevicePart(DevicePart({{DRIVER_CLASS_DISPLAY, {{kDisplayA, 1, {}}}}}));
  SelectDeviceDrivers();
  ASSERT_EQ(SelectedDriverCounts[DRIVER_CLASS_DISPLAY], 2);
  EXPECT_EQ(SelectedDriverLists[DRIVER_CLASS_DISPLAY][0], 0);
  EXPECT_EQ(SelectedDriverLists[DRIVER_CLASS_DISPLAY][1], 2);
}

TEST_F(DriverSelection, StateFlagsKeepTheRunningBitFromThePreviousSelection) {
  UseDevicePart(DevicePart({{DRIVER_CLASS_KEYBOARD, {{1, DEVICE_SELECTED | DEVICE_RUNNING, {}}}},
                            {DRIVER_CLASS_SOUND, {{3, 0, {}}}}}));
  SelectDeviceDrivers();
  // The running bit in the record is left out at first. A second pass over the same part brings it
  // in, with nothing else changed in between.
  EXPECT_EQ(DriverStateFlags[DRIVER_CLASS_KEYBOARD][0], DEVICE_SELECTED);
  SelectDeviceDrivers();
  EXPECT_EQ(DriverStateFlags[DRIVER_CLASS_KEYBOARD][0], DEVICE_SELECTED | DEVICE_RUNNING);
}

// Device records come from world files: every broken form ends the walk
// within the buffer and keeps what came before it.
TEST_F(DriverSelection, BrokenDevicePartsEndTheWalkInsideTheBuffer) {
  auto good = DevicePart({{DRIVER_CLASS_KEYBOARD, {{1, 1, {}}}}});
  // The marker is the last two bytes. Without it the walk goes straight on from the good keyboard
  // group into the tail added below.
  good.erase(good.end() - 2, good.end());  // without its end marker
  struct Case {
    const char* what;
    std::vector<std::uint8_t> tail;
  };
  // A group is a head of three words, namely class, length in bytes and entry count, followed by
  // its entries: type word, flags byte, data length word and data. One entry without data makes 6
  // + 5 = 11 bytes, the length that several cases keep while they break another field.
  const Case cases[] = {
      {"no end marker", {}},
      {"group of length 0", {0x03, 0, 0, 0, 1, 0, 2, 0, 1, 0, 0}},
      {"group shorter than its head", {0x03, 0, 5, 0, 1, 0, 2, 0, 1, 0, 0}},
      {"group running past the part", {0x03, 0, 0x40, 0, 1, 0, 2, 0, 1, 0, 0}},
      {"entry longer than its group", {0x03, 0, 11, 0, 2, 0, 2, 0, 1, 0x10, 0, 0xFF, 0xFF}},
      {"entry of negative length", {0x03, 0, 11, 0, 1, 0, 2, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"head cut short", {0x03, 0, 11}},
      {"class beyond the table", {0x0C, 0, 11, 0, 1, 0, 2, 0, 1, 0, 0, 0xFF, 0xFF}},
      {"entry count beyond the group", {0x03, 0, 11, 0, 0xFF, 0xFF, 2, 0, 1, 0, 0, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    UseDevicePart(bytes);
    SelectDeviceDrivers();
    EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_KEYBOARD], 1) << c.what;
    // Some tails still hold one readable display entry and others none, so both 0 and 1 are right
    // here.
    EXPECT_LE(SelectedDriverCounts[DRIVER_CLASS_DISPLAY], 1) << c.what;
  }
  // An entry count beyond its group still reads the entries that fit.
  std::vector<std::uint8_t> bytes = good;
  // The count claims 65535 entries while the 11 bytes hold one, of type 2 and marked selected.
  // That one is used.
  for (std::uint8_t b : {0x03, 0, 11, 0, 0xFF, 0xFF, 2, 0, 1, 0, 0, 0xFF, 0xFF}) bytes.push_back(b);
  UseDevicePart(bytes);
  SelectDeviceDrivers();
  EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_DISPLAY], 1);
}

TEST_F(DriverSelection, ReselectWritesTheDriversFlagsIntoTheRecords) {
  UseDevicePart(DevicePart({{DRIVER_CLASS_INPUT, {{kStick, 0, {}}, {kGlide, 1, {}}}}}));
  int marked = 0;
  static int* s_marked;
  // The hook is a plain function pointer, so the lambda cannot capture the counter. It goes
  // through a static pointer, which is set on each run because the counter is a local.
  s_marked = &marked;
  DriverEnv.markPreferencesModified = [] { ++*s_marked; };
  SelectDeviceDrivers();
  // The choice is turned round, stick on and glide off, in the state flags only. The records say
  // the opposite until the reselection writes them.
  DriverStateFlags[DRIVER_CLASS_INPUT][0] |= DEVICE_SELECTED;
  DriverStateFlags[DRIVER_CLASS_INPUT][1] &= static_cast<std::uint8_t>(~DEVICE_SELECTED);
  ReselectDeviceDrivers();
  EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_INPUT], 1);
  EXPECT_EQ(SelectedDriverLists[DRIVER_CLASS_INPUT][0], 0);
  EXPECT_EQ(DeviceSettings[DRIVER_CLASS_INPUT][0].flags() & DEVICE_SELECTED, DEVICE_SELECTED);
  EXPECT_EQ(DeviceSettings[DRIVER_CLASS_INPUT][1].flags() & DEVICE_SELECTED, 0);
  EXPECT_EQ(marked, 1);
}

// The preferences change only when a device is enabled or disabled: an
// empty part, or the same choices written again (the running marks
// beside them only say what runs), mark nothing.
TEST_F(DriverSelection, ReselectMarksThePreferencesOnlyWhenADeviceIsEnabledOrDisabled) {
  int marked = 0;
  static int* s_marked;
  s_marked = &marked;
  DriverEnv.markPreferencesModified = [] { ++*s_marked; };
  UseDevicePart(DevicePart({}));
  // Set by hand to show whether an empty part makes the reselection rebuild the lists. It must
  // not, so the count stays 1.
  SelectedDriverCounts[DRIVER_CLASS_SOUND] = 1;
  ReselectDeviceDrivers();
  EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_SOUND], 1);
  EXPECT_EQ(InputDeviceList, SelectedDriverLists[DRIVER_CLASS_INPUT]);
  EXPECT_EQ(marked, 0);

  UseDevicePart(DevicePart({{DRIVER_CLASS_INPUT, {{kStick, 0, {}}, {kGlide, 1, {}}}}}));
  SelectDeviceDrivers();
  // Only the running bit differs from the records now, so the reselection finds the same choice
  // and marks nothing.
  DriverStateFlags[DRIVER_CLASS_INPUT][1] |= DEVICE_RUNNING;
  ReselectDeviceDrivers();
  EXPECT_EQ(marked, 0);
  DriverStateFlags[DRIVER_CLASS_INPUT][0] |= DEVICE_SELECTED;
  ReselectDeviceDrivers();
  EXPECT_EQ(marked, 1);
}

TEST_F(DriverSelection, RestartKeepsTheRunningKeyboardAndRestartsInputDevices) {
  UseDevicePart(DevicePart({{DRIVER_CLASS_KEYBOARD, {{1, 1, {}}}},
                            {DRIVER_CLASS_INPUT, {{kStick, 1, {}}, {kGlide, 0, {}}}}}));
  LowBytes preferences(RecordList({{15, std::vector<std::uint8_t>(200, 0)}}));
  DriverEnv.preferences = preferences.Span();
  OpenAllClasses();
  ASSERT_EQ(TestDriverLogLines("open stick").size(), 1u);
  TestDriverLog().clear();

  // The setup sheet deselects the keyboard and swaps the input devices.
  DriverStateFlags[DRIVER_CLASS_KEYBOARD][0] &= static_cast<std::uint8_t>(~DEVICE_SELECTED);
  DriverStateFlags[DRIVER_CLASS_INPUT][0] &= static_cast<std::uint8_t>(~DEVICE_SELECTED);
  DriverStateFlags[DRIVER_CLASS_INPUT][1] |= DEVICE_SELECTED;
  ReselectDeviceDrivers();
  // The same question is asked again after the restart, which has to settle both classes: the
  // input class by swapping its devices, the keyboard class by putting the running driver back
  // into the list.
  EXPECT_EQ(DriverSelectionChanged(DRIVER_CLASS_KEYBOARD), 1);
  EXPECT_EQ(DriverSelectionChanged(DRIVER_CLASS_INPUT), 1);
  EXPECT_EQ(DriverSelectionChanged(DRIVER_CLASS_DISPLAY), 0);
  RestartDrivers();

  EXPECT_EQ(TestDriverLogLines("close keyboard").size(), 0u);
  EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_KEYBOARD], 1);  // still the running one
  EXPECT_EQ(TestDriverLogLines("close stick").size(), 1u);
  EXPECT_EQ(TestDriverLogLines("open glide").size(), 1u);
  EXPECT_EQ(DriverSelectionChanged(DRIVER_CLASS_KEYBOARD), 0);
  EXPECT_EQ(DriverSelectionChanged(DRIVER_CLASS_INPUT), 0);
}

}  // namespace
