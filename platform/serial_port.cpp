/*
 * Opens a terminal device by port number, sets its line and moves bytes against a deadline. The
 * number becomes a device path through the user's settings, and the open hands back a plain
 * descriptor that the other calls take; nothing else is kept between calls. A caller opens first,
 * then sets the line, which also prepares the raw, unwaiting reads that ReadSerialPort counts on,
 * and closes last. Timed reads and writes alternate between a non-blocking transfer and a poll for
 * the time left.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/profile.h"
#include "platform/tick.h"
#include "platform/file_calls.h"

namespace {

speed_t BaudConstant(std::uint32_t baud) {
  switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    // 0 equals B0, a hang-up and no speed, so SetSerialLine can take it to mean a rate not listed
    // here, such as 115200.
    default: return 0;
  }
}

// Milliseconds left until `deadline` (0 when past), by difference so that the
// wrap of the tick count does no harm.
int Remaining(std::uint32_t deadline) {
  // The difference wraps and is read as signed: deadline 5 at count 0xFFFFFFFB leaves 10. This
  // holds only for deadlines at most 0x7FFFFFFF ahead, so the callers cap theirs.
  const auto left = static_cast<std::int32_t>(deadline - TickCount());
  return left > 0 ? left : 0;
}

// Waits up to `ms` for the port to become ready for `events`: 1 ready, 0 time
// out, -1 the device has gone.
int WaitFor(SerialPortHandle handle, short events, int ms) {
  pollfd p{handle, events, 0};
  for (;;) {
    const int n = poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    // Tested before hang-up, so bytes that came before the line dropped can still be read.
    if ((p.revents & events) != 0) return 1;
    return -1;  // hang-up or error without data
  }
}

// One read of what is there: the count, 0 for nothing yet, -1 when gone.
int ReadNow(SerialPortHandle handle, std::uint8_t* data, int count) {
  for (;;) {
    const ssize_t n = read(handle, data, static_cast<size_t>(count));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) {
      // A raw terminal answers an empty read with 0, as it does at hang-up:
      // only the poll tells the two apart.
      pollfd p{handle, POLLIN, 0};
      return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? -1 : 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

}  // namespace

std::string DeviceSetting(const char* key, const char* fallback) {
  char path[512];
  GetProfileString("ports", key, fallback, path, sizeof path, "Orvane.INI");
  return path;
}

std::string SerialPortDevice(int port) {
  if (port < 0 || port >= SERIAL_PORT_COUNT) return "";
  char key[16];
  char fallback[16];
  // Ports count from 0 but keys from 1: port 0 reads "COM1" and falls back to "/dev/ttyS0".
  std::snprintf(key, sizeof key, "COM%d", port + 1);
  std::snprintf(fallback, sizeof fallback, "/dev/ttyS%d", port);
  return DeviceSetting(key, fallback);
}

SerialPortHandle OpenSerialPort(int port) {
  const std::string path = SerialPortDevice(port);
  if (path.empty()) return NO_SERIAL_PORT;
  // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the port from becoming
  // the controlling terminal, and O_CLOEXEC keeps it out of programs started later.
  const int fd = FsOpen(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return NO_SERIAL_PORT;
  struct stat st{};
  termios probe{};
  // The lock keeps a second opening out, even one by the superuser, whom the
  // terminal's own exclusive mode does not stop.
  if (FsStatusOfOpen(fd, &st) != 0 || !S_ISCHR(st.st_mode) || tcgetattr(fd, &probe) != 0 ||
      FsLock(fd) != 0) {
    FsClose(fd);
    return NO_SERIAL_PORT;
  }
  ioctl(fd, TIOCEXCL);
  return fd;
}

bool SetSerialLine(SerialPortHandle handle, const SerialLine& line) {
  const speed_t speed = BaudConstant(line.baud);
  // Checked before the device is touched; the data bits also index kSizes below.
  if (handle < 0 || speed == 0 || line.dataBits < 5 || line.dataBits > 8) return false;
  termios t{};
  if (tcgetattr(handle, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CREAD | CLOCAL;
  // cfmakeraw leaves stop bits, parity sense and hardware flow control as it found them, so an
  // earlier user's settings are cleared here before the wanted ones go in.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[line.dataBits - 5];
  if (line.extraStopBits) t.c_cflag |= CSTOPB;
  if (line.parity != SerialParity::None) {
    t.c_cflag |= PARENB;
    if (line.parity == SerialParity::Odd) t.c_cflag |= PARODD;
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (line.flow == SerialFlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
  if (line.flow == SerialFlowControl::Hardware) t.c_cflag |= CRTSCTS;
  t.c_cc[VSTART] = 17;
  t.c_cc[VSTOP] = 19;
  // With both 0 the terminal itself never waits for bytes; the waiting is done by poll in WaitFor.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
  return tcsetattr(handle, TCSANOW, &t) == 0;
}

void CloseSerialPort(SerialPortHandle handle) {
  if (handle < 0) return;
  // The lock belongs to the open file, not to this descriptor, so a duplicate held elsewhere would
  // keep it after the close alone.
  FsLockAs(handle, LOCK_UN);
  FsClose(handle);
}

int ReadSerialPort(SerialPortHandle handle, void* data, int count, const SerialReadTimeouts& timeouts) {
  if (handle < 0 || data == nullptr || count <= 0) return handle < 0 ? -1 : 0;
  auto* bytes = static_cast<std::uint8_t*>(data);
  if (timeouts.interval == SERIAL_READ_AT_ONCE && timeouts.perByte == 0 && timeouts.constant == 0) {
    return ReadNow(handle, bytes, count);
  }
  // Summed in 64 bits so that large values cannot wrap: 2 ms for each of 100 bytes plus 50 gives
  // 250 ms.
  const std::uint64_t total = std::uint64_t{timeouts.perByte} * static_cast<std::uint64_t>(count) + timeouts.constant;
  const std::uint32_t deadline = TickCount() + static_cast<std::uint32_t>(total > 0x7FFFFFFF ? 0x7FFFFFFF : total);
  int got = 0;
  while (got < count) {
    int wait = Remaining(deadline);
    // The gap limit starts with the first byte. With interval 20 and 250 ms left, the first wait
    // may take all 250, a later one only 20.
    if (got > 0 && timeouts.interval != SERIAL_READ_AT_ONCE && static_cast<int>(timeouts.interval) < wait) {
      wait = static_cast<int>(timeouts.interval);
    }
    const int ready = WaitFor(handle, POLLIN, wait);
    // Bytes already read are handed over first; a device that is still gone gives -1 on the next
    // call.
    if (ready < 0) return got > 0 ? got : -1;
    if (ready == 0) break;
    const int n = ReadNow(handle, bytes + got, count - got);
    if (n < 0) return got > 0 ? got : -1;
    got += n;
  }
  return got;
}

int WriteSerialPort(SerialPortHandle handle, const void* data, int count, std::uint32_t perByte,
                    std::uint32_t constant) {
  if (handle < 0) return -1;
  if (data == nullptr || count <= 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint64_t total = std::uint64_t{perByte} * static_cast<std::uint64_t>(count) + constant;
  const std::uint32_t deadline = TickCount() + static_cast<std::uint32_t>(total > 0x7FFFFFFF ? 0x7FFFFFFF : total);
  int done = 0;
  while (done < count) {
    // Written before any wait, so even with time-outs of 0 the device gets what it can take at
    // once.
    const ssize_t n = write(handle, bytes + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return done > 0 ? done : -1;
    const int ready = WaitFor(handle, POLLOUT, Remaining(deadline));
    if (ready < 0) return done > 0 ? done : -1;
    if (ready == 0) break;
  }
  return done;
}

// With neither flag set nothing is discarded.
void PurgeSerialPort(SerialPortHandle handle, bool received, bool queued) {
  if (handle < 0) return;
  if (received && queued) {
    tcflush(handle, TCIOFLUSH);
  } else if (received) {
    tcflush(handle, TCIFLUSH);
  } else if (queued) {
    tcflush(handle, TCOFLUSH);
  }
}
