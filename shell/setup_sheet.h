// The setup sheet: the viewer's modal settings window, with the pages
// "Devices", "Display Options" and "Proportional Devices". Its changes reach
// the engine when the user presses OK or Apply: the device records are
// written, the driver selection rebuilt and the changed drivers restarted,
// and the preferences are marked modified so that the next save keeps them.
#pragma once

#include <cstdint>

// The page that was shown when the sheet last closed (0, 1 or 2).
extern std::int16_t LastSetupPage;

// Runs the sheet at `page`; a page above 10 means LastSetupPage.
void RunSetupSheet(int page);

// The menu command's handler.
void OnSetup();
