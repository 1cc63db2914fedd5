#include "engine/object_scripts.h"

#include <vector>

#include "engine/frame_cycle.h"
#include "object_records.h"
#include "world/instantiate.h"

namespace {

std::uint32_t ThisFramesTimerBits() { return FrameTimerFlags; }

}  // namespace

// The script machine is joined by the program; until then the pass lists the
// objects and runs nothing.
ObjectScriptMachine ObjectScriptCalls = {nullptr, nullptr, ThisFramesTimerBits};
ObjectScriptPassState ObjectScriptPass = {};

namespace {

// The ObjectRecord a link of `run` leads to, or null: no link, or one that
// does not land on a whole ObjectRecord inside the world that was set up.
std::uint8_t* Linked(std::uint8_t* run, std::size_t field) {
  const std::int32_t offset = ReadI32LE(run + field);
  if (offset == 0) return nullptr;
  const RecordBytes& world = InstantiatedWorld;
  if (world.records == nullptr) return nullptr;
  const std::int64_t at = (run - world.records) + static_cast<std::int64_t>(offset);
  if (at < 0 || at + static_cast<std::int64_t>(OBJECT_RECORD_SIZE) > world.length) return nullptr;
  return world.records + at;
}

bool IsDead(const std::uint8_t* object) {
  return (ReadU32LE(object + OBJECT_FLAGS) & OBJECT_FLAG_DEAD) != 0;
}

void List(const std::uint8_t* object) {
  if (ObjectScriptPass.count < OBJECT_NUMBER_LIMIT)
    ObjectScriptPass.list[ObjectScriptPass.count++] = ReadU16LE(object + OBJECT_NUMBER);
}

std::int16_t Run(std::uint16_t n, std::uint16_t slot, std::uint8_t* record, std::size_t codeOffset) {
  ObjectScriptPass.object = n;
  ObjectScriptPass.attributeIndex = slot;
  ObjectScriptPass.record = record;
  return ObjectScriptCalls.runScript(n, slot, record, record + codeOffset);
}

bool LeftResumePoint() {
  return ObjectScriptCalls.leftResumePoint != nullptr && ObjectScriptCalls.leftResumePoint();
}

// Sets or clears an option bit of object n, found again by its number.
void SetOption(std::uint16_t n, std::uint32_t bit, bool on) {
  std::uint8_t* object = ObjectRecordOf(n);
  if (object == nullptr) return;
  const std::uint32_t options = ReadU32LE(object + OBJECT_OPTIONS);
  WriteU32LE(object + OBJECT_OPTIONS, on ? (options | bit) : (options & ~bit));
}

// Runs object n's scripts; false when a script ended the pass.
bool RunObject(std::uint16_t n, std::uint32_t timerBits) {
  const std::uint8_t* object = ObjectRecordOf(n);
  if (object == nullptr || ObjectHighestKind(n) < SLOT_SCRIPT ||
      (ReadU32LE(object + OBJECT_FLAGS) & OBJECT_FLAG_SCRIPTS_OFF))
    return true;

  std::int16_t r = 0;
  if (std::uint8_t* main = ObjectSlotRecord(n, SLOT_SCRIPT)) {
    r = Run(n, SLOT_SCRIPT, main, SCRIPT_CODE_OFFSET);
    if (r == OBJECT_PASS_END_STATUS) return false;
    if (!ObjectExists(n)) return true;
  }

  object = ObjectRecordOf(n);
  std::uint32_t options = ReadU32LE(object + OBJECT_OPTIONS);
  const std::uint16_t triggers = ReadU16LE(object + OBJECT_TRIGGERS);
  if ((triggers != 0 || (options & OPTION_TRIGGERED_SUSPENDED)) && r == 0 &&
      ObjectHighestKind(n) >= SLOT_TRIGGERED_SCRIPT) {
    std::uint8_t* script = ObjectSlotRecord(n, SLOT_TRIGGERED_SCRIPT);
    if (script != nullptr && ((options & OPTION_TRIGGERED_SUSPENDED) ||
                              (triggers & ReadU16LE(script + SCRIPT_MASK_OFFSET)) != 0)) {
      SetOption(n, OPTION_TRIGGERED_SUSPENDED, true);
      r = Run(n, SLOT_TRIGGERED_SCRIPT, script, MASKED_SCRIPT_CODE_OFFSET);
      if (r == OBJECT_PASS_END_STATUS) return false;
      if (!LeftResumePoint()) SetOption(n, OPTION_TRIGGERED_SUSPENDED, false);
    }
    if (!ObjectExists(n)) return true;
    object = ObjectRecordOf(n);
    options = ReadU32LE(object + OBJECT_OPTIONS);
  }

  const bool timerSuspended = (options & OPTION_TIMER_SUSPENDED) != 0;
  if (timerBits == 0 && !timerSuspended) return true;
  if (r != 0 || ObjectHighestKind(n) < SLOT_TIMER_SCRIPT) return true;
  std::uint8_t* script = ObjectSlotRecord(n, SLOT_TIMER_SCRIPT);
  if (script == nullptr) return true;
  if (!timerSuspended && (timerBits & ReadU16LE(script + SCRIPT_MASK_OFFSET)) == 0) return true;
  SetOption(n, OPTION_TIMER_SUSPENDED, true);
  r = Run(n, SLOT_TIMER_SCRIPT, script, MASKED_SCRIPT_CODE_OFFSET);
  if (r == OBJECT_PASS_END_STATUS) return false;
  if (!LeftResumePoint()) SetOption(n, OPTION_TIMER_SUSPENDED, false);
  return true;
}

}  // namespace

void CollectObjects(std::uint8_t* object, std::uint16_t mode) {
  // Depth first with a stack of its own: a deep tree cannot exhaust the
  // program stack. However the links stand, the walk takes at most a bounded
  // number of steps.
  std::vector<std::uint8_t*> pending;
  if (object != nullptr) pending.push_back(object);
  std::uint32_t steps = 4u * OBJECT_NUMBER_LIMIT;
  while (!pending.empty() && steps-- != 0) {
    std::uint8_t* o = pending.back();
    pending.pop_back();
    if (std::uint8_t* sibling = Linked(o, OBJECT_SIBLING)) pending.push_back(sibling);
    if (IsDead(o)) continue;
    if (mode & COLLECT_CHILDREN) List(o);
    if (std::uint8_t* child = Linked(o, OBJECT_CHILD)) pending.push_back(child);
  }
}

void CollectAndRunScripts(std::uint8_t* object, std::uint16_t mode) {
  ObjectScriptPass.count = 0;
  if (object == nullptr) return;
  if (mode & COLLECT_SELF) List(object);
  if (mode & COLLECT_SIBLINGS) {
    if (std::uint8_t* sibling = Linked(object, OBJECT_SIBLING)) CollectObjects(sibling, mode);
  }
  if (mode & COLLECT_CHILDREN) {
    if (std::uint8_t* child = Linked(object, OBJECT_CHILD)) CollectObjects(child, mode);
  }
  if (ObjectScriptCalls.runScript == nullptr) return;
  const std::uint32_t timerBits =
      ObjectScriptCalls.frameTimerFlags != nullptr ? ObjectScriptCalls.frameTimerFlags() : 0;
  for (std::uint16_t i = 0; i < ObjectScriptPass.count; ++i)
    if (!RunObject(ObjectScriptPass.list[i], timerBits)) return;
}

void RunObjectScripts(std::uint8_t* root) {
  CollectAndRunScripts(root, COLLECT_SIBLINGS | COLLECT_CHILDREN);
}
