#include "world/part_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "little_endian.h"
#include "part_header.h"
#include "platform/address_space.h"
#include "platform/file_io.h"
#include "platform/path_map.h"
#include "platform/temp_file.h"
#include "sound_part.h"
#include "world/bank_pointers.h"
#include "world/default_parts.h"
#include "world/file_names.h"
#include "world/file_selector.h"
#include "world/instantiate.h"
#include "world/layers.h"
#include "world/memory_blocks.h"
#include "world/old_resources.h"
#include "world/own_saves.h"
#include "world/palette_bank.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/resource_bank.h"
#include "world/resource_dialogues.h"
#include "world/shape_store.h"
#include "world/sprite_bank.h"
#include "world/sprite_display.h"
#include "world/world_load.h"
#include "world/world_load_services.h"

std::uint8_t& PartLoadingFlag = QuietPartErrors;
PartCommandServices PartCommandCalls = {};

const char CONVERT_RESOURCES_FAILED[] = "Failed to convert resource file";
const char VERIFY_RESOURCES_FAILED[] = "Failed to verify resource file";

namespace {

constexpr std::size_t kPathSize = PATH_BUFFER_SIZE;
constexpr std::uint8_t kReport = 1;
constexpr std::uint8_t kSizeReport = 2;

// How a bank that is too small for a loaded part grows.
enum class Growth { HALF_AGAIN, PLUS_1000, EXACT };

// One part as its commands see it.
struct PartCommand {
  int number;                  // PART_COMMAND_
  PartBank* bank;
  int kind;                    // its tag is this kind's
  int extensionKind;           // its loose-file extension is this kind's
  std::uint16_t modified;      // its bit of PartModifiedFlags
  std::uint32_t selectFlags;   // file-selector flags of a save
  Growth growth;
  bool (*check)(const std::uint8_t* part, std::uint32_t size);
};

bool WholeRecordList(const std::uint8_t* part, std::uint32_t size) {
  return RecordListIsWhole(PartBodyWalk(part, size), false);
}
bool WholeSoundPart(const std::uint8_t* part, std::uint32_t size) { return SoundPartIsWhole(part, size); }
bool WholeWorldPart(const std::uint8_t* part, std::uint32_t size) { return CheckWorldPart(part, size); }

const PartCommand kConfiguration{PART_COMMAND_CONFIGURATION, &ConfigurationBank, PART_KIND_CONFIGURATION,
                                 PART_KIND_CONFIGURATION, PART_MASK_CONFIGURATION, 0x40000400, Growth::PLUS_1000,
                                 WholeRecordList};
const PartCommand kWorld{PART_COMMAND_WORLD, &WorldBank, PART_KIND_WORLD, PART_KIND_WORLD, PART_MASK_WORLD,
                         0x40000002, Growth::HALF_AGAIN, WholeWorldPart};
const PartCommand kShapes{PART_COMMAND_SHAPES, &ShapeBank, PART_KIND_SHAPE, PART_KIND_SHAPE, PART_MASK_SHAPES,
                          0x40000004, Growth::HALF_AGAIN, CheckShapePart};
const PartCommand kPalette{PART_COMMAND_PALETTE, &PaletteBank, PART_KIND_PALETTE, PART_KIND_PALETTE,
                           PART_MASK_PALETTE, 0x40000008, Growth::PLUS_1000, CheckPalettePart};
const PartCommand kSprites{PART_COMMAND_SPRITES, &SpriteBank, PART_KIND_SPRITE, PART_KIND_SPRITE,
                           PART_MASK_SPRITES, 0x40000040, Growth::PLUS_1000, CheckSpritePart};
const PartCommand kResources{PART_COMMAND_RESOURCES, &ResourceBank, PART_KIND_RESOURCE, PART_KIND_OLD_RESOURCE,
                             PART_MASK_RESOURCES, 0x40000800, Growth::PLUS_1000, nullptr};
const PartCommand kMessages{PART_COMMAND_MESSAGES, &MessageBank, PART_KIND_MESSAGE, PART_KIND_MESSAGE,
                            PART_MASK_MESSAGES, 0x40000100, Growth::EXACT, WholeRecordList};
const PartCommand kSounds{PART_COMMAND_SOUNDS, &SoundBank, PART_KIND_SOUND, PART_KIND_SOUND, PART_MASK_SOUNDS,
                          0x40008000, Growth::PLUS_1000, WholeSoundPart};
const PartCommand kPreferences{PART_COMMAND_PREFERENCES, &PreferencesBank, PART_KIND_CONFIGURATION,
                               PART_KIND_CONFIGURATION, PART_MASK_PREFERENCES, 0x40000400, Growth::PLUS_1000,
                               WholeRecordList};
const PartCommand kSystemResources{PART_COMMAND_SYSTEM_RESOURCES, &SystemResourceBank, PART_KIND_RESOURCE,
                                   PART_KIND_OLD_RESOURCE, PART_MASK_SYSTEM_RESOURCES, 0x40000800,
                                   Growth::PLUS_1000, nullptr};
const PartCommand kFont{PART_COMMAND_FONT, &FontBank, PART_KIND_FONT, PART_KIND_FONT, PART_MASK_FONTS, 0,
                        Growth::PLUS_1000, nullptr};

constexpr std::uint32_t kBinarySelectFlags = 0x403F0000;
constexpr std::uint32_t kPaletteOpenFlags = 0x403F0008;
constexpr int kBinaryDefaultTitle = MESSAGE_PART_OPEN_TITLE + PART_COMMAND_BINARY_BLOCK;

// ---- The pointer ----------------------------------------------------------

// Shows the busy pointer for as long as it lives and puts the pointer image
// before it back.
class BusyPointer {
 public:
  BusyPointer() {
    if (WorldEngine.currentPointerImage != nullptr) image_ = WorldEngine.currentPointerImage();
    if (WorldEngine.setPointerImage != nullptr) WorldEngine.setPointerImage(BUSY_POINTER_IMAGE);
  }
  ~BusyPointer() {
    if (WorldEngine.setPointerImage != nullptr) WorldEngine.setPointerImage(image_);
  }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  std::int32_t image_ = 0;
};

// ---- Small helpers ----------------------------------------------------------

const char* Tag(const PartCommand& c) { return PartKindTag(c.kind); }

void OutOfMemory() { ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT), 3, 1); }

// The bank's folder and name: where the part was found.
void PlaceBank(PartBank& bank, const char* path, const char* tag) {
  char folder[BANK_FOLDER_SIZE];
  char name[BANK_FILE_NAME_SIZE];
  SplitPath(ResolvePartPath(path, tag), folder, name);
  SetPartBankPlace(bank, folder, name);
}

// "NOTNAMED." and the part's extension, in the configuration's folder.
void PlaceNotNamed(const PartCommand& c) {
  char name[BANK_FILE_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s.%s", SystemMessage(MESSAGE_NOTNAMED), PartKindExtension(c.extensionKind));
  SetPartBankPlace(*c.bank, ConfigurationBank.folder, name);
}

// The file selector over the part's pattern in the bank's folder: the
// chosen path (copied), or null.
const char* ChoosePartFile(const PartCommand& c, const char* title, std::uint32_t flags) {
  static char chosen[kPathSize];
  char pattern[kPathSize + 64];
  std::snprintf(pattern, sizeof pattern, "%s%s", c.bank->folder, SystemMessage(MESSAGE_PART_PATTERN + c.number));
  const char* path = SelectFile(pattern, c.bank->fileName, title, flags);
  if (path == nullptr) return nullptr;
  CopyFieldText(chosen, sizeof chosen, path);
  return chosen;
}

std::uint32_t GrownCapacity(const PartCommand& c, std::uint32_t size) {
  if (size <= c.bank->capacity) return c.bank->capacity;
  std::uint64_t grown = size;
  if (c.growth == Growth::HALF_AGAIN) grown = std::uint64_t{size} * 3 / 2;
  if (c.growth == Growth::PLUS_1000) grown = std::uint64_t{size} + 1000;
  return grown > 0x7FFFFE00u ? 0 : static_cast<std::uint32_t>(grown);
}

// A part read from its file into a new buffer, not yet taken by the bank.
struct LoadedPart {
  std::uint8_t* buffer = nullptr;
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;
};

// Reads the part at `path` as the command's kind into a new buffer and
// checks it: false (reported, nothing kept) when it cannot be read, memory
// runs out or the part is broken.
bool ReadPart(const PartCommand& c, const char* path, const char* tag, LoadedPart* out,
              std::uint8_t report = kReport) {
  const std::int32_t size = GetPartSize(path, tag, report == 0 ? 0 : kSizeReport);
  if (size < 0) return false;
  const std::uint32_t capacity = GrownCapacity(c, static_cast<std::uint32_t>(size));
  auto* buffer = capacity == 0 ? nullptr : static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(capacity)));
  if (buffer == nullptr) {
    OutOfMemory();
    return false;
  }
  const std::int32_t got = LoadPart(path, buffer, static_cast<std::int32_t>(capacity), tag, report);
  if (got < 1) {
    FreeMemory(buffer);
    return false;
  }
  if (c.check != nullptr && !c.check(buffer, static_cast<std::uint32_t>(got))) {
    ReportPartError(path, tag, PART_ERROR_INVALID, report);
    FreeMemory(buffer);
    return false;
  }
  *out = LoadedPart{buffer, capacity, static_cast<std::uint32_t>(got)};
  return true;
}

// The bank takes a loaded part (its old buffer freed).
void TakePart(PartBank& bank, const LoadedPart& part) { AdoptPartBuffer(bank, part.buffer, part.capacity, part.used); }

// The shared load: read, take, place, clear the modified bit.
bool LoadInto(const PartCommand& c, const char* path) {
  LoadedPart part;
  if (path == nullptr || !ReadPart(c, path, Tag(c), &part)) return false;
  TakePart(*c.bank, part);
  PlaceBank(*c.bank, path, Tag(c));
  PartModifiedFlags &= static_cast<std::uint16_t>(~c.modified);
  return true;
}

// The shared save of a part image, to the checked target the user chose.
std::int32_t SaveImage(const PartCommand& c, const OwnSaveTarget& target, std::uint8_t* image, std::uint32_t used) {
  const std::string path = target.Path();
  if (SavePart(path.c_str(), image, static_cast<std::int32_t>(used), Tag(c), kReport) < 0) return -1;
  char folder[BANK_FOLDER_SIZE];
  char name[BANK_FILE_NAME_SIZE];
  SplitPath(path.c_str(), folder, name);
  SetPartBankPlace(*c.bank, folder, name);
  PartModifiedFlags &= static_cast<std::uint16_t>(~c.modified);
  NoteOwnSave(path, false);
  return 0;
}

std::int32_t SaveCommand(const PartCommand& c) {
  if (c.bank->buffer == nullptr || c.bank->used == 0) return -1;
  const char* extension = PartKindTable[c.extensionKind].extension;
  const bool readAtStartUp = c.bank == &PreferencesBank || c.bank == &SystemResourceBank;
  const OwnSaveTarget chosen = ChooseOwnSaveTarget(SystemMessage(MESSAGE_PART_SAVE_TITLE + c.number),
                                                   PartSaveStart(*c.bank, extension, readAtStartUp), extension);
  if (chosen.folder.empty()) return -1;
  BusyPointer busy;
  // The engine's settings go into the configuration's records; into the
  // preferences' only when the user changed the settings: a world's own
  // settings never become the installation's unasked.
  const bool settingsOfPart = c.bank == &ConfigurationBank ||
                              (c.bank == &PreferencesBank && (PartModifiedFlags & PART_MASK_PREFERENCES) != 0);
  if (settingsOfPart && WorldEngine.writeConfigurationRecords != nullptr && c.bank->used > PART_HEADER_SIZE) {
    WorldEngine.writeConfigurationRecords(c.bank->buffer + PART_HEADER_SIZE);
  }
  if (c.bank == &SpriteBank) {
    // The directory holds addresses while loaded: a copy with offsets is
    // written.
    auto* copy = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(c.bank->used)));
    if (copy == nullptr) {
      OutOfMemory();
      return -1;
    }
    std::memcpy(copy, c.bank->buffer, c.bank->used);
    SpriteAddressesToOffsets(copy, c.bank->buffer);
    const std::int32_t result = SaveImage(c, chosen, copy, c.bank->used);
    FreeMemory(copy);
    return result;
  }
  return SaveImage(c, chosen, c.bank->buffer, c.bank->used);
}

// Asks about a modified part before it is replaced: false when the user
// cancels. Save runs the part's save first (whatever it gives).
bool MayReplace(const PartCommand& c, std::int32_t (*save)()) {
  if ((PartModifiedFlags & c.modified) == 0) return true;
  const std::int32_t answer = ShowAlert(SystemMessage(MESSAGE_SAVE_PART_QUESTION), 2, ALERT_STYLE_SAVE_DISCARD);
  if (answer == DIALOGUE_RESULT_CANCEL) return false;
  if (answer == DIALOGUE_RESULT_OK && save != nullptr) save();
  return true;
}

// The shared open: the question, the file selector, the load.
std::int32_t OpenCommand(const PartCommand& c, std::int32_t (*save)(), std::int32_t (*load)(const char*),
                         std::uint32_t flags) {
  if (!MayReplace(c, save)) return -1;
  const char* chosen = ChoosePartFile(c, SystemMessage(MESSAGE_PART_OPEN_TITLE + c.number), flags);
  return load(chosen);
}

// After the world or the shapes changed: the world is set up again.
void SetUpWorldAgainNow() {
  if (WorldBank.buffer == nullptr || ShapeBank.buffer == nullptr) return;
  SetUpWorld(WorldBank.buffer + PART_HEADER_SIZE, ShapeBank.buffer + PART_HEADER_SIZE);
}

// The world's layers after a new world part: its LayerList's count, or a
// list made for the layers its objects use.
void TakeWorldLayers() {
  if (WorldNameList.list == nullptr) return;
  if (FindLayerList() != nullptr) return;  // LayerCount is the list's
  const std::uint16_t modified = PartModifiedFlags;
  EnsureLayers(static_cast<std::uint16_t>(HighestLayerUsed() + 1));
  PartModifiedFlags = modified;
}

// A bank replaced by a built-in part (grown first when too small).
bool CopyBuiltIn(PartBank& bank, DefaultPart part) {
  if (bank.buffer == nullptr || bank.capacity < part.size) {
    if (!AllocatePartBank(bank, part.size)) return false;
  }
  BankChange change(bank);
  std::memcpy(bank.buffer, part.bytes, part.size);
  bank.used = part.size;
  return true;
}

// A bank emptied after the question; -1 when it is empty already or the
// user cancels.
bool MayEmpty(const PartCommand& c, std::int32_t (*save)()) {
  if (c.bank->buffer == nullptr || c.bank->used == 0) return false;
  return MayReplace(c, save);
}

void Reselect(bool keepSelection) {
  if (PartCommandCalls.reselectPalette != nullptr) PartCommandCalls.reselectPalette(keepSelection);
}

// ---- Resources ------------------------------------------------------------

// While an old resource part is measured and loaded nothing is reported and
// the exit text stays what it was, whichever way the attempt goes.
class QuietAttempt {
 public:
  QuietAttempt() : quiet_(QuietPartErrors), exitText_(ExitMessagePointer) { QuietPartErrors = 1; }
  ~QuietAttempt() {
    QuietPartErrors = quiet_;
    ExitMessagePointer = exitText_;
  }
  QuietAttempt(const QuietAttempt&) = delete;
  QuietAttempt& operator=(const QuietAttempt&) = delete;

 private:
  std::uint8_t quiet_;
  const char* exitText_;
};

// A resource failure: an alert after start-up, the exit text during it.
void ResourceFailure(const char* text, std::uint8_t report) {
  if (report != 0) {
    ShowAlert(text, 3, 1);
  } else {
    ExitMessagePointer = text;
  }
}

enum class OldResources { NOT_OLD, CONVERTED, FAILED };

OldResources TryOldResources(const char* path, const PartCommand& c, LoadedPart* out, std::uint8_t report) {
  LoadedPart old;
  {
    QuietAttempt quiet;
    if (!ReadPart(c, path, PartKindTag(PART_KIND_OLD_RESOURCE), &old, report)) return OldResources::NOT_OLD;
  }
  ConvertedResources converted{};
  const bool ok = ConvertOldResources(old.buffer, old.used, &converted);
  FreeMemory(old.buffer);
  if (!ok) return OldResources::FAILED;
  *out = LoadedPart{converted.buffer, converted.capacity, converted.used};
  return OldResources::CONVERTED;
}

}  // namespace

// ---- Message table ---------------------------------------------------------

void FillMessageTable() {
  std::fill(std::begin(MessageTable), std::end(MessageTable), 0u);
  if (MessageBank.buffer == nullptr) return;
  RecordWalk walk = PartBodyWalk(MessageBank.buffer, MessageBank.used);
  PartRecord record;
  while (NextRecord(walk, &record) == RECORD_STEP_RECORD) {
    if (record.kind >= MESSAGE_TABLE_SIZE) continue;
    // A reader of the table must never run past the record looking for the
    // end of a text.
    const std::uint8_t* body = record.head + 4;
    if (std::memchr(body, 0, record.length - 4u) == nullptr) continue;
    TryAddress32(body, &MessageTable[record.kind]);
  }
}

// ---- Resources ------------------------------------------------------------

bool ReadResourcePart(const char* path, std::uint8_t report, ResourceImage* out) {
  if (path == nullptr || out == nullptr) return false;
  LoadedPart part;
  const OldResources old = TryOldResources(path, kResources, &part, report);
  if (old == OldResources::FAILED) {
    // A part that cannot be converted fails its load like any broken part;
    // the world and everything unsaved in it stay.
    ResourceFailure(CONVERT_RESOURCES_FAILED, report);
    return false;
  }
  if (old == OldResources::NOT_OLD && !ReadPart(kResources, path, PartKindTag(PART_KIND_RESOURCE), &part, report)) {
    return false;
  }
  const std::int16_t dialogues = CountDialogues(part.buffer, part.used);
  if (dialogues < 0) {
    FreeMemory(part.buffer);
    ResourceFailure(VERIFY_RESOURCES_FAILED, report);
    return false;
  }
  *out = ResourceImage{part.buffer, part.capacity, part.used, dialogues,
                       old == OldResources::CONVERTED ? PART_KIND_OLD_RESOURCE : PART_KIND_RESOURCE};
  return true;
}

std::int16_t LoadResourceBank(const char* path, PartBank& bank, std::int16_t* count, std::uint8_t report) {
  ResourceImage image{};
  if (count == nullptr || !ReadResourcePart(path, report, &image)) return -1;
  // The open dialogues lie in the bank about to go: its table rows set them
  // aside and open them again from the new part.
  TakePart(bank, LoadedPart{image.buffer, image.capacity, image.used});
  PlaceBank(bank, path, PartKindTag(image.kind));
  *count = image.count;
  return 0;
}

std::int32_t LoadResourcePart(const char* path) {
  if (path == nullptr) return -1;
  BusyPointer busy;
  if (LoadResourceBank(path, ResourceBank, &ResourceCount, kReport) != 0) return -1;
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_RESOURCES);
  return 0;
}

std::int32_t SaveResourcePart() { return SaveCommand(kResources); }
std::int32_t SaveSystemResources() { return SaveCommand(kSystemResources); }
std::int32_t OpenResourcePart() { return OpenCommand(kResources, SaveResourcePart, LoadResourcePart, kResources.selectFlags); }

std::int32_t NewResourcePart() {
  if (!MayEmpty(kResources, SaveResourcePart)) return -1;
  FreePartBank(ResourceBank);
  ResourceCount = 0;
  PlaceNotNamed(kResources);
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_RESOURCES);
  return 0;
}

// ---- World and shapes -------------------------------------------------------

std::int32_t SaveWorldPart() { return SaveCommand(kWorld); }

std::int32_t LoadWorldPartFrom(const char* path) {
  BusyPointer busy;
  const bool loaded = LoadInto(kWorld, path);
  // The world is set up again also after a failed attempt: the bank then
  // holds what it held.
  SetUpWorldAgainNow();
  if (loaded) TakeWorldLayers();
  return loaded ? 0 : -1;
}

std::int32_t LoadWorldPart() {
  if (!MayReplace(kWorld, SaveWorldPart)) return -1;
  const char* chosen = ChoosePartFile(kWorld, SystemMessage(MESSAGE_PART_OPEN_TITLE + PART_COMMAND_WORLD), kWorld.selectFlags);
  return LoadWorldPartFrom(chosen);
}

std::int32_t NewWorldPart() {
  if (!MayReplace(kWorld, SaveWorldPart)) return -1;
  if (!CopyBuiltIn(WorldBank, DefaultWorldPart())) {
    OutOfMemory();
    return -1;
  }
  PlaceNotNamed(kWorld);
  SetUpWorldAgainNow();
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_WORLD);
  return 0;
}

std::int32_t SaveShapePart() { return SaveCommand(kShapes); }

std::int32_t LoadShapePartFrom(const char* path) {
  BusyPointer busy;
  const bool loaded = LoadInto(kShapes, path);
  SetUpWorldAgainNow();
  return loaded ? 0 : -1;
}

std::int32_t LoadShapePart() {
  if (!MayReplace(kShapes, SaveShapePart)) return -1;
  const char* chosen = ChoosePartFile(kShapes, SystemMessage(MESSAGE_PART_OPEN_TITLE + PART_COMMAND_SHAPES), kShapes.selectFlags);
  return LoadShapePartFrom(chosen);
}

std::int32_t NewShapePart() {
  if (!MayReplace(kShapes, SaveShapePart)) return -1;
  if (!CopyBuiltIn(ShapeBank, DefaultShapesPart())) {
    OutOfMemory();
    return -1;
  }
  PlaceNotNamed(kShapes);
  SetUpWorldAgainNow();
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_SHAPES);
  return 0;
}

// ---- Palette -----------------------------------------------------------------

std::int32_t SavePalettePart() { return SaveCommand(kPalette); }

std::int32_t LoadPalettePart(const char* path) {
  if (path == nullptr) return -1;
  BusyPointer busy;
  // A picture file's palette comes through the file-reader library.
  std::string system;
  if (PartCommandCalls.loadPaletteFile != nullptr && !IsWorldMemberPath(path) && MapPath(path, &system) == 0 &&
      PartCommandCalls.loadPaletteFile(system.c_str()) == 0) {
    PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_PALETTE);
    Reselect(true);
    return 0;
  }
  if (!LoadInto(kPalette, path)) return -1;
  Reselect(false);
  return 0;
}

std::int32_t OpenPalettePart() { return OpenCommand(kPalette, SavePalettePart, LoadPalettePart, kPaletteOpenFlags); }

std::int32_t NewPalettePart() {
  if (!MayReplace(kPalette, SavePalettePart)) return -1;
  if (!CopyBuiltIn(PaletteBank, DefaultPalettePart())) {
    OutOfMemory();
    return -1;
  }
  PlaceNotNamed(kPalette);
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_PALETTE);
  Reselect(false);
  return 0;
}

// ---- Sprites ------------------------------------------------------------------

std::int32_t SaveSpritePart() { return SaveCommand(kSprites); }

std::int32_t LoadSpritePart(const char* path) {
  if (path == nullptr) return -1;
  BusyPointer busy;
  LoadedPart part;
  if (!ReadPart(kSprites, path, Tag(kSprites), &part)) return -1;
  // The display lets go of the old images as the bank takes the new part.
  TakePart(SpriteBank, part);
  if (!AdoptLoadedSpriteBank()) {
    ReportPartError(path, Tag(kSprites), PART_ERROR_INVALID, kReport);
    FreePartBank(SpriteBank);
    if (SpriteDisplay.worldSpriteCount != nullptr) *SpriteDisplay.worldSpriteCount = 0;
    return -1;
  }
  PlaceBank(SpriteBank, path, Tag(kSprites));
  PrepareSpritesForDisplay();
  if (PartCommandCalls.fitViewpoints != nullptr) PartCommandCalls.fitViewpoints();
  // The sprites are as their file holds them: handing them to the display
  // and fitting the views to them changed nothing of the world.
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_SPRITES);
  return 0;
}

std::int32_t OpenSpritePart() { return OpenCommand(kSprites, SaveSpritePart, LoadSpritePart, kSprites.selectFlags); }

std::int32_t NewSpritePart() {
  if (!MayEmpty(kSprites, SaveSpritePart)) return -1;
  FreePartBank(SpriteBank);
  if (SpriteDisplay.worldSpriteCount != nullptr) *SpriteDisplay.worldSpriteCount = 0;
  PlaceNotNamed(kSprites);
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_SPRITES);
  return 0;
}

// ---- Messages -------------------------------------------------------------------

std::int32_t SaveMessagePart() { return SaveCommand(kMessages); }

std::int32_t LoadMessagePart(const char* path) {
  if (path == nullptr) return -1;
  BusyPointer busy;
  return LoadInto(kMessages, path) ? 0 : -1;
}

std::int32_t OpenMessagePart() { return OpenCommand(kMessages, SaveMessagePart, LoadMessagePart, kMessages.selectFlags); }

std::int32_t NewMessagePart() {
  if (!MayEmpty(kMessages, SaveMessagePart)) return -1;
  FreePartBank(MessageBank);
  PlaceNotNamed(kMessages);
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_MESSAGES);
  return 0;
}

// ---- Sounds ---------------------------------------------------------------------

std::int32_t SaveSoundPart() { return SaveCommand(kSounds); }

std::int32_t LoadSoundPart(const char* path) {
  if (path == nullptr) return -1;
  BusyPointer busy;
  LoadedPart part;
  if (!ReadPart(kSounds, path, Tag(kSounds), &part)) return -1;
  // The drivers mix from the bank: its table rows stop them and hand them
  // the new part.
  TakePart(SoundBank, part);
  PlaceBank(SoundBank, path, Tag(kSounds));
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_SOUNDS);
  return 0;
}

std::int32_t OpenSoundPart() { return OpenCommand(kSounds, SaveSoundPart, LoadSoundPart, kSounds.selectFlags); }

std::int32_t NewSoundPart() {
  if (!MayEmpty(kSounds, SaveSoundPart)) return -1;
  FreePartBank(SoundBank);
  PlaceNotNamed(kSounds);
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_SOUNDS);
  return 0;
}

// ---- Configuration and preferences ------------------------------------------

std::int32_t SaveConfigurationPart() { return SaveCommand(kConfiguration); }
std::int32_t SavePreferences() { return SaveCommand(kPreferences); }

// ---- Fonts ----------------------------------------------------------------------

std::int32_t LoadFontPart(const char* path) {
  if (path == nullptr) return -1;
  BusyPointer busy;
  const char* tag = Tag(kFont);
  const std::int32_t size = GetPartSize(path, tag, kSizeReport);
  if (size < 0) return -1;
  // The display drivers keep the font bank's address: it is loaded only
  // where it is.
  if (FontBank.buffer == nullptr || static_cast<std::uint32_t>(size) > FontBank.capacity) {
    OutOfMemory();
    return -1;
  }
  auto* buffer = static_cast<std::uint8_t*>(AllocateMemory(size));
  if (buffer == nullptr) {
    OutOfMemory();
    return -1;
  }
  const std::int32_t got = LoadPart(path, buffer, size, tag, kReport);
  if (got < 1) {
    FreeMemory(buffer);
    return -1;
  }
  {
    BankChange change(FontBank);
    std::memcpy(FontBank.buffer, buffer, static_cast<std::size_t>(got));
    FontBank.used = static_cast<std::uint32_t>(got);
  }
  FreeMemory(buffer);
  PlaceBank(FontBank, path, tag);
  PartModifiedFlags &= static_cast<std::uint16_t>(~PART_MASK_FONTS);
  Reselect(false);
  return 0;
}

// ---- Binary blocks --------------------------------------------------------------

std::int32_t LoadBinaryBlock(const char* path, std::int32_t n, std::int32_t remap) {
  if (n < 0 || n >= BINARY_BLOCK_COUNT || path == nullptr) return -1;
  BusyPointer busy;
  char folder[BANK_FOLDER_SIZE];
  char name[BANK_FILE_NAME_SIZE];
  SplitPath(path, folder, name);
  CopyFieldText(BinaryBlockFolder, sizeof BinaryBlockFolder, folder);
  CopyFieldText(BinaryBlockFileName, sizeof BinaryBlockFileName, name);
  PartSearchEnabled = 1;
  char resolved[kPathSize];
  CopyFieldText(resolved, sizeof resolved, ResolvePartPath(path, nullptr));

  // A file outside a world comes through the file-reader library into a
  // private temporary file, removed on every way out.
  char temporary[kPathSize] = {};
  struct Remove {
    char* path;
    ~Remove() {
      if (path[0] != 0) RemoveFile(path);
    }
  } removeTemporary{temporary};
  const char* source = resolved;
  if (!IsWorldMemberPath(resolved)) {
    if (PartCommandCalls.fetchFile == nullptr) return -1;
    const FileHandle file = CreateTemporaryFile("BIN", temporary, sizeof temporary);
    if (file == NO_FILE) {
      temporary[0] = 0;
      return -1;
    }
    CloseFile(file);
    std::string system;
    if (MapPath(resolved, &system) != 0 || PartCommandCalls.fetchFile(system.c_str(), temporary) != 0) return -1;
    source = temporary;
  }

  const std::int32_t size = GetPartSize(source, nullptr, kSizeReport);
  if (size < 1) return -1;
  // Read into a new buffer: the display may be showing the block's picture.
  auto* buffer = static_cast<std::uint8_t*>(AllocateMemory(size));
  if (buffer == nullptr) {
    OutOfMemory();
    return -1;
  }
  const std::int32_t got = LoadPart(source, buffer, size, nullptr, kReport);
  if (got < 1) {
    FreeMemory(buffer);
    return -1;
  }
  // A PCX picture of 8 bits with its 256-colour palette behind the marker.
  static const std::uint8_t kPcx[4] = {10, 5, 1, 8};
  if (got > 769 && std::memcmp(buffer, kPcx, 4) == 0 && buffer[got - 769] == 12) {
    bool keep = remap > 0;
    if (remap < 0) {
      const std::int32_t answer =
          ShowAlert(SystemMessage(MESSAGE_REMAP_PICTURE_QUESTION), 2, ALERT_STYLE_REMAP_LEAVE);
      if (answer == DIALOGUE_RESULT_CANCEL) {
        FreeMemory(buffer);
        return -1;
      }
      keep = answer == DIALOGUE_RESULT_OK;
    }
    if (!keep) buffer[got - 769] = 0;
  }
  if (BinaryBlockData(n) != nullptr && WorldEngine.clearDisplayPicture != nullptr) WorldEngine.clearDisplayPicture();
  if (!TakeBinaryBlockBuffer(n, buffer, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(got))) {
    FreeMemory(buffer);
    return -1;
  }
  CopyFieldText(BinaryBlockNames[n], BINARY_BLOCK_NAME_SIZE, name);
  return 0;
}

std::int32_t LoadBinaryBlockAs(std::int32_t n, const char* title) {
  if (n < 0 || n >= BINARY_BLOCK_COUNT) return -1;
  char pattern[kPathSize + 64];
  const char* dot = std::strrchr(BinaryBlockFileName, '.');
  if (dot != nullptr) {
    std::snprintf(pattern, sizeof pattern, "%s*%s", BinaryBlockFolder, dot);
  } else {
    std::snprintf(pattern, sizeof pattern, "%s%s", BinaryBlockFolder,
                  SystemMessage(MESSAGE_PART_PATTERN + PART_COMMAND_BINARY_BLOCK));
  }
  const char* path = SelectFile(pattern, BinaryBlockFileName, title, kBinarySelectFlags);
  if (path == nullptr) return -1;
  char chosen[kPathSize];
  CopyFieldText(chosen, sizeof chosen, path);
  return LoadBinaryBlock(chosen, n, -1);
}

std::int32_t SelectBinaryBlock(std::int32_t n) { return LoadBinaryBlockAs(n, SystemMessage(kBinaryDefaultTitle)); }
