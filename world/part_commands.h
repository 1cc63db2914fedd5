// Per-part commands: each part of the world saved, opened, loaded from a
// given file or replaced by an empty (or built-in) part on its own, without
// touching the rest of the world; the binary blocks and the font loaded by
// path. Libraries reach them through service slots 330 to 353, scripts
// through their load keywords, the engine through its commands.
//
// Every command returns 0, or -1 for a failure or a cancel. A load reads the
// file into a new buffer and checks it as the part's kind must be before the
// bank takes it, so a file that is broken, truncated or of another kind
// leaves the bank (and everything that reads it) as it was; the part error
// is shown. While a command works the busy pointer shows; the pointer image
// before it is put back on every way out.
#pragma once

#include <cstdint>

#include "engine/base/system_messages.h"
#include "world/part_banks.h"

// ---- Tables the loads fill -----------------------------------------------

// Fills the MessageTable (part_banks.h) from the message bank: entry k the
// 32-bit address of the text in the body of the message part's record of
// kind k, 0 where there is none or the text does not end inside its record;
// cleared first.
void FillMessageTable();

// Set while a script's load keyword loads a part: the load's errors are then
// the script's to handle, not alerts (one flag with QuietPartErrors, service
// slot 413).
extern std::uint8_t& PartLoadingFlag;

// ---- Services of the rest of the viewer ----------------------------------

// What these commands ask of the engine and the dialogue system; the program
// joins them. A null slot is a service that is absent.
struct PartCommandServices {
  // The file-reader library (loaded on demand): copies the file at `path`
  // into `destination` (both paths of the system, already mapped), 0 or -1.
  std::int16_t (*fetchFile)(const char* path, const char* destination);
  // The file-reader library's palette loader (a mapped path): 0 when it
  // took the file.
  std::int16_t (*loadPaletteFile)(const char* path);
  // The open dialogues lie in the resource banks: they are set aside before
  // a bank changes and opened again (by name) afterwards.
  void (*setOpenDialoguesAside)();
  void (*reopenDialogues)();
  // Every viewpoint drawn into a window fitted again (new sprites).
  void (*fitViewpoints)();
  // The palette bank's records are new: the current palette is selected
  // anew, the one selected before (keepSelection) or palette 0.
  void (*reselectPalette)(bool keepSelection);
};
extern PartCommandServices PartCommandCalls;

// The parts of the per-part commands; a part's file selector reads its
// pattern, save title and open title as MESSAGE_PART_PATTERN,
// MESSAGE_PART_SAVE_TITLE and MESSAGE_PART_OPEN_TITLE plus its number.
enum PartCommandPart : int {
  PART_COMMAND_CONFIGURATION = 0,
  PART_COMMAND_WORLD = 1,
  PART_COMMAND_SHAPES = 2,
  PART_COMMAND_PALETTE = 3,
  PART_COMMAND_SPRITES = 4,
  PART_COMMAND_RESOURCES = 5,
  PART_COMMAND_MESSAGES = 6,
  PART_COMMAND_SOUNDS = 7,
  PART_COMMAND_PREFERENCES = 8,
  PART_COMMAND_SYSTEM_RESOURCES = 9,
  PART_COMMAND_BINARY_BLOCK = 10,
  PART_COMMAND_FONT = 11,
};

// The two fatal texts of a resource part in the program (the mend: they are
// shown, or become the exit text during start-up, and the load fails).
extern const char CONVERT_RESOURCES_FAILED[];  // "Failed to convert resource file"
extern const char VERIFY_RESOURCES_FAILED[];   // "Failed to verify resource file"

// ---- Commands (service slots 330 to 353) ----------------------------------

std::int32_t SaveWorldPart();         // 330
std::int32_t LoadWorldPart();         // 331: asks, chooses, loads, sets up
std::int32_t NewWorldPart();          // 332
std::int32_t SaveShapePart();         // 333
std::int32_t LoadShapePart();         // 334
std::int32_t NewShapePart();          // 335
std::int32_t SavePalettePart();       // 336
std::int32_t OpenPalettePart();       // 337
std::int32_t NewPalettePart();        // 338
std::int32_t SaveSpritePart();        // 339
std::int32_t OpenSpritePart();        // 340
std::int32_t NewSpritePart();         // 341
std::int32_t SaveResourcePart();      // 342
std::int32_t OpenResourcePart();      // 343
std::int32_t NewResourcePart();       // 344
std::int32_t SaveMessagePart();       // 345
std::int32_t OpenMessagePart();       // 346
std::int32_t NewMessagePart();        // 347
std::int32_t SaveSoundPart();         // 348
std::int32_t OpenSoundPart();         // 349
std::int32_t NewSoundPart();          // 350
std::int32_t SelectBinaryBlock(std::int32_t n);  // 351
std::int32_t SaveConfigurationPart();  // 352
std::int32_t SavePreferences();        // 353
std::int32_t SaveSystemResources();

// The loads by path (the open commands end in them; scripts call them).
std::int32_t LoadWorldPartFrom(const char* path);
std::int32_t LoadShapePartFrom(const char* path);
std::int32_t LoadPalettePart(const char* path);
std::int32_t LoadSpritePart(const char* path);
std::int32_t LoadResourcePart(const char* path);
std::int32_t LoadMessagePart(const char* path);
std::int32_t LoadSoundPart(const char* path);
std::int32_t LoadFontPart(const char* path);

// Binary block n (0 to 31): chosen with the file selector under `title`, or
// loaded from `path`. `remap` decides about a PCX picture's 256-colour
// palette: below 0 ask, 0 leave it out, above 0 keep it.
std::int32_t LoadBinaryBlockAs(std::int32_t n, const char* title);
std::int32_t LoadBinaryBlock(const char* path, std::int32_t n, std::int32_t remap);

// A resource part read and checked, not yet in a bank: an old-format part
// ("RSRC") converted, a current one read as "RESC", its dialogues counted.
struct ResourceImage {
  std::uint8_t* buffer;  // from AllocateMemory; the caller owns it
  std::uint32_t capacity;
  std::uint32_t used;
  std::int16_t count;
  int kind;  // PART_KIND_OLD_RESOURCE when converted
};
// False (nothing kept) when the part cannot be read, converted or verified;
// the error is shown, or with `report` 0 made the exit text.
bool ReadResourcePart(const char* path, std::uint8_t report, ResourceImage* out);

// A resource part into `bank`: an old-format part ("RSRC") is converted, a
// current one loaded as "RESC"; then its dialogues are counted into *count.
// 0, or -1 with the bank unchanged and the error shown (or, with `report`
// 0, made the exit text). Shared with the configured-part loading.
std::int16_t LoadResourceBank(const char* path, PartBank& bank, std::int16_t* count, std::uint8_t report);
