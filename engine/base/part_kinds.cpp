/*
 * Supplies the built-in texts of the part kinds and looks up the current ones. The lookups do not
 * read the table here: they turn a kind into a message number and ask the system message table,
 * which starts out with these texts and may since have had some replaced.
 */
#include "engine/base/part_kinds.h"

#include "engine/base/system_messages.h"

// Rows are indexed by kind, so their order must follow PartKind.
const PartKindTexts PartKindTable[PART_KIND_COUNT] = {
    {"CNFG", "CFG", "YCS", "Configuration"},
    {"WRLD", "WLD", "YWS", "World"},
    {"SHAP", "SHP", "YSS", "Shape"},
    {"PALT", "PAL", "YPS", "Palette"},
    {"FONT", "FNT", "YFS", "Font"},
    {"RSRC", "RSC", "YRS", "Resource"},
    {"SPRT", "SPR", "YIS", "Sprite"},
    {"DDRV", "DEV", "", "Devices"},
    {"MESS", "MSG", "YMS", "Message"},
    {".ZWD", "ZWD", "YVS", "ZWD"},
    {"SOUN", "SND", "YNS", "Binary"},
    {".QN.", "REX", "YXS", ""},
    {"", "BIN", "YBS", ""},
    {"PRNT", "", "YAS", ""},
    {"RESC", "", "", ""},
    {"", "", "", ""},
    {"", "", "", ""},
    {"", "", "", ""},
    {"", "", "", ""},
};

namespace {

// The range check keeps a wrong kind out of the neighbouring block: tag 19 would be message 20,
// the extension of kind 0.
const char* KindMessage(MessageNumber first, int kind) {
  if (kind < 0 || kind >= PART_KIND_COUNT) return "";
  return SystemMessage(first + kind);
}

}  // namespace

const char* PartKindTag(int kind) { return KindMessage(PART_KIND_TAG_MESSAGE, kind); }
const char* PartKindExtension(int kind) { return KindMessage(PART_KIND_EXTENSION_MESSAGE, kind); }
const char* PartKindTextExtension(int kind) {
  return KindMessage(PART_KIND_TEXT_EXTENSION_MESSAGE, kind);
}
const char* PartKindNameText(int kind) { return KindMessage(PART_KIND_NAME_MESSAGE, kind); }
