#include "engine/engine_settings.h"

namespace {

// The built-in values, shared by the definitions and ResetEngineSettings.
constexpr std::uint16_t kKeyboardWord0 = 4;
constexpr std::uint16_t kKeyboardWord1 = 1;
constexpr std::int32_t kDisplayListLimit = 40000;
constexpr std::uint8_t kBackgroundColour = 1;
constexpr std::int32_t kMovementStep = 1000;
constexpr std::uint16_t kRotationStep = 911;
constexpr std::uint32_t kWorkBufferSize = 4000;
constexpr std::uint16_t kKeptSettingsWord = 0xFFFF;
constexpr std::uint16_t kSecondPeriod = 100;
constexpr std::uint16_t kShortestFramePeriod = 50;
constexpr std::int16_t kPolygonPointSize = 4;
constexpr std::uint16_t kWorldClockRate = 256;
constexpr MultiUserSettings kNetwork = {0, 30000, 1500, 100};
constexpr DialogueTimingSettings kDialogueTimings = {400, 16, 200, 16, 300, 80, 50};

}  // namespace

std::uint32_t ConfiguredTimerPeriod[4];
std::uint8_t WorldSetting;
std::uint16_t KeyboardSettings[2] = {kKeyboardWord0, kKeyboardWord1};
std::int16_t DetailBias;
std::uint8_t DisplayModeNumber;
std::uint8_t BackdropMode;
std::int32_t DisplayListLimit = kDisplayListLimit;
std::uint8_t BackgroundColour = kBackgroundColour;
std::int8_t DetailLevel;
std::uint32_t ViewFlags;
std::int32_t MovementStep = kMovementStep;
std::uint16_t RotationStep = kRotationStep;
std::uint32_t WorkBufferSize = kWorkBufferSize;
std::uint16_t KeptSettingsWord = kKeptSettingsWord;
std::uint16_t SecondPeriod = kSecondPeriod;
std::uint16_t ShortestFramePeriod = kShortestFramePeriod;
std::int16_t PolygonPointSize = kPolygonPointSize;
std::uint16_t WorldClockRate = kWorldClockRate;
std::uint8_t ViewModeByte;
std::int16_t UserCount = 1;
MultiUserSettings ConfiguredNetwork = kNetwork;
DialogueTimingSettings DialogueTimings = kDialogueTimings;

void ResetEngineSettings() {
  for (std::uint32_t& period : ConfiguredTimerPeriod) period = 0;
  WorldSetting = 0;
  KeyboardSettings[0] = kKeyboardWord0;
  KeyboardSettings[1] = kKeyboardWord1;
  DetailBias = 0;
  DisplayModeNumber = 0;
  BackdropMode = 0;
  DisplayListLimit = kDisplayListLimit;
  BackgroundColour = kBackgroundColour;
  DetailLevel = 0;
  ViewFlags = 0;
  MovementStep = kMovementStep;
  RotationStep = kRotationStep;
  WorkBufferSize = kWorkBufferSize;
  KeptSettingsWord = kKeptSettingsWord;
  SecondPeriod = kSecondPeriod;
  ShortestFramePeriod = kShortestFramePeriod;
  PolygonPointSize = kPolygonPointSize;
  WorldClockRate = kWorldClockRate;
  ViewModeByte = 0;
  UserCount = 1;
  ConfiguredNetwork = kNetwork;
  DialogueTimings = kDialogueTimings;
}
