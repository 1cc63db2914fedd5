#include "drivers/input/input_drivers.h"
#include "drivers/input/tracker.h"

#include "drivers/tests/input_device_support.h"
#include "drivers/tests/tracker_simulators.h"
#include "little_endian.h"

namespace {

std::vector<std::int16_t> AxesOf(const InputPollRecord& r, int count) { return {r.axes, r.axes + count}; }

// Sensitivity 7, no dead zone, six axes passed, the values on the axes of
// their own names.
TrackerSettings PlainSettings() {
  TrackerSettings s;
  for (int a = 0; a < 18; ++a) s.sensitivity[a] = 7;
  s.axisCount[0] = 6;
  for (int i = 0; i < 6; ++i) s.mapping[i] = static_cast<std::uint8_t>(i % 3);
  return s;
}

TrackerValues g_current[INPUT_MAX_GROUPS];

void ClearCurrent() {
  for (TrackerValues& values : g_current) {
    for (std::int16_t& v : values) v = 0;
  }
}

void SetCurrent(int unit, std::initializer_list<std::int16_t> values) {
  int i = 0;
  for (std::int16_t v : values) g_current[unit][i++] = v;
}

TEST(TrackerAxes, PositionsDoubleAndTheSignRulesOfFlockAndFastrakDiffer) {
  for (bool fastrak : {false, true}) {
    TrackerUnits units;
    units.group[0] = 0;
    ClearCurrent();
    SetCurrent(0, {10, 20, 30, 1, 2, 3});
    InputPollRecord r{};
    TrackerPollAxes(PlainSettings(), units, g_current, 0x1, fastrak, r);
    // Differences are previous - current; angles reverse unless bit 2 is set
    // (the FasTRAK's third angle the other way round), and the FasTRAK's
    // second rotation axis reports reversed.
    const std::vector<std::int16_t> expected =
        fastrak ? std::vector<std::int16_t>{-20, -40, -60, 1, -2, -3} : std::vector<std::int16_t>{-20, -40, -60, 1, 2, 3};
    EXPECT_EQ(AxesOf(r, 6), expected) << fastrak;
    TrackerPollAxes(PlainSettings(), units, g_current, 0x1, fastrak, r);
    EXPECT_EQ(AxesOf(r, 6), std::vector<std::int16_t>(6, 0)) << "no movement since";
  }
}

TEST(TrackerAxes, MappingBytesChooseTheAxisAndTheSign) {
  TrackerSettings s = PlainSettings();
  const std::uint8_t mapping[6] = {2, 4 | 0, 3, 4 | 1, 0, 2};  // x->z, y->-x, z nowhere; angles too
  std::memcpy(s.mapping, mapping, 6);
  TrackerUnits units;
  units.group[0] = 0;
  SetCurrent(0, {-5, -7, 100, -1, -2, -4});
  InputPollRecord r{};
  TrackerPollAxes(s, units, g_current, 0x1, false, r);
  // Value 3 (with bit 2: kept) goes to rotation y, value 4 (reversed) to x,
  // value 5 (reversed) to z.
  EXPECT_EQ(AxesOf(r, 6), (std::vector<std::int16_t>{-14, 0, 10, -2, 1, -4}));
}

TEST(TrackerAxes, WhenAUnitDidNotAnswerNothingMoves) {
  TrackerUnits units;
  units.group[0] = 0;
  units.group[2] = 1;
  SetCurrent(0, {10, 0, 0, 0, 0, 0});
  SetCurrent(2, {0, 10, 0, 0, 0, 0});
  InputPollRecord r{};
  TrackerSettings s = PlainSettings();
  s.axisCount[1] = 6;
  TrackerPollAxes(s, units, g_current, 0x1, false, r);  // unit 2 silent
  EXPECT_EQ(AxesOf(r, 12), std::vector<std::int16_t>(12, 0));
  SetCurrent(0, {10, 0, 0, 0, 0, 0});  // the silent poll put the old values back
  SetCurrent(2, {0, 10, 0, 0, 0, 0});
  TrackerPollAxes(s, units, g_current, 0x5, false, r);  // both answered: the whole move shows
  EXPECT_EQ(r.axes[0], -20);
  EXPECT_EQ(r.axes[7], -20);
}

TEST(TrackerAxes, DeadZonesShrinkAndOnlyTheStrongestAxesPass) {
  TrackerSettings s = PlainSettings();
  s.deadZone[0] = 2;  // 16
  s.axisCount[0] = 2;
  TrackerUnits units;
  units.group[0] = 0;
  SetCurrent(0, {-30, 7, -9, 5, 0, 0});  // doubled: 60, -14, 18; angle -5
  InputPollRecord r{};
  TrackerPollAxes(s, units, g_current, 0x1, false, r);
  EXPECT_EQ(AxesOf(r, 6), (std::vector<std::int16_t>{44, 0, 18, 0, 0, 0}));
}

TEST(TrackerAxes, SensitivityScalesAndAFourthUnitUsesItsOwnSettings) {
  InputDeviceSettings settings{};
  for (int g = 0; g < 3; ++g) {
    for (int a = 0; a < 6; ++a) settings.bytes[34 + 13 * g + a] = 7;
    settings.bytes[34 + 13 * g + 12] = 6;  // each group passes six axes
  }
  settings.bytes[34] = 9;  // x 4
  settings.bytes[35] = 5;  // / 4
  settings.bytes[36] = 0;  // off
  for (int i = 0; i < 6; ++i) settings.bytes[TRACKER_MAPPING + i] = static_cast<std::uint8_t>(i % 3);
  TrackerSettings s;
  ReadTrackerSettings(settings, &s);
  EXPECT_EQ(s.sensitivity[18], 10);
  EXPECT_EQ(s.deadZone[23], 10);
  TrackerUnits units;
  for (int u = 0; u < 4; ++u) units.group[u] = u;
  ClearCurrent();
  SetCurrent(0, {-100, -100, -100, 0, 0, 0});
  SetCurrent(3, {-100, 0, 0, 0, 0, 0});
  InputPollRecord r{};
  TrackerPollAxes(s, units, g_current, 0xF, false, r);
  EXPECT_EQ(AxesOf(r, 3), (std::vector<std::int16_t>{800, 50, 0}));
  // Sensitivity 10 (x 8) after a dead zone of 10 (80): (200 - 80) x 8.
  EXPECT_EQ(r.axes[18], 960);
}

// ---------------------------------------------------------------------------
// The devices against simulated trackers.

class TrackerDeviceTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    InputDeviceSettings& s = Settings();
    for (int a = 0; a < 18; ++a) s.bytes[(a < 6 ? 34 : a < 12 ? 47 - 6 : 60 - 12) + a] = 7;
    s.bytes[46] = 6;
    s.bytes[59] = 6;
    WriteU16LE(s.bytes + SETTINGS_PORT, 1);
    WriteU16LE(s.bytes + TRACKER_DELAY, 0);
    for (int i = 0; i < 6; ++i) s.bytes[TRACKER_MAPPING + i] = static_cast<std::uint8_t>(i % 3);
  }
};

TEST_F(TrackerDeviceTest, TheFlockSetsUpEachBirdAndReportsHowFarItMoved) {
  FlockSimulator flock;
  flock.birds = 2;
  device.Start(flock.Answer());
  Settings().bytes[TRACKER_BIRDS] = 2;
  WriteU16LE(Settings().bytes + TRACKER_FLAGS, 0x0005);  // angle mode 1, hemisphere 1
  UseDriver(FillFlockOfBirdsDriverTable);
  EXPECT_EQ(Open().status, DRIVER_STATUS_OK);
  EXPECT_EQ(Counts().axes, 12);
  const std::vector<std::uint8_t> expected = {'P', 0x23, 0x01, 'A', 1,    0xF1, 'P', 0x0E, 1, 0xF1, 'Y',
                                              0xF2, 'P',  0x0E, 1,   0xF2, 'Y',  'P',  0x32, 2, 'B'};
  EXPECT_EQ(device.Written(), expected);
  flock.x = 10;
  const InputPollRecord r = Poll();
  // Each bird moved 10 units (40 in axis units) since the open's poll:
  // previous - current, doubled.
  EXPECT_EQ(r.axes[0], -80);
  EXPECT_EQ(r.axes[6], -80);
  flock.silent = true;
  EXPECT_EQ(AxesOf(Poll(), 12), std::vector<std::int16_t>(12, 0));
  Close();
  EXPECT_TRUE(testwait::WaitUntil([&] {
    const std::vector<std::uint8_t> written = device.Written();
    return !written.empty() && written.back() == 'G';
  }));
}

TEST_F(TrackerDeviceTest, AFlockThatVanishesReportsNothingAndDoesNotStall) {
  FlockSimulator flock;
  device.Start(flock.Answer());
  UseDriver(FillFlockOfBirdsDriverTable);
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  device.Vanish();
  const std::uint32_t start = TickCount();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(AxesOf(Poll(), 6), std::vector<std::int16_t>(6, 0));
  EXPECT_LT(TickCount() - start, 4000u);  // 50 polls waiting for answers would take 5 s
}

TEST_F(TrackerDeviceTest, WithoutASelectedSerialDriverTheFlockStaysUnset) {
  Records().counts[DRIVER_CLASS_SERIAL] = 0;
  UseDriver(FillFlockOfBirdsDriverTable);
  EXPECT_EQ(Open().status, DRIVER_STATUS_OK);  // the Flock always says so
  EXPECT_TRUE(device.Written().empty());
}

TEST_F(TrackerDeviceTest, TheFastrakGivesEachPresentReceiverTheNextGroup) {
  FastrakSimulator fastrak;
  device.Start(fastrak.Answer());
  UseDriver(FillFastrakDriverTable);
  EXPECT_EQ(Open().status, DRIVER_STATUS_OK);
  EXPECT_EQ(Counts().axes, 12);
  const std::string written = Text(device.Written());
  EXPECT_EQ(written.find("c\r"), 0u);
  EXPECT_NE(written.find("O1,18,19,1\r"), std::string::npos);
  EXPECT_EQ(written.find("O2,"), std::string::npos);  // absent: no output list
  EXPECT_NE(written.find("O3,18,19,1\r"), std::string::npos);
  fastrak.x = 5;
  const InputPollRecord r = Poll();
  EXPECT_EQ(r.axes[0], -40);  // receiver 1: (1 - 6) x 4, doubled
  EXPECT_EQ(r.axes[6], -40);  // receiver 3 in the second group
}

TEST_F(TrackerDeviceTest, AFastrakWithAnotherStatusIsToldItsUnitsFirst) {
  FastrakSimulator fastrak;
  fastrak.otherStatus = true;
  device.Start(fastrak.Answer());
  UseDriver(FillFastrakDriverTable);
  // 59 attempts of T123,0 at 350 ms each would be long: let the tracker
  // change its status after the first.
  std::thread change([&fastrak] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fastrak.otherStatus = false;
  });
  EXPECT_EQ(Open().status, DRIVER_STATUS_OK);
  change.join();
  EXPECT_NE(Text(device.Written()).find("T123,0\r"), std::string::npos);
}

TEST_F(TrackerDeviceTest, AFastrakThatDoesNotAnswerFails) {
  FastrakSimulator fastrak;
  fastrak.mute = true;
  device.Start(fastrak.Answer());
  UseDriver(FillFastrakDriverTable);
  EXPECT_EQ(Open().status, DRIVER_STATUS_FAILED);
  EXPECT_EQ(Counts().axes, 0);
}

TEST_F(TrackerDeviceTest, TheIGlassesReportTurnsOfTheHeadSinceTheLastReportedPosition) {
  IGlassesSimulator glasses;
  glasses.yaw = 1000;
  device.Start(glasses.Answer());
  WriteU16LE(Settings().bytes + 82, 3);  // 9600 baud
  Settings().bytes[46] = 2;
  UseDriver(FillIGlassesDriverTable);
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  EXPECT_EQ(device.line().baud, 9600u);
  EXPECT_EQ(Counts().axes, 6);
  glasses.yaw = 1100;   // 100 further
  glasses.pitch = -30;  // the smallest of three: cleared, its reference stays
  glasses.roll = 50;
  Poll();  // asks for the record
  Settle();
  PollSerialReceivers();
  const InputPollRecord r = Poll();
  // Pitch, yaw, roll on rotation x, y, z, doubled; roll reversed.
  EXPECT_EQ(AxesOf(r, 6), (std::vector<std::int16_t>{0, 0, 0, 0, 200, -100}));
  Settle();
  PollSerialReceivers();
  EXPECT_EQ(AxesOf(Poll(), 6), (std::vector<std::int16_t>{0, 0, 0, -60, 0, 0}));  // pitch still waits
  glasses.badSum = true;
  glasses.yaw = 5000;
  Poll();
  Settle();
  PollSerialReceivers();
  EXPECT_EQ(Poll().axes[4], 0);  // a record with a wrong sum is not believed
}

TEST_F(TrackerDeviceTest, IGlassesWithoutSettingsOrPortFail) {
  UseDriver(FillIGlassesDriverTable);
  EXPECT_EQ(reinterpret_cast<const DriverDescriptor*>(table.slot[DRIVER_SLOT_OPEN](0))->status, DRIVER_STATUS_FAILED);
  WriteU16LE(Settings().bytes + SETTINGS_PORT, 5);
  EXPECT_EQ(Open().status, static_cast<std::uint16_t>(-100));
  WriteU16LE(Settings().bytes + SETTINGS_PORT, 1);
  WriteU16LE(Settings().bytes + 82, 4);  // no such speed
  EXPECT_EQ(Open().status, static_cast<std::uint16_t>(-100));
}

}  // namespace
