// Fuzz target: any bytes as a world file, loaded as a whole world.
//
// Whatever the bytes, the load must end with the world loaded and set up or
// with the default world in place and set up, every bank inside its block,
// every indexed object's records inside the world part, and no crash. With
// ORVANE_FUZZ_WRITE_SEED=<file> the program writes the default world as a
// container to <file> (the seed of the corpus) and stops. Inputs that start
// with the ARJ header mark are loaded as compressed worlds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/base/alert_box.h"
#include "platform/file_io.h"
#include "platform/low_arena.h"
#include "platform/address_space.h"
#include "platform/path_map.h"
#include "shell/viewer_assembly.h"
#include "world/arj_extract.h"
#include "world/default_parts.h"
#include "world/instantiate.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/world_load.h"
#include "fuzz/world_checks.h"

// Alerts are answered at once: the fuzzer runs without a display.
std::int32_t ShowAlert(const char*, std::int16_t, std::int16_t) { return DIALOGUE_RESULT_OK; }

namespace {


bool Holds(const PartBank& bank, DefaultPart part) {
  return bank.buffer != nullptr && bank.used == part.size &&
         std::memcmp(bank.buffer, part.bytes, part.size) == 0;
}

// The default world after its set-up: the template's header and NameList
// unchanged, the root and the anchor box indexed where the template has them.
bool HoldsDefaultWorld() {
  const DefaultPart t = DefaultWorldPart();
  if (WorldBank.buffer == nullptr || WorldBank.used != t.size) return false;
  const std::uint32_t names = PartNameListOffset(*AsPartHeader(t.bytes));
  return std::memcmp(WorldBank.buffer, t.bytes, PART_HEADER_SIZE) == 0 &&
         std::memcmp(WorldBank.buffer + names, t.bytes + names, t.size - names) == 0 &&
         ObjectRecordOf(0) == WorldBank.buffer + PART_HEADER_SIZE &&
         ReadI32LE(ObjectRecordOf(0) + OBJECT_CHILD) != 0 &&
         ObjectRecordOf(1) == ObjectRecordOf(0) + ReadI32LE(ObjectRecordOf(0) + OBJECT_CHILD);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowArenaInitialise();
  // The loaders, the set-up and the engine's services as the viewer joins
  // them.
  AssembleViewer();
  const char* folder = FuzzFolder();
  SetDriveRoot('F', folder);
  SetArchiveMessageSink([](const char*) {});
  FreeAllPartBanks();
  ResetToDefaultWorld();
  if (const char* seed = std::getenv("ORVANE_FUZZ_WRITE_SEED")) {
    const int saved = SaveWorld("F:\\SEED.ZWD");
    const std::string from = std::string(folder) + "/SEED.ZWD";
    const int moved = saved == 0 ? std::rename(from.c_str(), seed) : -1;
    std::exit(moved == 0 ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  // Bytes that start like an ARJ archive go in as a compressed world.
  const bool compressed = size >= 2 && data[0] == 0x60 && data[1] == 0xEA;
  const char* path = compressed ? "F:\\FUZZ.ZWC" : "F:\\FUZZ.ZWD";
  FileHandle f = OpenFile(path, FILE_OPEN_CREATE);
  if (f == NO_FILE) std::abort();
  WriteFile(f, data, static_cast<std::int32_t>(size));
  CloseFile(f);

  const std::int32_t result = LoadWorld(path);
  for (const PartBank* bank : {&ConfigurationBank, &WorldBank, &ShapeBank, &PaletteBank,
                               &MessageBank, &ResourceBank, &SpriteBank, &SoundBank})
    CheckBank(*bank);
  CheckObjectIndex();
  if (result == 0) {
    FuzzCheck(WorldNamed == 1, "a loaded world is not named");
    FuzzCheck(WorldBank.buffer != nullptr && ShapeBank.buffer != nullptr &&
              PaletteBank.buffer != nullptr,
          "a loaded world lacks a basic part");
  } else {
    FuzzCheck(result == -1, "a load gave neither 0 nor -1");
    FuzzCheck(Holds(ConfigurationBank, DefaultConfigurationPart()) &&
              HoldsDefaultWorld() && Holds(ShapeBank, DefaultShapesPart()) &&
              Holds(PaletteBank, DefaultPalettePart()),
          "a failed load did not leave the default world");
    FuzzCheck(WorldNamed == 0 && CurrentWorldPath[0] == 0, "a failed load left a world named");
  }
  return 0;
}
