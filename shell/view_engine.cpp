#include "shell/view_engine.h"

#include <cstdio>

#include "engine/base/viewer_mode.h"
#include "engine/camera.h"
#include "engine/configured_parts.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/engine_startup.h"
#include "engine/base/exit_text.h"
#include "engine/event_ring.h"
#include "engine/frame_cycle.h"
#include "engine/host/library_loader.h"
#include "engine/host/viewer_service_record.h"
#include "engine/base/random.h"
#include "engine/input_poll.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "include/display_list.h"
#include "platform/address_space.h"
#include "platform/dialog_message_box.h"
#include "platform/local_time.h"
#include "platform/message_queue.h"
#include "shell/main_frame.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/status_window.h"
#include "shell/view.h"
#include "world/instantiate.h"
#include "world/part_banks.h"
#include "world/world_load.h"

namespace {

constexpr std::uint8_t kViewModeStarting = 0x10;
constexpr std::uint32_t kStatusRepaintPeriod = 5000;

// The request that refreshes the status bar's clock and frame rate.
TimerRequest g_status_request{kStatusRepaintPeriod, kStatusRepaintPeriod, 0, 0};

// A start step that fails after the engine runs: its box, then the quit
// message that ends the main loop at once.
int FailStartStep(const char* text) {
  ShowMessageBox(text, LoadShellString(IDS_APP_TITLE), MESSAGE_BOX_ICON_EXCLAMATION);
  PostQuitMessage(0);
  return 0;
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
  ViewModeByte = kViewModeStarting;
  SetStatusMessage(IDS_LOADING_CONFIGURATION);
  if (EngineStarted != 0) return 1;
  if (TheView != nullptr) ViewWindowHandle = TheView->window();
  if (MainFrame != nullptr) MainWindowHandle = MainFrame->window();
  // The display driver draws into the view's window.
  DriverEnv.windowHandle = static_cast<std::uint32_t>(ViewWindowHandle);

  if (StartEngine(PendingWorldPath[0] != '\0' ? PendingWorldPath : nullptr) != 0) {
    ShowMessageBox(ExitMessagePointer, PendingWorldPath, MESSAGE_BOX_ICON_EXCLAMATION);
    return 0;
  }
  ReportLoadedWorld();

  SetStatusMessage(IDS_INITIALISING_WORLD);
  MovementStep = 100;
  SetViewPointSize(4);
  // The world's objects from the world and shape parts the banks hold.
  SetUpWorldAgain();
  SelectViewpoint(0);
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = SelectedDriverLists[DRIVER_CLASS_DISPLAY][0];
  StoreCameraInto(ViewpointAt(CurrentViewpoint));

  // The same world runs differently each time it starts.
  const LocalTime t = CurrentLocalTime();
  const std::uint32_t seed =
      ((static_cast<std::uint32_t>(t.minute) + static_cast<std::uint32_t>(t.second) * 256) * 32768 +
       static_cast<std::uint32_t>(t.hour) * 320 + static_cast<std::uint32_t>(t.day)) *
      8;
  Random(seed);

  EventRingReadIndex = EventRingWriteIndex;

  PointerViewpoint = 1;
  EngineStarted = 1;
  // Every world starts with the same view flags, however it was opened.
  ViewFlags = VIEW_FLAGS_AT_WORLD_START | (ViewFlags & VIEW_FLAGS_KEPT_ON_LOAD);
  PaletteSettingAtStart = (ViewFlags & VIEW_FLAG_PALETTE_SETTING) != 0 ? 1 : 0;
  SetViewPointSize(10);
  ViewpointChainHead = 1;
  CurrentViewpoint = 1;
  // No palette chosen yet: the next selection is always sent, and the first
  // frame hands the display the whole palette the configuration selected.
  CurrentPalette = 0xFFFF;
  PendingPaletteFirst = 0;
  PendingPaletteLast = 0xFF;

  CallApplicationHook(ServiceSlot::HookStartup);

  DriverEnv.displayMode = 3;
  CurrentDisplayMode = 3;
  TakeInitialPointerFlags();

  if (TryAddress32(reinterpret_cast<const void*>(&RepaintStatusBar), &g_status_request.callback)) {
    AddTimerRequest(&g_status_request);
  }

  ShellBusy = 0;

  const ApplicationRecord* link = CallFindApplication("HOPWIRE");
  if (TheView != nullptr) TheView->webLink = link;
  if (link == nullptr) return FailStartStep("Error Loading HOPWIRE.DLL");
  auto handler = reinterpret_cast<ApplicationHandler>(PointerFrom32(link->handler));
  if (handler == nullptr) return FailStartStep("HOPWIRE.DLL Initialisation Error");
  if (handler(1, PluginMode != 0 ? 0 : 1) == 0) {
    return FailStartStep(PluginMode != 0 ? "Error Loading ORVNP.DLL" : "Error Loading ORVNET.DLL");
  }
  return 1;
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
