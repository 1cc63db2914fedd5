// Fuzz target: any bytes as an exported container, imported into the
// default world.
//
// Whatever the bytes, the import must give 0 or the number of a new indexed
// object, leave every bank inside its block and every indexed object's
// records inside the world part, and never crash. With
// ORVANE_FUZZ_WRITE_SEED=<file> the program exports the default world's box
// to <file> (the seed of the corpus) and stops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/base/alert_box.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/file_io.h"
#include "platform/low_arena.h"
#include "platform/path_map.h"
#include "shell/viewer_assembly.h"
#include "world/object_export.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/world_load.h"
#include "fuzz/world_checks.h"

// Alerts are answered at once: the fuzzer runs without a display.
std::int32_t ShowAlert(const char*, std::int16_t, std::int16_t) { return DIALOGUE_RESULT_OK; }

namespace {

char g_folder[] = "/tmp/orvane_import_fuzz_XXXXXX";

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowArenaInitialise();
  AssembleViewer();
  if (mkdtemp(g_folder) == nullptr) std::abort();
  std::atexit(RemoveFolder);
  SetDriveRoot('F', g_folder);
  FreeAllPartBanks();
  ResetToDefaultWorld();
  if (const char* seed = std::getenv("ORVANE_FUZZ_WRITE_SEED")) {
    const int saved = ExportObjects(1, "F:\\SEED.ZWD");
    const std::string from = std::string(g_folder) + "/SEED.ZWD";
    const int moved = saved == 0 ? std::rename(from.c_str(), seed) : -1;
    std::exit(moved == 0 ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const char* path = "F:\\FUZZ.ZWD";
  FileHandle f = OpenFile(path, FILE_OPEN_CREATE);
  if (f == NO_FILE) std::abort();
  WriteFile(f, data, static_cast<std::int32_t>(size));
  CloseFile(f);

  ResetToDefaultWorld();
  // Odd sizes also map the file's colours onto the palette.
  const std::uint16_t result = ImportObjects(path, static_cast<std::int32_t>(size & 1));
  for (const PartBank* bank : {&WorldBank, &ShapeBank, &PaletteBank, &SpriteBank, &SoundBank}) CheckBank(*bank);
  CheckObjectIndex();
  FuzzCheck(result == 0 || ObjectExists(result), "an import gave the number of no object");
  return 0;
}
