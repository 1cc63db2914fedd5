/*
 * Shows the installer's messages and its Yes / No question, which runs as a modal dialog from a
 * fixed template whose wording is filled in when it opens.
 */
#include "installer/install_messages.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/dialog.h"
#include "platform/dialog_message_box.h"

namespace {

constexpr int kQuestionText = 100;

const DialogControl kQuestionControls[] = {
    {kQuestionText, DialogControlKind::StaticText, "", 8, 8, 224, 44},
    {INSTALL_ANSWER_YES, DialogControlKind::PushButton, "&Yes", 64, 58, 50, 14},
    {INSTALL_ANSWER_NO, DialogControlKind::PushButton, "&No", 126, 58, 50, 14},
};

const DialogTemplate kQuestionTemplate = {INSTALL_QUESTION_TEMPLATE_ID, "", "MS Sans Serif", 8,
                                          240, 80, kQuestionControls,
                                          std::size(kQuestionControls)};

// Borrows both strings; it lives on InstallerQuestion's stack, which outlasts the modal run.
struct Question {
  const char* text;
  const char* caption;
};

void QuestionProc(Dialog& dialog, DialogEvent event, int id) {
  auto* question = static_cast<Question*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    SetDialogCaption(dialog, question->caption);
    SetDialogItemText(dialog, kQuestionText, question->text);
    return;
  }
  // The button's id is itself the dialog's result, so 6 comes back as Yes and 7 as No.
  if (id == INSTALL_ANSWER_YES || id == INSTALL_ANSWER_NO) EndDialog(dialog, id);
  if (id == DIALOG_ID_CANCEL) EndDialog(dialog, INSTALL_ANSWER_NO);
}

}  // namespace

void InstallerMessage(const char* text, const char* caption) {
  ShowMessageBox(text, caption, MESSAGE_BOX_ICON_EXCLAMATION);
}

bool InstallerQuestion(const char* text, const char* caption) {
  Question question{text, caption};
  std::intptr_t answer = RunModalDialog(kQuestionTemplate, QuestionProc, &question, nullptr);
  // With no box shown, the question still reaches standard error.
  if (answer == DIALOG_RUN_FAILED) std::fprintf(stderr, "%s: %s\n", caption, text);
  return answer == INSTALL_ANSWER_YES;
}

// std::exit runs atexit handlers and static destructors, but not those of the callers' locals; a
// Linux parent sees status 255.
void FatalInstallerExit() { std::exit(-1); }
