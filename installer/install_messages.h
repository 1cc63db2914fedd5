// The installer's message boxes and its fatal end.
#pragma once

// The Yes / No question box: its template number and its two buttons.
constexpr int INSTALL_QUESTION_TEMPLATE_ID = 59149;
constexpr int INSTALL_ANSWER_YES = 6;
constexpr int INSTALL_ANSWER_NO = 7;

// A message with one OK button (platform/dialog_message_box.h).
void InstallerMessage(const char* text, const char* caption);

// A question with Yes and No; true for Yes. Escape and a box that cannot be
// shown count as No.
bool InstallerQuestion(const char* text, const char* caption);

// Ends the installer at once with exit code -1.
[[noreturn]] void FatalInstallerExit();
