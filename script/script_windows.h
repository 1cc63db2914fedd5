// The script windows: "QTX Program Output", which shows the last ten lines
// that `print` and `printstr` wrote, and "QTX Errors", which shows the error
// text of the ScriptWindowRecord. Both are modeless dialogs over the view,
// made on demand and closed by their OK button or by an engine command.
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>

struct Dialog;

// The windows while they exist, else null.
extern Dialog* ScriptOutputWindow;
extern Dialog* ScriptErrorWindow;

// Dialog templates and control identifiers.
constexpr int SCRIPT_OUTPUT_TEMPLATE = 173;
constexpr int SCRIPT_ERROR_TEMPLATE = 174;
constexpr int SCRIPT_OUTPUT_FIRST_LINE = 1162;  // ten lines, 1162 to 1171
constexpr int SCRIPT_ERROR_TEXT = 1163;

// Makes the output window when it does not exist and sets each non-empty
// line of the print ring, oldest first; a line that is empty keeps what its
// control showed. A window that cannot be made is not shown.
void ShowScriptOutputWindow();
// Makes the error window when it does not exist and shows the record's error
// text (empty for none).
void ShowScriptErrorWindow();
// Destroy the window when it exists and clear its shown byte.
void CloseScriptOutputWindow();
void CloseScriptErrorWindow();

// The frame's step: the output window when output is pending, the error
// window when an error is pending, then both pending bytes cleared.
void ShowPendingScriptWindows();

// A run of an object's script that ended with an error: the record gets the
// error text, the object and its pending byte, so the frame shows the error
// window. `position` is the failing instruction's offset in the script.
void ReportScriptFailure(std::uint16_t object, std::uint16_t slot, std::int16_t status, std::int32_t position);
// The text a SCRIPT_ status stands for ("" for none).
const char* ScriptStatusText(std::int16_t status);

// The engine's commands: 344 closes the error window (and sets or clears
// VIEW_FLAG_ERROR_MARKED by the flag byte before the error text), 345 the output
// window, 346 stops the failed object's scripts and then acts as 344; 295
// clears the record's second word.
void CommandCloseScriptErrorWindow();
void CommandCloseScriptOutputWindow();
void CommandStopFailedObject();
void CommandClearScriptWindowWord();
