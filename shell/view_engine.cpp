#include "shell/view_engine.h"

#include <cstdio>

#include "engine/configured_parts.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/engine_settings.h"
#include "engine/engine_startup.h"
#include "engine/exit_text.h"
#include "engine/host/library_loader.h"
#include "engine/host/service_record.h"
#include "include/display_list.h"
#include "platform/dialog_message_box.h"
#include "world/part_banks.h"
#include "world/world_load.h"

namespace {

constexpr std::uint16_t kViewPolygonPointSize = 10;
constexpr std::uint32_t kViewFlags = 0x4002C0;
constexpr std::uint8_t kViewModeRunning = 16;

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

int StartViewEngine(const char* worldPath) {
  std::printf("Loading configuration data...\n");
  std::fflush(stdout);
  if (StartEngine(worldPath) != 0) {
    ShowMessageBox(ExitMessagePointer, worldPath != nullptr ? worldPath : "", MESSAGE_BOX_ICON_EXCLAMATION);
    return -1;
  }
  DriverEnv.polygonPointSize = kViewPolygonPointSize;
  PolygonPointSize = kViewPolygonPointSize;
  ViewFlags = kViewFlags;
  ViewModeByte = kViewModeRunning;
  CallApplicationHook(ServiceSlot::HookStartup);
  return 0;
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
