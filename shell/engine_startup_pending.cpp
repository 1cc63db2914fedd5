// Stand-in until the engine's start-up lands: the engine never starts.
#include "engine/engine_startup.h"

#include "engine/exit_text.h"

std::uint16_t StartEngine(const char*) {
  ExitMessagePointer = "The engine start-up is not part of this build";
  return 0xFFFF;
}
