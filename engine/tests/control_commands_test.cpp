/*
 * Dispatches command codes, and calls the save and device functions directly, then checks the
 * changed globals and the calls that reach faked services. The fixture answers alerts with
 * g_answerButton, cancels file choices and replaces the program's exit with a counter, so a test
 * can follow an exit through the save question and go on running. Tests of menus, dialogues and
 * pausing replace further entries of ControlCalls, which TearDown restores as a whole. Two later
 * tests build a configuration or preferences part in memory, let the commands edit it and walk its
 * records again.
 */
#include "engine/control_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/command_codes.h"
#include "engine/command_dispatch.h"
#include "engine/config_records.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/tests/viewpoint_test_support.h"
#include "platform/dialog.h"
#include "platform/file_chooser.h"
#include "platform/address_space.h"
#include "engine/base/system_messages.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/tests/world_builder.h"
#include "world/world_load_services.h"

namespace {

// The alert's answer, by the button a person would press.
int g_alerts = 0;
int g_answerButton = 0;
std::string g_alertText;
// Returns 0 for another template, so g_alerts counts alerts alone. The text is copied into a
// string here, while the dialog is at hand, for tests to compare after the command has returned.
int AnswerAlert(int templateId, Dialog& dialog) {
  if (templateId != ALERT_TEMPLATE_ID) return 0;
  ++g_alerts;
  g_alertText = DialogItemText(dialog, ALERT_MESSAGE_ITEM);
  return g_answerButton;
}

// Stands for a cancelled file selector: it reports no choice and leaves the name buffer untouched.
bool NoFileChosen(const FileChooserRequest&, char*, std::size_t) { return false; }

int g_exits = 0;
int g_exitCode = -1;

class ControlCommandsTest : public ViewpointTest {
 protected:
  void SetUp() override {
    ViewpointTest::SetUp();
    previousAnswer_ = SetDialogAutoAnswer(AnswerAlert);
    SetFileChooserHook(NoFileChosen);
    g_alerts = 0;
    g_exits = 0;
    // Starts at a value no test expects, so a 0 found later must have come from an exit call.
    g_exitCode = -1;
    PartModifiedFlags = 0;
    // The table is saved before its first entry is replaced; a copy taken later would carry the
    // fake exit into other tests.
    savedCalls_ = ControlCalls;
    ControlCalls.exitProgram = [](int code) {
      ++g_exits;
      g_exitCode = code;
    };
  }
  void TearDown() override {
    ControlCalls = savedCalls_;
    SetDialogAutoAnswer(previousAnswer_);
    SetFileChooserHook(nullptr);
    PartModifiedFlags = 0;
    DetailLevel = 0;
    ViewpointTest::TearDown();
  }
  DialogAutoAnswer previousAnswer_ = nullptr;
  ControlCommandServices savedCalls_{};
};

TEST_F(ControlCommandsTest, NothingModifiedExitsWithoutAQuestion) {
  EXPECT_EQ(SaveDirtySettings(), DIALOGUE_RESULT_OK);
  EXPECT_EQ(g_alerts, 0);
  DispatchCommand(COMMAND_EXIT);
  EXPECT_EQ(g_exits, 1);
  EXPECT_EQ(g_exitCode, 0);
}

// The button text just labels a failure; id is what AnswerAlert hands back as the pressed button,
// result is what SaveDirtySettings must return for it, and exits tells whether the exit command
// may then go through.
struct Answer {
  const char* button;
  int id;
  std::int32_t result;
  bool exits;
};

// Runs each answer twice, first through SaveDirtySettings and then through the exit command. The
// modified flag must survive the first run, even after Discard, or the second would find nothing
// to ask about and exit whatever the answer.
TEST_F(ControlCommandsTest, TheSaveQuestionsAnswersDecideTheExit) {
  const Answer answers[] = {
      // The alert's buttons answer to 1 (the first choice), 2 (Cancel) and 3.
      {"Discard", 3, DIALOGUE_RESULT_THIRD, true},
      {"Cancel", 2, DIALOGUE_RESULT_CANCEL, false},
      // Save, and the file selector cancelled: nothing may be thrown away.
      {"Save, no file", 1, SAVE_DID_NOT_HAPPEN, false},
  };
  for (const Answer& a : answers) {
    g_answerButton = a.id;
    PartModifiedFlags = PART_MASK_WORLD;
    g_alerts = 0;
    EXPECT_EQ(SaveDirtySettings(), a.result) << a.button;
    EXPECT_EQ(g_alerts, 1) << a.button;
    EXPECT_EQ(PartModifiedFlags, PART_MASK_WORLD) << a.button;
    g_exits = 0;
    DispatchCommand(COMMAND_EXIT);
    EXPECT_EQ(g_exits, a.exits ? 1 : 0) << a.button;
  }
}

// The question names what changed: the world, the settings, or both.
TEST_F(ControlCommandsTest, TheSaveQuestionNamesWhatChanged) {
  const std::pair<std::uint16_t, int> cases[] = {
      {PART_MASK_WORLD, MESSAGE_SAVE_CHANGES_QUESTION},
      {PART_MASK_SOUNDS | PART_MASK_CONFIGURATION, MESSAGE_SAVE_CHANGES_QUESTION},
      {PART_MASK_PREFERENCES, MESSAGE_SAVE_SETTINGS_QUESTION},
      {PART_MASK_SYSTEM_RESOURCES, MESSAGE_SAVE_SETTINGS_QUESTION},
      {PART_MASK_PREFERENCES | PART_MASK_SPRITES, MESSAGE_SAVE_BOTH_QUESTION},
  };
  // The three texts are made distinct so that the alert's text shows which message was picked.
  // Sounds with configuration count as the world's changes, system resources as settings, and
  // preferences with sprites touch both sides.
  SystemMessageTable[MESSAGE_SAVE_CHANGES_QUESTION] = "world";
  SystemMessageTable[MESSAGE_SAVE_SETTINGS_QUESTION] = "settings";
  SystemMessageTable[MESSAGE_SAVE_BOTH_QUESTION] = "both";
  for (const auto& [flags, message] : cases) {
    PartModifiedFlags = flags;
    g_answerButton = 2;  // Cancel
    EXPECT_EQ(SaveDirtySettings(), DIALOGUE_RESULT_CANCEL);
    EXPECT_EQ(g_alertText, SystemMessage(message)) << flags;
  }
  RestoreBuiltInSystemMessages();
}

TEST_F(ControlCommandsTest, DetailStaysWithinItsRange) {
  DetailLevel = 4;
  DispatchCommand(COMMAND_RAISE_DETAIL);
  EXPECT_EQ(DetailLevel, 4);
  // The tick has not moved since the raise, yet this is carried out: a different command is not
  // held to be a repeat.
  DispatchCommand(COMMAND_LOWER_DETAIL);
  EXPECT_EQ(DetailLevel, 3);
  DispatchCommand(COMMAND_LOWER_DETAIL);  // a repeat within 250 ms
  EXPECT_EQ(DetailLevel, 3);
  tick += 300;
  DispatchCommand(COMMAND_LOWER_DETAIL);
  EXPECT_EQ(DetailLevel, 2);
  CurrentStation = 1;  // another station's event: not ours
  // Moves the clock past the repeat window, so the level staying at 2 can be put down to the
  // station alone.
  tick += 300;
  DispatchCommand(COMMAND_LOWER_DETAIL);
  EXPECT_EQ(DetailLevel, 2);
}

TEST_F(ControlCommandsTest, CommandWordsTakeTheirStep) {
  // Codes 260 and 261 step by one whatever this word holds; 262 and 263 step by the word itself,
  // here -25 and 25.
  CommandSizeWord = 25;
  const std::pair<int, std::int16_t> cases[] = {{260, -1}, {261, 1}, {262, -25}, {263, 25}};
  for (const auto& [code, word] : cases) {
    DispatchCommand(static_cast<std::int16_t>(code));
    EXPECT_EQ(CommandWord, word) << code;
  }
}

// In a shared world another station's exit ends that station's program
// only: here it changes nothing, while this station's own exit ends it.
TEST_F(ControlCommandsTest, AnotherStationsExitLeavesThisOneRunning) {
  UserCount = 2;
  LocalStation = 0;
  CurrentStation = 1;
  DispatchCommand(COMMAND_EXIT);
  EXPECT_EQ(g_exits, 0);
  CurrentStation = 0;
  DispatchCommand(COMMAND_EXIT);
  EXPECT_EQ(g_exits, 1);
  UserCount = 1;
}

TEST_F(ControlCommandsTest, PausingIsForASingleUser) {
  // Static, so the lambda can count without a capture; it is set to 0 separately because a static
  // keeps its value if the test runs again in the same process.
  static int pauses;
  pauses = 0;
  ControlCalls.pauseWorld = [] { ++pauses; };
  DispatchCommand(COMMAND_PAUSE);
  EXPECT_EQ(pauses, 1);
  UserCount = 2;
  DispatchCommand(COMMAND_PAUSE);
  EXPECT_EQ(pauses, 1);
}

// A menu of items {flags, event, end mark, sub-menu name}, id from 1.
struct MenuItem {
  // The fakes below serve flags as item attribute 5, event as 12 and end as 18; sub is served as
  // the item's text.
  std::int32_t flags;
  std::int32_t event;
  std::int32_t end;
  const char* sub;
};
std::vector<MenuItem> g_menu;
std::vector<std::string> g_labels;
std::uint8_t g_menuRecord[4];

// Command 128 stands for item 1, so 131 is item 4. The items that run a command share one toggle,
// which makes bit 0x20 of ViewFlags the witness: 128 sets it, 130 clears it, and 131 would set it
// again if the end mark 255 on item 3 were ignored.
TEST_F(ControlCommandsTest, MenuItemsRunTheirCommandOrOpenTheirSubMenu) {
  g_menu = {{0, 0x46000000 + 124, 0, nullptr},  // toggle the fixed pick point
            {0x02, 0, 0, "SUBMENU"},
            {0, 0x46000000 + 124, 255, nullptr},  // the last item of the menu
            {0, 0x46000000 + 124, 0, nullptr}};
  g_labels.clear();
  // Answers to the current menu's name alone. The record's bytes are not read by the fakes, which
  // take their items from g_menu, so its address just has to be non-null.
  ControlCalls.findDialogue = [](const char* name) -> std::uint8_t* {
    return std::strcmp(name, CurrentMenuDialogue) == 0 ? g_menuRecord : nullptr;
  };
  // Item ids start at 1; an id outside the menu gives false and leaves value unwritten.
  ControlCalls.itemAttribute = [](std::uint8_t*, std::uint16_t item, int n, std::int32_t* value) {
    if (item < 1 || item > g_menu.size()) return false;
    const MenuItem& m = g_menu[item - 1];
    *value = n == 5 ? m.flags : n == 12 ? m.event : n == 18 ? m.end : 0;
    return true;
  };
  ControlCalls.itemText = [](std::uint8_t*, std::uint16_t item, int) { return g_menu[item - 1].sub; };
  ControlCalls.setFunctionBarLabels = [](const char* menu) { g_labels.push_back(menu); };
  ViewFlags = 0;
  DispatchCommand(128);  // item 1
  EXPECT_EQ(ViewFlags & 0x20, 0x20u);
  tick += 300;
  DispatchCommand(130);  // item 3, the end of the menu
  EXPECT_EQ(ViewFlags & 0x20, 0u);
  tick += 300;
  DispatchCommand(131);  // item 4 lies beyond it
  EXPECT_EQ(ViewFlags & 0x20, 0u);
  // Drops labels the earlier commands may have set, so that the comparison sees the sub-menu's
  // call by itself.
  g_labels.clear();
  DispatchCommand(129);  // the sub-menu
  EXPECT_EQ(g_labels, std::vector<std::string>{"SUBMENU"});
  ZoneBlockFlag = 1;
  DispatchCommand(129);
  ZoneBlockFlag = 0;
  EXPECT_EQ(g_labels.size(), 1u);
}

// The multi-user dialogue's answers, one block at a time.
std::vector<std::pair<std::uint16_t, std::uint16_t>> g_netAnswers;
int g_netRuns = 0;
// The block the command under test hands to setVariableBlock. It is borrowed: the fake dialogue
// writes its answers there and the test does not free it.
std::uint8_t* g_netBlock = nullptr;

TEST_F(ControlCommandsTest, MultiUserSettingsAskAgainForAStationBeyondTheUsers) {
  PartBuilder records;
  records.Record(CONFIG_GENERAL, std::vector<std::uint8_t>(55, 0));
  const std::vector<std::uint8_t> list = records.Finish();
  std::vector<std::uint8_t> part(PART_HEADER_SIZE, 0);
  // The record list follows a zeroed header of PART_HEADER_SIZE bytes, since the bank takes a
  // whole part and not a bare list.
  part.insert(part.end(), list.begin(), list.end());
  ASSERT_TRUE(FillPartBank(ConfigurationBank, part.data(), static_cast<std::uint32_t>(part.size()), 0));
  SetConfigurationParts({ConfigurationBank.buffer, ConfigurationBank.capacity, ConfigurationBank.used},
                        {nullptr, 0, 0});
  ControlCalls.setVariableBlock = [](void* block, std::uint32_t) { g_netBlock = static_cast<std::uint8_t*>(block); };
  ControlCalls.variableBlock = [](std::uint32_t* size) -> void* {
    *size = 0;
    return nullptr;
  };
  ControlCalls.runDialogue = [](const char*) -> std::uint32_t {
    // Cancels once the prepared answers run out, so a command that kept asking would end here
    // instead of looping, and g_netRuns would not go past the list.
    if (g_netBlock == nullptr || g_netRuns >= static_cast<int>(g_netAnswers.size())) return DIALOGUE_RESULT_CANCEL;
    // The block begins with two little-endian words: the number of users at offset 0 and the
    // station, counted from 1, at offset 2.
    WriteU16LE(g_netBlock, g_netAnswers[g_netRuns].first);
    WriteU16LE(g_netBlock + 2, g_netAnswers[g_netRuns].second);
    ++g_netRuns;
    return DIALOGUE_RESULT_OK;
  };
  // Walks the part afresh on each call, because a body points into a buffer the command edits. A
  // null body means there is no such record.
  auto kind26 = [] {
    ConfigurationRecordWalk walk(DriverEnv.configuration);
    ConfigRecord r;
    while (walk.Next(&r)) {
      if (r.kind == 26) return r;
    }
    return ConfigRecord{};
  };
  // 3 users and station 4: asked again; station 2 is taken.
  g_netAnswers = {{3, 4}, {3, 2}};
  g_netRuns = 0;
  DispatchCommand(COMMAND_MULTI_USER);
  EXPECT_EQ(g_netRuns, 2);
  ConfigRecord r = kind26();
  ASSERT_NE(r.body, nullptr);
  EXPECT_EQ(ReadU16LE(r.body), 3);
  EXPECT_EQ(ReadU16LE(r.body + 2), 1);  // stored 0-based
  EXPECT_EQ(PartModifiedFlags & PART_MASK_CONFIGURATION, PART_MASK_CONFIGURATION);
  // One user: the record goes.
  g_netAnswers = {{1, 1}};
  g_netRuns = 0;
  DispatchCommand(COMMAND_MULTI_USER);
  EXPECT_EQ(kind26().body, nullptr);
  // The bank and the configuration part describe the same memory; after a record has been added
  // and removed they must still agree on where it lies.
  EXPECT_EQ(ConfigurationBank.buffer, ConfigurationPart.buffer);
  // The configuration parts point into the bank's buffer, so they are cleared before it is freed.
  SetConfigurationParts({nullptr, 0, 0}, {nullptr, 0, 0});
  FreePartBank(ConfigurationBank);
}

TEST_F(ControlCommandsTest, ADeviceIsAddedOnceToItsClassGroup) {
  // Preferences: the device library, then a device part with one group of
  // class 5 holding device type 3.
  std::vector<std::uint8_t> library(80, 0);
  std::memcpy(library.data(), "YIS.DEV", 7);
  // The group takes 11 bytes: a 6-byte head of class 5, length 11 and count 1, then a 5-byte entry
  // of type 3, a word 1 and a settings length of 0.
  std::vector<std::uint8_t> devices = {5, 0, 11, 0, 1, 0, 3, 0, 1, 0, 0, 0xFF, 0xFF};
  PartBuilder records;
  records.Record(6, library).Record(33, devices);
  const std::vector<std::uint8_t> list = records.Finish();
  std::vector<std::uint8_t> part(PART_HEADER_SIZE, 0);
  part.insert(part.end(), list.begin(), list.end());
  ASSERT_TRUE(FillPartBank(PreferencesBank, part.data(), static_cast<std::uint32_t>(part.size()), 0));
  SetConfigurationParts({nullptr, 0, 0}, {PreferencesBank.buffer, PreferencesBank.capacity, PreferencesBank.used});
  // The first byte counts the settings after it, so the new entry takes 5 + 2 = 7 bytes.
  const std::uint8_t settings[] = {2, 0xAB, 0xCD};
  EXPECT_EQ(AddDeviceEntry("NEW.DEV", nullptr, 5, 7, settings), 0);
  // Class 5 already holds type 7 from the call before, so the same request is refused.
  EXPECT_EQ(AddDeviceEntry("NEW.DEV", nullptr, 5, 7, settings), -1);
  EXPECT_EQ(AddDeviceEntry("NEW.DEV", nullptr, 4, 7, settings), -1);  // no such group
  std::vector<std::uint16_t> kinds;
  ConfigRecord device{};
  ConfigurationRecordWalk walk(DriverEnv.preferences);
  ConfigRecord r;
  while (walk.Next(&r)) {
    kinds.push_back(r.kind);
    if (r.kind == 33) device = r;
  }
  // One record of kind 32 has appeared, ahead of kind 33. The two refused calls must leave no
  // trace, or a further record would show here.
  EXPECT_EQ(kinds, (std::vector<std::uint16_t>{6, 32, 33}));
  ASSERT_NE(device.body, nullptr);
  EXPECT_EQ(ReadU16LE(device.body + 2), 11 + 7);  // the group grew by the entry
  EXPECT_EQ(ReadU16LE(device.body + 4), 2);       // two entries
  // The new entry starts at offset 11, where the old group ended, so the existing entry keeps its
  // place; its settings begin 5 bytes further on.
  EXPECT_EQ(ReadU16LE(device.body + 11), 7);
  EXPECT_EQ(device.body[11 + 5], 0xAB);
  EXPECT_EQ(PartModifiedFlags & PART_MASK_PREFERENCES, PART_MASK_PREFERENCES);
  SetConfigurationParts({nullptr, 0, 0}, {nullptr, 0, 0});
  FreePartBank(PreferencesBank);
}

}  // namespace
