// The engine variables that built-ins hand out as references, each with its
// exact size and whether scripts may write it. A built-in that hands out a
// reference to a variable of the viewer adds its row here; a reference to
// anything else is refused when it is used. Only plain data belongs here:
// never a function pointer nor a table that holds one.
#include "engine/camera.h"
#include "engine/command_dispatch.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_ring.h"
#include "engine/viewpoint_record.h"
#include "script/builtin_engine_links.h"
#include "script/script_memory.h"
#include "script/script_shared_state.h"

namespace {

constexpr bool kWritable = true;
constexpr bool kReadOnly = false;

template <typename T>
constexpr ScriptEngineVariable Row(const T& variable, bool writable) {
  return ScriptEngineVariable{&variable, static_cast<std::uint32_t>(sizeof variable), writable};
}

}  // namespace

// A field of the camera record (packed, so taken by its address).
#define CAMERA_FIELD(field) \
  ScriptEngineVariable{static_cast<const void*>(&CameraRecord.field), sizeof CameraRecord.field, kWritable}

ScriptEngineVariable ScriptEngineVariables[] = {
    // Flags, counters, shared variables and the world time.
    Row(GlobalFlags, kWritable),
    Row(GlobalCounters, kWritable),
    Row(SharedVariables, kWritable),
    Row(WorldTimeAccumulator, kWritable),
    // World settings.
    Row(DisplayDetail, kWritable),
    Row(BackdropMode, kWritable),
    Row(SkyColour, kWritable),
    Row(GroundColour, kWritable),
    Row(TimeWarpFactor, kWritable),
    Row(ViewFlags, kWritable),
    Row(CurrentEventParameter, kWritable),
    // Gauges.
    Row(WatchedVariables, kWritable),
    Row(WatchedVariableExtras, kWritable),
    // Viewpoint and input.
    Row(CurrentInputSettings, kReadOnly),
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
};
#undef CAMERA_FIELD

const int SCRIPT_ENGINE_VARIABLE_COUNT =
    static_cast<int>(sizeof ScriptEngineVariables / sizeof ScriptEngineVariables[0]);

// Sorted before anything runs, so that a reader of the table never sees it
// change order.
namespace {
const bool kSorted = (SortScriptEngineVariables(), true);
}  // namespace
