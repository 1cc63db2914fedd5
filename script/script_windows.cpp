/*
 * Shows the script output and error dialogs according to the flags and texts in ScriptWindowRecord
 * and PrintRing. A pending byte asks for a window; the frame step makes the dialog when it is
 * absent, sets its texts and clears the byte. A window closes through its OK button or through a
 * command, and both paths null the global pointer and clear the shown byte. A failed run is
 * formatted into a static buffer whose address goes into the record, and the command that closes
 * the error window reads the flag byte in front of that text.
 */
#include "script/script_windows.h"

#include <cstdio>
#include <cstring>

#include "engine/base/viewer_mode.h"
#include "engine/engine_settings.h"
#include "include/little_endian.h"
#include "object_records.h"
#include "platform/address_space.h"
#include "platform/dialog.h"
#include "platform/low_arena.h"
#include "script/script_machine.h"
#include "script/script_window_record.h"
#include "world/object_index.h"

Dialog* ScriptOutputWindow = nullptr;
Dialog* ScriptErrorWindow = nullptr;

namespace {

constexpr int kLines = PRINT_RING_LINES;
constexpr int kOk = 1;

// Dialog units; the dialog font is substituted by a near face.
constexpr DialogControl kOutputControls[] = {
    {kOk, DialogControlKind::PushButton, "OK", 156, 9, 60, 14},
    {SCRIPT_OUTPUT_FIRST_LINE + 0, DialogControlKind::StaticText, " ", 11, 25, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 1, DialogControlKind::StaticText, " ", 11, 37, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 2, DialogControlKind::StaticText, " ", 11, 49, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 3, DialogControlKind::StaticText, " ", 11, 61, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 4, DialogControlKind::StaticText, " ", 11, 73, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 5, DialogControlKind::StaticText, " ", 11, 85, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 6, DialogControlKind::StaticText, " ", 11, 97, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 7, DialogControlKind::StaticText, " ", 11, 109, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 8, DialogControlKind::StaticText, " ", 11, 121, 132, 9},
    {SCRIPT_OUTPUT_FIRST_LINE + 9, DialogControlKind::StaticText, " ", 11, 133, 132, 9},
    {65535, DialogControlKind::Group, "", 4, 5, 146, 145},
};
constexpr DialogTemplate kOutputTemplate{SCRIPT_OUTPUT_TEMPLATE, "QTX Program Output", "MS Sans Serif", 8,
                                         217, 153, kOutputControls,
                                         sizeof kOutputControls / sizeof kOutputControls[0]};

constexpr DialogControl kErrorControls[] = {
    {kOk, DialogControlKind::PushButton, "OK", 156, 9, 60, 14},
    {SCRIPT_ERROR_TEXT, DialogControlKind::StaticText, " ", 10, 11, 132, 32},
};
constexpr DialogTemplate kErrorTemplate{SCRIPT_ERROR_TEMPLATE, "QTX Errors", "MS Sans Serif", 8, 217, 51,
                                        kErrorControls, sizeof kErrorControls / sizeof kErrorControls[0]};

void ScriptOutputDialogProc(Dialog& dialog, DialogEvent event, int id) {
  if (event == DialogEvent::Init) {
    // In a fixed-pitch font the space padding of the printed lines keeps its columns.
    for (int i = 0; i < kLines; ++i) SetDialogItemFixedFont(dialog, SCRIPT_OUTPUT_FIRST_LINE + i);
    return;
  }
  if (event == DialogEvent::Command && id == kOk) {
    // The pointer goes null before the dialog is destroyed, so nothing that runs during the
    // destruction finds the dying window through it.
    ScriptOutputWindow = nullptr;
    // The flag is the low byte alone; the other three bytes of the word stay as they are.
    ScriptWindowRecord.outputShown &= ~0xFFu;
    DestroyModelessDialog(&dialog);
  }
}

void ScriptErrorDialogProc(Dialog& dialog, DialogEvent event, int id) {
  if (event == DialogEvent::Command && id == kOk) {
    ScriptErrorWindow = nullptr;
    ScriptWindowRecord.errorShown &= ~0xFFu;
    DestroyModelessDialog(&dialog);
  }
}

// The program-data half admits g_failure, where ReportScriptFailure puts its text; the arena half
// admits texts in the low arena.
bool Readable(const void* p) { return LowArenaContains(p, 1) || IsProgramDataAddress(p, 1); }

// The record's error text, or null. The record is the viewer's, but libraries
// fill the pointer: only text inside memory the viewer knows is read.
const char* ErrorText() {
  const std::uint32_t address = ScriptWindowRecord.errorText;
  if (address == 0) return nullptr;
  const char* text = static_cast<const char*>(PointerFrom32(address));
  return Readable(text) ? text : nullptr;
}

// A script that prints in every frame sets the same texts again and again:
// only a change reaches the window.
void SetTextOnce(Dialog& dialog, int id, const char* text) {
  if (std::strcmp(DialogItemText(dialog, id), text) != 0) SetDialogItemText(dialog, id, text);
}

// The text the viewer itself puts into the record for a failed run, with the
// flag byte before it.
char g_failure[160];

}  // namespace

void ShowScriptOutputWindow() {
  if (ScriptOutputWindow == nullptr) {
    ScriptOutputWindow = CreateModelessDialog(kOutputTemplate, ScriptOutputDialogProc, nullptr, MainDialogOwner());
    if (ScriptOutputWindow == nullptr) return;
  }
  for (int i = 0; i < kLines; ++i) {
    const char* line = PrintRing.shown[i];
    if (line != nullptr && line[0] != '\0') SetTextOnce(*ScriptOutputWindow, SCRIPT_OUTPUT_FIRST_LINE + i, line);
  }
}

void ShowScriptErrorWindow() {
  if (ScriptErrorWindow == nullptr) {
    ScriptErrorWindow = CreateModelessDialog(kErrorTemplate, ScriptErrorDialogProc, nullptr, MainDialogOwner());
  }
  if (ScriptErrorWindow == nullptr) return;
  const char* text = ErrorText();
  // A missing text is written as an empty string, so the text of an earlier failure does not stay
  // in an open window.
  SetTextOnce(*ScriptErrorWindow, SCRIPT_ERROR_TEXT, text != nullptr ? text : "");
}

// Returns early without a window and then leaves the shown byte alone, which is why the command
// for it clears that byte once more. The pointer is copied first because the global must be null
// before the dialog is destroyed.
void CloseScriptOutputWindow() {
  if (ScriptOutputWindow == nullptr) return;
  Dialog* window = ScriptOutputWindow;
  ScriptOutputWindow = nullptr;
  DestroyModelessDialog(window);
  ScriptWindowRecord.outputShown &= ~0xFFu;
}

void CloseScriptErrorWindow() {
  if (ScriptErrorWindow == nullptr) return;
  Dialog* window = ScriptErrorWindow;
  ScriptErrorWindow = nullptr;
  DestroyModelessDialog(window);
  ScriptWindowRecord.errorShown &= ~0xFFu;
}

void ShowPendingScriptWindows() {
  // A window that could not be made is not retried until something new is
  // pending.
  if ((ScriptWindowRecord.outputPending & 0xFF) != 0) ShowScriptOutputWindow();
  if ((ScriptWindowRecord.errorPending & 0xFF) != 0) ShowScriptErrorWindow();
  ScriptWindowRecord.outputPending &= ~0xFFu;
  ScriptWindowRecord.errorPending &= ~0xFFu;
}

const char* ScriptStatusText(std::int16_t status) {
  switch (status) {
    case SCRIPT_ABORTED: return "stopped by both Shift keys";
    case SCRIPT_STACK_OVERFLOW: return "value stack full";
    case SCRIPT_READ_ONLY: return "store through a read-only reference";
    case SCRIPT_MATHS_ERROR: return "division by zero or maths error";
    case SCRIPT_NEGATIVE_ROOT: return "square root of a negative number";
    case SCRIPT_BAD_PROCEDURE: return "no such procedure or script";
    case SCRIPT_TYPE_MISMATCH: return "operand of the wrong type";
    case SCRIPT_BAD_VARIABLE: return "no such variable";
    case SCRIPT_BAD_COUNTER: return "counter number out of range";
    case SCRIPT_BAD_FLAG: return "flag number out of range";
    case SCRIPT_NOT_ADDRESS: return "not an address, or an index out of range";
    case SCRIPT_INVALID_OPERATION: return "invalid operation";
    case SCRIPT_CALL_OVERFLOW: return "calls or loops nested too deep";
    case SCRIPT_NO_FRAME: return "no loop or procedure to return to";
    case SCRIPT_NO_RESUME: return "waiting without a resume block";
    case SCRIPT_STACK_UNDERFLOW: return "value stack empty";
    case SCRIPT_BAD_CAST: return "cast of the wrong type";
    // ReportScriptFailure puts the word "error" in place of this empty text and still prints the
    // number.
    default: return "";
  }
}

// For a stack underflow in the timer script of object 12 at offset 40 the text reads "Object 12,
// timer script: value stack empty (n) at byte 40", n being the status number. There is one buffer,
// so a second failure before the next frame replaces the first.
void ReportScriptFailure(std::uint16_t object, std::uint16_t slot, std::int16_t status, std::int32_t position) {
  const char* which = slot == SCRIPT_ATTRIBUTE_TRIGGERED ? "triggered"
                      : slot == SCRIPT_ATTRIBUTE_TIMER   ? "timer"
                                                         : "main";
  const char* meaning = ScriptStatusText(status);
  g_failure[0] = 0;  // the flag byte the close command reads
  // The text starts at byte 1, behind the flag byte, so the room is one less than the buffer; a
  // longer text is cut and still terminated.
  std::snprintf(g_failure + 1, sizeof g_failure - 1, "Object %u, %s script: %s (%d) at byte %ld",
                static_cast<unsigned>(object), which, meaning[0] != '\0' ? meaning : "error", status,
                static_cast<long>(position));
  std::uint32_t address = 0;
  // The record holds 32-bit addresses only. When the buffer has none, the record stays untouched
  // and no error window is asked for.
  if (!TryAddress32(g_failure + 1, &address)) return;
  ScriptWindowRecord.errorText = address;
  ScriptWindowRecord.failedObject = object;
  ScriptWindowRecord.errorPending = 1;
}

void CommandCloseScriptErrorWindow() {
  CloseScriptErrorWindow();
  // Without a readable text there is no flag byte either, and VIEW_FLAG_ERROR_MARKED keeps its
  // value.
  if (const char* text = ErrorText()) {
    // The byte before the text is tested on its own, since a text may begin at the very first byte
    // of readable memory.
    if (Readable(text - 1) && text[-1] != 0) {
      ViewFlags |= VIEW_FLAG_ERROR_MARKED;
    } else {
      ViewFlags &= ~VIEW_FLAG_ERROR_MARKED;
    }
  }
  // Covers the case in which no window existed and the close call returned before clearing the
  // byte.
  ScriptWindowRecord.errorShown &= ~0xFFu;
}

void CommandCloseScriptOutputWindow() {
  CloseScriptOutputWindow();
  ScriptWindowRecord.outputShown &= ~0xFFu;
}

void CommandStopFailedObject() {
  const std::uint16_t object = ScriptWindowRecord.failedObject;
  // A number without a record is passed over and the window still closes. The flag is OR-ed in, so
  // the object's other flags survive.
  if (object != 0xFFFF) {
    if (std::uint8_t* record = ObjectRecordOf(object)) {
      WriteU32LE(record + OBJECT_FLAGS, ReadU32LE(record + OBJECT_FLAGS) | OBJECT_FLAG_SCRIPTS_OFF);
    }
  }
  CommandCloseScriptErrorWindow();
  // Forgetting the object keeps a repeated command from switching off the same object's scripts
  // again.
  ScriptWindowRecord.failedObject = 0xFFFF;
}

void CommandClearScriptWindowWord() { ScriptWindowRecord.engineWord = 0; }
