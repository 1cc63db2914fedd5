// The seal on the messages between the viewer and its plug-in: what one end
// seals, the other opens once; anything changed, sent again, sent elsewhere
// or sealed without the secret does not open.
#include "platform/window_seal.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Words = std::array<std::uint32_t, 5>;

constexpr LinkSecret kSecret = 0x1234567890ABCDEFull;
constexpr std::uint32_t kFrame = 0x2A00007;

// The two ends of one run.
struct LinkRun {
  SealedLink plugin;
  SealedLink viewer;
  LinkRun() {
    StartSealedLink(&plugin, kSecret, LinkEnd::PLUGIN);
    StartSealedLink(&viewer, kSecret, LinkEnd::VIEWER);
  }
};

Words Seal(SealedLink& link, std::uint32_t message, std::uint32_t wparam = 0, std::uint32_t lparam = 0,
           const std::string& text = "", std::uint32_t destination = kFrame) {
  Words words{};
  EXPECT_TRUE(MakeSeal(link, destination, message, wparam, lparam, text, words.data()));
  return words;
}

bool Opens(SealedLink& link, const Words& words, const std::string& text = "",
           std::uint32_t destination = kFrame) {
  SealedMessage out{};
  return OpenSeal(link, destination, words.data(), text, &out);
}

TEST(WindowSeal, WhatOneEndSealsTheOtherOpensOnceWithItsParameters) {
  LinkRun run;
  const Words fit = Seal(run.plugin, 0x401, 7, 0xC0390001u);
  SealedMessage out{};
  ASSERT_TRUE(OpenSeal(run.viewer, kFrame, fit.data(), "", &out));
  EXPECT_EQ(out.message, 0x401u);
  EXPECT_EQ(out.wparam, 7u);
  EXPECT_EQ(out.lparam, 0xC0390001u);
  EXPECT_EQ(out.from, LinkEnd::PLUGIN);
  EXPECT_EQ(out.number, 1u);
  EXPECT_EQ(SealedKind(fit.data()), 0x401u);
  EXPECT_FALSE(Opens(run.viewer, fit)) << "sent again";

  // The other end counts its own numbers: its first is taken too.
  const Words hello = Seal(run.viewer, 0x402, kFrame);
  ASSERT_TRUE(OpenSeal(run.plugin, kFrame, hello.data(), "", &out));
  EXPECT_EQ(out.from, LinkEnd::VIEWER);
  EXPECT_EQ(out.number, 1u);
  // A receiver takes what it sent itself through the display as well (the
  // viewer's quit to its own frame), counted as that end's.
  EXPECT_TRUE(Opens(run.viewer, Seal(run.viewer, 0x12)));
}

TEST(WindowSeal, AnyChangeToWhatWasSealedKeepsItShut) {
  const std::string text = std::string("Loading the hall") + '\0';
  struct Case {
    const char* what;
    int word;             // the word changed, -1 none
    std::uint32_t flip;   // its bits flipped
    std::string text;     // the text it arrives with
    std::uint32_t destination;
    LinkSecret secret;    // the receiver's
  } cases[] = {
      {"as sealed", -1, 0, text, kFrame, kSecret},
      {"another kind", 0, 0x0001, text, kFrame, kSecret},
      {"another short number", 0, 1u << 17, text, kFrame, kSecret},
      {"the other end", 0, 1u << 16, text, kFrame, kSecret},
      {"another first parameter", 1, 0x80000000u, text, kFrame, kSecret},
      {"another second parameter", 2, 1, text, kFrame, kSecret},
      {"another tag", 3, 0x100, text, kFrame, kSecret},
      {"another tag's second half", 4, 1, text, kFrame, kSecret},
      {"another text", -1, 0, std::string("Loading the hell") + '\0', kFrame, kSecret},
      {"the text cut", -1, 0, "Loading the hall", kFrame, kSecret},
      {"another window", -1, 0, text, kFrame + 1, kSecret},
      {"another run's secret", -1, 0, text, kFrame, kSecret ^ 1},
      {"no secret", -1, 0, text, kFrame, 0},
  };
  for (const Case& c : cases) {
    SealedLink viewer;
    StartSealedLink(&viewer, kSecret, LinkEnd::VIEWER);
    SealedLink plugin;
    StartSealedLink(&plugin, c.secret, LinkEnd::PLUGIN);
    Words words = Seal(viewer, 0x400, 0, 0x1F5, text);
    if (c.word >= 0) words[static_cast<std::size_t>(c.word)] ^= c.flip;
    const bool sealed = c.word < 0 && c.text == text && c.destination == kFrame && c.secret == kSecret;
    EXPECT_EQ(Opens(plugin, words, c.text, c.destination), sealed) << c.what;
  }
}

TEST(WindowSeal, NothingIsSealedWithoutASecretOrWithAKindBeyondSixteenBits) {
  SealedLink none;
  StartSealedLink(&none, 0, LinkEnd::VIEWER);
  Words words{};
  EXPECT_FALSE(MakeSeal(none, kFrame, 0x400, 0, 0, "", words.data()));
  SealedLink link;
  StartSealedLink(&link, kSecret, LinkEnd::VIEWER);
  EXPECT_FALSE(MakeSeal(link, kFrame, 0x10000, 0, 0, "", words.data()));
  EXPECT_EQ(link.made.load(), 0u) << "no number used";
  EXPECT_FALSE(Opens(none, Seal(link, 0x400)));
}

// Messages taken out of turn open once each, as far back as the window
// reaches; before it, nothing opens.
TEST(WindowSeal, OutOfTurnEachOpensOnceWithinTheWindow) {
  LinkRun run;
  std::vector<Words> sealed;
  for (std::uint64_t i = 0; i < SEAL_WINDOW + 10; ++i) sealed.push_back(Seal(run.viewer, 0x400));
  // The last first, then the rest from the newest back.
  ASSERT_TRUE(Opens(run.plugin, sealed.back()));
  for (std::size_t i = sealed.size() - 1; i-- > 0;) {
    const std::uint64_t number = i + 1;
    const bool inWindow = sealed.size() - number < SEAL_WINDOW;
    EXPECT_EQ(Opens(run.plugin, sealed[i]), inWindow) << number;
    EXPECT_FALSE(Opens(run.plugin, sealed[i])) << number << " again";
  }
}

// The short number runs round many times in a long run: every message still
// opens, after messages never seen too; an early one sent again, whose short
// number is a recent one's, does not.
TEST(WindowSeal, TheShortNumberRunsRoundWithoutLettingOldMessagesBack) {
  LinkRun run;
  const Words first = Seal(run.plugin, 0x401);
  ASSERT_TRUE(Opens(run.viewer, first));
  for (int i = 0; i < 40000; ++i) {
    const Words next = Seal(run.plugin, 0x401, static_cast<std::uint32_t>(i));
    // Some go astray (sent to a window that went), the rest arrive.
    if (i % 7 == 3) continue;
    ASSERT_TRUE(Opens(run.viewer, next)) << i;
  }
  // A stretch of 10,000 that never arrived.
  for (int i = 0; i < 10000; ++i) Seal(run.plugin, 0x401);
  EXPECT_TRUE(Opens(run.viewer, Seal(run.plugin, 0x401)));
  Words again = first;
  EXPECT_FALSE(Opens(run.viewer, again));
  // Its short number moved on to the latest one's next: the tag is wrong.
  again[0] = (again[0] & 0xFFFFu) | ((static_cast<std::uint32_t>((run.plugin.made.load() + 1) % 32768) << 1) << 16);
  EXPECT_FALSE(Opens(run.viewer, again));
  EXPECT_TRUE(Opens(run.viewer, Seal(run.plugin, 0x401)));
}

}  // namespace
