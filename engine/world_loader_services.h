// What the engine serves the whole-world loader (the WorldEngine table of
// world/world_load_services.h) and the container writer: the pointer, the
// sound drivers, the libraries, the configuration's records and sizes, and
// the banks to save. The program joins them to those tables.
#pragma once

#include <cstdint>

#include "world/container_writer.h"
#include "world/world_load_services.h"

// The pointer image shown now, and showing another (-68: the busy pointer).
std::int32_t PointerImageNow();
void ShowPointerImage(std::int32_t image);
// Hands the sounds bank (null before it goes) to every selected sound driver.
void HandSoundBankToDrivers(const std::uint8_t* bank);
// The sounds bank's release and renewal (bank_pointers.h): the drivers mix
// from the bank on the timer thread, so every sound stops and they are
// handed null before the bank changes, and the bank (or null while it holds
// no part) afterwards.
void LetSoundBankGo();
void HandSoundBankAsItIs();
// Unloads, from slot 99 down, every library that is not a device library.
void UnloadNonConfiguredLibraries();
// Loads the libraries the preferences and the configuration name.
std::int32_t LoadLibrariesOfConfiguration();
// Sizes the banks as the configuration's records (at `records`, 256 bytes
// into its bank) ask.
std::int32_t ApplySizes(std::uint8_t* records, bool preferencesOnly);
// The viewpoint and input-settings counts a configuration leaves behind.
ConfigurationCounts CountsNow();
void SetCounts(ConfigurationCounts counts);
std::uint32_t ViewFlagsNow();
void SetViewFlagsTo(std::uint32_t flags);
// Forgets the kept records of the interface (24), the device part (33) and,
// for a world load, the keyboard translation table (31).
void ForgetKeptRecords(bool keyboardToo);
// Writes the engine's settings back into the configuration's records.
void WriteRecords(std::uint8_t* records);
// The file name a part-name record of `kind` gets on a save.
const char* BankFileNameOf(std::uint16_t kind);
// What the container writer saves: the banks as they stand.
WorldPartsForSaving* BanksForSaving();
// Hands the configuration and preferences banks to the configuration records
// and driver control.
void ShareConfigurationWithDrivers();

// The steps of a world load and reset that act on the engine.
// An empty picture request to the current display, so that no picture
// refers into binary blocks about to be freed.
void ClearDisplayPicture();
// The world-sprite save areas freed and the display's world-sprite table
// forgotten.
void ForgetWorldSprites();
// The current pointer-zone record dropped.
void ForgetPointerZone();
// The tables and numbers that pointed into the world's parts: the message
// table, the world sprites, the user commands, the resource count, the
// current palette, the last picture, the local station's world viewpoint and
// the selected input settings.
void ForgetWorldTables();
// The configuration's keyboard translation table into the keyboard driver's.
void ApplyKeyboardTranslation();
// Every viewpoint fitted to its display.
void FitAllViewpoints();
void SelectViewpointForWorld(int n);
// The camera copied back into the current viewpoint record.
void StoreCameraIntoCurrentViewpoint();
