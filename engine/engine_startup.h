// Engine start-up (declared here until the engine's start-up lands).
#pragma once

#include <cstdint>

// Starts the engine on the world at `worldPath`, or on the built-in default
// world for null. 0 on success; 0xFFFF on failure with ExitMessagePointer
// (engine/exit_text.h) saying why.
std::uint16_t StartEngine(const char* worldPath);
