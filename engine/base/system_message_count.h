// The size of the system message table, shared by the viewer and the build's
// data tool, which must not give a message the table cannot hold.
#pragma once

constexpr int SYSTEM_MESSAGE_COUNT = 3100;
