#include "shell/view_engine.h"

#include <cstdio>
#include <string>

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
#include "platform/library.h"
#include "platform/message_queue.h"
#include "platform/path_map.h"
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

// The notice of a silent start, made by ReportLoadedWorld.
char g_silent_notice[256];

void ReportBank(const char* what, const PartBank& bank) {
  if (bank.buffer == nullptr || bank.used == 0) {
    std::printf("  %-18s none\n", what);
    return;
  }
  // The part's path as messages show it: one form, a container's member
  // after a "/" like the folders.
  const std::string path = ShownPath((std::string(bank.folder) + bank.fileName).c_str());
  std::printf("  %-18s %s (%u bytes)\n", what, path.c_str(), bank.used);
}

}  // namespace

int StartViewEngine(const std::string& worldPath) {
  ViewModeByte = VIEW_MODE_RUNNING;
  SetStatusMessage(IDS_LOADING_CONFIGURATION);
  if (TheView != nullptr) ViewWindowHandle = TheView->window();
  if (MainFrame != nullptr) MainWindowHandle = MainFrame->window();
  // The display driver draws into the view's window, so the windows are
  // made before the engine opens its drivers.
  DriverEnv.windowHandle = static_cast<std::uint32_t>(ViewWindowHandle);

  if (StartEngine(worldPath.empty() ? nullptr : worldPath.c_str()) != 0) {
    // What the choice of the program folder passed over comes first: it is
    // often why a later step found nothing.
    const std::string text = std::string(ProgramFolderNotes()) + ExitMessagePointer;
    ShowMessageBox(text.c_str(), worldPath.c_str(), MESSAGE_BOX_ICON_EXCLAMATION);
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
  // A library by its name and the file it was found as, so that the report
  // shows which folder the libraries came from.
  for (const LibrarySlot& slot : LibrarySlots) {
    if (slot.module == nullptr) continue;
    char file[PATH_BUFFER_SIZE];
    if (slot.module != LIBRARY_MODULE_NO_FILE && ResolveLibraryFile(slot.name, file, sizeof file, nullptr, 0)) {
      std::printf("  library            %s (%s)\n", slot.name, file);
    } else {
      std::printf("  library            %s\n", slot.name);
    }
  }
  const auto reportDriver = [](int c, int i, const char* state) {
    const char* name = DriverNames[c][i];
    std::printf("  %-18s %.16s%s\n", kClassNames[c], name != nullptr ? name : "(unnamed)", state);
  };
  g_silent_notice[0] = '\0';
  bool sounding = false;
  for (int c = 0; c < DRIVER_CLASS_COUNT; ++c) {
    if (c == DRIVER_CLASS_SOUND) {
      // Every sound driver that was asked to open, with what became of it.
      for (int i = 0; i < DRIVERS_PER_CLASS; ++i) {
        if (SoundDriverRecords[i] == nullptr) continue;
        char why[200];
        if (!SoundDriverSilent(i, why, sizeof why)) {
          sounding = true;
          reportDriver(c, i, "");
          continue;
        }
        if (why[0] == '\0') std::snprintf(why, sizeof why, "the device did not open");
        char state[240];
        std::snprintf(state, sizeof state, ": silent, %s", why);
        reportDriver(c, i, state);
        if (g_silent_notice[0] == '\0') {
          std::snprintf(g_silent_notice, sizeof g_silent_notice, "No sound: %s", why);
        }
      }
      continue;
    }
    for (int k = 0; k < StartDriverCounts[c]; ++k) reportDriver(c, StartDriverLists[c][k], "");
  }
  if (sounding) g_silent_notice[0] = '\0';
  std::fflush(stdout);
}

const char* SilentSoundNotice() { return g_silent_notice; }
