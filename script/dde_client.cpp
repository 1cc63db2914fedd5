#include "script/dde_client.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/address_space.h"
#include "platform/dde_link.h"
#include "platform/message_queue.h"
#include "platform/tick.h"
#include "script/script_machine.h"
#include "script/value_stack.h"

DdeChannelEntry DdeChannel[DDE_CHANNEL_COUNT];
DdeLinkEntry DdeLink[DDE_LINK_COUNT];

namespace {

std::uintptr_t NoWindow() { return 0; }
int NoFilter(std::uint32_t, std::uintptr_t, std::uintptr_t) { return 0; }

constexpr std::uint32_t kAnswerWait = 2000;
// A broadcast initiation is answered at once on the classic platform, where
// it is sent rather than posted; here the answers come back as messages, for
// which `ddeopen` waits this long.
constexpr std::uint32_t kInitiationWait = 250;
constexpr int kNameLimit = 255;
constexpr std::size_t kHeader = 4;  // the flags word and the format of a data block

}  // namespace

DdeClientServices DdeClient = {NoWindow, NoFilter};

namespace {

// A script address span the built-ins may touch, or null. Reading the span
// sets no status: a DDE built-in answers its failures as results.
std::uint8_t* ScriptSpan(std::uint32_t address, std::size_t length) {
  if (address == 0) return nullptr;
  const std::int16_t status = ScriptMachine.status;
  std::uint8_t* p = ScriptReferenceTarget(address, length == 0 ? 1 : length);
  ScriptMachine.status = status;
  return p;
}

void Push(std::int32_t v) { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v)); }

// The channel named by the popped number: its index, or the result to give
// (-1 bad or free, -3 still initiating).
int Channel(std::int32_t n, int* result) {
  if (n < 0 || n >= DDE_CHANNEL_COUNT || DdeChannel[n].state == DDE_CHANNEL_FREE) {
    *result = -1;
    return -1;
  }
  if (DdeChannel[n].state == DDE_CHANNEL_INITIATING) {
    *result = -3;
    return -1;
  }
  return n;
}

// The channel's link whose item name equals `item` exactly, or -1.
int FindLink(int channel, const std::string& item) {
  int steps = 0;
  for (int l = DdeChannel[channel].firstLink; l >= 0 && l < DDE_LINK_COUNT && steps < DDE_LINK_COUNT; ++steps) {
    if (DdeLink[l].state == DDE_LINK_IN_USE && ReadDdeName(DdeLink[l].item) == item) return l;
    l = DdeLink[l].next;
  }
  return -1;
}

bool Post(std::uintptr_t window, std::uint32_t message, std::uintptr_t lparam) {
  return PostWindowMessage(window, message, DdeClient.clientWindow(), lparam);
}

// Posts a request about the item `name` to the channel's server, `low` in the
// parameter's low half and the item's atom in its high half: 0, or the
// built-in's result (-4 without an atom, -2 when the post fails).
int PostItemRequest(int channel, std::uint32_t message, std::uint32_t low, const std::string& name) {
  const std::uint32_t atom = DdeAddAtom(name.c_str());
  if (atom == 0) return -4;
  return Post(DdeChannel[channel].server, message, PackDdeParameter(low, atom)) ? 0 : -2;
}

// Waits up to two seconds for the answer to a request of `channel`, taking
// every DDE message of the queue meanwhile; `answer` gets each message and
// returns true when it was the awaited one. Messages that are not are
// dropped. -1 when the server terminates, the program is to quit or no
// answer comes; else the answer's result.
template <typename Answer>
int AwaitAnswer(int channel, Answer answer) {
  const std::uint32_t start = TickCount();
  for (;;) {
    QueuedMessage m{};
    if (PeekQueuedMessage(&m, 0, WM_QUIT, WM_QUIT, PEEK_KEEP)) return -1;
    while (PeekQueuedMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST, PEEK_REMOVE)) {
      if (m.message == WM_DDE_TERMINATE) {
        // The server ends the conversation; the channel is free again.
        if (m.wparam == DdeChannel[channel].server) FreeDdeChannel(channel);
        return -1;
      }
      int result = 0;
      if (answer(m, &result)) return result;
    }
    if (TickCount() - start >= kAnswerWait) return -1;
    WaitQueuedMessage(10);
  }
}

// The text of a data block from `server` into the link's buffer, with the
// acknowledgement and release its header asks for. False when the block
// cannot be read or the buffer written.
bool TakeData(int link, std::uintptr_t server, std::uint32_t handle, std::uint32_t item) {
  DdeData data;
  if (!ReadDdeBlock(server, handle, &data)) return false;
  const bool filled = FillDdeBuffer(DdeLink[link], data.text.data(), data.text.size());
  if (filled) DdeLink[link].newData = 1;
  FinishDdeBlock(server, handle, item, DdeClient.clientWindow(), data.flags);
  return filled;
}

// The arguments (channel, item, buffer, size) of `ddeget` and `ddelink` and
// the link taken for them; false when the built-in has ended (its result
// pushed when it has one).
bool TakeLinkRequest(int* channel, int* link) {
  const auto size = PopInteger();
  const std::uint32_t buffer = PopScriptString(SCRIPT_TYPE_TEXT);
  const std::uint32_t item = PopScriptString(SCRIPT_TYPE_TEXT);
  const auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return false;
  int result = 0;
  *channel = Channel(n, &result);
  if (*channel < 0) {
    Push(result);
    return false;
  }
  *link = AllocateDdeLink(*channel);
  if (*link < 0) {
    Push(-5);
    return false;
  }
  DdeLink[*link].buffer = buffer;
  DdeLink[*link].size = size;
  DdeLink[*link].item = item;
  DdeLink[*link].newData = 0;
  return true;
}

// The DDEPOKE or DDEADVISE block of the client window: flags, format, data.
std::uint32_t StoreBlock(std::uint16_t flags, const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> block(kHeader + size, 0);
  block[0] = static_cast<std::uint8_t>(flags);
  block[1] = static_cast<std::uint8_t>(flags >> 8);
  block[2] = static_cast<std::uint8_t>(CF_TEXT);
  if (size > 0) std::memcpy(block.data() + kHeader, data, size);
  return DdeStoreData(DdeClient.clientWindow(), block.data(), block.size());
}

}  // namespace

std::string ReadDdeName(std::uint32_t address) {
  std::string name;
  if (address == 0) return name;
  for (int n = 0; n < kNameLimit; ++n) {
    const std::uint8_t* p = ScriptSpan(address + static_cast<std::uint32_t>(n), 1);
    if (p == nullptr) return std::string();
    if (*p == 0) break;
    name.push_back(static_cast<char>(*p));
  }
  return name;
}

bool ReadDdeBlock(std::uintptr_t server, std::uint32_t handle, DdeData* out) {
  std::vector<std::uint8_t> block;
  if (!DdeReadData(server, handle, &block) || block.size() < kHeader) return false;
  out->flags = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
  out->text.assign(block.begin() + kHeader, block.end());
  return true;
}

void FinishDdeBlock(std::uintptr_t server, std::uint32_t handle, std::uint32_t item, std::uintptr_t client,
                    std::uint16_t flags) {
  if (flags & DDE_ACK_REQUESTED) PostWindowMessage(server, WM_DDE_ACK, client, PackDdeParameter(DDE_ACK_POSITIVE, item));
  if (flags & DDE_RELEASE) DdeFreeData(server, handle);
}

bool FillDdeBuffer(const DdeLinkEntry& link, const std::uint8_t* text, std::size_t length) {
  std::uint8_t* target = ScriptSpan(link.buffer, link.size);
  if (target == nullptr) return false;
  std::size_t i = 0;
  for (; i < link.size && i < length && text[i] != 0; ++i) target[i] = text[i];
  for (; i < link.size; ++i) target[i] = 0;
  return true;
}

int AllocateDdeLink(int channel) {
  for (int l = 0; l < DDE_LINK_COUNT; ++l) {
    if (DdeLink[l].state != 0) continue;
    DdeLink[l] = DdeLinkEntry{DDE_LINK_IN_USE, DdeChannel[channel].firstLink, 0, 0, 0, 0, 0};
    DdeChannel[channel].firstLink = static_cast<std::int16_t>(l);
    return l;
  }
  return -1;
}

int FreeDdeLink(int channel, int link) {
  std::int16_t* at = &DdeChannel[channel].firstLink;
  for (int steps = 0; *at >= 0 && *at < DDE_LINK_COUNT && steps < DDE_LINK_COUNT; ++steps) {
    if (*at == link) {
      *at = DdeLink[link].next;
      DdeLink[link].next = DDE_NO_LINK;
      DdeLink[link].state = 0;
      return 0;
    }
    at = &DdeLink[*at].next;
  }
  return -1;
}

void FreeDdeChannel(int channel) {
  DdeChannelEntry& c = DdeChannel[channel];
  int l = c.firstLink;
  c.firstLink = DDE_NO_LINK;
  for (int steps = 0; l >= 0 && l < DDE_LINK_COUNT && steps < DDE_LINK_COUNT; ++steps) {
    const int next = DdeLink[l].next;
    DdeLink[l].next = DDE_NO_LINK;
    DdeLink[l].state = 0;
    l = next;
  }
  c.state = DDE_CHANNEL_FREE;
}

void HandleDdeOpen() {
  const std::uint32_t topic = PopScriptString(SCRIPT_TYPE_TEXT);
  const std::uint32_t application = PopScriptString(SCRIPT_TYPE_TEXT);
  if (ScriptMachine.status <= 0) return;
  int channel = -1;
  for (int n = 0; n < DDE_CHANNEL_COUNT && channel < 0; ++n)
    if (DdeChannel[n].state == DDE_CHANNEL_FREE) channel = n;
  if (channel < 0) return Push(-1);
  DdeChannel[channel] = DdeChannelEntry{DDE_CHANNEL_INITIATING, DDE_NO_LINK, 0, application, topic};
  const std::uint32_t applicationAtom = DdeAddAtom(ReadDdeName(application).c_str());
  const std::uint32_t topicAtom = DdeAddAtom(ReadDdeName(topic).c_str());
  if (BroadcastDdeInitiate(DdeClient.clientWindow(), applicationAtom, topicAtom) > 0) {
    // The servers' acknowledgements connect the channel through the filter.
    const std::uint32_t start = TickCount();
    while (DdeChannel[channel].state == DDE_CHANNEL_INITIATING && TickCount() - start < kInitiationWait) {
      QueuedMessage m{};
      if (PeekQueuedMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST, PEEK_REMOVE)) {
        DdeClient.filter(m.message, m.wparam, m.lparam);
      } else {
        WaitQueuedMessage(10);
      }
    }
  }
  Push(channel);
}

void HandleDdeClose() {
  const auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  if (n < 0 || n >= DDE_CHANNEL_COUNT || DdeChannel[n].state != DDE_CHANNEL_CONNECTED) return Push(-1);
  DdeChannelEntry& channel = DdeChannel[n];
  // The list is taken off the channel before its links are freed.
  int l = channel.firstLink;
  channel.firstLink = DDE_NO_LINK;
  for (int steps = 0; l >= 0 && l < DDE_LINK_COUNT && steps < DDE_LINK_COUNT; ++steps) {
    const std::uint32_t item = DdeAddAtom(ReadDdeName(DdeLink[l].item).c_str());
    Post(channel.server, WM_DDE_UNADVISE, PackDdeParameter(0, item));
    const int next = DdeLink[l].next;
    DdeLink[l].next = DDE_NO_LINK;
    DdeLink[l].state = 0;
    l = next;
  }
  // The filter frees the channel when the server's terminate comes back.
  Push(Post(channel.server, WM_DDE_TERMINATE, 0) ? 0 : -2);
}

void HandleDdeGet() {
  int channel = 0;
  int link = 0;
  if (!TakeLinkRequest(&channel, &link)) return;
  const int posted = PostItemRequest(channel, WM_DDE_REQUEST, CF_TEXT, ReadDdeName(DdeLink[link].item));
  if (posted != 0) {
    FreeDdeLink(channel, link);
    return Push(posted);
  }
  const std::uintptr_t server = DdeChannel[channel].server;
  const int result = AwaitAnswer(channel, [&](const QueuedMessage& m, int* answer) {
    if (m.wparam != server) return false;
    if (m.message == WM_DDE_ACK) {
      *answer = -1;  // refused
      return true;
    }
    if (m.message != WM_DDE_DATA) return false;
    *answer = TakeData(link, server, DdeParameterLow(m.lparam), DdeParameterHigh(m.lparam)) ? 0 : -1;
    return true;
  });
  FreeDdeLink(channel, link);
  Push(result);
}

void HandleDdeSend() {
  const auto size = PopInteger();
  const std::uint32_t data = PopScriptString(SCRIPT_TYPE_TEXT);
  const std::uint32_t item = PopScriptString(SCRIPT_TYPE_TEXT);
  const auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  int result = 0;
  const int channel = Channel(n, &result);
  if (channel < 0) return Push(result);
  const std::uint8_t* bytes = size > 0 ? ScriptSpan(data, size) : nullptr;
  if (size > 0 && bytes == nullptr) return Push(-4);
  const std::uint32_t block = StoreBlock(DDE_RELEASE, bytes, size);
  if (block == 0) return Push(-4);
  const std::uintptr_t client = DdeClient.clientWindow();
  const int posted = PostItemRequest(channel, WM_DDE_POKE, block, ReadDdeName(item));
  if (posted != 0) {
    DdeFreeData(client, block);
    return Push(posted);
  }
  const std::uintptr_t server = DdeChannel[channel].server;
  result = AwaitAnswer(channel, [&](const QueuedMessage& m, int* answer) {
    if (m.wparam != server || m.message != WM_DDE_ACK) return false;
    if ((DdeParameterLow(m.lparam) & DDE_ACK_POSITIVE) == 0) {
      DdeFreeData(client, block);
      *answer = -5;
    }
    return true;  // accepted: the server owns the block
  });
  Push(result);
}

void HandleDdeLink() {
  int channel = 0;
  int link = 0;
  if (!TakeLinkRequest(&channel, &link)) return;
  const std::uintptr_t client = DdeClient.clientWindow();
  const std::uint32_t block = StoreBlock(DDE_ACK_REQUESTED, nullptr, 0);
  const int posted =
      block != 0 ? PostItemRequest(channel, WM_DDE_ADVISE, block, ReadDdeName(DdeLink[link].item)) : -4;
  if (posted != 0) {
    DdeFreeData(client, block);
    FreeDdeLink(channel, link);
    return Push(posted);
  }
  const std::uintptr_t server = DdeChannel[channel].server;
  const int result = AwaitAnswer(channel, [&](const QueuedMessage& m, int* answer) {
    if (m.wparam != server || m.message != WM_DDE_ACK) return false;
    if (DdeParameterLow(m.lparam) == 0) {
      DdeFreeData(client, block);
      *answer = -1;
    }
    return true;
  });
  // The link stays only when the server took it: its advised data fills the
  // buffer through the filter from now on.
  if (result != 0) FreeDdeLink(channel, link);
  Push(result);
}

void HandleDdeUnlink() {
  const std::uint32_t item = PopScriptString(SCRIPT_TYPE_TEXT);
  const auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  int result = 0;
  const int channel = Channel(n, &result);
  if (channel < 0) return Push(result);
  const std::string name = ReadDdeName(item);
  const int link = FindLink(channel, name);
  if (link < 0) return Push(-1);
  const int posted = PostItemRequest(channel, WM_DDE_UNADVISE, 0, name);
  if (posted != 0) return Push(posted);
  FreeDdeLink(channel, link);
  Push(0);
}

void HandleDdeNew() {
  const std::uint32_t item = PopScriptString(SCRIPT_TYPE_TEXT);
  const auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  int result = 0;
  const int channel = Channel(n, &result);
  if (channel < 0) return Push(result);
  const int link = FindLink(channel, ReadDdeName(item));
  if (link < 0) return Push(-1);
  if (DdeLink[link].newData == 0) return Push(0);
  DdeLink[link].newData = 0;
  Push(1);
}

void ClearDdeTables() {
  for (DdeChannelEntry& c : DdeChannel) c = DdeChannelEntry{DDE_CHANNEL_FREE, DDE_NO_LINK, 0, 0, 0};
  for (DdeLinkEntry& l : DdeLink) l = DdeLinkEntry{0, DDE_NO_LINK, 0, 0, 0, 0, 0};
}

void ResetDdeClient() {
  ScriptMachineState& m = ScriptMachine;
  for (int n = 0; n < DDE_CHANNEL_COUNT; ++n) {
    if (DdeChannel[n].state == DDE_CHANNEL_CONNECTED) {
      m.status = SCRIPT_RUNNING;
      m.valueDepth = 0;
      PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(n));
      HandleDdeClose();
      m.valueDepth = 0;
    }
  }
  ClearDdeTables();
}
