/*
 * Carries out the popup menu's commands for the view and supplies the menu's entries.
 * RunViewCommand takes a command number: some become events posted to the world, to be acted on
 * later, while the rest act at once through the shell's hooks, the save functions or the display
 * driver. SelectViewpointAndStep also posts an event, but steps a frame itself so that the change
 * shows immediately. The interlace state lives in ViewFlags; PopupMenuEntries is told it by its
 * caller and doesn't read it.
 */
#include "shell/view_commands.h"

#include <iterator>

#include "engine/base/command_codes.h"
#include "engine/base/viewer_mode.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/input_poll.h"
#include "platform/key_codes.h"
#include "platform/main_window.h"
#include "shell/main_frame.h"
#include "shell/shell_state.h"
#include "shell/view.h"
#include "shell/viewpoints_dialog.h"
#include "world/bank_fields.h"
#include "world/part_banks.h"
#include "world/world_load.h"
#include "world_event.h"

namespace {

constexpr int kKeyF12 = VK_KEY_F1 + 11;

// The modified bits saved with the world, and the system resources' bit.
constexpr std::uint16_t kWorldPartsMask = 0xFBDF;
// kWorldPartsMask leaves out this bit and 0x0400, so flags of 0x0021 save the world and then the
// system resources, while 0x0020 alone skips the world.
constexpr std::uint16_t kSystemResourcesMask = 0x0020;

// The interlace request of the display's mode slot.
constexpr std::uint16_t kInterlaceRequest = 4;
DisplayModeRequest g_interlace_request{};

constexpr PopupMenuEntry kMenu[] = {
    {ID_RESET_WORLD, "Reset World", false},
    {ID_LEVEL_VIEW, "Level", false},
    {ID_SELECT_VIEWPOINT, "Select Viewpoint...", false},
    {0, nullptr, false},
    {ID_SETUP, "Setup...", false},
    {ID_SAVE_SETTINGS, "Save Settings...", false},
    {ID_INTERLACE, "Interlace Display", false},
    {0, nullptr, false},
    {ID_HELP_INDEX, "Help...", false},
    {ID_WORLD_INFORMATION, "World &Information...", false},
    {ID_APP_ABOUT, "About Quillon 3-D Viewer...", false},
};
// The one copy handed to callers: each call of PopupMenuEntries rewrites it, so an earlier pointer
// sees the new check mark.
PopupMenuEntry g_menu[std::size(kMenu)];

void OnInterlace() {
  // Flipped before the request is built, so the mode follows the new state: from off to on sends
  // 0xFF, the next call sends 0. The flag changes even with no display driver.
  ViewFlags ^= VIEW_FLAG_INTERLACED;
  g_interlace_request = DisplayModeRequest{};
  g_interlace_request.pointSize = DriverEnv.polygonPointSize;
  g_interlace_request.flags = kInterlaceRequest;
  g_interlace_request.mode = (ViewFlags & VIEW_FLAG_INTERLACED) != 0 ? 0xFF : 0;
  if (CurrentDriver(DRIVER_CLASS_DISPLAY) != nullptr) {
    CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_SET_MODE,
                   reinterpret_cast<DriverWord>(&g_interlace_request));
  }
}

void SavePreferencesPart() {
  if (ShellEngine.savePreferences != nullptr) ShellEngine.savePreferences();
}

// Saves what has been modified; with nothing modified, the preferences all
// the same. Each save clears the marks of what it saved: a save the user
// cancelled leaves its part marked, so the next close still asks.
void OnSaveSettings() {
  if (PartModifiedFlags == 0) {
    SavePreferencesPart();
    return;
  }
  if ((PartModifiedFlags & kWorldPartsMask) != 0) SaveWorldAs();
  if ((PartModifiedFlags & PART_MASK_PREFERENCES) != 0) SavePreferencesPart();
  if ((PartModifiedFlags & kSystemResourcesMask) != 0 && ShellEngine.saveSystemResources != nullptr) {
    ShellEngine.saveSystemResources();
  }
}

}  // namespace

int IsKeyEnabled(int virtualKey, bool shift, bool control) {
  const int scan = ScanCodeOfVirtualKey(virtualKey) & 0xFF;
  // Rows are 256 entries apart and control wins over shift: scan code 30 with both held reads
  // entry 542.
  const int row = control ? 512 : (shift ? 256 : 0);
  return KeyTable[row + scan] != 0 ? 1 : 0;
}

void SelectViewpointAndStep(int n) {
  // A number out of range posts nothing and draws no frame.
  if (n < 0 || n >= VIEWPOINT_COUNT) return;
  PostWorldEvent(CommandEvent(static_cast<std::uint16_t>(COMMAND_FIRST_VIEWPOINT + n)), 0);
  CurrentViewpointButton = n;
  StepViewAtRecord();
  UpdateStatusBar();
}

bool RunViewCommand(int command) {
  switch (command) {
    case ID_RESET_WORLD:
      // With the key unbound nothing is posted, yet the command still counts as handled.
      if (IsKeyEnabled(kKeyF12, false, false) != 0) PostWorldEvent(CommandEvent(COMMAND_RESTART), 0);
      return true;
    case ID_LEVEL_VIEW: PostWorldEvent(CommandEvent(COMMAND_LEVEL_VIEW), 0); return true;
    case ID_WORLD_INFORMATION: PostWorldEvent(CommandEvent(COMMAND_HELP), 0); return true;
    case ID_SELECT_VIEWPOINT: OnSelectViewpoint(); return true;
    case ID_SETUP:
      if (ShellEngine.runSetupSheet != nullptr) ShellEngine.runSetupSheet(100);
      return true;
    case ID_SAVE_SETTINGS: OnSaveSettings(); return true;
    case ID_INTERLACE: OnInterlace(); return true;
    // Help and About, though in the menu, end here and are left to the caller.
    default: return false;
  }
}

int PopupMenuEntries(const PopupMenuEntry** entries, bool interlaced) {
  for (std::size_t i = 0; i < std::size(kMenu); ++i) {
    g_menu[i] = kMenu[i];
    if (g_menu[i].command == ID_INTERLACE) g_menu[i].checked = interlaced;
  }
  *entries = g_menu;
  // The count of 11 includes the two entries with command 0 and null text.
  return static_cast<int>(std::size(kMenu));
}
