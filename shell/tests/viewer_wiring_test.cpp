// The viewer as its assembly joins it: every hook, frame phase, service table
// entry and service slot is served, except what ViewerNotBuilt names with
// what it waits for. A forgotten join fails here by name; so does a list
// entry that has since been served.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dialogue/dialogue_drawing.h"
#include "engine/base/alert_box.h"
#include "engine/base/command_codes.h"
#include "engine/command_dispatch.h"
#include "engine/config_records.h"
#include "engine/configured_parts.h"
#include "engine/control_commands.h"
#include "engine/driver_environment.h"
#include "engine/engine_startup.h"
#include "engine/frame_phases.h"
#include "engine/host/viewer_service_record.h"
#include "engine/object_scripts.h"
#include "engine/screen_calls.h"
#include "engine/viewpoints.h"
#include "render/view_sources.h"
#include "shell/shell_state.h"
#include "shell/viewer_assembly.h"
#include "world/insert_world_bytes.h"
#include "world/instantiate.h"
#include "world/motion_paths.h"
#include "world/object_tree_edits.h"
#include "world/old_resources.h"
#include "world/part_commands.h"
#include "shell/bank_pointer_table.h"
#include "world/pick_list_entry.h"
#include "world/script_reach.h"
#include "world/sprite_display.h"
#include "world/timer_pause.h"
#include "world/world_load_services.h"

namespace {

// One entry of a table: its name and bytes.
struct Field {
  // The key that both kServedByTheirOwner and the not-built list are searched with, so its
  // spelling has to match theirs exactly: "FrameCalls.drawText" for a table entry, the bare
  // variable name for a global hook.
  std::string name;
  // Points into the live table and owns nothing. Reading through it after AssembleViewer gives the
  // joined value, which is why the starting value has to be copied elsewhere.
  const void* at;
  // Entries are compared as raw bytes of this length, so function pointers of different signatures
  // fit in one list without casts.
  std::size_t size;
};

// Takes the table object, not its type, because the entry's address and size are read from it. The
// # operators spell both arguments as written and the adjacent strings merge: FIELD(PickList, run)
// gets the name "PickList.run". Renaming a table or an entry therefore changes its key too.
#define FIELD(table, field) Field{#table "." #field, &table.field, sizeof table.field}
// For a hook that is a variable of its own; its key has no table part and no dot.
#define GLOBAL(name) Field{#name, &name, sizeof name}

// Every table and hook the assembly joins. A table's list names all of its
// function entries: the size checks keep the lists whole when a table grows.
std::vector<Field> Fields() {
  // Each number is the count of FIELD lines for that table below, for example 24 for FrameCalls
  // and 44 for WorldEngine. An entry added to a struct stops the build here; raise the number and
  // add the matching FIELD line together, since the assertion sees only the size of the struct and
  // not the list.
  static_assert(sizeof(FramePhases) == 24 * sizeof(void*));
  static_assert(sizeof(WorldEngineHooks) == 44 * sizeof(void*));
  static_assert(sizeof(WorldSetupServices) == 11 * sizeof(void*));
  static_assert(sizeof(SpriteDisplayCalls) == 5 * sizeof(void*));
  static_assert(sizeof(FileOperationCalls) == 4 * sizeof(void*));
  static_assert(sizeof(ScreenCalls) == 2 * sizeof(void*));
  static_assert(sizeof(ObjectScriptMachine) == 3 * sizeof(void*));
  static_assert(sizeof(UserCommandServices) == 2 * sizeof(void*));
  static_assert(sizeof(ViewpointServiceTable) == 5 * sizeof(void*));
  static_assert(sizeof(ConfigurationServiceTable) == 3 * sizeof(void*));
  static_assert(sizeof(EngineStartupServices) == 2 * sizeof(void*));
  static_assert(sizeof(PartCommandServices) == 6 * sizeof(void*));
  static_assert(sizeof(OldResourceMeasures) == 3 * sizeof(void*));
  static_assert(sizeof(PickListCalls) == 1 * sizeof(void*));
  static_assert(sizeof(ControlCommandServices) == 11 * sizeof(void*));
  static_assert(sizeof(WorldEditServices) == 3 * sizeof(void*));
  static_assert(sizeof(ShellEngineLinks) == 9 * sizeof(void*));
  static_assert(sizeof(ViewSources) == 8 * sizeof(void*));
  // The position in this list ties an entry to its starting bytes in Snapshot. Both come from this
  // one function, so a line added anywhere in it reaches the snapshot and the check together, and
  // the indexes keep agreeing.
  return {
      FIELD(FrameCalls, viewpointRecord), FIELD(FrameCalls, currentViewpoint), FIELD(FrameCalls, worldRoot),
      FIELD(FrameCalls, updateObjectMotion), FIELD(FrameCalls, runObjectScripts), FIELD(FrameCalls, pickObjectAt),
      FIELD(FrameCalls, renderView), FIELD(FrameCalls, startViewDisplayLists), FIELD(FrameCalls, sortDisplayList),
      FIELD(FrameCalls, drawText), FIELD(FrameCalls, showScriptWindows), FIELD(FrameCalls, presentFrame),
      FIELD(FrameCalls, presentMode), FIELD(FrameCalls, drawBackdrop), FIELD(FrameCalls, flushDrawLists),
      FIELD(FrameCalls, updateGauges), FIELD(FrameCalls, keepPointerViewList),
      FIELD(FrameCalls, restorePointerViewList), FIELD(FrameCalls, openTimingDialogue),
      FIELD(FrameCalls, closeTimingDialogue), FIELD(FrameCalls, redrawTimingDialogue),
      FIELD(FrameCalls, timingTemplate), FIELD(FrameCalls, triangleCount),
      FIELD(FrameCalls, removeInputMessages),

      FIELD(WorldEngine, currentPointerImage), FIELD(WorldEngine, setPointerImage), FIELD(WorldEngine, relayoutView),
      FIELD(WorldEngine, setDocumentTitle), FIELD(WorldEngine, showFileInformation),
      FIELD(WorldEngine, clearDisplayPicture),
      FIELD(WorldEngine, stopAllSounds),
      FIELD(WorldEngine, forgetPointerZone), FIELD(WorldEngine, resetPropertyMenu),
      FIELD(WorldEngine, forgetWorldTables), FIELD(WorldEngine, freeMotionPaths),
      FIELD(WorldEngine, unloadWorldLibraryModules), FIELD(WorldEngine, loadConfiguredLibraries),
      FIELD(WorldEngine, clearConfigurationPointers), FIELD(WorldEngine, applyConfigurationSizes),
      FIELD(WorldEngine, configurationCounts), FIELD(WorldEngine, setConfigurationCounts),
      FIELD(WorldEngine, viewFlags), FIELD(WorldEngine, setViewFlags), FIELD(WorldEngine, applyKeyboardTranslation),
      FIELD(WorldEngine, writeConfigurationRecords), FIELD(WorldEngine, selectDeviceDrivers),
      FIELD(WorldEngine, restartDrivers), FIELD(WorldEngine, loadSystemMessages),
      FIELD(WorldEngine, loadSystemResources), FIELD(WorldEngine, loadConfiguredWorld),
      FIELD(WorldEngine, loadConfiguredShapes), FIELD(WorldEngine, loadConfiguredPalette),
      FIELD(WorldEngine, loadConfiguredMessages), FIELD(WorldEngine, loadConfiguredSounds),
      FIELD(WorldEngine, loadConfiguredResources), FIELD(WorldEngine, loadConfiguredBinaryBlocks),
      FIELD(WorldEngine, loadConfiguredSprites), FIELD(WorldEngine, useDefaultPalette),
      FIELD(WorldEngine, fitViewpoints), FIELD(WorldEngine, setPointerRange), FIELD(WorldEngine, selectViewpoint),
      FIELD(WorldEngine, setUpWorld), FIELD(WorldEngine, storeCamera), FIELD(WorldEngine, settingsSetUp),
      FIELD(WorldEngine, highestLayerUsed),
      FIELD(WorldEngine, ensureLayers), FIELD(WorldEngine, saveDirtySettings),
      FIELD(WorldEngine, showStatusText),

      FIELD(WorldEdits, followScriptPointers), FIELD(WorldEdits, dispatchCommand),
      FIELD(WorldEdits, localWorldViewpoint),
      FIELD(WorldSetup, closeFocusedChain), FIELD(WorldSetup, closeScriptFiles),
      FIELD(WorldSetup, callApplicationHook), FIELD(WorldSetup, resetScriptMachine),
      FIELD(WorldSetup, resetScriptPools), FIELD(WorldSetup, prepareEngine), FIELD(WorldSetup, relightWorld),
      FIELD(WorldSetup, startWorldTimers), FIELD(WorldSetup, endProgram), FIELD(WorldSetup, worldPath),
      FIELD(WorldSetup, partErrorReport),

      FIELD(SpriteDisplay, setSpriteBank), FIELD(SpriteDisplay, resizeSaveArea), FIELD(SpriteDisplay, placeSprite),
      FIELD(SpriteDisplay, sizeSprite), FIELD(SpriteDisplay, worldSpriteCount),

      FIELD(FileOperations, pauseTimer), FIELD(FileOperations, resumeTimer), FIELD(FileOperations, stopAllSounds),
      FIELD(FileOperations, showLoadingFile),
      FIELD(Screen, clearAllDisplays), FIELD(Screen, presentFrame),
      FIELD(ObjectScriptCalls, runScript), FIELD(ObjectScriptCalls, leftResumePoint),
      FIELD(ObjectScriptCalls, frameTimerFlags),
      FIELD(UserCommands, script), FIELD(UserCommands, runScript),
      FIELD(ViewpointCalls, forceGauges), FIELD(ViewpointCalls, setViewpointButtons),
      FIELD(ViewpointCalls, setFunctionBarLabels), FIELD(ViewpointCalls, setUpWorld),
      FIELD(ViewpointCalls, fireObject),
      FIELD(ConfigurationServices, getPartSize), FIELD(ConfigurationServices, loadConfiguredLibrary),
      FIELD(ConfigurationServices, bankFileName),
      FIELD(EngineStartup, clearDdeTables), FIELD(EngineStartup, freeClipboard),
      FIELD(PartCommandCalls, fetchFile), FIELD(PartCommandCalls, loadPaletteFile),
      FIELD(PartCommandCalls, setOpenDialoguesAside), FIELD(PartCommandCalls, reopenDialogues),
      FIELD(PartCommandCalls, fitViewpoints), FIELD(PartCommandCalls, reselectPalette),
      FIELD(OldResourceMeasure, textWidth), FIELD(OldResourceMeasure, systemSpriteWidth),
      FIELD(OldResourceMeasure, characterWidth), FIELD(PickList, run),
      FIELD(ControlCalls, findDialogue), FIELD(ControlCalls, runDialogue), FIELD(ControlCalls, itemAttribute),
      FIELD(ControlCalls, itemText), FIELD(ControlCalls, setItemFlags), FIELD(ControlCalls, redrawDialogues),
      FIELD(ControlCalls, setFunctionBarLabels), FIELD(ControlCalls, setVariableBlock),
      FIELD(ControlCalls, variableBlock), FIELD(ControlCalls, pauseWorld), FIELD(ControlCalls, exitProgram),

      FIELD(DriverEnv, viewModeByte), FIELD(DriverEnv, pointerStateFlags), FIELD(DriverEnv, captureCentre),
      FIELD(DriverEnv, markPreferencesModified), FIELD(DriverEnv, addStatusLine),
      FIELD(DriverEnv, showLoadingText), FIELD(DriverEnv, saveOpenDialogues), FIELD(DriverEnv, reopenDialogues),
      FIELD(DriverEnv, loadSpritePart), FIELD(DriverEnv, refitViewsToDisplay),

      FIELD(ShellEngine, initialPointerFlags), FIELD(ShellEngine, pickObjectAt),
      FIELD(ShellEngine, updateHyperlinkHover), FIELD(ShellEngine, pollMoveBarDrag),
      FIELD(ShellEngine, saveDirtySettings), FIELD(ShellEngine, savePreferences),
      FIELD(ShellEngine, saveSystemResources), FIELD(ShellEngine, runSetupSheet),
      FIELD(ShellEngine, userActedInView),

      FIELD(ViewInputs, camera), FIELD(ViewInputs, viewMatrix), FIELD(ViewInputs, orthoDepth),
      FIELD(ViewInputs, objectWorldPosition), FIELD(ViewInputs, viewpointObject), FIELD(ViewInputs, motionPath),
      FIELD(ViewInputs, binaryBlock), FIELD(ViewInputs, worldBackdrop),

      GLOBAL(SetViewpointAvailability), GLOBAL(AlertReleaseHeldKeys), GLOBAL(ScriptReadableRoom),
  };
}

// Entries whose own subsystem serves them from the start (a null among them
// means the subsystem's default on purpose: the frame's own camera, motion
// paths and backdrop settings, and the run-time exit after a set-up that
// cannot go on).
const std::set<std::string> kServedByTheirOwner = {
    "FrameCalls.viewpointRecord", "FrameCalls.currentViewpoint", "FrameCalls.worldRoot",
    "FrameCalls.updateObjectMotion", "FrameCalls.runObjectScripts", "FrameCalls.pickObjectAt",
    "WorldEngine.freeMotionPaths", "WorldEngine.useDefaultPalette", "WorldEngine.setUpWorld",
    "WorldEngine.highestLayerUsed", "WorldEngine.ensureLayers",
    "WorldSetup.endProgram",
    "ObjectScriptCalls.frameTimerFlags", "UserCommands.script",
    "ViewpointCalls.setUpWorld", "ViewpointCalls.fireObject",
    "ConfigurationServices.getPartSize", "ConfigurationServices.loadConfiguredLibrary",
    "ViewInputs.camera", "ViewInputs.motionPath", "ViewInputs.worldBackdrop",
};

// The tables as the program starts, before anything joins them: taken while
// the test program's own objects are constructed, before any test runs.
struct Snapshot {
  // One copy per entry of Fields(), at the same index; the inner length is that entry's size.
  std::vector<std::vector<unsigned char>> bytes;
  // Copies the contents rather than keeping addresses, because AssembleViewer writes to the very
  // places the fields point at. Tables with constant initial values already hold them here, since
  // constant initialization comes before the construction of objects like this one.
  Snapshot() {
    for (const Field& f : Fields()) {
      // Any object may be read through unsigned char, so this works whatever the entry's real type
      // is.
      const auto* p = static_cast<const unsigned char*>(f.at);
      bytes.emplace_back(p, p + f.size);
    }
  }
};
// Has to stay at namespace scope. Built inside a test, it could be taken after an earlier test had
// already called AssembleViewer; every joined entry would then look unchanged and be reported as
// unjoined.
const Snapshot kAtStart;

// The list holds two kinds of key, "Table.entry" for the fields and "service slot N" for the
// service record, and each test looks up only its own kind. A set drops repeated names silently,
// so the last test walks the list itself to find them.
std::set<std::string> NotBuiltNames() {
  std::set<std::string> names;
  for (std::size_t i = 0; i < ViewerNotBuiltCount; ++i) names.insert(ViewerNotBuilt[i].entry);
  return names;
}

// Starts every name on a new indented line, so a failure message reads as a list; no names give an
// empty text.
std::string Lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += "\n  " + n;
  return text;
}

// Stands in for a null test on entries whose type is no longer known here. A single byte other
// than zero makes the entry count as set.
bool AllZero(const void* at, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(at);
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// An entry passes in two cases: served and not listed, or listed and not served. The other two
// combinations each fill a list of their own, so one run reports every wrong entry by name instead
// of stopping at the first.
TEST(ViewerWiring, EveryHookAndTableEntryIsJoinedOrNamedAsNotBuilt) {
  // Each test that looks at joined state assembles the viewer itself, so it also works when run
  // alone through a filter. In a full run the assembly is thus repeated in one process and has to
  // stand that.
  AssembleViewer();
  const std::set<std::string> notBuilt = NotBuiltNames();
  const std::vector<Field> fields = Fields();
  std::vector<std::string> unjoined;
  std::vector<std::string> listedButJoined;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    // Compares with the bytes from program start, not with those before this call, so an assembly
    // done by an earlier test does not hide a join.
    const bool unchanged = std::memcmp(f.at, kAtStart.bytes[i].data(), f.size) == 0;
    const bool owned = kServedByTheirOwner.count(f.name) != 0;
    // An owned entry needs only a value, whoever set it, and endProgram and the owned ViewInputs
    // entries may even be null. Any other entry must differ from its start and not be null: a
    // default left in place fails, and so does one overwritten with null. ViewInputs.viewMatrix is
    // not in the owned set, so the prefix test never excuses it.
    const bool served = owned ? (f.name == "WorldSetup.endProgram" || f.name.rfind("ViewInputs.", 0) == 0 ||
                                 !AllZero(f.at, f.size))
                              : !unchanged && !AllZero(f.at, f.size);
    const bool listed = notBuilt.count(f.name) != 0;
    if (!served && !listed) unjoined.push_back(f.name);
    if (served && listed) listedButJoined.push_back(f.name);
  }
  // Both expectations are non-fatal, so forgotten joins and outdated list entries show up in the
  // same run.
  EXPECT_TRUE(unjoined.empty()) << "joined nowhere and not named as not built: " << Lines(unjoined);
  EXPECT_TRUE(listedButJoined.empty()) << "named as not built but joined: "
                                       << Lines(listedButJoined);
}

// The assembly hands over the bank pointer table, and every bank whose block
// the viewer replaces, moves or frees while it runs has its rows there, each
// with something to do.
TEST(ViewerWiring, EveryBankThatChangesWhileTheViewerRunsHasItsPointerRows) {
  AssembleViewer();
  const std::span<const BankPointerRow> rows = BankPointerTable();
  // Compares addresses, not contents: the assembly must have handed over this very table. It is
  // fatal because the checks below would otherwise speak of some other table.
  ASSERT_EQ(rows.data(), BANK_POINTER_TABLE);
  // Banks are matched by address; the text beside each one serves the failure message only. A bank
  // that starts to change while the viewer runs needs a line here as well as its rows in the
  // table.
  const std::pair<const PartBank*, const char*> banks[] = {
      {&ConfigurationBank, "configuration"}, {&PreferencesBank, "preferences"}, {&WorldBank, "world"},
      {&ShapeBank, "shapes"},         {&PaletteBank, "palette"},          {&MessageBank, "messages"},
      {&SystemMessageBank, "system messages"}, {&ResourceBank, "resources"},
      {&SystemResourceBank, "system resources"}, {&SpriteBank, "sprites"}, {&SoundBank, "sounds"},
      {&FontBank, "fonts"}};
  for (const auto& [bank, name] : banks) {
    // A plain variable for the lambda to capture; a structured binding such as bank could not be
    // captured before C++20.
    const PartBank* wanted = bank;
    const bool listed =
        std::any_of(rows.begin(), rows.end(), [wanted](const BankPointerRow& r) { return r.bank == wanted; });
    EXPECT_TRUE(listed) << "no row for the " << name << " bank";
  }
  // Goes over the whole table, so rows for banks outside the list above are held to the same
  // rules.
  for (const BankPointerRow& row : rows) {
    // One of the two actions is enough; only a row with neither fails. The holder names the row in
    // the message, which is why the next check wants it filled in. It must not be null, since
    // strlen reads it.
    EXPECT_TRUE(row.release != nullptr || row.renew != nullptr) << row.holder;
    EXPECT_NE(std::strlen(row.holder), 0u);
  }
}

TEST(ViewerWiring, EveryServiceSlotHoldsItsServiceOrVariableOrIsNamedAsNotBuilt) {
  AssembleViewer();
  const std::set<std::string> notBuilt = NotBuiltNames();
  std::vector<std::string> missing;
  std::vector<std::string> listedButFilled;
  for (int n = 0; n < SERVICE_RECORD_SLOTS; ++n) {
    // Must match the not-built list letter for letter: slot 7 is looked up as "service slot 7".
    const std::string name = "service slot " + std::to_string(n);
    bool filled = true;
    // What counts as filled depends on the kind of slot. Services and direct entries are judged by
    // IsMissingService, while a data slot only needs a pointer, whatever the variable behind it
    // holds.
    switch (ServiceSlotKindOf(n)) {
      case SERVICE_KIND_SERVICE:
      case SERVICE_KIND_DIRECT:
        filled = !IsMissingService(n);
        break;
      case SERVICE_KIND_DATA:
        filled = ViewerServiceRecord.slot[n] != nullptr;
        break;
      default:
        // Continues the for loop, not just the switch, so a slot of these kinds enters neither
        // list.
        continue;  // hooks, run-time, empty, zero and null slots hold what they should
    }
    const bool listed = notBuilt.count(name) != 0;
    // The service's own name is added only after the lookup, for the reader of the message; the
    // list's keys do not contain it.
    if (!filled && !listed) missing.push_back(name + " " + ServiceSlotName(n));
    if (filled && listed) listedButFilled.push_back(name + " " + ServiceSlotName(n));
  }
  EXPECT_TRUE(missing.empty()) << "not filled and not named as not built: " << Lines(missing);
  EXPECT_TRUE(listedButFilled.empty()) << "named as not built but filled: "
                                       << Lines(listedButFilled);
}

TEST(ViewerWiring, EveryCommandCodeHasItsHandler) {
  AssembleViewer();
  std::vector<std::string> unanswered;
  for (int code = 0; code < COMMAND_TABLE_SIZE; ++code) {
    if (CommandTable[code] == nullptr || CommandTable[code] == CommandNotBuilt) unanswered.push_back(std::to_string(code));
  }
  EXPECT_TRUE(unanswered.empty()) << "command codes without a handler: " << Lines(unanswered);
}

// Reads the list alone and needs no assembled viewer.
TEST(ViewerWiring, EveryNotBuiltEntrySaysWhatItWaitsFor) {
  std::set<std::string> seen;
  for (std::size_t i = 0; i < ViewerNotBuiltCount; ++i) {
    const NotBuiltEntry& e = ViewerNotBuilt[i];
    // The second part of insert's result is false when the name was already in the set, which
    // makes the repeated entry fail while the first one passes.
    EXPECT_TRUE(seen.insert(e.entry).second) << "named twice: " << e.entry;
    EXPECT_NE(std::string(e.waitsFor), "") << e.entry;
  }
}

}  // namespace
