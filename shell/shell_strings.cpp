/*
 * Maps a string number to a fixed text through one switch. The returned pointers are to literals,
 * so they stay valid for the whole run and must not be freed. An unknown number gives an empty
 * string rather than null, so callers can join or show the result unchecked.
 */
#include "shell/shell_strings.h"

const char* LoadShellString(int id) {
  switch (id) {
    case IDS_APP_TITLE: return "Quillon Lumenor";
    case IDS_IDLE_MESSAGE: return "Ready";
    case IDS_LOADING: return "Loading: ";
    case IDS_STARTING: return "Starting Windows Lumenor...";
    case IDS_LOADING_CONFIGURATION: return "Loading configuration data...";
    case IDS_INITIALISING_WORLD: return "Initialising world data...";
    case IDS_MOVEMENT: return "Movement";
    case IDS_SETUP_CAPTION: return "Lumenor Setup";
    case IDS_VALUES_OUT_OF_RANGE:
      return "One or more of the values you have entered are out of range - please check and re-enter data.";
    case IDS_DRAG_TO_MOVE: return "Click and drag to move";
    case IDS_LEVEL_PROMPT: return "Ensure that the view is level";
    // The prompts of the popup menu's commands, shown while the pointer is
    // on the movement bar's buttons.
    case 32801: return "Reset the world";
    case 57666: return "Display help";
    default: return "";
  }
}
