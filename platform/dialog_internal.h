// What the dialog model shares with its window backend. Not for callers.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog.h"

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
};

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
void BackendDestroyWindow(Dialog& dialog);
std::uintptr_t BackendWindowHandle(const Dialog& dialog);
void BackendEndDialog(Dialog& dialog);
void BackendRaise(Dialog& dialog);
void BackendSyncCaption(Dialog& dialog);
void BackendSyncItem(Dialog& dialog, DialogItem& item);
bool BackendMeasureFont(const char* font, int points, DialogBaseUnits* out);
