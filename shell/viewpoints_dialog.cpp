/*
 * Shows the available viewpoints in a modeless list and switches the view to the one picked.
 * FillViewpointList writes the row table and the list lines in the same order, so a selected row
 * indexes the table directly. The open state is held in g_dialog and in a flag on TheView, which
 * Procedure and Close change together.
 */
#include "shell/viewpoints_dialog.h"

#include <cstdio>
#include <iterator>

#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/view_commands.h"

int ViewpointOfRow[101] = {-1};

namespace {

constexpr int kListId = 101;
constexpr int kCloseId = 1;

constexpr DialogControl kControls[] = {
    {kListId, DialogControlKind::List, "", 7, 7, 100, 92},
    {kCloseId, DialogControlKind::PushButton, "&Close", 32, 104, 50, 14},
};
constexpr DialogTemplate kTemplate{175, "Active Viewpoints", "Sans", 8, 114, 125, kControls, std::size(kControls)};

Dialog* g_dialog = nullptr;

void SetOpen(int open) {
  if (TheView != nullptr) TheView->viewpointsDialogOpen = open;
}

void Close() {
  // Both open marks are cleared before the window goes, so code run during its destruction finds
  // no open dialog.
  Dialog* dialog = g_dialog;
  g_dialog = nullptr;
  SetOpen(0);
  if (dialog != nullptr) DestroyModelessDialog(dialog);
}

void Procedure(Dialog& dialog, DialogEvent event, int id) {
  switch (event) {
    case DialogEvent::Init:
      // Must precede the fill, which leaves the list untouched while g_dialog is null.
      g_dialog = &dialog;
      SetOpen(1);
      SetDialogChangeNotify(dialog, true);
      FillViewpointList();
      break;
    case DialogEvent::Change:
      if (id == kListId) {
        const int row = DialogListSelection(dialog, kListId);
        if (row >= 0 && row < 100 && ViewpointOfRow[row] >= 0) SelectViewpointAndStep(ViewpointOfRow[row]);
      }
      break;
    case DialogEvent::Command:
      if (id == kCloseId || id == DIALOG_ID_CANCEL) Close();
      break;
    default:
      break;
  }
}

}  // namespace

Dialog* ViewpointsDialog() { return g_dialog; }

void FillViewpointList() {
  RefreshViewpointAvailability();
  int rows = 0;
  for (int n = 0; n < VIEWPOINT_COUNT; ++n) {
    if (MainFrame != nullptr && MainFrame->viewpointAvailable[n] != 0) ViewpointOfRow[rows++] = n;
  }
  // With viewpoints 0 and 4 available the table holds 0, 4, -1 and the lines read View 1 and View
  // 5; entries from a longer earlier list stay behind the end mark.
  ViewpointOfRow[rows] = -1;
  if (g_dialog == nullptr) return;
  ClearDialogList(*g_dialog, kListId);
  for (int r = 0; r < rows; ++r) {
    char line[32];
    std::snprintf(line, sizeof line, "View %d", ViewpointOfRow[r] + 1);
    AddDialogListLine(*g_dialog, kListId, line);
  }
}

void OnSelectViewpoint() {
  if (TheView != nullptr && TheView->viewpointsDialogOpen != 0) {
    if (g_dialog != nullptr) {
      FillViewpointList();
      RaiseModelessDialog(*g_dialog);
    }
    return;
  }
  if (CreateModelessDialog(kTemplate, Procedure, nullptr, MainDialogOwner()) == nullptr) SetOpen(0);
}
