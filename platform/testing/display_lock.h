// Tests that type into real windows on the shared test X server take this
// lock first: key presses sent while another test's window has the focus go
// to the wrong window.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The lock file, one per display (also taken with `flock FILE command` by
// helpers that type from a shell).
inline std::string DisplayTestLockPath() {
  const char* display = std::getenv("DISPLAY");
  return std::string("/tmp/orvane-display-test") + (display ? display : "") + ".lock";
}

class DisplayTestLock {
 public:
  DisplayTestLock() {
    fd_ = open(DisplayTestLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DisplayTestLock() {
    if (fd_ >= 0) {
      flock(fd_, LOCK_UN);
      close(fd_);
    }
  }
  DisplayTestLock(const DisplayTestLock&) = delete;
  DisplayTestLock& operator=(const DisplayTestLock&) = delete;

 private:
  int fd_ = -1;
};
