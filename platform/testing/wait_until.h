// How a test waits for what it needs (a window, a file, a value, a frame):
// it asks again and again until the answer comes or a deadline far beyond
// the usual passes. The deadline is clock time, not a count of tries, so a
// busy machine on which each try takes longer still gets the whole time,
// and a quiet one goes on the moment the answer is there.
#pragma once

#include <chrono>
#include <thread>

namespace testwait {

// Long enough for a machine kept busy by twice as many programs as it has
// processors to start a viewer under the sanitizers and draw its frames;
// only a test that fails waits this long.
constexpr std::chrono::milliseconds kGenerous{60000};

// Whether `done()` held before `deadline` passed; it is asked once more at
// the deadline, so a slow last try still counts.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds deadline = kGenerous,
               std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(step);
  }
}

}  // namespace testwait
