/*
 * Produces stick and button events for the joystick layer to read. The constructor tries a kernel
 * uinput device first and a named pipe second; either way path_ ends up naming what is to be
 * opened, and MapJoystick writes it into the profile. From then on uinput_ tells the two apart:
 * Axis and Press write input_event pairs while it is open, and js_event records to the pipe
 * otherwise.
 */
#include "platform/testing/joystick_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/joystick.h"
#include "platform/profile.h"
#include "platform/testing/serial_device.h"
#include "platform/tick.h"

namespace {

// Ids count from 0 but the profile keys from 1, so id 0 is stored under JOY1.
void MapJoystick(int id, const std::string& path) {
  UseScratchWindowsDirectory();
  char key[16];
  std::snprintf(key, sizeof key, "JOY%d", id + 1);
  WriteProfileString("ports", key, path.c_str(), "Orvane.INI");
}

// The joystick node the kernel made for the uinput device `name`, "" when none.
std::string FindJoystickNode(const char* name) {
  DIR* dir = opendir("/sys/class/input");
  if (dir == nullptr) return "";
  std::string found;
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "js", 2) != 0) continue;
    const std::string nameFile = std::string("/sys/class/input/") + e->d_name + "/device/name";
    std::FILE* f = std::fopen(nameFile.c_str(), "r");
    if (f == nullptr) continue;
    char text[128] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    // Only the length of `name` is compared, because fgets keeps the newline that ends the sysfs
    // text. The loop runs on after a match, so with several matches the last one listed wins.
    if (read && std::strncmp(text, name, std::strlen(name)) == 0) found = std::string("/dev/input/") + e->d_name;
  }
  closedir(dir);
  return found;
}

}  // namespace

TestJoystick::TestJoystick(int id) : id_(id) {
  ok_ = MakeUinputDevice() || MakeEventPipe();
  if (ok_) MapJoystick(id_, path_);
}

TestJoystick::~TestJoystick() {
  // The layer lets go of the joystick before the device or pipe behind it disappears.
  CloseJoystick(id_);
  if (uinput_ >= 0) {
    ioctl(uinput_, UI_DEV_DESTROY);
    close(uinput_);
  }
  if (pipe_ >= 0) {
    close(pipe_);
    unlink(path_.c_str());
  }
}

bool TestJoystick::MakeUinputDevice() {
  uinput_ = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (uinput_ < 0) return false;
  char name[UINPUT_MAX_NAME_SIZE];
  std::snprintf(name, sizeof name, "orvane test stick %d", id_);
  uinput_user_dev dev{};
  std::snprintf(dev.name, sizeof dev.name, "%s", name);
  dev.id.bustype = BUS_VIRTUAL;
  for (int axis : {ABS_X, ABS_Y}) {
    dev.absmin[axis] = -32767;
    dev.absmax[axis] = 32767;
  }
  // The order matters to uinput: event types, buttons and axes are declared and the name and
  // ranges written before UI_DEV_CREATE, which fixes them. The chain stops at the first failure,
  // so `made` is true only if the device exists.
  bool made = ioctl(uinput_, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(uinput_, UI_SET_EVBIT, EV_ABS) == 0 &&
              ioctl(uinput_, UI_SET_KEYBIT, BTN_TRIGGER) == 0 && ioctl(uinput_, UI_SET_KEYBIT, BTN_THUMB) == 0 &&
              ioctl(uinput_, UI_SET_ABSBIT, ABS_X) == 0 && ioctl(uinput_, UI_SET_ABSBIT, ABS_Y) == 0 &&
              write(uinput_, &dev, sizeof dev) == static_cast<ssize_t>(sizeof dev) &&
              ioctl(uinput_, UI_DEV_CREATE) == 0;
  // The joystick node appears a moment after the device.
  const std::uint32_t start = TickCount();
  // Polls every 20 ms for about two seconds. The unsigned difference stays right even if the tick
  // counter wraps between the two readings.
  while (made && path_.empty() && TickCount() - start < 2000) {
    path_ = FindJoystickNode(name);
    if (path_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A device without a joystick node is no use here, so it is taken down again. Resetting uinput_
  // to -1 matters, since Axis, Press and the destructor would otherwise still take the uinput
  // branch.
  if (!made || path_.empty()) {
    if (made) ioctl(uinput_, UI_DEV_DESTROY);
    close(uinput_);
    uinput_ = -1;
    path_.clear();
    return false;
  }
  return true;
}

bool TestJoystick::MakeEventPipe() {
  const char* base = std::getenv("ORVANE_TEST_TMP");
  char name[64];
  std::snprintf(name, sizeof name, "/joystick-%d-%d", static_cast<int>(getpid()), id_);
  path_ = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + name;
  // mkfifo fails on an existing name, so a leftover from an earlier process with the same id is
  // removed first.
  unlink(path_.c_str());
  if (mkfifo(path_.c_str(), 0600) != 0) return false;
  // Open for both directions, so the stream never ends while the test runs.
  pipe_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (pipe_ < 0) return false;
  for (int axis : {0, 1}) {
    // The kernel's joystick driver reports the starting state as events marked JS_EVENT_INIT;
    // these two imitate that, with both axes at 0. The js_event fields are time, value, type and
    // number.
    js_event e{0, 0, static_cast<std::uint8_t>(JS_EVENT_AXIS | JS_EVENT_INIT), static_cast<std::uint8_t>(axis)};
    if (write(pipe_, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) return false;
  }
  return true;
}

void TestJoystick::Axis(int number, int value) {
  if (uinput_ >= 0) {
    input_event events[2]{};
    events[0].type = EV_ABS;
    events[0].code = static_cast<std::uint16_t>(number == 0 ? ABS_X : ABS_Y);
    events[0].value = value;
    // The SYN_REPORT event ends the packet; input readers treat what comes before it as one
    // change.
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    if (write(uinput_, events, sizeof events) < 0) return;
    return;
  }
  // Values within ±32767 fit the 16-bit field; larger ones would be changed by the cast.
  js_event e{0, static_cast<std::int16_t>(value), JS_EVENT_AXIS, static_cast<std::uint8_t>(number)};
  if (write(pipe_, &e, sizeof e) < 0) return;
}

void TestJoystick::Move(int x, int y) {
  Axis(0, x);
  Axis(1, y);
  // The pause gives the events time to arrive before the test reads the stick.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void TestJoystick::Press(int button, bool down) {
  if (uinput_ >= 0) {
    input_event events[2]{};
    events[0].type = EV_KEY;
    // Here 0 is the trigger and any other number the thumb button, while the pipe branch passes
    // the number on as it is.
    events[0].code = static_cast<std::uint16_t>(button == 0 ? BTN_TRIGGER : BTN_THUMB);
    events[0].value = down ? 1 : 0;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    if (write(uinput_, events, sizeof events) < 0) return;
  } else {
    js_event e{0, static_cast<std::int16_t>(down ? 1 : 0), JS_EVENT_BUTTON, static_cast<std::uint8_t>(button)};
    if (write(pipe_, &e, sizeof e) < 0) return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
