// Stand-ins for the part banks' shared flags until the part banks land.
#include "world/bank_fields.h"

std::uint8_t OutOfMemoryFlag = 0;
std::uint16_t PartModifiedFlags = 0;
