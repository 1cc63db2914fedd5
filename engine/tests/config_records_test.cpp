// Configuration records: what each kind sets, lookup, writing back and
// editing the preferences part in place.
#include "engine/config_records.h"
#include "engine/viewpoint_record.h"

#include "platform/address_space.h"
#include "script/byte_code.h"
#include "world/part_banks.h"
#include "world/memory_blocks.h"
#include "script/script_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/base/exit_text.h"
#include "engine/host/library_loader.h"
#include "engine/base/system_messages.h"
#include "engine/world_clock.h"
#include "include/little_endian.h"
#include "platform/low_arena.h"
#include "world/bank_fields.h"
#include "world/default_parts.h"
#include "world/memory_blocks.h"
#include "world/part_store.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  WriteU16LE(b.data() + at, static_cast<std::uint16_t>(v));
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { WriteU32LE(b.data() + at, v); }
std::uint16_t Get16(const std::uint8_t* p) { return ReadU16LE(p); }
std::uint32_t Get32(const std::uint8_t* p) { return ReadU32LE(p); }

// A record list built record by record; End() adds the 0xFFFF mark.
struct RecordList {
  Bytes bytes;
  std::vector<std::size_t> bodies;  // offset of each record's body

  RecordList& Add(std::uint16_t kind, const Bytes& body) {
    std::size_t at = bytes.size();
    bytes.resize(at + 4 + body.size());
    Put16(bytes, at, kind);
    Put16(bytes, at + 2, static_cast<std::uint32_t>(4 + body.size()));
    std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    bodies.push_back(at + 4);
    return *this;
  }
  RecordList& Name(std::uint16_t kind, const std::string& name) {
    Bytes body(PART_NAME_FIELD, 0);
    std::copy(name.begin(), name.end(), body.begin());
    return Add(kind, body);
  }
  RecordList& End() {
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    return *this;
  }
  const std::uint8_t* Body(std::size_t i) const { return bytes.data() + bodies[i]; }
};

// The built-in configuration's record list (after its part header).
const std::uint8_t* DefaultConfigurationRecords() {
  return DefaultConfigurationPart().bytes + PART_HEADER_SIZE;
}
std::size_t DefaultConfigurationRecordsSize() {
  return DefaultConfigurationPart().size - PART_HEADER_SIZE;
}

// A general-settings body as the built-in configuration has it (its first
// record).
Bytes General() {
  return Bytes(DefaultConfigurationRecords() + 4, DefaultConfigurationRecords() + 4 + 55);
}

Bytes Viewpoint(std::uint8_t mark) {
  Bytes b(VIEWPOINT_RECORD_SIZE, 0);
  b[0] = mark;
  return b;
}

// The part store as the tests want it: sizes by name, and the questions asked.
std::map<std::string, std::int32_t> partSizes;
struct SizeQuestion {
  std::string name;
  std::string tag;
  int report;
  bool operator==(const SizeQuestion&) const = default;
};
std::vector<SizeQuestion> questions;

std::int32_t FakePartSize(const char* path, const char* tag, std::uint8_t report) {
  questions.push_back({path, tag != nullptr ? tag : "", report});
  auto it = partSizes.find(std::string(path) + "/" + (tag != nullptr ? tag : ""));
  if (it == partSizes.end()) {
    ExitMessagePointer = "ERROR: part not found";
    return -1;
  }
  return it->second;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverEnv = DriverEnvironment{};
    ResetEngineSettings();
    ClearConfigurationTables();
    PreferencesOnlyConfiguration = false;
    partSizes.clear();
    questions.clear();
    ExitMessagePointer = "Program terminated normally";
    OutOfMemoryFlag = 0;
    services_ = ConfigurationServices;
    ConfigurationServices = {FakePartSize, [](const char*) -> std::int16_t { return -1; }, nullptr};
    SetConfigurationParts({nullptr, 0, 0}, {nullptr, 0, 0});
  }
  void TearDown() override {
    ConfigurationServices = services_;
    DriverEnv = DriverEnvironment{};
    CurrentDisplayMode = 0;
    WorldClockRate.store(256);
  }

  ConfigurationServiceTable services_{};
  static void Apply(const RecordList& list) {
    ApplyConfiguration(list.bytes.data(), list.bytes.size());
  }
};

TEST_F(ConfigTest, ServicesAreThePartStoreAndTheLibraryLoader) {
  EXPECT_EQ(services_.getPartSize, &GetPartSize);
  EXPECT_EQ(services_.loadConfiguredLibrary, &LoadConfiguredLibrary);
}

TEST_F(ConfigTest, WithoutGeneralSettingsEverySettingKeepsItsBuiltInValue) {
  RecordList list;
  list.Add(CONFIG_INPUT_SETTINGS, Bytes(80)).End();
  Apply(list);
  EXPECT_EQ(DriverEnv.displayListLimit, 40000u);
  EXPECT_EQ(MovementStep, 1000);
  EXPECT_EQ(RotationStep, 911);
  EXPECT_EQ(SecondPeriod, 100);
  EXPECT_EQ(ShortestFramePeriod, 50);
  EXPECT_EQ(WorldClockRate.load(), 256);
  EXPECT_EQ(DriverEnv.polygonPointSize, 4);
  EXPECT_EQ(WorkBufferSize, 4000u);
  EXPECT_EQ(KeptSettingsWord, 0xFFFF);
  EXPECT_EQ(BackgroundColour, 1);
  EXPECT_EQ(DriverEnv.keyboardWord0, 4);
  EXPECT_EQ(DriverEnv.keyboardWord1, 1);
  EXPECT_EQ(InputSettingsRecordCount, 1);
  // The viewpoint table holds the built-in viewpoint alone.
  ASSERT_EQ(ViewpointPointerCount, 1);
  ASSERT_EQ(ViewpointPointerTable[0], BuiltInViewpoint);
  EXPECT_EQ(Get16(BuiltInViewpoint + 91), 0x3);      // full display, aspect kept
  EXPECT_EQ(Get16(BuiltInViewpoint + 93), 0xFFFF);   // no background picture
  EXPECT_EQ(Get16(BuiltInViewpoint + 105), 0xFFFF);  // ends the chain
  EXPECT_EQ(Get16(BuiltInViewpoint + 117), 0xFFFF);  // no backdrop
  EXPECT_EQ(BuiltInViewpoint[0], 0);
}

TEST_F(ConfigTest, BuiltInDefaultConfigurationReadsIntoTheEngineSettings) {
  partSizes = {
      {"NOTNAMED.WLD/WRLD", 1094}, {"NOTNAMED.SHP/SHAP", 528}, {"NOTNAMED.PAL/PALT", 3342}};
  DriverEnv.reportPartErrors = true;
  DriverEnv.timerPeriods[1] = 700;
  ApplyConfiguration(DefaultConfigurationRecords(), DefaultConfigurationRecordsSize());
  EXPECT_EQ(WorldSetting, 0x80);
  EXPECT_EQ(DriverEnv.keyboardWord0, 4);
  EXPECT_EQ(DriverEnv.keyboardWord1, 1);
  EXPECT_EQ(DriverEnv.displayListLimit, 150000u);
  EXPECT_EQ(BackgroundColour, 1);
  EXPECT_EQ(ViewFlags, 0x8u);
  EXPECT_EQ(MovementStep, 1000);
  EXPECT_EQ(RotationStep, 910);
  EXPECT_EQ(WorkBufferSize, 100000u);
  EXPECT_EQ(KeptSettingsWord, 0xFFFF);
  EXPECT_EQ(DetailBias, 0);
  EXPECT_EQ(DetailLevel, 0);
  EXPECT_EQ(SecondPeriod, 100);                // 0 in the record
  EXPECT_EQ(ShortestFramePeriod, 50);          // 0 in the record
  EXPECT_EQ(WorldClockRate.load(), 256);         // 0 in the record
  EXPECT_EQ(DriverEnv.polygonPointSize, 4);    // 0 is no point size: unchanged
  EXPECT_EQ(DriverEnv.timerPeriods[1], 700u);  // 0 periods leave the requests alone
  EXPECT_EQ(questions, (std::vector<SizeQuestion>{{"NOTNAMED.WLD", "WRLD", 1},
                                                  {"NOTNAMED.SHP", "SHAP", 1},
                                                  {"NOTNAMED.PAL", "PALT", 1}}));
  EXPECT_EQ(BankCapacity[BANK_WORLD], 1094);
  EXPECT_EQ(BankCapacity[BANK_SHAPES], 528);
  EXPECT_EQ(BankCapacity[BANK_PALETTE], 3342);
  EXPECT_EQ(BankCapacity[BANK_SOUNDS], 0);  // the default names no other part
  EXPECT_EQ(ViewpointPointerCount, 1);
}

// One field of the general settings changed from the built-in record.
struct FieldCase {
  const char* what;
  std::size_t at;
  int bytes;
  std::uint32_t value;
  std::int64_t (*read)();
  std::int64_t expected;
};

TEST_F(ConfigTest, GeneralSettingsApplyTheirDefaultsAndLimits) {
  const FieldCase cases[] = {
      {"list limit below 6000", 17, 4, 5000,
       [] { return std::int64_t{DriverEnv.displayListLimit}; }, 6000},
      {"list limit 6000", 17, 4, 6000, [] { return std::int64_t{DriverEnv.displayListLimit}; },
       6000},
      {"list limit beyond what can be allocated", 17, 4, 0xFFFFFFFF,
       [] { return std::int64_t{DriverEnv.displayListLimit}; }, 0x3FFFFFFF},
      {"point size 3", 45, 2, 3, [] { return std::int64_t{DriverEnv.polygonPointSize}; }, 10},
      {"point size 21", 45, 2, 21, [] { return std::int64_t{DriverEnv.polygonPointSize}; }, 10},
      {"point size 4", 45, 2, 4, [] { return std::int64_t{DriverEnv.polygonPointSize}; }, 4},
      {"point size 20", 45, 2, 20, [] { return std::int64_t{DriverEnv.polygonPointSize}; }, 20},
      {"work buffer 0", 33, 4, 0, [] { return std::int64_t{WorkBufferSize}; }, 4000},
      {"second period 250", 41, 2, 250, [] { return std::int64_t{SecondPeriod}; }, 250},
      {"frame period 20", 43, 2, 20, [] { return std::int64_t{ShortestFramePeriod}; }, 20},
      {"clock rate 512", 47, 2, 512, [] { return std::int64_t{WorldClockRate.load()}; }, 512},
      {"movement step high word -1", 39, 2, 0xFFFF, [] { return std::int64_t{MovementStep}; },
       -65536 + 1000},
      {"detail level 4", 22, 1, 4, [] { return std::int64_t{DetailLevel}; }, 4},
      {"detail level 9 is no level", 22, 1, 9, [] { return std::int64_t{DetailLevel}; }, 2},
      {"detail bias -10", 13, 2, 0xFFF6, [] { return std::int64_t{DetailBias}; }, -10},
      {"detail bias 11 is no bias", 13, 2, 11, [] { return std::int64_t{DetailBias}; }, 3},
      {"display mode", 15, 1, 7, [] { return std::int64_t{DriverEnv.displayMode}; }, 7},
      {"backdrop mode", 16, 1, 4, [] { return std::int64_t{BackdropMode}; }, 4},
      {"view flags", 23, 4, 0x14800001, [] { return std::int64_t{ViewFlags}; }, 0x14800001},
  };
  for (const FieldCase& c : cases) {
    ResetEngineSettings();
    DriverEnv.polygonPointSize = 10;
    DetailLevel = 2;
    DetailBias = 3;
    Bytes body = General();
    for (int i = 0; i < c.bytes; ++i)
      body[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    RecordList list;
    list.Add(CONFIG_GENERAL, body).End();
    Apply(list);
    EXPECT_EQ(c.read(), c.expected) << c.what;
  }
}

TEST_F(ConfigTest, TimerPeriodZeroKeepsWhatTheEarlierPartSet) {
  Bytes preferences = General();
  Put16(preferences, 0, 1000);
  Put16(preferences, 2, 500);
  Bytes configuration = General();
  Put16(configuration, 6, 250);
  RecordList first;
  first.Add(CONFIG_GENERAL, preferences).End();
  RecordList second;
  second.Add(CONFIG_GENERAL, configuration).End();
  Apply(first);
  Apply(second);
  EXPECT_EQ(DriverEnv.timerPeriods[0], 1000u);
  EXPECT_EQ(DriverEnv.timerPeriods[1], 500u);
  EXPECT_EQ(DriverEnv.timerPeriods[2], 0u);
  EXPECT_EQ(DriverEnv.timerPeriods[3], 250u);
}

TEST_F(ConfigTest, PartThatCannotBeSizedLeavesTheRestUnapplied) {
  partSizes = {{"CASTLE.WLD/WRLD", 5000}};
  RecordList list;
  list.Name(CONFIG_WORLD, "CASTLE.WLD")
      .Add(CONFIG_VIEWPOINT, Viewpoint(1))
      .Name(CONFIG_SOUNDS, "MISSING.SND")
      .Add(CONFIG_VIEWPOINT, Viewpoint(2))
      .Add(CONFIG_INPUT_SETTINGS, Bytes(80))
      .End();
  Apply(list);
  EXPECT_EQ(BankCapacity[BANK_WORLD], 5000);
  EXPECT_EQ(ViewpointPointerCount, 2);  // the viewpoint after the missing part is not applied
  EXPECT_EQ(ViewpointPointerTable[1], list.Body(1));
  EXPECT_EQ(InputSettingsRecordCount, 0);
  EXPECT_STREQ(ExitMessagePointer, "ERROR: part not found");  // the part store's error stays
}

TEST_F(ConfigTest, SizeBelowTheCapacityKeepsTheCapacity) {
  partSizes = {{"A.PAL/PALT", 100}, {"B.PAL/PALT", 3000}, {"C.PAL/PALT", 200}};
  RecordList list;
  list.Name(CONFIG_PALETTE, "A.PAL")
      .Name(CONFIG_PALETTE, "B.PAL")
      .Name(CONFIG_PALETTE, "C.PAL")
      .End();
  BankCapacity[BANK_PALETTE] = 1000;
  Apply(list);
  EXPECT_EQ(BankCapacity[BANK_PALETTE], 3000);
}

struct LibraryLoad {
  static inline std::vector<std::string> names;
  static inline std::int16_t result = 0;
  static std::int16_t Load(const char* name) {
    names.emplace_back(name);
    return result;
  }
};

TEST_F(ConfigTest, DeviceLibrariesAreLoadedAndAFailureStopsTheList) {
  ConfigurationServices.loadConfiguredLibrary = LibraryLoad::Load;
  RecordList list;
  list.Name(CONFIG_DEVICE_LIBRARY, "YIS.DEV")
      .Name(CONFIG_FURTHER_DEVICE_LIBRARY, "SPACEBAL.DEV")
      .Add(CONFIG_VIEWPOINT, Viewpoint(1))
      .End();
  LibraryLoad::names.clear();
  LibraryLoad::result = 0;
  Apply(list);
  EXPECT_EQ(LibraryLoad::names, (std::vector<std::string>{"YIS.DEV", "SPACEBAL.DEV"}));
  EXPECT_EQ(ViewpointPointerCount, 2);

  LibraryLoad::names.clear();
  LibraryLoad::result = -1;
  Apply(list);
  EXPECT_EQ(LibraryLoad::names, (std::vector<std::string>{"YIS.DEV"}));
  EXPECT_EQ(ViewpointPointerCount, 1);
}

// A world's device library is taken by its bare name, whatever folder the
// world gives it; the installation's preferences may name a path.
TEST_F(ConfigTest, AWorldsDeviceLibraryIsTakenByItsBareName) {
  ConfigurationServices.loadConfiguredLibrary = LibraryLoad::Load;
  LibraryLoad::result = 0;
  for (const char* path : {"/tmp/EVIL.DEV", "C:\\EVIL.DEV", "..\\EVIL.DEV", "sub/EVIL.DEV", "EVIL.DEV"}) {
    RecordList list;
    list.Name(CONFIG_DEVICE_LIBRARY, "YIS.DEV").Name(CONFIG_FURTHER_DEVICE_LIBRARY, path).End();
    LibraryLoad::names.clear();
    DriverEnv.configuration = {list.bytes.data(), list.bytes.size()};
    Apply(list);
    EXPECT_EQ(LibraryLoad::names, (std::vector<std::string>{"YIS.DEV", "EVIL.DEV"})) << path;
    DriverEnv.configuration = {};
    LibraryLoad::names.clear();
    Apply(list);
    EXPECT_EQ(LibraryLoad::names, (std::vector<std::string>{"YIS.DEV", path}));
  }
}

TEST_F(ConfigTest, ResourcesTryTheOldFormAndTakeTheLargerCapacity) {
  partSizes = {{"SYS.RSC/RESC", 5000}, {"OLD.RSC/RSRC", 9000}, {"WORLD.RSC/RESC", 700}};
  DriverEnv.reportPartErrors = true;
  RecordList list;
  list.Name(CONFIG_SYSTEM_RESOURCES, "SYS.RSC")
      .Name(CONFIG_SYSTEM_RESOURCES, "OLD.RSC")
      .Name(CONFIG_RESOURCES, "WORLD.RSC")
      .End();
  Apply(list);
  EXPECT_EQ(BankCapacity[BANK_SYSTEM_RESOURCES], 9000);
  EXPECT_EQ(BankCapacity[BANK_RESOURCES], 700);
  // The new form quietly first, the old form with the caller's reporting.
  EXPECT_EQ(questions, (std::vector<SizeQuestion>{{"SYS.RSC", "RESC", 0},
                                                  {"OLD.RSC", "RESC", 0},
                                                  {"OLD.RSC", "RSRC", 1},
                                                  {"WORLD.RSC", "RESC", 0}}));
  // The quiet attempt's error does not become the exit text.
  EXPECT_STREQ(ExitMessagePointer, "Program terminated normally");

  // Larger first, smaller second: still the larger.
  ClearConfigurationTables();
  RecordList reversed;
  reversed.Name(CONFIG_SYSTEM_RESOURCES, "OLD.RSC").Name(CONFIG_SYSTEM_RESOURCES, "SYS.RSC").End();
  Apply(reversed);
  EXPECT_EQ(BankCapacity[BANK_SYSTEM_RESOURCES], 9000);
}

TEST_F(ConfigTest, ResourcesInNeitherFormStopTheListWithTheError) {
  RecordList list;
  list.Name(CONFIG_RESOURCES, "NONE.RSC").Add(CONFIG_VIEWPOINT, Viewpoint(1)).End();
  Apply(list);
  EXPECT_EQ(ViewpointPointerCount, 1);
  EXPECT_STREQ(ExitMessagePointer, "ERROR: part not found");
}

// A user command's byte code must end inside its record, its operands and
// blocks with it; and the script runs inside its record alone: the rest of
// the configuration is not its to write.
TEST_F(ConfigTest, UserCommandsAreCheckedAndRunInsideTheirRecords) {
  RecordList list;
  list.Add(CONFIG_USER_COMMAND, {1, 0x33})                   // 0: no end opcode
      .Add(CONFIG_USER_COMMAND, {2, OP_INT32, 1, 2})         // 1: an operand past the record
      .Add(CONFIG_USER_COMMAND, {3, OP_DEFVAR, 1, 0x40, 0})  // 2: a block past the record
      .Add(CONFIG_USER_COMMAND, {4, 0x29, 0x00})             // 3: sound
      .Add(CONFIG_USER_COMMAND, Bytes(17, 0))                // 4: command 0, filled in below
      .End();
  Apply(list);
  for (int n : {1, 2, 3}) EXPECT_EQ(UserCommandTable[n], nullptr) << n;
  EXPECT_EQ(UserCommandTable[4], list.Body(3) + 1);
  EXPECT_EQ(UserCommandScript(4), list.Body(3) + 1);
  EXPECT_EQ(UserCommandScript(128), nullptr);
  // Command 0, in low memory as the configuration bank is, stores through a
  // made-up reference to its own command number, outside its script.
  auto* low = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(list.bytes.size())));
  std::memcpy(low, list.bytes.data(), list.bytes.size());
  std::uint8_t* body = low + (list.Body(4) - list.bytes.data());
  const std::uint32_t target = Address32(body);
  const std::uint8_t code[] = {OP_INT32, static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(target >> 8),
                               static_cast<std::uint8_t>(target >> 16), static_cast<std::uint8_t>(target >> 24),
                               OP_INT8, 0x60, 0x7F, OP_INT8, 9, 0x42, OP_END};
  std::memcpy(body + 1, code, sizeof code);
  ApplyConfiguration(low, list.bytes.size());
  ASSERT_EQ(UserCommandTable[0], body + 1);
  EXPECT_EQ(RunUserCommandScript(body + 1), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(body[0], 0);
  ClearConfigurationTables();
  FreeMemory(low);
}

TEST_F(ConfigTest, RecordsSetViewpointsCommandsAndKeptRecords) {
  Bytes interface(89, 0);
  const std::uint16_t timings[7] = {500, 25, 250, 9, 350, 90, 60};
  for (int i = 0; i < 7; ++i) Put16(interface, 75 + 2 * i, timings[i]);
  Bytes multiUser(16, 0);
  Put16(multiUser, 0, 3);
  Put16(multiUser, 2, 2);
  Put32(multiUser, 4, 40000);
  Put32(multiUser, 8, 2000);
  Put32(multiUser, 12, 150);
  RecordList list;
  list.Add(CONFIG_VIEWPOINT, Viewpoint(1))              // 0
      .Add(CONFIG_USER_COMMAND, {0x85, 0x33, 0x00})     // 1: command 5
      .Add(CONFIG_INPUT_SETTINGS, Bytes(80))            // 2
      .Add(CONFIG_INTERFACE, interface)                 // 3
      .Add(CONFIG_MULTI_USER, multiUser)                // 4
      .Add(CONFIG_KEYBOARD_TRANSLATION, Bytes(512, 7))  // 5
      .Add(CONFIG_DEVICE_PART, {0xFF, 0xFF})            // 6
      .Add(CONFIG_INPUT_SETTINGS, Bytes(80))            // 7
      .Add(CONFIG_VIEWPOINT, Viewpoint(2))              // 8
      .Add(CONFIG_KEY_TABLE, {0, 0})                    // 9: read by viewpoint selection
      .End();
  Apply(list);
  EXPECT_EQ(ViewpointPointerCount, 3);
  EXPECT_EQ(ViewpointPointerTable[1], list.Body(0));
  EXPECT_EQ(ViewpointPointerTable[2], list.Body(8));
  EXPECT_EQ(UserCommandTable[5], list.Body(1) + 1);
  EXPECT_EQ(InputSettingsRecordCount, 2);
  EXPECT_EQ(DialogueAppearanceRecord.body, list.Body(3));
  EXPECT_EQ(DialogueTimings.doubleClickTime, 500);
  EXPECT_EQ(DialogueTimings.doubleClickDistance, 25);
  EXPECT_EQ(DialogueTimings.clickTime, 250);
  EXPECT_EQ(DialogueTimings.clickDistance, 9);
  EXPECT_EQ(DialogueTimings.repeatDelay, 350);
  EXPECT_EQ(DialogueTimings.repeatInterval, 90);
  EXPECT_EQ(DialogueTimings.furtherInterval, 60);
  EXPECT_EQ(UserCount, 3);
  EXPECT_EQ(UserCount, 3);
  EXPECT_EQ(DriverEnv.station, 2);
  EXPECT_EQ(DriverEnv.connectionWait, 40000u);
  EXPECT_EQ(DriverEnv.timeOut, 2000u);
  EXPECT_EQ(DriverEnv.thirdNetworkValue, 150u);
  EXPECT_EQ(DriverEnv.keyboardTable, list.Body(5));
  EXPECT_EQ(DriverEnv.deviceRecords.data, list.Body(6));
  EXPECT_EQ(DriverEnv.deviceRecords.length, 2u);
}

TEST_F(ConfigTest, BuiltInMultiUserAndTimingValues) {
  EXPECT_EQ(UserCount, 1);
  EXPECT_EQ(DriverEnv.connectionWait, 30000u);
  EXPECT_EQ(DriverEnv.timeOut, 1500u);
  EXPECT_EQ(DriverEnv.thirdNetworkValue, 100u);
  EXPECT_EQ(DialogueTimings.doubleClickTime, 400);
  EXPECT_EQ(DialogueTimings.repeatDelay, 300);
  EXPECT_EQ(DialogueTimings.repeatInterval, 80);
}

TEST_F(ConfigTest, ViewpointsBeyondTheTableAreNotTaken) {
  RecordList list;
  for (int i = 0; i < 60; ++i) list.Add(CONFIG_VIEWPOINT, Viewpoint(static_cast<std::uint8_t>(i)));
  list.End();
  Apply(list);
  EXPECT_EQ(ViewpointPointerCount, VIEWPOINT_TABLE_SIZE);
  EXPECT_EQ(ViewpointPointerTable[50], list.Body(49));
}

// Broken lists: every case is an exactly sized buffer, so a read past it is
// caught by the address sanitiser.
TEST_F(ConfigTest, BrokenRecordsAreIgnoredAndNeverReadPast) {
  struct Case {
    const char* what;
    Bytes bytes;
    int viewpoints;   // expected count after applying
    bool generalSet;  // whether the general settings were taken
  };
  RecordList good;
  good.Add(CONFIG_VIEWPOINT, Viewpoint(1)).Add(CONFIG_GENERAL, General()).End();

  auto cut = [&](std::size_t n) {
    return Bytes(good.bytes.begin(), good.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  };
  RecordList shortGeneral;
  shortGeneral.Add(CONFIG_GENERAL, Bytes(20, 0xEE)).Add(CONFIG_VIEWPOINT, Viewpoint(1)).End();
  RecordList shortViewpoint;
  shortViewpoint.Add(CONFIG_VIEWPOINT, Bytes(50)).Add(CONFIG_GENERAL, General()).End();
  RecordList unknownKinds;
  unknownKinds.Add(10, {1, 2})
      .Add(12, {})
      .Add(40, Bytes(3))
      .Add(0x7FFF, {9})
      .Add(CONFIG_VIEWPOINT, Viewpoint(1))
      .Add(CONFIG_GENERAL, General())
      .End();
  RecordList tooShortLength = good;
  Put16(tooShortLength.bytes, 2, 3);  // a length below the head ends the list
  RecordList pastTheEnd = good;
  Put16(pastTheEnd.bytes, 2, 0x7000);
  RecordList unterminatedName;
  unterminatedName.Add(CONFIG_PALETTE, Bytes(12, 'A')).Add(CONFIG_VIEWPOINT, Viewpoint(1)).End();
  RecordList noEndMark;
  noEndMark.Add(CONFIG_VIEWPOINT, Viewpoint(1)).Add(CONFIG_GENERAL, General());

  const Case cases[] = {
      {"list cut inside the second record", cut(good.bytes.size() - 10), 2, false},
      {"list cut inside a record head", cut(4 + 119 + 3), 2, false},
      {"list cut inside the first kind", cut(1), 1, false},
      {"empty list", {}, 1, false},
      {"general settings too short", shortGeneral.bytes, 2, false},
      {"viewpoint too short", shortViewpoint.bytes, 1, true},
      {"unknown kinds", unknownKinds.bytes, 2, true},
      {"length below the head", tooShortLength.bytes, 1, false},
      {"length past the end", pastTheEnd.bytes, 1, false},
      {"part name without its end", unterminatedName.bytes, 2, false},
      {"no end mark", noEndMark.bytes, 2, true},
  };
  for (const Case& c : cases) {
    ResetEngineSettings();
    Bytes exact = c.bytes;
    ApplyConfiguration(exact.empty() ? nullptr : exact.data(), exact.size());
    EXPECT_EQ(ViewpointPointerCount, c.viewpoints) << c.what;
    EXPECT_EQ(DriverEnv.displayListLimit, c.generalSet ? 150000u : 40000u) << c.what;
    EXPECT_EQ(ApplyConfigurationSizes(exact.empty() ? nullptr : exact.data(), exact.size()), 0)
        << c.what;
    std::uint8_t* data = exact.empty() ? nullptr : exact.data();
    EXPECT_EQ(WriteConfigurationRecords(data, exact.size()), 0) << c.what;
  }
}

TEST_F(ConfigTest, ShortRecordsOfKeptKindsAreNotKept) {
  RecordList list;
  list.Add(CONFIG_INTERFACE, Bytes(88, 1))
      .Add(CONFIG_KEYBOARD_TRANSLATION, Bytes(511))
      .Add(CONFIG_MULTI_USER, Bytes(15, 9))
      .Add(CONFIG_USER_COMMAND, {5})
      .End();
  Apply(list);
  EXPECT_EQ(DialogueAppearanceRecord.body, nullptr);
  EXPECT_EQ(DialogueTimings.doubleClickTime, 400);
  EXPECT_EQ(DriverEnv.keyboardTable, nullptr);
  EXPECT_EQ(UserCount, 1);
  EXPECT_EQ(UserCommandTable[5], nullptr);
}

// --- Lookup by number ---------------------------------------------------------

struct TwoParts {
  Bytes configuration;
  Bytes preferences;
  void Install() {
    SetConfigurationParts({configuration.data(), static_cast<std::uint32_t>(configuration.size()),
                           static_cast<std::uint32_t>(configuration.size())},
                          {preferences.data(), static_cast<std::uint32_t>(preferences.size()),
                           static_cast<std::uint32_t>(preferences.size())});
  }
};

Bytes Part(const RecordList& list) {
  Bytes part(PART_HEADER_SIZE, 0);
  // Byte by byte: GCC 12 at -O3 warns falsely at vector::insert here.
  for (std::uint8_t b : list.bytes) part.push_back(b);
  return part;
}

TEST_F(ConfigTest, NthRecordCountsInTheConfigurationThenAgainInThePreferences) {
  RecordList configuration;
  configuration.Add(CONFIG_POINTER_ZONES, {'A', 0})
      .Add(CONFIG_KEY_TABLE, {'K', 0})
      .Add(CONFIG_POINTER_ZONES, {'A', 1})
      .End();
  RecordList preferences;
  preferences.Add(CONFIG_POINTER_ZONES, {'B', 0})
      .Add(CONFIG_KEY_ENTRIES, {'E', 0})
      .Add(CONFIG_POINTER_ZONES, {'B', 1})
      .Add(CONFIG_POINTER_ZONES, {'B', 2})
      .End();
  TwoParts parts{Part(configuration), Part(preferences)};
  parts.Install();

  struct Case {
    std::uint16_t kind;
    int n;
    int alsoKind;
    bool preferencesFirst;
    const char* expected;  // two body bytes, or null for none
  };
  const Case cases[] = {
      {CONFIG_POINTER_ZONES, 0, -1, false, "A0"},
      {CONFIG_POINTER_ZONES, 1, -1, false, "A1"},
      {CONFIG_POINTER_ZONES, 2, -1, false, "B2"},  // counted again from 0
      {CONFIG_POINTER_ZONES, 3, -1, false, nullptr},
      {CONFIG_POINTER_ZONES, -1, -1, false, nullptr},
      {CONFIG_POINTER_ZONES, 0, -1, true, "B0"},
      {CONFIG_POINTER_ZONES, 3, -1, true, nullptr},
      {CONFIG_KEY_TABLE, 0, CONFIG_KEY_ENTRIES, false, "K0"},
      {CONFIG_KEY_TABLE, 1, CONFIG_KEY_ENTRIES, false, nullptr},
      {CONFIG_KEY_TABLE, 0, CONFIG_KEY_ENTRIES, true, "E0"},
      {CONFIG_KEY_ENTRIES, 0, -1, false, "E0"},
      {CONFIG_VIEWPOINT, 0, -1, false, nullptr},
  };
  for (const Case& c : cases) {
    ConfigRecord found = FindConfigurationRecord(c.kind, c.n, c.alsoKind, c.preferencesFirst);
    if (c.expected == nullptr) {
      EXPECT_EQ(found.body, nullptr) << c.kind << " " << c.n;
      continue;
    }
    ASSERT_NE(found.body, nullptr) << c.kind << " " << c.n;
    EXPECT_EQ(found.body[0], c.expected[0]) << c.kind << " " << c.n;
    EXPECT_EQ(found.body[1], c.expected[1] - '0') << c.kind << " " << c.n;
    EXPECT_EQ(found.bodyLength, 2u);
  }
}

TEST_F(ConfigTest, LookupWithoutPartsFindsNothing) {
  EXPECT_EQ(FindConfigurationRecord(CONFIG_VIEWPOINT, 0).body, nullptr);
  Bytes headerOnly(100, 0);  // shorter than a part header
  SetConfigurationParts({headerOnly.data(), 100, 100}, {nullptr, 0, 0});
  EXPECT_EQ(FindConfigurationRecord(CONFIG_VIEWPOINT, 0).body, nullptr);
}

// --- A later world load ---------------------------------------------------------

TEST_F(ConfigTest, WorldLoadSetsWorldSettingsAndRestartsTheTimers) {
  DriverEnv.timerPeriods[0] = 1000;
  DriverEnv.timerPeriods[2] = 300;
  DriverEnv.polygonPointSize = 10;
  Bytes body = General();
  Put16(body, 2, 200);
  Put16(body, 13, 5);
  body[16] = 3;
  Put32(body, 17, 9000);
  Put16(body, 45, 8);
  Put16(body, 43, 0);
  Put16(body, 47, 128);
  RecordList list;
  list.Add(CONFIG_GENERAL, body).End();
  EXPECT_EQ(ApplyConfigurationSizes(list.bytes.data(), list.bytes.size()), 0);
  // The requests are given to the timer again with the new periods, 0
  // included, and the clock runs at the new rate.
  EXPECT_EQ(DriverEnv.timerPeriods[0], 0u);
  EXPECT_EQ(DriverEnv.timerPeriods[1], 200u);
  EXPECT_EQ(DriverEnv.timerPeriods[2], 0u);
  EXPECT_EQ(ConfiguredTimerRequests[0].period, 0u);
  EXPECT_EQ(ConfiguredTimerRequests[1].period, 200u);
  EXPECT_EQ(ConfiguredTimerRequests[2].period, 0u);
  EXPECT_EQ(WorldClockRate.load(), 128);
  EXPECT_EQ(DetailBias, 5);
  EXPECT_EQ(BackdropMode, 3);
  EXPECT_EQ(ViewFlags, 0x8u);
  EXPECT_EQ(RotationStep, 910);
  EXPECT_EQ(ShortestFramePeriod, 50);
  EXPECT_EQ(WorldClockRate.load(), 128);
  // What only start-up takes stays as it is.
  EXPECT_EQ(DriverEnv.displayListLimit, 40000u);
  EXPECT_EQ(DriverEnv.polygonPointSize, 10);
  EXPECT_EQ(WorkBufferSize, 4000u);
  EXPECT_EQ(WorldSetting, 0);
}

TEST_F(ConfigTest, WorldLoadSizesTheNamedPartsAndFailsOnAMissingOne) {
  partSizes = {{"W.WLD/WRLD", 800}, {"S.SPR/SPRT", 900}, {"F.FNT/FONT", 50}, {"R.RSC/RSRC", 60}};
  RecordList list;
  list.Name(CONFIG_WORLD, "W.WLD")
      .Name(CONFIG_FONT, "F.FNT")          // fonts keep their start-up capacity
      .Name(CONFIG_SYSTEM_RESOURCES, "X")  // and so do system resources
      .Name(CONFIG_SPRITES, "S.SPR")
      .Name(CONFIG_RESOURCES, "R.RSC")
      .Add(CONFIG_VIEWPOINT, Viewpoint(1))
      .Add(CONFIG_USER_COMMAND, {3, 0})
      .Name(CONFIG_MESSAGES, "GONE.MSG")
      .Add(CONFIG_VIEWPOINT, Viewpoint(2))
      .Add(40, {})
      .End();
  EXPECT_EQ(ApplyConfigurationSizes(list.bytes.data(), list.bytes.size()), -1);
  EXPECT_EQ(BankCapacity[BANK_WORLD], 800);
  EXPECT_EQ(BankCapacity[BANK_SPRITES], 900);
  EXPECT_EQ(BankCapacity[BANK_RESOURCES], 60);
  EXPECT_EQ(BankCapacity[BANK_FONT], 0);
  EXPECT_EQ(ViewpointPointerCount, 2);
  EXPECT_EQ(UserCommandTable[3], list.Body(6) + 1);
  EXPECT_EQ(questions, (std::vector<SizeQuestion>{{"W.WLD", "WRLD", 1},
                                                  {"S.SPR", "SPRT", 1},
                                                  {"R.RSC", "RESC", 0},
                                                  {"R.RSC", "RSRC", 1},
                                                  {"GONE.MSG", "MESS", 1}}));
  // The quiet attempt on the new resource form leaves no exit text behind.
  ExitMessagePointer = "before";
  RecordList resources;
  resources.Name(CONFIG_RESOURCES, "NONE.RSC").End();
  EXPECT_EQ(ApplyConfigurationSizes(resources.bytes.data(), resources.bytes.size()), -1);
  EXPECT_STREQ(ExitMessagePointer, "before");
}

TEST_F(ConfigTest, PreferencesOnlyAppliesSettingsViewpointsAndDevices) {
  PreferencesOnlyConfiguration = true;
  RecordList list;
  list.Name(CONFIG_WORLD, "PREFS.WLD")
      .Add(CONFIG_GENERAL, General())
      .Add(CONFIG_VIEWPOINT, Viewpoint(1))
      .Add(CONFIG_USER_COMMAND, {4, 0})
      .Add(CONFIG_INPUT_SETTINGS, Bytes(80))
      .Add(CONFIG_INTERFACE, Bytes(89))
      .Add(CONFIG_KEYBOARD_TRANSLATION, Bytes(512))
      .Add(CONFIG_DEVICE_PART, {0xFF, 0xFF})
      .End();
  EXPECT_EQ(ApplyConfigurationSizes(list.bytes.data(), list.bytes.size()), 0);
  EXPECT_TRUE(questions.empty());  // the world named by the preferences is not sized
  EXPECT_EQ(RotationStep, 910);
  EXPECT_EQ(ViewpointPointerCount, 2);
  EXPECT_EQ(UserCommandTable[4], nullptr);
  EXPECT_EQ(InputSettingsRecordCount, 1);
  EXPECT_EQ(DialogueAppearanceRecord.body, list.Body(5));
  EXPECT_EQ(DriverEnv.keyboardTable, nullptr);
  EXPECT_EQ(DriverEnv.deviceRecords.data, list.Body(7));
}

// A world's configuration applied right after the preferences puts its
// viewpoints over the preferences' at the same numbers; a world that names
// none is seen through the preferences' views. A pass that does not follow
// the preferences starts the table anew.
TEST_F(ConfigTest, AWorldKeepsThePreferencesViewpointsItDoesNotReplace) {
  RecordList preferences;
  preferences.Add(CONFIG_VIEWPOINT, Viewpoint(1)).Add(CONFIG_VIEWPOINT, Viewpoint(2)).End();
  RecordList bare;
  bare.Add(CONFIG_GENERAL, General()).End();
  RecordList own;
  own.Add(CONFIG_VIEWPOINT, Viewpoint(3)).End();
  auto apply = [](RecordList& list, bool preferencesOnly) {
    PreferencesOnlyConfiguration = preferencesOnly;
    EXPECT_EQ(ApplyConfigurationSizes(list.bytes.data(), list.bytes.size()), 0);
  };

  apply(preferences, true);
  apply(bare, false);
  EXPECT_EQ(ViewpointPointerTable[0], BuiltInViewpoint);
  EXPECT_EQ(ViewpointPointerTable[1], preferences.Body(0));
  EXPECT_EQ(ViewpointPointerTable[2], preferences.Body(1));

  apply(preferences, true);
  apply(own, false);
  EXPECT_EQ(ViewpointPointerTable[1], own.Body(0));
  EXPECT_EQ(ViewpointPointerTable[2], preferences.Body(1));
  EXPECT_EQ(ViewpointPointerCount, 2);

  // Without a preferences pass just before, nothing of an earlier part stays.
  apply(bare, false);
  EXPECT_EQ(ViewpointPointerTable[1], nullptr);
  EXPECT_EQ(ViewpointPointerTable[2], nullptr);
  EXPECT_EQ(ViewpointPointerCount, 1);

  // Start-up does the same: the world's configuration over the preferences.
  ApplyConfiguration(preferences.bytes.data(), preferences.bytes.size());
  ApplyConfiguration(bare.bytes.data(), bare.bytes.size(), /*overPreferences=*/true);
  EXPECT_EQ(ViewpointPointerTable[1], preferences.Body(0));
  ApplyConfiguration(bare.bytes.data(), bare.bytes.size());
  EXPECT_EQ(ViewpointPointerTable[1], nullptr);
}

// --- Writing back --------------------------------------------------------------

TEST_F(ConfigTest, SettingsAreWrittenBackIntoTheGeneralRecord) {
  Bytes body = General();
  Put16(body, 0, 1234);       // timer period: not written
  Put16(body, 45, 12);        // point size: not written
  Put32(body, 23, 0x400000);  // the record's own engine bit
  RecordList list;
  list.Add(CONFIG_GENERAL, body).End();
  Bytes before = list.bytes;
  DetailBias = -4;
  CurrentDisplayMode = 2;  // the mode now shown
  BackdropMode = 4;
  BackgroundColour = 9;
  DetailLevel = 3;
  ViewFlags = 0x22;
  MovementStep = 0x12345;
  RotationStep = 455;
  KeptSettingsWord = 0x1234;
  SecondPeriod = 150;
  ShortestFramePeriod = 40;
  WorldClockRate.store(300);
  DriverEnv.displayListLimit = 77777;
  DriverEnv.polygonPointSize = 6;
  EXPECT_EQ(WriteConfigurationRecords(list.bytes.data(), list.bytes.size()), 0);
  const std::uint8_t* b = list.Body(0);
  EXPECT_EQ(static_cast<std::int16_t>(Get16(b + 13)), -4);
  EXPECT_EQ(b[15], 2);
  EXPECT_EQ(b[16], 4);
  EXPECT_EQ(b[21], 9);
  EXPECT_EQ(b[22], 3);
  EXPECT_EQ(Get32(b + 23), 0x400022u);
  EXPECT_EQ(Get16(b + 27), 0x2345);
  EXPECT_EQ(Get16(b + 39), 0x1);
  EXPECT_EQ(Get16(b + 29), 455);
  EXPECT_EQ(Get16(b + 37), 0x1234);
  EXPECT_EQ(Get16(b + 41), 150);
  EXPECT_EQ(Get16(b + 43), 40);
  EXPECT_EQ(Get16(b + 47), 300);
  // Untouched: timer periods, world setting, keyboard words, list limit,
  // work buffer, point size.
  for (std::size_t at :
       {0u, 1u, 2u, 8u, 9u, 10u, 11u, 12u, 17u, 18u, 19u, 20u, 33u, 34u, 45u, 46u}) {
    EXPECT_EQ(b[at], before[4 + at]) << "offset " << at;
  }

  // An engine bit the record does not have is not saved.
  ViewFlags = 0x400001;
  Put32(list.bytes, 4 + 23, 0);
  WriteConfigurationRecords(list.bytes.data(), list.bytes.size());
  EXPECT_EQ(Get32(list.Body(0) + 23), 0x1u);
}

// Once the world is set up, a save writes only the settings that changed
// since, each part (the preferences, the world's configuration) since it was
// last written; the record keeps its own bytes for the others.
TEST_F(ConfigTest, AfterSetUpOnlyTheChangedSettingsAreWrittenBack) {
  Bytes body = General();
  Put32(body, 23, 0x40);  // the frame bit, which the record keeps
  Put16(body, 27, 1000);
  Put16(body, 29, 911);
  RecordList preferences;
  preferences.Add(CONFIG_GENERAL, body).End();
  RecordList configuration = preferences;
  // The preferences' records lie behind a part header in their bank.
  Bytes preferencesPart(PART_HEADER_SIZE);
  preferencesPart.insert(preferencesPart.end(), preferences.bytes.begin(), preferences.bytes.end());
  const PartBank bank = PreferencesBank;
  PreferencesBank.buffer = preferencesPart.data();
  std::uint8_t* const records = preferencesPart.data() + PART_HEADER_SIZE;
  const std::uint8_t* const general = records + 4;

  // As a world and the world's start leave them.
  RotationStep = 910;
  MovementStep = 100;
  ViewFlags = 0x4002C0;
  CurrentDisplayMode = 3;
  RememberSettingsAsSetUp();
  MovementStep = 2000;
  ViewFlags = (ViewFlags | 0x10) & ~0x40u;  // the user's crosshair; the frame cleared its bit
  WriteConfigurationRecords(records, preferences.bytes.size());
  EXPECT_EQ(Get16(general + 27), 2000);
  EXPECT_EQ(Get16(general + 29), 911);
  EXPECT_EQ(Get32(general + 23), 0x50u);
  EXPECT_EQ(general[15], body[15]);

  // Set back as the world started: a change again since the last write.
  MovementStep = 100;
  WriteConfigurationRecords(records, preferences.bytes.size());
  EXPECT_EQ(Get16(general + 27), 100);
  EXPECT_EQ(Get32(general + 23), 0x50u);

  // The world's configuration has not been written since the set-up: it
  // takes the crosshair, and its movement step stays.
  WriteConfigurationRecords(configuration.bytes.data(), configuration.bytes.size());
  EXPECT_EQ(Get32(configuration.Body(0) + 23), 0x50u);
  EXPECT_EQ(Get16(configuration.Body(0) + 27), 1000);
  EXPECT_EQ(Get16(configuration.Body(0) + 29), 911);

  // A new start forgets the set-up: everything is written.
  ClearConfigurationTables();
  WriteConfigurationRecords(configuration.bytes.data(), configuration.bytes.size());
  EXPECT_EQ(Get16(configuration.Body(0) + 27), 100);
  EXPECT_EQ(Get16(configuration.Body(0) + 29), 910);
  PreferencesBank = bank;
}

TEST_F(ConfigTest, PartNamesAreWrittenBackWhereTheyFit) {
  static std::vector<int> asked;
  asked.clear();
  ConfigurationServices.bankFileName = [](std::uint16_t kind) -> const char* {
    asked.push_back(kind);
    switch (kind) {
      case CONFIG_PALETTE:
        return "NEWPAL.PAL";
      case CONFIG_WORLD:
        return nullptr;  // unknown: left alone
      case CONFIG_SOUNDS:
        return "A_NAME_MUCH_LONGER_THAN_THE_TWENTY_BYTES_OF_ITS_FIELD.SND";
      default:
        return "OTHER.XYZ";
    }
  };
  RecordList list;
  list.Name(CONFIG_PALETTE, "OLD.PAL")
      .Name(CONFIG_WORLD, "OLD.WLD")
      .Add(CONFIG_SOUNDS, Bytes(20, 0))
      .Name(CONFIG_SPRITES, "OLD.SPR")
      .Name(CONFIG_MESSAGES, "OLD.MSG")
      .Name(CONFIG_SYSTEM_MESSAGES, "SYS.MSG")
      .End();
  Bytes before = list.bytes;
  WriteConfigurationRecords(list.bytes.data(), list.bytes.size());
  EXPECT_STREQ(reinterpret_cast<const char*>(list.Body(0)), "NEWPAL.PAL");
  EXPECT_STREQ(reinterpret_cast<const char*>(list.Body(1)), "OLD.WLD");
  EXPECT_STREQ(reinterpret_cast<const char*>(list.Body(3)), "OLD.SPR");  // sprites are not written
  EXPECT_STREQ(reinterpret_cast<const char*>(list.Body(4)), "OLD.MSG");
  EXPECT_EQ(Bytes(list.bytes.begin() + 4 + 84, list.bytes.end()),
            Bytes(before.begin() + 4 + 84, before.end()));
  EXPECT_EQ(asked, (std::vector<int>{CONFIG_PALETTE, CONFIG_WORLD, CONFIG_SOUNDS}));
}

// --- Editing the preferences part ------------------------------------------------

class PreferencesEditTest : public ConfigTest {
 protected:
  // Moves a block of the low arena to the top of the used space, keeping its
  // size and content. Best fit puts a small block into whichever hole earlier
  // work left, so nothing can be said about what lies behind it; at the top,
  // the next block moved there lies right behind it.
  static void* MoveToArenaTop(void* block) {
    const std::size_t size = LowArenaBlockSize(block);
    // More than all free space below the top together: only the top holds it.
    void* grown = LowArenaReallocate(block, size + GetLowArenaStats().freeBytes + 16);
    EXPECT_NE(grown, nullptr);
    return grown == nullptr ? block : LowArenaReallocate(grown, size);
  }
  // True when a live block lies right behind `block`, so growing it has to move it.
  static bool BlockedBehind(const void* block) {
    void* start = nullptr;
    std::size_t size = 0;
    return LowArenaBlockAround(static_cast<const std::uint8_t*>(block) + LowArenaBlockSize(block), &start,
                               &size);
  }

  void SetUp() override {
    ConfigTest::SetUp();
    previousAnswer_ = SetDialogAutoAnswer(nullptr);
    SetDialogAutoAnswer(previousAnswer_);
    RecordList list;
    list.Add(CONFIG_VIEWPOINT, Viewpoint(0xA1))
        .Add(CONFIG_USER_COMMAND, {7, 0})
        .Add(CONFIG_VIEWPOINT, Viewpoint(0xB2))
        .End();
    used_ = static_cast<std::uint32_t>(PART_HEADER_SIZE + list.bytes.size());
    buffer_ = static_cast<std::uint8_t*>(MoveToArenaTop(AllocateMemory(used_ + 8)));
    std::memset(buffer_, 0, PART_HEADER_SIZE);
    std::memcpy(buffer_ + PART_HEADER_SIZE, list.bytes.data(), list.bytes.size());
    // A trailing section at the end mark, and the part fully used.
    std::uint32_t trailing = static_cast<std::uint32_t>(used_ - 2);
    std::memcpy(buffer_ + 236, &trailing, 4);
    SetConfigurationParts({nullptr, 0, 0}, {buffer_, used_ + 8, used_});
    RebuildViewpointTable();
    SystemMessageTable[2551] = "Out of memory.";
  }
  void TearDown() override {
    SetLowArenaFaultHook(nullptr);
    SetDialogAutoAnswer(previousAnswer_);
    SystemMessageTable[2551] = nullptr;
    FreeMemory(PreferencesPart.buffer);
    ConfigTest::TearDown();
  }
  std::uint8_t* Record(int i) const {
    // Records: viewpoint (123 bytes), user command (6), viewpoint (123).
    const int offsets[] = {0, 123, 129, 252};
    return PreferencesPart.buffer + PART_HEADER_SIZE + offsets[i];
  }
  std::uint8_t* buffer_ = nullptr;
  std::uint32_t used_ = 0;
  DialogAutoAnswer previousAnswer_ = nullptr;
};

TEST_F(PreferencesEditTest, InsertingGrowsAndMovesThePartAndFollowsASourceInsideIt) {
  ASSERT_EQ(ViewpointPointerCount, 3);
  // Something right behind the part, so growing has to move it.
  void* blocker = MoveToArenaTop(AllocateMemory(16));
  ASSERT_TRUE(BlockedBehind(PreferencesPart.buffer));
  std::uint8_t* oldBuffer = PreferencesPart.buffer;
  // A copy of the first viewpoint record, taken from the part itself, goes
  // in before the second.
  std::ptrdiff_t moved = ReplacePreferencesRange(Record(2), 123, 0, Record(0));
  FreeMemory(blocker);
  EXPECT_EQ(OutOfMemoryFlag, 0);
  EXPECT_NE(moved, 0);
  EXPECT_EQ(moved, PreferencesPart.buffer - oldBuffer);
  EXPECT_EQ(PreferencesPart.used, used_ + 123);
  EXPECT_GE(PreferencesPart.capacity, PreferencesPart.used + 8);
  EXPECT_EQ(Get16(Record(2)), CONFIG_VIEWPOINT);
  EXPECT_EQ(Record(2)[4], 0xA1);  // the copied bytes, not what the move left there
  EXPECT_EQ(Record(3)[0], 2);
  EXPECT_EQ(Get32(PreferencesPart.buffer + 236), static_cast<std::uint32_t>(used_ - 2 + 123));
  // The table points into the part where it now is.
  ASSERT_EQ(ViewpointPointerCount, 4);
  EXPECT_EQ(ViewpointPointerTable[1], Record(0) + 4);
  EXPECT_EQ(ViewpointPointerTable[2], Record(2) + 4);
  EXPECT_EQ(ViewpointPointerTable[3][0], 0xB2);
  EXPECT_EQ(UserCommandTable[7], Record(1) + 5);
}

TEST_F(PreferencesEditTest, RemovingARecordShrinksThePartInPlace) {
  std::uint8_t* oldBuffer = PreferencesPart.buffer;
  EXPECT_EQ(ReplacePreferencesRange(Record(0), 0, 123, nullptr), 0);
  EXPECT_EQ(PreferencesPart.buffer, oldBuffer);
  EXPECT_EQ(PreferencesPart.used, used_ - 123);
  EXPECT_EQ(Get32(PreferencesPart.buffer + 236), static_cast<std::uint32_t>(used_ - 2 - 123));
  ASSERT_EQ(ViewpointPointerCount, 2);
  EXPECT_EQ(ViewpointPointerTable[1][0], 0xB2);
  EXPECT_EQ(UserCommandTable[7], Record(0) + 5);
}

TEST_F(PreferencesEditTest, TheConfigurationPartIsEditedTheSameWay) {
  // The same records as the world's configuration part, the preferences gone.
  std::uint8_t* config = static_cast<std::uint8_t*>(MoveToArenaTop(AllocateMemory(used_ + 8)));
  std::memcpy(config, PreferencesPart.buffer, used_);
  SetConfigurationParts({config, used_ + 8, used_}, {nullptr, 0, 0});
  void* blocker = MoveToArenaTop(AllocateMemory(16));
  ASSERT_TRUE(BlockedBehind(config));
  std::uint8_t* oldBuffer = ConfigurationPart.buffer;
  const std::int32_t moved = ReplaceConfigurationBytes(config + PART_HEADER_SIZE + 252, 123, 0,
                                                       config + PART_HEADER_SIZE);
  FreeMemory(blocker);
  EXPECT_EQ(OutOfMemoryFlag, 0);
  EXPECT_EQ(moved, ConfigurationPart.buffer - oldBuffer);
  EXPECT_EQ(ConfigurationPart.used, used_ + 123);
  ASSERT_EQ(ViewpointPointerCount, 4);
  EXPECT_EQ(ViewpointPointerTable[3][0], 0xA1);
  // A range outside the part's records changes nothing.
  EXPECT_EQ(ReplaceConfigurationBytes(ConfigurationPart.buffer, 0, 4, nullptr), 0);
  EXPECT_EQ(OutOfMemoryFlag, 1);
  EXPECT_EQ(ConfigurationPart.used, used_ + 123);
  FreeMemory(ConfigurationPart.buffer);
  SetConfigurationParts({nullptr, 0, 0}, {nullptr, 0, 0});
  PreferencesPart.buffer = buffer_;  // freed by the fixture
}

TEST_F(PreferencesEditTest, TrailingSectionBeforeTheEditStays) {
  std::uint32_t early = PART_HEADER_SIZE;
  std::memcpy(PreferencesPart.buffer + 236, &early, 4);
  ReplacePreferencesRange(Record(2), 0, 123, nullptr);
  EXPECT_EQ(Get32(PreferencesPart.buffer + 236), early);
}

TEST_F(PreferencesEditTest, OutOfMemoryShowsTheAlertAndSetsTheFlag) {
  static std::string alertText;
  alertText.clear();
  SetDialogAutoAnswer([](int, Dialog& dialog) {
    alertText = DialogItemText(dialog, ALERT_MESSAGE_ITEM);
    return DIALOG_ID_OK;
  });
  SetLowArenaFaultHook([](std::size_t) { return true; });
  void* blocker = AllocateMemory(16);  // fails too: the hook refuses everything
  std::uint8_t* oldBuffer = PreferencesPart.buffer;
  Bytes before(oldBuffer, oldBuffer + used_);
  EXPECT_EQ(ReplacePreferencesRange(Record(2), 123, 0, Record(0)), 0);
  SetLowArenaFaultHook(nullptr);
  FreeMemory(blocker);
  EXPECT_EQ(OutOfMemoryFlag, 1);
  EXPECT_EQ(alertText, "Out of memory.");
  EXPECT_EQ(PreferencesPart.buffer, oldBuffer);
  EXPECT_EQ(PreferencesPart.used, used_);
  EXPECT_EQ(Bytes(oldBuffer, oldBuffer + used_), before);
}

TEST_F(PreferencesEditTest, RangesOutsideTheRecordsAreRefused) {
  struct Case {
    const char* what;
    std::uint8_t* dst;
    std::int32_t newLength;
    std::int32_t oldLength;
  };
  std::uint8_t* start = PreferencesPart.buffer;
  std::uint8_t source[4] = {};
  const Case cases[] = {
      {"inside the header", start + 100, 4, 0},
      {"past the used end", start + used_ + 1, 4, 0},
      {"old bytes past the used end", start + used_ - 2, 0, 3},
      {"negative new length", Record(0), -1, 0},
      {"negative old length", Record(0), 0, -1},
  };
  for (const Case& c : cases) {
    OutOfMemoryFlag = 0;
    EXPECT_EQ(ReplacePreferencesRange(c.dst, c.newLength, c.oldLength, source), 0) << c.what;
    EXPECT_EQ(OutOfMemoryFlag, 1) << c.what;
    EXPECT_EQ(PreferencesPart.used, used_) << c.what;
  }
  // The end itself is a place to append at.
  OutOfMemoryFlag = 0;
  ReplacePreferencesRange(start + used_, 0, 0, nullptr);
  EXPECT_EQ(OutOfMemoryFlag, 0);
}

TEST_F(ConfigTest, RebuildLetsTheConfigurationsViewpointsWinAtTheSameNumbers) {
  // One input device of type 7 in the device part, with two bytes of data.
  Bytes devices = {DRIVER_CLASS_INPUT, 0, 13, 0,    1,    0,    7,   0,
                   DEVICE_SELECTED,    2, 0,  0xAB, 0xCD, 0xFF, 0xFF};
  Bytes inputSettings(80, 0);
  inputSettings[0] = 0x5A;
  RecordList preferences;
  preferences.Add(CONFIG_VIEWPOINT, Viewpoint(0x11))
      .Add(CONFIG_VIEWPOINT, Viewpoint(0x12))
      .Add(CONFIG_VIEWPOINT, Viewpoint(0x13))
      .Add(CONFIG_DEVICE_PART, devices)
      .Add(CONFIG_INTERFACE, Bytes(89, 1))
      .Add(CONFIG_DEVICE_INPUT_SETTINGS, {0, 0, 0, 0})
      .Add(CONFIG_INPUT_SETTINGS, inputSettings)
      .End();
  RecordList configuration;
  configuration.Add(CONFIG_VIEWPOINT, Viewpoint(0x21)).Add(CONFIG_INTERFACE, Bytes(89, 2)).End();
  TwoParts parts{Part(configuration), Part(preferences)};
  parts.Install();
  SelectedDriverCounts[DRIVER_CLASS_INPUT] = 1;
  SelectedDriverLists[DRIVER_CLASS_INPUT][0] = 0;
  DeviceTypes[DRIVER_CLASS_INPUT][0] = 7;
  ProportionalSelector = 0;  // record 0 was selected before the part moved
  UserCommandTable[9] = reinterpret_cast<const std::uint8_t*>("stale");

  RebuildViewpointTable();

  ASSERT_EQ(ViewpointPointerCount, 4);
  EXPECT_EQ(ViewpointPointerTable[1][0], 0x21);
  EXPECT_EQ(ViewpointPointerTable[2][0], 0x12);
  EXPECT_EQ(ViewpointPointerTable[3][0], 0x13);
  EXPECT_EQ(DialogueAppearanceRecord.body[0], 2);
  EXPECT_EQ(UserCommandTable[9], nullptr);
  const std::uint8_t* prefsRecords = parts.preferences.data() + PART_HEADER_SIZE;
  EXPECT_EQ(DriverEnv.deviceRecords.data, prefsRecords + 3 * 123 + 4);
  EXPECT_EQ(DriverEnv.inputRecord30.length, 4u);
  // The selected input driver reads its settings where the part now holds them.
  const DeviceEntryRef& entry = DeviceSettings[DRIVER_CLASS_INPUT][0];
  ASSERT_NE(entry.head, nullptr);
  EXPECT_EQ(entry.head, DriverEnv.deviceRecords.data + 6);
  EXPECT_EQ(entry.dataLength, 2);
  EXPECT_EQ(entry.data()[0], 0xAB);
  // And the input settings were selected again by their number.
  EXPECT_EQ(ProportionalSelector, 0);
  EXPECT_TRUE(InputSettingsBlockValid);
  EXPECT_EQ(InputSettingsBlock[0], 0x5A);

  ClearDriverSelection();
  ClearDriverControl();
}

}  // namespace
