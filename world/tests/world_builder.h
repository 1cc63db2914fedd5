// Builds world record lists for tests: a tree of objects, each with its
// records, laid out run after run in tree order with the child and sibling
// offsets filled in, and copied into a low-arena block as a loaded world
// bank would hold it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "include/part_header.h"
#include "object_records.h"
#include "world/default_parts.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_format.h"

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& b, std::size_t at, std::uint16_t v) { WriteU16LE(b.data() + at, v); }
inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v) { WriteU32LE(b.data() + at, v); }

// A record {kind, length, body}.
inline Bytes Record(std::uint16_t kind, const Bytes& body) {
  Bytes r(4 + body.size());
  PutU16(r, 0, kind);
  PutU16(r, 2, static_cast<std::uint16_t>(r.size()));
  std::memcpy(r.data() + 4, body.data(), body.size());
  return r;
}
// A record of `length` bytes in all, its body zero.
inline Bytes BlankRecord(std::uint16_t kind, std::size_t length) {
  return Record(kind, Bytes(length - 4, 0));
}

struct TestObject {
  std::uint16_t number = 0;
  std::int32_t size[3] = {0, 0, 0};
  std::int32_t position[3] = {0, 0, 0};
  std::int16_t shape = -1;
  std::uint16_t layer = 0;
  std::uint32_t options = 0;
  std::uint32_t flags = 0;
  std::uint16_t triggers = 0;
  std::vector<Bytes> records;  // after the ObjectRecord, in order
  std::vector<TestObject> children;
};

inline Bytes ObjectRecordBytes(const TestObject& o) {
  Bytes r(OBJECT_RECORD_SIZE, 0);
  PutU16(r, 0, SLOT_OBJECT);
  PutU16(r, 2, OBJECT_RECORD_SIZE);
  PutU16(r, OBJECT_NUMBER, o.number);
  for (int a = 0; a < 3; ++a) {
    PutU32(r, OBJECT_SIZE + 4 * a, static_cast<std::uint32_t>(o.size[a]));
    PutU32(r, OBJECT_POSITION + 4 * a, static_cast<std::uint32_t>(o.position[a]));
  }
  PutU16(r, OBJECT_SHAPE, static_cast<std::uint16_t>(o.shape));
  PutU16(r, OBJECT_LAYER, o.layer);
  PutU32(r, OBJECT_OPTIONS, o.options);
  PutU32(r, OBJECT_FLAGS, o.flags);
  PutU16(r, OBJECT_TRIGGERS, o.triggers);
  return r;
}

namespace world_builder_detail {
// Lays out `chain` (siblings) at the end of `out`; returns nothing, the
// offsets are patched in as runs are placed.
inline void LayOut(const std::vector<TestObject>& chain, Bytes& out) {
  std::size_t previous = SIZE_MAX;
  for (const TestObject& o : chain) {
    const std::size_t start = out.size();
    if (previous != SIZE_MAX)
      PutU32(out, previous + OBJECT_SIBLING, static_cast<std::uint32_t>(start - previous));
    Bytes head = ObjectRecordBytes(o);
    out.insert(out.end(), head.begin(), head.end());
    for (const Bytes& r : o.records) out.insert(out.end(), r.begin(), r.end());
    out.push_back(0xFF);
    out.push_back(0xFF);
    if (!o.children.empty()) {
      PutU32(out, start + OBJECT_CHILD, static_cast<std::uint32_t>(out.size() - start));
      LayOut(o.children, out);
    }
    previous = start;
  }
}
}  // namespace world_builder_detail

// The record list of a world whose top-level chain is `top` (the root first).
inline Bytes WorldRecords(const std::vector<TestObject>& top) {
  Bytes out;
  world_builder_detail::LayOut(top, out);
  out.push_back(0xFF);
  out.push_back(0xFF);
  return out;
}

// A record list held in a low-arena block, as a bank holds it.
class LowRecords {
 public:
  explicit LowRecords(const Bytes& bytes) : size_(static_cast<std::uint32_t>(bytes.size())) {
    block_ = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(bytes.size())));
    std::memcpy(block_, bytes.data(), bytes.size());
  }
  ~LowRecords() { FreeMemory(block_); }
  LowRecords(const LowRecords&) = delete;
  LowRecords& operator=(const LowRecords&) = delete;
  RecordBytes bytes() const { return {block_, size_}; }
  std::uint8_t* data() const { return block_; }

 private:
  std::uint8_t* block_;
  std::uint32_t size_;
};

// Byte code of a script record: a plain script body ended by the 0 opcode.
inline Bytes ScriptRecord(std::uint16_t kind, const Bytes& code, std::uint16_t mask = 0) {
  Bytes body;
  if (kind != SLOT_SCRIPT) {
    body.push_back(static_cast<std::uint8_t>(mask));
    body.push_back(static_cast<std::uint8_t>(mask >> 8));
  }
  body.insert(body.end(), code.begin(), code.end());
  return Record(kind, body);
}

// ---- Whole world parts ---------------------------------------------------

// A NameList: an empty first run, a name run {0, 38, number, name} for each
// entry, the final end word.
inline Bytes NameListBytes(const std::vector<std::pair<std::uint16_t, std::string>>& names) {
  Bytes list{0xFF, 0xFF};
  for (const auto& [number, name] : names) {
    Bytes run(40, 0);
    WriteU16LE(&run[2], 38);
    WriteU16LE(&run[4], number);
    std::memcpy(&run[6], name.c_str(), std::min<std::size_t>(name.size(), 31));
    WriteU16LE(&run[38], 0xFFFF);
    list.insert(list.end(), run.begin(), run.end());
  }
  list.push_back(0xFF);
  list.push_back(0xFF);
  return list;
}

// A world part image: the default world's header, the records of `top`
// (the root first), then `names` as its NameList (the default world's when
// none is given).
inline Bytes WorldPartImage(const std::vector<TestObject>& top, const Bytes& names = {}) {
  const DefaultPart defaults = DefaultWorldPart();
  Bytes part(defaults.bytes, defaults.bytes + PART_HEADER_SIZE);
  const Bytes records = WorldRecords(top);
  part.insert(part.end(), records.begin(), records.end());
  const std::uint32_t own = ReadU32LE(defaults.bytes + 240);
  WriteU32LE(part.data() + 240, static_cast<std::uint32_t>(part.size()));
  if (names.empty()) part.insert(part.end(), defaults.bytes + own, defaults.bytes + defaults.size);
  else part.insert(part.end(), names.begin(), names.end());
  return part;
}

// Puts a world part image in the world bank, with no spare room, and sets it
// up as loading does. The bank's former buffer is the caller's.
inline bool LoadWorldPartImage(const Bytes& part) {
  WorldBank = PartBank{};
  if (!FillPartBank(WorldBank, part.data(), static_cast<std::uint32_t>(part.size()), 0)) return false;
  SetUpWorldAgain();
  WorldNameList = LocateNameList(WorldBank.buffer, static_cast<std::int32_t>(WorldBank.used));
  return true;
}
