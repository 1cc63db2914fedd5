/*
 * Drives the serial driver through its request calls against a simulated device that is mapped as
 * port 0. The fixture's helpers fill a static request, pass its address as a driver word, and read
 * the status from the address that comes back. Transfers share one data buffer and leave the
 * number of bytes moved in the request, so a test checks that count before its next call.
 * Receivers add to one global list, which is emptied before each test. The driver is started anew
 * before and after each fixture test, so open ports do not carry over.
 */
#include "drivers/serial/serial_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/display/display_driver.h"
#include "drivers/timer/timer_driver.h"
#include "platform/address_space.h"
#include "platform/testing/serial_device.h"
#include "platform/testing/wait_until.h"
#include "platform/tick.h"

namespace {

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

// A driver call returns the address of its status, not the status itself. Copying the bytes out
// makes no demand on the alignment of that address.
std::int32_t StatusOf(DriverWord result) {
  std::int32_t status = 0;
  std::memcpy(&status, reinterpret_cast<const void*>(result), sizeof status);
  return status;
}

// Requests and their bytes live in static data: they travel as 32-bit
// addresses.
SerialRequest g_request;
// Close, clear-receiver and purge calls take the address of a bare 16-bit port number instead of a
// whole request.
std::uint16_t g_port;
// Writes and reads both use this buffer, so a read overwrites the text of the last write, and no
// transfer may exceed 128 bytes.
std::uint8_t g_data[128];
SerialReceiverRequest g_receiver;
std::vector<std::uint16_t> g_received;

// The word is the address of a 16-bit value with 4 in its high byte and the received byte in its
// low byte: 'a', 0x61, arrives as 0x461. The value is copied at once, so nothing depends on that
// address after the return.
DriverWord Receive(DriverWord word) {
  std::uint16_t value = 0;
  std::memcpy(&value, reinterpret_cast<const void*>(word), sizeof value);
  g_received.push_back(value);
  return 0;
}

DriverWord ReceiveAndPollAgain(DriverWord word) {
  Receive(word);
  PollSerialReceivers();  // nested: must not read the ports a second time
  return 0;
}

// Many tests leave port 0 open, and a port that is open refuses a second open. Both SetUp and
// TearDown therefore start the driver again, the latter while the device still exists.
class SerialDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    MapSerialPort(0, device.path());
    DriverInitRecord init{};
    SerialOpen(Word(&init));
    // The list is global and would otherwise still hold the bytes of the test before.
    g_received.clear();
  }
  void TearDown() override {
    DriverInitRecord init{};
    SerialOpen(Word(&init));
  }

  std::int32_t OpenPort(int port, std::uint8_t line, std::uint16_t baud = 9600) {
    // One structure serves all port requests: the second field is the baud rate here and a byte
    // count in transfers, the third is the line byte here and a buffer address there.
    g_request = SerialRequest{static_cast<std::uint16_t>(port), baud, line};
    return StatusOf(SerialOpenPort(Word(&g_request)));
  }
  std::int32_t ClosePort(int port) {
    g_port = static_cast<std::uint16_t>(port);
    return StatusOf(SerialClosePort(Word(&g_port)));
  }
  std::int32_t Write(int port, const std::string& text) {
    std::memcpy(g_data, text.data(), text.size());
    g_request = SerialRequest{static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(text.size()),
                              Address32(g_data)};
    return StatusOf(SerialWrite(Word(&g_request)));
  }
  // Status and what was read.
  std::pair<std::int32_t, std::string> Read(int port, int count) {
    g_request = SerialRequest{static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(count), Address32(g_data)};
    std::int32_t status = StatusOf(SerialRead(Word(&g_request)));
    // The driver replaces the requested count with the number of bytes read, so a short read gives
    // a short string and a failed one an empty string.
    return {status, std::string(reinterpret_cast<char*>(g_data), g_request.count)};
  }
  void SetReceiver(int port, DriverSlot receiver) {
    // The receiver travels as a 32-bit address like the data, which is why it is a plain function
    // and reports through a global.
    g_receiver = SerialReceiverRequest{static_cast<std::uint16_t>(port), Address32(reinterpret_cast<void*>(receiver))};
    ASSERT_EQ(StatusOf(SerialSetReceiver(Word(&g_receiver))), SERIAL_STATUS_OK);
  }
  // Waits until the device's bytes have crossed the pair.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

  SerialDeviceSimulator device;
};

TEST(SerialLine, TheLineByteGivesDataBitsParityStopBitsAndFlowControl) {
  struct Case {
    std::uint8_t line;
    int dataBits;
    SerialParity parity;
    bool extraStop;
    SerialFlowControl flow;
  };
  // The low two bits give 5 to 8 data bits, 0x04 adds stop bits, 0x08 turns parity on and 0x10
  // makes it even. 0x40 means no flow control, 0x80 XON/XOFF, and neither of them hardware. For
  // example 0x1A is 0x10 + 0x08 + 0x02: 7 bits, even parity, hardware flow control.
  const Case cases[] = {
      {0x03, 8, SerialParity::None, false, SerialFlowControl::Hardware},
      {0x43, 8, SerialParity::None, false, SerialFlowControl::None},
      {0x83, 8, SerialParity::None, false, SerialFlowControl::XonXoff},
      {0xC3, 8, SerialParity::None, false, SerialFlowControl::None},  // bit 6 wins
      {0x07, 8, SerialParity::None, true, SerialFlowControl::Hardware},
      {0x04, 5, SerialParity::None, true, SerialFlowControl::Hardware},  // 1.5 stop bits
      {0x0A, 7, SerialParity::Odd, false, SerialFlowControl::Hardware},
      {0x1A, 7, SerialParity::Even, false, SerialFlowControl::Hardware},
      {0x11, 6, SerialParity::None, false, SerialFlowControl::Hardware},  // even without parity
  };
  for (const Case& c : cases) {
    const SerialLine l = SerialLineFromByte(4800, c.line);
    EXPECT_EQ(l.baud, 4800u);
    EXPECT_EQ(l.dataBits, c.dataBits) << int{c.line};
    EXPECT_EQ(l.parity, c.parity) << int{c.line};
    EXPECT_EQ(l.extraStopBits, c.extraStop) << int{c.line};
    EXPECT_EQ(l.flow, c.flow) << int{c.line};
  }
}

// A pseudo-terminal keeps the speed, stop bits and flow control it is given
// (it always reports 8 data bits without parity).
TEST_F(SerialDriverTest, TheOpenSetsTheLineOnTheDevice) {
  struct Case {
    std::uint8_t line;
    std::uint16_t baud;
    bool twoStops, hardware, xonXoff;
  };
  const Case cases[] = {
      {0x03, 9600, false, true, false},
      {0x43, 1200, false, false, false},
      {0x83, 9600, false, false, true},
      {0x07, 4800, true, true, false},
  };
  // The line is read while the port is open, and the port is closed at the end of each round
  // because the next open would fail otherwise.
  for (const Case& c : cases) {
    ASSERT_EQ(OpenPort(0, c.line, c.baud), SERIAL_STATUS_OK) << int{c.line};
    const SerialDeviceSimulator::Line l = device.line();
    EXPECT_EQ(l.baud, c.baud) << int{c.line};
    EXPECT_EQ(l.twoStopBits, c.twoStops) << int{c.line};
    EXPECT_EQ(l.hardwareFlow, c.hardware) << int{c.line};
    EXPECT_EQ(l.xonXoff, c.xonXoff) << int{c.line};
    EXPECT_EQ(ClosePort(0), SERIAL_STATUS_OK);
  }
}

TEST_F(SerialDriverTest, PortsThatCannotBeOpenedFail) {
  EXPECT_EQ(OpenPort(4, 0x43), SERIAL_STATUS_FAILED);  // COM5
  EXPECT_EQ(OpenPort(0, 0x43, 12345), SERIAL_STATUS_FAILED);  // no such baud rate
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  EXPECT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_FAILED);  // already open
  MapSerialPort(1, "/nonexistent/tty");
  EXPECT_EQ(OpenPort(1, 0x43), SERIAL_STATUS_FAILED);
  // Not a terminal: a setting that names a plain file opens nothing.
  const std::string file = device.path() == "" ? "" : std::string(::testing::TempDir()) + "serial-plain-file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  MapSerialPort(1, file);
  EXPECT_EQ(OpenPort(1, 0x43), SERIAL_STATUS_FAILED);
  std::remove(file.c_str());
  EXPECT_EQ(ClosePort(1), SERIAL_STATUS_FAILED);  // never opened
  EXPECT_EQ(ClosePort(7), SERIAL_STATUS_FAILED);
}

TEST_F(SerialDriverTest, AWriteDropsUnreadInputSoItsReplyIsReadFresh) {
  std::atomic<bool> answered{false};
  // The device answers only once a carriage return has arrived, so the reply cannot come before
  // the write.
  device.Start([&answered](SerialDeviceSimulator& d, std::vector<std::uint8_t>& pending) {
    if (std::find(pending.begin(), pending.end(), '\r') == pending.end()) return;
    pending.clear();
    d.Send("OK\r");
    answered = true;
  });
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  device.Send("stale");
  // All five stale bytes must be waiting before the write. Any that came later would escape the
  // purge and be read in front of the reply.
  ASSERT_TRUE(testwait::WaitUntil([&] { return device.WaitingForDriver() == 5; }));
  ASSERT_EQ(Write(0, "z\r"), SERIAL_STATUS_OK);
  EXPECT_EQ(g_request.count, 2);
  // The reply is read within the device's own time-outs once it is there.
  ASSERT_TRUE(testwait::WaitUntil([&] { return answered.load() && device.WaitingForDriver() == 3; }));
  SetSerialTimeouts(0, true);
  auto [status, text] = Read(0, 3);
  EXPECT_EQ(status, SERIAL_STATUS_OK);
  EXPECT_EQ(text, "OK\r");
  const std::vector<std::uint8_t> written = device.Written();
  EXPECT_EQ(std::string(written.begin(), written.end()), "z\r");
}

TEST_F(SerialDriverTest, AnImmediateReadTakesWhatIsThereAndAPolledReadWaitsForIt) {
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  // With nothing waiting, an immediate read succeeds with a count of 0 rather than failing.
  auto [none, empty] = Read(0, 10);
  EXPECT_EQ(none, SERIAL_STATUS_OK);
  EXPECT_EQ(empty, "");
  device.Send("abc");
  Settle();
  EXPECT_EQ(Read(0, 10).second, "abc");
  // Polled: the read waits for bytes that come within its time-outs.
  SetSerialTimeouts(0, true);
  // The bytes are sent 60 ms after the thread starts, so the read below has to wait for them. It
  // then returns two bytes without filling the ten it asked for.
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    device.Send("xy");
  });
  EXPECT_EQ(Read(0, 10).second, "xy");
  late.join();
}

TEST_F(SerialDriverTest, TransfersOnAClosedPortFailWithNothingDone) {
  EXPECT_EQ(Write(0, "abc"), SERIAL_STATUS_FAILED);
  // The request went in with a count of 3; a failed transfer must set it to 0, or a caller would
  // take the bytes as sent.
  EXPECT_EQ(g_request.count, 0);
  auto [status, text] = Read(2, 5);
  EXPECT_EQ(status, SERIAL_STATUS_FAILED);
  EXPECT_EQ(text, "");
}

TEST_F(SerialDriverTest, ReceiversGetEveryByteInOrderUntilCleared) {
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  EXPECT_FALSE(SerialReceiverInstalled());
  SetReceiver(0, Receive);
  EXPECT_TRUE(SerialReceiverInstalled());
  // Zero and 0xFF are data like any other byte: the first must not end the run, and the second
  // must not be widened as a negative number.
  device.Send(std::vector<std::uint8_t>{0x00, 0x41, 0xFF});
  Settle();
  PollSerialReceivers();
  EXPECT_EQ(g_received, (std::vector<std::uint16_t>{0x400, 0x441, 0x4FF}));
  g_port = 0;
  EXPECT_EQ(StatusOf(SerialClearReceiver(Word(&g_port))), SERIAL_STATUS_OK);
  EXPECT_FALSE(SerialReceiverInstalled());
  g_port = 9;
  EXPECT_EQ(StatusOf(SerialClearReceiver(Word(&g_port))), SERIAL_STATUS_FAILED);
}

TEST_F(SerialDriverTest, EachPresentFeedsTheReceiversWhileThereAreAny) {
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  SetReceiver(0, Receive);
  device.Send("a");
  Settle();
  DisplayPresent(0);
  EXPECT_EQ(g_received, (std::vector<std::uint16_t>{0x461}));
  g_port = 0;
  SerialClearReceiver(Word(&g_port));
  device.Send("b");
  Settle();
  // With no receiver installed, a present must not take bytes from the port, or the read below
  // would find nothing.
  DisplayPresent(0);
  EXPECT_EQ(Read(0, 5).second, "b");  // left for the port's next read
}

TEST_F(SerialDriverTest, APollFromInsideAReceiverReadsNothingTwice) {
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  // The nested poll runs while '1' is being delivered. If it read the ports or the remaining bytes
  // again, the list would hold '2' twice or out of order.
  SetReceiver(0, ReceiveAndPollAgain);
  device.Send("12");
  Settle();
  PollSerialReceivers();
  EXPECT_EQ(g_received, (std::vector<std::uint16_t>{0x431, 0x432}));
}

TEST_F(SerialDriverTest, WaitAndPollSerialWaitsOnlyWithinItsRangeButAlwaysPolls) {
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  SetReceiver(0, Receive);
  // Both values lie outside the range that is waited for, so the call returns without a delay but
  // still delivers the byte.
  for (std::uint32_t ms : {0u, 20000u}) {
    g_received.clear();
    device.Send("q");
    Settle();
    const std::uint32_t start = TickCount();
    WaitAndPollSerial(ms);
    EXPECT_LT(TickCount() - start, 5000u) << ms;  // 20000 would be a real wait
    EXPECT_EQ(g_received, (std::vector<std::uint16_t>{0x471})) << ms;
  }
  // The unsigned difference of two tick counts stays right even when the counter wraps between
  // them.
  const std::uint32_t start = TickCount();
  WaitAndPollSerial(120);
  EXPECT_GE(TickCount() - start, 120u);
}

TEST_F(SerialDriverTest, ADeviceThatVanishesGivesFailuresNotAHang) {
  ASSERT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_OK);
  SetReceiver(0, Receive);
  device.Vanish();
  const std::uint32_t start = TickCount();
  EXPECT_EQ(Read(0, 10).first, SERIAL_STATUS_FAILED);
  SetSerialTimeouts(0, true);
  EXPECT_EQ(Read(0, 10).first, SERIAL_STATUS_FAILED);
  EXPECT_EQ(Write(0, "abc"), SERIAL_STATUS_FAILED);
  PollSerialReceivers();
  EXPECT_TRUE(g_received.empty());
  EXPECT_LT(TickCount() - start, 5000u);  // failures at once, not after time-outs
  // The driver still counts the port as open after the device has gone, so closing it succeeds.
  // Only the new open finds nothing at that path.
  EXPECT_EQ(ClosePort(0), SERIAL_STATUS_OK);
  EXPECT_EQ(OpenPort(0, 0x43), SERIAL_STATUS_FAILED);  // nothing there any more
}

TEST_F(SerialDriverTest, PurgeAndStatusAnswerWithoutAnOpenPort) {
  // Port 3 is never opened in this test, yet the purge reports success, unlike a close or a
  // transfer on a closed port.
  g_port = 3;
  EXPECT_EQ(StatusOf(SerialPurge(Word(&g_port))), SERIAL_STATUS_OK);
  const auto* status = reinterpret_cast<const std::uint8_t*>(SerialGetStatus(0));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(status[i], 0);
}

}  // namespace
