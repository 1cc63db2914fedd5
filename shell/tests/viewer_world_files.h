// Worlds that tests write as containers and run in the viewer program: hand-
// written records and byte code, compiled scripts, and a fixture with its
// own windows folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/viewpoint_record.h"
#include "include/little_endian.h"
#include "script/byte_code.h"
#include "script/compiler.h"
#include "platform/world_files.h"
#include "platform/world_read_answers.h"
#include "script/keyword_table.h"
#include "world/tests/test_files.h"
#include "world/tests/world_container_files.h"

// A key-table record's body: {key number (row x 256 + scan code), command
// event} for each key.
inline Bytes KeyTableRecord(const std::vector<std::pair<int, std::uint32_t>>& keys) {
  Bytes out(2 + 6 * keys.size());
  WriteU16LE(out.data(), static_cast<std::uint16_t>(keys.size()));
  std::size_t at = 2;
  for (const auto& [index, code] : keys) {
    WriteU16LE(out.data() + at, static_cast<std::uint16_t>(index));
    WriteU32LE(out.data() + at + 2, code);
    at += 6;
  }
  return out;
}

// The built-in world's viewpoint names input-settings record 35; this world
// has one, the first, which its viewpoint selects instead.
inline void SelectFirstInputSettings(Bytes& world) {
  // The viewpoint entry's head: its length 54, object 0, then three objects
  // none; the input-settings byte is 25 bytes in.
  const Bytes head{54, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto at = std::search(world.begin(), world.end(), head.begin(), head.end());
  ASSERT_NE(at, world.end());
  ASSERT_EQ(at[25], 35);
  at[25] = 0;
}

// A viewpoint record's body for the view a test world draws: the whole
// display, keeping the world's key table, with its gauges after it.
inline Bytes ViewpointBody(const std::vector<Bytes>& gauges = {}) {
  ViewpointRecord v{};
  v.winflags = WIN_FULL | WIN_ASPECT;
  v.zoom = 8192;
  v.backpicture = -1;
  v.zonerecord = -1;
  v.keyrecord = static_cast<std::int16_t>(0xFFFE);
  v.nextwin = -1;
  v.backdrop = -1;
  v.gaugecount = static_cast<std::uint16_t>(gauges.size());
  Bytes out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  for (const Bytes& g : gauges) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// Byte code written by hand: an extended opcode with its prefix byte, and
// literals.
inline void Extended(Bytes& code, std::uint16_t opcode) {
  code.push_back(OpcodePrefixByte(opcode));
  code.push_back(static_cast<std::uint8_t>(opcode));
}
inline void ObjectLiteral(Bytes& code, std::uint16_t n) {
  code.insert(code.end(), {OP_OBJECT_LITERAL, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
}
inline void IntLiteral(Bytes& code, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  code.insert(code.end(), {OP_INT32, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                           static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)});
}
// movable #n, 1; ypos #n = y: the object lifted to y.
inline void LiftObject(Bytes& code, std::uint16_t n, std::int32_t y) {
  ObjectLiteral(code, n);
  IntLiteral(code, 1);
  Extended(code, 0x11B);
  ObjectLiteral(code, n);
  Extended(code, 0x111);
  IntLiteral(code, y);
  code.push_back(0x42);  // "="
  code.push_back(OP_DROP);
}
// delete #n, then the end: a script that deletes its own object stops.
inline void DeleteAndEnd(Bytes& code, std::uint16_t n) {
  ObjectLiteral(code, n);
  Extended(code, 0x2B3);
  code.push_back(OP_DROP);
  code.push_back(OP_END);
}
inline void TextLiteral(Bytes& code, const std::string& text) {
  const auto length = static_cast<std::uint16_t>(text.size() + 1);
  code.insert(code.end(), {OP_TEXT, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)});
  code.insert(code.end(), text.begin(), text.end());
  code.push_back(0);
}

// The byte code of a script's source, as the compiler writes it.
inline Bytes Compiled(const char* source) {
  std::vector<std::uint8_t> code(32767);
  const CompileOutput output{code.data(), code.size(), nullptr, 0, nullptr, 0};
  const std::int16_t length = CompileScriptInto(source, output);
  EXPECT_GT(length, 0) << source << ": " << CompileStatusText(length);
  code.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return code;
}

// A sprite part of one sprite of width x height texels, all of `colour`.
inline Bytes OneColourSpritePart(int width, int height, std::uint8_t colour) {
  Bytes part = CopyPart(DefaultWorldPart());
  part.resize(PART_HEADER_SIZE);
  std::memcpy(part.data() + PART_HEADER_TAG, "SPRT", 4);
  WriteU32LE(part.data() + 240, 0);
  Bytes directory(2 + 2 * 8, 0);
  WriteU16LE(directory.data(), 2);
  WriteU16LE(directory.data() + 2 + 8, static_cast<std::uint16_t>(width));
  WriteU16LE(directory.data() + 2 + 8 + 2, static_cast<std::uint16_t>(height));
  WriteU32LE(directory.data() + 2 + 8 + 4, static_cast<std::uint32_t>(PART_HEADER_SIZE + directory.size()));
  part.insert(part.end(), directory.begin(), directory.end());
  part.insert(part.end(), static_cast<std::size_t>(width * height), colour);
  return part;
}

// The byte code of a script that calls linkto, compiled with the keyword the
// web-link library registers in the viewer (the opcode it asks for is free in
// both places, so both give it the same one).
inline Bytes CompiledWithLinkTo(const char* source) {
  KeywordRecord linkto{};
  std::memcpy(linkto.name, "linkto", 6);
  linkto.opcode = 0x04FD;
  linkto.arity = 0x31;
  linkto.resultType = OPERAND_INTEGER;
  linkto.argumentTypes[0] = OPERAND_STRING;
  linkto.argumentTypes[1] = OPERAND_STRING;
  linkto.argumentTypes[2] = OPERAND_INTEGER;
  const int opcode = AddScriptKeyword(&linkto, [] {});
  EXPECT_EQ(opcode, 0x04FD);
  Bytes code = Compiled(source);
  RemoveScriptKeyword(opcode);
  return code;
}

// The records of a part file (kind, body), read from its header on.
inline std::vector<std::pair<std::uint16_t, Bytes>> PartRecords(const Bytes& part) {
  std::vector<std::pair<std::uint16_t, Bytes>> records;
  std::size_t at = PART_HEADER_SIZE;
  while (at + 4 <= part.size() && ReadU16LE(part.data() + at) != 0xFFFF) {
    const std::uint16_t length = ReadU16LE(part.data() + at + 2);
    if (length < 4 || at + length > part.size()) break;
    records.emplace_back(ReadU16LE(part.data() + at), Bytes(part.begin() + at + 4, part.begin() + at + length));
    at += length;
  }
  return records;
}

inline Bytes WithRecords(const Bytes& part, const std::vector<std::pair<std::uint16_t, Bytes>>& records) {
  Bytes out(part.begin(), part.begin() + PART_HEADER_SIZE);
  for (const auto& [kind, body] : records) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    WriteU16LE(out.data() + at, kind);
    WriteU16LE(out.data() + at + 2, static_cast<std::uint16_t>(body.size() + 4));
    out.insert(out.end(), body.begin(), body.end());
  }
  out.push_back(0xFF);
  out.push_back(0xFF);
  return out;
}

inline Bytes TextBody(const std::string& text) {
  Bytes body(text.begin(), text.end());
  body.push_back(0);
  return body;
}

// The installation's system message part with `changed` put in.
inline Bytes ChangedSystemMessages(const std::vector<std::pair<std::uint16_t, std::string>>& changed) {
  const Bytes installed = testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.MSG");
  auto records = PartRecords(installed);
  for (const auto& [kind, text] : changed) {
    bool found = false;
    for (auto& record : records) {
      if (record.first != kind) continue;
      record.second = TextBody(text);
      found = true;
    }
    if (!found) records.emplace_back(kind, TextBody(text));
  }
  return WithRecords(installed, records);
}

// The data folder of the world at `world` for a viewer run with the home
// folder `home` (and neither ORVANE_DATA_DIR nor XDG_DATA_HOME), as a user's
// viewer finds it.
inline std::string DataFolderWithHome(const std::string& home, const std::string& world) {
  auto environment = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  const std::string saved[] = {environment("HOME"), environment("ORVANE_DATA_DIR"), environment("XDG_DATA_HOME")};
  setenv("HOME", home.c_str(), 1);
  unsetenv("ORVANE_DATA_DIR");
  unsetenv("XDG_DATA_HOME");
  const std::string data = WorldDataFolder(world.c_str());
  setenv("HOME", saved[0].c_str(), 1);
  setenv("ORVANE_DATA_DIR", saved[1].c_str(), 1);
  if (!saved[2].empty()) setenv("XDG_DATA_HOME", saved[2].c_str(), 1);
  return data;
}

// The user's yes, kept as the viewer keeps it, for the world at `world` to
// read the files beside it, for a viewer run with the home folder `home`
// (none: the test's own data folder): for tests of what such a world does
// with its loose files, not of the question.
inline void KeepReadYes(const std::string& world, const std::string& home = "") {
  auto environment = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  const std::string saved[] = {environment("HOME"), environment("ORVANE_DATA_DIR"), environment("XDG_DATA_HOME")};
  if (!home.empty()) {
    setenv("HOME", home.c_str(), 1);
    unsetenv("ORVANE_DATA_DIR");
    unsetenv("XDG_DATA_HOME");
  }
  SetWorldReadAnswer(std::filesystem::canonical(world).string(), true);
  ForgetWorldReadAnswers();
  setenv("HOME", saved[0].c_str(), 1);
  setenv("ORVANE_DATA_DIR", saved[1].c_str(), 1);
  if (!saved[2].empty()) setenv("XDG_DATA_HOME", saved[2].c_str(), 1);
}

// A private folder and a windows folder whose preferences find the program.
class ViewerWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows = folder / "win";
    std::filesystem::create_directories(windows);
    testfiles::WriteText(windows + "/Orvane.INI",
                         "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=40,40,680,520\n");
  }
  testfiles::TempFolder folder;
  std::string windows;
};
