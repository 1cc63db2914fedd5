// The text that explains the end of the program.
#pragma once

// Start-up failures and fatal errors point it at their message; shutdown
// writes it out.
extern const char* ExitMessagePointer;
