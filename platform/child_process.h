// Child processes: a program of ours started directly with its arguments,
// waited for and ended (what CreateProcess, the wait functions and
// TerminateProcess give the plug-in).
#pragma once

#include "platform/window_message.h"

// A started process; 0 is none.
using ProcessId = int;

// Starts `program` (a Linux path) with `arguments` (argv: the program first,
// ended by a null) in the folder `folder`. No shell reads any of it; the
// caller's own files beyond the standard three stay the caller's, and the
// child starts with no signal blocked. A `secret` other than 0 is handed to
// the child on an inherited pipe that LINK_SECRET_DESCRIPTOR_VARIABLE names
// (platform/window_message.h). The new process, or 0 with errno telling why.
ProcessId StartChildProcess(const char* program, const char* const* arguments, const char* folder,
                            LinkSecret secret = 0);

enum class ProcessWait { ENDED, TIMED_OUT, FAILED };

// Waits up to `timeLimitMs` (0: only looks) for the process to end, and
// collects it when it has. FAILED when it is no child of ours to wait on.
ProcessWait WaitForChildProcess(ProcessId process, int timeLimitMs);

// Whether the process has ended (or is none of ours), leaving it to be
// collected by a later wait.
bool ChildProcessHasEnded(ProcessId process);

// Ends the process at once and collects it.
void KillChildProcess(ProcessId process);

// Whether `path` is a folder; whether it is a program file we may run.
bool IsFolderPath(const char* path);
bool IsProgramFile(const char* path);
