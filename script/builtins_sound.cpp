// Sound built-ins: scripts play the world's sounds through the selected
// sound drivers with short MIDI-style messages (program, note, velocity and a
// pan controller), optionally placed in space relative to the camera, and
// then change the pitch, pan and volume of a playing voice or ask whether it
// still plays. With no sound driver selected nothing is sent and the answers
// are those of a missing voice.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/driver_classes.h"
#include "engine/base/fixed_math.h"
#include "engine/object_geometry.h"
#include "engine/viewpoint_record.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "script/builtin_handlers.h"
#include "script/builtins_object_support.h"
#include "script/script_memory.h"
#include "script/value_stack.h"
#include "world/object_index.h"

namespace {

constexpr std::uint8_t MIDI_CONTROLLER = 0xB0;
constexpr std::uint8_t MIDI_PROGRAM = 0xC0;
constexpr std::uint8_t MIDI_NOTE_ON = 0x90;
constexpr std::uint8_t PAN_CONTROLLER = 0x37;
constexpr int CHANNELS = 16;
constexpr double PAN_PER_DEGREE = 0.35555555555555557;

enum VoiceOperation : std::uint16_t {
  VOICE_PITCH = 1,
  VOICE_PAN = 2,
  VOICE_VOLUME = 3,
  VOICE_STATE = 0x8000,
};

#pragma pack(push, 1)
struct VoiceRequest {
  std::uint32_t voice;
  std::uint16_t operation;
  std::uint32_t value;
};
#pragma pack(pop)
static_assert(sizeof(VoiceRequest) == 10);

// The message handed to the drivers: a count byte, then that many bytes.
std::uint8_t g_message[256];
VoiceRequest g_request;

int SoundDriverCount() { return SelectedDriverCounts[DRIVER_CLASS_SOUND]; }
int SoundDriverAt(int k) { return SelectedDriverLists[DRIVER_CLASS_SOUND][k] % DRIVERS_PER_CLASS; }

// Sends g_message to every selected sound driver, each made current in turn;
// the first driver's answer (a pointer to a voice handle, or null).
DriverWord SendMessage() {
  DriverWord first = 0;
  for (int k = 0; k < SoundDriverCount(); ++k) {
    const int i = SoundDriverAt(k);
    CurrentDriverIndex[DRIVER_CLASS_SOUND] = static_cast<std::uint16_t>(i);
    const DriverWord answer = CallDriverSlot(DRIVER_CLASS_SOUND, i, SOUND_SLOT_PLAY, reinterpret_cast<DriverWord>(g_message));
    if (k == 0) first = answer;
  }
  return first;
}

// A voice request to the first selected sound driver: the word its answer
// points at, or `missing` when there is no driver or it answers null.
std::uint32_t ControlVoice(std::uint32_t voice, VoiceOperation operation, std::uint32_t value, std::uint32_t missing) {
  if (SoundDriverCount() == 0) return missing;
  const int i = SoundDriverAt(0);
  CurrentDriverIndex[DRIVER_CLASS_SOUND] = static_cast<std::uint16_t>(i);
  g_request = VoiceRequest{voice, operation, value};
  const DriverWord answer =
      CallDriverSlot(DRIVER_CLASS_SOUND, i, SOUND_SLOT_CONTROL_VOICE, reinterpret_cast<DriverWord>(&g_request));
  if (answer == 0) return missing;
  return ReadU32LE(reinterpret_cast<const void*>(answer));
}

// Where the running object's sound comes from: the pan (0 to 127) from the
// direction of the object as the camera faces, and the loudness of
// `volume` (negative) at the object's distance from the camera.
struct Placement {
  std::uint8_t pan;
  std::uint8_t volume;
};

Placement PlaceSound(std::int32_t volume) {
  std::int32_t centre[3];
  WorldCentre(ScriptMachine.currentObject, centre, nullptr);
  const std::int64_t d[3] = {std::int64_t{CameraRecord.xview} - centre[0], std::int64_t{CameraRecord.yview} - centre[1],
                             std::int64_t{CameraRecord.zview} - centre[2]};
  std::int64_t reduced[3] = {d[0], d[1], d[2]};
  while (std::llabs(reduced[0]) > 32000 || std::llabs(reduced[1]) > 32000 || std::llabs(reduced[2]) > 32000)
    for (std::int64_t& c : reduced) c >>= 1;
  const std::uint16_t heading = VectorAngles(static_cast<std::int32_t>(reduced[0]), static_cast<std::int32_t>(reduced[1]),
                                             static_cast<std::int32_t>(reduced[2]), nullptr);
  const auto turned = static_cast<std::uint16_t>(0u - heading - CameraRecord.yviewr - CameraRecord.yvroff);
  Placement p;
  p.pan = static_cast<std::uint8_t>((turned >> 9) & 127);
  const std::int64_t distance = std::llabs(d[0]) + std::llabs(d[1]) + std::llabs(d[2]);
  std::int64_t loud = distance == 0 ? 127 : -(static_cast<std::int64_t>(volume) * 128) / distance;
  if (loud > 127) loud = 127;
  p.volume = static_cast<std::uint8_t>(loud);
  return p;
}

// The program of the running object's n-th sound (its sound list names the
// sounds it plays); outside the list the number is kept.
std::int32_t ObjectProgram(std::int32_t program) {
  const std::uint8_t* list = ObjectSlotRecord(ScriptMachine.currentObject, SLOT_SOUNDS);
  if (list == nullptr) return program;
  if (program >= 1 && program <= ListRecordCount(list, 2))
    return ReadU16LE(list + LIST_RECORD_ENTRIES + 2 * static_cast<std::size_t>(program - 1)) + 1;
  return program;
}

std::int32_t PopNumber() { return static_cast<std::int32_t>(PopInteger()); }

void PlaySound(bool pushResult) {
  const std::int32_t channel = PopNumber();
  std::int32_t velocity = PopNumber();
  const std::int32_t note = PopNumber();
  const std::int32_t program = PopNumber();
  std::uint32_t result = 0xFFFFFFFFu;
  if (channel < 0 || channel >= CHANNELS) {
    ScriptMachine.status = SCRIPT_INVALID_OPERATION;
  } else if (ScriptMachine.status > 0 && SoundDriverCount() > 0) {
    const auto ch = static_cast<std::uint8_t>(channel);
    const auto p = static_cast<std::uint8_t>(ObjectProgram(program));
    std::uint8_t* m = g_message;
    if (velocity >= 0) {
      const std::uint8_t plain[] = {5, static_cast<std::uint8_t>(MIDI_PROGRAM | ch), p,
                                    static_cast<std::uint8_t>(MIDI_NOTE_ON | ch), static_cast<std::uint8_t>(note),
                                    static_cast<std::uint8_t>(velocity)};
      std::memcpy(m, plain, sizeof plain);
    } else {
      const Placement place = PlaceSound(velocity);
      const std::uint8_t placed[] = {8, static_cast<std::uint8_t>(MIDI_CONTROLLER | ch), PAN_CONTROLLER, place.pan,
                                     static_cast<std::uint8_t>(MIDI_PROGRAM | ch), p,
                                     static_cast<std::uint8_t>(MIDI_NOTE_ON | ch), static_cast<std::uint8_t>(note),
                                     place.volume};
      std::memcpy(m, placed, sizeof placed);
    }
    const DriverWord answer = SendMessage();
    if (answer != 0) result = ReadU32LE(reinterpret_cast<const void*>(answer));
  }
  if (pushResult) PushEntry(SCRIPT_TYPE_INTEGER, result);
}

}  // namespace

void HandleSound() { PlaySound(true); }
void HandleSoundStatement() { PlaySound(false); }

void HandleMidi() {
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  if (address == 0 || ScriptMachine.status <= 0 || SoundDriverCount() == 0) return;
  const std::uint8_t* count = ScriptReferenceTarget(address, 1, SCRIPT_ACCESS_READ);
  if (count == nullptr) return;
  const std::uint8_t* text = ScriptReferenceTarget(address, std::size_t{*count} + 1, SCRIPT_ACCESS_READ);
  if (text == nullptr) return;
  std::memcpy(g_message, text, std::size_t{*count} + 1);
  SendMessage();
}

void HandleSetPan() {
  const double degrees = PopScriptFloat(SCRIPT_TYPE_FLOAT);
  const std::int32_t channel = PopNumber();
  if (channel < 0 || channel >= CHANNELS) {
    ScriptMachine.status = SCRIPT_INVALID_OPERATION;
    return;
  }
  if (ScriptMachine.status <= 0 || SoundDriverCount() == 0) return;
  const double scaled = degrees * PAN_PER_DEGREE;
  const auto pan = static_cast<std::int64_t>(std::isfinite(scaled) && std::fabs(scaled) < 2e9 ? scaled : 0);
  g_message[0] = 3;
  g_message[1] = static_cast<std::uint8_t>(MIDI_CONTROLLER | channel);
  g_message[2] = PAN_CONTROLLER;
  g_message[3] = static_cast<std::uint8_t>(pan & 127);
  SendMessage();
}

void HandleModulateVolume() {
  const std::int32_t volume = PopNumber();
  const std::uint32_t voice = PopInteger();
  if (ScriptMachine.status <= 0) return PushEntry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFFu);
  std::uint32_t value = static_cast<std::uint32_t>(volume);
  if (volume < 0) {
    const Placement place = PlaceSound(volume);
    ControlVoice(voice, VOICE_PAN, place.pan, 0xFFFFFFFFu);
    value = place.volume;
  }
  PushEntry(SCRIPT_TYPE_INTEGER, ControlVoice(voice, VOICE_VOLUME, value, 0xFFFFFFFFu));
}

void HandleModulatePan() {
  const std::int64_t degrees = static_cast<std::int32_t>(PopInteger());
  const std::uint32_t voice = PopInteger();
  const auto pan = static_cast<std::uint32_t>(((degrees * 128 + 180) / 360) & 127);
  PushEntry(SCRIPT_TYPE_INTEGER, ScriptMachine.status <= 0 ? 0xFFFFFFFFu : ControlVoice(voice, VOICE_PAN, pan, 0xFFFFFFFFu));
}

void HandleModulatePitch() {
  const std::uint32_t pitch = PopInteger();
  const std::uint32_t voice = PopInteger();
  PushEntry(SCRIPT_TYPE_INTEGER, ScriptMachine.status <= 0 ? 0xFFFFFFFFu : ControlVoice(voice, VOICE_PITCH, pitch, 0xFFFFFFFFu));
}

void HandleSoundPlaying() {
  const std::uint32_t voice = PopInteger();
  PushEntry(SCRIPT_TYPE_INTEGER, ScriptMachine.status <= 0 ? 0 : ControlVoice(voice, VOICE_STATE, 0, 0));
}
