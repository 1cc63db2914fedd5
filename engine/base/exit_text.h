// The exit text: why the program ends.
#pragma once

// Points at the text written out when the program ends and shown when
// start-up fails. Starts at "Program terminated normally" (system message
// 123); failing steps and part errors during start-up point it at their own
// text.
extern const char* ExitMessagePointer;

// Points ExitMessagePointer back at system message 123.
void ResetExitText();
