// The compiler's and the regenerator's tests: compiling a text into buffers
// of the low arena, the world's NameList with object names and variable
// names, and reading a CommentRecord back.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "include/little_endian.h"
#include "script/compiler.h"
#include "script/tests/script_test_support.h"
#include "world/part_format.h"

struct Compiled {
  int status;
  std::vector<std::uint8_t> code;
  std::vector<std::uint8_t> comments;  // the whole record
  std::vector<std::uint8_t> names;     // the whole record
  const char* text;                    // the compiled text, kept by the fixture
};

// A world NameList: an empty part-wide run, then one run per object with its
// name record (kind 0) and, when given, its VariableNameRecord (kind 2). It
// stands as the world's list while it lives.
class WorldNames {
 public:
  WorldNames() : saved_(WorldNameList) { Rebuild(); }
  ~WorldNames() { WorldNameList = saved_; }
  WorldNames(const WorldNames&) = delete;
  WorldNames& operator=(const WorldNames&) = delete;

  void Object(std::uint16_t number, const std::string& name,
              const std::vector<std::pair<int, std::string>>& variables = {}) {
    std::vector<std::uint8_t> run;
    std::vector<std::uint8_t> record(6 + name.size() + 1, 0);
    WriteU16LE(&record[0], 0);
    WriteU16LE(&record[2], static_cast<std::uint16_t>(record.size()));
    WriteU16LE(&record[4], number);
    std::memcpy(&record[6], name.c_str(), name.size());
    run.insert(run.end(), record.begin(), record.end());
    if (!variables.empty()) {
      std::vector<std::uint8_t> v(6 + 10 * variables.size(), 0);
      WriteU16LE(&v[0], 2);
      WriteU16LE(&v[2], static_cast<std::uint16_t>(v.size()));
      WriteU16LE(&v[4], static_cast<std::uint16_t>(variables.size()));
      for (std::size_t i = 0; i < variables.size(); ++i) {
        v[6 + 10 * i] = static_cast<std::uint8_t>(variables[i].first);
        std::strncpy(reinterpret_cast<char*>(&v[7 + 10 * i]), variables[i].second.c_str(), 8);
      }
      run.insert(run.end(), v.begin(), v.end());
    }
    run.push_back(0xFF);
    run.push_back(0xFF);
    runs_.push_back(run);
    Rebuild();
  }

 private:
  void Rebuild() {
    bytes_ = {0xFF, 0xFF};
    for (const auto& run : runs_) bytes_.insert(bytes_.end(), run.begin(), run.end());
    bytes_.push_back(0xFF);
    bytes_.push_back(0xFF);
    WorldNameList = {bytes_.data(), bytes_.data() + bytes_.size()};
  }
  NameListBounds saved_;
  std::vector<std::vector<std::uint8_t>> runs_;
  std::vector<std::uint8_t> bytes_;
};

// The entries of a CommentRecord: (code offset, text).
inline std::vector<std::pair<int, std::string>> CommentsOf(const std::vector<std::uint8_t>& record) {
  std::vector<std::pair<int, std::string>> out;
  if (record.size() < 6) return out;
  const std::size_t length = ReadU16LE(&record[2]);
  std::size_t at = 4;
  while (at + 2 <= length && at + 2 <= record.size()) {
    const int offset = ReadU16LE(&record[at]);
    if (offset == COMMENT_RECORD_END) break;
    const char* text = reinterpret_cast<const char*>(&record[at + 2]);
    out.emplace_back(offset, text);
    at += 2 + std::strlen(text) + 1;
  }
  return out;
}

class CompileFixture : public ScriptTest {
 protected:
  // Compiles `text` into arena buffers; with `records` the comment and name
  // records are filled too.
  Compiled Compile(const std::string& text, bool records = false) {
    texts_.push_back(text);
    const char* kept = texts_.back().c_str();
    constexpr std::size_t kRoom = 32767;
    auto* code = static_cast<std::uint8_t*>(AllocateMemory(kRoom));
    auto* comments = static_cast<std::uint8_t*>(AllocateMemory(kRoom));
    auto* names = static_cast<std::uint8_t*>(AllocateMemory(kRoom));
    const CompileOutput output{code, kRoom, records ? comments : nullptr, kRoom, records ? names : nullptr, kRoom};
    Compiled out{CompileScriptInto(kept, output), {}, {}, {}, kept};
    if (out.status > 0) out.code.assign(code, code + out.status);
    if (records) {
      out.comments.assign(comments, comments + ReadU16LE(comments + 2));
      out.names.assign(names, names + ReadU16LE(names + 2));
    }
    FreeMemory(code);
    FreeMemory(comments);
    FreeMemory(names);
    return out;
  }

  std::deque<std::string> texts_;
};
