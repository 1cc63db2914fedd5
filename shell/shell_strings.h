// The viewer's own texts, by their string numbers.
#pragma once

constexpr int IDS_APP_TITLE = 57344;           // "Quillon Lumenor"
constexpr int IDS_IDLE_MESSAGE = 57345;        // "Ready"
constexpr int IDS_LOADING = 61446;             // "Loading: "
constexpr int IDS_STARTING = 61465;            // "Starting Windows Lumenor..."
constexpr int IDS_LOADING_CONFIGURATION = 61466;
constexpr int IDS_INITIALISING_WORLD = 61469;
constexpr int IDS_MOVEMENT = 61480;
constexpr int IDS_SETUP_CAPTION = 61472;       // "Lumenor Setup"
constexpr int IDS_VALUES_OUT_OF_RANGE = 61474;
constexpr int IDS_DRAG_TO_MOVE = 61481;       // "Click and drag to move"
constexpr int IDS_LEVEL_PROMPT = 61482;       // "Ensure that the view is level"

// The text of a string number, "" for one the viewer does not have.
const char* LoadShellString(int id);

// The window title of the document template.
constexpr const char WINDOW_TITLE[] = "Quillon Lumenor 4.00";
