/*
 * Dialogues of the world's resource bank are counted, listed, merged in from a file, extracted,
 * added and deleted. They lie back to back behind the part header up to an end word, so a search
 * steps from one to the next by its length. Merging, adding and deleting change the bank through
 * ReplaceResourceRange, whose failure shows in OutOfMemoryFlag, and do so between SetAside and
 * Reopen. PickResourcesFromFile keeps the file's part in a scratch buffer that MergeResources
 * copies from and then frees, so a pick has to come before a merge.
 */
#include "world/resource_bank.h"

#include <array>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "engine/base/system_messages.h"
#include "little_endian.h"
#include "part_header.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/bank_pointers.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/resource_dialogues.h"

std::int16_t SystemResourceCount = 0;
std::int16_t ResourceCount = 0;

namespace {

// The resource file picked from, kept until a merge takes its dialogues.
std::uint8_t* g_scratch = nullptr;
std::uint32_t g_scratchSize = 0;

// A name that keeps clashing is left as it is after this many tries.
constexpr int kRenameTries = 100000;

// Built once, on the first call: a header with signature, description and tag, then an end word
// directly behind it, which makes a part without dialogues.
const std::array<std::uint8_t, MINIMUM_RESOURCE_PART_SIZE>& MinimumPart() {
  static const std::array<std::uint8_t, MINIMUM_RESOURCE_PART_SIZE> part = [] {
    std::array<std::uint8_t, MINIMUM_RESOURCE_PART_SIZE> p{};
    std::memcpy(p.data(), PartSignature, PART_SIGNATURE_SIZE);
    static const char kDescription[] = "Default minimum resource file";
    std::memcpy(p.data() + PART_HEADER_DESCRIPTION, kDescription, sizeof kDescription);
    // The size of the description includes its NUL, 30 bytes in all, so this byte lands just
    // behind the NUL.
    p[PART_HEADER_DESCRIPTION + sizeof kDescription] = 0x1A;
    std::memcpy(p.data() + PART_HEADER_TAG, "RESC", 4);
    WriteU16LE(p.data() + PART_HEADER_SIZE, DIALOGUE_END_WORD);
    return p;
  }();
  return part;
}

// The open dialogues lie in the bank: an edit sets them aside first and
// opens them again from the bank as it then is.
void SetAside() { ReleaseBankPointers(ResourceBank); }
void Reopen() { RenewBankPointers(ResourceBank); }

// Makes the world's resource bank from the minimum part when it has none.
bool EnsureResourceBank() {
  // A bank too small to hold even the minimum part is treated like a missing one and set up anew.
  if (ResourceBank.buffer != nullptr && ResourceBank.used >= MINIMUM_RESOURCE_PART_SIZE) return true;
  if (!AllocatePartBank(ResourceBank, NEW_RESOURCE_BANK_SIZE)) return false;
  std::memcpy(ResourceBank.buffer, MinimumPart().data(), MINIMUM_RESOURCE_PART_SIZE);
  SetPartBankUsed(ResourceBank, MINIMUM_RESOURCE_PART_SIZE);
  ResourceCount = 0;
  return true;
}

// The dialogue at `index` of a bank, with its length.
const std::uint8_t* DialogueOf(const std::uint8_t* part, std::uint32_t size, int index, std::uint32_t* length) {
  return ResourceDialogueAt(part, size, index, length);
}

// The writable name of a dialogue of the world's bank.
char* NameOf(std::uint8_t* dialogue, std::uint32_t length) {
  return const_cast<char*>(ResourceDialogueName(dialogue, length));
}

// Compares with the dialogues that start below offset `before`, so a dialogue just copied to
// `before` is not compared with itself. A dialogue whose length cannot be found ends the search as
// if the name were free.
bool NameIsUsed(const char* name, std::uint32_t before) {
  std::uint32_t at = PART_HEADER_SIZE;
  while (at < before) {
    const std::uint32_t length = ResourceDialogueLength(ResourceBank.buffer + at, ResourceBank.used - at);
    if (length == 0) return false;
    const char* other = ResourceDialogueName(ResourceBank.buffer + at, length);
    if (other != nullptr && std::strcmp(other, name) == 0) return true;
    at += length;
  }
  return false;
}

// Makes the name of the dialogue copied to `at` unique among the dialogues
// before it: its last characters become "[n]", or a short name is counted
// up like a mileage counter. The name keeps its length.
void MakeNameUnique(std::uint32_t at) {
  std::uint8_t* copy = ResourceBank.buffer + at;
  const std::uint32_t length = ResourceDialogueLength(copy, ResourceBank.used - at);
  char* name = NameOf(copy, length);
  if (name == nullptr) return;
  const std::size_t n = std::strlen(name);
  // Raised before its first use, so the first suffix is "[2]". "Password" becomes "Passw[2]", then
  // "Passw[3]", and at 10 the suffix widens to give "Pass[10]".
  int number = 1;
  std::size_t width = 3;
  for (int tries = 0; tries < kRenameTries && NameIsUsed(name, at); ++tries) {
    ++number;
    if (number == 10 || number == 100 || number == 1000) ++width;
    if (n >= width) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "[%d]", number);
      // The suffix fits its width until the number passes 9999.
      if (std::strlen(suffix) > width) return;
      // Copies without the NUL, over the last `width` characters, so the name's own terminator
      // stays where it is.
      std::memcpy(name + n - width, suffix, width);
    } else {
      // The last character is raised by one, and one at ']' or above turns into '!' and carries to
      // the left: "A]" becomes "B!". A name of three characters gets here once the suffix needs
      // four, so "[9]" becomes "[:!".
      for (std::size_t i = n; i-- > 0;) {
        if (static_cast<unsigned char>(name[i]) >= ']') {
          name[i] = '!';
        } else {
          ++name[i];
          break;
        }
      }
    }
  }
}

bool StringsEqual(const std::uint8_t* a, std::uint16_t aSize, std::uint32_t aOffset, const std::uint8_t* b,
                  std::uint16_t bSize, std::uint32_t bOffset) {
  // An offset outside its record has no text to compare, so only equal offsets count as equal. The
  // searches below make sure that both texts end inside their records before strcmp runs.
  if (aOffset >= aSize || bOffset >= bSize) return aOffset == bOffset;
  const void* aEnd = std::memchr(a + aOffset, 0, aSize - aOffset);
  const void* bEnd = std::memchr(b + bOffset, 0, bSize - bOffset);
  if (aEnd == nullptr || bEnd == nullptr) return false;
  return std::strcmp(reinterpret_cast<const char*>(a + aOffset), reinterpret_cast<const char*>(b + bOffset)) == 0;
}

}  // namespace

const std::uint8_t* MinimumResourcePart() { return MinimumPart().data(); }

void CountWorldDialogues() {
  // A negative count is stored as 0, so ResourceCount can be tested simply against 1.
  ResourceCount = ResourceBank.buffer != nullptr ? std::max<std::int16_t>(0, CountDialogues(ResourceBank.buffer, ResourceBank.used)) : 0;
}

void CountSystemDialogues() {
  SystemResourceCount = SystemResourceBank.buffer != nullptr
                            ? std::max<std::int16_t>(0, CountDialogues(SystemResourceBank.buffer, SystemResourceBank.used))
                            : 0;
}

void FreeResourceScratch() {
  FreeMemory(g_scratch);
  g_scratch = nullptr;
  g_scratchSize = 0;
}

// Replaces `oldLength` bytes at `*at` with `newLength` bytes of `source`: an old length of 0
// inserts and a new length of 0 deletes. Callers must test OutOfMemoryFlag, since a result of 0
// does not tell failure from success. `*at` is set again from the offset because the edit may move
// the buffer, so other pointers into the bank must not be used afterwards.
std::int32_t ReplaceResourceRange(std::uint8_t** at, std::int32_t newLength, std::int32_t oldLength,
                                  const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  if (at == nullptr || ResourceBank.buffer == nullptr) {
    OutOfMemoryFlag = 1;
    return 0;
  }
  std::uint32_t offset = 0;
  const BankEdit edit = EditBankAt(FieldsOf(ResourceBank), *at, newLength, oldLength, source,
                                   BANK_GROWTH_HALF_AGAIN, nullptr, nullptr, &offset);
  if (edit.outOfMemory) ShowOutOfMemoryAlert();
  // Set for any edit that was not carried out, even when memory was not the cause; the alert
  // appears only when it was.
  if (!edit.done) OutOfMemoryFlag = 1;
  *at = ResourceBank.buffer + offset;
  return static_cast<std::int32_t>(edit.moved);
}

PickListEntry* ListResources(const char* title, std::int32_t flag) {
  if (ResourceBank.buffer == nullptr) return nullptr;
  const std::int16_t count = CountDialogues(ResourceBank.buffer, ResourceBank.used);
  if (count < 1) return nullptr;
  // The 36 extra bytes are zeroed with the rest and leave room for four more entries, so an entry
  // with name 0 always ends the list.
  const std::int32_t bytes = count * static_cast<std::int32_t>(sizeof(PickListEntry)) + 36;
  auto* list = static_cast<PickListEntry*>(AllocateMemory(bytes));
  if (list == nullptr) return nullptr;
  std::memset(static_cast<void*>(list), 0, static_cast<std::size_t>(bytes));
  std::uint32_t at = PART_HEADER_SIZE;
  int listed = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t length = ResourceDialogueLength(ResourceBank.buffer + at, ResourceBank.used - at);
    const char* name = ResourceDialogueName(ResourceBank.buffer + at, length);
    // A dialogue without a name cannot be chosen by one.
    if (name != nullptr) list[listed++] = PickListEntry{Address32(name), i, 0};
    at += length;
  }
  // Only the low 16 bits count: 0xFFFF becomes -1 and returns the full list without asking the
  // user.
  if (static_cast<std::int16_t>(flag) < 0) return list;
  if (PickList.run == nullptr) return nullptr;
  return PickList.run(title, list, static_cast<std::uint32_t>(flag));
}

PickListEntry* PickResourcesFromFile(const char* path, std::int16_t flag) {
  ResourceImage image{};
  if (!ReadResourcePart(path, 1, &image)) return nullptr;
  // The world's bank is left where it is: the list is made over the file's
  // part standing in for it.
  const PartBank kept = ResourceBank;
  const std::int16_t keptCount = ResourceCount;
  // ListResources works on the global bank, so the file's part takes its place for that one call.
  // The bank and its count are put back before the result is looked at, so both ways out leave the
  // world's own in place.
  ResourceBank.buffer = image.buffer;
  ResourceBank.capacity = image.capacity;
  ResourceBank.used = image.used;
  ResourceCount = image.count;
  PickListEntry* list = ListResources(SystemMessage(MESSAGE_RESOURCE_PICK_TITLE), flag != 0 ? 0 : 0xFFFF);
  ResourceBank = kept;
  ResourceCount = keptCount;
  if (list == nullptr) {
    FreeMemory(image.buffer);
    return nullptr;
  }
  // The previous pick is dropped only now that the new one has succeeded. The image must outlive
  // this call because the names in the list point into it.
  FreeResourceScratch();
  g_scratch = image.buffer;
  g_scratchSize = image.used;
  return list;
}

std::int16_t ResourcesEqual(const std::uint8_t* a, const std::uint8_t* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (ReadU16LE(a) == DIALOGUE_END_WORD) return ReadU16LE(b) == DIALOGUE_END_WORD ? 1 : 0;
  std::int32_t aLength = 0;
  std::int32_t bLength = 0;
  // Field 11 of a dialogue's first record holds the length of the whole dialogue. Different
  // lengths settle the matter before any record is compared.
  if (!ResourceLiteralInt(a, ReadU16LE(a + 2), 11, &aLength) || !ResourceLiteralInt(b, ReadU16LE(b + 2), 11, &bLength) ||
      aLength != bLength) {
    return 0;
  }
  const std::uint32_t length = static_cast<std::uint32_t>(aLength);
  // The stored length must agree with the one found by walking the records; otherwise the dialogue
  // counts as unequal.
  if (ResourceDialogueLength(a, length) != length || ResourceDialogueLength(b, length) != length) return 0;
  bool first = true;
  for (std::uint32_t at = 0; ReadU16LE(a + at) != DIALOGUE_END_WORD; first = false) {
    const std::uint8_t* ra = a + at;
    const std::uint8_t* rb = b + at;
    const std::uint16_t size = ReadU16LE(ra + 2);
    if (ReadU16LE(rb) == DIALOGUE_END_WORD || ReadU16LE(ra) != ReadU16LE(rb) || size != ReadU16LE(rb + 2)) return 0;
    const int fields = ResourceFieldCount(ReadU16LE(ra));
    for (int k = 1; k <= fields; ++k) {
      const std::size_t slot = AttributeSlotOffset(k);
      if (slot + 6 > size) break;  // a short record ends its fields
      const std::uint16_t descriptor = ReadU16LE(ra + slot);
      const std::uint32_t value = ReadU32LE(ra + slot + 2);
      if (descriptor != ReadU16LE(rb + slot) || value != ReadU32LE(rb + slot + 2)) return 0;
      // A string's value is its offset in the record, so equal values still need their texts
      // compared. The first record is exempt: two dialogues that differ only in the text of its
      // strings count as equal.
      if (!first && (descriptor & (ATTR_SOURCE_MASK | ATTR_TYPE_MASK)) == ATTR_LITERAL_STRING &&
          !StringsEqual(ra, size, value, rb, size, value)) {
        return 0;
      }
    }
    at += size;
  }
  return 1;
}

// Brings the chosen dialogues of the scratch part into the world's bank and points each merged
// entry's `name` at the dialogue there. An equal dialogue is used as it is; others are copied in
// before the end word. A null list means a cancelled pick and just frees the scratch part.
std::int16_t MergeResources(PickListEntry* list) {
  if (list == nullptr) {
    FreeResourceScratch();
    return -1;
  }
  if (g_scratch == nullptr) return -1;
  if (!EnsureResourceBank()) {
    ShowOutOfMemoryAlert();
    FreeResourceScratch();
    return -1;
  }
  SetAside();
  std::int16_t result = 0;
  for (PickListEntry* e = list; e->name != 0; ++e) {
    std::uint32_t length = 0;
    const std::uint8_t* dialogue = DialogueOf(g_scratch, g_scratchSize, e->index, &length);
    // An index the scratch part does not have is passed over, and its entry keeps its old name.
    if (dialogue == nullptr) continue;
    // An equal dialogue of the world serves.
    bool reused = false;
    std::uint32_t at = PART_HEADER_SIZE;
    for (;;) {
      if (ReadU16LE(ResourceBank.buffer + at) == DIALOGUE_END_WORD) break;
      const std::uint32_t mine = ResourceDialogueLength(ResourceBank.buffer + at, ResourceBank.used - at);
      if (mine == 0) break;
      if (ResourcesEqual(dialogue, ResourceBank.buffer + at) == 1) {
        e->name = Address32(ResourceDialogueName(ResourceBank.buffer + at, mine));
        reused = true;
        break;
      }
      at += mine;
    }
    if (reused) continue;
    const std::uint32_t end = ResourceDialoguesEnd(ResourceBank.buffer, ResourceBank.used);
    if (end == 0) {
      // Leaves the loop instead of returning, so that the scratch part is freed and the open
      // dialogues come back. Dialogues merged before the failure stay in the bank.
      result = -1;
      break;
    }
    std::uint8_t* place = ResourceBank.buffer + end;
    ReplaceResourceRange(&place, static_cast<std::int32_t>(length), 0, dialogue);
    if (OutOfMemoryFlag != 0) {
      result = -1;
      break;
    }
    // The copy now starts at the old end offset, and the offset holds even if the buffer moved. It
    // is renamed only against the dialogues before it, and keeps its length, so `length` is still
    // right on the next line.
    MakeNameUnique(end);
    e->name = Address32(ResourceDialogueName(ResourceBank.buffer + end, length));
    ++ResourceCount;
  }
  FreeResourceScratch();
  Reopen();
  return result;
}

// Builds a new part from the listed dialogues in two passes, the first adding up the size and the
// second copying. Every failure after the null test frees `list`; on success the list stays with
// the caller, who also receives the new part.
std::uint8_t* ExtractResources(PickListEntry* list, std::uint32_t* size) {
  if (list == nullptr || size == nullptr) return nullptr;
  // Starting from the minimum part covers the header and the end word. The sum has 64 bits because
  // the same dialogue may be listed many times over.
  std::uint64_t total = MINIMUM_RESOURCE_PART_SIZE;
  for (const PickListEntry* e = list; e->name != 0; ++e) {
    std::uint32_t length = 0;
    if (DialogueOf(ResourceBank.buffer, ResourceBank.used, e->index, &length) == nullptr) {
      FreeMemory(list);
      return nullptr;
    }
    total += length;
  }
  // AllocateMemory is given a signed 32-bit size, so the total has to stay below that range.
  if (total > 0x7FFFFE00u) {
    FreeMemory(list);
    return nullptr;
  }
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(total)));
  if (part == nullptr) {
    ShowOutOfMemoryAlert();
    FreeMemory(list);
    return nullptr;
  }
  std::memcpy(part, MinimumPart().data(), PART_HEADER_SIZE);
  std::uint32_t at = PART_HEADER_SIZE;
  for (const PickListEntry* e = list; e->name != 0; ++e) {
    std::uint32_t length = 0;
    // Needs no null test: the first pass found every one of these indexes, and the bank has not
    // changed since.
    const std::uint8_t* dialogue = DialogueOf(ResourceBank.buffer, ResourceBank.used, e->index, &length);
    std::memcpy(part + at, dialogue, length);
    at += length;
  }
  WriteU16LE(part + at, DIALOGUE_END_WORD);
  *size = at + 2;
  return part;
}

// Appends a dialogue behind the last one. Its length is taken from field 11 of its first record
// and must match a walk over its records. The name is not made unique here, as it is in a merge.
std::int16_t AddResource(const std::uint8_t* dialogue) {
  std::int32_t size = 0;
  if (dialogue == nullptr || !ResourceLiteralInt(dialogue, ReadU16LE(dialogue + 2), 11, &size) || size <= 0 ||
      ResourceDialogueLength(dialogue, static_cast<std::uint32_t>(size)) != static_cast<std::uint32_t>(size)) {
    return -1;
  }
  if (!EnsureResourceBank()) return -1;
  const std::uint32_t end = ResourceDialoguesEnd(ResourceBank.buffer, ResourceBank.used);
  if (end == 0) return -1;
  // From here on the open dialogues are set aside, so a failed edit must also reach Reopen; all
  // the tests that return early come before this.
  SetAside();
  std::uint8_t* place = ResourceBank.buffer + end;
  ReplaceResourceRange(&place, size, 0, dialogue);
  const bool ok = OutOfMemoryFlag == 0;
  if (ok) {
    ResourceCount = CountDialogues(ResourceBank.buffer, ResourceBank.used);
    PartModifiedFlags |= PART_MASK_RESOURCES;
  }
  Reopen();
  return ok ? 0 : -1;
}

std::int16_t DeleteResource(const char* name) {
  if (name == nullptr || ResourceCount < 1 || ResourceBank.buffer == nullptr) return -1;
  std::uint32_t at = PART_HEADER_SIZE;
  for (;;) {
    // Tested on each round, so that a bank with no room left for an end word stops the search
    // instead of being read past its end.
    if (ResourceBank.used - at < 2 || ReadU16LE(ResourceBank.buffer + at) == DIALOGUE_END_WORD) return -1;
    const std::uint32_t length = ResourceDialogueLength(ResourceBank.buffer + at, ResourceBank.used - at);
    if (length == 0) return -1;
    const char* other = ResourceDialogueName(ResourceBank.buffer + at, length);
    // The comparison is exact, letter case included, and only the first dialogue with the name is
    // deleted.
    if (other != nullptr && std::strcmp(other, name) == 0) {
      // Done only once the dialogue is found, so a name that does not exist leaves the open
      // dialogues untouched.
      SetAside();
      std::uint8_t* place = ResourceBank.buffer + at;
      ReplaceResourceRange(&place, 0, static_cast<std::int32_t>(length), nullptr);
      const bool ok = OutOfMemoryFlag == 0;
      // The count and the modified bit change only when the bytes were really removed, which keeps
      // ResourceCount in step with the bank.
      if (ok) {
        --ResourceCount;
        PartModifiedFlags |= PART_MASK_RESOURCES;
      }
      Reopen();
      return ok ? 0 : -1;
    }
    at += length;
  }
}
