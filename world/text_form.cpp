/*
 * Splits a file into tokens and uses them to find and measure the members of a text-form world.
 * One global stream holds the file, its read buffer and the last token, so only one text can be
 * read at a time and each read overwrites the token before it. A member look-up opens the stream,
 * reads the header and file list, and leaves the stream just past the matching entry. Measuring
 * then goes on from there through the sections, which it pairs with the list by order alone. Both
 * public look-ups close the stream on every way out, which also resumes the timer.
 */
#include "world/text_form.h"

#include <cctype>
#include <cstring>

#include "world/timer_pause.h"
#include "engine/base/number_text.h"
#include "engine/base/system_messages.h"
#include "platform/file_io.h"
#include "world/part_format.h"

namespace {

constexpr std::size_t TOKEN_CAPACITY = 80;
constexpr int END_OF_STREAM = -1;

struct TokenStream {
  FileHandle file = NO_FILE;
  unsigned char buffer[4096];
  std::int32_t length = 0;
  std::int32_t at = 0;
  std::int64_t position = 0;  // of the next character
  char token[TOKEN_CAPACITY] = {};
  std::int64_t token_start = 0;
  std::int64_t token_end = 0;
};

TokenStream g_stream;
const char* g_last_number_token = nullptr;

// Refills the buffer once it is used up. The position counts consumed characters across refills,
// so it stays a file offset however the reads fall.
int NextCharacter() {
  TokenStream& s = g_stream;
  if (s.at == s.length) {
    if (s.file == NO_FILE) return END_OF_STREAM;
    std::int32_t got = ReadFile(s.file, s.buffer, sizeof s.buffer);
    if (got <= 0) return END_OF_STREAM;  // a read error ends the text as its end would
    s.length = got;
    s.at = 0;
  }
  ++s.position;
  return s.buffer[s.at++];
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tokens that are not `keyword` are skipped; false at the end of the stream.
bool SkipTo(MessageNumber keyword) {
  for (;;) {
    const char* token = ReadToken();
    if (*token == 0) return false;
    if (CompareNoCase(token, SystemMessage(keyword))) return true;
  }
}

// The start of every look-up: the header, the count and the file list up to
// the entry named `member`. Its index, or -1 when it is not listed or the
// file is no text-form world. The stream is left open either way.
int FindListedMember(const char* path, const char* member) {
  // The name in `member` must not be a pointer ReadToken returned, since the reads here overwrite
  // that buffer.
  if (!OpenTokenStream(path)) return -1;
  if (!CompareNoCase(ReadToken(), SystemMessage(MESSAGE_TEXT_FORM_TYPE))) return -1;
  if (!CompareNoCase(ReadToken(), PartKindTag(PART_KIND_CONTAINER))) return -1;
  if (!SkipTo(MESSAGE_TEXT_FORM_COUNT)) return -1;
  std::int32_t count = ReadNumberToken();
  // A count that failed to parse is -1, so the loop is passed over and the member counts as not
  // listed.
  for (std::int32_t i = 0; i < count; ++i) {
    if (!CompareNoCase(ReadToken(), SystemMessage(MESSAGE_TEXT_FORM_FILE))) return -1;
    if (CompareNoCase(ReadToken(), member)) return int(i);
  }
  return -1;
}

}  // namespace

bool OpenTokenStream(const char* path) {
  CloseTokenStream();
  FileOperations.pauseTimer();
  FileHandle file = OpenFile(path, FILE_OPEN_READ);
  if (file == NO_FILE) {
    // No handle is stored for a failed open, so CloseTokenStream would not undo this pause.
    FileOperations.resumeTimer();
    return false;
  }
  g_stream.file = file;
  return true;
}

void CloseTokenStream() {
  // Resuming only when a file was open keeps pauses and resumes paired, even when this is called
  // twice.
  if (g_stream.file != NO_FILE) {
    CloseFile(g_stream.file);
    FileOperations.resumeTimer();
  }
  g_stream.file = NO_FILE;
  g_stream.length = g_stream.at = 0;
  g_stream.position = 0;
}

const char* ReadToken() {
  TokenStream& s = g_stream;
  int c;
  for (;;) {
    c = NextCharacter();
    if (c == END_OF_STREAM) {
      s.token[0] = 0;
      s.token_start = s.token_end = s.position;
      return s.token;
    }
    if (IsSpace(c)) continue;
    if (c == ';') {
      do c = NextCharacter();
      while (c != END_OF_STREAM && c != '\r' && c != '\n');
      continue;
    }
    break;
  }
  // The position is already one past the character just read.
  s.token_start = s.position - 1;
  std::size_t n = 0;
  while (c != END_OF_STREAM && c > ' ') {
    // Characters beyond the capacity are dropped but still consumed, so an overlong token stays
    // one token and its end position is true.
    if (n < TOKEN_CAPACITY - 1) s.token[n++] = char(c);
    c = NextCharacter();
  }
  s.token[n] = 0;
  s.token_end = s.position;
  return s.token;
}

std::int32_t ReadNumberToken() {
  const char* token = ReadToken();
  g_last_number_token = token;
  std::int32_t value = 0;
  const char* rest = token[0] == '$' ? ParseHex(&value, token + 1) : ParseDecimal(&value, token);
  char after = *rest;
  if (after != 0 && after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != ';') {
    return -1;
  }
  return value;
}

std::uint16_t CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // std::toupper is undefined for negative values, which a plain char above 127 can be.
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (std::toupper(x) != std::toupper(y)) return 0;
    if (x == 0) return 1;
  }
}

std::int64_t TokenStart() { return g_stream.token_start; }
std::int64_t TokenEnd() { return g_stream.token_end; }

std::int32_t MeasureTextFormMember(const char* textFormPath, const char* memberName) {
  int index = FindListedMember(textFormPath, memberName);
  if (index < 0) {
    CloseTokenStream();
    return TEXT_FORM_MEMBER_ABSENT;
  }
  std::int64_t start = 0, end = 0;
  // The member at index 2 is the third section, so three are passed and the last start and end
  // remain. For a section "Type: X End_File" at offset 0 followed by a line end, start is 0, end
  // is 17 and the size 17, line end included.
  for (int section = 0; section <= index; ++section) {
    if (!SkipTo(MESSAGE_TEXT_FORM_TYPE)) {
      CloseTokenStream();
      return -1;
    }
    start = TokenStart();
    if (!SkipTo(MESSAGE_TEXT_FORM_END)) {
      CloseTokenStream();
      return -1;
    }
    end = TokenEnd();
  }
  CloseTokenStream();
  std::int64_t size = end - start;
  return size > INT32_MAX ? -1 : std::int32_t(size);
}

bool TextFormListsMember(const char* textFormPath, const char* memberName) {
  bool found = FindListedMember(textFormPath, memberName) >= 0;
  CloseTokenStream();
  return found;
}
