// Blocking file operations: the timer driver is paused around each one (its
// timer work must never run in the middle of one), and sounds that may read a
// bank about to move or be replaced are stopped first. The program joins these
// to driver control; on their own they do nothing.
#pragma once

struct FileOperationCalls {
  void (*pauseTimer)();
  void (*resumeTimer)();
  void (*stopAllSounds)();
  // Tells the user which file is being loaded (the path as it was given).
  void (*showLoadingFile)(const char* path);
};
extern FileOperationCalls FileOperations;

// Keeps the timer driver paused for as long as a file operation has a file
// open.
struct TimerPause {
  TimerPause() { FileOperations.pauseTimer(); }
  ~TimerPause() { FileOperations.resumeTimer(); }
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;
};
