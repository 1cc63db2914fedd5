// Configured part loading: the parts a configuration names, each loaded into
// its bank with the lookup tables the rest of the viewer reads from it.
//
// The n-th record of a part-name kind is counted from 0 in the world's
// configuration and, when it has fewer, again from 0 in the preferences (the
// world's resources only in the configuration). Its body is the part's path.
// Start-up calls each loader once with n = 0; a world load calls them again.
// Every loader returns 0, or -1 when the record is missing or the part does
// not load; a failed load leaves its bank with nothing used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/system_messages.h"
#include "engine/config_records.h"
#include "engine/driver_environment.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/resource_bank.h"

std::int16_t LoadConfiguredWorld(int n);      // kind 8, "WRLD"
std::int16_t LoadConfiguredShapes(int n);     // kind 7, "SHAP"
std::int16_t LoadConfiguredPalette(int n);    // kind 1, "PALT"; selects palette 0
std::int16_t LoadConfiguredFont(int n);       // kind 14, "FONT"
std::int16_t LoadSystemMessages(int n);       // kind 29, "MESS"
std::int16_t LoadConfiguredMessages(int n);   // kind 11, "MESS"
std::int16_t LoadSystemResources(int n);      // kind 13, "RESC" or old "RSRC"; preferences only
std::int16_t LoadConfiguredResources(int n);  // kind 20, configuration only
std::int16_t LoadConfiguredSounds(int n);     // kind 27, "SOUN"

// The system message bank's renewal (bank_pointers.h): the built-in texts,
// then every text of the bank's part.
void RenewSystemMessageTable();
// Every kind-5 record names a binary block: the configuration's from block 0,
// then the preferences' again from block 0. Always 0 unless a block's buffer
// cannot grow.
std::int16_t LoadConfiguredBinaryBlocks();

// The system sprites (kind 17), a bank of their own beside the world's.
extern PartBank SystemSpriteBank;

// Copies the name a part-name record's body holds into `out` (80 bytes):
// false when the body holds no terminated name of 1 to 79 characters.
bool RecordPartName(const ConfigRecord& record, char out[80]);

// The path of the part `record` names (`tag` its kind, null for a binary
// block), as the part loaders take it: a name of the preferences as it is;
// a name of the running world's configuration only inside the world (a bare
// name, or plain folder names below the world's folder, taken from that
// folder). Any other name of the world's reaches past it: a part error
// (permission denied) naming the kind and the name is reported, and false;
// false too when the body holds no name.
bool ConfiguredPartPath(const ConfigRecord& record, const char* tag, std::string* path);

// Loads the sprite part a sprite record (kind 17 or 22) names into the
// system or the world sprite bank and gives the bank; -1 when it does not
// load (the bank then holds nothing).
int LoadSpritePartIntoBank(const ConfigRecord& record, bool systemBank, ByteSpan* part);

// A system message used as (part of) a file name: its text when it is a plain
// name of 1 to 12 characters without a folder, a drive or a dot-only name,
// else the built-in text of that number. The system message part comes with
// a world, so its texts may not steer the viewer's files elsewhere.
const char* SystemFileNameText(MessageNumber number);
