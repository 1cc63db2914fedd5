// How the installer is put together: the one place that joins its main
// window to the script interpreter. Start-up (RunInstaller) takes what is
// here; nothing else fills a table of the installer's.
#pragma once

#include "platform/picture_window.h"

// The main window's calls: painting draws the log and the progress bar, each
// timer tick and each right click runs one line of the script, the Exit
// button cancels, and the system's close deletes the script copy and cancels.
PictureWindowCalls AssembleInstaller();
