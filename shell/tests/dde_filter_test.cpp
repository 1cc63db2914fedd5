// The viewer's DDE filter: the answer to a starting viewer's initiation, the
// acknowledgements and terminations of the scripts' conversations, and the
// advised data it puts into their hot links.
#include "shell/dde_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dde_link.h"
#include "platform/testing/x_keys.h"
#include "platform/testing/x_message_window.h"
#include "script/dde_client.h"
#include "script/script_memory.h"
#include "shell/main_frame.h"
#include "world/memory_blocks.h"

namespace {

class DdeFilter : public ::testing::Test {
 protected:
  // The windows below are made with the fixture, so the test's own display
  // is chosen before them.
  static void SetUpTestSuite() { TestDisplayAvailable(); }
  void SetUp() override {
    if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
    ClearDdeTables();
    HelloAnswered = 0;
    HelloAnswerWindow = 0;
    FrameWindowHandle = frame_.handle();
  }
  void TearDown() override {
    ClearDdeTables();
    FrameWindowHandle = 0;
    for (void* block : blocks_) {
      WithdrawScriptBlock(block);
      FreeMemory(block);
    }
  }
  // A text in script memory, by its 32-bit address.
  std::uint32_t Text(const std::string& text, std::size_t room = 0) {
    const std::size_t size = std::max(room, text.size() + 1);
    auto* block = static_cast<char*>(AllocateMemory(static_cast<std::int32_t>(size)));
    std::memset(block, 0, size);
    std::memcpy(block, text.c_str(), text.size() + 1);
    blocks_.push_back(block);
    EXPECT_TRUE(HandScriptBlock(block, size, true));
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
  }
  static const char* At(std::uint32_t address) { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address)); }

  XMessageWindow frame_;   // the viewer's own frame
  XMessageWindow other_;   // another program's window
  std::vector<void*> blocks_;
};

TEST_F(DdeFilter, AnswersTheStartingViewerOnlyForItsApplication) {
  const std::uintptr_t hello = PackDdeParameter(DdeAddAtom("wyis"), DdeAddAtom("HELLO STARTUP"));
  EXPECT_EQ(FilterDdeMessage(WM_DDE_INITIATE, other_.handle(), hello), 1);
  const auto answer = other_.Next();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->message, WM_DDE_ACK);
  EXPECT_EQ(answer->wparam, frame_.handle());
  EXPECT_EQ(DdeAtomName(DdeParameterLow(answer->lparam)), "wyis");
  EXPECT_EQ(DdeAtomName(DdeParameterHigh(answer->lparam)), "HELLO STARTUP");

  // The topic "system" is left to the toolkit; other applications get no
  // answer at all.
  EXPECT_EQ(FilterDdeMessage(WM_DDE_INITIATE, other_.handle(), PackDdeParameter(DdeAddAtom("WYIS"), DdeAddAtom("System"))), 0);
  EXPECT_EQ(FilterDdeMessage(WM_DDE_INITIATE, other_.handle(), PackDdeParameter(DdeAddAtom("EXCEL"), DdeAddAtom("x"))), 1);
  EXPECT_FALSE(other_.Next(std::chrono::milliseconds(300)).has_value());
  EXPECT_EQ(FilterDdeMessage(0x000F, 0, 0), 0) << "not a DDE message";
}

TEST_F(DdeFilter, AnAcknowledgementConnectsTheMatchingChannel) {
  DdeChannel[3] = DdeChannelEntry{DDE_CHANNEL_INITIATING, DDE_NO_LINK, 0, Text("Server"), Text("Topic")};
  // The viewer's own acknowledgement is no hello answer.
  EXPECT_EQ(FilterDdeMessage(WM_DDE_ACK, frame_.handle(), PackDdeParameter(DdeAddAtom("x"), DdeAddAtom("y"))), 0);
  EXPECT_EQ(HelloAnswered, 0);
  EXPECT_EQ(HelloAnswerWindow, frame_.handle());
  EXPECT_EQ(FilterDdeMessage(WM_DDE_ACK, other_.handle(), PackDdeParameter(DdeAddAtom("SERVER"), DdeAddAtom("topic"))), 1);
  EXPECT_EQ(HelloAnswered, 1);
  EXPECT_EQ(DdeChannel[3].state, DDE_CHANNEL_CONNECTED);
  EXPECT_EQ(DdeChannel[3].server, other_.handle());
  // The server's terminate frees it.
  EXPECT_EQ(FilterDdeMessage(WM_DDE_TERMINATE, other_.handle(), 0), 1);
  EXPECT_EQ(DdeChannel[3].state, DDE_CHANNEL_FREE);
  EXPECT_EQ(FilterDdeMessage(WM_DDE_TERMINATE, other_.handle(), 0), 0);
}

TEST_F(DdeFilter, AdvisedDataFillsEveryLinkOfTheItemAndIsAcknowledged) {
  DdeChannel[0] = DdeChannelEntry{DDE_CHANNEL_CONNECTED, DDE_NO_LINK, other_.handle(), Text("S"), Text("T")};
  const std::uint32_t first = Text("", 8);
  const std::uint32_t second = Text("", 4);
  for (std::uint32_t buffer : {first, second}) {
    const int link = AllocateDdeLink(0);
    DdeLink[link].buffer = buffer;
    DdeLink[link].size = buffer == first ? 8 : 4;
    DdeLink[link].item = Text("Price");
  }
  const std::uint8_t block[] = {0x00, 0x80 | 0x20, CF_TEXT, 0, '1', '2', '.', '5', '0', 0};
  const std::uint32_t handle = DdeStoreData(other_.handle(), block, sizeof block);
  ASSERT_NE(handle, 0u);
  const std::uint32_t item = DdeAddAtom("PRICE");
  EXPECT_EQ(FilterDdeMessage(WM_DDE_DATA, other_.handle(), PackDdeParameter(handle, item)), 1);
  EXPECT_STREQ(At(first), "12.50");
  // Cut at the buffer's size, without a NUL.
  EXPECT_EQ(std::string(At(second), 4), "12.5");
  EXPECT_NE(DdeLink[0].newData, 0u);
  EXPECT_NE(DdeLink[1].newData, 0u);
  // The acknowledgement the block asked for, after the copy; the block is
  // released.
  const auto ack = other_.Next();
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(ack->message, WM_DDE_ACK);
  EXPECT_EQ(DdeParameterLow(ack->lparam), DDE_ACK_POSITIVE);
  EXPECT_EQ(DdeParameterHigh(ack->lparam), item);
  std::vector<std::uint8_t> gone;
  EXPECT_FALSE(DdeReadData(other_.handle(), handle, &gone));
}

// Data reaches a link only from the server of the link's own conversation:
// any other program on the display could otherwise write into a script's
// buffers, and have the viewer acknowledge and delete blocks of its windows.
TEST_F(DdeFilter, DataFromAWindowThatServesNoConversationOfTheLinkIsNotTaken) {
  XMessageWindow stranger;
  DdeChannel[0] = DdeChannelEntry{DDE_CHANNEL_CONNECTED, DDE_NO_LINK, other_.handle(), Text("S"), Text("T")};
  const std::uint32_t buffer = Text("kept", 8);
  const int link = AllocateDdeLink(0);
  DdeLink[link].buffer = buffer;
  DdeLink[link].size = 8;
  DdeLink[link].item = Text("Price");
  const std::uint8_t block[] = {0x00, 0x80 | 0x20, CF_TEXT, 0, '9', '9', 0};
  const std::uint32_t handle = DdeStoreData(stranger.handle(), block, sizeof block);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(FilterDdeMessage(WM_DDE_DATA, stranger.handle(), PackDdeParameter(handle, DdeAddAtom("Price"))), 1);
  EXPECT_STREQ(At(buffer), "kept");
  EXPECT_EQ(DdeLink[link].newData, 0u);
  EXPECT_FALSE(stranger.Next(std::chrono::milliseconds(300)).has_value()) << "no acknowledgement";
  std::vector<std::uint8_t> still;
  EXPECT_TRUE(DdeReadData(stranger.handle(), handle, &still)) << "its block is not ours to release";
  DdeFreeData(stranger.handle(), handle);
}

// A server that ends the conversation takes its hot links with it: they are
// free for the next conversation, never left in use on a free channel.
TEST_F(DdeFilter, AServersTerminateFreesTheLinksOfItsChannel) {
  for (int round = 0; round < 2 * DDE_LINK_COUNT / 8; ++round) {
    DdeChannel[1] = DdeChannelEntry{DDE_CHANNEL_CONNECTED, DDE_NO_LINK, other_.handle(), 0, 0};
    for (int n = 0; n < 8; ++n) ASSERT_GE(AllocateDdeLink(1), 0) << "round " << round;
    EXPECT_EQ(FilterDdeMessage(WM_DDE_TERMINATE, other_.handle(), 0), 1);
    EXPECT_EQ(DdeChannel[1].state, DDE_CHANNEL_FREE);
    EXPECT_EQ(DdeChannel[1].firstLink, DDE_NO_LINK);
  }
  for (const DdeLinkEntry& l : DdeLink) EXPECT_EQ(l.state, 0);
}

}  // namespace
