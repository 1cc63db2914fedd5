#include "shell/device_info_file.h"

#include <cstring>
#include <string>

#include "engine/base/number_text.h"

namespace {

// The number and whether its text is one (a good terminator after it).
bool ReadInfNumber(const char* text, std::int32_t* value) {
  *value = -1;
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ') ++p;
  std::int32_t read = 0;
  const char* end;
  if (p[0] == '$') {
    end = ParseHex(&read, p + 1);
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    end = ParseHex(&read, p + 2);
  } else {
    end = ParseDecimal(&read, p);
  }
  if (end == nullptr) return false;
  // Blanks or minus signs alone are no number.
  const char* digits = p[0] == '$' ? p + 1 : (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? p + 2 : p;
  bool any = false;
  for (const char* q = digits; q < end; ++q) any = any || (*q != ' ' && *q != '-');
  if (!any) {
    *value = -1;
    return false;
  }
  switch (*end) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case ';':
      *value = read;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::int32_t ParseInfNumber(const char* text) {
  std::int32_t value;
  ReadInfNumber(text, &value);
  return value;
}

namespace {

class InfReader {
 public:
  InfReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // The next line as the classic line read gives it: at most 79 characters,
  // its line end kept when it fits; empty at the end of the file.
  std::string Line() {
    std::string line;
    while (at_ < size_ && line.size() < 79) {
      const char c = static_cast<char>(bytes_[at_++]);
      line += c;
      if (c == '\n') break;
    }
    return line;
  }

  // The next token, and whether the end of the file ended it.
  bool Token(std::string* token, bool* endedByFile) {
    token->clear();
    while (at_ < size_ && IsSpace(bytes_[at_])) ++at_;
    if (at_ >= size_ || bytes_[at_] == 0) return false;
    while (at_ < size_ && !IsSpace(bytes_[at_]) && bytes_[at_] != 0 && token->size() < 79) {
      *token += static_cast<char>(bytes_[at_++]);
    }
    *endedByFile = at_ >= size_;
    return true;
  }

 private:
  static bool IsSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The name at the start of a line, up to the first separator, at most 12
// characters. False when what is there cannot be a file of the folder it is
// looked for in (a path, or a name that climbs out of it).
bool TakeName(const std::string& line, const char* separators, char* out) {
  std::size_t n = 0;
  while (n < line.size() && line[n] != '\0' && std::strchr(separators, line[n]) == nullptr &&
         line[n] != '\n') {
    ++n;
  }
  const std::string name = line.substr(0, n < 12 ? n : 12);
  if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") return false;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

DeviceInfoFault ReadDeviceInfo(const std::uint8_t* bytes, std::size_t size, const char* separators,
                               DeviceInfo* out) {
  *out = DeviceInfo{};
  if (separators == nullptr) separators = " \t\r\n;";
  InfReader reader(bytes, size);
  const std::string driver = reader.Line();
  const std::string resource = reader.Line();
  const std::string driverClass = reader.Line();
  const std::string kind = reader.Line();

  if (!TakeName(driver, separators, out->driverName)) return DeviceInfoFault::NotAPlainName;
  if (out->driverName[0] == '\0') return DeviceInfoFault::NoDriverName;
  const bool blank = resource.empty() || resource[0] == ' ' || (resource[0] >= '\t' && resource[0] <= '\r');
  if (!blank && !TakeName(resource, separators, out->resourceName)) return DeviceInfoFault::NotAPlainName;
  out->driverClass = ParseInfNumber(driverClass.c_str());
  if (out->driverClass < 0) return DeviceInfoFault::ClassNotANumber;
  out->kind = ParseInfNumber(kind.c_str());
  if (out->kind < 0 || out->kind > 0xFFFF) return DeviceInfoFault::KindNotANumber;

  std::string token;
  bool endedByFile = false;
  if (!reader.Token(&token, &endedByFile)) return DeviceInfoFault::NoCount;
  std::int32_t count = 0;
  if (!ReadInfNumber(token.c_str(), &count)) return DeviceInfoFault::NoCount;
  if (count > DEVICE_INFO_MAX_VALUES) count = DEVICE_INFO_MAX_VALUES;
  if (count < 0) count = 0;
  out->data[0] = static_cast<std::uint8_t>(count);
  for (std::int32_t i = 0; i < count; ++i) {
    // A value the file does not finish (no line end after the last one) is
    // not kept, and a file that stops short of its count is not believed.
    if (!reader.Token(&token, &endedByFile) || endedByFile) return DeviceInfoFault::FewerValues;
    out->data[1 + i] = static_cast<std::uint8_t>(ParseInfNumber(token.c_str()) & 0xFF);
  }
  return DeviceInfoFault::None;
}
