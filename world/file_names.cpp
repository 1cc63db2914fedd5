/*
 * Splits paths and matches names by rules whose marks, extensions and wildcards come from the
 * system messages. SplitPath first looks for a member marker and shortens the path to the file
 * that holds the member, then cuts at the last separator; only a bare name takes its folder from
 * elsewhere. FindMark and EndsWith report an empty message as not found, so an empty message
 * switches its rule off.
 */
#include "world/file_names.h"

#include <cstring>

#include "engine/base/system_messages.h"
#include "platform/path_map.h"
#include "platform/text_case.h"

const char* ConfigurationBankFolder = nullptr;

namespace {

// The first `n` characters of `from`, upper-cased when `upper`, into a
// PATH_BUFFER_SIZE buffer (a longer text is cut to one character beyond what
// the file functions take, so it is refused rather than used cut).
void CopyPart(char* out, const char* from, std::size_t n, bool upper) {
  if (out == nullptr) return;
  if (n > PATH_BUFFER_SIZE - 1) n = PATH_BUFFER_SIZE - 1;
  for (std::size_t i = 0; i < n; ++i) out[i] = upper ? AsciiUpper(from[i]) : from[i];
  out[n] = 0;
}

// File names are 8.3 names, handled in upper case; a folder is spelt as the
// user's file system spells it.
void CopyName(char* out, const char* from, std::size_t n) { CopyPart(out, from, n, true); }
void CopyFolder(char* out, const char* from, std::size_t n) { CopyPart(out, from, n, false); }

// Index just past `mark` in `path` (ignoring case), or -1.
long FindMark(const char* path, const char* mark) {
  std::size_t m = std::strlen(mark);
  if (m == 0) return -1;
  for (const char* p = path; *p != 0; ++p) {
    std::size_t i = 0;
    while (i < m && p[i] != 0 && AsciiUpper(p[i]) == AsciiUpper(mark[i])) ++i;
    if (i == m) return (p - path) + static_cast<long>(m);
  }
  return -1;
}

// Takes the length instead of relying on the NUL, since SplitPath may have shortened the path.
bool EndsWith(const char* text, std::size_t length, const char* ending) {
  std::size_t e = std::strlen(ending);
  if (e == 0 || length < e) return false;
  for (std::size_t i = 0; i < e; ++i) {
    if (AsciiUpper(text[length - e + i]) != AsciiUpper(ending[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) {
  // An empty message yields NUL, which equals none of the characters SplitPath passes, so the
  // fixed separators still work.
  return c == SystemMessage(MESSAGE_BACKSLASH)[0] || c == SystemMessage(MESSAGE_COLON)[0] ||
         c == '\\' || c == ':' || c == '/';
}

}  // namespace

char MessageCharacter(MessageNumber number, char fallback) {
  char c = SystemMessage(number)[0];
  return c != 0 ? c : fallback;
}

void SplitPath(const char* path, char* folder, char* name) {
  if (path == nullptr) path = "";
  std::size_t length = std::strlen(path);
  long cut = FindMark(path, SystemMessage(MESSAGE_MARK_YCA_MEMBER));
  if (cut < 0) cut = FindMark(path, SystemMessage(MESSAGE_MARK_YAS_MEMBER));
  // For "A.YCA\B" FindMark returns 6, the place after the backslash; 5 characters remain, "A.YCA".
  if (cut >= 0) length = static_cast<std::size_t>(cut) - 1;  // drop the backslash and the member
  std::size_t nameStart = 0;
  bool hasSeparator = false;
  for (std::size_t i = 0; i < length; ++i) {
    if (IsSeparator(path[i])) {
      nameStart = i + 1;
      hasSeparator = true;
    }
  }
  CopyName(name, path + nameStart, length - nameStart);
  if (folder == nullptr) return;
  if (hasSeparator) {
    CopyFolder(folder, path, nameStart);
    return;
  }
  if (length > 4 && (EndsWith(path, length, SystemMessage(MESSAGE_CFG_EXTENSION)) ||
                     EndsWith(path, length, SystemMessage(MESSAGE_ZWD_EXTENSION)))) {
    char current[PATH_BUFFER_SIZE];
    // Without a current folder the result is an empty folder, not the configuration's.
    if (GetCurrentFolderPath(current, sizeof current)) {
      CopyFolder(folder, current, std::strlen(current));
      return;
    }
    folder[0] = 0;
    return;
  }
  const char* configuration = ConfigurationBankFolder != nullptr ? ConfigurationBankFolder : "";
  CopyFolder(folder, configuration, std::strlen(configuration));
}

bool IsWorldMemberPath(const char* path) {
  if (path == nullptr) return false;
  return FindMark(path, SystemMessage(MESSAGE_MARK_ZWD_MEMBER)) >= 0 ||
         FindMark(path, SystemMessage(MESSAGE_MARK_YVS_MEMBER)) >= 0;
}

// One pass with no backing up: an any-run takes everything to the next dot or the end, so "A*B"
// does not match "AXB".
std::int16_t MatchWildcard(const char* name, const char* pattern) {
  if (name == nullptr || pattern == nullptr) return -1;
  const char anyRun = MessageCharacter(MESSAGE_ANY_RUN, '*');
  const char anyOne = MessageCharacter(MESSAGE_ANY_CHARACTER, '?');
  const char dot = MessageCharacter(MESSAGE_DOT, '.');
  const char* n = name;
  const char* p = pattern;
  for (;;) {
    // What is left of the name is the answer: "AB" against "A" returns 66, the code of "B";
    // nothing left returns 0.
    if (*p == 0) return static_cast<std::int16_t>(static_cast<unsigned char>(*n));
    if (*p == anyOne) {
      if (*n != dot && *n != 0) ++n;
      ++p;
    } else if (*p == anyRun) {
      while (*n != dot && *n != 0) ++n;
      ++p;
    } else if (*p == dot) {
      // "README" matches "*.*" through this: the first star takes the whole name, the dot accepts
      // its end and the last star takes nothing.
      if (*n == dot) {
        ++n;
      } else if (*n != 0) {
        return -1;
      }
      ++p;
    } else {
      if (AsciiUpper(*n) != AsciiUpper(*p) || *n == 0) return -1;
      ++n;
      ++p;
    }
  }
}
