// The text editor with find and replace.
#include "dialogue/text_editor.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

// Runs a modal text editor over the caller's buffer, described by a flat little-endian record that
// its dialogues use as their variable block. RunTextEditor shows the chosen layout again and
// again, and the result of each run picks the next step: find, replace, block, change of layout or
// leaving. The editor's own dialogues go through RunWithEditor, which lends them the memory the
// record names. Find and replace share SearchText and its pattern matcher, then send the text box
// a sync message. Positions and selections are byte offsets into the text, and -1 stands for no
// selection.
char EditorFindText[FIND_TEXT_SIZE];
char EditorReplaceText[REPLACE_TEXT_SIZE];

namespace {

constexpr char LAYOUT_1[] = "EDIT_T_TEXT1";
constexpr char LAYOUT_2[] = "EDIT_T_TEXT2";
constexpr char FIND_DIALOGUE[] = "EDIT_T_FIND";
constexpr char REPLACE_DIALOGUE[] = "EDIT_T_REPLACE";
constexpr char CONFIRM_DIALOGUE[] = "EDIT_T_CREP";
constexpr char BLOCK_DIALOGUE[] = "EDIT_T_CPRBLCK";
constexpr std::uint16_t TEXT_BOX_ITEM = 4;
constexpr std::uint32_t RESULT_CLOSE = 0x54000001;
constexpr std::int16_t CAPTION_QUESTION = 2;
constexpr std::int16_t STYLE_OK = 1;
constexpr std::int16_t STYLE_OK_CANCEL = 3;
constexpr char CONTINUE_AT_START[] = "Continue searching at\r start of text?";
const char EMPTY_TEXT[] = "";

// Both switches are shared by the matching functions and set again by each SearchText that gets as
// far as searching. A direct call of MatchAt or MatchPattern uses whatever was set last.
bool g_exact_case = false;
bool g_wildcards = false;

std::int32_t I32(const std::uint8_t* e, int at) { return static_cast<std::int32_t>(ReadU32LE(e + at)); }
void SetI32(std::uint8_t* e, int at, std::int32_t v) { WriteU32LE(e + at, static_cast<std::uint32_t>(v)); }
// The record holds 32-bit addresses, so its text has to lie where such an address can reach it.
char* Text(const std::uint8_t* e) { return static_cast<char*>(PointerFrom32(ReadU32LE(e + EDITOR_TEXT))); }
std::int32_t Length(const std::uint8_t* e) {
  const char* text = Text(e);
  return text != nullptr ? static_cast<std::int32_t>(std::strlen(text)) : 0;
}
std::uint16_t Options(const std::uint8_t* e) { return ReadU16LE(e + EDITOR_OPTIONS); }
// Gives 0, the null address, for memory that a 32-bit field cannot name.
std::uint32_t Address(const void* p) {
  std::uint32_t a = 0;
  return TryAddress32(p, &a) ? a : 0;
}

bool IsAsciiWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// Folds ASCII letters only: 'a' is 0x61 and loses bit 0x20 to become 0x41, 'A'. Other characters,
// accented ones included, stay as they are and match only themselves.
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c & ~0x20) : c; }

// The dialogue that holds the focus and its text box.
std::int16_t Focused() { return static_cast<std::int16_t>(FocusDialogue); }
void SyncTextBox(std::int16_t d) {
  ItemMessage m;
  // Nothing is sent when the message cannot be prepared for that dialogue and item.
  if (PrepareItemMessage(&m, d, TEXT_BOX_ITEM, ITEM_MSG_TEXT_SYNC, ITEM_MSG_LENGTH_HEAD) != 0) SendItemMessage(&m);
}
void Refocus(std::int16_t d) { SetFocusItem(d, TEXT_BOX_ITEM); }

// The fields of the record that name memory: the dialogues show and edit
// what they name, never the names themselves.
constexpr int POINTER_FIELDS[] = {EDITOR_TEXT, EDITOR_CAPACITY, EDITOR_TEXT_1, EDITOR_TEXT_2,
                                  EDITOR_TEXT_3, EDITOR_FIND_TEXT, EDITOR_REPLACE_TEXT};
struct PointerFields {
  std::uint32_t value[std::size(POINTER_FIELDS)];
};
PointerFields KeepPointerFields(const std::uint8_t* e) {
  PointerFields kept{};
  for (std::size_t i = 0; i < std::size(POINTER_FIELDS); ++i) kept.value[i] = ReadU32LE(e + POINTER_FIELDS[i]);
  return kept;
}
void PutBackPointerFields(std::uint8_t* e, const PointerFields& kept) {
  for (std::size_t i = 0; i < std::size(POINTER_FIELDS); ++i) WriteU32LE(e + POINTER_FIELDS[i], kept.value[i]);
}

// Runs a dialogue of the editor with the editor as its variable block. The
// memory the record names is lent beside it: the caller's text, to its
// capacity, and the find and replace buffers to be edited; the three texts
// to be read only. Whatever a dialogue wrote into the record's own pointers
// is put back after it, so the editor acts only on what it was given.
std::uint32_t RunWithEditor(std::uint8_t* editor, const char* name) {
  // Taken before the dialogue can write to the record, and put back once the scope below has
  // ended, whatever the result was.
  const PointerFields kept = KeepPointerFields(editor);
  DialogueLoans loans;
  loans.Lend(Text(editor), ReadU32LE(editor + EDITOR_CAPACITY), true);
  for (int at : {EDITOR_TEXT_1, EDITOR_TEXT_2, EDITOR_TEXT_3}) {
    loans.LendText(static_cast<const char*>(PointerFrom32(ReadU32LE(editor + at))));
  }
  const auto lendBuffer = [&](int at, const char* buffer, std::size_t size) {
    const auto* named = static_cast<const char*>(PointerFrom32(ReadU32LE(editor + at)));
    // Only the two global buffers have a size known here, so only they are lent for writing. Any
    // other string in these fields is lent as text to be read.
    if (named == buffer) {
      loans.Lend(buffer, size, true);
    } else {
      loans.LendText(named);
    }
  };
  lendBuffer(EDITOR_FIND_TEXT, EditorFindText, sizeof EditorFindText);
  lendBuffer(EDITOR_REPLACE_TEXT, EditorReplaceText, sizeof EditorReplaceText);
  std::uint32_t r = 0;
  {
    const DialogueBlockScope scope(editor, TEXT_EDITOR_SIZE, &loans);
    r = RunDialogue(name);
  }
  PutBackPointerFields(editor, kept);
  return r;
}

bool Selected(const std::uint8_t* e) {
  const std::int32_t start = I32(e, EDITOR_SELECTION_START), end = I32(e, EDITOR_SELECTION_END);
  // The start may lie behind the end, as in a selection made backwards; only a negative or an
  // empty one counts as none.
  return start >= 0 && end >= 0 && start != end;
}

// Picks the part of the text to hand to HandleTextBlock. With a selection, a dialogue asks whether
// to take the selection or the whole text; without one, an alert offers the whole text. Any other
// answer leaves without doing anything.
void BlockStep(std::uint8_t* editor) {
  const char* start = nullptr;
  std::int32_t length = 0;
  if (Selected(editor)) {
    OpenNextAsChild();
    const std::uint32_t r = RunWithEditor(editor, BLOCK_DIALOGUE);
    if (r == EDIT_ACTION_BLOCK_SELECTION) {
      const std::int32_t s = I32(editor, EDITOR_SELECTION_START), t = I32(editor, EDITOR_SELECTION_END);
      // Puts the ends in order: a selection from 9 back to 4 gives lo 4, hi 9 and a length of 5.
      const std::int32_t lo = s < t ? s : t, hi = s < t ? t : s;
      // The dialogue ran with the record as its variable block, so the offsets are read after it
      // and checked against the text as it is now.
      if (hi > Length(editor)) return;
      start = Text(editor) + lo;
      length = hi - lo;
    } else if (r == EDIT_ACTION_BLOCK_ALL) {
      start = Text(editor);
      length = Length(editor);
    } else {
      return;
    }
  } else {
    OpenNextAsChild();
    if (ShowAlert(SystemMessage(MESSAGE_USE_WHOLE_TEXT), CAPTION_QUESTION, STYLE_OK_CANCEL) ==
        static_cast<std::int32_t>(DIALOGUE_RESULT_CANCEL)) {
      return;
    }
    start = Text(editor);
    length = Length(editor);
  }
  if (HandleTextBlock(start, length) == 0) {
    OpenNextAsChild();
    ShowAlert(SystemMessage(MESSAGE_BLOCK_FAILED), CAPTION_QUESTION, STYLE_OK);
  }
}

// One hit of a replace pass: false when the whole replace ends.
bool ReplaceHit(std::uint8_t* editor, std::int16_t d, std::int32_t hit, std::int32_t length, const char* replacement,
                std::int32_t* limit, std::int32_t* keptEnd, int* hits) {
  // Hits are counted when found, before the question, and the count later picks the closing
  // message.
  ++*hits;
  SetI32(editor, EDITOR_SELECTION_START, hit);
  SetI32(editor, EDITOR_SELECTION_END, hit + length);
  // One past the start of the hit, so a hit that is declined or does not fit is not found again
  // and the pass moves on.
  SetI32(editor, EDITOR_POSITION, hit + 1);
  if ((Options(editor) & EDIT_OPTION_NO_ASK) == 0) {
    SyncTextBox(d);
    const std::uint32_t answer = RunWithEditor(editor, CONFIRM_DIALOGUE);
    // Cancel ends the whole replace, while any answer other than OK only skips this hit.
    if (answer == static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL)) return false;
    if (answer != static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) return true;
  }
  const std::int32_t n = static_cast<std::int32_t>(std::strlen(replacement));
  const std::int32_t total = Length(editor);
  // The new length must stay below the capacity to leave room for the terminator. With capacity 10
  // and 8 characters, putting 4 in place of 2 would give 10, so the hit is skipped. The 64-bit sum
  // cannot overflow.
  if (static_cast<std::int64_t>(total) + n - length >= static_cast<std::int64_t>(ReadU32LE(editor + EDITOR_CAPACITY))) {
    return true;
  }
  char* text = Text(editor);
  // The text behind the hit moves by this much, so the limit of the pass and the end of the kept
  // selection must move too. Replacing 3 characters by 5 turns a limit of 20 into 22.
  const std::int32_t delta = n - length;
  *limit += delta;
  *keptEnd += delta;
  // Moves the tail with its terminator, hence the + 1. In "abcXdef" with hit 3, length 1 and n 2,
  // the 4 bytes of "def" and its zero go from 4 to 5. The ranges can overlap, so memmove is
  // needed.
  if (delta != 0) std::memmove(text + hit + n, text + hit + length, static_cast<std::size_t>(total - hit - length + 1));
  std::memcpy(text + hit, replacement, static_cast<std::size_t>(n));
  // Behind the inserted text, so a replacement that contains the search text is not replaced again
  // without end.
  SetI32(editor, EDITOR_POSITION, hit + n);
  SetI32(editor, EDITOR_SELECTION_START, -1);
  SetI32(editor, EDITOR_SELECTION_END, -1);
  SyncTextBox(d);
  return true;
}

// One pass from the position up to `limit`: false when the replace ended.
bool ReplacePass(std::uint8_t* editor, std::int16_t d, const char* find, const char* replacement, std::int32_t* limit,
                 std::int32_t* keptEnd, int* hits) {
  std::int32_t length = 0;
  for (std::int32_t p = SearchText(editor, I32(editor, EDITOR_POSITION), find, &length); p >= 0;
       p = SearchText(editor, I32(editor, EDITOR_POSITION), find, &length)) {
    // SearchText counts from the position it was given, so the position is added back. It is read
    // from the record again each round because ReplaceHit moves it.
    const std::int32_t hit = I32(editor, EDITOR_POSITION) + p;
    if (hit >= *limit) break;
    if (!ReplaceHit(editor, d, hit, length, replacement, limit, keptEnd, hits)) return false;
  }
  return true;
}

}  // namespace

void SetMatchOptions(bool exactCase, bool wildcards) {
  g_exact_case = exactCase;
  g_wildcards = wildcards;
}

// Tries the pattern behind the star at each place of the text in turn, so the star takes as few
// characters as possible. For "a*c" on "abbc" it enters with length 1, fails at the two b's, then
// matches c with length 3 set for the skipped part and ends with 4.
int MatchStar(const char* text, const char* pattern, std::int32_t* length) {
  const std::int32_t before = *length;
  for (std::int32_t k = 0; text[k] != 0; ++k) {
    *length = before + k;
    const int r = MatchPattern(text + k, pattern, length);
    if (r == 1) return 1;
    // The text ran out before the pattern did; starting further on would leave still less text, so
    // the search stops.
    if (r == -1) return -1;
  }
  return -1;
}

// Gives 1 for a match, 0 for a mismatch and -1 when the text ends first. MatchStar relies on the
// difference: after 0 it tries the next place, after -1 it gives up. The length grows by one for
// each character taken, and the caller must set it beforehand.
int MatchPattern(const char* text, const char* pattern, std::int32_t* length) {
  while (*pattern != 0) {
    if (*text == 0) return -1;
    char p = *pattern;
    if (g_wildcards) {
      if (p == '*') {
        // A star at the end adds nothing to the length: "ab*" on "abcd" matches with length 2.
        if (pattern[1] == 0) return 1;
        return MatchStar(text, pattern + 1, length);
      }
      if (p == '?') {
        ++text;
        ++pattern;
        ++*length;
        continue;
      }
      if (p == '[') {
        ++pattern;
        bool negate = false;
        if (*pattern == '^') {
          negate = true;
          ++pattern;
        }
        // The characters of a set are compared as signed values, so those from 0x80 up sort below
        // the ASCII ones in a range.
        const auto c = static_cast<signed char>(*text);
        bool inside = false;
        bool havePrevious = false;
        signed char previous = 0;
        while (*pattern != 0 && *pattern != ']') {
          if (*pattern == '-') {
            ++pattern;
            // An @ takes the next character as it stands, here for the upper end of a range, so a
            // ] can be one.
            if (*pattern == '@' && pattern[1] != 0) ++pattern;
            const auto high = static_cast<signed char>(*pattern);
            if (*pattern != 0) ++pattern;
            if (havePrevious && c >= previous && c <= high) inside = true;
            // The lower end is used up, so a second dash cannot build another range on it. In
            // "[a-f]" the a is the previous character, f the upper end, and a d in the text is
            // inside.
            havePrevious = false;
            continue;
          }
          if (*pattern == '@') {
            ++pattern;
            if (*pattern == 0) break;
          }
          previous = static_cast<signed char>(*pattern);
          havePrevious = true;
          if (c == previous) inside = true;
          ++pattern;
        }
        if (*pattern == ']') ++pattern;
        // Fails for a character outside a plain set or inside a negated one: '5' against "[^0-9]"
        // has both values true.
        if (inside == negate) return 0;
        ++text;
        ++*length;
        continue;
      }
      if (p == '@') {
        // The character behind the @ goes on to the plain comparison below, so "@*" matches a star
        // in the text.
        ++pattern;
        p = *pattern;
        if (p == 0) return 1;
      }
    }
    char t = *text;
    if (!g_exact_case) {
      t = FoldCase(t);
      p = FoldCase(p);
    }
    if (t != p) return 0;
    ++text;
    ++pattern;
    ++*length;
  }
  return 1;
}

std::int32_t MatchAt(const char* text, const char* pattern) {
  std::int32_t length = 0;
  // A failed match and one of length 0 both give 0, so an empty pattern is never found.
  return MatchPattern(text, pattern, &length) == 1 ? length : 0;
}

// Returns the distance from `from`, not from the start of the text, or -1. In "one two one" a
// search for "one" from 4 returns 4, which is offset 8. A start at the very end is allowed and
// finds nothing.
std::int32_t SearchText(const std::uint8_t* editor, std::int32_t from, const char* pattern, std::int32_t* length) {
  *length = 0;
  const char* text = Text(editor);
  if (text == nullptr || pattern == nullptr) return -1;
  const std::int32_t total = static_cast<std::int32_t>(std::strlen(text));
  if (from < 0 || from > total) return -1;
  const std::uint16_t options = Options(editor);
  SetMatchOptions((options & EDIT_OPTION_CASE) != 0, (options & EDIT_OPTION_WILDCARDS) != 0);
  const std::int32_t n = total - from;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t m = MatchAt(text + from + i, pattern);
    if (m == 0) continue;
    if ((options & EDIT_OPTION_WORDS) != 0) {
      const std::int32_t at = from + i;
      // A whole word needs no ASCII letter or digit on either side: "cat" in "concat" is turned
      // down for the n before it. The look behind the match stays in the text, since at worst it
      // meets the terminator.
      if (at > 0 && IsAsciiWordChar(text[at - 1])) continue;
      if (IsAsciiWordChar(text[at + m])) continue;
    }
    *length = m;
    return i;
  }
  return -1;
}

std::uint16_t HandleTextBlock(const char* start, std::int32_t length) { return 1; }

// The record keeps the address of the caller's text, not a copy, so the text must outlive it. The
// result is null when the text is out of 32-bit reach, memory runs out or the world has neither
// layout. The caller gives the record back with FreeTextEditor.
std::uint8_t* CreateTextEditor(std::uint32_t owner, char* text, std::uint32_t capacity, std::uint16_t options) {
  std::uint32_t textAddress = 0;
  if (text != nullptr && !TryAddress32(text, &textAddress)) return nullptr;
  auto* e = static_cast<std::uint8_t*>(AllocateMemory(TEXT_EDITOR_SIZE));
  if (e == nullptr) return nullptr;
  std::memset(e, 0, TEXT_EDITOR_SIZE);
  WriteU32LE(e + EDITOR_OWNER, owner);
  WriteU32LE(e + EDITOR_TEXT, textAddress);
  WriteU32LE(e + EDITOR_CAPACITY, capacity);
  WriteU16LE(e + EDITOR_OPTIONS, options);
  SetI32(e, EDITOR_SELECTION_START, -1);
  SetI32(e, EDITOR_SELECTION_END, -1);
  const std::uint32_t empty = Address(EMPTY_TEXT);
  // These fields name EMPTY_TEXT until SetEditorTexts and RunTextEditor put their own addresses
  // in.
  for (int at : {EDITOR_TEXT_1, EDITOR_TEXT_2, EDITOR_TEXT_3, EDITOR_FIND_TEXT, EDITOR_REPLACE_TEXT}) {
    WriteU32LE(e + at, empty);
  }
  WriteU16LE(e + EDITOR_TEXTS_GIVEN, 1);
  // Layout 2 is preferred when the world has both; RunTextEditor can switch between them later.
  if (FindDialogueByName(LAYOUT_2) != nullptr) {
    e[EDITOR_LAYOUT] = 2;
  } else if (FindDialogueByName(LAYOUT_1) != nullptr) {
    e[EDITOR_LAYOUT] = 1;
  } else {
    FreeMemory(e);
    return nullptr;
  }
  return e;
}

void SetEditorSelection(std::uint8_t* e, std::int32_t position, std::int32_t start, std::int32_t end) {
  if (e == nullptr) return;
  SetI32(e, EDITOR_POSITION, position);
  SetI32(e, EDITOR_SELECTION_START, start);
  SetI32(e, EDITOR_SELECTION_END, end);
}

void SetEditorTexts(std::uint8_t* e, const char* text1, const char* text2, const char* text3) {
  if (e == nullptr) return;
  // Only addresses are stored, so the three texts must stay in place as long as the editor is run
  // with them.
  WriteU32LE(e + EDITOR_TEXT_1, Address(text1));
  WriteU32LE(e + EDITOR_TEXT_2, Address(text2));
  WriteU32LE(e + EDITOR_TEXT_3, Address(text3));
  WriteU16LE(e + EDITOR_TEXTS_GIVEN, 1);
}

void FreeTextEditor(std::uint8_t* e) { FreeMemory(e); }

void FindNext(std::uint8_t* e, const char* find) {
  if (find == nullptr || find[0] == 0) return;
  std::int32_t length = 0;
  const std::int32_t position = I32(e, EDITOR_POSITION);
  const std::int32_t p = SearchText(e, position, find, &length);
  if (p < 0) {
    ShowAlert(SystemMessage(MESSAGE_NOT_FOUND), CAPTION_QUESTION, STYLE_OK);
    return;
  }
  const std::int32_t start = position + p;
  SetI32(e, EDITOR_SELECTION_START, start);
  SetI32(e, EDITOR_SELECTION_END, start + length);
  // Moving one past the start makes the next call find a later hit. In "one two one" the first
  // find selects 0 to 3 and sets position 1; the next starts there, gets 7 and selects 8 to 11.
  SetI32(e, EDITOR_POSITION, start + 1);
  const std::int16_t d = Focused();
  SyncTextBox(d);
  DrawDialogue(d, 1);
}

// Asks for the texts and options first, then replaces from the position to the end, or within the
// selection. A pass over the whole text that began further in may go on from the start. The
// options are read after the dialogue because it can change them.
void RunReplaceDialogue(std::uint8_t* e, const char* find, const char* replacement) {
  if (RunWithEditor(e, REPLACE_DIALOGUE) != static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) return;
  const std::int16_t d = Focused();
  const std::int32_t keptPosition = I32(e, EDITOR_POSITION);
  const std::int32_t keptStart = I32(e, EDITOR_SELECTION_START);
  std::int32_t keptEnd = I32(e, EDITOR_SELECTION_END);
  const bool inSelection = (Options(e) & EDIT_OPTION_SELECTION) != 0;
  std::int32_t limit = 0;
  if (inSelection) {
    if (keptStart < 0 || keptEnd < 0) return;
    SetI32(e, EDITOR_POSITION, keptStart);
    // An offset in the text before any replacing; ReplaceHit shifts it as the text grows or
    // shrinks.
    limit = keptEnd;
  } else {
    limit = Length(e);
  }
  if (find == nullptr || find[0] == 0) return;
  const std::int32_t startedAt = I32(e, EDITOR_POSITION);
  int hits = 0;
  if (!ReplacePass(e, d, find, replacement, &limit, &keptEnd, &hits)) return;
  // Only a replace that began behind the start has an earlier part left to search, and a selection
  // is never left.
  if (!inSelection && startedAt != 0) {
    SetI32(e, EDITOR_POSITION, 0);
    if (ShowAlert(CONTINUE_AT_START, CAPTION_QUESTION, STYLE_OK_CANCEL) == static_cast<std::int32_t>(DIALOGUE_RESULT_OK)) {
      limit = startedAt - 1;
      if (!ReplacePass(e, d, find, replacement, &limit, &keptEnd, &hits)) return;
    }
  }
  if ((Options(e) & EDIT_OPTION_NO_ASK) == 0) {
    ShowAlert(SystemMessage(hits > 0 ? MESSAGE_ALL_REPLACED : MESSAGE_NOT_FOUND), CAPTION_QUESTION, STYLE_OK);
  }
  if (inSelection) {
    // The selection comes back over the changed text: from 10 to 20, with two replacements that
    // each add one character, it ends as 10 to 22.
    SetI32(e, EDITOR_POSITION, keptPosition);
    SetI32(e, EDITOR_SELECTION_START, keptStart);
    SetI32(e, EDITOR_SELECTION_END, keptEnd);
    SyncTextBox(d);
  }
  DrawDialogue(d, 1);
}

std::uint32_t RunTextEditor(std::uint8_t* e) {
  if (e == nullptr) return static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL);
  // The dialogues edit the global buffers through these fields, so RunWithEditor lends them for
  // writing and the typed text can be used directly below.
  WriteU32LE(e + EDITOR_FIND_TEXT, Address(EditorFindText));
  WriteU32LE(e + EDITOR_REPLACE_TEXT, Address(EditorReplaceText));
  std::uint32_t r = 0;
  for (;;) {
    r = RunWithEditor(e, e[EDITOR_LAYOUT] == 2 ? LAYOUT_2 : LAYOUT_1);
    // Read after the run, since the dialogue holding the focus is the one the step below works on.
    const std::int16_t d = Focused();
    if (r == EDIT_ACTION_FIND) {
      if (RunWithEditor(e, FIND_DIALOGUE) == static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) FindNext(e, EditorFindText);
      // Asked for again, because the find dialogue and a possible alert ran since d was read.
      Refocus(Focused());
    } else if (r == EDIT_ACTION_FIND_NEXT) {
      FindNext(e, EditorFindText);
      Refocus(d);
    } else if (r == EDIT_ACTION_REPLACE) {
      RunReplaceDialogue(e, EditorFindText, EditorReplaceText);
      Refocus(Focused());
    } else if (r == EDIT_ACTION_BLOCK) {
      BlockStep(e);
    } else if (r == EDIT_ACTION_LAYOUT) {
      CloseDialogue(d, 0);
      // The next turn of the loop opens the layout set here. If the world lacks the other one, the
      // number stays and the same layout opens again.
      if (e[EDITOR_LAYOUT] == 1 && FindDialogueByName(LAYOUT_2) != nullptr) {
        e[EDITOR_LAYOUT] = 2;
      } else if (e[EDITOR_LAYOUT] == 2 && FindDialogueByName(LAYOUT_1) != nullptr) {
        e[EDITOR_LAYOUT] = 1;
      }
    } else if (r == RESULT_CLOSE) {
      CloseDialogue(d, 1);
      break;
    } else if (r == static_cast<std::uint32_t>(DIALOGUE_RESULT_OK) ||
               r == static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL)) {
      break;
    } else if (r == DIALOGUE_RESULT_NOTHING) {
      // With a pointer button still down the focus is left alone until a later turn.
      if (DialogueButtons == 0) Refocus(d);
    } else {
      Refocus(d);
    }
  }
  return r;
}
