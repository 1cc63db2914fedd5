// Fuzz target: any bytes as an exported container, imported into the
// default world.
//
// Whatever the bytes, the import must give 0 or the number of a new indexed
// object, leave every bank inside its block and every indexed object's
// records inside the world part, keep the world's dialogues chained, and
// never crash. With ORVANE_FUZZ_WRITE_SEED=<file> the program exports the
// default world's box, given a script that names a dialogue of the world, to
// <file> (the seed of the corpus: objects, shapes, palette and a dialogue)
// and stops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "engine/base/alert_box.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/file_io.h"
#include "platform/low_arena.h"
#include "platform/path_map.h"
#include "shell/viewer_assembly.h"
#include "script/byte_code.h"
#include "world/object_export.h"
#include "world/object_index.h"
#include "world/object_operations.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/resource_bank.h"
#include "world/resource_dialogues.h"
#include "world/tests/old_resource_builder.h"
#include "world/world_load.h"
#include "fuzz/world_checks.h"

// Alerts are answered at once: the fuzzer runs without a display.
std::int32_t ShowAlert(const char*, std::int16_t, std::int16_t) { return DIALOGUE_RESULT_OK; }

namespace {


// The world gets a dialogue, and its box a script that names it.
bool GiveTheBoxADialogue() {
  const std::vector<std::uint8_t> part = old_resources::ConvertedPart({{"Panel", 100}});
  FileHandle f = OpenFile("F:\\SEED.RSC", FILE_OPEN_CREATE);
  if (f == NO_FILE) return false;
  WriteFile(f, part.data(), static_cast<std::int32_t>(part.size()));
  CloseFile(f);
  if (LoadResourcePart("F:\\SEED.RSC") != 0) return false;
  const std::uint8_t* box = ObjectRecordOf(1);
  if (box == nullptr) return false;
  const std::uint32_t bytes = ObjectRunBytes(box);
  std::vector<std::uint8_t> run(box, box + bytes - 2);
  const std::uint8_t script[] = {SLOT_TRIGGERED_SCRIPT, 0, 17, 0, 0, 0, OP_TEXT, 6, 0, 'P', 'a', 'n', 'e', 'l', 0,
                                 OP_DROP, OP_END};
  run.insert(run.end(), std::begin(script), std::end(script));
  run.push_back(0xFF);
  run.push_back(0xFF);
  WriteU16LE(run.data() + OBJECT_RUN_LENGTH, static_cast<std::uint16_t>(run.size()));
  WriteU32LE(run.data() + OBJECT_CHILD, 0);
  WriteU32LE(run.data() + OBJECT_SIBLING, 0);
  return ReplaceObject(run.data(), "Box", 1) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowArenaInitialise();
  AssembleViewer();
  const char* folder = FuzzFolder();
  SetDriveRoot('F', folder);
  FreeAllPartBanks();
  ResetToDefaultWorld();
  if (const char* seed = std::getenv("ORVANE_FUZZ_WRITE_SEED")) {
    const int saved = GiveTheBoxADialogue() ? ExportObjects(1, "F:\\SEED.ZWD") : -1;
    const std::string from = std::string(folder) + "/SEED.ZWD";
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
  for (const PartBank* bank : {&WorldBank, &ShapeBank, &PaletteBank, &SpriteBank, &SoundBank, &ResourceBank})
    CheckBank(*bank);
  FuzzCheck(ResourceBank.buffer == nullptr || CountDialogues(ResourceBank.buffer, ResourceBank.used) >= 0,
            "the world's dialogues no longer chain");
  CheckObjectIndex();
  FuzzCheck(result == 0 || ObjectExists(result), "an import gave the number of no object");
  return 0;
}
