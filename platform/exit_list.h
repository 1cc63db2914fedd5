// The run-time exit list: functions run in reverse order of registration
// when the program ends (normally, through exit(), or when RunExitList is
// called). Every state change that must be undone at exit is registered here
// right after it is made, so the list is the whole shutdown.
#pragma once

#include <cstddef>

using ExitFunction = void (*)();

// Adds a function; returns 0, or -1 when the list is full (256 entries).
int AddExitFunction(ExitFunction function);

// Runs the registered functions, last first, and empties the list. A function
// that registers another while the list runs has it run next.
void RunExitList();

// The number of functions registered and not yet run.
std::size_t ExitListCount();
