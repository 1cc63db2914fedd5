// Stand-in until the client layer's service stubs are built: with no viewer
// attached there is no class table to register with.
#include "drivers/registry/client_services.h"

std::int16_t SvcRegisterDriverTable(DriverTable*, std::uint16_t) { return -1; }
