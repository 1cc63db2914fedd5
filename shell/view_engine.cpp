#include "shell/view_engine.h"

#include <cstdio>

#include "engine/base/viewer_mode.h"
#include "engine/configured_parts.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/engine_startup.h"
#include "engine/base/exit_text.h"
#include "engine/host/library_loader.h"
#include "engine/host/viewer_service_record.h"
#include "platform/address_space.h"
#include "platform/dialog_message_box.h"
#include "platform/message_queue.h"
#include "shell/main_frame.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/status_window.h"
#include "shell/view.h"
#include "world/part_banks.h"
#include "world/world_load.h"

namespace {

constexpr std::uint32_t kStatusRepaintPeriod = 5000;

// The request that refreshes the status bar's clock and frame rate.
TimerRequest g_status_request{kStatusRepaintPeriod, kStatusRepaintPeriod, 0, 0};

// A start step that fails after the engine runs: its box, then the quit
// message that ends the main loop at once.
bool FailStartStep(const char* text) {
  ShowMessageBox(text, LoadShellString(IDS_APP_TITLE), MESSAGE_BOX_ICON_EXCLAMATION);
  PostQuitMessage(0);
  return false;
}

const char* const kClassNames[DRIVER_CLASS_COUNT] = {"keyboard", "mouse",  "class 2", "display", "timer",
                                                     "input",    "sound",  "class 7", "network", "serial"};

void ReportBank(const char* what, const PartBank& bank) {
  if (bank.buffer == nullptr || bank.used == 0) {
    std::printf("  %-18s none\n", what);
    return;
  }
  std::printf("  %-18s %s%s (%u bytes)\n", what, bank.folder, bank.fileName, bank.used);
}

}  // namespace

int StartViewEngine() {
  ViewModeByte = VIEW_MODE_RUNNING;
  SetStatusMessage(IDS_LOADING_CONFIGURATION);
  if (TheView != nullptr) ViewWindowHandle = TheView->window();
  if (MainFrame != nullptr) MainWindowHandle = MainFrame->window();
  // The display driver draws into the view's window, so the windows are
  // made before the engine opens its drivers.
  DriverEnv.windowHandle = static_cast<std::uint32_t>(ViewWindowHandle);

  if (StartEngine(PendingWorldPath[0] != '\0' ? PendingWorldPath : nullptr) != 0) {
    ShowMessageBox(ExitMessagePointer, PendingWorldPath, MESSAGE_BOX_ICON_EXCLAMATION);
    return 0;
  }
  ReportLoadedWorld();
  // What the loading window says while the world starts.
  SetStatusMessage(IDS_INITIALISING_WORLD);
  return 1;
}

void BeginViewing() {
  TakeInitialPointerFlags();
  if (TryAddress32(reinterpret_cast<const void*>(&RepaintStatusBar), &g_status_request.callback)) {
    AddTimerRequest(&g_status_request);
  }
  ShellBusy = 0;
}

bool ConnectWebLink() {
  const ApplicationRecord* link = CallFindApplication("HOPWIRE");
  if (TheView != nullptr) TheView->webLink = link;
  if (link == nullptr) return FailStartStep("Error Loading HOPWIRE.DLL");
  auto handler = reinterpret_cast<ApplicationHandler>(PointerFrom32(link->handler));
  if (handler == nullptr) return FailStartStep("HOPWIRE.DLL Initialisation Error");
  if (handler(1, PluginMode != 0 ? 0 : 1) == 0) {
    return FailStartStep(PluginMode != 0 ? "Error Loading ORVNP.DLL" : "Error Loading ORVNET.DLL");
  }
  return true;
}

void ReportLoadedWorld() {
  std::printf("World: %s\n", WorldNamed != 0 ? CurrentWorldPath : "the built-in default world");
  ReportBank("configuration", ConfigurationBank);
  ReportBank("preferences", PreferencesBank);
  ReportBank("system messages", SystemMessageBank);
  ReportBank("world", WorldBank);
  ReportBank("shapes", ShapeBank);
  ReportBank("palette", PaletteBank);
  ReportBank("font", FontBank);
  ReportBank("messages", MessageBank);
  ReportBank("system resources", SystemResourceBank);
  ReportBank("resources", ResourceBank);
  ReportBank("system sprites", SystemSpriteBank);
  ReportBank("sprites", SpriteBank);
  ReportBank("sounds", SoundBank);
  for (const LibrarySlot& slot : LibrarySlots) {
    if (slot.module != nullptr) std::printf("  library            %s\n", slot.name);
  }
  for (int c = 0; c < DRIVER_CLASS_COUNT; ++c) {
    for (int k = 0; k < StartDriverCounts[c]; ++k) {
      const char* name = DriverNames[c][StartDriverLists[c][k]];
      std::printf("  %-18s %.16s\n", kClassNames[c], name != nullptr ? name : "(unnamed)");
    }
  }
  std::fflush(stdout);
}
