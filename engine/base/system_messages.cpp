/*
 * Serves numbered texts from one table of pointers, filled with the built-in texts before the
 * first lookup. A built-in text is sought first in the four part kind ranges and then in the list
 * here; a number found in neither stays null in the table and reads as an empty string.
 * SystemMessage fills the table if that has not happened yet, but code that reads
 * SystemMessageTable directly has no such guarantee. The table holds pointers, not copies, so a
 * text put there must outlive its entry.
 */
#include "engine/base/system_messages.h"

#include "engine/base/part_kinds.h"

const char* SystemMessageTable[SYSTEM_MESSAGE_COUNT] = {};

namespace {

struct BuiltInText {
  MessageNumber number;
  const char* text;
};

// Texts the viewer needs before (or without) a system message part. The part
// kind tables (1-19, 20-38, 40-58, 60-78) come from PartKindTable.
constexpr BuiltInText kBuiltInTexts[] = {
    {MESSAGE_EMPTY, ""},
    {MESSAGE_TEXT_FORM_TYPE, "Type:"},
    {MESSAGE_TEXT_FORM_COUNT, "NumFiles:"},
    {MESSAGE_TEXT_FORM_FILE, "File:"},
    {MESSAGE_TEXT_FORM_END, "End_File"},
    {MESSAGE_ERROR_PREFIX, "ERROR: "},
    {MESSAGE_FILE_WORD, " file "},
    {MESSAGE_PART_INVALID, " invalid."},
    {MESSAGE_PART_NOT_FOUND, " not found."},
    {MESSAGE_PART_PATH_NOT_FOUND, " path not found."},
    {MESSAGE_PART_TOO_LARGE, " too large."},
    {MESSAGE_PART_READ_WRITE, " could not be read or written."},
    {MESSAGE_PART_OUT_OF_MEMORY, " - out of memory."},
    {MESSAGE_PART_DIRECTORY_FULL, " - ZWD directory full."},
    {MESSAGE_PART_DISASSEMBLE, " - can't disassemble."},
    {MESSAGE_PART_NO_DATA, " - no data to save."},
    {MESSAGE_PART_WRITE_PROTECTED, " - write protected."},
    {MESSAGE_PART_DISK_FULL, " - disk full."},
    {MESSAGE_PART_OBSOLETE, " format is obsolete."},
    {MESSAGE_PART_SAVE_YVS, " can't save to .YVS script file."},
    {MESSAGE_PART_SAVE_YAS, " can't save to .YAS script file."},
    {MESSAGE_PART_SAVE_SCRIPT_ZWD, " can't save script to .ZWD file."},
    {MESSAGE_PART_IS_FOLDER, " is a folder, not a file."},
    {MESSAGE_PART_CUT_SHORT, " is cut short."},
    {MESSAGE_PART_PERMISSION_DENIED, " - permission denied."},
    {MESSAGE_MARK_ZWD_MEMBER, ".ZWD\\"},
    {MESSAGE_MARK_YCA_MEMBER, ".YCA\\"},
    {MESSAGE_MARK_YVS_MEMBER, ".YVS\\"},
    {MESSAGE_MARK_YAS_MEMBER, ".YAS\\"},
    {MESSAGE_BACKSLASH, "\\"},
    {MESSAGE_DOT, "."},
    {MESSAGE_YVS, ".YVS"},
    {MESSAGE_YAS, ".YAS"},
    {MESSAGE_TEMP_CONTAINER, "___ZWD__.ZWD"},
    {MESSAGE_NOTNAMED, "NOTNAMED"},
    {MESSAGE_COLON, ":"},
    {MESSAGE_ZWD_EXTENSION, ".ZWD"},
    {MESSAGE_CFG_EXTENSION, ".CFG"},
    {MESSAGE_NO_PREFERENCES_MEMORY, "ERROR: Cannot allocate memory for preferences file"},
    {MESSAGE_NO_CONFIGURATION_MEMORY, "ERROR: Cannot allocate memory for configuration file"},
    {MESSAGE_NO_SYSTEM_MESSAGES, "ERROR: No system message data specifed (check environment variable)"},
    {MESSAGE_NO_SYSTEM_MESSAGE_MEMORY, "ERROR: Cannot allocate memory for system messages"},
    {MESSAGE_TERMINATED_NORMALLY, "Program terminated normally"},
    {MESSAGE_BINARY_BLOCK_NAME, "NOTNAMEDn.BIN"},
    {MESSAGE_BINARY_BLOCK_FIRST, "1"},
    // Number texts must work before the system message part is loaded (and
    // when it lacks these entries), so the digit characters have defaults.
    {MESSAGE_DIGIT_ZERO, "0"},
    {MESSAGE_DIGIT_MINUS, "-"},
    {MESSAGE_DIGIT_HIGHEST, "9"},
    {MESSAGE_DIGIT_LETTER_OFFSET, "\x07"},
    {MESSAGE_DIGIT_HIGHEST_HEX, "F"},
};

// Filled on first use as well as at start-up, so that code running during
// static initialisation already sees the built-in texts.
bool g_filled = false;

// Subtracts the start of each range in turn: 45 gives 44 and 25, both past the 19 kinds, then 45 -
// 40 = 5, the text-form extension of kind 5, "YRS". Null means that the number lies in no range,
// while a kind without a text gives "".
const char* KindText(MessageNumber number) {
  const MessageNumber ranges[4] = {PART_KIND_TAG_MESSAGE, PART_KIND_EXTENSION_MESSAGE,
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

// The flag keeps later lookups from filling again, which would undo the entries replaced since.
void FillOnce() {
  if (!g_filled) RestoreBuiltInSystemMessages();
}

// Fills the table during static initialisation unless an earlier lookup already did. PartKindTable
// and the list above consist of constants, so they are ready even when another file's initialiser
// gets here first.
const bool g_filled_at_start = (FillOnce(), true);

}  // namespace

const char* BuiltInSystemMessage(MessageNumber number) {
  if (number < 0 || number >= SYSTEM_MESSAGE_COUNT) return nullptr;
  // The test is for null, not for emptiness, so a kind whose text is "" ends the search here.
  if (const char* kind = KindText(number)) return kind;
  for (const BuiltInText& b : kBuiltInTexts) {
    if (b.number == number) return b.text;
  }
  return nullptr;
}

void RestoreBuiltInSystemMessages() {
  // A direct call counts as the first fill too; otherwise the next lookup would restore everything
  // once more.
  g_filled = true;
  for (int i = 0; i < SYSTEM_MESSAGE_COUNT; ++i) SystemMessageTable[i] = BuiltInSystemMessage(i);
}

const char* SystemMessage(MessageNumber number) {
  (void)g_filled_at_start;
  FillOnce();
  if (number < 0 || number >= SYSTEM_MESSAGE_COUNT) return "";
  const char* text = SystemMessageTable[number];
  return text != nullptr ? text : "";
}
