// The part kinds: the tag, loose-file extension, text-form extension and name
// of every kind of part, which the system message part may replace.
#pragma once

#include "engine/base/system_messages.h"

// Index i of the four parallel text tables; the tag of kind i is system
// message 1 + i, its loose-file extension 20 + i, its text-form extension
// 40 + i and its kind name 60 + i, so the system message part may replace any
// of them.
enum PartKind : int {
  PART_KIND_CONFIGURATION = 0,  // "CNFG", also the preferences part
  PART_KIND_WORLD = 1,          // "WRLD"
  PART_KIND_SHAPE = 2,          // "SHAP"
  PART_KIND_PALETTE = 3,        // "PALT"
  PART_KIND_FONT = 4,           // "FONT"
  PART_KIND_OLD_RESOURCE = 5,   // "RSRC", converted on load
  PART_KIND_SPRITE = 6,         // "SPRT"
  PART_KIND_DEVICES = 7,        // "DDRV"
  PART_KIND_MESSAGE = 8,        // "MESS"
  PART_KIND_CONTAINER = 9,      // ".ZWD"
  PART_KIND_SOUND = 10,         // "SOUN"; its name cell names untagged parts
  PART_KIND_QN = 11,            // ".QN.": signature check only; "REX" members
  PART_KIND_BINARY = 12,        // untagged binary blocks
  PART_KIND_PRNT = 13,          // "PRNT", the second text-form kind
  PART_KIND_RESOURCE = 14,      // "RESC", resources in the current format
  PART_KIND_COUNT = 19,         // 15 to 18 are empty in every table
};

// The built-in texts of the four tables (what the system message table holds
// until the system message part replaces an entry).
struct PartKindTexts {
  const char* tag;
  const char* extension;
  const char* textExtension;
  const char* name;
};
extern const PartKindTexts PartKindTable[PART_KIND_COUNT];

// The current texts of kind i (system messages); "" for an index out of range.
const char* PartKindTag(int kind);
const char* PartKindExtension(int kind);
const char* PartKindTextExtension(int kind);
const char* PartKindNameText(int kind);

