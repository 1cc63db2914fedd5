// The about window: the product's picture in a caption-less window that
// closes itself after a while or at a click. The engine's start-up closes it
// too, so that it can serve as a splash window.
#pragma once

#include <cstdint>

// Shows the window and runs it until it closes: 1, or 1 at once when it is
// already shown. With `longDisplay` it stays 20 seconds, else 2.
int ShowAboutWindow(int longDisplay);
// Ends the window's run and frees its picture; 1.
int CloseAboutWindow();
// True while the window is shown.
bool AboutWindowShown();

// The About command of the popup menu.
void OnAppAbout();

constexpr std::uint32_t ABOUT_TIMEOUT_LONG_MS = 20000;
constexpr std::uint32_t ABOUT_TIMEOUT_SHORT_MS = 2000;
constexpr char ABOUT_WINDOW_TITLE[] = "About Quillon Lumenor";
