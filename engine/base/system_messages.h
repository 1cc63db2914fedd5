// The system message table: the numbered texts of the viewer.
//
// Entry k is a built-in text, the body of the system message part's record of
// kind k once that part is loaded, or null. The system message part comes with
// the world's installation, so its texts are outside input: a text used as a
// format goes through the checks of engine/message_format.h.
#pragma once

constexpr int SYSTEM_MESSAGE_COUNT = 3100;

extern const char* SystemMessageTable[SYSTEM_MESSAGE_COUNT];

// Message `number` as a text: never null (a missing entry or a number out of
// range gives the empty string).
const char* SystemMessage(int number);

// The built-in text of message `number`, or null when it has none. Unchanged by
// loading the system message part.
const char* BuiltInSystemMessage(int number);

// Puts every entry back to its built-in text (null where there is none).
void RestoreBuiltInSystemMessages();

// Numbers of the built-in texts other code names.
constexpr int MESSAGE_EMPTY = 0;
constexpr int MESSAGE_TEXT_FORM_TYPE = 79;       // "Type:"
constexpr int MESSAGE_TEXT_FORM_COUNT = 80;      // "NumFiles:"
constexpr int MESSAGE_TEXT_FORM_FILE = 81;       // "File:"
constexpr int MESSAGE_TEXT_FORM_END = 82;        // "End_File"
constexpr int MESSAGE_ERROR_PREFIX = 84;         // "ERROR: "
constexpr int MESSAGE_FILE_WORD = 85;            // " file "
constexpr int MESSAGE_MARK_ZWD_MEMBER = 104;     // ".ZWD\"
constexpr int MESSAGE_MARK_YCA_MEMBER = 105;     // ".YCA\"
constexpr int MESSAGE_MARK_YVS_MEMBER = 106;     // ".YVS\"
constexpr int MESSAGE_MARK_YAS_MEMBER = 107;     // ".YAS\"
constexpr int MESSAGE_BACKSLASH = 108;           // "\"
constexpr int MESSAGE_DOT = 109;                 // "."
constexpr int MESSAGE_YVS = 110;                 // ".YVS"
constexpr int MESSAGE_YAS = 111;                 // ".YAS"
constexpr int MESSAGE_TEMP_CONTAINER = 112;      // "___ZWD__.ZWD"
constexpr int MESSAGE_NOTNAMED = 114;            // "NOTNAMED"
constexpr int MESSAGE_COLON = 115;               // ":"
constexpr int MESSAGE_ZWD_EXTENSION = 116;       // ".ZWD"
constexpr int MESSAGE_CFG_EXTENSION = 117;       // ".CFG"
constexpr int MESSAGE_NO_PREFERENCES_MEMORY = 119;
constexpr int MESSAGE_NO_CONFIGURATION_MEMORY = 120;
constexpr int MESSAGE_NO_SYSTEM_MESSAGES = 121;
constexpr int MESSAGE_NO_SYSTEM_MESSAGE_MEMORY = 122;
constexpr int MESSAGE_TERMINATED_NORMALLY = 123;  // "Program terminated normally"
constexpr int MESSAGE_BINARY_BLOCK_NAME = 137;   // "NOTNAMEDn.BIN"
constexpr int MESSAGE_BINARY_BLOCK_FIRST = 138;  // "1"
constexpr int MESSAGE_FILE_READER_NAME = 148;    // the file-reader library's file name
constexpr int MESSAGE_HEADER_DESCRIPTION = 220;  // format: kind, file, counter, major, minor
constexpr int MESSAGE_FOLDER_PATTERN = 309;
constexpr int MESSAGE_FIRST_DRIVE = 310;
constexpr int MESSAGE_WORLD_PATTERN_A = 311;
constexpr int MESSAGE_WORLD_PATTERN_B = 312;
constexpr int MESSAGE_CONTAINER_ENTRY_A = 313;
constexpr int MESSAGE_CONTAINER_ENTRY_B = 314;
constexpr int MESSAGE_LIST_TYPE = 315;
constexpr int MESSAGE_LIST_COUNT = 316;
constexpr int MESSAGE_LIST_FILE = 317;
constexpr int MESSAGE_ANY_RUN = 318;
constexpr int MESSAGE_ANY_CHARACTER = 319;
// The digit characters of number texts (first character of each message).
constexpr int MESSAGE_DIGIT_ZERO = 320;           // "0"
constexpr int MESSAGE_DIGIT_MINUS = 321;          // "-"
constexpr int MESSAGE_DIGIT_HIGHEST = 322;        // "9"
constexpr int MESSAGE_DIGIT_LETTER_OFFSET = 323;  // character 7
constexpr int MESSAGE_DIGIT_HIGHEST_HEX = 324;    // "F"
constexpr int MESSAGE_FILE_ERROR_FORMAT = 2545;   // format: file name, error text
constexpr int MESSAGE_OVERWRITE_QUESTION = 2546;  // format: file name
constexpr int MESSAGE_NEWER_VERSION_QUESTION = 2552;
constexpr int MESSAGE_PART_ERROR_LIST = 2555;     // backslash-separated, field n = reason n
