#include "shell/bank_pointer_table.h"

#include "dialogue/saved_dialogues.h"
#include "engine/config_records.h"
#include "engine/configured_parts.h"
#include "engine/engine_startup.h"
#include "engine/world_loader_services.h"
#include "world/instantiate.h"
#include "world/palette_bank.h"
#include "world/part_commands.h"
#include "world/resource_bank.h"
#include "world/shape_store.h"
#include "world/sprite_bank.h"

// Rows of one bank run in table order: a table made from the bank comes
// before the pointers taken from that table. The bank primitives run the
// rows whenever a block is replaced, emptied or freed; the editors that
// grow a bank in place run them too (sounds, palette, resources, and the
// configuration parts, whose editor rebuilds the same tables), while the
// world, shape and sprite editors carry their own pointers along byte by
// byte as they edit. Not listed: the configuration's copies taken by value
// (key table, timer requests, input settings block), the binary blocks
// (their picture is cleared by their loader before a block goes), and the
// system sprites, loaded once at start-up and gone only at the end, when
// ShutdownEngine empties what pointed into the banks itself.
const BankPointerRow BANK_POINTER_TABLE[] = {
    {&ConfigurationBank, "the configuration parts as the engine and the drivers read them", nullptr,
     ShareConfigurationWithDrivers},
    {&ConfigurationBank,
     "the viewpoint table, the user command scripts, the kept records, the drivers' device settings and the "
     "pointer-zone selection",
     nullptr, RebuildViewpointTable},
    {&PreferencesBank, "the configuration parts as the engine and the drivers read them", nullptr,
     ShareConfigurationWithDrivers},
    {&PreferencesBank,
     "the viewpoint table, the user command scripts, the kept records, the drivers' device settings and the "
     "pointer-zone selection",
     nullptr, RebuildViewpointTable},
    {&WorldBank, "the world's NameList, the object index, the attribute slots and the world viewpoints", nullptr,
     FollowWorldBank},
    {&ShapeBank, "the shape index and the shapes' NameList", nullptr, RebuildShapeIndex},
    {&PaletteBank, "the current palette's colours, colour table and shade table", ReleasePaletteTables,
     RenewPaletteTables},
    {&MessageBank, "the world's message table", nullptr, FillMessageTable},
    {&MessageBank, "the labels' texts", nullptr, RelinkLabelTexts},
    {&SystemMessageBank, "the system message table", nullptr, RenewSystemMessageTable},
    {&ResourceBank, "the world's dialogue count", nullptr, CountWorldDialogues},
    {&ResourceBank, "the open dialogues", SetOpenDialoguesAside, ReopenDialoguesSetAside},
    {&SystemResourceBank, "the system's dialogue count", nullptr, CountSystemDialogues},
    {&SystemResourceBank, "the open dialogues", SetOpenDialoguesAside, ReopenDialoguesSetAside},
    {&SpriteBank, "the display's world-sprite table and save areas", ForgetWorldSprites, nullptr},
    {&SpriteBank, "the sprites' NameList", nullptr, RenewSpriteNameList},
    {&SoundBank, "the sound drivers' bank and their voices", LetSoundBankGo, HandSoundBankAsItIs},
    {&FontBank, "the display drivers' font records", nullptr, RenewFontRecords},
};

const std::size_t BANK_POINTER_ROWS = sizeof BANK_POINTER_TABLE / sizeof BANK_POINTER_TABLE[0];
