// The built-in commands that show the world's settings dialogues and boxes:
// the step sizes beside the running world (72), the frame rates (270), the
// world's help pages (296) and the about box (299).
#pragma once

#include <cstdint>

#include "engine/base/system_messages.h"

// Puts these handlers into the CommandTable.
void AddSettingsCommands();

// The build date the about box shows (service slot 379).
extern const char BuildDateText[];

// The rates dialogue's block: frame rate and second rate in 1/256 per
// second, the limit mode (0 none, 1 or 2) and the world clock's rate.
#pragma pack(push, 1)
struct RatesBlock {
  std::uint32_t frameRate;
  std::uint32_t secondRate;
  std::uint32_t limitMode;
  std::uint32_t clockRate;
};
#pragma pack(pop)
static_assert(sizeof(RatesBlock) == 16);

// The about box's block: the build date's address, the version text from
// byte 4, a zero byte at 10.
#pragma pack(push, 1)
struct AboutBlock {
  std::uint32_t buildDate;
  char version[6];
  std::uint8_t end;
};
#pragma pack(pop)
static_assert(sizeof(AboutBlock) == 11);
