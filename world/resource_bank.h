// The world's resource bank as a whole: dialogues picked from other resource
// files and merged in (identical dialogues reused, clashing names made
// unique), chosen dialogues extracted into a new resource part, one dialogue
// added or deleted. The object export and import carry dialogues with these,
// the installation of a device merges its dialogues into the system
// resources, and libraries add and delete through service slots 403 and 404.
//
// The dialogue system reads open dialogues in place: every change of a bank
// sets the open dialogues aside first and opens them again afterwards.
#pragma once

#include <cstdint>

#include "engine/base/system_messages.h"
#include "world/pick_list_entry.h"

// Dialogues in the system resources and in the world's resources (service
// slot 307 reads the world's count).
extern std::int16_t SystemResourceCount;
extern std::int16_t ResourceCount;
// The banks' renewals (bank_pointers.h): each count made again from its bank.
void CountWorldDialogues();
void CountSystemDialogues();

// A new resource bank made here, and the minimum resource part: a header of
// its own and the final end word.
constexpr std::uint32_t NEW_RESOURCE_BANK_SIZE = 16384;
constexpr std::uint32_t MINIMUM_RESOURCE_PART_SIZE = 258;
const std::uint8_t* MinimumResourcePart();

// Replaces `oldLength` bytes at `*at` in the resource bank by `newLength`
// bytes from `source`: the distance the bank moved; OutOfMemoryFlag is set
// (and the out-of-memory alert shown) when it cannot grow.
std::int32_t ReplaceResourceRange(std::uint8_t** at, std::int32_t newLength, std::int32_t oldLength,
                                  const std::uint8_t* source);

// Reads the resource file at `path` as the scratch bank and lists its
// dialogues; with `flag` nonzero the user picks from the list, otherwise it
// is returned whole. The world's resource bank is exactly as before. Null
// when the file does not load (its error shown) or holds no dialogue.
PickListEntry* PickResourcesFromFile(const char* path, std::int16_t flag);

// The dialogues of the world's bank as a list (index: their place), run
// through the pick list under `title` unless `flag` read as a signed 16-bit
// number is below 0. Null without dialogues.
PickListEntry* ListResources(const char* title, std::int32_t flag);

// Adds the listed dialogues of the scratch bank to the world's bank, reusing
// equal ones; each entry's name then points at the world's copy. Frees the
// scratch bank; the list stays the caller's, whatever the result. 0, or -1.
std::int16_t MergeResources(PickListEntry* list);

// 1 when the two dialogues are equal (the dialogue's own name aside), else 0.
std::int16_t ResourcesEqual(const std::uint8_t* a, const std::uint8_t* b);

// A new resource part (from AllocateMemory) holding the listed dialogues of
// the world's bank in list order; its length in *size. Null when out of
// memory or a listed dialogue is not in the bank; the list is freed then.
std::uint8_t* ExtractResources(PickListEntry* list, std::uint32_t* size);

// Adds a dialogue (a whole run, its size in attribute 11) at the end of the
// world's bank: 0 or -1 (service slot 403).
std::int16_t AddResource(const std::uint8_t* dialogue);
// Deletes the world's dialogue of that name: 0 or -1 (service slot 404).
std::int16_t DeleteResource(const char* name);

// Frees the scratch bank (when a merge never comes).
void FreeResourceScratch();
