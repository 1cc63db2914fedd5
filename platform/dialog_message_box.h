// A plain message box with its own caption, outside the alert box's captions.
#pragma once

enum MessageBoxIcon { MESSAGE_BOX_ICON_EXCLAMATION, MESSAGE_BOX_ICON_INFORMATION };

// The message box's dialog template: the text (item 100) and an OK button.
struct DialogTemplate;
constexpr int MESSAGE_BOX_TEMPLATE_ID = 0;
extern const DialogTemplate MessageBoxTemplate;

// Shows `text` under `caption` with one OK button, without an owner window;
// Enter, Escape and the close box close it as OK does. Without a display the
// text goes to standard error. The icon is not drawn.
void ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon);
