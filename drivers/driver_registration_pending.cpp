// Stand-in until the driver registration lands: yis attaches with no drivers.
#include "drivers/driver_registration.h"

std::int16_t RegisterAllDrivers() { return 0; }
std::int16_t UnregisterDrivers() { return 0; }
