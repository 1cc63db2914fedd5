// The engine variables that built-ins hand out as references, each with its
// exact size and whether scripts may write it. A built-in that hands out a
// reference to a variable of the viewer adds its row here; a reference to
// anything else is refused when it is used. Only plain data belongs here:
// never a function pointer nor a table that holds one.
#include "engine/camera.h"
#include "engine/display_sprites.h"
#include "engine/event_table.h"
#include "engine/input_poll.h"
#include "engine/command_dispatch.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/viewpoint_record.h"
#include "script/builtin_engine_links.h"
#include "script/builtin_handlers.h"
#include "script/script_files.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "script/script_shared_state.h"

namespace {

constexpr bool kWritable = true;
constexpr bool kReadOnly = false;

template <typename T>
constexpr ScriptEngineVariable Row(const T& variable, bool writable) {
  return ScriptEngineVariable{&variable, static_cast<std::uint32_t>(sizeof variable), writable,
                              static_cast<std::uint32_t>(sizeof variable)};
}
// An array of values that stand apart (flags, counters): what a reference to
// one of them may fill is that one value.
template <typename T, std::size_t N>
constexpr ScriptEngineVariable Cells(const T (&variable)[N], bool writable) {
  return ScriptEngineVariable{&variable, static_cast<std::uint32_t>(sizeof variable), writable,
                              static_cast<std::uint32_t>(sizeof(T))};
}

}  // namespace

// A field of the camera record (packed, so taken by its address).
#define CAMERA_FIELD_AS(field, writable)                                                              \
  ScriptEngineVariable{static_cast<const void*>(&CameraRecord.field), sizeof CameraRecord.field, writable, \
                       sizeof CameraRecord.field}
#define CAMERA_FIELD(field) CAMERA_FIELD_AS(field, kWritable)

ScriptEngineVariable ScriptEngineVariables[] = {
    // Flags, counters, shared variables and the world time.
    Cells(GlobalFlags, kWritable),
    Cells(GlobalCounters, kWritable),
    Cells(SharedVariables, kWritable),
    Row(WorldTimeAccumulator, kWritable),
    // World settings.
    Row(DetailBias, kWritable),
    Row(BackdropMode, kWritable),
    Row(SkyColour, kWritable),
    Row(GroundColour, kWritable),
    Row(WorldClockRate, kWritable),
    Row(ViewFlags, kWritable),
    Row(CurrentEventParameter, kWritable),
    // Gauges.
    Cells(WatchedVariables, kWritable),
    Cells(WatchedVariableExtras, kWritable),
    // Viewpoint and input.
    Row(ProportionalSelector, kReadOnly),
    Row(DefaultViewpointEntry, kReadOnly),
    CAMERA_FIELD(xview),
    CAMERA_FIELD(yview),
    CAMERA_FIELD(zview),
    CAMERA_FIELD(xvoff),
    CAMERA_FIELD(yvoff),
    CAMERA_FIELD(zvoff),
    CAMERA_FIELD(xviewr),
    CAMERA_FIELD(yviewr),
    CAMERA_FIELD(zviewr),
    CAMERA_FIELD(xvroff),
    CAMERA_FIELD(yvroff),
    CAMERA_FIELD(zvroff),
    CAMERA_FIELD(vplock),
    // The viewpoint window.
    CAMERA_FIELD_AS(nextwin, kReadOnly),
    CAMERA_FIELD_AS(xwinsize, kReadOnly),
    CAMERA_FIELD_AS(ywinsize, kReadOnly),
    CAMERA_FIELD_AS(xwincent, kReadOnly),
    CAMERA_FIELD_AS(ywincent, kReadOnly),
    CAMERA_FIELD_AS(ixwnsize, kReadOnly),
    CAMERA_FIELD_AS(iywnsize, kReadOnly),
    CAMERA_FIELD_AS(ixwncent, kReadOnly),
    CAMERA_FIELD_AS(iywncent, kReadOnly),
    CAMERA_FIELD(xscale),
    CAMERA_FIELD(yscale),
    CAMERA_FIELD(zoom),
    // Light, texture detail, pointer and key tables.
    Row(AmbientLevel, kWritable),
    Row(InitialAmbientLevel, kReadOnly),
    Row(DetailLevel, kWritable),
    Row(CurrentPointerImage, kReadOnly),
    Cells(KeyTable, kWritable),
    // The value-stack words, which `p1` to `p7` hand out as the procedure's
    // arguments: plain values (their type words lie apart).
    Cells(ScriptMachine.values, kWritable),
    // Texts the built-ins hand out.
    Row(ScriptProductCode, kReadOnly),
    Row(ChosenFileName, kReadOnly),
};
#undef CAMERA_FIELD
#undef CAMERA_FIELD_AS

const int SCRIPT_ENGINE_VARIABLE_COUNT =
    static_cast<int>(sizeof ScriptEngineVariables / sizeof ScriptEngineVariables[0]);

// Sorted before anything runs, so that a reader of the table never sees it
// change order.
namespace {
const bool kSorted = (SortScriptEngineVariables(), true);
}  // namespace
