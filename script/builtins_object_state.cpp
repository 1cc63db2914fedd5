// Object state built-ins: the trigger word through which objects signal one
// another, the object flag word, layers, the object last picked and `wait`.
#include <algorithm>

#include "engine/driver_open.h"
#include "engine/frame_cycle.h"
#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "engine/steering_commands.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/input_state.h"
#include "platform/tick.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"
#include "world/layers.h"
#include "world/object_index.h"

namespace {

// Flag bits of the object flag word as the scripts name them.
constexpr std::uint32_t FLAG_TANGIBLE = 0x00004000;
constexpr std::uint32_t FLAG_ANIMATION_STOPPED = 0x00200000;
constexpr std::uint32_t FLAG_COLOURS_STOPPED = 0x00400000;
constexpr std::uint32_t FLAG_DECOUPLED = 0x01000000;
constexpr std::uint32_t FLAG_AUTOMATIC = 0x08000000;
constexpr std::uint32_t FLAG_STOPPED = 0x10000000;
constexpr std::uint32_t FLAG_DEAD = 0x20000000;
constexpr std::uint32_t FLAG_INVISIBLE = 0x80000000;

constexpr std::uint16_t TRIGGER_HIT_BIT = 0x8000;

// A trigger number's bit; numbers 16 to 31 name bits the word does not have.
std::uint16_t TriggerBit(std::uint32_t n) {
  const std::uint32_t bit = n & 31;
  return bit < 16 ? static_cast<std::uint16_t>(1u << bit) : 0;
}

// Clears `bit` in the object's trigger word; true when it was set.
bool TakeTrigger(std::uint8_t* o, std::uint16_t bit) {
  const std::uint16_t t = ReadU16LE(o + OBJECT_TRIGGERS);
  if ((t & bit) == 0) return false;
  WriteU16LE(o + OBJECT_TRIGGERS, static_cast<std::uint16_t>(t & ~bit));
  return true;
}

void ChangeFlags(std::uint32_t set, std::uint32_t clear) {
  std::uint8_t* o = PopObjectHead();
  if (o == nullptr) return;
  WriteU32LE(o + OBJECT_FLAGS, (ReadU32LE(o + OBJECT_FLAGS) & ~clear) | set);
}

// -1 when the bit is as `whenSet` asks; 0 also for an absent object.
void TestFlag(std::uint32_t bit, bool whenSet) {
  const std::uint8_t* o = PopObjectHead();
  PushTruth(o != nullptr && ((ReadU32LE(o + OBJECT_FLAGS) & bit) != 0) == whenSet);
}

std::uint8_t* PopMotionField(std::size_t at) {
  const std::uint16_t n = PopObjectNumber();
  std::uint8_t* motion = n == 0xFFFF ? nullptr : MotionRecordOf(n);
  return motion == nullptr ? nullptr : motion + at;
}

// ORs the trigger words of `o` and the subtree below it into `seen`, clearing
// `bit` in each. Below the first level the walk follows siblings too, so the
// starting object's own siblings stay out. The walk ends at the depth and
// step limits on a damaged tree.
void CollectSubtreeTriggers(std::uint8_t* o, int depth, std::uint16_t bit, std::uint16_t* seen, int* steps) {
  while (o != nullptr && *steps < OBJECT_WALK_LIMIT && depth < OBJECT_CHAIN_LIMIT) {
    ++*steps;
    const std::uint16_t t = ReadU16LE(o + OBJECT_TRIGGERS);
    *seen = static_cast<std::uint16_t>(*seen | t);
    WriteU16LE(o + OBJECT_TRIGGERS, static_cast<std::uint16_t>(t & ~bit));
    if (std::uint8_t* child = FirstChildOf(o)) CollectSubtreeTriggers(child, depth + 1, bit, seen, steps);
    if (depth == 0) return;
    o = NextSiblingOf(o);
  }
}

}  // namespace

void HandleHitObject() { PushFieldReference(REF_WRITABLE_SHORT, PopMotionField(MOTION_HIT_OBJECT)); }
void HandleHitCube() { PushFieldReference(REF_WRITABLE_SHORT, PopMotionField(MOTION_HIT_CUBE)); }

void HandleTriggerTest() {
  const std::uint32_t mask = PopInteger();
  const std::uint8_t* o = PopObjectHead();
  PushTruth(o != nullptr && (ReadU16LE(o + OBJECT_TRIGGERS) & mask) != 0);
}

void HandleActivate() {
  const std::uint16_t bit = TriggerBit(PopInteger());
  std::uint8_t* o = PopObjectHead();
  PushTruth(o != nullptr && TakeTrigger(o, bit));
}

void HandleActivateChild() {
  const std::uint16_t bit = TriggerBit(PopInteger());
  std::uint8_t* o = PopObjectHead();
  std::uint16_t seen = 0;
  int steps = 0;
  if (o != nullptr) CollectSubtreeTriggers(o, 0, bit, &seen, &steps);
  PushTruth((seen & bit) != 0);
}

void HandleAttributeTest() {
  const auto k = static_cast<std::int32_t>(PopInteger());
  const std::uint16_t n = PopObjectNumber();
  const bool has = n != 0xFFFF && k >= 0 && k < 0x8000 && ObjectSlotRecord(n, k) != nullptr;
  PushEntry(SCRIPT_TYPE_INTEGER, has ? 1 : 0);
}

void HandleHitTest() {
  std::uint8_t* o = PopObjectHead();
  PushTruth(o != nullptr && TakeTrigger(o, TRIGGER_HIT_BIT));
}

void HandleSetTrigger() {
  std::uint8_t* o = PopObjectHead();
  const std::uint16_t bit = TriggerBit(PopInteger());
  if (o != nullptr) WriteU16LE(o + OBJECT_TRIGGERS, static_cast<std::uint16_t>(ReadU16LE(o + OBJECT_TRIGGERS) | bit));
}

void HandleClearTrigger() {
  const std::uint16_t bit = TriggerBit(PopInteger());
  std::uint8_t* o = PopObjectHead();
  if (o != nullptr) TakeTrigger(o, bit);
}

void HandleActivatedObject() {
  std::uint16_t n = 0;
  if (CurrentStation >= 0 && CurrentStation < STATION_LIMIT) {
    n = PickedObjects[CurrentStation];
    PickedObjects[CurrentStation] = 0;
  }
  PushObjectNumber(n);
}

void HandleWait() {
  // A negative time would otherwise wait for weeks: it waits not at all.
  const auto ms = static_cast<std::int32_t>(PopInteger());
  if (ms <= 0) return;
  const std::uint32_t start = TickCount();
  for (;;) {
    const std::uint32_t now = TickCount();
    if (TickCounterPointer != nullptr) TickCounterPointer->store(now);
    const std::uint32_t passed = now - start;
    if (passed >= static_cast<std::uint32_t>(ms)) break;
    // Holding both Shift keys ends a long wait as it ends a runaway loop.
    if (BothShiftKeysDown()) {
      ScriptMachine.status = SCRIPT_ABORTED;
      return;
    }
    SleepMilliseconds(std::min<std::uint32_t>(static_cast<std::uint32_t>(ms) - passed, 10));
  }
}

void HandleAuto() { ChangeFlags(FLAG_AUTOMATIC, 0); }
void HandleManual() { ChangeFlags(0, FLAG_AUTOMATIC); }
void HandleAutoTest() { TestFlag(FLAG_AUTOMATIC, true); }
void HandleCouple() { ChangeFlags(0, FLAG_DECOUPLED); }
void HandleDecouple() { ChangeFlags(FLAG_DECOUPLED, 0); }
void HandleCoupledTest() { TestFlag(FLAG_DECOUPLED, false); }
void HandleKill() { ChangeFlags(FLAG_DEAD, 0); }
void HandleUnkill() { ChangeFlags(0, FLAG_DEAD); }
void HandleDeadTest() { TestFlag(FLAG_DEAD, true); }
void HandleVisible() { ChangeFlags(0, FLAG_INVISIBLE); }
void HandleInvisible() { ChangeFlags(FLAG_INVISIBLE, 0); }
void HandleVisibleTest() { TestFlag(FLAG_INVISIBLE, false); }
void HandleToggleVisible() {
  std::uint8_t* o = PopObjectHead();
  if (o != nullptr) WriteU32LE(o + OBJECT_FLAGS, ReadU32LE(o + OBJECT_FLAGS) ^ FLAG_INVISIBLE);
}
void HandleStop() { ChangeFlags(FLAG_STOPPED, 0); }
void HandleRestart() { ChangeFlags(0, FLAG_STOPPED); }
void HandleStoppedTest() { TestFlag(FLAG_STOPPED, true); }
void HandleStopColours() { ChangeFlags(FLAG_COLOURS_STOPPED, 0); }
void HandleRestartColours() { ChangeFlags(0, FLAG_COLOURS_STOPPED); }
void HandleColoursStoppedTest() { TestFlag(FLAG_COLOURS_STOPPED, true); }
void HandleStopAnimation() { ChangeFlags(FLAG_ANIMATION_STOPPED, 0); }
void HandleRestartAnimation() { ChangeFlags(0, FLAG_ANIMATION_STOPPED); }
void HandleAnimationStoppedTest() { TestFlag(FLAG_ANIMATION_STOPPED, true); }
void HandleTangible() { ChangeFlags(FLAG_TANGIBLE, 0); }
void HandleIntangible() { ChangeFlags(0, FLAG_TANGIBLE); }
void HandleTangibleTest() { TestFlag(FLAG_TANGIBLE, true); }

void HandleSetLayer() {
  const std::uint32_t s = PopInteger();
  const std::uint32_t n = PopInteger();
  if (n >= static_cast<std::uint32_t>(LAYER_LIMIT)) return;
  const auto bit = static_cast<std::uint16_t>(1u << (n & 15));
  std::uint16_t& word = LayerBits[n >> 4];
  word = static_cast<std::uint16_t>(s == 0 ? (word | bit) : (word & ~bit));
}

void HandleLayer() {
  std::uint8_t* o = PopObjectHead();
  PushFieldReference(REF_READ_ONLY_SHORT, o == nullptr ? nullptr : o + OBJECT_LAYER);
}
