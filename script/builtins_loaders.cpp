// The part load keywords: a script replaces a part of the running world (its
// sprites, messages, palette, resources, sounds, the font, a
// binary picture block) while it runs. The part loaders of the world
// database do the work and check what they read; a keyword passes the name
// and answers the loader's status. While a part loads, its errors are the
// script's to handle rather than alerts.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_file_access.h"
#include "script/builtin_handlers.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "script/value_stack.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/sprite_bank.h"

namespace {

// Long enough for any path the part store keeps.
constexpr int kNameCharacters = 259;

void PushNumber(std::int32_t v) { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v)); }

// The name argument as the path of a part file the world may read; false
// when it is not a text of the script's own or names a file that is not the
// world's to read.
bool PopName(std::string* path) {
  // Anything but a text is no name, as for the string functions: the
  // keyword fails and the script goes on.
  const std::int16_t status = ScriptMachine.status;
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  if (ScriptMachine.status == SCRIPT_TYPE_MISMATCH) ScriptMachine.status = status;
  if (ScriptMachine.status <= 0 || address == 0) return false;
  char name[kNameCharacters + 1];
  return CopyScriptText(address, name, kNameCharacters) && name[0] != 0 && WorldPartPath(name, path) == 0;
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
  std::string name;
  if (!PopName(&name)) {
    if (ScriptMachine.status > 0) PushNumber(-1);
    return;
  }
  PushNumber(WhileLoading([&] { return Load(name.c_str()); }));
}

}  // namespace

void HandleLoadMessages() { LoadNamed<LoadMessagePart>(); }
void HandleLoadPalette() { LoadNamed<LoadPalettePart>(); }
void HandleLoadResources() { LoadNamed<LoadResourcePart>(); }
void HandleLoadSounds() { LoadNamed<LoadSoundPart>(); }
void HandleLoadFont() { LoadNamed<LoadFontPart>(); }

void HandleLoadSprites() {
  const auto remap = static_cast<std::int32_t>(PopInteger());
  std::string name;
  if (!PopName(&name)) {
    if (ScriptMachine.status > 0) PushNumber(-1);
    return;
  }
  const std::int32_t status = WhileLoading([&] { return LoadSpritePart(name.c_str()); });
  if (status == 0 && remap != 0) RemapSpritesToPalette();
  PushNumber(status);
}

void HandleLoadPicture() {
  const auto flag = static_cast<std::int32_t>(PopInteger());
  auto n = static_cast<std::int32_t>(PopInteger());
  std::string name;
  const bool named = PopName(&name);
  if (ScriptMachine.status <= 0) return;
  if (n < 1) {
    // The first block that holds nothing.
    n = 0;
    for (int k = 0; k < BINARY_BLOCK_COUNT && n == 0; ++k) {
      if (BinaryBlockData(k) == nullptr) n = k + 1;
    }
  }
  if (n < 1 || n > BINARY_BLOCK_COUNT) return PushNumber(-1);
  if (!named) return PushNumber(-1);
  const std::int32_t block = n - 1;
  const std::int32_t status = WhileLoading([&] { return LoadBinaryBlock(name.c_str(), block, flag); });
  if (status != 0) return PushNumber(status);
  if (LastPictureDrawn == block) {
    // The picture on show is the one replaced: drawn anew from the new bytes.
    LastPictureDrawn = -1;
    SelectViewpoint(CurrentViewpoint);
  }
  PushNumber(n);
}
