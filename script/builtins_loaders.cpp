// The load keywords: a script replaces a part of the running world (the
// whole world, sprites, messages, palette, resources, sounds, the font, a
// binary picture block) while it runs. The part loaders of the world
// database do the work and check what they read; a keyword passes the name
// and answers the loader's status. While a part loads, its errors are the
// script's to handle rather than alerts.
#include <cstdint>
#include <cstring>

#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "platform/file_io.h"
#include "script/builtin_handlers.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "script/value_stack.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/sprite_bank.h"
#include "world/timer_pause.h"
#include "world/world_load.h"

namespace {

// Long enough for any path the part store keeps.
constexpr int kNameCharacters = 259;
constexpr char kContainerMarker[] = ".ZWD\\";
constexpr char kTextFormMarker[] = ".YVS\\";

void PushNumber(std::int32_t v) { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v)); }

// The name argument; false when it is not a text of the script's own.
bool PopName(char (&name)[kNameCharacters + 1]) {
  // Anything but a text is no name, as for the string functions: the
  // keyword fails and the script goes on.
  const std::int16_t status = ScriptMachine.status;
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  if (ScriptMachine.status == SCRIPT_TYPE_MISMATCH) ScriptMachine.status = status;
  if (ScriptMachine.status <= 0 || address == 0) return false;
  return CopyScriptText(address, name, kNameCharacters) && name[0] != 0;
}

// Runs a part load with the loading flag set for its duration.
template <typename Load>
std::int32_t WhileLoading(Load&& load) {
  const std::uint8_t before = PartLoadingFlag;
  PartLoadingFlag = 1;
  const std::int32_t status = load();
  PartLoadingFlag = before;
  return status;
}

// The keywords that take a name and answer the loader's status.
template <std::int32_t (*Load)(const char*)>
void LoadNamed() {
  char name[kNameCharacters + 1];
  if (!PopName(name)) {
    if (ScriptMachine.status > 0) PushNumber(-1);
    return;
  }
  PushNumber(WhileLoading([&] { return Load(name); }));
}

// A world's name: a bare name lies beside the current world's configuration
// (beside its container when the configuration is a member of one). False
// when the result does not fit.
bool ResolveWorldPath(const char* name, char* out, std::size_t size) {
  if (std::strchr(name, '\\') != nullptr || std::strchr(name, ':') != nullptr) {
    if (std::strlen(name) >= size) return false;
    std::strcpy(out, name);
    return true;
  }
  char folder[BANK_FOLDER_SIZE + BANK_FILE_NAME_SIZE + 1] = {};
  CopyFieldText(folder, sizeof folder, ConfigurationBank.folder);
  for (const char* marker : {kContainerMarker, kTextFormMarker}) {
    // The folder of a member path is the container's: cut before its name.
    if (char* at = std::strstr(folder, marker)) {
      at[std::strlen(marker) - 1] = 0;
      if (char* slash = std::strrchr(folder, '\\')) {
        slash[1] = 0;
      } else {
        folder[0] = 0;
      }
      break;
    }
  }
  const std::size_t used = std::strlen(folder);
  if (used + std::strlen(name) >= size) return false;
  std::memcpy(out, folder, used);
  std::strcpy(out + used, name);
  return true;
}

// Whether the file opens for reading, with the sounds stopped and the timer
// paused as every file operation has them.
bool OpensForReading(const char* path) {
  if (FileOperations.stopAllSounds != nullptr) FileOperations.stopAllSounds();
  TimerPause paused;
  const FileHandle file = OpenFile(path, FILE_OPEN_READ);
  if (file == NO_FILE) return false;
  CloseFile(file);
  return true;
}

}  // namespace

void HandleLoadMessages() { LoadNamed<LoadMessagePart>(); }
void HandleLoadPalette() { LoadNamed<LoadPalettePart>(); }
void HandleLoadResources() { LoadNamed<LoadResourcePart>(); }
void HandleLoadSounds() { LoadNamed<LoadSoundPart>(); }
void HandleLoadFont() { LoadNamed<LoadFontPart>(); }

void HandleLoadSprites() {
  const auto remap = static_cast<std::int32_t>(PopInteger());
  char name[kNameCharacters + 1];
  if (!PopName(name)) {
    if (ScriptMachine.status > 0) PushNumber(-1);
    return;
  }
  const std::int32_t status = WhileLoading([&] { return LoadSpritePart(name); });
  if (status == 0 && remap != 0) RemapSpritesToPalette();
  PushNumber(status);
}

void HandleLoadPicture() {
  const auto flag = static_cast<std::int32_t>(PopInteger());
  auto n = static_cast<std::int32_t>(PopInteger());
  char name[kNameCharacters + 1];
  const bool named = PopName(name);
  if (ScriptMachine.status <= 0) return;
  if (n < 1) {
    // The first block that holds nothing.
    n = 0;
    for (int k = 0; k < BINARY_BLOCK_COUNT && n == 0; ++k) {
      if (BinaryBlocks[k].buffer == nullptr) n = k + 1;
    }
  }
  if (n < 1 || n > BINARY_BLOCK_COUNT) return PushNumber(-1);
  if (!named) return PushNumber(-1);
  const std::int32_t block = n - 1;
  const std::int32_t status = WhileLoading([&] { return LoadBinaryBlock(name, block, flag); });
  if (status != 0) return PushNumber(status);
  if (LastPictureDrawn == block) {
    // The picture on show is the one replaced: drawn anew from the new bytes.
    LastPictureDrawn = -1;
    SelectViewpoint(CurrentViewpoint);
  }
  PushNumber(n);
}

void HandleLoadWorld() {
  char name[kNameCharacters + 1];
  if (!PopName(name)) return;
  char path[kNameCharacters + 1];
  if (!ResolveWorldPath(name, path, sizeof path) || !OpensForReading(path)) return;
  LoadWorld(path);
  SelectViewpoint(ViewpointChainHead);
  // The objects this pass would go on with belong to the old world.
  ScriptMachine.status = SCRIPT_END_PASS;
  ScriptMachine.resumeBlock = nullptr;
}
