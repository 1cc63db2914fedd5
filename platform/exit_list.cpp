/*
 * A fixed array used as a stack, emptied by a direct call or by the atexit handler that the first
 * registration hooks in.
 */
#include "platform/exit_list.h"

#include <cstdlib>

namespace {

constexpr std::size_t kMaxEntries = 256;
ExitFunction g_entries[kMaxEntries];
std::size_t g_count = 0;
bool g_hooked = false;

void RunAtExit() { RunExitList(); }

}  // namespace

int AddExitFunction(ExitFunction function) {
  if (function == nullptr || g_count == kMaxEntries) return -1;
  if (!g_hooked) {
    g_hooked = true;
    std::atexit(RunAtExit);
  }
  g_entries[g_count++] = function;
  return 0;
}

void RunExitList() {
  while (g_count > 0) {
    // Popped before the call, so a nested run cannot repeat it.
    ExitFunction f = g_entries[--g_count];
    f();
  }
}

std::size_t ExitListCount() { return g_count; }
