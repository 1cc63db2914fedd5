#include "script/procedure_lookup.h"

#include <algorithm>
#include <vector>

#include "script/byte_code.h"

ProcedureWalkSeen ProcedureWalk;
std::uintptr_t ProcedureWatchStart = 0;
std::uintptr_t ProcedureWatchEnd = 0;

namespace {

// The bytes of a block head that give its length.
constexpr std::uint32_t kBlockHead = 4;
constexpr std::uint32_t kRecordHead = 4;

// The walk so far. Offsets are from the table's start.
struct Walk {
  std::uint8_t* table = nullptr;
  std::int64_t end = 0;            // the record's length as the walk read it
  std::uint8_t* worldLocals = nullptr;
  bool broken = false;             // a block of the prefix has no length: no procedure is found
  std::uint32_t blockHeads[2] = {};
  int blockCount = 0;
  std::int64_t next = 0;           // where the next header is looked for
  std::vector<std::uint32_t> headers;
  bool ended = false;              // the place at `next` is no procedure: the table ends there
};

Walk walk;

void Watch(std::int64_t until) {
  ProcedureWatchStart = reinterpret_cast<std::uintptr_t>(walk.table);
  ProcedureWatchEnd = std::max(ProcedureWatchEnd, ProcedureWatchStart + static_cast<std::uintptr_t>(until));
}

// The record head and the optional DefvarBlock and InitBlock, as a call
// reads them.
void Start(std::uint8_t* table) {
  ForgetProcedures();
  walk.table = table;
  walk.end = ReadU16LE(table + 2);
  std::int64_t p = kRecordHead;
  Watch(kRecordHead);
  for (std::uint8_t block : {OP_DEFVAR, OP_INIT}) {
    if (p >= walk.end || table[p] != block) continue;
    walk.blockHeads[walk.blockCount++] = static_cast<std::uint32_t>(p);
    Watch(p + kBlockHead);
    std::int16_t length = GetInstructionLength(table + p);
    if (length <= 0) {
      walk.broken = true;
      return;
    }
    // The world's variables are the procedures' own; its InitBlock is not run.
    if (block == OP_DEFVAR) walk.worldLocals = table + p + 4;
    p += length;
  }
  walk.next = p;
}

// One more header, or the end of the table.
void Step() {
  const std::int64_t p = walk.next;
  Watch(p + PROC_HEADER_SIZE);
  if (walk.end - p < PROC_HEADER_SIZE || walk.table[p] != OP_PROC) {
    walk.ended = true;
    return;
  }
  walk.headers.push_back(static_cast<std::uint32_t>(p));
  walk.next = p + ReadU16LE(walk.table + p + 1) + 3;
}

// What the inline look-up may use: the headers passed so far.
void Publish() {
  ProcedureWalk = ProcedureWalkSeen{walk.table, walk.headers.data(), walk.headers.size(), walk.worldLocals};
}

bool Overlaps(std::int64_t a, std::int64_t b, std::int64_t start, std::int64_t length) {
  return a < start + length && start < b;
}

}  // namespace

ProcedureFound FindProcedureOnWalk(std::uint8_t* table, unsigned index) {
  if (walk.table != table) Start(table);
  if (walk.broken) return {nullptr, nullptr};
  while (index >= walk.headers.size()) {
    if (walk.ended) {
      Publish();
      return {nullptr, nullptr};
    }
    Step();
  }
  Publish();
  return {table + walk.headers[index], walk.worldLocals};
}

void ForgetProcedures() {
  ProcedureWalk = ProcedureWalkSeen{};
  walk.table = nullptr;
  walk.end = 0;
  walk.worldLocals = nullptr;
  walk.broken = false;
  walk.blockCount = 0;
  walk.next = 0;
  walk.headers.clear();
  walk.ended = false;
  ProcedureWatchStart = 0;
  ProcedureWatchEnd = 0;
}

void ProcedureBytesWritten(std::uintptr_t address, std::size_t length) {
  if (walk.table == nullptr) return;
  const std::int64_t a = static_cast<std::int64_t>(address - reinterpret_cast<std::uintptr_t>(walk.table));
  const std::int64_t b = a + static_cast<std::int64_t>(length);
  bool touched = Overlaps(a, b, 0, kRecordHead);
  for (int i = 0; i < walk.blockCount && !touched; ++i) touched = Overlaps(a, b, walk.blockHeads[i], kBlockHead);
  if (walk.ended && !touched) touched = Overlaps(a, b, walk.next, PROC_HEADER_SIZE);
  if (!touched) {
    // Headers lie in rising order: the first that ends after a is the only
    // one that can start first below b.
    auto it = std::upper_bound(walk.headers.begin(), walk.headers.end(), a,
                               [](std::int64_t x, std::uint32_t h) { return x < std::int64_t{h} + PROC_HEADER_SIZE; });
    touched = it != walk.headers.end() && std::int64_t{*it} < b;
  }
  if (touched) ForgetProcedures();
}
