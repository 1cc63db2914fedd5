// What the dialog model shares with its window backend. Not for callers.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/property_sheet.h"

struct PropertySheetRun;

struct DialogItem {
  int id;
  int templateId;
  DialogControlKind kind;
  std::string text;
  bool shown = true;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> lines;
  int selection = -1;
  bool fixedPitch = false;
  int rangeMin = 0, rangeMax = 100, position = 0;  // scroll bars
  void* widget = nullptr;  // the backend's widget while the dialog is on screen
};

struct Dialog {
  const DialogTemplate* source;
  DialogProc procedure;
  void* userData;
  std::string caption;
  std::vector<DialogItem> items;  // sized once: items never move during a run
  bool ended = false;
  bool notifyChanges = false;
  std::intptr_t result = DIALOG_RUN_FAILED;
  void* window = nullptr;  // the backend's window
  void* loop = nullptr;    // the backend's modal loop
  bool modeless = false;

  // Sheet pages and child dialogs (platform/property_sheet.h).
  bool extended = false;                 // gets the events only they get
  Dialog* parent = nullptr;              // a child's page or parent child
  std::vector<Dialog*> children;
  PropertySheetRun* sheet = nullptr;     // the sheet a page belongs to
  int pageIndex = -1;
  void* container = nullptr;             // the backend's widget holding the controls
  DialogBaseUnits base{6, 13};           // of the template's font
  DialogScroll lastScroll;
  bool refuseLeave = false;
  bool modified = false;
  int focusItem = -1;  // the index of the control SetDialogItemFocus named last
};

struct PropertySheetRun {
  std::string caption;
  std::vector<PropertySheetPage> pages;
  std::vector<Dialog*> dialogs;  // null until shown
  int active = -1;
  bool ended = false;
  std::intptr_t result = DIALOG_RUN_FAILED;
  void* window = nullptr;        // the backend's window
  void* notebook = nullptr;
  void* applyButton = nullptr;
  void* loop = nullptr;
  bool hidden = false;
};

// The automatic answer (null: none), and a press of what it named: false when
// nothing answers to the identifier.
DialogAutoAnswer CurrentDialogAutoAnswer();
bool PressDialogAnswer(Dialog& dialog, int id);
// Fills a dialog's model from its template.
void BuildDialog(Dialog& dialog, const DialogTemplate& dialogTemplate, DialogProc procedure, void* userData);
// Dispatches one of the newer events to a dialog that gets them.
void DispatchExtendedEvent(Dialog& dialog, DialogEvent event, int id);
void DispatchDialogScroll(Dialog& dialog, const DialogScroll& scroll);
// The sheet's buttons and tabs, as a person presses them.
void SheetPressOk(PropertySheetRun& run);
void SheetPressCancel(PropertySheetRun& run);
void SheetPressApply(PropertySheetRun& run);
void SheetChoosePage(PropertySheetRun& run, int index);
// Builds and shows the sheet's start page once its window exists.
void BuildFirstSheetPage(PropertySheetRun& run);

// Delivers a command to the procedure unless the dialog has ended.
void DispatchDialogCommand(Dialog& dialog, int id);
// Tells the procedure that an edit's text changed, when it asked to know.
void DispatchDialogChange(Dialog& dialog, int id);

// The backend: opening the display, running a dialog on it, and mirroring
// model changes into the widgets. Each returns or does nothing sensible when
// the dialog has no window.
bool BackendOpenDisplay();
bool BackendRunDialog(Dialog& dialog, NativeWindow owner);
// Shows a modeless dialog; false when it cannot be shown.
bool BackendShowModeless(Dialog& dialog, NativeWindow owner);
void BackendPumpEvents();
void BackendDestroyWindow(Dialog& dialog);
std::uintptr_t BackendWindowHandle(const Dialog& dialog);
void BackendEndDialog(Dialog& dialog);
void BackendRaise(Dialog& dialog);
void BackendSyncCaption(Dialog& dialog);
void BackendSyncItem(Dialog& dialog, DialogItem& item);
// Gives the control's widget the keyboard focus.
void BackendFocusItem(Dialog& dialog, DialogItem& item);
// False when the dialog has no window on the display; else true, with the
// identifier of its control that has the window's focus (0 for none).
bool BackendFocusedItem(const Dialog& dialog, int* id);
bool BackendMeasureFont(const char* font, int points, DialogBaseUnits* out);
// The width of `text` in pixels in that font; -1 without a display.
int BackendMeasureText(const char* font, int points, const char* text);
// Sheets: the window with its tabs and buttons, run until the sheet ends;
// a page's or child's controls made inside its container; a child placed,
// and taken down; the Apply button's state; the shown tab; hiding.
bool BackendRunSheet(PropertySheetRun& run, NativeWindow owner);
void BackendBuildPage(PropertySheetRun& run, Dialog& page);
void BackendBuildChild(Dialog& child);
void BackendPlaceChild(Dialog& child, const DialogPixelRect& rect);
void BackendDestroyChild(Dialog& child);
void BackendSyncSheet(PropertySheetRun& run);
void BackendEndSheet(PropertySheetRun& run);
