/*
 * Keeps the world's sounds in one growable bank, a header followed by length-prefixed sound
 * entries and then a NameList, and moves sounds in and out of it. An import goes in two steps:
 * ImportSound loads a file into a held image and returns a list of its sounds, then MergeSounds
 * copies the listed ones into the bank and releases the image. Edits of the bank's sounds and
 * names go through InsertSoundBytes, which may move the buffer, so pointers into the bank must be
 * worked out again after each edit. Sounds are numbered by position, and names find their sound by
 * the number stored in their record.
 */
#include "world/sound_bank.h"

#include <array>
#include <cctype>
#include <cstring>

#include "engine/base/message_format.h"
#include "engine/base/system_messages.h"
#include "little_endian.h"
#include "part_header.h"
#include "platform/address_space.h"
#include "sound_part.h"
#include "world/memory_blocks.h"
#include "world/opened_file.h"
#include "world/file_names.h"
#include "world/bank_pointers.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/sound_file.h"
#include "world/timer_pause.h"
#include "world/world_load_services.h"

// The hooks start out null, so ImportSound tests run before it calls it.
PickListCalls PickList = {};

namespace {

constexpr std::uint16_t kNameKind = 6;
// Two bytes each for kind, length and number, then the 32-byte name field: 6 + 32 = 38. The run
// adds its end word and takes 40.
constexpr std::uint16_t kNameRecordLength = 38;
constexpr std::size_t kNameField = 32;
constexpr std::size_t kNameRunLength = kNameRecordLength + 2;
// Room for a made-up name in the pick list: 15 characters and the closing zero.
constexpr std::size_t kListText = 16;

// The sound being imported: a sound part image (its header area holds only
// a meaningful NameList offset), kept until a merge takes its sounds.
std::uint8_t* g_import = nullptr;
// Byte size of the held image. It is set and cleared together with g_import, as walks over the
// image are bounded by it.
std::uint32_t g_importSize = 0;

// Built once, on the first call, and shared from then on. EnsureSoundBank copies it, so the shared
// image itself is not edited.
const std::array<std::uint8_t, EMPTY_SOUND_PART_SIZE>& EmptyPart() {
  static const std::array<std::uint8_t, EMPTY_SOUND_PART_SIZE> part = [] {
    std::array<std::uint8_t, EMPTY_SOUND_PART_SIZE> p{};
    std::memcpy(p.data(), PartSignature, PART_SIGNATURE_SIZE);
    static const char kDescription[] = "Default minimum sound file";
    std::memcpy(p.data() + PART_HEADER_DESCRIPTION, kDescription, sizeof kDescription);
    // sizeof counts the text's closing zero, so this byte lands just behind the terminator and not
    // on it.
    p[PART_HEADER_DESCRIPTION + sizeof kDescription] = 0x1A;
    WriteU32LE(p.data() + PART_HEADER_NAME_LIST, 258);
    std::memcpy(p.data() + PART_HEADER_TAG, "SOUN", 4);
    // The smallest whole body: the sound list's end at 256, then at 258 the NameList the header
    // points to, made of an empty first run and, at 260, the list's own end.
    WriteU16LE(p.data() + 256, SOUND_PART_END);
    WriteU16LE(p.data() + 258, 0xFFFF);
    WriteU16LE(p.data() + 260, 0xFFFF);
    return p;
  }();
  return part;
}

void StopSounds() {
  if (WorldEngine.stopAllSounds != nullptr) WorldEngine.stopAllSounds();
}

// Entry n of a whole sound part, or null; `count` of such a part.
const std::uint8_t* SoundAt(const std::uint8_t* part, std::uint32_t size, std::int32_t n) {
  if (part == nullptr || n < 0) return nullptr;
  std::uint32_t at = PART_HEADER_SIZE;
  for (std::int32_t i = 0; size - at >= 2 && ReadU16LE(part + at) != SOUND_PART_END; ++i) {
    if (i == n) return part + at;
    at += SoundEntryLength(part + at);
  }
  return nullptr;
}
std::int32_t SoundCount(const std::uint8_t* part, std::uint32_t size) {
  std::int32_t count = 0;
  std::uint32_t at = PART_HEADER_SIZE;
  while (size - at >= 2 && ReadU16LE(part + at) != SOUND_PART_END) {
    at += SoundEntryLength(part + at);
    ++count;
  }
  return count;
}
// Gives the offset of the end word itself, not of the byte after it. Inserting there puts a new
// entry behind the last sound and pushes the end word along.
std::uint32_t EndOfSounds(const std::uint8_t* part, std::uint32_t size) {
  std::uint32_t at = PART_HEADER_SIZE;
  while (size - at >= 2 && ReadU16LE(part + at) != SOUND_PART_END) at += SoundEntryLength(part + at);
  return at;
}

// The run of the NameList that names sound `n`: its first byte and its
// length with its end word; null when there is none.
struct NameRun {
  const std::uint8_t* at;
  std::uint32_t length;
};
// The run is measured from the name record up to and including its end word, so it can be copied
// whole into another NameList. Its number sits 4 bytes in and must be rewritten by whoever copies
// it.
NameRun SoundNameRun(const std::uint8_t* part, std::uint32_t size, std::uint16_t n) {
  const NameListBounds list = LocateNameList(part, static_cast<std::int32_t>(size));
  const std::uint8_t* record = FindItemRecord(n, kNameKind, list);
  if (record == nullptr) return {nullptr, 0};
  RecordWalk walk{record, list.end, false};
  if (!SkipRecordRun(walk)) return {nullptr, 0};
  return {record, static_cast<std::uint32_t>(walk.at - record)};
}
// The name a kind-6 record holds, when it ends inside its record.
const char* RecordName(const std::uint8_t* record) {
  // The length counts the 6 bytes before the name, so 6 or less leaves no name at all. The search
  // for a zero stops at the record's end, which lets callers treat the result as a C string.
  const std::uint16_t length = ReadU16LE(record + 2);
  if (length <= 6 || std::memchr(record + 6, 0, length - 6u) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(record + 6);
}

// Makes a sound bank from the empty sound part when there is none.
bool EnsureSoundBank() {
  if (SoundBank.buffer != nullptr) return true;
  if (!AllocatePartBank(SoundBank, NEW_SOUND_BANK_SIZE)) return false;
  std::memcpy(SoundBank.buffer, EmptyPart().data(), EMPTY_SOUND_PART_SIZE);
  SetPartBankUsed(SoundBank, EMPTY_SOUND_PART_SIZE);
  return true;
}

// Gives the bank a NameList (an empty first run and the list's end) behind
// its sounds when it has none.
bool EnsureNameList() {
  if (LocateNameList(SoundBank.buffer, static_cast<std::int32_t>(SoundBank.used)).list != nullptr) return true;
  static const std::uint8_t kEmptyList[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::uint8_t* end = SoundBank.buffer + SoundBank.used;
  // The old used size is the offset where the list will start. An offset stays true if the insert
  // moves the buffer, which a pointer taken now would not.
  const std::uint32_t at = SoundBank.used;
  InsertSoundBytes(&end, 4, 0, kEmptyList);
  if (OutOfMemoryFlag != 0) return false;
  WriteU32LE(SoundBank.buffer + PART_HEADER_NAME_LIST, at);
  return true;
}

// Inserts a name run right after the first run of the bank's NameList.
bool InsertNameRun(const std::uint8_t* run, std::uint32_t length) {
  if (!EnsureNameList()) return false;
  const NameListBounds list = LocateNameList(SoundBank.buffer, static_cast<std::int32_t>(SoundBank.used));
  // The first run has to stay first, so the new run goes behind its end word. Names therefore
  // stand in reverse order of insertion, which does no harm since they are looked up by number.
  RecordWalk walk{list.list, list.end, false};
  if (!SkipRecordRun(walk)) return false;
  std::uint8_t* at = const_cast<std::uint8_t*>(walk.at);
  InsertSoundBytes(&at, static_cast<std::int32_t>(length), 0, run);
  return OutOfMemoryFlag == 0;
}

// A new name run {6, 38, number, name} with its end word.
std::array<std::uint8_t, kNameRunLength> NewNameRun(std::uint16_t number, const char* name) {
  std::array<std::uint8_t, kNameRunLength> run{};
  WriteU16LE(run.data(), kNameKind);
  WriteU16LE(run.data() + 2, kNameRecordLength);
  WriteU16LE(run.data() + 4, number);
  // Names are cut to 31 characters. The array starts zeroed, so the last byte of the field remains
  // as the terminator; a null name gives an empty one.
  std::size_t n = name != nullptr ? std::strlen(name) : 0;
  if (n > kNameField - 1) n = kNameField - 1;
  if (n > 0) std::memcpy(run.data() + 6, name, n);
  WriteU16LE(run.data() + kNameRecordLength, 0xFFFF);
  return run;
}

// The default name of a file's first unnamed sound: its file name up to the
// first dot, capitalised.
void DefaultSoundName(const char* path, char out[kListText]) {
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  std::size_t n = 0;
  while (name[n] != 0 && name[n] != '.' && n < kListText - 1) {
    const unsigned char c = static_cast<unsigned char>(name[n]);
    out[n] = static_cast<char>(n == 0 ? std::toupper(c) : std::tolower(c));
    ++n;
  }
  out[n] = 0;
}

// Reads a sound part (or a member of a world) as the import: its image, or
// null (reported by the part store, or invalid).
std::uint8_t* ReadSoundPart(const char* path, std::uint32_t* size) {
  const char* tag = PartKindTag(PART_KIND_SOUND);
  const std::int32_t n = GetPartSize(path, tag, 2);
  if (n < static_cast<std::int32_t>(PART_HEADER_SIZE)) return nullptr;
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(n));
  if (part == nullptr) {
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  const std::int32_t got = LoadPart(path, part, n, tag, 2);
  if (got < 1 || !SoundPartIsWhole(part, static_cast<std::uint32_t>(got))) {
    // Only data that was loaded but is not a whole sound part is reported here.
    if (got >= 1) ReportPartError(path, tag, PART_ERROR_INVALID, 2);
    FreeMemory(part);
    return nullptr;
  }
  *size = static_cast<std::uint32_t>(got);
  return part;
}

// The context points to an open FileHandle, which must outlive the reader. A failed seek gives -1,
// so no bytes are read from a wrong position.
std::int32_t ReadFromFile(void* context, std::int64_t at, void* buffer, std::int32_t n) {
  const FileHandle file = *static_cast<FileHandle*>(context);
  if (SeekFile(file, at, FILE_SEEK_SET) != at) return -1;
  return ReadFile(file, buffer, n);
}

// Reads the file at `path` into a new import: a converted WAVE or sample
// file, or a sound part. Null when it is none of them.
std::uint8_t* ReadSoundFile(const char* path, std::uint32_t* size) {
  // A member of a world is not a file of its own to open, so it goes straight to the part store.
  if (IsWorldMemberPath(path)) return ReadSoundPart(path, size);
  SoundFileResult converted{};
  {
    // The block ends the pause and the opened file's lifetime before the switch, where the same
    // path may be read again as a sound part or an alert shown.
    TimerPause pause;
    OpenedFile file(OpenFile(path, FILE_OPEN_READ));
    if (!file.IsOpen()) return nullptr;
    const std::int64_t length = SeekFile(file.handle, 0, FILE_SEEK_END);
    if (length < 0) return nullptr;
    SoundFileReader reader{length, ReadFromFile, &file.handle};
    converted = ConvertSoundFile(reader);
  }
  switch (converted.status) {
    case SOUND_FILE_CONVERTED:
      *size = converted.used;
      // The image passes to the caller, which holds it as the import and later frees it with
      // FreeMemory.
      return converted.part;
    case SOUND_FILE_OTHER:
      return ReadSoundPart(path, size);
    case SOUND_FILE_NO_MEMORY:
      ShowOutOfMemoryAlert();
      return nullptr;
    case SOUND_FILE_BROKEN:
    default:
      return nullptr;
  }
}

}  // namespace

const std::uint8_t* EmptySoundPart() { return EmptyPart().data(); }

// May be called with nothing held. Pick list names that point into the image are invalid
// afterwards.
void FreeSoundImport() {
  FreeMemory(g_import);
  g_import = nullptr;
  g_importSize = 0;
}

// Returns the list of the file's sounds, ended by an entry whose name is 0, or null. Names point
// either into the held import or into text slots behind the entries, so the list's names last only
// as long as both blocks do.
PickListEntry* ImportSound(const char* path, std::int32_t show) {
  if (path == nullptr) return nullptr;
  // The earlier import goes first, so a failed read leaves nothing held rather than the old
  // sounds.
  FreeSoundImport();
  char defaultName[kListText];
  DefaultSoundName(path, defaultName);
  std::uint32_t size = 0;
  std::uint8_t* part = ReadSoundFile(path, &size);
  if (part == nullptr) return nullptr;
  g_import = part;
  g_importSize = size;

  const std::int32_t count = SoundCount(part, size);
  // One block holds count + 1 entries and then count text slots: three sounds take four entries
  // and 48 bytes of text. The sum is done in 64 bits so that the limit check sees the true size
  // before it is narrowed.
  const std::int64_t bytes = (std::int64_t{count} + 1) * sizeof(PickListEntry) + std::int64_t{count} * kListText;
  auto* list = bytes <= 0x7FFFFE00 ? static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(bytes)))
                                   : nullptr;
  if (list == nullptr) {
    FreeSoundImport();
    ShowOutOfMemoryAlert();
    return nullptr;
  }
  auto* entries = reinterpret_cast<PickListEntry*>(list);
  char* text = reinterpret_cast<char*>(list + (std::size_t(count) + 1) * sizeof(PickListEntry));
  const NameListBounds names = LocateNameList(part, static_cast<std::int32_t>(size));
  int listed = 0;
  bool firstUnnamed = true;
  for (std::int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    if (names.list != nullptr) {
      const std::uint8_t* record = FindItemRecord(static_cast<std::uint16_t>(i), kNameKind, names);
      if (record != nullptr) name = RecordName(record);
    }
    // Free sounds are left out, but index keeps the place in the file, so listed entries may skip
    // numbers.
    if (name != nullptr && std::strcmp(name, EMPTY_SOUND_NAME) == 0) continue;
    if (name == nullptr) {
      char* slot = text + std::size_t(listed) * kListText;
      // With "bell.wav" holding three sounds of which only the first is named, the second is
      // called "Bell" and the third gets the numbered message with 3.
      if (firstUnnamed) {
        std::memcpy(slot, defaultName, kListText);
      } else {
        FormatSystemMessage(slot, kListText, MESSAGE_SOUND_NUMBER_NAME, {IntegerArgument(i + 1)});
      }
      firstUnnamed = false;
      name = slot;
    }
    entries[listed].name = Address32(name);
    entries[listed].index = i;
    entries[listed].flags = 0;
    ++listed;
  }
  entries[listed] = PickListEntry{0, 0, 0};
  if (listed == 0) {
    FreeMemory(list);
    FreeSoundImport();
    return nullptr;
  }
  if (show == 0) return entries;
  if (PickList.run == nullptr) return nullptr;
  return PickList.run(SystemMessage(MESSAGE_SOUND_PICK_TITLE), entries, 0);
}

// Replaces oldLength bytes at *at by newLength bytes from source, and returns how far the bank
// moved. On return *at points to the same offset in the buffer's present place. Success shows only
// in OutOfMemoryFlag, which is cleared on entry and set on either kind of failure, so callers must
// test it.
std::int32_t InsertSoundBytes(std::uint8_t** at, std::int32_t newLength, std::int32_t oldLength,
                              const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  if (at == nullptr || SoundBank.buffer == nullptr) return 0;
  // The drivers' voices point into the bank: they are stopped before the
  // edit and handed the bank where it is afterwards.
  BankChange change(SoundBank);
  std::uint32_t offset = 0;
  const BankEdit edit = EditBankAt(FieldsOf(SoundBank), *at, newLength, oldLength, source,
                                   BANK_GROWTH_HALF_AGAIN, nullptr, nullptr, &offset);
  if (edit.outOfMemory) {
    ShowOutOfMemoryAlert();
    OutOfMemoryFlag = 1;
  } else if (!edit.done) {
    OutOfMemoryFlag = 1;
  }
  *at = SoundBank.buffer + offset;
  return static_cast<std::int32_t>(edit.moved);
}

// Adds the listed sounds of the held import and rewrites each entry's index to the sound's number
// in the bank. An entry with no such sound in the import is skipped, its index unchanged. After a
// failure part way, sounds merged earlier stay in the bank.
std::int16_t MergeSounds(PickListEntry* list) {
  StopSounds();
  if (!EnsureSoundBank()) {
    ShowOutOfMemoryAlert();
    return -1;
  }
  if (g_import == nullptr) return 0;
  for (PickListEntry* e = list; e != nullptr && e->name != 0; ++e) {
    const std::uint8_t* sound = SoundAt(g_import, g_importSize, e->index);
    if (sound == nullptr) continue;
    const std::uint32_t length = SoundEntryLength(sound);
    std::int32_t number = -1;
    // Counted afresh for each entry, since the last one may have grown the bank. With five sounds,
    // a new one becomes number 5, and a later entry with the same bytes then matches it.
    const std::int32_t count = SoundCount(SoundBank.buffer, SoundBank.used);
    for (std::int32_t i = 0; i < count && number < 0; ++i) {
      const std::uint8_t* mine = SoundAt(SoundBank.buffer, SoundBank.used, i);
      // Equality covers the whole entry, byte for byte. A match keeps the bank's own name and does
      // not mark the part as modified.
      if (SoundEntryLength(mine) == length && std::memcmp(mine, sound, length) == 0) number = i;
    }
    if (number < 0) {
      PartModifiedFlags |= PART_MASK_SOUNDS;
      number = count;
      std::uint8_t* end = SoundBank.buffer + EndOfSounds(SoundBank.buffer, SoundBank.used);
      InsertSoundBytes(&end, static_cast<std::int32_t>(length), 0, sound);
      bool ok = OutOfMemoryFlag == 0;
      if (ok) {
        const NameRun own = SoundNameRun(g_import, g_importSize, static_cast<std::uint16_t>(e->index));
        if (own.at != nullptr) {
          // The file's own run, renumbered (copied first: the import may
          // hold it anywhere).
          auto* copy = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(own.length)));
          ok = copy != nullptr;
          if (ok) {
            std::memcpy(copy, own.at, own.length);
            WriteU16LE(copy + 4, static_cast<std::uint16_t>(number));
            ok = InsertNameRun(copy, own.length);
            FreeMemory(copy);
          }
        } else {
          const auto run = NewNameRun(static_cast<std::uint16_t>(number),
                                      static_cast<const char*>(PointerFrom32(e->name)));
          ok = InsertNameRun(run.data(), kNameRunLength);
        }
      }
      if (!ok) {
        FreeSoundImport();
        return -1;
      }
    }
    e->index = number;
  }
  FreeSoundImport();
  return 0;
}

// Builds a new part with the listed sounds in list order and rewrites each index to its place
// there. The caller frees the result. The bank is only read.
std::uint8_t* BuildSoundSubset(PickListEntry* list, std::uint32_t* size) {
  StopSounds();
  if (SoundBank.buffer == nullptr || list == nullptr || size == nullptr) return nullptr;
  // Header, the sound list's end word, the NameList's two end words, and 2048 spare bytes for name
  // runs longer than the usual 40. Sounds of 100 and 50 bytes add 140 and 90.
  std::uint64_t total = PART_HEADER_SIZE + 2 + 4 + 2048;
  for (const PickListEntry* e = list; e->name != 0; ++e) {
    const std::uint8_t* sound = SoundAt(SoundBank.buffer, SoundBank.used, e->index);
    // An unknown sound fails the call here, before any index is changed, and lets the copying pass
    // below use SoundAt without a test.
    if (sound == nullptr) return nullptr;
    total += SoundEntryLength(sound) + kNameRecordLength + 2;
  }
  if (total > 0x7FFFFE00u) return nullptr;
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(total)));
  if (part == nullptr) return nullptr;
  std::memcpy(part, SoundBank.buffer, PART_HEADER_SIZE);
  std::uint32_t at = PART_HEADER_SIZE;
  for (const PickListEntry* e = list; e->name != 0; ++e) {
    const std::uint8_t* sound = SoundAt(SoundBank.buffer, SoundBank.used, e->index);
    const std::uint32_t length = SoundEntryLength(sound);
    std::memcpy(part + at, sound, length);
    at += length;
  }
  WriteU16LE(part + at, SOUND_PART_END);
  at += 2;
  WriteU32LE(part + PART_HEADER_NAME_LIST, at);
  WriteU16LE(part + at, 0xFFFF);
  at += 2;
  std::uint16_t k = 0;
  for (PickListEntry* e = list; e->name != 0; ++e, ++k) {
    const NameRun run = SoundNameRun(SoundBank.buffer, SoundBank.used, static_cast<std::uint16_t>(e->index));
    // A run longer than the room kept for it is left out rather than cut.
    if (run.at != nullptr && std::uint64_t{at} + run.length + 2 <= total) {
      std::memcpy(part + at, run.at, run.length);
      WriteU16LE(part + at + 4, k);
      at += run.length;
    }
    e->index = k;
  }
  // This word closes the NameList. The size handed back is what was written, usually less than the
  // block allocated.
  WriteU16LE(part + at, 0xFFFF);
  *size = at + 2;
  return part;
}

// Returns the number used, which may differ from n: when n lies past the last sound the entry is
// appended, so with three sounds n = 10 gives 3.
std::int16_t ReplaceSound(const std::uint8_t* entry, const char* name, std::int32_t n) {
  if (entry == nullptr || n < 0) return -1;
  const std::uint32_t length = SoundEntryLength(entry);
  // The upper bound keeps the length positive when it is passed on as a signed 32-bit value.
  if (length < SOUND_ENTRY_MIN_LENGTH || length > 0x7FFF0000u) return -1;
  if (!EnsureSoundBank()) return -1;
  std::int32_t number = n;
  std::uint8_t* at = const_cast<std::uint8_t*>(SoundAt(SoundBank.buffer, SoundBank.used, n));
  std::uint32_t oldLength = 0;
  if (at == nullptr) {
    number = SoundCount(SoundBank.buffer, SoundBank.used);
    at = SoundBank.buffer + EndOfSounds(SoundBank.buffer, SoundBank.used);
  } else {
    oldLength = SoundEntryLength(at);
  }
  if (number > 0x7FFE) return -1;  // the result is a signed 16-bit number
  PartModifiedFlags |= PART_MASK_SOUNDS;
  InsertSoundBytes(&at, static_cast<std::int32_t>(length), static_cast<std::int32_t>(oldLength), entry);
  if (OutOfMemoryFlag != 0) return -1;

  const std::uint16_t id = static_cast<std::uint16_t>(number);
  // Located only now, because the insert above may have moved the bank and shifted the NameList.
  const NameListBounds names = LocateNameList(SoundBank.buffer, static_cast<std::int32_t>(SoundBank.used));
  auto* record = const_cast<std::uint8_t*>(FindItemRecord(id, kNameKind, names));
  // A shorter record does not hold the full 32-byte field, and writing the name into it would
  // overrun what follows; a new run is inserted instead.
  if (record == nullptr || ReadU16LE(record + 2) < kNameRecordLength) {
    const auto run = NewNameRun(id, name);
    if (!InsertNameRun(run.data(), kNameRunLength)) return -1;
  } else {
    WriteU16LE(record + 4, id);
    // Clearing the field first removes the tail of a longer old name and leaves the closing zero
    // in place.
    std::memset(record + 6, 0, kNameField);
    std::size_t k = name != nullptr ? std::strlen(name) : 0;
    if (k > kNameField - 1) k = kNameField - 1;
    if (k > 0) std::memcpy(record + 6, name, k);
  }
  return static_cast<std::int16_t>(number);
}

// Here n counts from one: n = 5 clears sound 4, and 0 is answered with 0xFFFF without touching the
// bank. The entry is overwritten rather than removed, so the sounds behind it keep their numbers.
std::int32_t ClearSound(std::int32_t n) {
  if (n == 0) return 0xFFFF;
  std::uint8_t empty[SOUND_ENTRY_MIN_LENGTH] = {};
  // The entry must state its own length, as every walk over the bank steps by it.
  WriteU32LE(empty + SOUND_ENTRY_LENGTH, SOUND_ENTRY_MIN_LENGTH);
  empty[SOUND_ENTRY_BASE_NOTE] = 64;
  return ReplaceSound(empty, EMPTY_SOUND_NAME, n - 1) == n - 1 ? 0 : -1;
}
