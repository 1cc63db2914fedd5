// A plain message box with its own caption, outside the alert box's captions.
#pragma once

enum MessageBoxIcon { MESSAGE_BOX_ICON_EXCLAMATION, MESSAGE_BOX_ICON_INFORMATION };

// The message box's dialog templates: the text (item 100) and an OK button,
// or OK and Cancel.
struct DialogTemplate;
constexpr int MESSAGE_BOX_TEMPLATE_ID = 0;
constexpr int MESSAGE_BOX_OK_CANCEL_TEMPLATE_ID = 1;
extern const DialogTemplate MessageBoxTemplate;
extern const DialogTemplate MessageBoxOkCancelTemplate;

// The lines a message box gives `text`: one for each line feed's line, and
// as many as its words need at the box's width. The box grows downwards by
// what these lines need beyond its text's room, its buttons with it, as the
// system's own boxes grow with their text (at most 40 lines).
int MessageBoxTextLines(const char* text);
// The height in dialog units that a box of `base` takes for `text`.
int MessageBoxHeight(const DialogTemplate& base, const char* text);

// Shows `text` under `caption` with one OK button, without an owner window;
// Enter, Escape and the close box close it as OK does. Without a display the
// text goes to standard error. The icon is not drawn. True when it was shown
// and closed.
bool ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon);

// The same with OK and Cancel: true when OK was pressed (or Enter). Escape,
// Cancel and the close box answer false, and so does a box that cannot be
// shown (the text then goes to standard error).
bool AskMessageBox(const char* text, const char* caption, MessageBoxIcon icon);
