// Object messages, key tables and procedure arguments.
//
// A script sends an integer to another object; the receiver's script waits
// for it or polls for it. A message queued for an object raises the
// message-waiting bit of the object's flag word until none is left for it.
// The queue's links come from the pool, but libraries may change them, so
// every walk follows only links that name a message of the pool and takes at
// most as many steps as the pool has messages.
#include "engine/input_poll.h"
#include "engine/viewpoints.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/script_messages.h"
#include "script/value_stack.h"
#include "world/object_index.h"

ScriptMessage ScriptMessagePool[SCRIPT_MESSAGE_COUNT];
std::uint32_t ScriptMessageQueueHead;
std::uint32_t ScriptMessageQueueTail;
std::uint32_t ScriptMessageFreeList;

namespace {

constexpr std::uint32_t FLAG_MESSAGE_WAITING = 0x00080000;

std::uint32_t AddressOf(ScriptMessage* m) { return m == nullptr ? 0 : Address32(m); }

// The message a link names, or null for 0 and for anything outside the pool.
ScriptMessage* MessageAt(std::uint32_t link) {
  if (link == 0) return nullptr;
  auto p = reinterpret_cast<std::uintptr_t>(PointerFrom32(link));
  auto base = reinterpret_cast<std::uintptr_t>(ScriptMessagePool);
  if (p < base || p >= base + sizeof ScriptMessagePool || (p - base) % sizeof(ScriptMessage) != 0) return nullptr;
  return reinterpret_cast<ScriptMessage*>(p);
}

void FreeMessage(ScriptMessage* m) {
  m->next = ScriptMessageFreeList;
  ScriptMessageFreeList = AddressOf(m);
}

std::uint8_t* RunningObject() { return ObjectRecordOf(ScriptMachine.currentObject); }

void SetWaiting(std::uint8_t* o, bool waiting) {
  if (o == nullptr) return;
  const std::uint32_t flags = ReadU32LE(o + OBJECT_FLAGS);
  WriteU32LE(o + OBJECT_FLAGS, waiting ? flags | FLAG_MESSAGE_WAITING : flags & ~FLAG_MESSAGE_WAITING);
}

bool IsWaiting(const std::uint8_t* o) { return o != nullptr && (ReadU32LE(o + OBJECT_FLAGS) & FLAG_MESSAGE_WAITING) != 0; }

// Walks the queue, unlinking every message for which `take` answers true
// (up to `limit` of them) and handing each to `taken`; the head and tail end
// on the first and last messages left.
template <typename Take, typename Taken>
void TakeFromQueue(Take take, Taken taken, int limit) {
  ScriptMessage* previous = nullptr;
  ScriptMessage* m = MessageAt(ScriptMessageQueueHead);
  for (int steps = 0; m != nullptr && steps < SCRIPT_MESSAGE_COUNT; ++steps) {
    ScriptMessage* next = MessageAt(m->next);
    if (limit > 0 && take(*m)) {
      --limit;
      if (previous == nullptr) ScriptMessageQueueHead = AddressOf(next);
      else previous->next = AddressOf(next);
      taken(m);
    } else {
      previous = m;
    }
    m = next;
  }
  if (previous != nullptr) previous->next = 0;
  else ScriptMessageQueueHead = 0;
  ScriptMessageQueueTail = AddressOf(previous);
}

bool QueuedFor(std::uint16_t receiver) {
  ScriptMessage* m = MessageAt(ScriptMessageQueueHead);
  for (int steps = 0; m != nullptr && steps < SCRIPT_MESSAGE_COUNT; ++steps, m = MessageAt(m->next))
    if (m->receiver == receiver) return true;
  return false;
}

// A writable reference to procedure argument i (from 1): the value-stack entry
// it lies in; a reference argument gives a reference to the address it holds.
void ArgumentReference(int i) {
  ScriptMachineState& m = ScriptMachine;
  const int at = m.frameBase + i - 1;
  if (at < 0 || at >= m.valueDepth || at >= SCRIPT_VALUE_STACK_ROOM) return PushEntry(REF_WRITABLE_LONG, 0);
  const std::uint16_t type = m.valueTypes[at];
  const std::uint16_t pushed = (type & SCRIPT_TYPE_REFERENCE) != 0
                                   ? static_cast<std::uint16_t>(type | SCRIPT_TYPE_POINTER | SCRIPT_TYPE_WRITABLE)
                                   : REF_WRITABLE_LONG;
  PushReferenceTo(pushed, &m.values[at]);
}

}  // namespace

void ResetScriptMessages() {
  for (int i = 0; i < SCRIPT_MESSAGE_COUNT; ++i) {
    ScriptMessagePool[i] = ScriptMessage{};
    ScriptMessagePool[i].next = i + 1 < SCRIPT_MESSAGE_COUNT ? Address32(&ScriptMessagePool[i + 1]) : 0;
  }
  ScriptMessageFreeList = Address32(&ScriptMessagePool[0]);
  ScriptMessageQueueHead = 0;
  ScriptMessageQueueTail = 0;
}

void HandleSendMessage() {
  std::uint8_t* receiver = PopObjectHead();
  ScriptMessage* m = MessageAt(ScriptMessageFreeList);
  if (receiver == nullptr || m == nullptr) {
    DiscardIntegerArguments(1);
    return PushEntry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFFu);
  }
  const auto value = static_cast<std::int32_t>(PopInteger());
  ScriptMessageFreeList = m->next;
  *m = ScriptMessage{value, ScriptMachine.currentObject, ReadU16LE(receiver + OBJECT_NUMBER), 0};
  if (ScriptMessage* tail = MessageAt(ScriptMessageQueueTail)) tail->next = AddressOf(m);
  else ScriptMessageQueueHead = AddressOf(m);
  ScriptMessageQueueTail = AddressOf(m);
  SetWaiting(receiver, true);
  PushEntry(SCRIPT_TYPE_INTEGER, 0);
}

void HandleWaitMessage() {
  ScriptMachineState& s = ScriptMachine;
  std::uint8_t* me = RunningObject();
  if (!IsWaiting(me)) {
    // Nothing yet: this instruction runs again, argument and all, at the
    // script's next run.
    s.programCounter = s.currentOpcodeAddress;
    return HandleWaitf();
  }
  ScriptTarget target;
  if (!PopWritableTargets(&target, 1)) return;
  const std::uint16_t self = s.currentObject;
  std::int32_t value = -1;
  std::int32_t sender = -1;
  TakeFromQueue([&](const ScriptMessage& m) { return m.receiver == self; },
                [&](ScriptMessage* m) {
                  value = m->value;
                  sender = m->sender;
                  FreeMessage(m);
                },
                1);
  SetWaiting(me, QueuedFor(self));
  const std::uint16_t senderType =
      (target.type & SCRIPT_TYPE_KIND_MASK) == ELEMENT_OBJNUM ? SCRIPT_TYPE_OBJECT : SCRIPT_TYPE_INTEGER;
  StoreThroughTarget(target, senderType, static_cast<std::uint32_t>(sender));
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(value));
}

void HandleMessageReady() { PushTruth(IsWaiting(RunningObject())); }

void HandleFlushMessages() {
  const std::uint16_t self = ScriptMachine.currentObject;
  SetWaiting(RunningObject(), false);
  TakeFromQueue([&](const ScriptMessage& m) { return m.receiver == self; }, FreeMessage, SCRIPT_MESSAGE_COUNT);
}

void HandleFunctionKey() {
  const std::uint32_t key = PopInteger() & 0x3FF;
  PushReferenceTo(REF_WRITABLE_LONG, &KeyTable[key]);
}

void HandleSelectKeyTable() {
  const auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status > 0) SelectKeyTable(n);
}

void HandleArgument1() { ArgumentReference(1); }
void HandleArgument2() { ArgumentReference(2); }
void HandleArgument3() { ArgumentReference(3); }
void HandleArgument4() { ArgumentReference(4); }
void HandleArgument5() { ArgumentReference(5); }
void HandleArgument6() { ArgumentReference(6); }
void HandleArgument7() { ArgumentReference(7); }
