// The script machine's side of a world edit: while a script runs out of the
// world part, a built-in may make the part grow or move under it.
#pragma once

#include "world/insert_world_bytes.h"

// The program counter, the running instruction's address, the locals and
// ResumeBlock pointers, every value-stack entry that holds a reference and
// every return-stack word a call pushed follow `move` when they pointed into
// the part.
void FollowScriptMachinePointers(const WorldPointerMove& move);
