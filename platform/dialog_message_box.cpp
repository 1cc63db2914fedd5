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

// A message of several lines (the start-up's reasons before its exit text)
// is read whole above the buttons: the box grows with its text.
constexpr int kCharactersPerLine = 38;  // of an average width, with room for words that wrap early
constexpr int kLineHeight = 9;          // dialog units
constexpr int kMostLines = 40;

// What a box of `base` grows by for `text`, in dialog units.
int GrowthFor(const DialogTemplate& base, const char* text) {
  const int needed = MessageBoxTextLines(text) * kLineHeight;
  return needed > base.controls[0].height ? needed - base.controls[0].height : 0;
}

struct SizedMessageBox {
  DialogControl controls[3];
  DialogTemplate box;
};

SizedMessageBox SizedFor(const DialogTemplate& base, const char* text) {
  const int grow = GrowthFor(base, text);
  SizedMessageBox sized{};
  sized.box = base;
  for (std::size_t i = 0; i < base.controlCount && i < std::size(sized.controls); ++i) {
    sized.controls[i] = base.controls[i];
    // The text grows downwards; the buttons move down with it.
    if (i == 0) {
      sized.controls[i].height = static_cast<std::int16_t>(sized.controls[i].height + grow);
    } else {
      sized.controls[i].y = static_cast<std::int16_t>(sized.controls[i].y + grow);
    }
  }
  sized.box.controls = sized.controls;
  sized.box.height = static_cast<std::int16_t>(base.height + grow);
  return sized;
}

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

int MessageBoxTextLines(const char* text) {
  int lines = 0;
  int run = 0;
  for (const char* p = text != nullptr ? text : "";; ++p) {
    if (*p == '\n' || *p == '\0') {
      lines += run == 0 ? 1 : (run + kCharactersPerLine - 1) / kCharactersPerLine;
      run = 0;
      if (*p == '\0' || lines >= kMostLines) break;
    } else {
      ++run;
    }
  }
  return lines < kMostLines ? lines : kMostLines;
}

int MessageBoxHeight(const DialogTemplate& base, const char* text) { return base.height + GrowthFor(base, text); }

bool ShowMessageBox(const char* text, const char* caption, MessageBoxIcon) {
  MessageBoxCall call{text != nullptr ? text : "", caption != nullptr ? caption : ""};
  const SizedMessageBox sized = SizedFor(MessageBoxTemplate, call.text);
  if (RunModalDialog(sized.box, MessageBoxProc, &call, nullptr) == DIALOG_RUN_FAILED) {
    // Without a display the message must not be lost.
    std::fprintf(stderr, "%s: %s\n", call.caption, call.text);
    return false;
  }
  return true;
}

bool AskMessageBox(const char* text, const char* caption, MessageBoxIcon) {
  MessageBoxCall call{text != nullptr ? text : "", caption != nullptr ? caption : ""};
  const SizedMessageBox sized = SizedFor(MessageBoxOkCancelTemplate, call.text);
  const std::intptr_t result = RunModalDialog(sized.box, MessageBoxProc, &call, nullptr);
  if (result == DIALOG_RUN_FAILED) std::fprintf(stderr, "%s: %s\n", call.caption, call.text);
  return result == DIALOG_ID_OK;
}
