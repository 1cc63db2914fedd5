/*
 * Starts programs with posix_spawn, polls for their end and kills them. A start with a secret
 * first fills a pipe, then names descriptor 3 in a copied environment and has the child receive
 * the pipe there. A process number stays good until WaitForChildProcess or KillChildProcess
 * collects the child; after that the system may give it to another process.
 */
#include "platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/tick.h"
#include "platform/file_calls.h"

extern char** environ;

namespace {

void SleepMs(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

// The descriptor a child finds its secret on.
constexpr int kSecretDescriptor = 3;

// A pipe's read end that holds the secret and nothing more (the write end is
// closed), never on descriptor 3 itself; -1 on failure.
int SecretPipe(LinkSecret secret) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  const std::string text = LinkSecretText(secret) + "\n";
  const bool written = write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(ends[1]);
  // A dup2 of 3 onto itself may leave close-on-exec set and lose the pipe at exec. Moving the end
  // to 4 or higher makes the later dup2 a real copy, with the flag clear.
  if (written && ends[0] == kSecretDescriptor) {
    const int moved = fcntl(ends[0], F_DUPFD_CLOEXEC, kSecretDescriptor + 1);
    close(ends[0]);
    ends[0] = moved;
  }
  if (!written && ends[0] >= 0) {
    close(ends[0]);
    return -1;
  }
  return ends[0];
}

}  // namespace

ProcessId StartChildProcess(const char* program, const char* const* arguments, const char* folder,
                            LinkSecret secret) {
  int secretPipe = -1;
  if (secret != 0) {
    secretPipe = SecretPipe(secret);
    if (secretPipe < 0) return 0;
  }
  // The child's environment: ours, and where its secret lies.
  std::vector<std::string> variables;
  std::vector<char*> environment;
  char** childEnvironment = environ;
  if (secretPipe >= 0) {
    const std::string prefix = std::string(LINK_SECRET_DESCRIPTOR_VARIABLE) + "=";
    // An inherited entry of the same name is dropped, so the child finds just the new one.
    for (char** v = environ; *v != nullptr; ++v) {
      if (std::strncmp(*v, prefix.c_str(), prefix.size()) != 0) environment.push_back(*v);
    }
    variables.push_back(prefix + std::to_string(kSecretDescriptor));
    environment.push_back(variables.back().data());
    environment.push_back(nullptr);
    childEnvironment = environment.data();
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder != nullptr) posix_spawn_file_actions_addchdir_np(&actions, folder);
  if (secretPipe >= 0) {
    // The actions run in order: the pipe is copied to 3 before everything from 4 up, its original
    // included, is closed.
    posix_spawn_file_actions_adddup2(&actions, secretPipe, kSecretDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, kSecretDescriptor + 1);
  } else {
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t process = 0;
  // posix_spawn takes the argument vector as it is and does not change it.
  const int failed = posix_spawn(&process, program, &actions, &attributes,
                                 const_cast<char* const*>(arguments), childEnvironment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (secretPipe >= 0) close(secretPipe);
  // posix_spawn returns its error instead of setting errno; storing it after close keeps close
  // from overwriting it.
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
    // A limit of 0 is met on the first pass, so the call looks once and does not sleep.
    if (TickCount() - started >= static_cast<std::uint32_t>(timeLimitMs)) return ProcessWait::TIMED_OUT;
    SleepMs(10);
  }
}

bool ChildProcessHasEnded(ProcessId process) {
  // With WNOHANG, waitid also returns 0 for a child still running, and si_pid then stays 0;
  // WNOWAIT leaves an ended child to be collected.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == process;
}

void KillChildProcess(ProcessId process) {
  // kill takes 0 or a negative number as a group of processes, not one.
  if (process <= 0) return;
  kill(process, SIGKILL);
  int status = 0;
  while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
  }
}

bool IsFolderPath(const char* path) {
  struct stat info {};
  return path != nullptr && FsStatus(path, &info, true) == 0 && S_ISDIR(info.st_mode);
}

bool IsProgramFile(const char* path) {
  struct stat info {};
  // Folders can pass X_OK too, so the regular-file test is needed.
  return path != nullptr && FsStatus(path, &info, true) == 0 && S_ISREG(info.st_mode) && FsAccess(path, X_OK) == 0;
}
