#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/profile.h"
#include "platform/text_case.h"

namespace {

struct RegistryValue {
  std::string name;
  std::uint32_t type;
  std::string data;
};

struct RegistryKey {
  std::string path;
  std::vector<RegistryValue> values;
};

using Hive = std::vector<RegistryKey>;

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

Hive ReadHive(RegistryHive hive) {
  Hive result;
  std::ifstream in(RegistryHivePath(hive), std::ios::binary);
  std::string line;
  RegistryKey* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      current = nullptr;
      if (line.back() != ']') continue;
      result.push_back({CleanKey(line.substr(1, line.size() - 2).c_str()), {}});
      current = &result.back();
      continue;
    }
    if (current == nullptr) continue;
    RegistryValue value;
    std::size_t end = 0;
    if (line[0] == '@') {
      end = 1;
    } else if (!ReadQuoted(line, 0, &value.name, &end)) {
      continue;
    }
    if (end >= line.size() || line[end] != '=') continue;
    if (ParseData(line.substr(end + 1), &value)) current->values.push_back(std::move(value));
  }
  return result;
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

bool WriteHive(RegistryHive hive, const Hive& keys) {
  std::string path = RegistryHivePath(hive);
  mkdir(WindowsDirectory().c_str(), 0700);
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "REGEDIT4\n";
    for (const RegistryKey& key : keys) {
      out << "\n[" << key.path << "]\n";
      for (const RegistryValue& value : key.values) out << FormatValue(value) << "\n";
    }
    out.flush();
    if (!out) {
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

RegistryKey* FindKey(Hive& keys, const std::string& path) {
  for (RegistryKey& key : keys) {
    if (EqualIgnoringCase(key.path.c_str(), path.c_str())) return &key;
  }
  return nullptr;
}

}  // namespace

std::string RegistryHivePath(RegistryHive hive) {
  return WindowsDirectory() + "/" + HiveFileName(hive);
}

bool RegistryKeyExists(RegistryHive hive, const char* key) {
  Hive keys = ReadHive(hive);
  return FindKey(keys, CleanKey(key)) != nullptr;
}

bool CreateRegistryKey(RegistryHive hive, const char* key) {
  std::string path = CleanKey(key);
  if (path.empty()) return false;
  Hive keys = ReadHive(hive);
  bool added = false;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') continue;
    std::string prefix = path.substr(0, i);
    if (FindKey(keys, prefix) == nullptr) {
      keys.push_back({prefix, {}});
      added = true;
    }
  }
  return !added || WriteHive(hive, keys);
}

bool QueryRegistryValue(RegistryHive hive, const char* key, const char* name,
                        std::uint32_t* type, std::string* data) {
  Hive keys = ReadHive(hive);
  RegistryKey* found = FindKey(keys, CleanKey(key));
  if (found == nullptr) return false;
  const char* wanted = name != nullptr ? name : "";
  for (const RegistryValue& value : found->values) {
    if (EqualIgnoringCase(value.name.c_str(), wanted)) {
      if (type != nullptr) *type = value.type;
      if (data != nullptr) *data = value.data;
      return true;
    }
  }
  return false;
}

bool SetRegistryValue(RegistryHive hive, const char* key, const char* name, std::uint32_t type,
                      const void* data, std::size_t size) {
  Hive keys = ReadHive(hive);
  RegistryKey* found = FindKey(keys, CleanKey(key));
  if (found == nullptr) return false;
  RegistryValue value{name != nullptr ? name : "", type,
                      std::string(static_cast<const char*>(data), size)};
  for (RegistryValue& existing : found->values) {
    if (EqualIgnoringCase(existing.name.c_str(), value.name.c_str())) {
      existing.type = type;
      existing.data = value.data;
      return WriteHive(hive, keys);
    }
  }
  found->values.push_back(std::move(value));
  return WriteHive(hive, keys);
}
