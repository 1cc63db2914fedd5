// What the program joins to the alert box, apart from the box itself so that
// a test program may stand in for ShowAlert.
#include "engine/base/alert_box.h"

namespace {
void NoHeldKeys() {}
}  // namespace

void (*AlertReleaseHeldKeys)() = NoHeldKeys;
