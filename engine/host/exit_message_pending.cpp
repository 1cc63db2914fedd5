// Stand-in until the engine start-up lands.
#include "engine/exit_message.h"

const char* ExitMessagePointer = "Program terminated normally";
