#include "engine/base/system_messages.h"

#include "engine/base/part_kinds.h"

const char* SystemMessageTable[SYSTEM_MESSAGE_COUNT] = {};

namespace {

struct BuiltInText {
  int number;
  const char* text;
};

// Texts the viewer needs before (or without) a system message part. The part
// kind tables (1-19, 20-38, 40-58, 60-78) come from PartKindTable.
constexpr BuiltInText kBuiltInTexts[] = {
    {0, ""},
    {79, "Type:"},
    {80, "NumFiles:"},
    {81, "File:"},
    {82, "End_File"},
    {84, "ERROR: "},
    {85, " file "},
    {86, " invalid."},
    {87, " not found."},
    {88, " path not found."},
    {89, " too large."},
    {90, " could not be read or written."},
    {91, " - out of memory."},
    {92, " - ZWD directory full."},
    {93, " - can't disassemble."},
    {94, " - no data to save."},
    {95, " - write protected."},
    {96, " - disk full."},
    {97, " format is obsolete."},
    {98, " can't save to .YVS script file."},
    {99, " can't save to .YAS script file."},
    {100, " can't save script to .ZWD file."},
    {101, " is a folder, not a file."},
    {102, " is cut short."},
    {103, " - permission denied."},
    {104, ".ZWD\\"},
    {105, ".YCA\\"},
    {106, ".YVS\\"},
    {107, ".YAS\\"},
    {108, "\\"},
    {109, "."},
    {110, ".YVS"},
    {111, ".YAS"},
    {112, "___ZWD__.ZWD"},
    {114, "NOTNAMED"},
    {115, ":"},
    {116, ".ZWD"},
    {117, ".CFG"},
    {119, "ERROR: Cannot allocate memory for preferences file"},
    {120, "ERROR: Cannot allocate memory for configuration file"},
    {121, "ERROR: No system message data specifed (check environment variable)"},
    {122, "ERROR: Cannot allocate memory for system messages"},
    {123, "Program terminated normally"},
    {137, "NOTNAMEDn.BIN"},
    {138, "1"},
    // Number texts must work before the system message part is loaded (and
    // when it lacks these entries), so the digit characters have defaults.
    {320, "0"},
    {321, "-"},
    {322, "9"},
    {323, "\x07"},
    {324, "F"},
};

// Filled on first use as well as at start-up, so that code running during
// static initialisation already sees the built-in texts.
bool g_filled = false;

const char* KindText(int number) {
  const int ranges[4] = {PART_KIND_TAG_MESSAGE, PART_KIND_EXTENSION_MESSAGE,
                         PART_KIND_TEXT_EXTENSION_MESSAGE, PART_KIND_NAME_MESSAGE};
  for (int r = 0; r < 4; ++r) {
    int i = number - ranges[r];
    if (i < 0 || i >= PART_KIND_COUNT) continue;
    const PartKindTexts& k = PartKindTable[i];
    const char* text = r == 0 ? k.tag : r == 1 ? k.extension : r == 2 ? k.textExtension : k.name;
    return text != nullptr ? text : "";
  }
  return nullptr;
}

void FillOnce() {
  if (!g_filled) RestoreBuiltInSystemMessages();
}

const bool g_filled_at_start = (FillOnce(), true);

}  // namespace

const char* BuiltInSystemMessage(int number) {
  if (number < 0 || number >= SYSTEM_MESSAGE_COUNT) return nullptr;
  if (const char* kind = KindText(number)) return kind;
  for (const BuiltInText& b : kBuiltInTexts) {
    if (b.number == number) return b.text;
  }
  return nullptr;
}

void RestoreBuiltInSystemMessages() {
  g_filled = true;
  for (int i = 0; i < SYSTEM_MESSAGE_COUNT; ++i) SystemMessageTable[i] = BuiltInSystemMessage(i);
}

const char* SystemMessage(int number) {
  (void)g_filled_at_start;
  FillOnce();
  if (number < 0 || number >= SYSTEM_MESSAGE_COUNT) return "";
  const char* text = SystemMessageTable[number];
  return text != nullptr ? text : "";
}
