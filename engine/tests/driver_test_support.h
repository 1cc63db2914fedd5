// Shared by the driver-control tests: low-memory buffers for device and
// configuration records, builders for them, and a fixture with the test
// drivers registered.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "drivers/testing/test_drivers.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/base/exit_text.h"
#include "engine/world_clock.h"
#include "platform/address_space.h"
#include "platform/exit_list.h"
#include "world/memory_blocks.h"

// A packed record's field as a value (test macros bind references, which a
// packed field cannot give).
template <typename T>
T Val(T value) {
  return value;
}

// Bytes in the low arena, so addresses into them fit the drivers' records.
class LowBytes {
 public:
  LowBytes() = default;
  explicit LowBytes(const std::vector<std::uint8_t>& bytes) { Assign(bytes); }
  LowBytes(const LowBytes&) = delete;
  LowBytes& operator=(const LowBytes&) = delete;
  ~LowBytes() { FreeMemory(data_); }
  void Assign(const std::vector<std::uint8_t>& bytes) {
    FreeMemory(data_);
    data_ = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(bytes.size())));
    std::memcpy(data_, bytes.data(), bytes.size());
    length_ = bytes.size();
  }
  ByteSpan Span() const { return ByteSpan{data_, length_}; }
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
};

inline void PutU16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

struct DeviceEntrySpec {
  std::uint16_t type;
  std::uint8_t flags;
  std::vector<std::uint8_t> data;
};

// A well-formed device part from groups of entries.
inline std::vector<std::uint8_t> DevicePart(
    std::initializer_list<std::pair<std::uint16_t, std::vector<DeviceEntrySpec>>> groups) {
  std::vector<std::uint8_t> out;
  for (const auto& [driverClass, entries] : groups) {
    std::vector<std::uint8_t> body;
    for (const DeviceEntrySpec& e : entries) {
      PutU16(body, e.type);
      body.push_back(e.flags);
      PutU16(body, static_cast<unsigned>(e.data.size()));
      body.insert(body.end(), e.data.begin(), e.data.end());
    }
    PutU16(out, driverClass);
    PutU16(out, static_cast<unsigned>(body.size() + 6));
    PutU16(out, static_cast<unsigned>(entries.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  PutU16(out, 0xFFFF);
  return out;
}

// A record list from {kind, body} pairs, ended by kind 0xFFFF.
inline std::vector<std::uint8_t> RecordList(
    std::initializer_list<std::pair<std::uint16_t, std::vector<std::uint8_t>>> records) {
  std::vector<std::uint8_t> out;
  for (const auto& [kind, body] : records) {
    PutU16(out, kind);
    PutU16(out, static_cast<unsigned>(body.size() + 4));
    out.insert(out.end(), body.begin(), body.end());
  }
  PutU16(out, 0xFFFF);
  PutU16(out, 4);
  return out;
}

// The test drivers registered with the viewer's class table and described,
// with every piece of driver-control state cleared.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunExitList();
    FreeSpritePlacements();
    ClearDriverClassTable();
    ClearDriverSelection();
    ClearDriverControl();
    ResetTestDrivers();
    DriverEnv = DriverEnvironment{};
    ExitMessagePointer = "";
    TimerFlags.store(0);
    ViewerPointerRange = PointerRange{};
    CurrentMouseRecord = nullptr;
    RegisterTestDrivers(RegisterDriverTable);
    DescribeDrivers();
    PrepareDriverInitRecord();
  }
  void TearDown() override {
    RunExitList();
    FreeSpritePlacements();
    ClearDriverClassTable();
    DriverEnv = DriverEnvironment{};
    ResetExitText();
  }

  void UseDevicePart(const std::vector<std::uint8_t>& bytes) {
    deviceRecords.Assign(bytes);
    DriverEnv.deviceRecords = deviceRecords.Span();
  }

  // Start-up's order: select, remember, then each class's open followed by
  // the registration of its close.
  void OpenAllClasses() {
    SelectDeviceDrivers();
    SaveSelectionAtStart();
    std::uint8_t sound = SelectedDriverCounts[DRIVER_CLASS_SOUND];
    SelectedDriverCounts[DRIVER_CLASS_SOUND] = 0;
    OpenTimerDriver();
    AddExitFunction(CloseTimerDriver);
    OpenKeyboardDriver();
    AddExitFunction(CloseKeyboardDriver);
    OpenDisplayDrivers();
    AddExitFunction(CloseDisplayDrivers);
    ASSERT_EQ(AllocateSpritePlacements(), 0);
    OpenSerialDriver();
    AddExitFunction(CloseSerialDriver);
    DescribeDriverClass(DRIVER_CLASS_INPUT);
    ConfigureInputDevices(0);
    OpenInputDevices();
    AddExitFunction(CloseInputDevices);
    OpenMouseDriver();
    AddExitFunction(CloseMouseDriver);
    SelectedDriverCounts[DRIVER_CLASS_SOUND] = sound;
    OpenSoundDrivers();
    AddExitFunction(CloseSoundDrivers);
  }

  LowBytes deviceRecords;
};

// Device types of the test drivers.
constexpr std::uint16_t kDisplayA = 2, kDisplayB = 3, kStick = 2, kGlide = 6;
