#include "drivers/thunk/win32s_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/registry/driver_registry.h"
#include "drivers/serial/serial_driver.h"
#include "platform/address_space.h"

namespace {

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

// On the native system registering and unregistering both report 1 without loading anything, and
// the serial table keeps its direct functions.
TEST(Win32sBridge, ThisSystemIsNotWin32sAndTheBridgeStaysIdle) {
  UseBridgeSystem(nullptr);
  EXPECT_FALSE(OnWin32s());
  EXPECT_EQ(RegisterThunk(), 1);
  EXPECT_EQ(UnregisterThunk(), 1);
  DriverTable table;
  FillDefaultDriverSlots(&table);
  FillSerialDriverTable(&table);
  EXPECT_EQ(table.slot[SERIAL_SLOT_OPEN_PORT], &SerialOpenPort);
  EXPECT_EQ(table.slot[SERIAL_SLOT_GET_STATUS], &SerialGetStatus);
  std::int32_t status = 0;
  // Driver calls answer with the address of a status, not the status itself, so it is copied out
  // from there.
  std::memcpy(&status, reinterpret_cast<const void*>(SendBridgeRequest(5, 0)), sizeof status);
  EXPECT_EQ(status, -1);
}

// A stand-in of W32SCOMB.DLL and of the 16-bit library behind it.
struct StandIn {
  bool loads = true;
  bool exportsRegister = true;
  // Nonzero means success and makes UTRegisterStandIn hand out Entry16. With zero, RegisterThunk
  // goes on to read lastError.
  int registerResult = 1;
  std::uint32_t lastError = 0;
  int loadCount = 0, freeCount = 0, unregisterCount = 0;
  std::string library16;
  std::uint32_t initProcedure = 0, thunkProcedure = 0;
  ThunkCallbackProc callback = nullptr;
  std::vector<std::pair<std::string, std::string>> shown;
  std::vector<std::pair<std::uint32_t, void*>> requests;
  std::string portBytes;  // what the 16-bit side's port 0 has received
};
StandIn g;
// Only its address matters: it serves as the non-null handle of both the library and the module.
int g_handle;
// Entry16 returns the address of this status, so it has to outlive the call.
std::int32_t g_status16 = 0;

// Logs every request, and plays a port read for request 6: it copies at most count bytes and
// writes back how many there were. With "hi" waiting and room for both, count becomes 2 and the
// next read gets 0. Bytes beyond count are dropped. When nothing waits, the data address is not
// touched.
DriverWord Entry16(void* argument, std::uint32_t request, void* translation) {
  EXPECT_EQ(translation, nullptr);
  g.requests.emplace_back(request, argument);
  if (request == 6 && argument != nullptr) {
    auto* r = static_cast<SerialRequest*>(argument);
    const std::size_t n = std::min<std::size_t>(r->count, g.portBytes.size());
    if (n > 0) std::memcpy(PointerFrom32(r->data), g.portBytes.data(), n);
    r->count = static_cast<std::uint16_t>(n);
    g.portBytes.clear();
  }
  g_status16 = 0;
  return Word(&g_status16);
}

int UTRegisterStandIn(void*, const char* library16, std::uint32_t init, std::uint32_t thunk, ThunkEntry* entry,
                      ThunkCallbackProc callback, void* buffer) {
  g.library16 = library16;
  g.initProcedure = init;
  g.thunkProcedure = thunk;
  g.callback = callback;
  EXPECT_STREQ(static_cast<const char*>(buffer), "");
  // On failure the entry stays as it was, so the bridge has nothing to call and keeps answering
  // its default status.
  if (g.registerResult != 0) *entry = Entry16;
  return g.registerResult;
}
void UTUnRegisterStandIn(void*) { ++g.unregisterCount; }

// The entries follow the member order of BridgeSystem: platform, load, find export, free, module
// handle, last error, show error. The lambdas capture nothing, which lets them become plain
// function pointers; they reach their state through g. Platform 0 is what makes OnWin32s true.
const BridgeSystem kWin32s{
    [] { return 0; },
    [](const char* name) -> void* {
      EXPECT_STREQ(name, "W32SCOMB.DLL");
      ++g.loadCount;
      return g.loads ? &g_handle : nullptr;
    },
    [](void*, const char* name) -> void* {
      if (std::strcmp(name, "UTRegister") == 0) {
        return g.exportsRegister ? reinterpret_cast<void*>(&UTRegisterStandIn) : nullptr;
      }
      // Every name other than UTRegister gets the unregister function, so the lookup never fails
      // for it.
      return reinterpret_cast<void*>(&UTUnRegisterStandIn);
    },
    [](void*) { ++g.freeCount; },
    [](const char*) -> void* { return &g_handle; },
    [] { return g.lastError; },
    [](const char* text, const char* caption) { g.shown.emplace_back(text, caption); },
};

class OnWin32sTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = StandIn{};
    UseBridgeSystem(&kWin32s);
  }
  void TearDown() override {
    UseBridgeSystem(nullptr);
  }
};

// The first registration loads and registers, the second only raises the count to 2. It therefore
// takes two calls of UnregisterThunk, 2 to 1 to 0, before the library is unregistered and freed.
TEST_F(OnWin32sTest, RegistrationNamesTheSixteenBitLibraryOnceForManyUsers) {
  ASSERT_TRUE(OnWin32s());
  EXPECT_NE(RegisterThunk(), 0);
  EXPECT_EQ(g.library16, "yis16.dll");
  EXPECT_EQ(g.initProcedure, 2u);
  EXPECT_EQ(g.thunkProcedure, 3u);
  EXPECT_EQ(g.callback, &ThunkCallback);
  EXPECT_EQ(RegisterThunk(), 1);
  EXPECT_EQ(g.loadCount, 1);
  UnregisterThunk();
  EXPECT_EQ(g.unregisterCount, 0);
  UnregisterThunk();
  EXPECT_EQ(g.unregisterCount, 1);
  EXPECT_EQ(g.freeCount, 1);
}

TEST_F(OnWin32sTest, FailuresShowTheirTextAndMostRefuseTheLibrary) {
  struct Case {
    bool loads, exportsRegister;
    std::uint32_t error;
    int result;
    const char* text;
    const char* caption;
  };
  // Columns: whether the library loads, whether UTRegister is found, the last error, the expected
  // result, then the text and caption shown. Code 1073 is the one failure after which registration
  // still reports 1.
  const Case cases[] = {
      {false, true, 0, 0, "Error loading thunk library, check installation", ""},
      {true, false, 0, 0, "Cannot register thunk, is WIN32s available on this machine?", ""},
      {true, true, 8, 0, "Cannot register thunk,not enough memory available", "Error Code 8"},
      {true, true, 2, 0, "Cannot register thunk, YIS16.DLL thunk library not found", "Error Code 2"},
      {true, true, 3, 0, "Cannot register thunk, search path is invalid. Is PATH environment variable correct?",
       "Error Code 3"},
      {true, true, 1, 0, "Cannot register thunk, the thunk function cannot be accessed - try re-installing Lumenor.",
       "Error Code 1"},
      {true, true, 11, 0,
       "Cannot register thunk because the format of the function is incorrect - try re-installing Lumenor",
       "Error Code 11"},
      {true, true, 1073, 1, "Cannot register thunk because it's already registered - press OK to continue.",
       "Error Code 1073"},
      {true, true, 5, 0, nullptr, nullptr},  // any other code: refused, nothing defined to show
  };
  for (const Case& c : cases) {
    g = StandIn{};
    g.loads = c.loads;
    g.exportsRegister = c.exportsRegister;
    g.registerResult = 0;
    g.lastError = c.error;
    // Installing the system again sets the reference count back to 0. Without it, every case after
    // the first would return 1 at once and load nothing.
    UseBridgeSystem(&kWin32s);
    EXPECT_EQ(RegisterThunk(), c.result) << c.error;
    if (c.text == nullptr) {
      EXPECT_TRUE(g.shown.empty());
      continue;
    }
    // Must hold before shown[0] is read, hence an assertion that ends the test.
    ASSERT_EQ(g.shown.size(), 1u) << c.error;
    EXPECT_EQ(g.shown[0].first, c.text);
    EXPECT_EQ(g.shown[0].second, c.caption);
  }
  // A refused bridge refuses the whole library.
  g = StandIn{};
  g.loads = false;
  UseBridgeSystem(&kWin32s);
  EXPECT_EQ(RegisterAllDrivers(), -1);
}

TEST_F(OnWin32sTest, TheSerialTableForwardsItsPortSlotsToTheSixteenBitSide) {
  DriverTable table;
  FillDefaultDriverSlots(&table);
  FillSerialDriverTable(&table);
  EXPECT_EQ(table.slot[DRIVER_SLOT_OPEN], &SerialOpen);  // the same on both
  EXPECT_EQ(table.slot[SERIAL_SLOT_SET_RECEIVER], &SerialSetReceiver);
  // Before the bridge is up the forwarders answer the default status.
  std::int32_t status = 0;
  std::memcpy(&status, reinterpret_cast<const void*>(table.slot[SERIAL_SLOT_WRITE](0)), sizeof status);
  EXPECT_EQ(status, -1);
  ASSERT_NE(RegisterThunk(), 0);
  static SerialRequest request{0, 3, 0};
  // These are the slots that FillSerialBridgeSlots replaces. Each one forwards its own slot number
  // as the request number and passes the argument's address on unchanged.
  for (int slot : {1, 2, 3, 4, 5, 6, 9, 10}) {
    g.requests.clear();
    table.slot[slot](Word(&request));
    ASSERT_EQ(g.requests.size(), 1u) << slot;
    EXPECT_EQ(g.requests[0].first, static_cast<std::uint32_t>(slot));
    EXPECT_EQ(g.requests[0].second, &request);
  }
  // The open tells the 16-bit side to reset its ports.
  g.requests.clear();
  static DriverInitRecord init{};
  SerialOpen(Word(&init));
  ASSERT_EQ(g.requests.size(), 1u);
  EXPECT_EQ(g.requests[0].first, BRIDGE_SERIAL_OPEN);
  UnregisterThunk();
}

std::vector<std::uint16_t> g_received;
// The word is the address of a 16-bit value, which is copied during the call.
DriverWord Receive(DriverWord word) {
  std::uint16_t v = 0;
  std::memcpy(&v, reinterpret_cast<const void*>(word), sizeof v);
  g_received.push_back(v);
  return 0;
}

TEST_F(OnWin32sTest, ReceiversAreFedFromTheSixteenBitSidesPorts) {
  ASSERT_NE(RegisterThunk(), 0);
  static SerialReceiverRequest receiver;
  receiver = SerialReceiverRequest{0, Address32(reinterpret_cast<void*>(&Receive))};
  SerialSetReceiver(Word(&receiver));
  g.portBytes = "hi";
  g_received.clear();
  PollSerialReceivers();
  // One call per byte: the low byte is the character, 0x68 for h and 0x69 for i, and the high byte
  // is 4 in both. The poll fetched the two bytes through request 6 of Entry16.
  EXPECT_EQ(g_received, (std::vector<std::uint16_t>{0x468, 0x469}));
  static std::uint16_t port = 0;
  // Taken out before the bridge goes down, so that later polls no longer call Receive.
  SerialClearReceiver(Word(&port));
  UnregisterThunk();
}

// With the sound output closed the mixing steps have nothing to do.
TEST_F(OnWin32sTest, TheSixteenBitSidesCallsAreAnsweredWithTheirNumber) {
  // 9 has no mixing step of its own and still comes back as 9.
  for (std::uint32_t n : {1u, 2u, 3u, 9u}) EXPECT_EQ(ThunkCallback(nullptr, n), n);
}

}  // namespace
