/*
 * Describes the installer's two modal dialogs as constant tables and handles their events. Each
 * Run function passes the InstallState as the dialog's user data, and the matching procedure
 * fetches it back, fills the controls from it on Init and writes the answers into it when a button
 * is pressed. The state is therefore both input and result, while the return value tells only how
 * the dialog ended.
 */
#include "installer/install_dialogs.h"

#include <cstdio>
#include <iterator>

#include "platform/dialog.h"

namespace {

// The check boxes carry no text here, since OptionsProc sets it from the slots' captions. Their
// ids must stay those of OPTION_CHECK_IDS, in the same top-to-bottom order, or captions and
// answers would land on the wrong rows.
const DialogControl kOptionsControls[] = {
    {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 232, 128, 50, 14},
    {DIALOG_ID_CANCEL, DialogControlKind::PushButton, "Cancel", 176, 128, 50, 14},
    {-1, DialogControlKind::StaticText, "Press OK when complete, or Cancel to exit installation. ", 10,
     12, 270, 24},
    {1004, DialogControlKind::CheckBox, "", 10, 45, 232, 16},
    {1005, DialogControlKind::CheckBox, "", 10, 60, 232, 16},
    {1007, DialogControlKind::CheckBox, "", 10, 75, 232, 16},
    {1008, DialogControlKind::CheckBox, "", 10, 90, 232, 16},
    {1003, DialogControlKind::CheckBox, "", 10, 105, 232, 16},
};

const DialogTemplate kOptionsTemplate = {OPTIONS_DIALOG_ID, "Installation Options", "MS Sans Serif",
                                         8, 289, 153, kOptionsControls, std::size(kOptionsControls)};

const DialogControl kDirControls[] = {
    {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 210, 8, 50, 14},
    {DIALOG_ID_CANCEL, DialogControlKind::PushButton, "Cancel", 210, 28, 50, 14},
    {-1, DialogControlKind::StaticText, "Enter Installation Directory", 8, 8, 190, 10},
    {INSTALL_DIR_EDIT_ID, DialogControlKind::Edit, "", 8, 26, 190, 14},
};

const DialogTemplate kDirTemplate = {INSTALL_DIR_DIALOG_ID, "Lumenor Installation", "MS Sans Serif",
                                     8, 267, 50, kDirControls, std::size(kDirControls)};

void OptionsProc(Dialog& dialog, DialogEvent event, int id) {
  auto* state = static_cast<InstallState*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    char caption[96];
    std::snprintf(caption, sizeof caption, "%s Options", state->title);
    SetDialogCaption(dialog, caption);
    for (int slot = 0; slot < INSTALL_OPTION_SLOTS; ++slot) {
      const char* text = state->options[slot].caption;
      // An empty caption marks an unused slot. Its box is hidden and also unchecked, because OK
      // reads the hidden boxes too and the slot must come out as not selected.
      bool offered = text[0] != 0;
      SetDialogItemText(dialog, OPTION_CHECK_IDS[slot], text);
      SetDialogItemChecked(dialog, OPTION_CHECK_IDS[slot], offered);
      ShowDialogItem(dialog, OPTION_CHECK_IDS[slot], offered);
    }
    return;
  }
  if (event != DialogEvent::Command) return;
  if (id == DIALOG_ID_OK) {
    // Only OK copies the checks; Cancel leaves the selected flags as they were before the dialog.
    for (int slot = 0; slot < INSTALL_OPTION_SLOTS; ++slot) {
      state->options[slot].selected = IsDialogItemChecked(dialog, OPTION_CHECK_IDS[slot]);
    }
    EndDialog(dialog, DIALOG_ID_OK);
  } else if (id == DIALOG_ID_CANCEL) {
    EndDialog(dialog, DIALOG_ID_CANCEL);
  }
}

void DirProc(Dialog& dialog, DialogEvent event, int id) {
  auto* state = static_cast<InstallState*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    SetDialogCaption(dialog, state->title);
    SetDialogItemText(dialog, INSTALL_DIR_EDIT_ID, state->installDir);
    return;
  }
  // Commands from other controls, such as the edit, must not end the dialog or touch installDir.
  if (event != DialogEvent::Command || (id != DIALOG_ID_OK && id != DIALOG_ID_CANCEL)) return;
  // The typed directory is kept whichever button ends the dialog.
  CopyText(state->installDir, sizeof state->installDir, DialogItemText(dialog, INSTALL_DIR_EDIT_ID));
  EndDialog(dialog, id);
}

}  // namespace

std::intptr_t RunOptionsDialog(InstallState& state) {
  return RunModalDialog(kOptionsTemplate, OptionsProc, &state, nullptr);
}

bool RunInstallDirDialog(InstallState& state) {
  // A dialog that could not be shown counts as not confirmed, the same as Cancel; RunOptionsDialog
  // hands its caller the raw result instead.
  return RunModalDialog(kDirTemplate, DirProc, &state, nullptr) == DIALOG_ID_OK;
}
