#include "platform/dialog_message_box.h"

#include <cstdio>
#include <iterator>

#include "platform/dialog.h"

namespace {

constexpr int kMessageItem = 100;

const DialogControl kMessageBoxControls[] = {
    {kMessageItem, DialogControlKind::StaticText, "", 8, 8, 184, 36},
    {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 75, 50, 50, 14},
};

const DialogControl kOkCancelControls[] = {
    {kMessageItem, DialogControlKind::StaticText, "", 8, 8, 184, 36},
    {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 44, 50, 50, 14},
    {DIALOG_ID_CANCEL, DialogControlKind::PushButton, "Cancel", 106, 50, 50, 14},
};

struct MessageBoxCall {
  const char* text;
  const char* caption;
};

void MessageBoxProc(Dialog& dialog, DialogEvent event, int id) {
  auto* call = static_cast<MessageBoxCall*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    SetDialogCaption(dialog, call->caption);
    SetDialogItemText(dialog, kMessageItem, call->text);
    return;
  }
  // OK, Enter, Escape and the close box all close it; only the box with a
  // Cancel button tells them apart.
  if (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL)
    EndDialog(dialog, DialogTemplateId(dialog) == MESSAGE_BOX_OK_CANCEL_TEMPLATE_ID ? id : DIALOG_ID_OK);
}

}  // namespace

const DialogTemplate MessageBoxTemplate = {
    MESSAGE_BOX_TEMPLATE_ID,       "", "MS Sans Serif", 8, 200, 70, kMessageBoxControls,
    std::size(kMessageBoxControls)};

const DialogTemplate MessageBoxOkCancelTemplate = {
    MESSAGE_BOX_OK_CANCEL_TEMPLATE_ID, "", "MS Sans Serif", 8, 200, 70, kOkCancelControls,
    std::size(kOkCancelControls)};

bool ShowMessageBox(const char* text, const char* caption, MessageBoxIcon) {
  MessageBoxCall call{text != nullptr ? text : "", caption != nullptr ? caption : ""};
  if (RunModalDialog(MessageBoxTemplate, MessageBoxProc, &call, nullptr) == DIALOG_RUN_FAILED) {
    // Without a display the message must not be lost.
    std::fprintf(stderr, "%s: %s\n", call.caption, call.text);
    return false;
  }
  return true;
}

bool AskMessageBox(const char* text, const char* caption, MessageBoxIcon) {
  MessageBoxCall call{text != nullptr ? text : "", caption != nullptr ? caption : ""};
  const std::intptr_t result = RunModalDialog(MessageBoxOkCancelTemplate, MessageBoxProc, &call, nullptr);
  if (result == DIALOG_RUN_FAILED) std::fprintf(stderr, "%s: %s\n", call.caption, call.text);
  return result == DIALOG_ID_OK;
}
