// Shared by the dialogue tests: dialogues built from a few lines, a resource
// bank holding them, the test drivers set up as the dialogue system polls
// them, and a button kind that asks for its action when pressed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_messages.h"
#include "engine/base/open_dialogue_name.h"
#include "display_list.h"
#include "drivers/testing/test_drivers.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "little_endian.h"
#include "part_header.h"
#include "render/draw_2d.h"
#include "world/part_banks.h"
#include "engine/display_list_buffers.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"
#include "engine/base/alert_box.h"

using Bytes = std::vector<std::uint8_t>;

// The alert box's results as the run returns them.
constexpr std::uint32_t RESULT_OK = DIALOGUE_RESULT_OK;
constexpr std::uint32_t RESULT_CANCEL = DIALOGUE_RESULT_CANCEL;

struct AttrDef {
  int n;
  std::uint16_t descriptor;
  std::uint32_t value;
  std::string text;  // literal strings
};

inline AttrDef Int(int n, std::int64_t v) {
  return {n, ATTR_SOURCE_LITERAL | ATTR_TYPE_INTEGER, static_cast<std::uint32_t>(v), {}};
}
inline AttrDef Text(int n, const std::string& s) { return {n, ATTR_SOURCE_LITERAL | ATTR_TYPE_STRING, 0, s}; }
inline AttrDef Raw(int n, std::uint16_t descriptor, std::uint32_t value) { return {n, descriptor, value, {}}; }
// A bit field of the variable block: width bits from `bit` of byte `offset`.
inline std::uint32_t FieldValue(int offset, int width, int bit) {
  return (static_cast<std::uint32_t>(offset) & 0xFFFF) | (static_cast<std::uint32_t>(width - 1) << 24) |
         (static_cast<std::uint32_t>(bit) << 29);
}

struct ItemDef {
  std::uint16_t kind;
  std::uint16_t id;
  std::vector<AttrDef> attrs;
  std::uint16_t child = NO_DIALOGUE_ITEM;
  std::uint16_t sibling = NO_DIALOGUE_ITEM;
  std::uint16_t nextTab = NO_DIALOGUE_ITEM;
  std::uint16_t previousTab = NO_DIALOGUE_ITEM;
  std::uint16_t hotKey = 0;
  int link = -1;  // -1: the item itself
};

// The records of one dialogue and its end word; the dialogue's flags get bit
// 29 and its attribute 11 the run's length.
inline Bytes DialogueRun(std::vector<ItemDef> items) {
  Bytes out;
  for (int pass = 0; pass < 2; ++pass) {
    out.clear();
    for (const ItemDef& it : items) {
      Bytes r(DIALOGUE_RECORD_HEAD + 6 * LAST_ATTRIBUTE, 0);
      std::string strings;
      WriteU16LE(&r[ITEM_FIELD_KIND], it.kind);
      WriteU16LE(&r[ITEM_FIELD_ID], it.id);
      WriteU16LE(&r[ITEM_FIELD_FIRST_CHILD], it.child);
      WriteU16LE(&r[ITEM_FIELD_NEXT_SIBLING], it.sibling);
      WriteU16LE(&r[ITEM_FIELD_NEXT_TAB], it.nextTab);
      WriteU16LE(&r[ITEM_FIELD_PREVIOUS_TAB], it.previousTab);
      WriteU16LE(&r[ITEM_FIELD_LINK], static_cast<std::uint16_t>(it.link < 0 ? it.id : it.link));
      WriteU16LE(&r[ITEM_FIELD_HOT_KEY], it.hotKey);
      for (const AttrDef& a : it.attrs) {
        std::uint32_t v = a.value;
        if ((a.descriptor & ATTR_SOURCE_MASK) == ATTR_SOURCE_LITERAL && (a.descriptor & ATTR_TYPE_MASK) == ATTR_TYPE_STRING) {
          v = static_cast<std::uint32_t>(r.size() + strings.size());
          strings += a.text;
          strings.push_back('\0');
        }
        WriteU16LE(&r[12 + 6 * a.n], a.descriptor);
        WriteU32LE(&r[14 + 6 * a.n], v);
      }
      r.insert(r.end(), strings.begin(), strings.end());
      WriteU16LE(&r[ITEM_FIELD_SIZE], static_cast<std::uint16_t>(r.size()));
      out.insert(out.end(), r.begin(), r.end());
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    auto& head = items[0].attrs;
    bool flags = false;
    for (AttrDef& a : head) {
      if (a.n == ATTR_VALUE) a = Int(ATTR_VALUE, static_cast<std::int64_t>(out.size()));
      if (a.n == ATTR_FLAGS) {
        a.value |= ITEM_FLAG_DIALOGUE;
        flags = true;
      }
    }
    if (pass == 0) {
      head.push_back(Int(ATTR_VALUE, static_cast<std::int64_t>(out.size())));
      if (!flags) head.push_back(Int(ATTR_FLAGS, ITEM_FLAG_DIALOGUE));
    }
  }
  return out;
}

// A bank image: the part header's 256 bytes, the dialogues, the end word.
inline Bytes BankImage(const std::vector<Bytes>& dialogues) {
  Bytes out(PART_HEADER_SIZE, 0);
  std::memcpy(out.data(), "RESC", 4);
  for (const Bytes& d : dialogues) out.insert(out.end(), d.begin(), d.end());
  out.push_back(0xFF);
  out.push_back(0xFF);
  return out;
}

inline void FillBank(PartBank& bank, const Bytes& image) {
  ASSERT_TRUE(AllocatePartBank(bank, static_cast<std::uint32_t>(image.size() + 64)));
  std::memcpy(bank.buffer, image.data(), image.size());
  bank.used = static_cast<std::uint32_t>(image.size());
}

inline Bytes ReadProgramFile(const std::string& name) {
  std::ifstream in(std::string(ORVANE_PROGRAM_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A plain dialogue head: kind 2 at (x, y) of size (w, h) named `name`.
inline ItemDef DialogueHead(const std::string& name, int x, int y, int w, int h, std::uint16_t child,
                             std::vector<AttrDef> more = {}) {
  ItemDef head{ITEM_KIND_MODAL_DIALOGUE, 0, {Int(1, x), Int(2, y), Int(3, w), Int(4, h), Text(9, name)}, child};
  head.attrs.insert(head.attrs.end(), more.begin(), more.end());
  return head;
}

// A button (kind 6) at (x, y) of 40 x 20 with flags and action.
inline ItemDef Button(std::uint16_t id, int x, int y, std::uint32_t flags, std::uint32_t action,
                       std::uint16_t sibling = NO_DIALOGUE_ITEM) {
  ItemDef b{ITEM_KIND_BUTTON, id,
             {Int(1, x), Int(2, y), Int(3, 40), Int(4, 20), Int(5, flags), Int(8, action)}};
  b.sibling = sibling;
  return b;
}

// The button kind of the tests: a hit rect for every event, and a press of
// the first button or the re-dispatched hot key asks for the action. Every
// message is logged as "code dialogue item".
struct TestKinds {
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  // Items whose number is here refuse to lose the focus.
  static std::vector<std::uint16_t>& Refusing() {
    static std::vector<std::uint16_t> r;
    return r;
  }
  static std::int32_t ButtonHandler(ItemMessage* m) {
    Log().push_back(std::to_string(m->code) + " " + std::to_string(m->dialogue) + " " + std::to_string(m->item));
    switch (m->code) {
      case ITEM_MSG_OPEN:
        AddItemHitRect(m, 0, 0xFFFE);
        return 0;
      case ITEM_MSG_FOCUS:
        if (m->parameter.focus.direction == FOCUS_LOSE) {
          for (std::uint16_t r : Refusing()) {
            if (r == m->item) return 1;
          }
        }
        return 0;
      case ITEM_MSG_EVENT: {
        const DialogueEvent* e = m->parameter.event;
        if ((e->code == DIALOGUE_EVENT_PRESS && (e->character & 1) != 0) ||
            (e->code == DIALOGUE_EVENT_KEY && e->character == 0xFFFF)) {
          RequestDialogueAction();
        } else if (e->code == DIALOGUE_EVENT_KEY) {
          ReturnKeyToWorld();
        }
        return 0;
      }
      default:
        return 0;
    }
  }
};

// The test drivers as the dialogue system meets them: keyboard, mouse and
// display A current, a tick variable the test sets, display lists for the
// drawing, the table of open dialogues empty.
class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearDriverClassTable();
    ResetTestDrivers();
    RegisterTestDrivers(RegisterDriverTable);
    for (int c = 0; c < DRIVER_CLASS_COUNT; ++c) CurrentDriverIndex[c] = 0;
    mode_ = DisplayModeRecord{640, 480, 256, 0, 8, 2};
    savedDisplay_ = DisplayRecords[0];
    DisplayRecords[0] = &mode_;
    CurrentMouseRecord = reinterpret_cast<MouseRecord*>(CallDriverSlot(DRIVER_CLASS_MOUSE, 0, MOUSE_SLOT_POLL, 0));
    KeyStateTable = reinterpret_cast<KeyboardDescriptor*>(CallDriverSlot(DRIVER_CLASS_KEYBOARD, 0, DRIVER_SLOT_OPEN, 0));
    ticks_.store(1000);
    TickCounterPointer = &ticks_;
    ASSERT_EQ(AllocateDisplayLists(DISPLAY_LIST_LIMIT_DEFAULT), 0);
    ResetDialogueManager();
    ResetDialogueEvents();
    ResetEngineSettings();
    DialogueVariableBlock = nullptr;
    DialogueVariableBlockSize = 0;
    DialogueLoopEnabled = 1;
    DialogueErrorNumber = 0;
    savedButton_ = ItemKindTable[ITEM_KIND_BUTTON];
    ItemKindTable[ITEM_KIND_BUTTON] = TestKinds::ButtonHandler;
    TestKinds::Log().clear();
    TestKinds::Refusing().clear();
    TestDriverLog().clear();
  }
  void TearDown() override {
    while (DialogueCount > 0) {
      FocusDialogue = 0;
      FocusItem = 0;
      CursorDialogue = 0;
      CursorItem = 0;
      CloseDialogue(DialogueCount, 0);
    }
    ItemKindTable[ITEM_KIND_BUTTON] = savedButton_;
    DialogueVariableBlock = nullptr;
    DialogueVariableBlockSize = 0;
    FreePartBank(ResourceBank);
    FreePartBank(SystemResourceBank);
    FreeDisplayLists();
    TickCounterPointer = nullptr;
    CurrentMouseRecord = nullptr;
    KeyStateTable = nullptr;
    DisplayRecords[0] = savedDisplay_;
    ClearDriverClassTable();
  }

  void SetTime(std::uint32_t ms) { ticks_.store(ms); }
  // The pointer the next poll reads.
  void Pointer(int x, int y, std::uint32_t buttons, std::uint32_t at) {
    ScriptMousePosition(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), buttons);
    SetTime(at);
  }
  DialogueEvent Poll() {
    DialogueEvent e{};
    PollDialogueEvent(&e);
    return e;
  }
  void UseWorldDialogues(const std::vector<Bytes>& dialogues) { FillBank(ResourceBank, BankImage(dialogues)); }
  void UseSystemResources() {
    Bytes rsc = ReadProgramFile("YIS.RSC");
    ASSERT_GT(rsc.size(), PART_HEADER_SIZE);
    FillBank(SystemResourceBank, rsc);
  }
  std::int16_t Open(const char* name, std::int16_t parent = 0) {
    return OpenDialogue(FindDialogueByName(name), parent, DialogueVariableBlock);
  }

  DisplayModeRecord mode_{};
  DisplayModeRecord* savedDisplay_ = nullptr;
  TickVariable ticks_{0};
  ItemKindHandler savedButton_ = nullptr;
};
