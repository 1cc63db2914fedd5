// A small assembler for hand-written byte code, a test world with an object
// index, and a fixture that leaves the machine clean between tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/address_space.h"
#include "platform/input_state.h"
#include "platform/testing/byte_append.h"
#include "script/byte_code.h"
#include "script/handler_table.h"
#include "script/keyword_table.h"
#include "script/script_machine.h"
#include "script/script_world.h"
#include "world/memory_blocks.h"
#include "world/world_layout.h"

// Byte code under construction. Jumps take labels; forward labels are
// patched when Bind is called.
class Asm {
 public:
  Asm& Op(std::uint8_t b) { bytes_.push_back(b); return *this; }
  // Byte by byte: GCC 12 at -O3 warns falsely at vector::insert of a list.
  Asm& Ops(std::initializer_list<std::uint8_t> list) {
    for (std::uint8_t b : list) bytes_.push_back(b);
    return *this;
  }
  Asm& U16(std::uint16_t v) { return Op(v & 0xFF).Op(v >> 8); }
  Asm& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // An opcode above 255 with its prefix byte.
  Asm& Extended(std::uint16_t opcode) { return Op(OpcodePrefixByte(opcode)).Op(opcode & 0xFF); }

  Asm& Int(std::int32_t v) { return Op(OP_INT32).U32(static_cast<std::uint32_t>(v)); }
  Asm& Fixed(double v) {
    return Op(OP_FIXED_LITERAL).U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0)));
  }
  Asm& Float(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Op(OP_FLOAT_LITERAL).U32(bits);
  }
  Asm& Object(std::uint16_t n) { return Op(OP_OBJECT_LITERAL).U16(n); }

  // Jump instructions with an i16 offset to a label.
  Asm& Jump(std::uint8_t op, const std::string& label) {
    Op(op);
    fixups_.push_back({bytes_.size(), label});
    return U16(0);
  }
  Asm& Label(const std::string& label) {
    labels_[label] = bytes_.size();
    return *this;
  }
  std::size_t Here() const { return bytes_.size(); }

  // A switch: value popped, cases {value, label}; each case's statement
  // follows its record.
  Asm& Switch(const std::string& end_label) { return Jump(OP_SWITCH, end_label); }
  Asm& Case(std::uint32_t value, const std::string& next_label) {
    Op(OP_CASE);
    case_fixups_.push_back({bytes_.size(), next_label});
    return U16(0).U32(value);
  }

  // A ResumeBlock with nvals values and nret return words, all empty.
  Asm& Resume(int nvals, int nret) {
    Op(OP_RESUME).U32(0).Op(static_cast<std::uint8_t>(nvals)).Op(static_cast<std::uint8_t>(nret));
    for (int i = 0; i < nvals; ++i) U16(0xFFFF).U32(0);
    for (int i = 0; i < nret; ++i) U32(0xFFFFFFFFu);
    return *this;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    for (const auto& [at, label] : fixups_) {
      auto offset = static_cast<std::int16_t>(static_cast<long>(labels_.at(label)) -
                                              static_cast<long>(at + 2));
      std::memcpy(&out[at], &offset, 2);
    }
    // Case links count from the case record's start + 3, i.e. from the byte
    // after the link field's first byte pair: target - record - 3.
    for (const auto& [at, label] : case_fixups_) {
      auto link = static_cast<std::uint16_t>(labels_.at(label) - (at - 1) - 3);
      std::memcpy(&out[at], &link, 2);
    }
    return out;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::map<std::string, std::size_t> labels_;
  std::vector<std::pair<std::size_t, std::string>> fixups_;
  std::vector<std::pair<std::size_t, std::string>> case_fixups_;
};

// A procedure header of the world's procedure table.
struct Procedure {
  std::string name;
  int arguments;
  int results;
  std::vector<std::uint8_t> body;
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&ScriptMachine, 0, sizeof ScriptMachine);
    // The test's world: every record and script the test places lies in one
    // block that stands for the set-up world's records.
    world_ = static_cast<std::uint8_t*>(AllocateMemory(kWorldBytes));
    std::memset(world_, 0, kWorldBytes);
    // Its first word stays 0, so its bytes never read as a list of records:
    // the test's world has no structure that stores must keep off.
    world_used_ = 16;
    saved_world_ = InstantiatedWorld;
    InstantiatedWorld = RecordBytes{world_, kWorldBytes};
    WorldLayoutChanged();
    slots_.assign(kObjects, nullptr);
    ClearObjectIndex();
    SetKeyDown(KEY_LEFT_SHIFT, false);
    SetKeyDown(KEY_RIGHT_SHIFT, false);
  }
  void TearDown() override {
    ClearObjectIndex();
    for (int n = 0; n < KEYWORD_LIBRARY_ROWS; ++n) RemoveScriptKeyword(n);
    for (void* block : blocks_) FreeMemory(block);
    InstantiatedWorld = saved_world_;
    WorldLayoutChanged();
    FreeMemory(world_);
    WithdrawScriptBlocks();
    SetKeyDown(KEY_LEFT_SHIFT, false);
    SetKeyDown(KEY_RIGHT_SHIFT, false);
  }

  // Bytes placed in the test's world (code must lie in the world's records).
  std::uint8_t* Place(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = (world_used_ + 15) & ~std::size_t{15};
    if (at + bytes.size() > kWorldBytes) {
      ADD_FAILURE() << "the test world is full";
      return PlaceOutside(bytes);
    }
    std::memcpy(world_ + at, bytes.data(), bytes.size());
    world_used_ = at + bytes.size();
    return world_ + at;
  }
  // Bytes placed in a low arena block of their own, outside the world.
  std::uint8_t* PlaceOutside(const std::vector<std::uint8_t>& bytes) {
    auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(bytes.size())));
    std::memcpy(block, bytes.data(), bytes.size());
    blocks_.push_back(block);
    return block;
  }
  std::uint8_t* Place(const Asm& code) { return Place(code.Bytes()); }

  // A record {u16 kind, u16 length, body}.
  std::uint8_t* Record(std::uint16_t kind, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> bytes(4);
    std::uint16_t length = static_cast<std::uint16_t>(body.size() + 4);
    std::memcpy(&bytes[0], &kind, 2);
    std::memcpy(&bytes[2], &length, 2);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return Place(bytes);
  }

  // Gives object n a record in slot k, entered in the world's object index
  // as set-up would (each object's slot words in a low block of their own).
  void SetSlot(std::uint16_t object, int k, std::uint8_t* record) {
    ASSERT_LT(k, kSlotsPerObject);
    std::uint32_t*& slots = slots_[object];
    if (slots == nullptr)
      slots = reinterpret_cast<std::uint32_t*>(Place(std::vector<std::uint8_t>(4 * kSlotsPerObject)));
    slots[k] = Address32(record);
    ObjectIndex.slots[object] = Address32(slots);
    if (ObjectIndex.highestKind[object] < k) ObjectIndex.highestKind[object] = static_cast<std::int16_t>(k);
  }
  // Takes object n out of the index, as deleting it does.
  void RemoveObject(std::uint16_t object) {
    ObjectIndex.slots[object] = 0;
    ObjectIndex.highestKind[object] = -1;
  }
  // An object with an object record only.
  void AddObject(std::uint16_t object) { SetSlot(object, SLOT_OBJECT, Record(0, std::vector<std::uint8_t>(64))); }
  // An object whose main script is `code`; returns the script record.
  std::uint8_t* AddScript(std::uint16_t object, const Asm& code) {
    AddObject(object);
    std::uint8_t* record = Record(6, code.Bytes());
    SetSlot(object, SLOT_SCRIPT, record);
    return record;
  }

  // The world's procedure table (object 0's script record): an optional
  // prefix (DefvarBlock, InitBlock), then the procedures.
  std::uint8_t* SetProcedures(const std::vector<Procedure>& procedures,
                              const std::vector<std::uint8_t>& prefix = {}) {
    std::vector<std::uint8_t> body = prefix;
    for (const Procedure& p : procedures) {
      std::uint16_t length = static_cast<std::uint16_t>(PROC_HEADER_SIZE + p.body.size() - 3);
      body.push_back(OP_PROC);
      body.push_back(length & 0xFF);
      body.push_back(length >> 8);
      char name[8] = {};
      std::memcpy(name, p.name.c_str(), std::min<std::size_t>(p.name.size(), 8));
      AppendBytes(body, name);
      body.push_back(static_cast<std::uint8_t>((p.arguments << 4) | p.results));
      AppendBytes(body, p.body);
    }
    AddObject(0);
    std::uint8_t* record = Record(6, body);
    SetSlot(0, SLOT_SCRIPT, record);
    return record;
  }

  std::int16_t Run(const Asm& code) { return RunScript(Place(code)); }

  // The value stack as (type, value) pairs, bottom first.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> Stack() const {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
    for (int i = 0; i < ScriptMachine.valueDepth && i < SCRIPT_VALUE_STACK_ROOM; ++i)
      out.push_back({ScriptMachine.valueTypes[i], ScriptMachine.values[i]});
    return out;
  }
  std::uint32_t Top() const { return ScriptMachine.values[ScriptMachine.valueDepth - 1]; }
  std::uint16_t TopType() const { return ScriptMachine.valueTypes[ScriptMachine.valueDepth - 1]; }

  static constexpr std::uint32_t kWorldBytes = 1u << 20;
  std::uint8_t* world_ = nullptr;
  std::size_t world_used_ = 0;
  RecordBytes saved_world_{};
  static constexpr std::uint32_t kObjects = 64;
  static constexpr int kSlotsPerObject = 30;
  std::vector<std::uint32_t*> slots_;
  std::vector<void*> blocks_;
};

inline std::uint32_t FixedBits(double v) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0));
}
inline std::uint32_t FloatBitsOf(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}
inline float FloatOf(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
