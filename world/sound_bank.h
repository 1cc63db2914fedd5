// The world's sound bank as the object export and import change it: the
// sounds a subtree uses written as a sound part of their own, and the sounds
// of another file's sound part merged in with identical sounds reused.
//
// Sound lists are arrays of 9-byte entries {u32 name address, u32 sound
// number, u8 chosen}, ended by an entry whose name address is 0; they come
// from AllocateMemory, so that the name addresses fit their 32-bit fields.
#pragma once

#include <cstdint>

constexpr int SOUND_LIST_ENTRY_SIZE = 9;
// The name a sound keeps in a name record: 31 characters and a NUL.
constexpr int SOUND_NAME_BYTES = 32;

// Replaces oldLength bytes at `position` in the sound bank by newLength bytes
// from `source`, growing the bank by half again as needed; the sound drivers
// get the new bank at once. How far the bank moved; OutOfMemoryFlag is set
// (after the out-of-memory alert) when it could not grow.
std::int32_t InsertSoundBytes(std::uint8_t* position, std::int32_t newLength, std::int32_t oldLength,
                              const std::uint8_t* source);

// Reads the sound part `path` (a loose part or a container member) into the
// import buffer and lists its sounds: a named sound with its name, an unnamed
// one with "Sound" and its number; emptied sounds ("__EMPTY") are left out.
// The list (the caller frees it), or null when the part is missing, broken,
// or holds no sound.
std::uint8_t* ImportSoundPart(const char* path);

// Adds the listed sounds of the import buffer to the world's sound bank,
// reusing identical sounds; each entry's number becomes the world's number.
// Frees the import buffer. 0, or -1 (out of memory; entries not reached keep
// their import numbers).
std::int16_t MergeSounds(std::uint8_t* list);

// A new sound part (from AllocateMemory) holding the listed world sounds in
// list order, numbered from 0, with their names; each entry's number becomes
// its new number and *size the part's length. Null when out of memory.
// Numbers that name no sound are left out.
std::uint8_t* BuildSoundSubset(std::uint8_t* list, std::uint32_t* size);

// Frees the import buffer, if any.
void DropImportedSounds();
