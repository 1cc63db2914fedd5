// Shared by the viewpoint, camera and steering tests: a chain of viewpoint
// records in the table, one display of 640 x 480 behind a recording driver,
// configuration parts built from records, and a small world of objects with
// its world viewpoint list.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/camera.h"
#include "engine/command_dispatch.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/input_poll.h"
#include "engine/steering_commands.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "include/little_endian.h"
#include "platform/address_space.h"
#include "render/view_overlay.h"
#include "world/motion_paths.h"
#include "world/object_index.h"
#include "world/part_format.h"

// A packed field as a value, for the test macros.
template <typename T>
T V(T value) {
  // The test macros take their operands by reference, and a packed field may be misaligned, which
  // a reference must not be. Passing by value makes an aligned copy.
  return value;
}

// Holds a copy of the argument block as it was during the call, so the caller may reuse or drop
// the block afterwards.
struct DriverCall {
  int slot;
  std::vector<std::uint8_t> argument;
};

// One log for the whole program: a static in an inline function is shared by the source files that
// include it. The slot functions have no fixture to write to, so they append here; SetUp clears
// it.
inline std::vector<DriverCall>& DisplayCalls() {
  static std::vector<DriverCall> calls;
  return calls;
}

// A slot function gets no context, so the slot number and the block size are template arguments
// and each pair makes a function of its own. The argument is the address of the block, which must
// be at least Bytes long.
template <int Slot, int Bytes>
DriverWord RecordDisplaySlot(DriverWord argument) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(argument);
  DisplayCalls().push_back({Slot, std::vector<std::uint8_t>(p, p + Bytes)});
  return argument;
}

// Builds a record list {u16 kind, u16 length, body}... ended by 0xFFFF.
class PartBuilder {
 public:
  PartBuilder() = default;
  PartBuilder& Record(std::uint16_t kind, const std::vector<std::uint8_t>& body) {
    // The length counts the 4 header bytes as well: a key record with one entry has a body of 8
    // and a length of 12. Bodies must stay below 65532 bytes to fit the 16 bits.
    const auto length = static_cast<std::uint16_t>(body.size() + 4);
    Put16(kind);
    Put16(length);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  // Appends the end mark to the stored bytes and returns a copy. Call it once, after the last
  // Record: a record added later would stand behind the mark.
  std::vector<std::uint8_t> Finish() {
    Put16(0xFFFF);
    return bytes_;
  }

 private:
  // Low byte first, whatever the byte order of the host.
  void Put16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  std::vector<std::uint8_t> bytes_;
};

// Key record body: {u16 count, entries {i16 index, u32 code}}.
inline std::vector<std::uint8_t> KeyRecord(std::initializer_list<std::pair<int, std::uint32_t>> keys) {
  std::vector<std::uint8_t> body(2 + 6 * keys.size());
  WriteU16LE(body.data(), static_cast<std::uint16_t>(keys.size()));
  std::size_t at = 2;
  for (auto [index, code] : keys) {
    // The cast keeps the low 16 bits, so an index of -1 is stored as 0xFFFF and reads as -1 again
    // in an i16.
    WriteU16LE(body.data() + at, static_cast<std::uint16_t>(index));
    WriteU32LE(body.data() + at + 2, code);
    at += 6;
  }
  return body;
}

// Viewpoint numbers start at 1, so eight table entries give viewpoints 1 to 7.
constexpr int kTestViewpoints = 8;
constexpr int kTestObjects = 4;

// The engine keeps its state in globals. SetUp saves those that must survive, then gives them and
// many others known values; TearDown puts the saved ones back and resets the rest it knows how to
// reset. A derived fixture that overrides either must call the base version: SetUp before its own
// work, TearDown after it.
class ViewpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedTable, ViewpointPointerTable, sizeof savedTable);
    savedCount = ViewpointPointerCount;
    savedDriver = DriverClasses.table[DRIVER_CLASS_DISPLAY][0];
    savedMode = DisplayRecords[0];
    savedDescriptor = DisplayDescriptors[0];
    savedSelected = SelectedDriverCounts[DRIVER_CLASS_DISPLAY];
    savedTick = TickCounterPointer;
    // Time comes from the fixture's own counter, so it stands at 100000 unless a test moves it.
    TickCounterPointer = &tick;
    tick = 100000;

    // The defaults go in first so that the three recording slots replace them and not the other
    // way round.
    FillDefaultDriverSlots(&display);
    display.slot[DISPLAY_SLOT_DRAW_PICTURE] = RecordDisplaySlot<DISPLAY_SLOT_DRAW_PICTURE, 22>;
    display.slot[DISPLAY_SLOT_SET_PALETTE] = RecordDisplaySlot<DISPLAY_SLOT_SET_PALETTE, 8>;
    display.slot[DISPLAY_SLOT_SET_COLOUR_TABLE] = RecordDisplaySlot<DISPLAY_SLOT_SET_COLOUR_TABLE, 8>;
    DriverClasses.table[DRIVER_CLASS_DISPLAY][0] = &display;
    mode = DisplayModeRecord{640, 480, 256, 0, 8, 1};
    descriptor = DriverDescriptor{};
    DisplayRecords[0] = &mode;
    DisplayDescriptors[0] = &descriptor;
    SelectedDriverCounts[DRIVER_CLASS_DISPLAY] = 1;
    SelectedDriverLists[DRIVER_CLASS_DISPLAY][0] = 0;
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 0;
    DisplayCalls().clear();

    ResetViewpointCalls();
    ResetViewpointSelection();
    ResetCameraState();
    ResetSteeringState();
    ResetCommandTable();
    ResetCommandTimes();
    savedPreferences = DriverEnv.preferences;
    savedConfiguration = DriverEnv.configuration;
    DriverEnv.preferences = ByteSpan{};
    DriverEnv.configuration = ByteSpan{};
    // These vectors are static and outlive a test, so lists left by the previous one have to go.
    Configuration().clear();
    Preferences().clear();

    // Clears up to the end of the table, not just the seven entries filled below, so that a link
    // past 7 finds nothing.
    for (int n = 1; n < VIEWPOINT_TABLE_SIZE; ++n) ViewpointPointerTable[n] = nullptr;
    for (int n = 1; n < kTestViewpoints; ++n) {
      ViewpointRecord& r = Views()[n];
      r = ViewpointRecord{};
      r.winflags = WIN_FULL;
      // Viewpoint n links to n + 1, and 7 ends the chain with -1.
      r.nextwin = static_cast<std::int16_t>(n + 1 < kTestViewpoints ? n + 1 : -1);
      r.zonerecord = -1;
      r.keyrecord = -1;
      r.backpicture = -1;
      r.backdrop = -1;
      r.zoom = 8192;
      ViewpointPointerTable[n] = reinterpret_cast<std::uint8_t*>(&r);
    }
    ViewpointPointerCount = kTestViewpoints;
    ViewpointChainHead = 1;
    CameraRecord = ViewpointRecord{};
    CameraRecord.zoom = 8192;

    CurrentStation = 0;
    LocalStation = 0;
    std::memset(StationViewpoints, 0, sizeof StationViewpoints);
    UserCount = 1;
    ViewModeByte = 16;
    MovementStep = 1000;
    RotationStep = 911;
    DetailBias = 0;
    BackdropMode = 0;
    ShownMotionPath = -1;
    std::memset(KeyTable, 0, sizeof KeyTable);
    CurrentPointerZones = PointerZoneRecord{};
  }

  // The restored pointers matter most: the display table, mode, descriptor and tick are members of
  // this object, which is destroyed after the test, and the globals must not go on pointing into
  // it.
  void TearDown() override {
    std::memcpy(ViewpointPointerTable, savedTable, sizeof savedTable);
    ViewpointPointerCount = savedCount;
    DriverClasses.table[DRIVER_CLASS_DISPLAY][0] = savedDriver;
    DisplayRecords[0] = savedMode;
    DisplayDescriptors[0] = savedDescriptor;
    SelectedDriverCounts[DRIVER_CLASS_DISPLAY] = savedSelected;
    TickCounterPointer = savedTick;
    DriverEnv.preferences = savedPreferences;
    DriverEnv.configuration = savedConfiguration;
    ResetViewpointCalls();
    ResetViewpointSelection();
    ResetCameraState();
    ResetSteeringState();
    ResetCommandTable();
    ClearWorld();
  }

  // Static, so the table's pointers stay valid whatever happens to the fixture. Element 0 is not
  // set up.
  static ViewpointRecord* Views() {
    static ViewpointRecord views[kTestViewpoints];
    return views;
  }
  static std::vector<std::uint8_t>& Configuration() {
    static std::vector<std::uint8_t> part;
    return part;
  }
  static std::vector<std::uint8_t>& Preferences() {
    static std::vector<std::uint8_t> part;
    return part;
  }
  // Hands the built record lists to the engine as its two configuration parts.
  static void UseParts() {
    // The spans point into the vectors, so call this again after a list is built or replaced. An
    // empty list becomes an empty span.
    DriverEnv.preferences = Preferences().empty() ? ByteSpan{} : ByteSpan{Preferences().data(), Preferences().size()};
    DriverEnv.configuration =
        Configuration().empty() ? ByteSpan{} : ByteSpan{Configuration().data(), Configuration().size()};
  }

  // --- A small world: objects 0..3, object 0 the root with object 1 its
  // first child. Records and slot arrays live in static (low) memory.
  struct TestObject {
    std::uint8_t record[68];
    std::uint8_t motion[260];
    std::uint8_t rotation[30];
    // Indexed by record kind: 0 is the object record, 3 the rotation and 22 the motion, hence 23
    // entries.
    std::uint32_t slots[23];
  };
  static TestObject* Objects() {
    static TestObject objects[kTestObjects];
    return objects;
  }
  static std::uint8_t* WorldBytes() {
    static std::uint8_t bytes[4096];
    return bytes;
  }

  // Builds object n, below kTestObjects, from zeroed bytes, so the slot of a part not asked for
  // stays 0. The sizes start at offset 26 and the positions at 38, four bytes an axis: the y
  // position is at 42.
  void MakeObject(int n, std::int32_t position[3], std::int32_t size[3], bool motion, bool rotation) {
    TestObject& o = Objects()[n];
    std::memset(&o, 0, sizeof o);
    WriteU16LE(o.record + 2, 68);
    WriteU16LE(o.record + 6, static_cast<std::uint16_t>(n));
    for (int axis = 0; axis < 3; ++axis) {
      WriteU32LE(o.record + 26 + 4 * axis, static_cast<std::uint32_t>(size[axis]));
      WriteU32LE(o.record + 38 + 4 * axis, static_cast<std::uint32_t>(position[axis]));
    }
    o.slots[0] = Address32(o.record);
    if (motion) {
      WriteU16LE(o.motion, 22);
      WriteU16LE(o.motion + 2, sizeof o.motion);
      WriteU16LE(o.motion + 26, static_cast<std::uint16_t>(n));
      o.slots[22] = Address32(o.motion);
    }
    if (rotation) {
      WriteU16LE(o.rotation, 3);
      WriteU16LE(o.rotation + 2, sizeof o.rotation);
      o.slots[3] = Address32(o.rotation);
    }
    ObjectIndex.slots[n] = Address32(o.slots);
    // Stays 22 even without motion, so a missing part shows as a zero slot rather than as a kind
    // out of range.
    ObjectIndex.highestKind[n] = 22;
  }

  // The world viewpoint list, built into the tables the engine reads.
  void UseWorldViewpoints(const std::vector<std::vector<std::uint8_t>>& entries) {
    // The entries must fit in the 4090 bytes behind the 6-byte header.
    std::uint8_t* record = WorldBytes();
    std::memset(record, 0, 4096);
    std::size_t at = 6;
    for (const auto& e : entries) {
      std::memcpy(record + at, e.data(), e.size());
      at += e.size();
    }
    // The header is written last because the length is known only now: two entries of 54 bytes
    // give 6 + 108 = 114.
    WriteU16LE(record, 17);
    WriteU16LE(record + 2, static_cast<std::uint16_t>(at));
    WriteU16LE(record + 4, static_cast<std::uint16_t>(entries.size()));
    BuildMotionPaths(record);
  }

  // Takes the four test objects out of the index; their static storage stays and is reused by
  // MakeObject.
  void ClearWorld() {
    FreeMotionPaths();
    for (int n = 0; n < kTestObjects; ++n) {
      ObjectIndex.slots[n] = 0;
      ObjectIndex.highestKind[n] = -1;
    }
  }

  // Runs one command as the dispatcher does for an event.
  static void Command(int code, std::uint16_t parameter = 0) {
    // Set before the call, as DispatchCommand is given only the code.
    CurrentEventParameter = parameter;
    DispatchCommand(static_cast<std::int16_t>(code));
  }

  ByteSpan savedPreferences, savedConfiguration;
  std::uint8_t* savedTable[VIEWPOINT_TABLE_SIZE] = {};
  int savedCount = 0;
  DriverTable display{};
  DriverTable* savedDriver = nullptr;
  DisplayModeRecord mode{};
  DisplayModeRecord* savedMode = nullptr;
  DriverDescriptor descriptor{};
  DriverDescriptor* savedDescriptor = nullptr;
  std::uint8_t savedSelected = 0;
  TickVariable tick{0};
  TickVariable* savedTick = nullptr;
};

// A world viewpoint entry: object, flags, frames, position keys {frame, x, y,
// z} and orientation keys {frame, kind, a, b, c, zoom}.
struct PositionKeySpec {
  std::uint16_t frame;
  std::int32_t x, y, z;
  std::uint8_t mode = 1;
};
struct OrientationKeySpec {
  std::uint16_t frame, kind;
  std::int16_t a, b, c;
  std::uint16_t zoom;
};
inline std::vector<std::uint8_t> WorldViewpoint(std::uint16_t object, std::uint16_t frames,
                                                std::vector<PositionKeySpec> positions,
                                                std::vector<OrientationKeySpec> orientations,
                                                std::uint8_t flags = 0, std::uint16_t shift = 0,
                                                std::uint16_t controlled = 0xFFFF) {
  // A head of 26 bytes, then 16 for a position key and 12 for an orientation key: two positions
  // and one orientation take 70.
  std::vector<std::uint8_t> e(26 + 16 * positions.size() + 12 * orientations.size(), 0);
  WriteU16LE(e.data(), static_cast<std::uint16_t>(e.size()));
  WriteU16LE(e.data() + 2, object);
  WriteU16LE(e.data() + 4, controlled);
  WriteU16LE(e.data() + 16, frames);
  // The key count shares its word with the shift, which takes the top four bits: two keys with a
  // shift of 3 give 0x3002. The count must stay below 4096 and the shift below 16.
  WriteU16LE(e.data() + 18, static_cast<std::uint16_t>(positions.size() | (shift << 12)));
  WriteU16LE(e.data() + 20, static_cast<std::uint16_t>(orientations.size()));
  e[24] = flags;
  e[25] = 0xFF;
  std::size_t at = 26;
  for (const auto& k : positions) {
    WriteU16LE(e.data() + at, k.frame);
    e[at + 3] = k.mode;
    WriteU32LE(e.data() + at + 4, static_cast<std::uint32_t>(k.x));
    WriteU32LE(e.data() + at + 8, static_cast<std::uint32_t>(k.y));
    WriteU32LE(e.data() + at + 12, static_cast<std::uint32_t>(k.z));
    at += 16;
  }
  // These follow the last position key directly, so where they start depends on the position
  // count.
  for (const auto& k : orientations) {
    WriteU16LE(e.data() + at, k.frame);
    WriteU16LE(e.data() + at + 2, k.kind);
    WriteU16LE(e.data() + at + 4, static_cast<std::uint16_t>(k.a));
    WriteU16LE(e.data() + at + 6, static_cast<std::uint16_t>(k.b));
    WriteU16LE(e.data() + at + 8, static_cast<std::uint16_t>(k.c));
    WriteU16LE(e.data() + at + 10, k.zoom);
    at += 12;
  }
  return e;
}
