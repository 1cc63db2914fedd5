#include "shell/dde_filter.h"

#include <string>

#include "platform/dde_link.h"
#include "platform/text_case.h"
#include "script/dde_client.h"
#include "shell/main_frame.h"

int HelloAnswered = 0;
WindowHandle HelloAnswerWindow = 0;

namespace {

int Initiate(WindowHandle client, std::uintptr_t lparam) {
  const std::string application = DdeAtomName(DdeParameterLow(lparam));
  const std::string topic = DdeAtomName(DdeParameterHigh(lparam));
  if (!EqualIgnoringCase(application.c_str(), DDE_HELLO_APP)) return 1;
  if (EqualIgnoringCase(topic.c_str(), "system")) return 0;
  PostWindowMessage(client, WM_DDE_ACK, FrameWindowHandle,
                    PackDdeParameter(DdeAddAtom(application.c_str()), DdeAddAtom(topic.c_str())));
  return 1;
}

int Acknowledge(WindowHandle from, std::uintptr_t lparam) {
  if (from != FrameWindowHandle) HelloAnswered = 1;
  HelloAnswerWindow = from;
  // The names are asked of the server only when a channel waits for them: an
  // acknowledgement costs nothing when none does, however many come.
  bool waiting = false;
  for (const DdeChannelEntry& channel : DdeChannel) waiting = waiting || channel.state == DDE_CHANNEL_INITIATING;
  if (!waiting) return 0;
  const std::string application = DdeAtomName(DdeParameterLow(lparam));
  const std::string topic = DdeAtomName(DdeParameterHigh(lparam));
  for (DdeChannelEntry& channel : DdeChannel) {
    if (channel.state != DDE_CHANNEL_INITIATING) continue;
    if (EqualIgnoringCase(ReadDdeName(channel.application).c_str(), application.c_str()) &&
        EqualIgnoringCase(ReadDdeName(channel.topic).c_str(), topic.c_str())) {
      channel.state = DDE_CHANNEL_CONNECTED;
      channel.server = from;
      return 1;
    }
  }
  return 0;
}

int Terminate(WindowHandle from) {
  for (int n = 0; n < DDE_CHANNEL_COUNT; ++n) {
    if (DdeChannel[n].state == DDE_CHANNEL_CONNECTED && DdeChannel[n].server == from) {
      FreeDdeChannel(n);
      return 1;
    }
  }
  return 0;
}

// Advised data: into every hot link of the item on the conversations this
// server holds, then the acknowledgement and the release the block's header
// asks for. Data from any other window is no answer of ours: it is left
// alone, neither taken nor acknowledged nor released.
int Data(WindowHandle server, std::uintptr_t lparam) {
  const std::uint32_t handle = DdeParameterLow(lparam);
  const std::uint32_t itemAtom = DdeParameterHigh(lparam);
  bool served = false;
  for (const DdeChannelEntry& channel : DdeChannel)
    served = served || (channel.state == DDE_CHANNEL_CONNECTED && channel.server == server);
  if (!served) return 1;
  const std::string item = DdeAtomName(itemAtom);
  DdeData data;
  if (!ReadDdeBlock(server, handle, &data)) return 1;
  for (const DdeChannelEntry& channel : DdeChannel) {
    if (channel.state != DDE_CHANNEL_CONNECTED || channel.server != server) continue;
    int l = channel.firstLink;
    for (int steps = 0; l >= 0 && l < DDE_LINK_COUNT && steps < DDE_LINK_COUNT; ++steps, l = DdeLink[l].next) {
      DdeLinkEntry& link = DdeLink[l];
      if (link.state != DDE_LINK_IN_USE || !EqualIgnoringCase(ReadDdeName(link.item).c_str(), item.c_str())) continue;
      if (FillDdeBuffer(link, data.text.data(), data.text.size())) link.newData = 1;
    }
  }
  FinishDdeBlock(server, handle, itemAtom, FrameWindowHandle, data.flags);
  return 1;
}

}  // namespace

int FilterDdeMessage(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
  if (message < WM_DDE_FIRST || message > WM_DDE_LAST) return 0;
  switch (message) {
    case WM_DDE_INITIATE: return Initiate(wparam, lparam);
    case WM_DDE_ACK: return Acknowledge(wparam, lparam);
    case WM_DDE_TERMINATE: return Terminate(wparam);
    case WM_DDE_DATA: return Data(wparam, lparam);
    default: return 0;
  }
}
