// Registration of yis's drivers with the viewer.
#pragma once

#include <cstdint>

// Registers every driver table of the library by class. 0, or nonzero to
// refuse the load (having taken back what was registered).
std::int16_t RegisterAllDrivers();

// Takes the library's drivers back before it is unloaded. Returns 0.
std::int16_t UnregisterDrivers();
