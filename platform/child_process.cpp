#include "platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/tick.h"

extern char** environ;

namespace {

void SleepMs(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

}  // namespace

ProcessId StartChildProcess(const char* program, const char* const* arguments, const char* folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder != nullptr) posix_spawn_file_actions_addchdir_np(&actions, folder);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t process = 0;
  // posix_spawn takes the argument vector as it is and does not change it.
  const int failed = posix_spawn(&process, program, &actions, &attributes,
                                 const_cast<char* const*>(arguments), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) errno = failed;
  return failed == 0 ? process : 0;
}

ProcessWait WaitForChildProcess(ProcessId process, int timeLimitMs) {
  const std::uint32_t started = TickCount();
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(process, &status, WNOHANG);
    if (got == process) return ProcessWait::ENDED;
    if (got < 0 && errno != EINTR) return ProcessWait::FAILED;
    if (TickCount() - started >= static_cast<std::uint32_t>(timeLimitMs)) return ProcessWait::TIMED_OUT;
    SleepMs(10);
  }
}

bool ChildProcessHasEnded(ProcessId process) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == process;
}

void KillChildProcess(ProcessId process) {
  if (process <= 0) return;
  kill(process, SIGKILL);
  int status = 0;
  while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
  }
}

bool IsFolderPath(const char* path) {
  struct stat info {};
  return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsProgramFile(const char* path) {
  struct stat info {};
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}
