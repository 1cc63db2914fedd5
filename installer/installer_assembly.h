// How the installer is put together: the one place that joins its main
// window to the script interpreter, run first by the program's entry point.
// Nothing else fills a table of the installer's.
#pragma once

// Fills InstallWindowCalls (installer/install_window.h): painting draws the
// log and the progress bar, each timer tick and each right click runs one
// line of the script, the Exit button cancels (or closes the final screen),
// and the system's close deletes the script copy and ends the window.
void AssembleInstaller();
