// The preferences part: configuration records written field by field.
//
//   record KIND SIZE        a record whose body is SIZE bytes, zero-filled,
//     OFFSET TYPE VALUE     then fields: TYPE u8 u16 u32 i16 i32
//     OFFSET bytes V V ...  or a run of bytes
//   end
//   file KIND NAME          a part or library of the program folder: NAME,
//                           bare, in an 80-byte field
#include "sysdata/sysdata_build.h"
#include "sysdata/sysdata_part.h"

namespace {

// Part and library names sit in 80-byte fields, as the viewer writes them.
constexpr std::size_t NAME_FIELD = 80;

struct FieldType {
  const char* name;
  int bytes;
  std::int64_t low;
  std::int64_t high;
};

constexpr FieldType kFieldTypes[] = {
    {"u8", 1, 0, 0xFF},           {"u16", 2, 0, 0xFFFF},         {"u32", 4, 0, 0xFFFFFFFFLL},
    {"i16", 2, -32768, 32767},    {"i32", 4, -2147483648LL, 2147483647},
};

const FieldType* FindFieldType(const std::string& name) {
  for (const FieldType& t : kFieldTypes) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

void StoreField(std::vector<std::uint8_t>& body, std::size_t at, int bytes, std::int64_t value) {
  auto v = static_cast<std::uint64_t>(value);
  for (int i = 0; i < bytes; ++i) body[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

bool BuildPreferencesPart(const SourceFile& source, std::vector<std::uint8_t>* out,
                          std::string* error) {
  PartImage part("CNFG", "Preferences file ");
  bool inRecord = false;
  std::int64_t kind = 0;
  std::vector<std::uint8_t> body;
  auto fail = [&](const SourceLine& line, const std::string& what) {
    *error = SourceError(source, line, what);
    return false;
  };
  for (const SourceLine& line : source.lines) {
    std::vector<std::string> w = SplitWords(line.text);
    // A field may carry a comment after it.
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (w[i][0] == '#') {
        w.resize(i);
        break;
      }
    }
    if (w.empty()) continue;
    if (inRecord) {
      if (w[0] == "end") {
        part.AddRecord(static_cast<std::uint16_t>(kind), body);
        inRecord = false;
        continue;
      }
      std::int64_t at = 0;
      if (w.size() < 3 || !ParseSourceInteger(w[0], &at) || at < 0) {
        return fail(line, "expected OFFSET TYPE VALUE, OFFSET bytes V..., or end");
      }
      if (w[1] == "bytes") {
        if (static_cast<std::size_t>(at) + w.size() - 2 > body.size()) {
          return fail(line, "bytes past the end of the record");
        }
        for (std::size_t i = 2; i < w.size(); ++i) {
          std::int64_t v = 0;
          if (!ParseSourceInteger(w[i], &v) || v < 0 || v > 0xFF) return fail(line, "bad byte " + w[i]);
          body[at + i - 2] = static_cast<std::uint8_t>(v);
        }
        continue;
      }
      const FieldType* type = FindFieldType(w[1]);
      std::int64_t v = 0;
      if (type == nullptr || w.size() != 3) return fail(line, "unknown field type " + w[1]);
      if (!ParseSourceInteger(w[2], &v) || v < type->low || v > type->high) {
        return fail(line, "bad " + w[1] + " value " + w[2]);
      }
      if (static_cast<std::size_t>(at) + type->bytes > body.size()) {
        return fail(line, "field past the end of the record");
      }
      StoreField(body, static_cast<std::size_t>(at), type->bytes, v);
      continue;
    }
    std::int64_t size = 0;
    if (w[0] == "record" && w.size() == 3 && ParseSourceInteger(w[1], &kind) && kind >= 0 &&
        kind < 0x8000 && ParseSourceInteger(w[2], &size) && size >= 0 && size <= 0xFFFB) {
      body.assign(static_cast<std::size_t>(size), 0);
      inRecord = true;
      continue;
    }
    if (w[0] == "file" && w.size() == 3 && ParseSourceInteger(w[1], &kind) && kind >= 0 &&
        kind < 0x8000) {
      body.clear();
      // A folder in the name would tie the installation to one place.
      if (w[2].find_first_of("\\/:") != std::string::npos) {
        return fail(line, "a file of the program folder is named without a folder");
      }
      if (!PutText(body, w[2], NAME_FIELD)) return fail(line, "the name does not fit 80 bytes");
      part.AddRecord(static_cast<std::uint16_t>(kind), body);
      continue;
    }
    return fail(line, "expected: record KIND SIZE, or file KIND NAME");
  }
  if (inRecord) {
    *error = source.name + ": the last record has no end";
    return false;
  }
  part.AddU16(0xFFFF);
  *out = part.bytes();
  return true;
}
