// The pool of object messages: 256 messages of the world, one queue of those
// sent and not yet received (in sending order) and a free list. Libraries
// reach the queue's head and tail and the free list through the service
// record (slots 209 to 211); the links are 32-bit addresses of messages.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct ScriptMessage {
  std::int32_t value;
  std::uint16_t sender;    // object number
  std::uint16_t receiver;  // object number
  std::uint32_t next;      // the next message of its list, 0 at the end
};
#pragma pack(pop)
static_assert(sizeof(ScriptMessage) == 12);

constexpr int SCRIPT_MESSAGE_COUNT = 256;
extern ScriptMessage ScriptMessagePool[SCRIPT_MESSAGE_COUNT];
extern std::uint32_t ScriptMessageQueueHead;
extern std::uint32_t ScriptMessageQueueTail;
extern std::uint32_t ScriptMessageFreeList;

// Every message back on the free list, the queue empty (world set-up).
void ResetScriptMessages();
