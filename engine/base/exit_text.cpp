/*
 * Holds the exit text and restores its default from the system messages.
 */
#include "engine/base/exit_text.h"

#include "engine/base/system_messages.h"

const char* ExitMessagePointer = "Program terminated normally";

void ResetExitText() { ExitMessagePointer = SystemMessage(MESSAGE_TERMINATED_NORMALLY); }
