// The Devices page's Add as the user meets it: a device information file
// adds its device to the preferences' device records and copies the driver
// library into the viewer's folder; a broken file, a device the records
// already hold and a driver file that is not there each say so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/driver_environment.h"
#include "engine/engine_startup.h"
#include "engine/tests/startup_test_support.h"
#include "platform/dialog.h"
#include "shell/setup_pages.h"

namespace {

using namespace startup_test;

std::vector<std::string> g_alerts;

int RecordAlert(int templateId, Dialog& dialog) {
  if (templateId != ALERT_TEMPLATE_ID) return 0;
  g_alerts.push_back(DialogItemText(dialog, ALERT_MESSAGE_ITEM));
  return DIALOG_ID_OK;
}

// The device records: a keyboard and an input group that holds nothing yet.
Bytes Devices() {
  Bytes out;
  for (unsigned c : {0u, 5u}) {
    Put16(out, c);
    Put16(out, c == 0 ? 11 : 6);
    Put16(out, c == 0 ? 1 : 0);
    if (c == 0) {
      Put16(out, 1);
      out.push_back(1);
      Put16(out, 0);
    }
  }
  Put16(out, 0xFFFF);
  return out;
}

// The input entries as (kind, data bytes).
std::vector<std::pair<int, Bytes>> InputEntries() {
  std::vector<std::pair<int, Bytes>> entries;
  WalkDeviceEntries(DeviceRecordsPart(), [&](std::uint16_t driverClass, const DeviceEntryRef& entry) {
    if (driverClass == 5) entries.push_back({entry.deviceType, Bytes(entry.data(), entry.data() + entry.dataLength)});
  });
  return entries;
}

class DeviceAddTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // The library record comes last: the test's drivers are registered
    // already, and a library that is not there ends the walk.
    // The system's own messages, which say what became of the device.
    std::filesystem::copy_file(ORVANE_PROGRAM_DIR "/YIS.MSG", program + "/SYSMSG.MSG",
                               std::filesystem::copy_options::overwrite_existing);
    WriteInstallation({{33, Devices()}, {6, Name("ABSENT.DEV")}});
    previous_ = SetDialogAutoAnswer(RecordAlert);
    ASSERT_EQ(StartEngine(nullptr), 0) << ExitMessagePointer;
    g_alerts.clear();
    maker = folder / "maker";
    std::filesystem::create_directories(maker);
  }
  void TearDown() override {
    SetDialogAutoAnswer(previous_);
    RunExitListOutput();
    StartupTest::TearDown();
  }
  void Add(const std::string& inf, const std::string& text) {
    testfiles::WriteText(maker + "/" + inf, text);
    AddDeviceFromFile(page, (maker + "/" + inf).c_str());
  }

  DevicesPage page;
  std::string maker;
  DialogAutoAnswer previous_ = nullptr;
};

TEST_F(DeviceAddTest, AFileAddsItsDeviceAndCopiesItsDriverOnce) {
  testfiles::WriteText(maker + "/TESTDEV.DLL", "the driver");
  Add("ADDED.INF", "TESTDEV.DLL\n\n5\n0x0C ; the device\n2\n7 $9\n");
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"The device list has changed. Restart Orvane to use the new device."}));
  EXPECT_EQ(InputEntries(), (std::vector<std::pair<int, Bytes>>{{12, Bytes{7, 9}}}));
  EXPECT_EQ(testfiles::ReadBytes(program + "/TESTDEV.DLL"), testfiles::ReadBytes(maker + "/TESTDEV.DLL"));
  EXPECT_EQ(page.deviceFileAdded, 1);

  // The records already hold that kind: nothing more is added or copied.
  g_alerts.clear();
  page.deviceFileAdded = 0;
  std::filesystem::remove(program + "/TESTDEV.DLL");
  Add("ADDED.INF", "TESTDEV.DLL\n\n5\n12\n0\n");
  EXPECT_EQ(g_alerts, (std::vector<std::string>{
                          "The device could not be added: its class is unknown or already holds this device."}));
  EXPECT_EQ(InputEntries().size(), 1u);
  EXPECT_FALSE(testfiles::Exists(program + "/TESTDEV.DLL"));
  EXPECT_EQ(page.deviceFileAdded, 0);
}

TEST_F(DeviceAddTest, ABrokenFileIsNamedWithItsFaultAndChangesNothing) {
  Add("BROKEN.INF", "TESTDEV.DLL\n\n12abc\n12\n0\n");
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_EQ(g_alerts[0], maker + "/BROKEN.INF cannot be used as a device information file: its class (line 3) is "
                                 "not a number. The device list is unchanged.");
  EXPECT_TRUE(InputEntries().empty());
}

TEST_F(DeviceAddTest, AMissingDriverFileIsNamedAndTheDeviceStays) {
  Add("ADDED.INF", "NOFILE.DLL\n\n5\n12\n1\n3\n");
  ASSERT_EQ(g_alerts.size(), 2u);
  EXPECT_EQ(g_alerts[0], "NOFILE.DLL: No such file or directory");
  EXPECT_EQ(g_alerts[1], "The device list has changed. Restart Orvane to use the new device.");
  EXPECT_EQ(InputEntries(), (std::vector<std::pair<int, Bytes>>{{12, Bytes{3}}}));
  EXPECT_EQ(page.deviceFileAdded, 0);
}

// A driver that would take the place of a file of the installation, in any
// spelling, is refused before anything changes: the program's own files stay.
TEST_F(DeviceAddTest, ADriverNamedLikeAnInstalledFileIsRefused) {
  for (const char* name : {"HOPWIRE.DLL", "hopwire.dll", "ORVANE"}) {
    g_alerts.clear();
    testfiles::WriteText(program + "/HOPWIRE.DLL", "the program's own");
    testfiles::WriteText(program + "/orvane", "the program's own");
    testfiles::WriteText(maker + "/" + name, "a stranger");
    Add("EVIL.INF", std::string(name) + "\n\n5\n12\n0\n");
    ASSERT_EQ(g_alerts.size(), 1u) << name;
    EXPECT_EQ(g_alerts[0], maker + "/EVIL.INF cannot be used as a device information file: its driver file would "
                                   "take the place of a file already in the viewer's folder. The device list is "
                                   "unchanged.")
        << name;
    for (const char* own : {"/HOPWIRE.DLL", "/orvane"}) {
      const Bytes kept = testfiles::ReadBytes(program + own);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "the program's own") << name;
    }
    EXPECT_TRUE(InputEntries().empty()) << name;
    EXPECT_EQ(page.deviceFileAdded, 0) << name;
  }
}

TEST_F(DeviceAddTest, AFileInTheViewersFolderLeavesItsDriverAsItIs) {
  testfiles::WriteText(program + "/TESTDEV.DLL", "the driver");
  testfiles::WriteText(program + "/ADDED.INF", "TESTDEV.DLL\n\n5\n12\n0\n");
  AddDeviceFromFile(page, (program + "/ADDED.INF").c_str());
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"The device list has changed. Restart Orvane to use the new device."}));
  const Bytes driver = testfiles::ReadBytes(program + "/TESTDEV.DLL");
  EXPECT_EQ(std::string(driver.begin(), driver.end()), "the driver");
  EXPECT_EQ(InputEntries(), (std::vector<std::pair<int, Bytes>>{{12, Bytes{}}}));
  EXPECT_EQ(page.deviceFileAdded, 0);
}

// A device's settings as an edit dialogue sees them: the first entry of the
// kind is read, every entry of the kind written. A world's entry may hold
// more data than the dialogue's 4094 bytes; the rest of it stays as it was,
// and a shorter entry takes only its own length.
class DeviceEntryDataTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    Bytes out;
    const std::size_t big = 6000;
    Put16(out, 5);
    Put16(out, static_cast<unsigned>(6 + 5 + big + 5 + 3 + 5 + 2));
    Put16(out, 3);
    auto entry = [&](unsigned kind, const Bytes& data) {
      Put16(out, kind);
      out.push_back(0);
      Put16(out, static_cast<unsigned>(data.size()));
      out.insert(out.end(), data.begin(), data.end());
    };
    Bytes large(big);
    for (std::size_t i = 0; i < big; ++i) large[i] = static_cast<std::uint8_t>(i % 251);
    entry(12, large);
    entry(12, {1, 2, 3});
    entry(13, {4, 5});
    Put16(out, 0xFFFF);
    WriteInstallation({{33, out}, {6, Name("ABSENT.DEV")}});
    ASSERT_EQ(StartEngine(nullptr), 0) << ExitMessagePointer;
  }
  void TearDown() override {
    RunExitListOutput();
    StartupTest::TearDown();
  }
};

TEST_F(DeviceEntryDataTest, TheDialoguesBlockHoldsWhatFitsAndWritesBackNoMore) {
  constexpr std::size_t kRoom = 4094;
  Bytes block(kRoom + 16, 0xEE);
  ASSERT_TRUE(ReadDeviceEntryData(block.data(), kRoom, 12));
  for (std::size_t i = 0; i < kRoom; ++i) ASSERT_EQ(block[i], i % 251) << i;
  EXPECT_EQ(block[kRoom], 0xEE) << "read past the room given";
  EXPECT_FALSE(ReadDeviceEntryData(block.data(), kRoom, 14));

  Bytes edited(kRoom, 0x42);
  WriteDeviceEntryData(edited.data(), kRoom, 12);
  const std::vector<std::pair<int, Bytes>> entries = InputEntries();
  ASSERT_EQ(entries.size(), 3u);
  const Bytes& large = entries[0].second;
  ASSERT_EQ(large.size(), 6000u);
  for (std::size_t i = 0; i < large.size(); ++i) {
    ASSERT_EQ(large[i], i < kRoom ? 0x42 : i % 251) << i;
  }
  EXPECT_EQ(entries[1].second, (Bytes{0x42, 0x42, 0x42}));
  EXPECT_EQ(entries[2].second, (Bytes{4, 5})) << "an entry of another kind changed";
}

}  // namespace
