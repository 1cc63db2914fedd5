// A serial device for tests: a pseudo-terminal pair whose one end the serial
// driver opens as a COM port and whose other end a simulator of the test
// answers on its own thread, as the device would.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SerialDeviceSimulator {
 public:
  // Called on the simulator's thread whenever bytes have come from the
  // driver: `pending` holds what has come and is not yet taken; the answer
  // removes what it has understood (commands split over reads stay).
  using Answer = std::function<void(SerialDeviceSimulator& device, std::vector<std::uint8_t>& pending)>;

  SerialDeviceSimulator();
  ~SerialDeviceSimulator();
  SerialDeviceSimulator(const SerialDeviceSimulator&) = delete;
  SerialDeviceSimulator& operator=(const SerialDeviceSimulator&) = delete;

  bool ok() const { return master_ >= 0; }
  // The path the driver opens.
  const std::string& path() const { return path_; }

  // Starts answering (one answer at a time, on the simulator's thread).
  void Start(Answer answer);

  // Bytes to the driver, from any thread.
  void Send(const std::vector<std::uint8_t>& bytes);
  void Send(const std::string& text);

  // Everything the driver has written so far.
  std::vector<std::uint8_t> Written();

  // How many of the bytes sent have reached the driver's end and wait there
  // to be read: the pair hands them over on a thread of the system's own,
  // which a busy machine may run late.
  std::size_t WaitingForDriver() const;

  // The device goes away: its end closes, the driver's end hangs up.
  void Vanish();

  // The line the driver set on its end.
  struct Line {
    std::uint32_t baud = 0;
    int dataBits = 0;
    bool parity = false, oddParity = false, twoStopBits = false;
    bool hardwareFlow = false, xonXoff = false;
  };
  Line line() const;

 private:
  void Run();

  int master_ = -1;
  int keeper_ = -1;  // our own opening of the driver's end, so it never hangs up early
  std::string path_;
  Answer answer_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::uint8_t> written_;
};

// Makes a scratch folder the Windows directory of the test program (once),
// so that the device settings of a test never reach the user's own.
void UseScratchWindowsDirectory();

// Points COM(port + 1) at `path` in the scratch Orvane.INI.
void MapSerialPort(int port, const std::string& path);
