// Test stand-ins for the viewer services the library tests need before the
// script machine and driver selection exist: a keyword table, a driver
// registration and a script value stack, installed into their service slots.
// Also a fixture that leaves the viewer's record and library slots as it found
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/driver_classes.h"
#include "engine/host/library_loader.h"
#include "engine/host/viewer_service_record.h"
#include "engine/host/tests/libraries/test_trace.h"
#include "platform/address_space.h"
#include "platform/library.h"
#include "world/memory_blocks.h"

namespace library_test {

struct FakeKeyword {
  bool used = false;
  std::uint8_t record[27] = {};
  void (*handler)() = nullptr;
};

struct StackValue {
  std::uint16_t type;
  std::uint32_t value;
  std::string text;
};

struct FakeServices {
  FakeKeyword keywords[256];
  std::vector<StackValue> stack;
  std::string popped_string;
  TestTrace trace{};
};

inline FakeServices& Fakes() {
  static FakeServices fakes;
  return fakes;
}

inline std::int16_t FakeAddScriptKeyword(const std::uint8_t* record, void (*handler)()) {
  FakeServices& f = Fakes();
  for (const FakeKeyword& k : f.keywords) {
    if (k.used && std::strncmp(reinterpret_cast<const char*>(k.record),
                               reinterpret_cast<const char*>(record), 10) == 0)
      return -4;
  }
  int requested = record[10] | (record[11] << 8);
  int row = -1;
  if (requested >= 0x400 && requested <= 0x4FF && !f.keywords[requested & 255].used) row = requested & 255;
  for (int i = 0; row < 0 && i < 256; ++i) {
    if (!f.keywords[i].used) row = i;
  }
  if (row < 0) return -1;
  f.keywords[row].used = true;
  std::memcpy(f.keywords[row].record, record, 27);
  f.keywords[row].handler = handler;
  return static_cast<std::int16_t>(0x400 + row);
}

inline std::int16_t FakeRemoveScriptKeyword(std::int16_t n) {
  FakeKeyword& k = Fakes().keywords[n & 255];
  if (!k.used) return -1;
  k = FakeKeyword{};
  return 0;
}

inline const FakeKeyword* FindFakeKeyword(const char* name) {
  for (const FakeKeyword& k : Fakes().keywords) {
    if (k.used && std::strcmp(reinterpret_cast<const char*>(k.record), name) == 0) return &k;
  }
  return nullptr;
}

inline std::uint32_t FakePushScriptValue(std::uint16_t type, std::uint32_t value) {
  Fakes().stack.push_back({type, value, {}});
  return value;
}

inline std::uint32_t FakePopScriptValue(std::int16_t) {
  auto& stack = Fakes().stack;
  if (stack.empty()) return 0;
  std::uint32_t value = stack.back().value;
  stack.pop_back();
  return value;
}

// As the machine's: the popped string's 32-bit address in low memory, each
// valid until the same buffer is used again four pops later.
inline std::uint32_t FakePopScriptString(std::int16_t) {
  auto& stack = Fakes().stack;
  if (stack.empty()) return 0;
  Fakes().popped_string = stack.back().text;
  stack.pop_back();
  static char* kept[4];
  static int next = 0;
  FreeMemory(kept[next]);
  const std::string& text = Fakes().popped_string;
  kept[next] = static_cast<char*>(AllocateMemory(static_cast<std::int32_t>(text.size() + 1)));
  std::memcpy(kept[next], text.c_str(), text.size() + 1);
  const std::uint32_t address = Address32(kept[next]);
  next = (next + 1) % 4;
  return address;
}

inline void PushString(const char* text) { Fakes().stack.push_back({0x40, 0, text}); }

template <typename Function>
void* Slot(Function* function) {
  return reinterpret_cast<void*>(function);
}

// Every test starts with a clean record, the stand-ins installed and no
// library loaded, and ends with every library unloaded and the record back.
class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_record_ = ViewerServiceRecord;
    Fakes().~FakeServices();
    new (&Fakes()) FakeServices();
    ServiceRecord& r = ViewerServiceRecord;
    r.slot[ServiceSlot::SvcAddScriptKeyword] = Slot(&FakeAddScriptKeyword);
    r.slot[ServiceSlot::SvcRemoveScriptKeyword] = Slot(&FakeRemoveScriptKeyword);
    r.slot[ServiceSlot::SvcPushScriptValue] = Slot(&FakePushScriptValue);
    r.slot[ServiceSlot::SvcPopScriptValue] = Slot(&FakePopScriptValue);
    r.slot[ServiceSlot::SvcPopScriptString] = Slot(&FakePopScriptString);
    r.slot[TEST_TRACE_SLOT] = &Fakes().trace;
    record_before_loading_ = ViewerServiceRecord;
    setenv("ORVANE_PROGRAM_FOLDER", ORVANE_TEST_LIBRARY_DIR, 1);
    SetTrustedLibraryFolders(nullptr);
    SetWorldLibrariesAllowed(false);
    SetLibraryPluginMode(false);
    SetContainerMemberExtractor(nullptr);
  }

  void TearDown() override {
    UnloadAllLibraries();
    UnloadConfiguredLibraries();
    ClearDriverClassTable();
    ViewerServiceRecord = saved_record_;
    unsetenv("ORVANE_PROGRAM_FOLDER");
  }

  static bool RecordsEqual(const ServiceRecord& a, const ServiceRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  static std::string Trace() { return Fakes().trace.text; }
  static void ClearTrace() { Fakes().trace.text[0] = '\0'; }

  // An export of the library in slot `index`.
  template <typename T>
  static T Export(std::uint16_t index, const char* name) {
    return reinterpret_cast<T>(FindLibraryExportForTest(index, name));
  }
  static void* FindLibraryExportForTest(std::uint16_t index, const char* name) {
    return FindLibraryExport(LibrarySlots[index].module, name);
  }

  ServiceRecord saved_record_{};
  ServiceRecord record_before_loading_{};
};

}  // namespace library_test
