// Every system message the program reads by number is either one of the
// system's own words (the table beside the rule a world's message part
// obeys) or one a world may word: the sources are read for every place a
// message is fetched, so a dialogue, question or file name added later
// without its number in the table fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/system_messages.h"
#include "engine/system_message_part.h"

namespace {

namespace fs = std::filesystem;

// What a world may word: its status and network texts, the date and print
// formats and number digits of its scripts, key names of its menus, object,
// shape and sprite names, the statistics' line, the dialogue system's errors
// and the texts of the editor and the timing display it opens.
bool IsWorldsWord(int n) {
  static const std::pair<int, int> kWorlds[] = {
      {0, 0},       {198, 198},   {209, 209},   {229, 229},   {259, 291},   {320, 324},  {399, 425},
      {429, 429},   {457, 457},   {504, 504},   {2224, 2224}, {2707, 2707}, {2954, 2962}, {2979, 2984},
  };
  for (const auto& [first, last] : kWorlds) {
    if (n >= first && n <= last) return true;
  }
  return false;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Source {
  std::string path;
  std::string text;
};

std::vector<Source> ProgramSources() {
  std::vector<Source> sources;
  const fs::path root = ORVANE_SOURCE_DIR;
  for (const char* folder : {"dialogue", "engine", "world", "shell", "script", "render", "platform", "plugin",
                             "weblink", "filereader", "libclient", "drivers", "installer", "include"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string path = entry.path().string();
      if (path.find("/tests/") != std::string::npos) continue;
      const std::string ext = entry.path().extension().string();
      if (ext == ".cpp" || ext == ".h") sources.push_back({path, ReadText(entry.path())});
    }
  }
  return sources;
}

using Constants = std::map<std::string, int>;

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The positions where `word` stands as a whole word in `text`.
std::vector<std::size_t> WordsAt(const std::string& text, const std::string& word) {
  std::vector<std::size_t> at;
  for (std::size_t i = text.find(word); i != std::string::npos; i = text.find(word, i + 1)) {
    const std::size_t after = i + word.size();
    if ((i == 0 || !IsWordCharacter(text[i - 1])) && (after >= text.size() || !IsWordCharacter(text[after])))
      at.push_back(i);
  }
  return at;
}

std::size_t SkipBlanks(const std::string& text, std::size_t i) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
  return i;
}

// The word (identifier or number) at `i`, or "".
std::string WordAt(const std::string& text, std::size_t i) {
  std::size_t end = i;
  while (end < text.size() && IsWordCharacter(text[end])) ++end;
  return text.substr(i, end - i);
}

// "constexpr <integer type> NAME = DIGITS;"
Constants ConstantsOf(const std::string& text) {
  Constants found;
  for (std::size_t at : WordsAt(text, "constexpr")) {
    std::size_t i = SkipBlanks(text, at + 9);
    std::size_t typeEnd = i;
    while (typeEnd < text.size() && (IsWordCharacter(text[typeEnd]) || text[typeEnd] == ':')) ++typeEnd;
    const std::string type = text.substr(i, typeEnd - i);
    if (type != "int" && type.find("int16_t") == std::string::npos && type.find("int32_t") == std::string::npos)
      continue;
    i = SkipBlanks(text, typeEnd);
    const std::string name = WordAt(text, i);
    i = SkipBlanks(text, i + name.size());
    if (name.empty() || i >= text.size() || text[i] != '=') continue;
    i = SkipBlanks(text, i + 1);
    const std::string digits = WordAt(text, i);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (SkipBlanks(text, i + digits.size()) < text.size() && text[SkipBlanks(text, i + digits.size())] == ';')
      found[name] = std::stoi(digits);
  }
  return found;
}

// The argument `index` of the call whose '(' is at `open`.
std::string Argument(const std::string& text, std::size_t open, int index) {
  int depth = 0, at = 0;
  std::string arg;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) {
      if (at++ == index) return arg;
      arg.clear();
      continue;
    }
    arg.push_back(c);
  }
  return at == index ? arg : std::string();
}

class Finder {
 public:
  Finder(const Source& source, const Constants& global) : source_(source), global_(global) {
    local_ = ConstantsOf(source.text);
  }

  // The message numbers an argument expression names: a literal, a constant,
  // a sum of them (a family's first member when a part of it varies), or a
  // variable set from such expressions in the same file.
  void Add(const std::string& expression, std::set<int>* out, int depth = 0) const {
    for (const std::string& alternative : Alternatives(expression)) {
      int sum = 0;
      bool any = false;
      std::vector<std::string> variables;
      std::istringstream parts(alternative);
      for (std::string part; std::getline(parts, part, '+');) {
        std::size_t i = 0;
        while (i < part.size() && !IsWordCharacter(part[i])) ++i;
        const std::string term = WordAt(part, i);
        if (term.empty()) continue;
        int value = 0;
        if (Resolve(term, &value)) {
          sum += value;
          any = true;
        } else {
          variables.push_back(term);
        }
      }
      if (any) out->insert(sum);
      if (!any && depth == 0)
        for (const std::string& v : variables) AddVariable(v, out);
    }
  }

 private:
  static std::vector<std::string> Alternatives(const std::string& expression) {
    std::vector<std::string> list;
    std::string rest = expression;
    // The branches of a conditional.
    for (std::size_t at; (at = rest.find_first_of("?:")) != std::string::npos;) {
      if (rest[at] == ':' && at + 1 < rest.size() && rest[at + 1] == ':') {
        rest.erase(0, at + 2);
        continue;
      }
      if (rest[at] == ':') list.push_back(rest.substr(0, at));
      rest.erase(0, at + 1);
    }
    list.push_back(rest);
    return list;
  }

  bool Resolve(const std::string& term, int* value) const {
    if (std::isdigit(static_cast<unsigned char>(term[0])) != 0) {
      if (term.find_first_not_of("0123456789") != std::string::npos) return false;
      *value = std::stoi(term);
      return true;
    }
    for (const Constants* c : {&local_, &global_}) {
      if (auto it = c->find(term); it != c->end()) {
        *value = it->second;
        return true;
      }
    }
    return false;
  }

  // "NAME = expression;" and "int NAME : {a, b}" in the same file.
  void AddVariable(const std::string& name, std::set<int>* out) const {
    const std::string& text = source_.text;
    for (std::size_t at : WordsAt(text, name)) {
      std::size_t i = SkipBlanks(text, at + name.size());
      if (i + 1 < text.size() && text[i] == '=' && text[i + 1] != '=') {
        const std::size_t end = text.find(';', i);
        Add(text.substr(i + 1, end - i - 1), out, 1);
      } else if (i < text.size() && text[i] == ':' && at >= 4 && text.compare(at - 4, 4, "int ") == 0) {
        const std::size_t open = text.find('{', i);
        const std::size_t close = text.find('}', open);
        std::istringstream items(text.substr(open + 1, close - open - 1));
        for (std::string item; std::getline(items, item, ',');) Add(item, out, 1);
      }
    }
  }

  const Source& source_;
  const Constants& global_;
  Constants local_;
};

// The calls that fetch a system message by number, with the argument that
// is the number: the lookups and the program's helpers that pass a number
// on to them.
struct Fetch {
  const char* name;
  int argument;
};
constexpr Fetch kFetches[] = {
    {"SystemMessage", 0},   {"SystemFileNameText", 0}, {"FormatSystemMessage", 2}, {"BuiltInSystemMessage", 0},
    {"MessageOr", 0},       {"ContainsMessage", 1},    {"MessageCharacter", 0},    {"FirstCharacter", 0},
    {"KindMessage", 0},     {"MemberName", 0},         {"FailWithMessage", 0},     {"SetDialogueError", 0},
    {"FormatLoaderMessage", 2},
};

std::set<int> MessagesTheProgramFetches(std::map<int, std::string>* where) {
  const std::vector<Source> sources = ProgramSources();
  Constants global;
  for (const Source& s : sources) {
    if (s.path.ends_with(".h")) global.merge(ConstantsOf(s.text));
  }
  std::set<int> all;
  for (const Source& s : sources) {
    const Finder finder(s, global);
    for (const Fetch& f : kFetches) {
      for (std::size_t at : WordsAt(s.text, f.name)) {
        const std::size_t open = SkipBlanks(s.text, at + std::strlen(f.name));
        if (open >= s.text.size() || s.text[open] != '(') continue;
        std::set<int> found;
        finder.Add(Argument(s.text, open, f.argument), &found);
        for (int n : found) {
          all.insert(n);
          (*where)[n] = s.path.substr(std::string(ORVANE_SOURCE_DIR).size() + 1);
        }
      }
    }
  }
  return all;
}

TEST(SystemsOwnMessages, EveryMessageTheProgramFetchesIsTheSystemsOrAWorldsToWord) {
  std::map<int, std::string> where;
  const std::set<int> fetched = MessagesTheProgramFetches(&where);
  // The reading finds the messages of the save question, the world
  // selector's pattern and the container's extension.
  for (int known : {116, 311, 2703, 2704, 2710, 2730, 148, 2706})
    EXPECT_TRUE(fetched.count(known) == 1) << known << " was not found where it is fetched";
  for (int n : fetched) {
    if (n < 0 || n >= SYSTEM_MESSAGE_COUNT) continue;
    EXPECT_TRUE(IsViewerOwnedMessage(n) || IsWorldsWord(n))
        << "message " << n << " (" << where[n] << ") is neither the system's own word nor a world's";
    EXPECT_FALSE(IsViewerOwnedMessage(n) && IsWorldsWord(n)) << n;
  }
}

// Every message of the installation's part is classed; the few the table
// keeps are its whole families (the part commands' patterns and titles, the
// part kinds' texts) and not only the first a family's fetch names.
TEST(SystemsOwnMessages, TheInstallationsMessagesAreEachClassedAndFamiliesKeptWhole) {
  const std::string messages = ReadText(fs::path(ORVANE_SOURCE_DIR) / "sysdata/messages.txt");
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const int n = std::stoi(line);
    if (line.size() <= line.find('\t') + 1) continue;  // no text
    EXPECT_TRUE(IsViewerOwnedMessage(n) || IsWorldsWord(n)) << "message " << n << ": " << line;
  }
  for (int n = 1; n <= 78; ++n) EXPECT_TRUE(IsViewerOwnedMessage(n)) << n;
  for (int n = 2710; n <= 2769; ++n) EXPECT_TRUE(IsViewerOwnedMessage(n)) << n;
}

}  // namespace
