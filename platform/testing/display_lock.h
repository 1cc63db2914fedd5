// Tests that type into real windows on the shared test X server take this
// lock first: key presses sent while another test's window has the focus go
// to the wrong window.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class DisplayTestLock {
 public:
  DisplayTestLock() {
    const char* display = std::getenv("DISPLAY");
    std::string path = std::string("/tmp/orvane-display-test") + (display ? display : "") + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
