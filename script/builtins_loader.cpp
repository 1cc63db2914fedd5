// Loader, user, picture and shape-point built-ins: a script replaces the
// running world, shows a picture file on the whole screen, asks about the
// users of a multi-user session, moves a point of an object's shape and
// reaches a facet's attribute byte.
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/driver_control.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/host/library_loader.h"
#include "engine/object_geometry.h"
#include "engine/part_command_links.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_file_access.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "platform/file_io.h"
#include "platform/path_map.h"
#include "platform/temp_file.h"
#include "render/backdrop.h"
#include "render/draw_2d.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/script_memory.h"
#include "script/value_stack.h"
#include "world/memory_blocks.h"
#include "world/object_tree.h"
#include "world/part_store.h"
#include "world/shape_store.h"
#include "world/world_load.h"

namespace {

constexpr int NAME_LIMIT = 79;
constexpr std::size_t PATH_SIZE = PATH_BUFFER_SIZE;
constexpr std::int32_t DISPLAY_NO_NAME = -1;
constexpr std::int32_t DISPLAY_NO_MEMORY = -2;
constexpr std::int32_t DISPLAY_NOT_READ = -3;
constexpr std::int32_t DISPLAY_NO_READER = -4;
constexpr std::uint16_t PICTURE_MAP_PALETTE = 0x04;
// A PCX file's 256-colour palette is its last 768 bytes behind a marker byte.
constexpr std::int32_t PCX_PALETTE_MARKER_FROM_END = 769;
constexpr std::size_t POINTS_START = 8;  // of a shape's points record
constexpr std::size_t POINT_COUNT = 4;
constexpr std::size_t FRAME_COUNT = 6;
constexpr std::uint16_t POINT_ANIMATED = 0x8000;
constexpr std::uint16_t POINT_KIND_MASK = 7;
constexpr std::uint16_t POINT_KIND_MOVABLE = 1;
constexpr std::int32_t FIRST_SHAPE_POINT = 8;  // 0 to 7 are the box's corners

bool PopName(char* out) {
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  return address != 0 && CopyScriptText(address, out, NAME_LIMIT) && ScriptMachine.status > 0;
}

bool OpensForReading(const std::string& path) {
  StopAllSounds();
  PauseTimerDriver(0);
  const FileHandle file = OpenFile(path.c_str(), FILE_OPEN_READ);
  if (file != NO_FILE) CloseFile(file);
  ResumeTimerDriver(0);
  return file != NO_FILE;
}

// Copies a loose file through the file-reader library into a new private
// temporary file (whose path goes to `copy`): 0, DISPLAY_NO_READER or
// DISPLAY_NOT_READ.
std::int32_t FetchThroughReader(const char* path, char* copy, std::size_t size) {
  if (EnsureFileReaderLibrary() != 0) return DISPLAY_NO_READER;
  std::string mapped;
  if (MapPath(path, &mapped) != 0) return DISPLAY_NOT_READ;
  const FileHandle made = CreateTemporaryFile("PIC", copy, size);
  if (made == NO_FILE) return DISPLAY_NOT_READ;
  CloseFile(made);
  if (FetchThroughFileReader(mapped.c_str(), copy) != 0) {
    RemoveFile(copy);
    return DISPLAY_NOT_READ;
  }
  return 0;
}

std::int32_t ShowPicture(const char* name, bool keepPalette) {
  LastPictureDrawn = -1;
  std::string allowed;
  if (WorldPartPath(name, &allowed) != 0) return DISPLAY_NOT_READ;
  char path[PATH_SIZE];
  std::snprintf(path, sizeof path, "%s", ResolvePartPath(allowed.c_str(), nullptr));
  char copy[PATH_SIZE] = "";
  if (FindMemberSeparator(path) < 0) {
    const std::int32_t fetched = FetchThroughReader(path, copy, sizeof copy);
    if (fetched != 0) return fetched;
    std::snprintf(path, sizeof path, "%s", copy);
  }
  std::int32_t result = 0;
  const std::int32_t size = GetPartSize(path, nullptr, 2);
  auto* data = size > 0 ? static_cast<std::uint8_t*>(AllocateMemory(size)) : nullptr;
  if (size <= 0) {
    result = DISPLAY_NOT_READ;
  } else if (data == nullptr) {
    result = DISPLAY_NO_MEMORY;
  } else if (LoadPart(path, data, size, nullptr, 2) != size) {
    result = DISPLAY_NOT_READ;
  } else {
    if (!keepPalette && size >= PCX_PALETTE_MARKER_FROM_END) data[size - PCX_PALETTE_MARKER_FROM_END] = 0;
    const DisplayModeRecord* mode = CurrentDisplayModeRecord();
    PictureRequest request{};
    request.data = Address32(data);
    request.size = size;
    request.flags = PICTURE_MAP_PALETTE;
    request.width = mode == nullptr ? 0 : mode->width;
    request.height = mode == nullptr ? 0 : mode->height;
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_PICTURE, &request);
  }
  if (data != nullptr) FreeMemory(data);
  if (copy[0] != 0) RemoveFile(copy);
  return result;
}

// The points record of object n's shape, when its run starts with one.
std::uint8_t* ShapePoints(std::int32_t shape) {
  if (shape < 0 || shape >= SHAPE_LIMIT) return nullptr;
  auto* run = static_cast<std::uint8_t*>(PointerFrom32(ShapeTable[shape]));
  if (run == nullptr || ReadU16LE(run) != SHAPE_RECORD_POINTS || ReadU16LE(run + 2) < POINTS_START) return nullptr;
  // The points are written by the record's length: a record of the bank
  // must end inside it.
  if (InBank(run, 1, ShapeBankFields) && !InBank(run, ReadU16LE(run + 2), ShapeBankFields)) return nullptr;
  return run;
}

}  // namespace

void HandleLoadWorld() {
  char name[NAME_LIMIT + 1];
  if (!PopName(name)) return;
  // A world container is read a part at a time: its size is no bound.
  std::string path;
  const int error = WorldFilePath(name, WorldFileUse::READ, &path);
  if ((error != 0 && error != EFBIG) || !OpensForReading(path)) return;
  LoadWorld(path.c_str());
  SelectViewpoint(ViewpointChainHead);
  ViewpointCalls.setFunctionBarLabels();
  // The script ran from the world that is gone: the pass ends here.
  ScriptMachine.status = SCRIPT_END_PASS;
  ScriptMachine.resumeBlock = nullptr;
}

void HandleDisplayPicture() {
  const bool keepPalette = PopInteger() != 0;
  char name[NAME_LIMIT + 1];
  if (!PopName(name)) return PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(DISPLAY_NO_NAME));
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(ShowPicture(name, keepPalette)));
}

void HandleUser() { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(LocalStation)); }
void HandleUserCount() { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(UserCount)); }
void HandleCurrentUser() { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(CurrentStation)); }

void HandleSetShapePoint() {
  const std::int32_t z = static_cast<std::int32_t>(PopInteger());
  const std::int32_t y = static_cast<std::int32_t>(PopInteger());
  const std::int32_t x = static_cast<std::int32_t>(PopInteger());
  const std::int32_t frame = static_cast<std::int32_t>(PopInteger());
  const std::int32_t point = static_cast<std::int32_t>(PopInteger());
  const std::uint8_t* o = PopObjectHead();
  if (o == nullptr || ScriptMachine.status <= 0) return;
  std::uint8_t* points = ShapePoints(ReadI16LE(o + OBJECT_SHAPE));
  if (points == nullptr) return;
  const std::int32_t count = ReadU16LE(points + POINT_COUNT);
  const std::int32_t frames = ReadU16LE(points + FRAME_COUNT);
  const std::int32_t index = point - FIRST_SHAPE_POINT;
  if (frame < 1 || frame > frames || index < 0 || index >= count) return;
  // Walk to the point inside the record: animated points carry a position
  // per frame.
  const std::size_t end = ReadU16LE(points + 2);
  std::size_t at = POINTS_START;
  for (std::int32_t k = 0; k <= index; ++k) {
    if (at + 8 > end) return;
    const bool animated = (ReadU16LE(points + at) & POINT_ANIMATED) != 0;
    const std::size_t length = animated ? 2 + 6 * static_cast<std::size_t>(frames) : 8;
    if (at + length > end) return;
    if (k == index) break;
    at += length;
  }
  const std::uint16_t head = ReadU16LE(points + at);
  if ((head & POINT_KIND_MASK) != POINT_KIND_MOVABLE) return;
  const std::size_t set = (head & POINT_ANIMATED) != 0 ? at + 2 + 6 * static_cast<std::size_t>(frame - 1) : at + 2;
  const std::int32_t value[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    const std::int32_t size = ReadI32LE(o + OBJECT_SIZE + 4 * i);
    const std::int64_t scaled = size == 0 ? 0 : (std::int64_t{value[i]} * 16384 + 8192) / size;
    WriteU16LE(points + set + 2 * i, static_cast<std::uint16_t>(scaled));
  }
}

void HandleFacetAttribute() {
  const std::int32_t facet = static_cast<std::int32_t>(PopInteger());
  const std::int32_t shape = static_cast<std::int32_t>(PopInteger());
  std::uint8_t* attribute = nullptr;
  if (shape >= 0 && shape + 1 < SHAPE_RUN_LIMIT && ScriptMachine.status > 0) {
    ForEachFacet(ShapeIndex.facets[shape + 1], [&](std::uint8_t* at, std::uint16_t number) {
      if (number == facet) attribute = at;
      return number == facet;
    });
  }
  PushFieldReference(REF_WRITABLE_UCHAR, attribute);
}
