// Stand-in until the dialog layer lands: the message goes to standard error.
#include <cstdio>

#include "platform/dialog_message_box.h"

void ShowMessageBox(const char* text, const char* caption, MessageBoxIcon) {
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
}
