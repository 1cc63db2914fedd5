// Stand-in until the sound drivers are opened by class: no sound can play.
#include "engine/driver_control.h"

void StopAllSounds() {}
