/*
 * Holds the engine's settings as plain globals and restores them on request. The definitions give
 * the values in force before any configuration record is applied, and the reset writes them again
 * at run time. The reset also reaches the view mode state, the world clock rate and the general
 * settings that driver control reads from DriverEnv.
 */
#include "engine/world_clock.h"
#include "engine/engine_settings.h"

#include "engine/driver_environment.h"

namespace {

// The built-in values, shared by the definitions and ResetEngineSettings.
constexpr std::uint8_t kBackgroundColour = 1;
constexpr std::int32_t kMovementStep = 1000;
constexpr std::uint16_t kRotationStep = 911;
constexpr std::uint32_t kWorkBufferSize = 4000;
constexpr std::uint16_t kKeptSettingsWord = 0xFFFF;
constexpr std::uint16_t kSecondPeriod = 100;
// A floor of 50 ms a frame caps the rate at 1000 / 50 = 20 frames a second.
constexpr std::uint16_t kShortestFramePeriod = 50;
// Values are matched to fields by position, so reordering DialogueTimingSettings would silently
// shift them. Distances are squared: 16 means 4 pixels.
constexpr DialogueTimingSettings kDialogueTimings = {400, 16, 200, 16, 300, 80, 50};

}  // namespace

std::uint8_t WorldSetting;
std::int16_t DetailBias;
std::uint8_t BackdropMode;
std::uint8_t BackgroundColour = kBackgroundColour;
std::int8_t DetailLevel;
std::int32_t MovementStep = kMovementStep;
std::uint16_t RotationStep = kRotationStep;
std::uint32_t WorkBufferSize = kWorkBufferSize;
std::uint16_t KeptSettingsWord = kKeptSettingsWord;
std::uint16_t SecondPeriod = kSecondPeriod;
std::uint16_t ShortestFramePeriod = kShortestFramePeriod;
std::uint8_t AmbientLevel = 0;
std::uint8_t InitialAmbientLevel = 0;
std::int16_t UserCount = 1;
DialogueTimingSettings DialogueTimings = kDialogueTimings;

void ResetEngineSettings() {
  WorldSetting = 0;
  DetailBias = 0;
  BackdropMode = 0;
  BackgroundColour = kBackgroundColour;
  DetailLevel = 0;
  ViewFlags = 0;
  MovementStep = kMovementStep;
  RotationStep = kRotationStep;
  WorkBufferSize = kWorkBufferSize;
  KeptSettingsWord = kKeptSettingsWord;
  SecondPeriod = kSecondPeriod;
  ShortestFramePeriod = kShortestFramePeriod;
  ViewModeByte = VIEW_MODE_NONE;
  UserCount = 1;
  DialogueTimings = kDialogueTimings;
  // The general settings driver control reads take their built-in values
  // from DriverEnvironment's own initialisers.
  const DriverEnvironment builtIn;
  // Copied field by field, because assigning the whole of builtIn would also wipe the folder,
  // configuration and preferences that start-up puts in DriverEnv.
  for (int i = 0; i < 4; ++i) DriverEnv.timerPeriods[i] = builtIn.timerPeriods[i];
  DriverEnv.keyboardWord0 = builtIn.keyboardWord0;
  DriverEnv.keyboardWord1 = builtIn.keyboardWord1;
  DriverEnv.displayMode = builtIn.displayMode;
  DriverEnv.polygonPointSize = builtIn.polygonPointSize;
  WorldClockRate.store(BUILT_IN_CLOCK_RATE, std::memory_order_relaxed);
  DriverEnv.displayListLimit = builtIn.displayListLimit;
  DriverEnv.station = builtIn.station;
  DriverEnv.connectionWait = builtIn.connectionWait;
  DriverEnv.timeOut = builtIn.timeOut;
  DriverEnv.thirdNetworkValue = builtIn.thirdNetworkValue;
  // Stores an address, so later changes to ViewModeByte show through DriverEnv without another
  // copy.
  DriverEnv.viewModeByte = &ViewModeByte;
}
