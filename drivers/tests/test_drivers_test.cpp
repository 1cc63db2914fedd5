// The test drivers themselves: what other tests rely on them to do.
#include "drivers/testing/test_drivers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/address_space.h"

namespace {

// A driver's index is its place in the order of registration, not its class. The tests rely on it:
// 0 is the keyboard, 1 the mouse, 4 the timer, 7 sound, 8 the network and 9 serial.
DriverTable* g_tables[10];
std::uint16_t g_classes[10];
int g_count;

// Passed as a plain function, which has no fixture to write to, so the results go into globals.
std::int16_t Collect(DriverTable* table, std::uint16_t driverClass) {
  g_tables[g_count] = table;
  g_classes[g_count] = driverClass;
  return static_cast<std::int16_t>(g_count++);
}

class TestDriverLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTestDrivers();
    // The count must return to 0 before registering, or the next test's tables would start at
    // index 10.
    g_count = 0;
    RegisterTestDrivers(Collect);
  }
  DriverWord Call(int i, int slot, DriverWord argument) { return g_tables[i]->slot[slot](argument); }
  DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }
};

TEST_F(TestDriverLibrary, EveryClassIsServed) {
  ASSERT_EQ(g_count, 10);
  // Classes 3 and 5 are registered twice, 2 and 7 not at all.
  const std::uint16_t expected[10] = {0, 1, 3, 3, 4, 5, 5, 6, 8, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g_classes[i], expected[i]) << i;
}

TEST_F(TestDriverLibrary, ScriptedKeysAndPointerPositionsComeOutInOrder) {
  ScriptKeyPress(0x1C);
  ScriptKeyPress(0x39);
  // The third read finds the script used up and gives 0.
  for (std::uint16_t expected : {0x1C, 0x39, 0}) {
    auto* key = reinterpret_cast<const std::uint16_t*>(Call(0, KEYBOARD_SLOT_READ_KEY, 0));
    EXPECT_EQ(*key, expected);
  }
  EXPECT_EQ(Call(0, KEYBOARD_SLOT_TEST_KEY, 0), 0u);
  ScriptMousePosition(10, 20, 1);
  auto* mouse = reinterpret_cast<const MouseRecord*>(Call(1, MOUSE_SLOT_POLL, 0));
  // Adding 0 makes a temporary, because the macros cannot bind references to packed fields.
  EXPECT_EQ(mouse->x + 0, 10);
  EXPECT_EQ(mouse->y + 0, 20);
  EXPECT_EQ(mouse->buttons + 0, 1u);
}

TEST_F(TestDriverLibrary, TheManualTimerFiresOnlyWhenAdvanced) {
  static int fired;
  fired = 0;
  static TimerRequest request;
  // The lambda captures nothing, so + can turn it into a function pointer; that is why fired is
  // static.
  request = TimerRequest{250, 0, 0, Address32(reinterpret_cast<const void*>(+[] { ++fired; }))};
  Call(4, TIMER_SLOT_ADD, Word(&request));
  EXPECT_EQ(fired, 0);
  AdvanceManualTimer(100);  // due at once
  EXPECT_EQ(fired, 1);
  AdvanceManualTimer(200);
  EXPECT_EQ(fired, 2);
  auto* ticks = reinterpret_cast<const TickVariable*>(Call(4, TIMER_SLOT_GET_TICKS, 0));
  // Ticks add up over both advances: 100 + 200.
  EXPECT_EQ(ticks->load(), 300u);
}

TEST_F(TestDriverLibrary, TheLoopbackNetworkHandsBackTheLocalEvents) {
#pragma pack(push, 1)
  struct Request {
    std::uint16_t station, bytes;
    std::uint32_t events;
  };
  // Packing puts events at offset 6; normal alignment would move it to 8.
  struct Frame {
    std::uint16_t stations, station, bytes;
    std::uint32_t events;
  };
#pragma pack(pop)
  static std::uint8_t events[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  static Request request;
  request = Request{3, 12, Address32(events)};
  auto* frame = reinterpret_cast<const Frame*>(Call(8, NETWORK_SLOT_EXCHANGE, Word(&request)));
  EXPECT_EQ(frame->stations + 0, 1);
  EXPECT_EQ(frame->station + 0, 3);
  EXPECT_EQ(frame->bytes + 0, 12);
  // Compares contents, not addresses, so a copy passes too.
  EXPECT_EQ(std::memcmp(PointerFrom32(frame->events), events, 12), 0);
}

TEST_F(TestDriverLibrary, AnOpenFailsOnlyForTheNamedDriver) {
  TestDrivers().failOpen = "sound";
  DriverInitRecord init{};
  auto* sound = reinterpret_cast<const DriverDescriptor*>(Call(7, DRIVER_SLOT_OPEN, Word(&init)));
  auto* serial = reinterpret_cast<const DriverDescriptor*>(Call(9, DRIVER_SLOT_OPEN, Word(&init)));
  EXPECT_EQ(sound->status + 0, DRIVER_STATUS_FAILED);
  EXPECT_EQ(serial->status + 0, DRIVER_STATUS_OK);
  // The failed open is logged as well, in call order.
  EXPECT_EQ(TestDriverLog(), (std::vector<std::string>{"open sound", "open serial"}));
}

}  // namespace
