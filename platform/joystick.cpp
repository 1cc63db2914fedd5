/*
 * Turns the event stream of Linux joystick devices into a current position for each stick.
 * ReadJoystick opens the device when needed, drains its queued events through Apply and copies out
 * the result. Between calls g_sticks keeps the descriptor, the position and any half-read event,
 * without a lock.
 */
#include "platform/joystick.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/serial_port.h"
#include "platform/file_calls.h"

namespace {

struct Joystick {
  int fd = -1;
  JoystickPosition position;
  js_event partial{};
  // Bytes of partial filled so far. After 5 bytes of an 8-byte event the next read asks for the
  // other 3.
  std::size_t partialBytes = 0;
};

Joystick g_sticks[JOYSTICK_COUNT];

// Shifts the signed range up: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
std::uint32_t Scale(std::int16_t value) { return static_cast<std::uint32_t>(value + 32768) & 0xFFFFu; }

void Apply(Joystick& j, const js_event& e) {
  // The driver marks the events that report the initial state with JS_EVENT_INIT; without the flag
  // they apply like real movements.
  const std::uint8_t type = e.type & static_cast<std::uint8_t>(~JS_EVENT_INIT);
  if (type == JS_EVENT_AXIS) {
    if (e.number == 0) j.position.x = Scale(e.value);
    if (e.number == 1) j.position.y = Scale(e.value);
  } else if (type == JS_EVENT_BUTTON && e.number < 2) {
    const std::uint32_t bit = 1u << e.number;
    j.position.buttons = e.value != 0 ? (j.position.buttons | bit) : (j.position.buttons & ~bit);
  }
}

bool Open(int id, Joystick& j) {
  const std::string path = JoystickDevice(id);
  // Overwrites the descriptor without closing it, so call this only while fd is negative.
  j = Joystick{};
  j.fd = FsOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (j.fd < 0) return false;
  // Until the device says otherwise the stick stands in the middle.
  j.position.x = j.position.y = 32768;
  return true;
}

}  // namespace

std::string JoystickDevice(int id) {
  if (id < 0 || id >= JOYSTICK_COUNT) return "";
  char key[16];
  char fallback[32];
  std::snprintf(key, sizeof key, "JOY%d", id + 1);
  std::snprintf(fallback, sizeof fallback, "/dev/input/js%d", id);
  return DeviceSetting(key, fallback);
}

bool ReadJoystick(int id, JoystickPosition* position) {
  if (id < 0 || id >= JOYSTICK_COUNT) return false;
  Joystick& j = g_sticks[id];
  if (j.fd < 0 && !Open(id, j)) return false;
  for (;;) {
    auto* into = reinterpret_cast<std::uint8_t*>(&j.partial) + j.partialBytes;
    const ssize_t n = read(j.fd, into, sizeof j.partial - j.partialBytes);
    if (n < 0 && errno == EINTR) continue;
    // An empty queue is the normal way out of the loop: the position is then current.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // Unplugged, or the stream ended.
      CloseJoystick(id);
      return false;
    }
    j.partialBytes += static_cast<std::size_t>(n);
    if (j.partialBytes < sizeof j.partial) continue;
    Apply(j, j.partial);
    j.partialBytes = 0;
  }
  if (position != nullptr) *position = j.position;
  return true;
}

void CloseJoystick(int id) {
  if (id < 0 || id >= JOYSTICK_COUNT) return;
  if (g_sticks[id].fd >= 0) FsClose(g_sticks[id].fd);
  // Sets fd back to -1, so a second close does nothing and a half-read event is dropped.
  g_sticks[id] = Joystick{};
}
