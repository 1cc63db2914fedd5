// The world's sounds: importing them from RIFF WAVE files, "GOLD SAMPLE"
// files and other sound parts, merging chosen sounds into the sound bank
// with identical ones reused, building a sound part of chosen sounds, and
// replacing or emptying one sound. The entries are those of
// include/sound_part.h; the bank's NameList holds a run per named sound,
// opened by a kind-6 record {u16 6, u16 38, u16 sound number, name[32]}.
//
// The sound drivers keep a pointer into the bank and mix from it on the
// timer thread: every edit that moves the bank stops all sounds first and
// hands the new buffer to every selected driver at once.
#pragma once

#include <cstdint>

#include "engine/base/system_messages.h"
#include "world/pick_list_entry.h"

// The name of an emptied sound slot.
constexpr char EMPTY_SOUND_NAME[] = "__EMPTY";
// A sound bank made here: the empty sound part in a bank of this size.
constexpr std::uint32_t NEW_SOUND_BANK_SIZE = 1024;
constexpr std::uint32_t EMPTY_SOUND_PART_SIZE = 262;

// The built-in empty sound part: no sounds and an empty NameList.
const std::uint8_t* EmptySoundPart();

// Reads the sounds of the file at `path` into the import buffer (replacing
// any earlier one) and lists them by name, index the sound's number in the
// file; with `show` nonzero the pick list runs and its answer is returned.
// Null (nothing kept) for a null path, a file that cannot be read, one that
// is broken or empty, or memory that runs out. A WAVE file whose chunks
// claim more bytes than the file holds is refused.
PickListEntry* ImportSound(const char* path, std::int32_t show);

// Adds the listed sounds of the import buffer to the sound bank, reusing
// identical ones; each entry's index becomes the sound's number in the bank.
// Frees the import buffer. 0, or -1.
std::int16_t MergeSounds(PickListEntry* list);

// A new sound part (from AllocateMemory) holding the listed sounds of the
// bank with their names; each entry's index becomes its new number. Null
// when there is no bank, a listed sound is not in it, or memory runs out.
std::uint8_t* BuildSoundSubset(PickListEntry* list, std::uint32_t* size);

// Replaces `oldLength` bytes at `*at` in the sound bank by `newLength` bytes
// from `source`: the distance the bank moved; OutOfMemoryFlag is set when it
// cannot grow.
std::int32_t InsertSoundBytes(std::uint8_t** at, std::int32_t newLength, std::int32_t oldLength,
                              const std::uint8_t* source);

// Puts `entry` (a sound entry of its own length) at sound n, or after the
// last sound when there are fewer, and names it: the number it got, or -1
// (service slot 405).
std::int16_t ReplaceSound(const std::uint8_t* entry, const char* name, std::int32_t n);

// Empties sound n - 1 and names it "__EMPTY": 0, -1 on failure, 0xFFFF for
// n = 0 (service slot 406).
std::int32_t ClearSound(std::int32_t n);

// Frees the import buffer (when a merge never comes).
void FreeSoundImport();
