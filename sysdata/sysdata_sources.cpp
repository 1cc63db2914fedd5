// Reading the readable sources: lines, words, numbers, escaped texts and the
// message table.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "engine/base/system_message_count.h"
#include "platform/file_replace.h"
#include "sysdata/sysdata_build.h"
#include "sysdata/sysdata_part.h"

namespace {

// A comment is '#' followed by a space or nothing: text art rows start with
// '#' pixels and are no comments.
bool IsCommentAt(const std::string& text, std::size_t at) {
  return text[at] == '#' && (at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\t');
}

}  // namespace

// Keeps the lines that hold something other than blanks and comments. Each kept line therefore
// yields at least one word from SplitWords, and the part builders rely on that when they look at
// the first word unchecked. Numbers count the skipped lines too, so an error points at the line as
// an editor shows it. Leading blanks stay in the text.
bool ReadSourceFile(const std::string& path, SourceFile* out, std::string* error) {
  std::string whole;
  if (ReadFileText(path.c_str(), &whole) != 1) {
    *error = "cannot read " + path;
    return false;
  }
  std::size_t slash = path.find_last_of('/');
  out->name = slash == std::string::npos ? path : path.substr(slash + 1);
  out->lines.clear();
  // The message table keeps trailing spaces: several texts end in one.
  bool keepTrailing = out->name == "messages.txt";
  std::string text;
  int number = 0;
  std::size_t at = 0;
  while (at < whole.size()) {
    std::size_t end = whole.find('\n', at);
    if (end == std::string::npos) end = whole.size();
    text = whole.substr(at, end - at);
    at = end + 1;
    ++number;
    // The carriage return goes before the blank test; otherwise an empty line of a CRLF file would
    // pass as content.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || IsCommentAt(text, first)) continue;
    if (!keepTrailing) text.erase(text.find_last_not_of(" \t") + 1);
    out->lines.push_back({number, text});
  }
  return true;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string::npos) break;
    std::size_t end = text.find_first_of(" \t", at);
    words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end;
  }
  return words;
}

// Takes a whole word as a signed decimal or as hexadecimal after 0x. A leading zero does not mean
// octal: 010 is ten. Hexadecimal is read unsigned and then converted, so sixteen F digits come out
// as -1, and callers check the range themselves. On failure `value` keeps what it held.
bool ParseSourceInteger(const std::string& word, std::int64_t* value) {
  if (word.empty()) return false;
  const char* s = word.c_str();
  char* end = nullptr;
  // The conversions set errno on overflow but do not clear it on success, so an older error would
  // be taken for theirs.
  errno = 0;
  bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  long long v = hex ? static_cast<long long>(std::strtoull(s + 2, &end, 16)) : std::strtoll(s, &end, 10);
  // The last test catches a word without digits, where the conversion stops at its own start.
  if (errno != 0 || end == nullptr || *end != '\0' || end == s + (hex ? 2 : 0)) return false;
  *value = v;
  return true;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool UnescapeText(const std::string& in, std::string* out, std::string* error) {
  out->clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    // The text is later stored NUL-terminated, so a NUL inside would cut it short for whoever
    // reads it up to the terminator.
    if (c == '\0') {
      *error = "a NUL byte inside a text";
      return false;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i + 1 >= in.size()) {
      *error = "a lone backslash at the end (write \\\\ for a backslash)";
      return false;
    }
    char e = in[++i];
    switch (e) {
      case '\\': out->push_back('\\'); break;
      case 't': out->push_back('\t'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 'x': {
        // Exactly two digits are taken: \x41 gives 4 * 16 + 1 = 65, the letter A, and a digit
        // after them is ordinary text. A missing digit counts as -1, like a wrong one.
        int hi = i + 1 < in.size() ? HexDigit(in[i + 1]) : -1;
        int lo = i + 2 < in.size() ? HexDigit(in[i + 2]) : -1;
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
          *error = "\\x needs two hexadecimal digits and no NUL";
          return false;
        }
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

std::string SourceError(const SourceFile& source, const SourceLine& line, const std::string& what) {
  return source.name + ":" + std::to_string(line.number) + ": " + what;
}

namespace {

// The name ends up as a constant in the generated C++ header, hence no digit in first place.
bool IsName(const std::string& word) {
  if (word.empty() || !(std::isupper(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
  for (char c : word) {
    if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
      return false;
  }
  return true;
}

// The next tab-separated field of `text` from `at` (the rest of the line for
// the last); false when no tab ends it.
bool NextField(const std::string& text, std::size_t* at, std::string* field) {
  // An empty field between two tabs counts as found. After three calls on
  // "12<tab>NAME<tab>world<tab>text", `at` stands at index 14, the start of the text.
  std::size_t tab = text.find('\t', *at);
  if (tab == std::string::npos) return false;
  *field = text.substr(*at, tab - *at);
  *at = tab + 1;
  return true;
}

}  // namespace

// Fills `out` line by line, so a failure leaves the entries read so far in it. The names are
// gathered apart and handed over only once the whole table has passed.
bool ReadMessageTable(const SourceFile& source, MessageTable* out, std::string* error, MessageNames* names) {
  out->clear();
  MessageNames read;
  std::set<std::string> taken;
  const std::string form = "expected: number 0 to 3099, name (or -), system or world, text; tab-separated";
  for (const SourceLine& line : source.lines) {
    std::size_t at = 0;
    std::string number, name, whose;
    std::int64_t k = -1;
    if (!NextField(line.text, &at, &number) || !NextField(line.text, &at, &name) ||
        !NextField(line.text, &at, &whose) || !ParseSourceInteger(number, &k) || k < 0 ||
        k >= SYSTEM_MESSAGE_COUNT) {
      *error = SourceError(source, line, form);
      return false;
    }
    if (name != "-" && !IsName(name)) {
      *error = SourceError(source, line, "a message's name is upper case, digits and underscores, or -");
      return false;
    }
    // Since `read` is filled only by accepted lines, this forces the first message of the table to
    // have a name.
    if (name == "-" && read.empty()) {
      *error = SourceError(source, line, "a family member (-) before any named message");
      return false;
    }
    if (name != "-" && !taken.insert(name).second) {
      *error = SourceError(source, line, "the name " + name + " is given twice");
      return false;
    }
    if (whose != "system" && whose != "world") {
      *error = SourceError(source, line, "whose word a message is: system or world, not \"" + whose + "\"");
      return false;
    }
    std::string text;
    std::string why;
    // Everything after the third tab is the text, including further tabs and trailing spaces.
    if (!UnescapeText(line.text.substr(at), &text, &why)) {
      *error = SourceError(source, line, why);
      return false;
    }
    // emplace does not overwrite, so a repeated number shows up here instead of replacing the
    // first text.
    if (!out->emplace(static_cast<int>(k), text).second) {
      *error = SourceError(source, line, "message " + number + " is given twice");
      return false;
    }
    read[static_cast<int>(k)] = {name == "-" ? std::string() : name, whose == "world"};
  }
  if (names != nullptr) *names = std::move(read);
  return true;
}

// Nothing is sorted here: the increasing order promised in the generated text rests on the order
// in which `names` is walked.
std::string MessageNamesHeader(const MessageNames& names) {
  std::string h =
      "// Generated by make_sysdata from sysdata/messages.txt; change that file, not this one.\n"
      "// The names of the system messages, and which of them a world's own message\n"
      "// part may word.\n"
      "#pragma once\n\n"
      "// A system message's number: where the program reads a message, the number\n"
      "// is one of the names below (or a family's first plus an index).\n"
      "using MessageNumber = int;\n\n";
  for (const auto& [number, line] : names) {
    // Family members have an empty name and get no constant; they can still be listed in the array
    // below.
    if (!line.name.empty()) h += "constexpr MessageNumber " + line.name + " = " + std::to_string(number) + ";\n";
  }
  h += "\n// The messages a world may word, in increasing order; every other number is\n"
       "// the system's own.\n"
       "constexpr MessageNumber WORLD_WORDED_MESSAGES[] = {\n";
  for (const auto& [number, line] : names) {
    if (line.worlds) h += "    " + std::to_string(number) + ",\n";
  }
  h += "};\n";
  return h;
}

bool BuildMessagePart(const MessageTable& messages, std::vector<std::uint8_t>* out,
                      std::string* error) {
  PartImage part("MESS", "System messages ");
  for (const auto& [number, text] : messages) {
    std::vector<std::uint8_t> body;
    // With no field size PutText cannot fail, so its result is not needed. The NUL and the
    // record's two words take 5 bytes, which leaves 65530 for the text.
    PutText(body, text);
    if (!part.AddRecord(static_cast<std::uint16_t>(number), body)) {
      *error = "message " + std::to_string(number) + " is too long for one record";
      return false;
    }
  }
  // This word stands where the next record's number would be and ends the list.
  part.AddU16(0xFFFF);
  *out = part.bytes();
  return true;
}
