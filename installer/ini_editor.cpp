#include "installer/ini_editor.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "installer/install_state.h"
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

void EditIniFile(const char* file, const char* section, const char* key, const char* value,
                 bool overwrite, bool multi) {
  const InstallState& state = Installer();
  std::string iniPath = MappedPath((std::string(state.windowsDir) + "\\" + file).c_str());
  std::string tmpPath = MappedPath((std::string(state.windowsDir) + "\\ini.tmp").c_str());
  if (iniPath.empty() || tmpPath.empty()) return;
  std::ifstream in(iniPath, std::ios::binary);
  if (!in || !IsExistingFile((std::string(state.windowsDir) + "\\" + file).c_str())) return;
  std::ofstream out(tmpPath, std::ios::binary | std::ios::trunc);
  if (!out) return;

  const std::string entry = std::string(key) + "=" + value;
  bool changed = false;
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << line << '\n';
    if (IsSectionLine(line, section)) {
      found = true;
      break;
    }
  }
  if (!found) {
    out << '[' << section << "]\n" << entry << '\n';
    changed = true;
  } else {
    bool settled = false;
    while (!settled) {
      if (!std::getline(in, line)) {
        out << entry << '\n';
        changed = true;
        break;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') {
        out << entry << '\n' << line << '\n';
        changed = true;
        settled = true;
        continue;
      }
      std::size_t at = KeyValueAt(line, key);
      if (at != std::string::npos) {
        if (SameIniValue(line.c_str() + at, value)) {
          out << line << '\n';
          settled = true;
        } else if (overwrite && !multi) {
          out << entry << '\n';
          changed = true;
          settled = true;
        } else {
          out << line << '\n';
        }
        continue;
      }
      out << line << '\n';
    }
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out << line << '\n';
    }
  }
  in.close();
  out.flush();
  bool written = static_cast<bool>(out);
  out.close();
  if (changed && written && std::rename(tmpPath.c_str(), iniPath.c_str()) == 0) return;
  std::remove(tmpPath.c_str());
}
