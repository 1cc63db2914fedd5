#include "platform/profile.h"
#include "platform/text_case.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/file_calls.h"
#include "platform/file_replace.h"
#include "platform/library.h"
#include "platform/path_map.h"
#include "platform/world_files.h"

namespace {

bool SameName(const std::string& a, const char* b) { return EqualIgnoringCase(a.c_str(), b); }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// One line of a profile file as it was read, with what it means.
struct Line {
  std::string text;     // without its line end
  bool isSection = false;
  bool isKey = false;
  std::string name;     // section or key name, trimmed
  std::string value;    // the key's value, trimmed and unquoted
};

Line Parse(const std::string& raw) {
  Line line;
  line.text = raw;
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  std::string t = Trim(line.text);
  if (t.empty() || t[0] == ';') return line;
  if (t[0] == '[') {
    std::size_t close = t.find(']');
    line.isSection = true;
    line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return line;
  line.isKey = true;
  line.name = Trim(t.substr(0, eq));
  line.value = Trim(t.substr(eq + 1));
  if (line.value.size() >= 2 && (line.value[0] == '"' || line.value[0] == '\'') &&
      line.value.back() == line.value[0]) {
    line.value = line.value.substr(1, line.value.size() - 2);
  }
  return line;
}

struct Profile {
  std::vector<Line> lines;
  bool crlf = false;
};

// Settings are lines of text: a NUL or another control byte (as a world
// container, a program or a picture holds) says the file is something else,
// whose stray "key=value" lines must not become settings.
bool ReadsAsSettings(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n' && byte != 0x1A) return false;
    if (byte == 0x7F) return false;
  }
  return true;
}

// Reads the profile file at `path` into *p; a file that is not there reads as
// empty. False when the file is there but cannot be read, or does not read as
// settings: it must then not be written either, or every entry but the new
// one would be lost.
bool Read(const std::string& path, Profile* p) {
  std::string text;
  if (ReadFileText(path.c_str(), &text) < 0 || !ReadsAsSettings(text)) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    if (!raw.empty() && raw.back() == '\r') p->crlf = true;
    p->lines.push_back(Parse(raw));
    at = end + 1;
  }
  return true;
}

// For lookups: an unreadable file gives every key its default.
Profile Read(const std::string& path) {
  Profile p;
  if (!Read(path, &p)) p = Profile{};
  return p;
}

// Index of the first line of section `section` (its header), or -1.
long FindSection(const Profile& p, const char* section) {
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    if (p.lines[i].isSection && SameName(p.lines[i].name, section)) return static_cast<long>(i);
  }
  return -1;
}

// One past the last line belonging to the section that starts at `header`.
std::size_t SectionEnd(const Profile& p, std::size_t header) {
  std::size_t i = header + 1;
  while (i < p.lines.size() && !p.lines[i].isSection) ++i;
  return i;
}

long FindKey(const Profile& p, std::size_t header, const char* key) {
  std::size_t end = SectionEnd(p, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    if (p.lines[i].isKey && SameName(p.lines[i].name, key)) return static_cast<long>(i);
  }
  return -1;
}

std::uint32_t CopyOut(const std::string& text, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return 0;
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<std::uint32_t>(n);
}

// Names one after another, each NUL-terminated, and a final NUL.
std::uint32_t CopyList(const std::vector<std::string>& names, char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return 0;
  if (size == 1) {
    out[0] = 0;
    return 0;
  }
  std::uint32_t used = 0;
  for (const std::string& name : names) {
    if (used + name.size() + 2 > size) {
      // Cut: as much as fits, then the two terminating NULs. When the names
      // before it already reach the last byte, nothing of this one fits.
      const std::uint32_t room = used + 2 <= size ? size - 2 - used : 0;
      std::memcpy(out + used, name.data(), room);
      out[size - 2] = 0;
      out[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(out + used, name.c_str(), name.size() + 1);
    used += static_cast<std::uint32_t>(name.size() + 1);
  }
  out[used] = 0;
  return used;
}

}  // namespace

bool ProfileIsRefused(const char* file) {
  const std::string path = ProfilePath(file);
  std::string text;
  return !path.empty() && ReadFileText(path.c_str(), &text) >= 0 && !text.empty() && !ReadsAsSettings(text);
}

std::string WindowsDirectory() {
  if (const char* dir = std::getenv("ORVANE_WINDOWS_DIR"); dir != nullptr && dir[0] != 0) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/orvane";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/orvane";
}

std::string ProfilePath(const char* file) {
  if (file == nullptr) file = "";
  if (std::strpbrk(file, "\\/:") == nullptr) {
    // A bare name: the existing file of that name in any letter case, else
    // the name as given.
    std::string dir = WindowsDirectory();
    return dir + "/" + ResolveComponent(dir, file);
  }
  std::string mapped;
  if (MapPath(file, &mapped) != 0) return std::string();
  return mapped;
}

std::uint32_t GetProfileString(const char* section, const char* key, const char* fallback,
                               char* out, std::uint32_t size, const char* file) {
  Profile p = Read(ProfilePath(file));
  if (section == nullptr) {
    std::vector<std::string> names;
    for (const Line& l : p.lines) {
      if (l.isSection) names.push_back(l.name);
    }
    return CopyList(names, out, size);
  }
  long header = FindSection(p, section);
  if (key == nullptr) {
    std::vector<std::string> names;
    if (header >= 0) {
      std::size_t end = SectionEnd(p, static_cast<std::size_t>(header));
      for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        if (p.lines[i].isKey) names.push_back(p.lines[i].name);
      }
    }
    return CopyList(names, out, size);
  }
  if (header >= 0) {
    long at = FindKey(p, static_cast<std::size_t>(header), key);
    if (at >= 0) return CopyOut(p.lines[static_cast<std::size_t>(at)].value, out, size);
  }
  std::string def = fallback != nullptr ? fallback : "";
  while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.pop_back();
  return CopyOut(def, out, size);
}

std::int32_t GetProfileInt(const char* section, const char* key, std::int32_t fallback,
                           const char* file) {
  if (section == nullptr || key == nullptr) return fallback;
  Profile p = Read(ProfilePath(file));
  long header = FindSection(p, section);
  if (header < 0) return fallback;
  long at = FindKey(p, static_cast<std::size_t>(header), key);
  if (at < 0) return fallback;
  const std::string& v = p.lines[static_cast<std::size_t>(at)].value;
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  std::uint32_t n = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') n = n * 10 + static_cast<std::uint32_t>(v[i++] - '0');
  if (negative) n = 0u - n;
  return static_cast<std::int32_t>(n);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (section == nullptr) return false;
  std::string path = ProfilePath(file);
  if (path.empty()) return false;
  Profile p;
  if (!Read(path, &p)) return false;
  long header = FindSection(p, section);
  if (key == nullptr) {
    if (header >= 0) {
      std::size_t end = SectionEnd(p, static_cast<std::size_t>(header));
      p.lines.erase(p.lines.begin() + header, p.lines.begin() + static_cast<long>(end));
    }
  } else if (value == nullptr) {
    if (header >= 0) {
      long at = FindKey(p, static_cast<std::size_t>(header), key);
      if (at >= 0) p.lines.erase(p.lines.begin() + at);
    }
  } else {
    Line line = Parse(std::string(key) + "=" + value);
    if (header < 0) {
      if (!p.lines.empty() && !Trim(p.lines.back().text).empty()) p.lines.push_back(Parse(""));
      p.lines.push_back(Parse("[" + std::string(section) + "]"));
      p.lines.push_back(line);
    } else {
      long at = FindKey(p, static_cast<std::size_t>(header), key);
      if (at >= 0) {
        p.lines[static_cast<std::size_t>(at)] = line;
      } else {
        // After the section's last key, before any blank lines that end it.
        std::size_t end = SectionEnd(p, static_cast<std::size_t>(header));
        std::size_t insert = end;
        while (insert > static_cast<std::size_t>(header) + 1 &&
               Trim(p.lines[insert - 1].text).empty()) {
          --insert;
        }
        p.lines.insert(p.lines.begin() + static_cast<long>(insert), line);
      }
    }
  }
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && MakePrivateFolders(path.substr(0, slash)) != 0) return false;
  std::string text;
  for (const Line& l : p.lines) text += l.text + (p.crlf ? "\r\n" : "\n");
  // Through "<file>.new" beside it, renamed into place once on the disk.
  return ReplaceFileContents(path.c_str(), nullptr, text.data(), text.size()) == 0;
}

void ReadPathPreference(char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return;
  GetProfileString("preferences", "path", "", out, size, VIEWER_SETTINGS_FILE);
}

void ReadProgramFolderSetting(char* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return;
  std::vector<char> named(PATH_BUFFER_SIZE);
  std::string folder;
  if (SystemFolderChosen()) {
    folder = SystemFolderPath();
  } else {
    ReadPathPreference(named.data(), static_cast<std::uint32_t>(named.size()));
    folder = named.data();
  }
  if (folder.empty()) {
    named.assign(PATH_BUFFER_SIZE, 0);
    if (UnmapPath(ProgramFolderPath(), named.data(), named.size())) folder = named.data();
  }
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
         !(folder.size() == 3 && folder[1] == ':')) {
    folder.pop_back();
  }
  CopyOut(folder, out, size);
}
