// The one way the loaded world part is changed in place.
//
// Scripts edit the world while they run out of it, so every edit goes through
// InsertWorldBytes, which grows the bank when needed and brings up to date
// everything that points into the part: the header's offsets, the world
// NameList, the world viewpoint entry table, the script machine's registers
// and stacks (through the table below), the world addresses compiled scripts
// keep in their byte code, the child and sibling offsets of the object tree,
// and finally the object index.
#pragma once

#include <cstdint>

#include "world/bank_fields.h"
#include "world/part_edit_state.h"

// The world bank's buffer, capacity and used size (the part banks own them).
extern BankFields WorldBankFields;

// ---- Pointers into the part that follow an edit --------------------------

// What one edit did: the part held its data from oldStart and now from
// oldStart + moved; oldLength bytes at `at` (an offset) became newLength.
struct WorldPointerMove {
  std::uintptr_t oldStart;
  std::uintptr_t oldEnd;  // oldStart + the larger of the old and new used size
  std::intptr_t moved;
  std::uint32_t at;
  std::int32_t oldLength;
  std::int32_t newLength;

  // True when `p` pointed into the part before the edit.
  bool Holds(std::uintptr_t p) const { return p >= oldStart && p <= oldEnd; }
  // Where a pointer into the part points now: moved with the part, and past
  // the edit's old bytes by its change of length. Others stay as they are.
  std::uintptr_t Follow(std::uintptr_t p) const {
    if (!Holds(p)) return p;
    std::uintptr_t q = p + static_cast<std::uintptr_t>(moved);
    if (p >= oldStart + at) q += static_cast<std::uintptr_t>(static_cast<std::intptr_t>(newLength - oldLength));
    return q;
  }
  std::uint32_t Follow32(std::uint32_t p) const {
    return static_cast<std::uint32_t>(Follow(p));
  }
};

// What the world edits ask of the rest of the viewer, joined by the program.
// A null slot skips its step.
struct WorldEditServices {
  // The script machine's program counter, opcode address, locals and
  // ResumeBlock pointers, its value-stack references and the frames on its
  // return stack follow the edit.
  void (*followScriptPointers)(const WorldPointerMove& move);
  // A built-in command (111 takes the camera off its world viewpoint before
  // the object it rides is deleted).
  void (*dispatchCommand)(std::int32_t code);
  // The world viewpoint that the local station rides.
  std::int32_t (*localWorldViewpoint)();
};
extern WorldEditServices WorldEdits;

// ---- Editing -------------------------------------------------------------

// Replaces oldLength bytes at `at` (inside the world part) by newLength bytes
// from `source` (ignored when newLength is 0; it may lie inside the part and
// follows it), growing the bank by half again as often as needed in one move;
// `limit` is the buffer's end as the caller knows it (not needed: the bank
// knows its own). Returns how far the buffer moved; callers add it to their
// own pointers into the part. OutOfMemoryFlag is cleared first and set, after
// the out-of-memory alert, when the bank could not grow; nothing changed
// then. An edit outside the part also sets it and changes nothing. After
// every edit that was made the object index is rebuilt from the linked tree.
std::int32_t InsertWorldBytes(std::uint8_t* at, std::int32_t newLength, std::int32_t oldLength,
                              std::uint8_t* limit, const std::uint8_t* source);

// The fix-up behind InsertWorldBytes: every offset and address of the object
// tree from `firstRun`, and the script machine, follow `move`; sets the world
// bit of the modified-bits word.
void FixWorldPointers(const WorldPointerMove& move, std::uint8_t* firstRun);

// Rebuilds the attribute slots and the object index from the linked tree
// whose top-level chain starts at `firstRun` (parent null at the top level),
// without restoring any current value or touching script state. Runs that lie
// in the part but are not linked get no entries. When the slot store cannot
// hold the world the program ends with system message 239.
void RebuildObjectIndex(std::uint8_t* firstRun, std::uint8_t* parent);
// The same over the whole world bank.
void RebuildWorldIndex();

// For an operation made of many edits (a large subtree deleted run by run):
// while one of these lives, the edits leave the object index to it, and it
// rebuilds the index once when the last one ends. The index is stale in
// between, so the operation finds nothing through it meanwhile.
class IndexRebuildDeferred {
 public:
  IndexRebuildDeferred();
  ~IndexRebuildDeferred();
  IndexRebuildDeferred(const IndexRebuildDeferred&) = delete;
  IndexRebuildDeferred& operator=(const IndexRebuildDeferred&) = delete;
};

// The end word of the world's list of runs (the 0xFFFF after its last run),
// where new runs go so that the list keeps them; null when the world bank has
// no whole list.
std::uint8_t* WorldRunsEnd();
