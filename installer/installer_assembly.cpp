/*
 * Forwards the window's events to the installer's free functions; the callbacks ignore their
 * context pointer because those functions take no window or context argument.
 */
#include "installer/installer_assembly.h"

#include "installer/install_window.h"

void AssembleInstaller() {
  PictureWindowCalls& calls = InstallWindowCalls;
  calls.context = nullptr;
  calls.paint = [](void*, PictureCanvas& canvas) { PaintInstallWindow(canvas); };
  calls.timer = [](void*) { InstallWindowTimer(); };
  calls.rightClick = [](void*) { InstallWindowRightClick(); };
  calls.button = [](void*) { InstallWindowButton(); };
  calls.close = [](void*) { InstallWindowClose(); };
}
