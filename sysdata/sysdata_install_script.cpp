// The installation script: the source's lines as they are, checked so that a
// slip fails the build rather than an installation.
#include "sysdata/sysdata_build.h"

namespace {

// The longest line SETARA.EXE reads, without its line end.
constexpr std::size_t kLongestLine = 259;

bool StartsWith(const std::string& text, const char* word) { return text.rfind(word, 0) == 0; }

// The first macro of `text` without its closing "%" (the installer ends the
// line there, dropping the rest), as "%X", or "" when every one is closed.
std::string UnclosedMacro(const std::string& text) {
  static const std::string kLetters = "1ADNSW";
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    if (at + 1 >= text.size() || kLetters.find(text[at + 1]) == std::string::npos) {
      at += 2;
      continue;
    }
    const std::size_t close = text.find('%', at + 2);
    if (close == std::string::npos) return text.substr(at, 2);
    at = close + 1;
  }
  return {};
}

}  // namespace

bool BuildInstallScript(const SourceFile& source, std::vector<std::uint8_t>* out, std::string* error) {
  std::string script;
  // The open "files" line of the section being read, and the copies since.
  const SourceLine* counted = nullptr;
  std::int64_t expected = 0;
  std::int64_t copies = 0;
  auto closeSection = [&]() {
    if (counted != nullptr && copies != expected) {
      *error = SourceError(source, *counted,
                           "\"files\" says " + std::to_string(expected) + " but the section copies " +
                               std::to_string(copies));
      return false;
    }
    counted = nullptr;
    copies = 0;
    return true;
  };
  for (const SourceLine& line : source.lines) {
    if (line.text.size() > kLongestLine) {
      *error = SourceError(source, line, "longer than the installer's 259 characters");
      return false;
    }
    if (const std::string macro = UnclosedMacro(line.text); !macro.empty()) {
      *error = SourceError(source, line, macro + " has no closing \"%\": the installer would end the line there");
      return false;
    }
    if (StartsWith(line.text, "[")) {
      if (!closeSection()) return false;
    } else if (StartsWith(line.text, "files")) {
      if (!closeSection()) return false;
      std::vector<std::string> words = SplitWords(line.text);
      if (words.size() != 2 || !ParseSourceInteger(words[1], &expected) || expected < 0) {
        *error = SourceError(source, line, "expected: files NUMBER");
        return false;
      }
      counted = &line;
    } else if (StartsWith(line.text, "copy")) {
      ++copies;
    }
    script += line.text;
    script += '\n';
  }
  if (!closeSection()) return false;
  out->assign(script.begin(), script.end());
  return true;
}
