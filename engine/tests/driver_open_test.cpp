/*
 * Checks how each driver class opens, fails and closes. A test names its devices in a device part,
 * fills DriverEnv with the settings they need, runs SelectDeviceDrivers and then the opens, and
 * reads the resulting calls from the log of the test drivers. Failed opens of the timer, keyboard,
 * mouse, display and network are seen in ExitMessagePointer, and a failed sound driver through
 * SoundDriverSilent. Closing goes through the exit list, last opened first. The input tests work
 * on one shared settings block, built from a preference record and an optional overlay.
 */
#include "engine/tests/driver_test_support.h"

#include <string>

#include "engine/base/system_messages.h"
#include "engine/engine_settings.h"

namespace {

class DriverOpen : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The message table is global, so the old pointers are kept under their message numbers and
    // put back in TearDown. A number added to this list has to be added there too.
    for (int n : {161, 170, 174, 176, 178, 198, 209}) saved[n] = SystemMessageTable[n];
    SystemMessageTable[161] = "timer failed";
    SystemMessageTable[170] = "keyboard failed";
    SystemMessageTable[174] = "network failed with %d";
    SystemMessageTable[176] = "display failed";
    SystemMessageTable[178] = "mouse failed";
    SystemMessageTable[198] = "waiting %d s";
    SystemMessageTable[209] = "network command %d error %d";
  }
  void TearDown() override {
    for (int n : {161, 170, 174, 176, 178, 198, 209}) SystemMessageTable[n] = saved[n];
    DriverTest::TearDown();
  }
  const char* saved[3100] = {};
};

TEST_F(DriverOpen, EveryClassOpensInStartUpOrderAndClosesInReverseFromTheExitList) {
  UseDevicePart(DevicePart({
      {DRIVER_CLASS_KEYBOARD, {{1, 1, {}}}},
      {DRIVER_CLASS_MOUSE, {{1, 1, {}}}},
      {DRIVER_CLASS_DISPLAY, {{kDisplayA, 1, {}}, {kDisplayB, 1, {0x80, 0x02, 0, 0}}}},
      {DRIVER_CLASS_TIMER, {{1, 1, {}}}},
      {DRIVER_CLASS_INPUT, {{kStick, 1, {}}, {kGlide, 1, {}}}},
      {DRIVER_CLASS_SOUND, {{3, 1, {}}}},
      {DRIVER_CLASS_SERIAL, {{1, 1, {}}}},
  }));
  LowBytes preferences(RecordList({{15, std::vector<std::uint8_t>(128, 0)}}));
  DriverEnv.preferences = preferences.Span();
  // The displays open from the end of their list, B before A, so that the first of the list is the
  // current one when the opens are done. Closing turns the whole order round, which puts A before
  // B.
  OpenAllClasses();
  EXPECT_STREQ(ExitMessagePointer, "");
  EXPECT_EQ(TestDriverLogLines("open "),
            (std::vector<std::string>{"open timer", "open keyboard", "open display B", "open display A",
                                      "open serial", "open stick", "open glide", "open mouse", "open sound"}));
  EXPECT_EQ(CurrentDriverIndex[DRIVER_CLASS_DISPLAY], 0);  // the first of the list ends current
  EXPECT_NE(TickCounterPointer, nullptr);
  EXPECT_EQ(TestDriverLogLines("serial allocator"), std::vector<std::string>{"serial allocator"});

  TestDriverLog().clear();
  RunExitList();
  EXPECT_EQ(TestDriverLogLines("close "),
            (std::vector<std::string>{"close sound", "close mouse", "close glide", "close stick", "close serial",
                                      "close display A", "close display B", "close keyboard", "close timer"}));
  // The mouse took its pointer request back from the timer before closing.
  EXPECT_EQ(TestDriverLogLines("timer remove").size(), 1u);
}

TEST_F(DriverOpen, AFailedDisplayOpenSetsTheExitTextAndLeavesTheRestUnopened) {
  UseDevicePart(DevicePart({{DRIVER_CLASS_DISPLAY, {{kDisplayA, 1, {}}, {kDisplayB, 1, {}}}}}));
  // Display B is second in the list and therefore opens first. Its failure ends the opening before
  // A is tried, and its record stays null.
  TestDrivers().failOpen = "display B";
  SelectDeviceDrivers();
  SaveSelectionAtStart();
  OpenDisplayDrivers();
  EXPECT_STREQ(ExitMessagePointer, "display failed");
  EXPECT_EQ(TestDriverLogLines("open display A").size(), 0u);
  EXPECT_EQ(Val(DisplayDescriptors[1]->status), DRIVER_STATUS_FAILED);
  EXPECT_EQ(DisplayRecords[1], nullptr);
}

TEST_F(DriverOpen, FailedOpensOfTheOtherClassesSetTheirExitTexts) {
  struct Case {
    const char* driver;
    void (*open)();
    const char* text;
  };
  const Case cases[] = {{"timer", OpenTimerDriver, "timer failed"},
                        {"keyboard", OpenKeyboardDriver, "keyboard failed"}};
  for (const Case& c : cases) {
    ExitMessagePointer = "";
    TestDrivers().failOpen = c.driver;
    SelectDeviceDrivers();
    c.open();
    EXPECT_STREQ(ExitMessagePointer, c.text) << c.driver;
  }
  EXPECT_EQ(TickCounterPointer, nullptr);
  EXPECT_EQ(KeyStateTable, nullptr);
  // No mouse table at all.
  ClearDriverClassTable();
  ExitMessagePointer = "";
  OpenMouseDriver();
  EXPECT_STREQ(ExitMessagePointer, "mouse failed");
}

TEST_F(DriverOpen, WithNothingSelectedTimerKeyboardAndDisplayOpenTheirFirstDriver) {
  // A part that names only a deselected sound device leaves the other classes without a choice.
  // Timer, keyboard and display open driver 0 all the same, and the start counts have to end at 1
  // although the selection was saved before the opens.
  UseDevicePart(DevicePart({{DRIVER_CLASS_SOUND, {{3, 0, {}}}}}));
  SelectDeviceDrivers();
  SaveSelectionAtStart();
  OpenTimerDriver();
  OpenKeyboardDriver();
  OpenDisplayDrivers();
  EXPECT_EQ(TestDriverLogLines("open "),
            (std::vector<std::string>{"open timer", "open keyboard", "open display A"}));
  EXPECT_EQ(StartDriverCounts[DRIVER_CLASS_TIMER], 1);
  EXPECT_EQ(StartDriverCounts[DRIVER_CLASS_KEYBOARD], 1);
  TestDriverLog().clear();
  CloseKeyboardDriver();
  CloseTimerDriver();
  EXPECT_EQ(TestDriverLog(), (std::vector<std::string>{"close keyboard", "close timer"}));
}

TEST_F(DriverOpen, KeyboardSettingsTranslationTableAndConfiguration) {
  UseDevicePart(DevicePart({{DRIVER_CLASS_KEYBOARD, {{1, 1, {}}}}}));
  std::uint8_t table[512];
  // Steps of 7 keep neighbouring bytes different, so a copy shifted by a byte or two would not
  // compare equal.
  for (int i = 0; i < 512; ++i) table[i] = static_cast<std::uint8_t>(i * 7);
  DriverEnv.keyboardTable = table;
  DriverEnv.keyboardWord0 = 9;
  SelectDeviceDrivers();
  OpenKeyboardDriver();
  EXPECT_EQ(TestDriverLogLines("keyboard settings"), std::vector<std::string>{"keyboard settings none"});
  EXPECT_EQ(TestDriverLogLines("keyboard configure"), std::vector<std::string>{"keyboard configure 9 1 100"});
  EXPECT_EQ(std::memcmp(TestKeyTranslation(), table, 512), 0);
  ASSERT_NE(KeyStateTable, nullptr);
  EXPECT_EQ(PointerFrom32(KeyStateTable->keyStates), TestKeyStates());
}

TEST_F(DriverOpen, TheDisplayReceivesItsScreenDescriptionAndMode) {
  // The last two data bytes are one word, low byte first: 0x34 and 0x12 make 0x1234, the 4660 in
  // the log.
  UseDevicePart(DevicePart({{DRIVER_CLASS_DISPLAY, {{kDisplayA, 1, {1, 0, 2, 0, 0x34, 0x12}}}}}));
  DriverEnv.displayMode = 1;
  DriverEnv.polygonPointSize = 8;
  SelectDeviceDrivers();
  OpenDisplayDrivers();
  EXPECT_EQ(TestDriverLogLines("display A screen"),
            std::vector<std::string>{"display A screen device 4660 palette 256 three 3"});
  EXPECT_EQ(TestDriverLogLines("mode"), std::vector<std::string>{"mode display A 1 size 8"});
  EXPECT_EQ(DisplayRectangles[0][2], 800);
  EXPECT_EQ(DisplayRectangles[0][3], 600);
  EXPECT_EQ(CurrentDisplayMode, 1);
}

TEST_F(DriverOpen, PauseAndResumeCallTheTimerSlotsOnlyWithATimer) {
  EXPECT_EQ(PauseTimerDriver(0), 0u);
  EXPECT_TRUE(TestDriverLog().empty());
  SelectDeviceDrivers();
  OpenTimerDriver();
  TestDriverLog().clear();
  PauseTimerDriver();
  ResumeTimerDriver();
  EXPECT_EQ(TestDriverLog(), (std::vector<std::string>{"timer pause", "timer resume"}));
}

std::vector<std::uint8_t> InputRecord(std::uint8_t fill, std::size_t size) {
  std::vector<std::uint8_t> body(size, fill);
  return body;
}

TEST_F(DriverOpen, InputSettingsFromAPreferenceRecordAndAConfigurationOverlay) {
  auto base = InputRecord(0x11, 200);
  base[34] = 0xA0;
  auto overlay = InputRecord(0, 140);
  // The overlay works word by word: a zero word keeps the base and a nonzero word replaces both of
  // its bytes. Byte 128 therefore stays 0x11, 132 becomes 0x77, and 133 becomes 0 although the
  // base has 0x11 there.
  overlay[132] = 0x77;  // one nonzero word from byte 132
  LowBytes preferences(RecordList({{15, base}}));
  LowBytes configuration(RecordList({{21, overlay}}));
  DriverEnv.preferences = preferences.Span();
  DriverEnv.configuration = configuration.Span();
  EXPECT_EQ(ConfigureInputDevices(0), 0);
  EXPECT_TRUE(InputSettingsBlockValid);
  EXPECT_EQ(ProportionalSelector, 0);
  EXPECT_EQ(InputSettingsBlock[80], 0);     // the device part is cleared
  EXPECT_EQ(InputSettingsBlock[128], 0x11); // zero words of the overlay change nothing
  EXPECT_EQ(InputSettingsBlock[132], 0x77);
  EXPECT_EQ(InputSettingsBlock[133], 0);
  EXPECT_EQ(ConfigureInputDevices(0), 0);   // already current
}

TEST_F(DriverOpen, AMissingInputSettingsRecordLeavesNoBlockAndOpensNoDevice) {
  UseDevicePart(DevicePart({{DRIVER_CLASS_INPUT, {{kStick, 1, {}}}}}));
  LowBytes preferences(RecordList({{15, InputRecord(1, 100)}, {21, InputRecord(0, 130)}}));
  DriverEnv.preferences = preferences.Span();
  SelectDeviceDrivers();
  // The preferences hold a single record of type 15, which is number 0, so number 3 is not found.
  // The stick is selected but has no settings to open with, and stays closed.
  EXPECT_EQ(ConfigureInputDevices(3), -1);
  EXPECT_FALSE(InputSettingsBlockValid);
  OpenInputDevices();
  EXPECT_TRUE(TestDriverLogLines("open stick").empty());
}

TEST_F(DriverOpen, BrokenRecordListsEndTheSearch) {
  // A record of length 0 would never advance; one running past the list
  // would be read beyond it.
  std::vector<std::uint8_t> zero = {15, 0, 0, 0, 15, 0, 8, 0, 1, 2, 3, 4};
  // The length word counts the four bytes of the record's head as well. Here it reads 0x7FFF in a
  // list of 8 bytes. In the other list a whole record of type 15 and length 8 follows the one of
  // length 0, and must not be found either.
  std::vector<std::uint8_t> past = {15, 0, 0xFF, 0x7F, 1, 2, 3, 4};
  for (const auto& bytes : {zero, past}) {
    LowBytes preferences(bytes);
    DriverEnv.preferences = preferences.Span();
    EXPECT_EQ(ConfigureInputDevices(0), -1);
  }
}

TEST_F(DriverOpen, AFailedSelectionForgetsTheCurrentNumber) {
  LowBytes preferences(RecordList({{15, InputRecord(1, 100)}}));
  DriverEnv.preferences = preferences.Span();
  ASSERT_EQ(ConfigureInputDevices(0), 0);
  EXPECT_EQ(ConfigureInputDevices(5), -1);
  // If number 0 still counted as current after the failure, this call could return at once and
  // leave the block invalid. It has to read the record again.
  EXPECT_EQ(ConfigureInputDevices(0), 0);
  EXPECT_TRUE(InputSettingsBlockValid);
}

TEST_F(DriverOpen, InputDevicesShareThePerAxisSettingsAndNameTheMenu) {
  TestDrivers().stickAxes = 3;
  UseDevicePart(DevicePart({{DRIVER_CLASS_INPUT, {{kStick, 1, {5, 6}}, {kGlide, 1, std::vector<std::uint8_t>(60, 9)}}}}));
  auto base = InputRecord(0, 128);
  // Each byte holds its own position, so the value a device finds at 34 tells where its share of
  // the per-axis settings began: 34 for the stick and 34 + 7 = 41 for the glide device.
  for (int i = 34; i < 80; ++i) base[i] = static_cast<std::uint8_t>(i);
  LowBytes preferences(RecordList({{15, base}}));
  DriverEnv.preferences = preferences.Span();
  SelectDeviceDrivers();
  DescribeDriverClass(DRIVER_CLASS_INPUT);
  ASSERT_EQ(ConfigureInputDevices(0), 0);
  OpenInputDevices();
  const std::uint8_t* stick = TestInputSettings(0);
  const std::uint8_t* glide = TestInputSettings(1);
  EXPECT_EQ(stick[34], 34);
  EXPECT_EQ(stick[80], 5);
  EXPECT_EQ(stick[81], 6);
  // The stick used 2 x 3 + 1 per-axis bytes; the glide device sees the rest.
  EXPECT_EQ(glide[34], 41);
  // Data longer than the 44 device bytes is cut there.
  EXPECT_EQ(glide[80 + 43], 9);
  // 80 + 44 is the first byte after the device part, so the data that was cut must not reach it.
  EXPECT_EQ(glide[124], 0);
  EXPECT_STREQ(PropertyMenuName, "PROP_MENU2");
  EXPECT_EQ(InputDeviceAxes[0], 3);
  EXPECT_EQ(InputDeviceButtons[0], 2);
}

TEST_F(DriverOpen, SoundWithoutDevicePartOpensTheFirstDriverAndClosesItAtExit) {
  static const std::uint8_t kBank[300] = {};
  DriverEnv.soundBank = kBank;
  SelectDeviceDrivers();
  SaveSelectionAtStart();
  OpenSoundDrivers();
  // The sound driver is opened directly here, so the test puts its close on the exit list itself.
  AddExitFunction(CloseSoundDrivers);
  EXPECT_EQ(TestSoundBank(), kBank);
  EXPECT_EQ(SelectedDriverCounts[DRIVER_CLASS_SOUND], 1);
  ASSERT_NE(CurrentSoundDescriptor, nullptr);
  EXPECT_EQ(Val(CurrentSoundDescriptor->status), DRIVER_STATUS_OK);
  StopAllSounds();
  RunExitList();
  // TestDriverLogLines matches the beginning of a line, so the open and close lines, which end in
  // sound, are not among these.
  EXPECT_EQ(TestDriverLogLines("sound"), (std::vector<std::string>{"sound bank", "sound stop"}));
  EXPECT_EQ(TestDriverLogLines("close sound").size(), 1u);
}

// A sound driver that did not open is silent until it is closed; one that
// opened, or one never asked, is not. (The test driver gives no reason.)
TEST_F(DriverOpen, ASoundDriverThatDidNotOpenIsSilentUntilItIsClosed) {
  // The first round makes the open fail and the second lets it succeed; only the answer right
  // after OpenSoundDrivers may differ.
  for (const char* fail : {"sound", ""}) {
    TestDrivers().failOpen = fail;
    SelectDeviceDrivers();
    SaveSelectionAtStart();
    char why[64] = "stale";
    EXPECT_FALSE(SoundDriverSilent(0, why, sizeof why)) << fail;
    OpenSoundDrivers();
    EXPECT_EQ(SoundDriverSilent(0, why, sizeof why), fail[0] != '\0') << fail;
    EXPECT_STREQ(why, "") << fail;
    EXPECT_FALSE(SoundDriverSilent(1, why, sizeof why)) << fail;
    EXPECT_FALSE(SoundDriverSilent(DRIVERS_PER_CLASS, why, sizeof why)) << fail;
    CloseSoundDrivers();
    EXPECT_FALSE(SoundDriverSilent(0, why, sizeof why)) << fail;
  }
}

TEST_F(DriverOpen, NetworkStatusDecidesBetweenLinkSingleUserAndFatal) {
  struct Case {
    std::int8_t status;
    std::int16_t result;
    std::uint16_t users;
    const char* exit;
  };
  // A status of 0 keeps all three users. With -3 the call succeeds but goes on with one user and a
  // text, and with -100 it fails as well. The text shows the status without its sign.
  const Case cases[] = {{0, 0, 3, ""}, {-3, 0, 1, "network failed with 3"}, {-100, -1, 1, "network failed with 100"}};
  for (const Case& c : cases) {
    // Empties the exit list of the round before, so that the closes counted at the end belong to
    // this round alone.
    RunExitList();
    ExitMessagePointer = "";
    TestDriverLog().clear();
    UseDevicePart(DevicePart({{DRIVER_CLASS_NETWORK, {{1, 1, {}}}}}));
    SelectDeviceDrivers();
    // Set in each round, because a failed open leaves the count at 1, and one user does not open
    // the network at all.
    UserCount = 3;
    DriverEnv.station = 2;
    TestDrivers().networkStatus = c.status;
    EXPECT_EQ(OpenNetworkLink(), c.result) << int(c.status);
    EXPECT_EQ(UserCount, c.users) << int(c.status);
    EXPECT_STREQ(ExitMessagePointer, c.exit);
    RunExitList();
    // A network driver that failed to open must not be closed, so a close is expected for status 0
    // alone.
    EXPECT_EQ(TestDriverLogLines("close network").size(), c.status >= 0 ? 1u : 0u);
  }
}

TEST_F(DriverOpen, OneUserNeverOpensTheNetwork) {
  UseDevicePart(DevicePart({{DRIVER_CLASS_NETWORK, {{1, 1, {}}}}}));
  SelectDeviceDrivers();
  EXPECT_EQ(OpenNetworkLink(), 0);
  EXPECT_TRUE(TestDriverLogLines("open network").empty());
}

TEST_F(DriverOpen, NetworkCallbacksFormatTheirMessagesSafely) {
  // Static so that the two lambdas, which serve as plain function pointers, can reach it. It is
  // cleared for a repeated run.
  static std::vector<std::string> shown;
  shown.clear();
  DriverEnv.showLoadingText = [](const char* t) { shown.push_back(t); };
  DriverEnv.addStatusLine = [](const char* t) { shown.push_back(t); };
  ShowNetworkCountdown(0);      // the full wait: 30 s
  ShowNetworkCountdown(30400);  // same second: not shown again
  ShowNetworkCountdown(29000);
  // Handed to a printf function with just the two numbers, %s would take the 5 for a pointer and
  // %n would write to memory.
  SystemMessageTable[209] = "%s %n %x %d/%d %%";
  ReportNetworkError(5, 7);
  // A text that does not fit the two numbers is shown as it stands.
  EXPECT_EQ(shown, (std::vector<std::string>{"waiting 30 s", "waiting 29 s", "%s %n %x %d/%d %%"}));
}

}  // namespace
