// The text form of a world: one text file (extension "YVS", or "YAS") that
// lists its members and holds each as a "Type:" ... "End_File" section; and
// the token reader that every reader of such texts shares.
//
// The keywords are system messages 79 to 82 ("Type:", "NumFiles:", "File:",
// "End_File"), compared without regard to letter case.
#pragma once

#include <cstdint>

// ---- Token reader ---------------------------------------------------------

// Makes the file at `path` the current token stream (a previous one is
// closed). The timer driver stays paused while a stream is open. False when
// the file cannot be opened.
bool OpenTokenStream(const char* path);
void CloseTokenStream();

// The next token of the current stream: blanks, tabs and line ends are
// skipped, a ";" before a token starts a comment to the end of its line, and a
// token runs to the next character at or below the blank, which is consumed
// with it. Tokens are cut to 79 characters. The empty text at the end of the
// stream (or with no stream). The text stays valid until the next read.
const char* ReadToken();

// The next token as a number: "$" and hexadecimal digits, else decimal. -1
// when the number is followed by anything other than the end of the token or
// a ";" (so "12;" is 12 and "12x" is -1).
std::int32_t ReadNumberToken();

// 1 when the texts are equal ignoring letter case, else 0.
std::uint16_t CompareNoCase(const char* a, const char* b);

// Byte positions in the stream of the last token read: its first character,
// and the position after the character that ended it.
std::int64_t TokenStart();
std::int64_t TokenEnd();

// ---- Text-form worlds -----------------------------------------------------

// MeasureTextFormMember's answer for a member that is not there (or a file
// that is no text-form world, or cannot be opened).
constexpr std::int32_t TEXT_FORM_MEMBER_ABSENT = -2;

// The size in bytes of member `memberName`'s section (from the first
// character of its "Type:" to the character after "End_File"), -1 when the
// file ends before that section is complete, or TEXT_FORM_MEMBER_ABSENT.
std::int32_t MeasureTextFormMember(const char* textFormPath, const char* memberName);

// True when the text-form world's file list names `memberName` (ignoring case).
bool TextFormListsMember(const char* textFormPath, const char* memberName);
