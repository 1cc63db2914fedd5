// The object-script pass: once a frame, after motion, every object of the
// world that carries programs gets its turn on the script machine.
//
// The pass lists the objects first, in tree order (depth first, each object
// before its children), and then runs them by number, looking each object up
// again after every script, since a script may delete or move objects. An
// object runs its main script (slot 6), then its triggered script (slot 8)
// when one of its trigger bits meets the script's mask, then its timer script
// (slot 9) when a timer bit of this frame meets that mask; a later script
// runs only when the earlier one finished with status 0. A triggered or timer
// script that suspends itself is marked on its object and resumed in the next
// pass without a new trigger. A script may end the whole pass.
#pragma once

#include <cstdint>

#include "world/object_index.h"

// Which objects CollectAndRunScripts lists.
constexpr std::uint16_t COLLECT_SELF = 0x1;
constexpr std::uint16_t COLLECT_SIBLINGS = 0x2;
constexpr std::uint16_t COLLECT_CHILDREN = 0x4;

// The status a script returns to end the pass at once.
constexpr std::int16_t OBJECT_PASS_END_STATUS = -32768;

// The script machine and the frame as the pass uses them: they start as the
// script machine itself and the frame's FrameTimerFlags; tests plug in their
// own. Without runScript the pass lists the objects and runs nothing.
struct ObjectScriptMachine {
  // Publishes `object`, the slot (6, 8 or 9) and the script record, then runs
  // the ByteCode at `code`; returns the script's status: 1 still running, 0
  // finished or suspended, negative an error (reported by the machine), or
  // OBJECT_PASS_END_STATUS.
  std::int16_t (*runScript)(std::uint16_t object, std::uint16_t slot, std::uint8_t* record,
                            std::uint8_t* code);
  // True when the script just run left a resume point: it suspended itself
  // until the next frame.
  bool (*leftResumePoint)();
  // The timer bits that fired this frame (FrameTimerFlags).
  std::uint32_t (*frameTimerFlags)();
};
extern ObjectScriptMachine ObjectScriptCalls;

// What the pass publishes: the listed object numbers, and while a script runs
// its object, its slot number (ScriptAttributeIndex) and its record.
struct ObjectScriptPassState {
  std::uint16_t list[OBJECT_NUMBER_LIMIT];
  std::uint16_t count;
  std::uint16_t object;
  std::uint16_t attributeIndex;
  std::uint8_t* record;
};
extern ObjectScriptPassState ObjectScriptPass;

// Runs the pass over every object below `root` (the root's ObjectRecord).
void RunObjectScripts(std::uint8_t* root);

// Lists from `object` (an ObjectRecord) as `mode` says: COLLECT_SELF the
// object itself first, COLLECT_SIBLINGS its following siblings with their
// subtrees, COLLECT_CHILDREN its subtree; then runs the listed objects.
void CollectAndRunScripts(std::uint8_t* object, std::uint16_t mode);

// The collection step: `object` and its following siblings, each (unless it
// is dead, which hides its whole subtree) listed when `mode` has
// COLLECT_CHILDREN, followed by its own subtree.
void CollectObjects(std::uint8_t* object, std::uint16_t mode);
