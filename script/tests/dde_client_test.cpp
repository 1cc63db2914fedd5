// The scripts' DDE built-ins without a server that answers: the checks of
// the channel argument, the tables' limits, and a request that nobody
// answers.
#include "script/dde_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dde_link.h"
#include "platform/testing/x_keys.h"
#include "platform/testing/x_message_window.h"
#include "script/tests/script_test_support.h"

namespace {

// Runs the DDE handlers directly on a script machine set up by hand, with no compiled script
// around them. A test writes the DdeChannel and DdeLink states it needs, passes arguments through
// Call, then checks the single result and what the tables hold afterwards. The machine and both
// tables are global, so the tables are cleared before and after each test. Where a conversation
// partner is needed, an XMessageWindow stands in and its received messages are read back; those
// tests skip without a display.
class DdeClientTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ClearDdeTables();
  }
  void TearDown() override {
    ClearDdeTables();
    ScriptTest::TearDown();
  }
  // The buffer holds at least the text and its terminator; a larger `room` adds zero bytes a
  // built-in can write into. "price" with no room takes 6 bytes, "" with room 8 takes 8.
  std::uint32_t Text(const std::string& text, std::size_t room = 0) {
    std::vector<std::uint8_t> bytes(std::max(room, text.size() + 1), 0);
    std::memcpy(bytes.data(), text.c_str(), text.size());
    return Address32(Place(bytes));
  }
  // Runs a built-in on the given arguments (integers, or texts as string
  // references) and gives its result.
  std::int32_t Call(void (*handler)(), std::vector<std::pair<bool, std::int64_t>> arguments) {
    ScriptMachine.status = SCRIPT_RUNNING;
    // Starting from an empty stack makes the depth check below meaningful: a depth of 1 means the
    // handler took all its arguments and left one result.
    ScriptMachine.valueDepth = 0;
    for (const auto& [text, value] : arguments)
      PushScriptValue(text ? SCRIPT_TYPE_TEXT : SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(value));
    handler();
    EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
    EXPECT_EQ(ScriptMachine.valueDepth, 1);
    // Stack slots are unsigned, so the cast turns 0xFFFFFFFF back into the -1 that the tests
    // compare with.
    return static_cast<std::int32_t>(ScriptMachine.values[0]);
  }
  static std::pair<bool, std::int64_t> N(std::int64_t v) { return {false, v}; }
  std::pair<bool, std::int64_t> S(const std::string& text, std::size_t room = 0) { return {true, Text(text, room)}; }
};

TEST_F(DdeClientTest, AChannelThatIsNotOpenIsRefusedByEveryBuiltIn) {
  DdeChannel[5].state = DDE_CHANNEL_INITIATING;
  // 32 and -1 lie just outside the table, 0 is a free entry, and 5 is still initiating.
  for (std::int64_t channel : {32, -1, 0, 5}) {
    SCOPED_TRACE(channel);
    // Only the initiating channel gives -3, and closing it still gives -1.
    const int expected = channel == 5 ? -3 : -1;
    EXPECT_EQ(Call(HandleDdeClose, {N(channel)}), -1) << "an unconnected channel";
    EXPECT_EQ(Call(HandleDdeGet, {N(channel), S("item"), S("", 8), N(8)}), expected);
    EXPECT_EQ(Call(HandleDdeSend, {N(channel), S("item"), S("data"), N(4)}), expected);
    EXPECT_EQ(Call(HandleDdeLink, {N(channel), S("item"), S("", 8), N(8)}), expected);
    EXPECT_EQ(Call(HandleDdeUnlink, {N(channel), S("item")}), expected);
    EXPECT_EQ(Call(HandleDdeNew, {N(channel), S("item")}), expected);
  }
  // A refused call must not leave a link entry taken.
  for (const DdeLinkEntry& link : DdeLink) EXPECT_EQ(link.state, 0);
}

TEST_F(DdeClientTest, TheThirtyThirdOpenFindsNoChannel) {
  for (int i = 0; i < DDE_CHANNEL_COUNT; ++i) DdeChannel[i].state = DDE_CHANNEL_INITIATING;
  EXPECT_EQ(Call(HandleDdeOpen, {S("NOBODY"), S("none")}), -1);
  // With one free entry at the very end, the search has to reach index 31 to succeed.
  DdeChannel[31].state = DDE_CHANNEL_FREE;
  // A server that does not exist leaves the channel initiating.
  EXPECT_EQ(Call(HandleDdeOpen, {S("NOBODY"), S("none")}), 31);
  EXPECT_EQ(DdeChannel[31].state, DDE_CHANNEL_INITIATING);
}

TEST_F(DdeClientTest, AnItemNeverLinkedIsNoLink) {
  // The channel is connected, so the -1 comes from the missing link and not from the channel
  // check.
  DdeChannel[2] = DdeChannelEntry{DDE_CHANNEL_CONNECTED, DDE_NO_LINK, 0, 0, 0};
  EXPECT_EQ(Call(HandleDdeNew, {N(2), S("clock")}), -1);
  EXPECT_EQ(Call(HandleDdeUnlink, {N(2), S("clock")}), -1);
}

TEST_F(DdeClientTest, LinksChainOnTheirChannel) {
  DdeChannel[1] = DdeChannelEntry{DDE_CHANNEL_CONNECTED, DDE_NO_LINK, 0, 0, 0};
  const int a = AllocateDdeLink(1);
  const int b = AllocateDdeLink(1);
  // New links go in at the head, so the list reads b, a; freeing a must then repair b's `next`.
  EXPECT_EQ(DdeChannel[1].firstLink, b);
  EXPECT_EQ(DdeLink[b].next, a);
  EXPECT_EQ(FreeDdeLink(1, a), 0);
  EXPECT_EQ(DdeLink[b].next, DDE_NO_LINK);
  EXPECT_EQ(FreeDdeLink(1, a), -1) << "no longer on the list";
  EXPECT_EQ(FreeDdeLink(1, b), 0);
  EXPECT_EQ(DdeChannel[1].firstLink, DDE_NO_LINK);
  // Filling the whole table also shows that the two links freed above became available again.
  for (int i = 0; i < DDE_LINK_COUNT; ++i) ASSERT_GE(AllocateDdeLink(1), 0);
  EXPECT_EQ(AllocateDdeLink(1), -1);
}

TEST_F(DdeClientTest, ARequestNobodyAnswersGivesMinusOneAfterTwoSeconds) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  XMessageWindow silent;
  ASSERT_TRUE(silent.ok());
  DdeChannel[4] = DdeChannelEntry{DDE_CHANNEL_CONNECTED, DDE_NO_LINK, silent.handle(), 0, 0};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Call(HandleDdeGet, {N(4), S("price"), S("", 16), N(16)}), -1);
  // The bound sits 100 ms under the two seconds, leaving some tolerance in the timing; there is no
  // upper bound.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  const auto request = silent.Next();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->message, WM_DDE_REQUEST);
  EXPECT_EQ(DdeParameterLow(request->lparam), CF_TEXT);
  EXPECT_EQ(DdeAtomName(DdeParameterHigh(request->lparam)), "price");
  for (const DdeLinkEntry& link : DdeLink) EXPECT_EQ(link.state, 0) << "the link is freed again";
}

TEST_F(DdeClientTest, WorldSetUpClosesTheConversationsAndFreesTheTables) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  XMessageWindow server;
  ASSERT_TRUE(server.ok());
  DdeChannel[0] = DdeChannelEntry{DDE_CHANNEL_CONNECTED, DDE_NO_LINK, server.handle(), 0, 0};
  const int link = AllocateDdeLink(0);
  DdeLink[link].item = Text("clock");
  ResetDdeClient();
  std::vector<std::uint32_t> said;
  while (const auto m = server.Next(std::chrono::milliseconds(300))) said.push_back(m->message);
  // The order matters: the link is ended before the conversation that carries it.
  EXPECT_EQ(said, (std::vector<std::uint32_t>{WM_DDE_UNADVISE, WM_DDE_TERMINATE}));
  EXPECT_EQ(DdeChannel[0].state, DDE_CHANNEL_FREE);
  EXPECT_EQ(DdeLink[link].state, 0);
}

}  // namespace
