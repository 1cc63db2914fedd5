// The text editor that libraries run on a text of their own: one of two
// dialogue layouts around a text box, with find, find next, replace with
// confirmation, a block step and a switch between the layouts. The editor
// record is the variable block of every dialogue opened during the run, so
// the dialogues address its fields by the byte offsets below.
#pragma once

#include <cstdint>

constexpr int TEXT_EDITOR_SIZE = 70;
constexpr int EDITOR_OWNER = 0;
constexpr int EDITOR_TEXT = 4;           // u32 address of the caller's text
constexpr int EDITOR_LAYOUT = 8;         // u8: 1 or 2
constexpr int EDITOR_POSITION = 12;      // i32: caret, where the next search starts
constexpr int EDITOR_SELECTION_START = 16;
constexpr int EDITOR_SELECTION_END = 20;
constexpr int EDITOR_FIRST_COLUMN = 24;
constexpr int EDITOR_FIRST_LINE = 28;
constexpr int EDITOR_CAPACITY = 32;
constexpr int EDITOR_TEXT_1 = 40;
constexpr int EDITOR_TEXT_2 = 44;
constexpr int EDITOR_WORDS = 48;
constexpr int EDITOR_TEXTS_GIVEN = 54;
constexpr int EDITOR_TEXT_3 = 56;
constexpr int EDITOR_FIND_TEXT = 60;
constexpr int EDITOR_REPLACE_TEXT = 64;
constexpr int EDITOR_OPTIONS = 68;

constexpr std::uint16_t EDIT_OPTION_CASE = 0x1;
constexpr std::uint16_t EDIT_OPTION_SELECTION = 0x2;
constexpr std::uint16_t EDIT_OPTION_NO_ASK = 0x4;
constexpr std::uint16_t EDIT_OPTION_WORDS = 0x8;
constexpr std::uint16_t EDIT_OPTION_WILDCARDS = 0x10;

constexpr std::uint32_t EDIT_ACTION_FIND = 0x10000001;
constexpr std::uint32_t EDIT_ACTION_REPLACE = 0x10000002;
constexpr std::uint32_t EDIT_ACTION_BLOCK = 0x10000003;
constexpr std::uint32_t EDIT_ACTION_BLOCK_SELECTION = 0x10000004;
constexpr std::uint32_t EDIT_ACTION_BLOCK_ALL = 0x10000005;
constexpr std::uint32_t EDIT_ACTION_FIND_NEXT = 0x10000006;
constexpr std::uint32_t EDIT_ACTION_LAYOUT = 0x1000000A;

// The shared find and replace texts: kept from one run to the next.
constexpr int FIND_TEXT_SIZE = 40;
constexpr int REPLACE_TEXT_SIZE = 36;
extern char EditorFindText[FIND_TEXT_SIZE];
extern char EditorReplaceText[REPLACE_TEXT_SIZE];

// Service slots 498 to 502.
std::uint8_t* CreateTextEditor(std::uint32_t owner, char* text, std::uint32_t capacity, std::uint16_t options);
std::uint32_t RunTextEditor(std::uint8_t* editor);
void SetEditorSelection(std::uint8_t* editor, std::int32_t position, std::int32_t start, std::int32_t end);
void SetEditorTexts(std::uint8_t* editor, const char* text1, const char* text2, const char* text3);
void FreeTextEditor(std::uint8_t* editor);

void FindNext(std::uint8_t* editor, const char* findText);
void RunReplaceDialogue(std::uint8_t* editor, const char* findText, const char* replaceText);
// The offset of the next hit from `from` (counted from `from`), its length in
// *length; -1 when there is none.
std::int32_t SearchText(const std::uint8_t* editor, std::int32_t from, const char* pattern, std::int32_t* length);
// The length of a match at the start of text, 0 for none.
std::int32_t MatchAt(const char* text, const char* pattern);
// 1 match, 0 mismatch, -1 the text ended first; *length counts the
// characters matched.
int MatchPattern(const char* text, const char* pattern, std::int32_t* length);
int MatchStar(const char* text, const char* pattern, std::int32_t* length);
// How the matcher compares (set from an editor's options by SearchText).
void SetMatchOptions(bool exactCase, bool wildcards);
// The block step: nothing in this system; 0 would report that the block
// could not be handled.
std::uint16_t HandleTextBlock(const char* start, std::int32_t length);
