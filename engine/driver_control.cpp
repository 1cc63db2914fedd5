#include "engine/driver_control.h"

// No timer driver can be open yet; these become calls of its slots when the
// drivers are opened by class.
void PauseTimerDriver() {}
void ResumeTimerDriver() {}
