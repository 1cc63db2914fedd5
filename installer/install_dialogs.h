// The two questions of the script's "dialog" line: which options, and where.
#pragma once

#include <cstdint>

#include "installer/install_state.h"

constexpr int OPTIONS_DIALOG_ID = 137;
constexpr int INSTALL_DIR_DIALOG_ID = 133;
// The check boxes of the option slots 0 to 4, top to bottom.
constexpr int OPTION_CHECK_IDS[INSTALL_OPTION_SLOTS] = {1004, 1005, 1007, 1008, 1003};
constexpr int INSTALL_DIR_EDIT_ID = 1002;

// Offers the declared options, all checked; OK copies the checks into the
// slots' selected flags. DIALOG_ID_OK, DIALOG_ID_CANCEL, or DIALOG_RUN_FAILED
// when no display can show it.
std::intptr_t RunOptionsDialog(InstallState& state);

// Asks for the install directory (the edit's text goes into installDir
// whichever button ends it). True for OK.
bool RunInstallDirDialog(InstallState& state);
