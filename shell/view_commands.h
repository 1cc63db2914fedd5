// The popup menu's commands that act on the world, handled by the view: most
// post the command event the world's own key would post, so a world that
// takes a function away from its keys takes it away from the menu too.
#pragma once

#include <cstdint>

// Command numbers of popup menu 173.
constexpr int ID_RESET_WORLD = 32801;
constexpr int ID_LEVEL_VIEW = 106;
constexpr int ID_SELECT_VIEWPOINT = 32860;
constexpr int ID_SETUP = 32851;
constexpr int ID_SAVE_SETTINGS = 32859;
constexpr int ID_INTERLACE = 32857;
constexpr int ID_HELP_INDEX = 57666;
constexpr int ID_WORLD_INFORMATION = 32822;
constexpr int ID_APP_ABOUT = 57664;


// 1 when the world binds the key (a virtual key) in that row of its key
// table, else 0.
int IsKeyEnabled(int virtualKey, bool shift, bool control);

// Selects viewpoint n (0 to 99) and draws it at once.
void SelectViewpointAndStep(int n);

// Runs a command of the popup menu that belongs to the view; false for a
// command that is not the view's.
bool RunViewCommand(int command);

// The popup menu as the movement bar shows it.
struct PopupMenuEntry;
int PopupMenuEntries(const PopupMenuEntry** entries, bool interlaced);
