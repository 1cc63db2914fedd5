/*
 * Decides after a load whether the world's details are shown, and shows them in a modal dialog.
 * ShowFileInformation uses the record it is handed only for that decision, while the dialog's Init
 * event reads WorldFileInformation, so that global must be filled before the dialog runs. The
 * controls start with the template's placeholder texts, and Init replaces them from the record.
 */
#include "shell/file_info_dialog.h"

#include <iterator>
#include <string>

#include "engine/base/message_format.h"
#include "engine/base/shell_services.h"
#include "platform/dialog.h"
#include "platform/main_window.h"
#include "shell/main_frame.h"
#include "shell/shell_state.h"
#include "shell/status_window.h"
#include "world/world_load.h"

namespace {

// The date's format, three numbers in the order the record holds them.

constexpr DialogControl kControls[] = {
    {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 121, 193, 50, 14},
    {0, DialogControlKind::Group, "File Details", 7, 4, 279, 98},
    {FILE_INFO_NAME, DialogControlKind::StaticText, "Not known", 14, 17, 265, 10},
    {0, DialogControlKind::StaticText, "Author(s)", 14, 33, 50, 10},
    {FILE_INFO_AUTHORS, DialogControlKind::StaticText, "Not known", 68, 33, 211, 10},
    {0, DialogControlKind::StaticText, "Date", 14, 48, 50, 10},
    {FILE_INFO_DATE, DialogControlKind::StaticText, "Not known", 68, 48, 211, 10},
    {0, DialogControlKind::StaticText, "Company", 14, 63, 50, 10},
    {FILE_INFO_COMPANY, DialogControlKind::StaticText, "Not known", 68, 63, 211, 10},
    {0, DialogControlKind::StaticText, "Copyright", 14, 78, 50, 10},
    {FILE_INFO_COPYRIGHT, DialogControlKind::StaticText, "Not known", 68, 78, 211, 10},
    {0, DialogControlKind::Group, "Comments", 7, 106, 279, 82},
    {FILE_INFO_COMMENTS, DialogControlKind::StaticText, "No comments", 14, 118, 265, 66},
};
// The control count comes from the array itself, so a control added there needs no second change
// here.
constexpr DialogTemplate kTemplate{DIALOG_FILE_INFORMATION, "File Information", "Sans", 8, 293, 214,
                                   kControls, std::size(kControls)};

void Procedure(Dialog& dialog, DialogEvent event, int id) {
  if (event == DialogEvent::Init) {
    // The picture behind the dialog is whole before the dialog covers part of it.
    if (MainFrame != nullptr) {
      // The order matters: the frame is first marked for repainting, then painted at once.
      InvalidateWindow(MainFrame->window());
      UpdateWindowNow(MainFrame->window());
    }
    const FileInformation& information = WorldFileInformation;
    // Returning here leaves the placeholders in place, so a world without details shows "Not
    // known" and "No comments".
    if (!FileInformationFilled(information)) return;
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    std::string name = CurrentWorldName != nullptr ? CurrentWorldName : "";
    FitPathToControl(dialog, FILE_INFO_NAME, name);
    SetDialogItemText(dialog, FILE_INFO_AUTHORS, information.authors);
    char date[64];
    FormatSystemMessage(date, sizeof date, MESSAGE_DATE_FORMAT,
                        {IntegerArgument(information.date[0]), IntegerArgument(information.date[1]),
                         IntegerArgument(information.date[2])});
    SetDialogItemText(dialog, FILE_INFO_DATE, date);
    SetDialogItemText(dialog, FILE_INFO_COMPANY, information.company);
    SetDialogItemText(dialog, FILE_INFO_COPYRIGHT, information.copyright);
    SetDialogItemText(dialog, FILE_INFO_COMMENTS, information.comments);
  } else if (event == DialogEvent::Command && (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL)) {
    // The id becomes the dialog's result, which RunFileInfoDialog ignores, so OK and Cancel have
    // the same effect.
    EndDialog(dialog, id);
  }
}

}  // namespace

void RunFileInfoDialog() {
  CloseStatusWindow();
  SetWaitCursor(0);
  // The call is modal, so the wait pointer comes back only after the dialog has ended.
  RunModalDialog(kTemplate, Procedure, nullptr, MainDialogOwner());
  SetWaitCursor(1);
}

std::int32_t ShowFileInformation(const char*, const FileInformation* information) {
  // The start-up's own load of the world named on the command line stays
  // quiet; the same world opened later shows its information.
  const bool startingOnCommandLineWorld = WorldNamed != 0 && EngineStarted == 0;
  // The null test comes first because the next test dereferences the record.
  if (information != nullptr && FileInformationWanted(*information) && !startingOnCommandLineWorld) {
    RunFileInfoDialog();
  }
  return 0;
}
