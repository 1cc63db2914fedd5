// Dialogs from numbered templates, run modally.
//
// A template is a plain table of controls placed in dialog units; a dialog
// unit follows the dialog's font as the classic platform does: horizontally a
// quarter of the font's average character width, vertically an eighth of its
// character height. A run builds the live controls, calls the dialog
// procedure with DIALOG_INIT, then with DIALOG_COMMAND for every control that
// is pressed, until the procedure calls EndDialog.
//
// Keys: Enter presses the focused push button, or sends DIALOG_ID_OK when the
// focus is elsewhere; Escape and the window's close box send
// DIALOG_ID_CANCEL. Both commands reach the procedure even when no control
// carries the identifier, so a procedure that has no use for them ignores them.
//
// Tests answer dialogs without a person through SetDialogAutoAnswer. With no
// hook and no display, a run fails at once with DIALOG_RUN_FAILED.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Identifiers with a meaning of their own: Enter sends DIALOG_ID_OK, Escape
// DIALOG_ID_CANCEL.
constexpr int DIALOG_ID_OK = 1;
constexpr int DIALOG_ID_CANCEL = 2;

// What RunModalDialog returns when the dialog could not be shown (no display,
// a window that was destroyed from outside, an automatic answer that named no
// pressable control).
constexpr std::intptr_t DIALOG_RUN_FAILED = -1;

enum class DialogControlKind : std::uint8_t {
  StaticText,  // text, wrapped inside its rectangle
  PushButton,  // sends a command when pressed; '&' marks the access key
  Edit,        // one line of editable text
  CheckBox,    // toggles, then sends a command
  List,        // a list of lines, one of which may be selected
  Group,       // a frame with a title around other controls
  RadioButton, // one of a group: the radio buttons that follow one another in the template
  ComboBox,    // a drop-down list of lines, one of which may be selected
  ScrollBar,   // a horizontal bar over a range of whole numbers
};

struct DialogControl {
  int id;
  DialogControlKind kind;
  const char* text;
  // Rectangle in dialog units.
  std::int16_t x, y, width, height;
};

struct DialogTemplate {
  int id;               // the template's number, passed to the automatic answer
  const char* caption;  // may be null
  const char* font;     // font face; the platform substitutes a near face
  int fontPoints;
  std::int16_t width, height;  // in dialog units
  const DialogControl* controls;
  std::size_t controlCount;
};

// A dialog while it runs. Only the functions below look inside.
struct Dialog;

enum class DialogEvent : std::uint8_t {
  Init,     // once, before the dialog is shown; controlId is 0
  Command,  // a control was pressed, or Enter / Escape
  Change,   // an edit's text changed, or the user selected a list's line
            // (only after SetDialogChangeNotify)
  // Only sheet pages and child dialogs (platform/property_sheet.h) get these:
  Selection,  // a person chose another line of a list or combo box
  Scroll,     // a person moved a scroll bar; LastDialogScroll says how
  Destroy,    // the dialog goes: its controls can still be read
  LeavePage,  // a sheet page is left (another page, OK, Apply); it may refuse
  Apply,      // OK or Apply of the sheet, to every page that was shown
  Cancel,     // Cancel of the sheet, to every page that was shown
};

// The dialog procedure. It changes the dialog through the functions below and
// ends it with EndDialog.
using DialogProc = void (*)(Dialog& dialog, DialogEvent event, int controlId);

// A window a dialog runs over: the GTK top-level window, or null for none.
using NativeWindow = void*;

// Runs `dialogTemplate` modally over `owner` and returns the value the
// procedure gave EndDialog, or DIALOG_RUN_FAILED. `userData` is handed back by
// DialogUserData. Nested runs are allowed.
std::intptr_t RunModalDialog(const DialogTemplate& dialogTemplate, DialogProc procedure,
                             void* userData, NativeWindow owner);

// The window that dialogs of the viewer run over (its main window once it
// exists; null before).
void SetMainDialogOwner(NativeWindow owner);
NativeWindow MainDialogOwner();

// True when dialogs can be shown on a display (the display is opened on the
// first call).
bool DialogDisplayAvailable();

// --- Dialogs that stay open --------------------------------------------------

// Creates and shows a modeless dialog over `owner`: the procedure gets Init
// before it is shown and Command whenever a control is pressed, from the
// platform's event pump, while the program goes on. Null when it cannot be
// shown (no display). It stays until DestroyModelessDialog; EndDialog on it
// only marks it ended.
Dialog* CreateModelessDialog(const DialogTemplate& dialogTemplate, DialogProc procedure, void* userData,
                             NativeWindow owner);
// Closes the window and frees the dialog. Safe from inside the dialog's own
// procedure: nothing of the dialog is touched after the procedure returns.
void DestroyModelessDialog(Dialog* dialog);
// Brings a modeless dialog to the front with the keyboard focus.
void RaiseModelessDialog(Dialog& dialog);
// The X11 window of a dialog on screen (0 while it has none).
std::uintptr_t DialogWindowHandle(const Dialog& dialog);

// Lets modeless dialogs take their clicks and redraw for `waitMs`
// milliseconds, for code that waits on something else while one is shown.
void PumpDialogEvents(std::uint32_t waitMs);

// Presses a control as a person would (a check box toggles first), or sends
// DIALOG_ID_OK / DIALOG_ID_CANCEL as Enter and Escape do.
void PressDialogItem(Dialog& dialog, int id);

// --- Inside a run -----------------------------------------------------------

void* DialogUserData(const Dialog& dialog);
int DialogTemplateId(const Dialog& dialog);
void EndDialog(Dialog& dialog, std::intptr_t result);

// From now on, every change of an edit's text (typed, or set through
// SetDialogItemText, as the classic platform notifies both) reaches the
// procedure as DialogEvent::Change with the edit's identifier.
void SetDialogChangeNotify(Dialog& dialog, bool notify);

// Shows a control's text in the platform's fixed-pitch font.
void SetDialogItemFixedFont(Dialog& dialog, int id);

void SetDialogCaption(Dialog& dialog, const char* text);
const char* DialogCaption(const Dialog& dialog);

// Control access by identifier; an identifier that no control carries is
// ignored (setters) or gives the empty text / false / -1 (getters). When two
// controls carry the same identifier the first in template order is meant.
void SetDialogItemText(Dialog& dialog, int id, const char* text);
const char* DialogItemText(const Dialog& dialog, int id);
void ShowDialogItem(Dialog& dialog, int id, bool shown);
bool IsDialogItemShown(const Dialog& dialog, int id);
void EnableDialogItem(Dialog& dialog, int id, bool enabled);
bool IsDialogItemEnabled(const Dialog& dialog, int id);
// Gives a control the keyboard focus. A list takes it on its selected line,
// so that the arrow keys go on from there.
void SetDialogItemFocus(Dialog& dialog, int id);
// The identifier of the control that has the keyboard focus, 0 for none: on
// the display the one focused last, by the person or the program (a control
// of another dialog, or the sheet's own buttons, count as none); without a
// window, the one SetDialogItemFocus named last.
int DialogItemFocus(const Dialog& dialog);
// Gives a control a new identifier, as a procedure does to a button whose
// meaning it sets at run time. Returns false when no control has `id`.
bool SetDialogItemId(Dialog& dialog, int id, int newId);
void SetDialogItemChecked(Dialog& dialog, int id, bool checked);
bool IsDialogItemChecked(const Dialog& dialog, int id);
// Lists and combo boxes alike.
void AddDialogListLine(Dialog& dialog, int id, const char* text);
void ClearDialogList(Dialog& dialog, int id);
int DialogListCount(const Dialog& dialog, int id);
void SetDialogListSelection(Dialog& dialog, int id, int index);  // -1: none
int DialogListSelection(const Dialog& dialog, int id);           // -1: none

// Chooses a line as a person would: the selection changes and the procedure
// hears of it (a sheet page or child dialog as Selection).
void ChooseDialogListLine(Dialog& dialog, int id, int index);

// Scroll bars. The codes are those of a horizontal bar's requests.
enum class ScrollCode : std::uint8_t {
  LineLeft,
  LineRight,
  PageLeft,
  PageRight,
  ThumbPosition,
  ThumbTrack,
  LeftEnd,
  RightEnd,
  EndScroll,
};
struct DialogScroll {
  int id = 0;
  ScrollCode code = ScrollCode::EndScroll;
  int position = 0;  // the thumb's position for ThumbPosition and ThumbTrack
};
void SetDialogScrollRange(Dialog& dialog, int id, int minimum, int maximum);
// Kept within the range.
void SetDialogScrollPosition(Dialog& dialog, int id, int position);
int DialogScrollPosition(const Dialog& dialog, int id);
// The request that the Scroll event being handled stands for.
DialogScroll LastDialogScroll(const Dialog& dialog);
// Moves a bar as a person would: the procedure gets Scroll.
void ScrollDialogItem(Dialog& dialog, int id, ScrollCode code, int position);

// The live controls in template order, for automatic answers that look at
// what the dialog shows.
struct DialogItemView {
  int id;          // current identifier
  int templateId;  // identifier in the template
  DialogControlKind kind;
  const char* text;
  bool shown;
  bool enabled;
};
std::size_t DialogItemCount(const Dialog& dialog);
DialogItemView DialogItemAt(const Dialog& dialog, std::size_t index);

// --- Answering without a person ----------------------------------------------

// Called once the procedure has initialised the dialog and again after every
// command that did not end it. It may fill in edits, check boxes and list
// selections as a person would, then returns the identifier to press: a
// shown, enabled control, or DIALOG_ID_OK / DIALOG_ID_CANCEL (as Enter and
// Escape).
// Returning 0 declines, and the dialog runs on the display as usual. An
// identifier that nothing answers to, or 100 presses without an end, ends the
// run with DIALOG_RUN_FAILED.
using DialogAutoAnswer = int (*)(int templateId, Dialog& dialog);

// Installs the hook (null removes it) and returns the previous one.
DialogAutoAnswer SetDialogAutoAnswer(DialogAutoAnswer answer);

// --- Dialog units ------------------------------------------------------------

// The base units of a font: its average character width and its character
// height in pixels. False when no display is available.
struct DialogBaseUnits {
  int averageWidth;
  int height;
};
bool MeasureDialogFont(const char* font, int points, DialogBaseUnits* out);

// How wide `text` is in the dialog's font, and how wide control `id` is, in
// pixels as the dialog shows them (0 for a control it does not have). Without
// a display a character counts as the font's usual 6 pixels.
int DialogTextWidth(const Dialog& dialog, const char* text);
int DialogItemWidth(const Dialog& dialog, int id);

// Dialog units to pixels for the given base units (rounded to nearest).
inline int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base) {
  return (units * base.averageWidth + 2) / 4;
}
inline int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base) {
  return (units * base.height + 4) / 8;
}
