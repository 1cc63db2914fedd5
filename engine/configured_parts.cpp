#include "engine/configured_parts.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/config_records.h"
#include "engine/driver_environment.h"
#include "engine/base/exit_text.h"
#include "engine/system_message_part.h"
#include "engine/base/system_messages.h"
#include "engine/viewpoints.h"
#include "engine/world_file_access.h"
#include "platform/address_space.h"
#include "platform/profile.h"
#include "platform/world_files.h"
#include "sound_part.h"
#include "world/bank_pointers.h"
#include "world/default_parts.h"
#include "world/file_names.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/part_format.h"
#include "world/palette_bank.h"
#include "world/part_store.h"
#include "world/shape_store.h"
#include "world/world_load.h"

PartBank SystemSpriteBank;

namespace {

constexpr std::size_t kNameSize = 80;

std::uint8_t ReportByte() { return DriverEnv.reportPartErrors ? 1 : 0; }

// The installation's own parts (its messages and dialogues) lie in the
// program folder. A bare name of the preferences is looked up there alone:
// searched like a world's part, it would be found first in the running
// world's container or folder, where a world may lay a part of that name.
std::string InstallationPartPath(const char* name) {
  for (const char* c = name; *c != 0; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') return name;
  }
  char folder[PATH_BUFFER_SIZE];
  ReadProgramFolderSetting(folder, sizeof folder);
  if (folder[0] == 0) return name;
  return std::string(folder) + (folder[0] == '/' ? "/" : "\\") + name;
}

}  // namespace

bool ConfiguredPartPath(const ConfigRecord& record, const char* tag, std::string* path) {
  char named[kNameSize];
  if (!RecordPartName(record, named)) return false;
  *path = named;
  if (!IsWorldsRecord(record)) return true;
  // A world's configuration names its parts inside the world: a bare name
  // (a member of its container, a file beside it, else the installation's
  // part of that name), or plain folder names below the world's folder,
  // taken from there and never through the current folder. A drive, a path
  // from the root or a ".." would have the world's scripts run with
  // another world's parts, the user's own among them.
  std::string below;
  const bool inFolder = PlainNameBelow(named, &below) && below.find('/') != std::string::npos;
  const std::string world = inFolder ? RealWorldFile(CurrentWorldPath) : std::string();
  if (below.empty() || (inFolder && world.empty())) {
    ReportPartError(named, tag, PART_ERROR_PERMISSION_DENIED, ReportByte());
    return false;
  }
  if (inFolder) *path = world.substr(0, world.rfind('/') + 1) + below;
  return true;
}

bool RecordPartName(const ConfigRecord& record, char out[80]) {
  if (record.body == nullptr) return false;
  const std::size_t limit = record.bodyLength < kNameSize ? record.bodyLength : kNameSize;
  const void* end = std::memchr(record.body, 0, limit);
  if (end == nullptr) return false;
  const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - record.body);
  if (n == 0) return false;
  std::memcpy(out, record.body, n + 1);
  return true;
}

namespace {

// The bank's folder and name are where the part was found: a bare name is
// searched for, and a later save must go back to the same file.
void PlaceBank(PartBank& bank, const char* path, const char* tag) {
  char folder[PATH_BUFFER_SIZE];
  char name[PATH_BUFFER_SIZE];
  SplitPath(ResolvePartPath(path, tag), folder, name);
  SetPartBankPlace(bank, folder, name);
}

// Copies a built-in part into the bank, growing it when it is too small.
bool CopyBuiltInPart(PartBank& bank, DefaultPart part) {
  if (bank.buffer == nullptr || bank.capacity < part.size) {
    if (!AllocatePartBank(bank, part.size + 1000u)) return false;
  }
  BankChange change(bank);
  std::memcpy(bank.buffer, part.bytes, part.size);
  bank.used = part.size;
  return true;
}

// Loads a part by its path into the bank; the bytes used, or -1 with nothing
// used.
std::int32_t LoadIntoBank(PartBank& bank, const char* path, const char* tag) {
  // Whatever reads the bank lets go of it before it is read into.
  BankChange change(bank);
  std::int32_t got = -1;
  if (bank.buffer != nullptr) {
    got = LoadPart(path, bank.buffer, static_cast<std::int32_t>(bank.capacity), tag, ReportByte());
  }
  bank.used = got > 0 ? static_cast<std::uint32_t>(got) : 0;
  return got;
}

struct SinglePart {
  std::uint16_t kind;       // configuration record kind
  PartBank* bank;
  int partKind;             // its tag is this kind's tag
  DefaultPart (*builtIn)();  // copied while no world is named
  // The check its owner makes of a loaded part; null: none.
  bool (*check)(const std::uint8_t* part, std::uint32_t size);
  // The installation's own part, looked up in the program folder alone.
  bool installations = false;
};

bool WholeRecordList(const std::uint8_t* part, std::uint32_t size) {
  return RecordListIsWhole(PartBodyWalk(part, size), false);
}

std::int16_t LoadSinglePart(const SinglePart& part, int n) {
  const char* tag = PartKindTag(part.partKind);
  const ConfigRecord record = n < 0 ? ConfigRecord{part.kind, nullptr, 0} : FindConfigurationRecord(part.kind, n);
  char given[kNameSize];
  if (!RecordPartName(record, given)) return -1;
  PartBank& bank = *part.bank;
  std::string named;
  // A part named outside the world leaves nothing of the bank, as a part
  // that does not load.
  if (!ConfiguredPartPath(record, tag, &named)) {
    SetPartBankUsed(bank, 0);
    return -1;
  }
  const std::string found = part.installations ? InstallationPartPath(named.c_str()) : named;
  const char* path = found.c_str();
  if (part.builtIn != nullptr && WorldNamed == 0) {
    // A built-in part has no file: it takes its name where the configuration
    // would have it.
    if (!CopyBuiltInPart(bank, part.builtIn())) return -1;
    char folder[PATH_BUFFER_SIZE];
    char name[PATH_BUFFER_SIZE];
    SplitPath(path, folder, name);
    SetPartBankPlace(bank, folder, name);
    return 0;
  }
  if (LoadIntoBank(bank, path, tag) < 0) return -1;
  // A part that does not hold what its kind must hold is a broken part: no
  // later walk may meet the break.
  if (part.check != nullptr && !part.check(bank.buffer, bank.used)) {
    // Named as it was found: in the world the user gave.
    ReportPartError(ResolvePartPath(path, tag), tag, PART_ERROR_INVALID, ReportByte());
    SetPartBankUsed(bank, 0);
    return -1;
  }
  PlaceBank(bank, path, tag);
  return 0;
}

// The viewer's own messages from the preferences' system message part, read
// into a buffer of their own that stays until the next load.
std::vector<std::uint8_t> g_keptMessages;

void ApplyKeptInstallationMessages() {
  if (!g_keptMessages.empty())
    ApplySystemMessagePart(g_keptMessages.data(), g_keptMessages.size(), SystemMessageSource::VIEWER_OWNED);
}

void KeepInstallationsOwnMessages() {
  std::vector<std::uint8_t>& kept = g_keptMessages;
  kept.clear();
  ConfigurationRecordWalk walk(DriverEnv.preferences);
  ConfigRecord record;
  while (walk.Next(&record) && record.kind != CONFIG_SYSTEM_MESSAGES) {
  }
  char path[kNameSize];
  if (record.kind != CONFIG_SYSTEM_MESSAGES || record.body == nullptr || !RecordPartName(record, path)) return;
  const std::string installed = InstallationPartPath(path);
  const char* tag = PartKindTag(PART_KIND_MESSAGE);
  const std::int32_t size = GetPartSize(installed.c_str(), tag, 0);
  if (size <= 0) return;
  kept.resize(static_cast<std::size_t>(size));
  const std::int32_t got = LoadPart(installed.c_str(), kept.data(), size, tag, 0);
  if (got <= 0 || !WholeRecordList(kept.data(), static_cast<std::uint32_t>(got))) return kept.clear();
  kept.resize(static_cast<std::size_t>(got));
}

}  // namespace

const char* SystemFileNameText(MessageNumber number) {
  const char* text = SystemMessage(number);
  const std::size_t n = std::strlen(text);
  bool plain = n >= 1 && n <= 12 && std::strcmp(text, ".") != 0 && std::strcmp(text, "..") != 0;
  for (std::size_t i = 0; plain && i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '\\' || c == '/' || c == ':') plain = false;
  }
  if (plain) return text;
  const char* builtIn = BuiltInSystemMessage(number);
  return builtIn != nullptr ? builtIn : "";
}

namespace {

// Record n of `kind` in one record list, counted from 0.
ConfigRecord NthRecordOf(ByteSpan list, std::uint16_t kind, int n) {
  ConfigurationRecordWalk walk(list);
  ConfigRecord r;
  int count = 0;
  while (walk.Next(&r)) {
    if (r.kind == kind && count++ == n) return r;
  }
  return {kind, nullptr, 0};
}

}  // namespace


std::int16_t LoadConfiguredWorld(int n) {
  if (LoadSinglePart({CONFIG_WORLD, &WorldBank, PART_KIND_WORLD, DefaultWorldPart, CheckWorldPart}, n) != 0) return -1;
  WorldNameList = LocateNameList(WorldBank.buffer, static_cast<std::int32_t>(WorldBank.used));
  return 0;
}

std::int16_t LoadConfiguredShapes(int n) {
  if (LoadSinglePart({CONFIG_SHAPES, &ShapeBank, PART_KIND_SHAPE, DefaultShapesPart, CheckShapePart}, n) != 0)
    return -1;
  ShapeNameList = LocateNameList(ShapeBank.buffer, static_cast<std::int32_t>(ShapeBank.used));
  RebuildShapeIndex();
  return 0;
}

std::int16_t LoadConfiguredPalette(int n) {
  if (LoadSinglePart({CONFIG_PALETTE, &PaletteBank, PART_KIND_PALETTE, DefaultPalettePart, CheckPalettePart}, n) != 0)
    return -1;
  // The bank's records are new even where the number is not.
  CurrentPalette = 0xFFFF;
  SelectPalette(0);
  return 0;
}

std::int16_t LoadConfiguredFont(int n) {
  return LoadSinglePart({CONFIG_FONT, &FontBank, PART_KIND_FONT, nullptr, nullptr}, n);
}

std::int16_t LoadConfiguredSounds(int n) {
  return LoadSinglePart({CONFIG_SOUNDS, &SoundBank, PART_KIND_SOUND, nullptr, SoundPartIsWhole}, n);
}

namespace {
// Where the system messages last loaded came from: a world's own part gives
// all but the viewer's own messages, which stay the installation's.
SystemMessageSource g_systemMessageSource = SystemMessageSource::INSTALLATION;
}  // namespace

std::int16_t LoadSystemMessages(int n) {
  const bool worldsOwn = IsWorldsRecord(FindConfigurationRecord(CONFIG_SYSTEM_MESSAGES, n));
  // A world that brings its own messages still gets the installation's names
  // of the viewer's own files.
  g_systemMessageSource = worldsOwn ? SystemMessageSource::WORLD : SystemMessageSource::INSTALLATION;
  if (worldsOwn) KeepInstallationsOwnMessages();
  const std::int16_t loaded = LoadSinglePart(
      {CONFIG_SYSTEM_MESSAGES, &SystemMessageBank, PART_KIND_MESSAGE, nullptr, WholeRecordList, !worldsOwn}, n);
  // The table follows the bank as the bank pointer table has it follow (and
  // so it does where no table is handed over).
  RenewSystemMessageTable();
  return loaded;
}

std::int16_t LoadConfiguredMessages(int n) {
  // The message table follows the bank (bank_pointers.h).
  return LoadSinglePart({CONFIG_MESSAGES, &MessageBank, PART_KIND_MESSAGE, nullptr, WholeRecordList}, n);
}

void RenewSystemMessageTable() {
  // Entries that pointed into the bank are stale once it changed.
  RestoreBuiltInSystemMessages();
  if (g_systemMessageSource == SystemMessageSource::WORLD) ApplyKeptInstallationMessages();
  if (SystemMessageBank.buffer != nullptr)
    ApplySystemMessagePart(SystemMessageBank.buffer, SystemMessageBank.used, g_systemMessageSource);
}

std::int16_t LoadSystemResources(int n) {
  // The viewer's own dialogues and question boxes are the installation's: a
  // world brings its dialogues in a resource part of its own, and a system
  // resource part its configuration names is not read.
  char path[kNameSize];
  if (n < 0 || !RecordPartName(NthRecordOf(DriverEnv.preferences, CONFIG_SYSTEM_RESOURCES, n), path)) return -1;
  return LoadResourceBank(InstallationPartPath(path).c_str(), SystemResourceBank, &SystemResourceCount, ReportByte());
}

std::int16_t LoadConfiguredResources(int n) {
  std::string path;
  if (n < 0 || !ConfiguredPartPath(NthRecordOf(DriverEnv.configuration, CONFIG_RESOURCES, n), PartKindTag(PART_KIND_RESOURCE), &path))
    return -1;
  return LoadResourceBank(path.c_str(), ResourceBank, &ResourceCount, ReportByte());
}

std::int16_t LoadConfiguredBinaryBlocks() {
  EmptyBinaryBlocks(BINARY_BLOCK_COUNT);
  const char* savedExit = ExitMessagePointer;
  for (const ByteSpan& list : {DriverEnv.configuration, DriverEnv.preferences}) {
    ConfigurationRecordWalk walk(list);
    ConfigRecord record;
    int index = 0;
    while (index < BINARY_BLOCK_COUNT && walk.Next(&record)) {
      if (record.kind != CONFIG_BINARY_BLOCK) continue;
      std::string given;
      bool named = ConfiguredPartPath(record, nullptr, &given);
      // The world's own configuration names only files the world may read:
      // a block is handed to its scripts as it is, so a loose one beside the
      // world is read as a script's file is. The preferences' blocks are the
      // installation's.
      std::string path = given;
      if (named && list.data == DriverEnv.configuration.data) named = WorldPartPath(given.c_str(), &path) == 0;
      const std::int32_t size = named ? GetPartSize(path.c_str(), nullptr, 0) : -1;
      if (size > 0 && !GrowBinaryBlock(index, static_cast<std::uint32_t>(size))) {
        if (!DriverEnv.reportPartErrors) SetExitText(SystemMessage(MESSAGE_NO_BINARY_BLOCK_MEMORY));
        return -1;
      }
      const std::int32_t got = size > 0 ? LoadPart(path.c_str(), BinaryBlockData(index), size, nullptr, 0) : -1;
      if (got > 0) {
        SetBinaryBlockUsed(index, static_cast<std::uint32_t>(got));
        char folder[PATH_BUFFER_SIZE];
        char name[PATH_BUFFER_SIZE];
        SplitPath(ResolvePartPath(path.c_str(), nullptr), folder, name);
        CopyFieldText(BinaryBlockNames[index], BINARY_BLOCK_NAME_SIZE, name);
        if (index == 0) {
          CopyFieldText(BinaryBlockFolder, sizeof BinaryBlockFolder, folder);
          CopyFieldText(BinaryBlockFileName, sizeof BinaryBlockFileName, name);
        }
      } else {
        TakeBinaryBlockBuffer(index, nullptr, 0, 0);
        DefaultBinaryBlockName(index, BinaryBlockNames[index]);
      }
      ++index;
    }
  }
  ExitMessagePointer = savedExit;
  return 0;
}

int LoadSpritePartIntoBank(const ConfigRecord& record, bool systemBank, ByteSpan* part) {
  PartBank& bank = systemBank ? SystemSpriteBank : SpriteBank;
  const char* tag = PartKindTag(PART_KIND_SPRITE);
  std::string named;
  if (!ConfiguredPartPath(record, tag, &named)) return -1;
  const char* path = named.c_str();
  if (LoadIntoBank(bank, path, tag) < 0) return -1;
  PlaceBank(bank, path, tag);
  *part = ByteSpan{bank.buffer, bank.used};
  return 0;
}
