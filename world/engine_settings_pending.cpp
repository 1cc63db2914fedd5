// Stand-in for the engine's view mode until the engine settings land.
#include <cstdint>

std::uint8_t ViewModeByte = 0;
