// The built-in commands that are not camera or object movement: the exit
// with its save question, the world's menu items, the display modes and the
// detail level, pausing, the multi-user and input-device settings, the
// network control, the command statistics and the command words; and
// AddDeviceEntry, which installs a device.
//
// All run on the user-interface thread from DispatchCommand. The dialogues
// are the world's own, run by name through the dialogue system, which the
// program joins here with the shell.
#pragma once

#include <cstdint>

#include "engine/base/system_messages.h"



// The name of the dialogue whose items commands 128-159 run (service slot
// 308 holds the pointer's address); the built-in "PROP_MENU0" until a world
// or an input device names another.
extern const char* CurrentMenuDialogue;
// The command word and its step (service slots 266 and 267), set by
// commands 260-263.
extern std::int16_t CommandWord;
extern std::int16_t CommandSizeWord;
// The dialogue system's current event flags; command 57 sets bit 0x02.
extern std::uint8_t DialogueEventFlags;

// Asks whether to save the modified parts (Save, Discard, Cancel) when any
// part is modified, naming what changed (the world, the settings, or both),
// and saves on Save: the world under a name the user chooses, the
// preferences, the system resources. The answer as a DIALOGUE_RESULT;
// DIALOGUE_RESULT_OK at once when nothing is modified; and
// SAVE_DID_NOT_HAPPEN after Save when a save did not happen (the user
// cancelled its file selector or it failed): what is unsaved stays marked,
// and no caller may throw it away without asking again.
constexpr std::int32_t SAVE_DID_NOT_HAPPEN = -1;
std::int32_t SaveDirtySettings();

// Points the current menu at the built-in "PROP_MENU0", its digit that of
// the first selected input device that is not mouse movement and opened.
void ResetPropertyMenu();

// Installs a device: a library record and a device entry {type, flags 0,
// settings} in the preferences' device part, and the dialogues of
// `resourceFile` merged into the system resources. `settings` is a length
// byte and that many bytes. 0, or -1 for a class without a group, a type the
// group already has, or no device part.
std::int16_t AddDeviceEntry(const char* libraryName, const char* resourceFile, std::uint16_t driverClass,
                            std::uint16_t deviceType, const std::uint8_t* settings);

// Puts the handlers into the CommandTable.
void AddControlCommands();

// What these commands ask of the dialogue system and the shell; the program
// joins them. A null slot does nothing (a dialogue that is not there).
struct ControlCommandServices {
  // The dialogue system: a dialogue by name (null when there is none), run
  // modally on the current variable block (its result, 0 when it is not
  // there); an item's integer attribute and text attribute (id from 1); its
  // flags set or cleared; the open dialogues drawn again; the function bar
  // labelled from a menu dialogue.
  std::uint8_t* (*findDialogue)(const char* name);
  std::uint32_t (*runDialogue)(const char* name);
  bool (*itemAttribute)(std::uint8_t* dialogue, std::uint16_t item, int n, std::int32_t* value);
  const char* (*itemText)(std::uint8_t* dialogue, std::uint16_t item, int n);
  void (*setItemFlags)(std::uint8_t* dialogue, std::uint16_t item, std::uint32_t bits, bool on);
  void (*redrawDialogues)();
  void (*setFunctionBarLabels)(const char* menu);
  // The variable block a dialogue run reads and writes (service slot 146).
  void (*setVariableBlock)(void* block, std::uint32_t size);
  void* (*variableBlock)(std::uint32_t* size);
  // The shell: the paused flag; the end of the program (exit code).
  void (*pauseWorld)();
  void (*exitProgram)(int code);
};
extern ControlCommandServices ControlCalls;
