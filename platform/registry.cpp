#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_calls.h"
#include "platform/file_replace.h"
#include "platform/profile.h"
#include "platform/text_case.h"

namespace {

struct RegistryValue {
  std::string name;
  std::uint32_t type;
  std::string data;
};

// One line of a key in the file: a value, or a line kept as it was (a
// comment, or one this code cannot read), so that writing a value never drops
// what someone else put there.
struct HiveLine {
  bool isValue;
  RegistryValue value;
  std::string text;
};

struct RegistryKey {
  std::string path;
  std::vector<HiveLine> lines;
};

struct Hive {
  std::vector<HiveLine> head;  // kept lines before the first key
  std::vector<RegistryKey> keys;
};

const char* HiveFileName(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::ClassesRoot: return "HKEY_CLASSES_ROOT.REG";
    case RegistryHive::CurrentUser: return "HKEY_CURRENT_USER.REG";
    case RegistryHive::LocalMachine: return "HKEY_LOCAL_MACHINE.REG";
    case RegistryHive::Users: return "HKEY_USERS.REG";
  }
  return "HKEY_CURRENT_USER.REG";
}

// A key path without doubled, leading or trailing backslashes, so that two
// spellings of one key compare equal.
std::string CleanKey(const char* key) {
  std::string out;
  for (const char* p = key != nullptr ? key : ""; *p != 0; ++p) {
    if (*p == '\\' && (out.empty() || out.back() == '\\')) continue;
    out.push_back(*p);
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Reads a quoted text starting at `p` (on the opening quote); the position
// after the closing quote goes to `end`. False for an unterminated text.
bool ReadQuoted(const std::string& line, std::size_t p, std::string* text, std::size_t* end) {
  if (p >= line.size() || line[p] != '"') return false;
  text->clear();
  for (std::size_t i = p + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      text->push_back(line[++i]);
    } else if (c == '"') {
      *end = i + 1;
      return true;
    } else {
      text->push_back(c);
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseData(const std::string& text, RegistryValue* value) {
  if (text.size() >= 1 && text[0] == '"') {
    std::string s;
    std::size_t end = 0;
    if (!ReadQuoted(text, 0, &s, &end) || end != text.size()) return false;
    value->type = REGISTRY_SZ;
    value->data = s;
    value->data.push_back('\0');
    return true;
  }
  if (text.rfind("dword:", 0) == 0) {
    if (text.size() != 14) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 6; i < 14; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      v = v << 4 | static_cast<std::uint32_t>(d);
    }
    value->type = REGISTRY_DWORD;
    value->data.assign(4, '\0');
    for (int i = 0; i < 4; ++i) value->data[i] = static_cast<char>(v >> (8 * i) & 0xFF);
    return true;
  }
  if (text.rfind("hex(", 0) == 0) {
    std::size_t close = text.find("):", 4);
    if (close == std::string::npos || close == 4 || close > 12) return false;
    std::uint32_t type = 0;
    for (std::size_t i = 4; i < close; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      type = type << 4 | static_cast<std::uint32_t>(d);
    }
    std::string bytes;
    std::size_t i = close + 2;
    while (i < text.size()) {
      if (i + 1 >= text.size()) return false;
      int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes.push_back(static_cast<char>(hi << 4 | lo));
      i += 2;
      if (i < text.size()) {
        if (text[i] != ',') return false;
        ++i;
      }
    }
    value->type = type;
    value->data = bytes;
    return true;
  }
  return false;
}

// Reads the hive's file into *out; a file that is not there reads as empty.
// False when it is there but cannot be read: nothing may be written then, or
// every key but the new one would be lost.
bool ReadHive(RegistryHive hive, Hive* out) {
  *out = Hive{};
  std::string text;
  if (ReadFileText(RegistryHivePath(hive).c_str(), &text) < 0) return false;
  // Where kept lines go: the head (-1) or the last key read; values are read
  // only under a well-formed key header.
  long sink = -1;
  bool inKey = false;
  bool first = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Every carriage return at a line's end belongs to its end: a line read
    // reads the same after it is written back with a bare line feed, so a
    // key header followed by several never turns into a second key later.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const bool header = first && line == "REGEDIT4";
    first = false;
    // The header and the blank lines are written afresh.
    if (header || line.empty()) continue;
    std::vector<HiveLine>& lines = sink < 0 ? out->head : out->keys[std::size_t(sink)].lines;
    if (line[0] == '[' && line.back() == ']') {
      out->keys.push_back({CleanKey(line.substr(1, line.size() - 2).c_str()), {}});
      sink = long(out->keys.size()) - 1;
      inKey = true;
      continue;
    }
    if (line[0] == '[') inKey = false;
    // Built member by member: GCC 12 at -O3 takes the brace form's empty
    // strings for uninitialised ones.
    HiveLine kept;
    kept.isValue = false;
    kept.value.type = 0;
    kept.text = line;
    if (inKey) {
      std::size_t nameEnd = 1;  // after "@", the default value's name
      bool named = line[0] == '@' || ReadQuoted(line, 0, &kept.value.name, &nameEnd);
      if (named && nameEnd < line.size() && line[nameEnd] == '=' &&
          ParseData(line.substr(nameEnd + 1), &kept.value)) {
        kept.isValue = true;
      }
    }
    lines.push_back(std::move(kept));
  }
  return true;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// A text that the quoted form carries unchanged: ends in its NUL, holds no
// other NUL and no line breaks.
bool IsPlainText(const RegistryValue& value) {
  if (value.type != REGISTRY_SZ || value.data.empty() || value.data.back() != '\0') return false;
  for (std::size_t i = 0; i + 1 < value.data.size(); ++i) {
    char c = value.data[i];
    if (c == '\0' || c == '\n' || c == '\r') return false;
  }
  return true;
}

std::string FormatValue(const RegistryValue& value) {
  std::string out = value.name.empty() ? "@" : Quote(value.name);
  out.push_back('=');
  char buffer[32];
  if (IsPlainText(value)) {
    out += Quote(value.data.substr(0, value.data.size() - 1));
  } else if (value.type == REGISTRY_DWORD && value.data.size() == 4) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(value.data[i]);
    std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
    out += buffer;
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
    out += buffer;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x",
                    static_cast<unsigned char>(value.data[i]));
      out += buffer;
    }
  }
  return out;
}

bool WriteHive(RegistryHive hive, const Hive& contents) {
  std::string path = RegistryHivePath(hive);
  FsMakeFolder(WindowsDirectory().c_str(), 0700);
  std::string text = "REGEDIT4\n";
  for (const HiveLine& line : contents.head) text += line.text + "\n";
  for (const RegistryKey& key : contents.keys) {
    text += "\n[" + key.path + "]\n";
    for (const HiveLine& line : key.lines) text += (line.isValue ? FormatValue(line.value) : line.text) + "\n";
  }
  // Through "<hive>.new" beside it, renamed into place once on the disk.
  return ReplaceFileContents(path.c_str(), nullptr, text.data(), text.size()) == 0;
}

RegistryKey* FindKey(Hive& contents, const std::string& path) {
  for (RegistryKey& key : contents.keys) {
    if (EqualIgnoringCase(key.path.c_str(), path.c_str())) return &key;
  }
  return nullptr;
}

// The value of that name in `key`, or null.
RegistryValue* FindValue(RegistryKey& key, const char* name) {
  for (HiveLine& line : key.lines) {
    if (line.isValue && EqualIgnoringCase(line.value.name.c_str(), name)) return &line.value;
  }
  return nullptr;
}

}  // namespace

std::string RegistryHivePath(RegistryHive hive) {
  return WindowsDirectory() + "/" + HiveFileName(hive);
}

bool RegistryKeyExists(RegistryHive hive, const char* key) {
  Hive contents;
  return ReadHive(hive, &contents) && FindKey(contents, CleanKey(key)) != nullptr;
}

bool CreateRegistryKey(RegistryHive hive, const char* key) {
  std::string path = CleanKey(key);
  if (path.empty()) return false;
  Hive contents;
  if (!ReadHive(hive, &contents)) return false;
  bool added = false;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') continue;
    std::string prefix = path.substr(0, i);
    if (FindKey(contents, prefix) == nullptr) {
      contents.keys.push_back({prefix, {}});
      added = true;
    }
  }
  return !added || WriteHive(hive, contents);
}

bool QueryRegistryValue(RegistryHive hive, const char* key, const char* name,
                        std::uint32_t* type, std::string* data) {
  Hive contents;
  if (!ReadHive(hive, &contents)) return false;
  RegistryKey* found = FindKey(contents, CleanKey(key));
  if (found == nullptr) return false;
  const RegistryValue* value = FindValue(*found, name != nullptr ? name : "");
  if (value == nullptr) return false;
  if (type != nullptr) *type = value->type;
  if (data != nullptr) *data = value->data;
  return true;
}

bool SetRegistryValue(RegistryHive hive, const char* key, const char* name, std::uint32_t type,
                      const void* data, std::size_t size) {
  Hive contents;
  if (!ReadHive(hive, &contents)) return false;
  RegistryKey* found = FindKey(contents, CleanKey(key));
  if (found == nullptr) return false;
  const char* wanted = name != nullptr ? name : "";
  std::string bytes(static_cast<const char*>(data), size);
  if (RegistryValue* existing = FindValue(*found, wanted)) {
    existing->type = type;
    existing->data = bytes;
  } else {
    // A kept line that opens a bracket but is no key header ends the values
    // a reader takes from this key: the new value goes before it, where it
    // is read back.
    auto at = found->lines.begin();
    while (at != found->lines.end() && (at->isValue || at->text.empty() || at->text[0] != '[')) ++at;
    HiveLine line;
    line.isValue = true;
    line.value = {wanted, type, bytes};
    found->lines.insert(at, std::move(line));
  }
  return WriteHive(hive, contents);
}
