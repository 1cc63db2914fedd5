#include "installer/ini_editor.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "installer/install_state.h"
#include "platform/file_replace.h"
#include "platform/text_case.h"

namespace {

// "[section]" for this section, and not a longer name that begins with it.
bool IsSectionLine(const std::string& line, const char* section) {
  std::size_t n = std::strlen(section);
  return line.size() >= n + 2 && line[0] == '[' && EqualIgnoringCase(line.c_str() + 1, section, n) &&
         line[n + 1] == ']';
}

// A line of `key` (the whole name, then blanks and "="): the position of its
// value, or npos.
std::size_t KeyValueAt(const std::string& line, const char* key) {
  std::size_t n = std::strlen(key);
  if (line.size() < n || !EqualIgnoringCase(line.c_str(), key, n)) return std::string::npos;
  std::size_t p = n;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  if (p >= line.size() || line[p] != '=') return std::string::npos;
  return p + 1;
}

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool SameIniValue(const char* existing, const char* value) {
  // The stored value loses its line end and surrounding blanks as a whole, so
  // a value without an extension still compares equal to itself.
  std::string old = Trimmed(existing);
  PathParts a = SplitPath(old.c_str());
  PathParts b = SplitPath(value);
  std::size_t blank = a.extension.find_first_of(" \t\r\n");
  if (blank != std::string::npos) a.extension.resize(blank);
  return EqualIgnoringCase(a.name.c_str(), b.name.c_str()) &&
         EqualIgnoringCase(a.extension.c_str(), b.extension.c_str());
}

namespace {

// The lines of a file's text one by one, without their line ends.
class LineReader {
 public:
  explicit LineReader(const std::string& text) : text_(text) {}
  bool Next(std::string* line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string::npos) end = text_.size();
    *line = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

void EditIniFile(const char* file, const char* section, const char* key, const char* value,
                 bool overwrite, bool multi) {
  const InstallState& state = Installer();
  const std::string windowsPath = std::string(state.windowsDir) + "\\" + file;
  std::string iniPath = MappedPath(windowsPath.c_str());
  if (iniPath.empty()) return;
  // A setting of its own ("profile") is written on a first installation too,
  // when there is no file yet; lines added to a system file ("device") are
  // only ever added to a file that is there.
  const bool exists = IsExistingFile(windowsPath.c_str());
  if (!exists && multi) return;
  // The whole file first: one that cannot be read whole is left as it is,
  // never rewritten from the part that could be read.
  std::string text;
  if (ReadFileText(iniPath.c_str(), &text) != (exists ? 1 : 0)) return;
  LineReader in(text);
  std::string out;

  const std::string entry = std::string(key) + "=" + value;
  bool changed = false;
  std::string line;
  bool found = false;
  while (in.Next(&line)) {
    out += line + '\n';
    if (IsSectionLine(line, section)) {
      found = true;
      break;
    }
  }
  if (!found) {
    out += '[' + std::string(section) + "]\n" + entry + '\n';
    changed = true;
  } else {
    bool settled = false;
    while (!settled) {
      if (!in.Next(&line)) {
        out += entry + '\n';
        changed = true;
        break;
      }
      if (!line.empty() && line[0] == '[') {
        out += entry + '\n' + line + '\n';
        changed = true;
        settled = true;
        continue;
      }
      std::size_t at = KeyValueAt(line, key);
      if (at != std::string::npos) {
        // A single setting such as the installation folder is the same only
        // when it is the same whole value; lines of a multi-line key are the
        // same when they name the same file.
        const bool same = multi ? SameIniValue(line.c_str() + at, value)
                                : EqualIgnoringCase(Trimmed(line.substr(at)).c_str(), value);
        if (same) {
          out += line + '\n';
          settled = true;
        } else if (overwrite && !multi) {
          out += entry + '\n';
          changed = true;
          settled = true;
        } else {
          out += line + '\n';
        }
        continue;
      }
      out += line + '\n';
    }
    while (in.Next(&line)) out += line + '\n';
  }
  if (!changed) return;
  // Written to "ini.tmp" beside it (never through a file or link already
  // there), flushed and renamed over it: the INI file is never cut short.
  ReplaceFileContents(iniPath.c_str(), "ini.tmp", out.data(), out.size());
}
