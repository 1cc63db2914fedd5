#include "installer/installer_assembly.h"

#include "installer/install_window.h"
#include "platform/dialog.h"

void AssembleInstaller() {
  PictureWindowCalls& calls = InstallWindowCalls;
  calls.context = nullptr;
  calls.paint = [](void*, PictureCanvas& canvas) { PaintInstallWindow(canvas); };
  calls.timer = [](void*) { InstallWindowTimer(); };
  calls.rightClick = [](void*) { InstallWindowRightClick(); };
  calls.button = [](void*) { EndInstallWindow(DIALOG_ID_CANCEL); };
  calls.close = [](void*) { InstallWindowClose(); };
}
