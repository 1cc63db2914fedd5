/*
 * Plays the device at the far end of a serial line through a pseudo-terminal. The constructor
 * makes the pair, and a thread logs what the driver writes and passes it to the test's answer,
 * which may send bytes back. A second descriptor on the driver's end serves to read the line
 * settings and the unread count there. The last functions enter the pair's path as a COM port in a
 * scratch profile.
 */
#include "platform/testing/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/profile.h"

SerialDeviceSimulator::SerialDeviceSimulator() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  const char* name = nullptr;
  // ptsname answers in a static buffer, so the name is copied into path_ below.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || (name = ptsname(master_)) == nullptr) {
    close(master_);
    master_ = -1;
    return;
  }
  path_ = name;
  keeper_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keeper_ >= 0) {
    termios t{};
    tcgetattr(keeper_, &t);
    // A new terminal echoes and edits lines; raw mode passes bytes unchanged.
    cfmakeraw(&t);
    tcsetattr(keeper_, TCSANOW, &t);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

SerialDeviceSimulator::~SerialDeviceSimulator() { Vanish(); }

void SerialDeviceSimulator::Start(Answer answer) {
  // The answer is stored before the thread exists, so Run reads it without a lock.
  if (master_ < 0 || thread_.joinable()) return;
  answer_ = std::move(answer);
  thread_ = std::thread([this] { Run(); });
}

void SerialDeviceSimulator::Run() {
  std::vector<std::uint8_t> pending;
  while (!stopping_.load()) {
    pollfd p{master_, POLLIN, 0};
    // The 10 ms limit lets the loop notice stopping_ while the line is quiet.
    if (poll(&p, 1, 10) <= 0) continue;
    std::uint8_t buffer[256];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      usleep(5000);
      continue;
    }
    {
      // The lock covers the log alone; the answer runs after its release and so may call Written
      // itself.
      std::lock_guard<std::mutex> lock(mutex_);
      written_.insert(written_.end(), buffer, buffer + n);
    }
    pending.insert(pending.end(), buffer, buffer + n);
    if (answer_) answer_(*this, pending);
  }
}

void SerialDeviceSimulator::Send(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    // A write may take only part: if 200 of 300 bytes go, the next starts at offset 200 with 100
    // left.
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      usleep(1000);
    } else {
      return;
    }
  }
}

void SerialDeviceSimulator::Send(const std::string& text) {
  Send(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> SerialDeviceSimulator::Written() {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

std::size_t SerialDeviceSimulator::WaitingForDriver() const {
  int waiting = 0;
  if (keeper_ < 0 || ioctl(keeper_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<std::size_t>(waiting);
}

void SerialDeviceSimulator::Vanish() {
  stopping_.store(true);
  // Joining before the closes keeps Run from polling a closed descriptor. An answer that calls
  // this is on the thread itself, which cannot join itself, so the join is left to a later call
  // such as the destructor's.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  if (master_ >= 0) close(master_);
  if (keeper_ >= 0) close(keeper_);
  master_ = -1;
  keeper_ = -1;
}

SerialDeviceSimulator::Line SerialDeviceSimulator::line() const {
  termios t{};
  Line l;
  // Both openings of the driver's end share one terminal, so the keeper sees what the driver set.
  if (keeper_ < 0 || tcgetattr(keeper_, &t) != 0) return l;
  switch (t.c_cflag & CSIZE) {
    case CS5: l.dataBits = 5; break;
    case CS6: l.dataBits = 6; break;
    case CS7: l.dataBits = 7; break;
    default: l.dataBits = 8; break;
  }
  l.parity = (t.c_cflag & PARENB) != 0;
  l.oddParity = (t.c_cflag & PARODD) != 0;
  l.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  l.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
  l.xonXoff = (t.c_iflag & IXON) != 0;
  switch (cfgetospeed(&t)) {
    case B1200: l.baud = 1200; break;
    case B2400: l.baud = 2400; break;
    case B4800: l.baud = 4800; break;
    case B9600: l.baud = 9600; break;
    default: l.baud = 0; break;
  }
  return l;
}

void UseScratchWindowsDirectory() {
  static std::string directory;
  if (directory.empty()) {
    const char* base = std::getenv("ORVANE_TEST_TMP");
    for (std::string folder : {std::string(base != nullptr ? base : ""), std::string("/tmp")}) {
      std::string pattern = folder + "/windows-XXXXXX";
      if (!folder.empty() && mkdtemp(pattern.data()) != nullptr) {
        directory = pattern;
        break;
      }
    }
    setenv("ORVANE_WINDOWS_DIR", directory.c_str(), 1);
  }
}

void MapSerialPort(int port, const std::string& path) {
  UseScratchWindowsDirectory();
  char key[16];
  // Ports count from zero here: port 0 is written as COM1.
  std::snprintf(key, sizeof key, "COM%d", port + 1);
  WriteProfileString("ports", key, path.c_str(), "Orvane.INI");
}
