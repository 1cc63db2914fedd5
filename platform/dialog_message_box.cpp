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
  // OK, Enter, Escape and the close box all close it.
  if (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL) EndDialog(dialog, DIALOG_ID_OK);
}

}  // namespace

const DialogTemplate MessageBoxTemplate = {
    MESSAGE_BOX_TEMPLATE_ID,       "", "MS Sans Serif", 8, 200, 70, kMessageBoxControls,
    std::size(kMessageBoxControls)};

void ShowMessageBox(const char* text, const char* caption, MessageBoxIcon) {
  MessageBoxCall call{text != nullptr ? text : "", caption != nullptr ? caption : ""};
  if (RunModalDialog(MessageBoxTemplate, MessageBoxProc, &call, nullptr) == DIALOG_RUN_FAILED) {
    // Without a display the message must not be lost.
    std::fprintf(stderr, "%s: %s\n", call.caption, call.text);
  }
}
