// Shared by the start-up tests: an installation in a private folder (the
// Windows directory with Orvane.INI, the program folder with the preferences
// and the system's parts), part images built from records, and a fixture
// with the test drivers registered that runs the exit list afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drivers/testing/test_drivers.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "include/object_records.h"
#include "engine/engine_settings.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "include/part_header.h"
#include "platform/exit_list.h"
#include "shell/bank_pointer_table.h"
#include "world/tests/test_files.h"

namespace startup_test {

using testfiles::Bytes;

inline void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A text with its NUL, as message records hold them.
inline Bytes Text(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// A part name in its 80-byte field.
inline Bytes Name(const std::string& name) {
  Bytes out(80, 0);
  std::memcpy(out.data(), name.data(), name.size());
  return out;
}

using Records = std::vector<std::pair<std::uint16_t, Bytes>>;

// A part image: the header with `tag` and version 4.00, the records, the end
// of the list.
inline Bytes PartImage(const char* tag, const Records& records) {
  Bytes out(PART_HEADER_SIZE, 0);
  std::memcpy(out.data(), PartSignature, sizeof PartSignature);
  std::memcpy(out.data() + PART_HEADER_TAG, tag, std::strlen(tag) < 4 ? std::strlen(tag) : 4);
  out[PART_HEADER_VERSION] = 4;
  for (const auto& [kind, body] : records) {
    Put16(out, kind);
    Put16(out, static_cast<unsigned>(body.size() + 4));
    out.insert(out.end(), body.begin(), body.end());
  }
  Put16(out, 0xFFFF);
  return out;
}

// A world part: one run holding a whole object record, then the end of the list.
inline Bytes WorldPartImage() {
  Bytes out = PartImage("WRLD", {{0, Bytes(OBJECT_RECORD_SIZE - 4, 0)}});
  Put16(out, 0xFFFF);
  return out;
}

// A world container of named members.
inline Bytes Container(const std::vector<std::pair<std::string, Bytes>>& members) {
  Bytes out(PART_HEADER_SIZE, 0);
  std::memcpy(out.data(), PartSignature, sizeof PartSignature);
  std::memcpy(out.data() + PART_HEADER_TAG, ".ZWD", 4);
  out[PART_HEADER_VERSION] = 4;
  Put16(out, static_cast<unsigned>(members.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(out.size() + 22 * members.size());
  for (const auto& [name, bytes] : members) {
    Bytes entry(22, 0);
    std::memcpy(entry.data(), name.data(), name.size());
    for (int i = 0; i < 4; ++i) entry[14 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    const auto size = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) entry[18 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    out.insert(out.end(), entry.begin(), entry.end());
    offset += size;
  }
  for (const auto& member : members) out.insert(out.end(), member.second.begin(), member.second.end());
  return out;
}

// The system message part of the tests: a banner as message 0, and a text
// of its own for each numbered failure of start-up.
inline Bytes SystemMessagePart() {
  Records records = {{0, Text("Orvane test installation")}};
  for (int k = 149; k <= 187; ++k) records.push_back({static_cast<std::uint16_t>(k), Text("failure " + std::to_string(k))});
  return PartImage("MESS", records);
}

// The preferences' records that name the system's own parts.
inline Records SystemPartRecords() {
  return {{29, Name("SYSMSG.MSG")},
          {14, Name("SYSTEM.FNT")},
          {13, Name("SYSTEM.RSC")},
          {17, Name("SYSTEM.SPR")}};
}

// Every test driver selected: the order of the class groups is the order of
// the device records.
inline Bytes DeviceRecords(bool withNetwork) {
  Bytes out;
  auto group = [&](unsigned driverClass, std::vector<unsigned> types) {
    Put16(out, driverClass);
    Put16(out, static_cast<unsigned>(6 + 5 * types.size()));
    Put16(out, static_cast<unsigned>(types.size()));
    for (unsigned type : types) {
      Put16(out, type);
      out.push_back(0x01);
      Put16(out, 0);
    }
  };
  group(0, {1});
  group(1, {1});
  group(3, {2});
  group(4, {1});
  group(5, {2});
  group(6, {3});
  if (withNetwork) group(8, {1});
  group(9, {1});
  Put16(out, 0xFFFF);
  return out;
}

// The multi-user record: user count, station, waits.
inline Bytes MultiUser(unsigned users) {
  Bytes out;
  Put16(out, users);
  Put16(out, 0);
  for (int i = 0; i < 12; ++i) out.push_back(i == 0 ? 100 : 0);
  return out;
}

// A world's configuration with the world, shape and palette parts it must
// name, written beside it as CASTLE.*; more records follow.
inline Bytes WriteWorld(const std::string& folder, const Records& more = {}) {
  testfiles::WriteBytes(folder + "/CASTLE.WLD", WorldPartImage());
  testfiles::WriteBytes(folder + "/CASTLE.SHP", PartImage("SHAP", {}));
  testfiles::WriteBytes(folder + "/CASTLE.PAL", PartImage("PALT", {}));
  Records records = {{8, Name("CASTLE.WLD")}, {7, Name("CASTLE.SHP")}, {1, Name("CASTLE.PAL")}};
  records.insert(records.end(), more.begin(), more.end());
  return PartImage("CNFG", records);
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunExitList();
    program = folder / "prog";
    windows = folder / "win";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(windows);
    setenv("ORVANE_WINDOWS_DIR", windows.c_str(), 1);
    setenv("ORVANE_PROGRAM_FOLDER", program.c_str(), 1);
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\n");
    testfiles::WriteBytes(program + "/SYSMSG.MSG", SystemMessagePart());
    testfiles::WriteBytes(program + "/SYSTEM.FNT", PartImage("FONT", {{0, Bytes(16, 1)}}));
    testfiles::WriteBytes(program + "/SYSTEM.RSC", PartImage("RESC", {}));
    Bytes sprites = PartImage("SPRT", {});
    sprites.resize(PART_HEADER_SIZE);
    Put16(sprites, 1);
    sprites.insert(sprites.end(), 8, 0);
    testfiles::WriteBytes(program + "/SYSTEM.SPR", sprites);
    ClearDriverClassTable();
    ResetTestDrivers();
    DriverEnv = DriverEnvironment{};
    ResetEngineSettings();
    RegisterTestDrivers(RegisterDriverTable);
    // The banks renew what points into them as the program's do.
    programTable_ = BankPointerTable();
    SetBankPointerTable(std::span<const BankPointerRow>(BANK_POINTER_TABLE, BANK_POINTER_ROWS));
  }

  void TearDown() override {
    RunExitListOutput();
    SetBankPointerTable(programTable_);
    ClearDriverClassTable();
    DriverEnv = DriverEnvironment{};
    RestoreBuiltInSystemMessages();
    ResetExitText();
    unsetenv("ORVANE_WINDOWS_DIR");
    unsetenv("ORVANE_PROGRAM_FOLDER");
  }

  void WritePreferences(const Records& records) {
    testfiles::WriteBytes(program + "/YIS.CFG", PartImage("CNFG", records));
  }

  // The preferences of a working installation, with `more` records after
  // the system parts.
  void WriteInstallation(const Records& more = {}) {
    Records records = SystemPartRecords();
    records.insert(records.end(), more.begin(), more.end());
    WritePreferences(records);
  }

  // The driver calls that open or close a driver, in order.
  static std::vector<std::string> OpensAndCloses() {
    std::vector<std::string> lines;
    for (const std::string& line : TestDriverLog()) {
      if (line.rfind("open ", 0) == 0 || line.rfind("close ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // Runs the exit list and gives what it wrote to standard output.
  static std::string RunExitListOutput() {
    ::testing::internal::CaptureStdout();
    RunExitList();
    return ::testing::internal::GetCapturedStdout();
  }

  testfiles::TempFolder folder;
  std::string program;
  std::string windows;
  std::span<const BankPointerRow> programTable_;
};

}  // namespace startup_test
