// A joystick for tests, mapped to JOY1 or JOY2 (see platform/joystick.h): a
// real device made through uinput where the machine allows it, else a stream
// of joystick events through a named pipe, which the joystick layer reads
// just as it reads the device.
#pragma once

#include <cstdint>
#include <string>

class TestJoystick {
 public:
  // Maps joystick `id` (0 or 1) to the new device; the stick stands centred.
  explicit TestJoystick(int id);
  ~TestJoystick();
  TestJoystick(const TestJoystick&) = delete;
  TestJoystick& operator=(const TestJoystick&) = delete;

  bool ok() const { return ok_; }
  bool throughUinput() const { return uinput_ >= 0; }

  // Positions from -32767 to 32767 on the stick's x and y axes.
  void Move(int x, int y);
  void Press(int button, bool down);  // button 0 or 1

 private:
  bool MakeUinputDevice();
  bool MakeEventPipe();
  void Axis(int number, int value);

  int id_;
  bool ok_ = false;
  int uinput_ = -1;
  int pipe_ = -1;
  std::string path_;
};
