// Light source built-ins: references to the fields of an object's light
// record (brightness, offset, direction, beam, dispersion, flags), the
// world's ambient level, the light's colour in the RGB, CMY or HSV model,
// switching it, and running the lighting pass again so that a change shows at
// once. A missing light record is not an error: setters do nothing, tests
// answer 0 and references are null.
#include "engine/engine_settings.h"
#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "render/lighting.h"
#include "script/builtin_support.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/colour_models.h"
#include "script/reference_types.h"
#include "script/value_stack.h"
#include "world/object_index.h"

namespace {


// Light record layout.
constexpr std::size_t BRIGHTNESS = 4;
constexpr std::size_t INITIAL_BRIGHTNESS = 8;
// Three components lie four bytes apart, x at 14, y at 18 and z at 22, so the initial copy starts
// at 26. None of these offsets is a multiple of four.
constexpr std::size_t OFFSET = 14;
constexpr std::size_t INITIAL_OFFSET = 26;
// Three two-byte angles at 38, 40 and 42, with the initial set following at 44.
constexpr std::size_t ANGLES = 38;
constexpr std::size_t INITIAL_ANGLES = 44;
constexpr std::size_t BEAM = 50;
constexpr std::size_t INITIAL_BEAM = 52;
constexpr std::size_t DISPERSION = 54;
constexpr std::size_t INITIAL_DISPERSION = 56;
// One byte each for red, green and blue, in that order: 58 to 60 now, 61 to 63 for the initial
// colour.
constexpr std::size_t COLOUR = 58;
constexpr std::size_t INITIAL_COLOUR = 61;
constexpr std::size_t BEAM_EDGE = 64;
constexpr std::size_t INITIAL_BEAM_EDGE = 66;
constexpr std::size_t LIGHT_RECORD_SIZE = 68;

constexpr std::uint16_t LIGHT_SWITCHED_ON = 0x8000;
constexpr std::uint16_t LIGHT_ON_AT_START = 0x4000;

// Scripts pass these numbers as an integer argument, so renumbering them would change what
// existing scripts ask for.
enum ColourModel : std::int32_t { MODEL_RGB = 0, MODEL_CMY = 1, MODEL_HSV = 2 };

// An object number of 0xFFFF gives null without a record lookup. Each caller has to test the
// result before using it.
std::uint8_t* PopLight() {
  const std::uint16_t n = PopObjectNumber();
  return n == 0xFFFF ? nullptr : ObjectRecordOfKind(n, SLOT_LIGHT, LIGHT_RECORD_SIZE);
}

// The null test must come before the addition, since null plus an offset would no longer look
// null. A reference is pushed either way, so the script finds one result on the stack.
void LightField(std::size_t at, std::uint16_t type) {
  std::uint8_t* light = PopLight();
  PushFieldReference(type, light == nullptr ? nullptr : light + at);
}

// Clearing comes before setting, so a bit named in both masks ends up set, and bits in neither
// keep their value. Clearing 0x8000 from 0xC000 leaves 0x4000.
void ChangeFlags(std::uint16_t set, std::uint16_t clear) {
  std::uint8_t* light = PopLight();
  if (light == nullptr) return;
  WriteU16LE(light + LIGHT_FLAGS, static_cast<std::uint16_t>((ReadU16LE(light + LIGHT_FLAGS) & ~clear) | set));
}

void TestFlag(std::uint16_t bit) {
  const std::uint8_t* light = PopLight();
  PushTruth(light != nullptr && (ReadU16LE(light + LIGHT_FLAGS) & bit) != 0);
}

}  // namespace

void HandleBrightness() { LightField(BRIGHTNESS, REF_WRITABLE_LONG); }
void HandleInitialBrightness() { LightField(INITIAL_BRIGHTNESS, REF_READ_ONLY_LONG); }
void HandleLightFlags() { LightField(LIGHT_FLAGS, REF_WRITABLE_USHORT); }
void HandleLightXOffset() { LightField(OFFSET, REF_WRITABLE_LONG); }
void HandleLightYOffset() { LightField(OFFSET + 4, REF_WRITABLE_LONG); }
void HandleLightZOffset() { LightField(OFFSET + 8, REF_WRITABLE_LONG); }
void HandleInitialLightXOffset() { LightField(INITIAL_OFFSET, REF_READ_ONLY_LONG); }
void HandleInitialLightYOffset() { LightField(INITIAL_OFFSET + 4, REF_READ_ONLY_LONG); }
void HandleInitialLightZOffset() { LightField(INITIAL_OFFSET + 8, REF_READ_ONLY_LONG); }
void HandleLightXRotation() { LightField(ANGLES, REF_WRITABLE_ANGLE); }
void HandleLightYRotation() { LightField(ANGLES + 2, REF_WRITABLE_ANGLE); }
void HandleLightZRotation() { LightField(ANGLES + 4, REF_WRITABLE_ANGLE); }
void HandleInitialLightXRotation() { LightField(INITIAL_ANGLES, REF_READ_ONLY_ANGLE); }
void HandleInitialLightYRotation() { LightField(INITIAL_ANGLES + 2, REF_READ_ONLY_ANGLE); }
void HandleInitialLightZRotation() { LightField(INITIAL_ANGLES + 4, REF_READ_ONLY_ANGLE); }
void HandleBeam() { LightField(BEAM, REF_WRITABLE_USHORT); }
void HandleInitialBeam() { LightField(INITIAL_BEAM, REF_READ_ONLY_USHORT); }
void HandleDispersion() { LightField(DISPERSION, REF_WRITABLE_USHORT); }
void HandleInitialDispersion() { LightField(INITIAL_DISPERSION, REF_READ_ONLY_USHORT); }
void HandleBeamEdge() { LightField(BEAM_EDGE, REF_WRITABLE_USHORT); }
void HandleInitialBeamEdge() { LightField(INITIAL_BEAM_EDGE, REF_READ_ONLY_USHORT); }
// The ambient level belongs to no object, so nothing is popped and the reference points straight
// at the engine's variable.
void HandleAmbient() { PushReferenceTo(REF_WRITABLE_UCHAR, &AmbientLevel); }
void HandleInitialAmbient() { PushReferenceTo(REF_READ_ONLY_UCHAR, &InitialAmbientLevel); }

void HandleLightOn() { ChangeFlags(LIGHT_SWITCHED_ON, 0); }
// The start bit is separate, so HandleLightOnAtStartTest answers the same after switching.
void HandleLightOff() { ChangeFlags(0, LIGHT_SWITCHED_ON); }
void HandleLightOnTest() { TestFlag(LIGHT_SWITCHED_ON); }
void HandleLightOnAtStartTest() { TestFlag(LIGHT_ON_AT_START); }

void HandleRestoreLightColour() {
  std::uint8_t* light = PopLight();
  if (light == nullptr) return;
  for (int k = 0; k < 3; ++k) light[COLOUR + k] = light[INITIAL_COLOUR + k];
}

// The model and object number are popped even when the targets are refused. With no light, or an
// unknown model, the three targets receive 0.
void HandleGetLightColour() {
  ScriptTarget targets[3];
  const bool writable = PopWritableTargets(targets, 3);
  const auto model = static_cast<std::int32_t>(PopInteger());
  const std::uint8_t* light = PopLight();
  if (!writable || ScriptMachine.status <= 0) return;
  std::int32_t values[3] = {0, 0, 0};
  if (light != nullptr) {
    const std::uint8_t* c = light + COLOUR;
    if (model == MODEL_RGB) {
      for (int k = 0; k < 3; ++k) values[k] = c[k];
    } else if (model == MODEL_CMY) {
      // Each channel is the complement of its RGB byte: red 200 reads as cyan 55.
      for (int k = 0; k < 3; ++k) values[k] = 255 - c[k];
    } else if (model == MODEL_HSV) {
      // The hue is kept as it comes: negative between red and magenta.
      const HsvColour hsv = HsvFromRgb(c[0], c[1], c[2]);
      values[0] = hsv.h;
      values[1] = hsv.s;
      values[2] = hsv.v;
    }
  }
  // A store that sets an error ends the loop, and targets already written keep their new values.
  for (int k = 0; k < 3 && ScriptMachine.status > 0; ++k)
    StoreThroughTarget(targets[k], SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(values[k]));
}

// All five arguments are popped before the first return, so a missing light leaves the stack as a
// successful call does.
void HandleSetLightColour() {
  const std::uint32_t c = PopInteger();
  const std::uint32_t b = PopInteger();
  const std::uint32_t a = PopInteger();
  const auto model = static_cast<std::int32_t>(PopInteger());
  std::uint8_t* light = PopLight();
  if (light == nullptr) return;
  RgbColour colour;
  if (model == MODEL_RGB) {
    // Only the low eight bits count, without clamping: 300 is stored as 44.
    colour = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c)};
  } else if (model == MODEL_CMY) {
    colour = {static_cast<std::uint8_t>(255 - a), static_cast<std::uint8_t>(255 - b), static_cast<std::uint8_t>(255 - c)};
  } else if (model == MODEL_HSV) {
    colour = RgbFromHsv(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c));
  } else {
    // An unknown model must leave here, before the writes below, so the light keeps its colour.
    return;
  }
  // Only the current colour is written, so HandleRestoreLightColour can still bring the initial
  // one back.
  light[COLOUR] = colour.r;
  light[COLOUR + 1] = colour.g;
  light[COLOUR + 2] = colour.b;
}

// The setters above don't call this, so a script can make several changes and relight once. It
// starts from object 0 and does nothing if that record is absent.
void HandleRelight() {
  if (std::uint8_t* root = ObjectRecordOf(0)) RelightWorld(root, 0);
}
