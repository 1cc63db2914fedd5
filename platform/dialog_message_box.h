// A plain message box with its own caption, outside the alert box's captions.
#pragma once

enum MessageBoxIcon { MESSAGE_BOX_ICON_EXCLAMATION, MESSAGE_BOX_ICON_INFORMATION };

// Shows `text` under `caption` with one OK button, without an owner window.
void ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon);
