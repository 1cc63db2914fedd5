// Two stations of the link, each a process of its own as on the network: this
// test and a child it forks.
#include "platform/station_link.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/testing/link_port.h"
#include "platform/tests/test_folder.h"
#include "platform/tick.h"

namespace {

struct Name {
  char bytes[STATION_NAME_SIZE]{};
  explicit Name(const char* text) { std::strncpy(bytes, text, STATION_NAME_SIZE - 1); }
};

class StationLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("station-link");
    setenv("ORVANE_WINDOWS_DIR", folder_.c_str(), 1);
    WriteTextFile(folder_ + "/Orvane.INI", LinkSettings(PrivateLinkPort()));
  }
  void TearDown() override {
    DeleteStationName();
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    unsetenv("ORVANE_WINDOWS_DIR");
    std::filesystem::remove_all(folder_);
  }
  // Runs `station` in a child process as the station called `name`; its
  // result is the child's exit code.
  void StartStation(const char* name, const std::function<int()>& station) {
    child_ = fork();
    if (child_ == 0) {
      const Name own(name);
      _exit(AddStationName(own.bytes) == LINK_OK ? station() : 90);
    }
  }
  int StationResult() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }
  std::string folder_;
  pid_t child_ = -1;
};

// Waits for a datagram for up to `ms`.
std::uint8_t AwaitDatagram(char* data, int capacity, int* length, char* from, std::uint32_t ms) {
  const std::uint32_t start = TickCount();
  for (;;) {
    const std::uint8_t code = ReceiveStationDatagram(data, capacity, length, from);
    if (code != LINK_PENDING || TickCount() - start > ms) return code;
    SleepMilliseconds(2);
  }
}

TEST_F(StationLinkTest, ADatagramReachesTheStationItNamesAndTheAnswerComesBack) {
  StartStation("ECHO", [] {
    char data[64];
    int length = 0;
    char from[STATION_NAME_SIZE];
    if (AwaitDatagram(data, sizeof data, &length, from, 5000) != LINK_OK) return 1;
    std::string answer = "re:" + std::string(data, static_cast<std::size_t>(length));
    return SendStationDatagram(from, answer.data(), static_cast<int>(answer.size())) == LINK_OK ? 0 : 2;
  });
  const Name own("ASKER"), echo("ECHO"), nobody("NOBODY");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  EXPECT_EQ(AddStationName(own.bytes), LINK_NAME_IN_USE);
  char data[8];
  int length = 0;
  char from[STATION_NAME_SIZE];
  std::uint8_t code = LINK_PENDING;
  // The child may not listen yet: the question is asked again, as over a
  // network that loses datagrams.
  for (int attempt = 0; attempt < 50 && code == LINK_PENDING; ++attempt) {
    ASSERT_EQ(SendStationDatagram(nobody.bytes, "lost", 4), LINK_OK);
    ASSERT_EQ(SendStationDatagram(echo.bytes, "ping", 4), LINK_OK);
    code = AwaitDatagram(data, 5, &length, from, 100);
  }
  // "re:ping" is cut to the 5 bytes asked for.
  ASSERT_EQ(code, LINK_INCOMPLETE);
  EXPECT_EQ(std::string(data, 5), "re:pi");
  EXPECT_EQ(std::string(from), "ECHO");
  EXPECT_EQ(StationResult(), 0);
  EXPECT_EQ(SendStationDatagram(echo.bytes, data, LINK_MESSAGE_LIMIT + 1), LINK_BAD_LENGTH);
}

TEST_F(StationLinkTest, ASessionCarriesWholeMessagesUntilTheOtherSideGoes) {
  StartStation("SLAVE", [] {
    const Name master("MASTER");
    if (ListenForStation(master.bytes) != LINK_OK) return 1;
    LinkSession session = 0;
    const std::uint32_t start = TickCount();
    std::uint8_t code;
    while ((code = PollListen(&session)) == LINK_PENDING && TickCount() - start < 5000) SleepMilliseconds(2);
    if (code != LINK_OK) return 2;
    char data[4000];
    int length = 0;
    // Each message comes back with its length in front.
    for (int n = 0; n < 3; ++n) {
      if (ReceiveOnSession(session, data, sizeof data, &length, 5000) != LINK_OK) return 3;
      const std::string answer = std::to_string(length) + ":" + std::string(data, 1);
      if (SendOnSession(session, answer.data(), static_cast<int>(answer.size()), 1000) != LINK_OK) return 4;
    }
    return 0;  // goes without hanging up
  });
  const Name own("MASTER"), slave("SLAVE");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  LinkSession session = 0;
  std::uint8_t code = LINK_TIMED_OUT;
  for (int attempt = 0; attempt < 10 && code == LINK_TIMED_OUT; ++attempt) code = CallStation(slave.bytes, 500, &session);
  ASSERT_EQ(code, LINK_OK);
  const std::string big(3000, 'b');
  char data[16];
  int length = 0;
  for (const std::string& message : {std::string("x"), big, std::string("mf")}) {
    ASSERT_EQ(SendOnSession(session, message.data(), static_cast<int>(message.size()), 1000), LINK_OK);
    ASSERT_EQ(ReceiveOnSession(session, data, sizeof data, &length, 5000), LINK_OK);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)),
              std::to_string(message.size()) + ":" + message.substr(0, 1));
  }
  EXPECT_EQ(StationResult(), 0);
  EXPECT_EQ(ReceiveOnSession(session, data, sizeof data, &length, 1000), LINK_SESSION_CLOSED);
  HangUpSession(session);
  EXPECT_EQ(SendOnSession(session, "x", 1, 100), LINK_BAD_SESSION);
}

TEST_F(StationLinkTest, AStationAnswersOnlyTheCallerItListensFor) {
  StartStation("SLAVE", [] {
    const Name master("MASTER");
    if (ListenForStation(master.bytes) != LINK_OK) return 1;
    LinkSession session = 0;
    const std::uint32_t start = TickCount();
    while (TickCount() - start < 1500) {
      if (PollListen(&session) != LINK_PENDING) return 2;
      SleepMilliseconds(5);
    }
    return 0;
  });
  const Name own("STRANGER"), slave("SLAVE");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  LinkSession session = 0;
  EXPECT_EQ(CallStation(slave.bytes, 1000, &session), LINK_TIMED_OUT);
  EXPECT_EQ(StationResult(), 0);
}

TEST_F(StationLinkTest, NothingWorksWithoutAName) {
  char data[4];
  int length = 0;
  LinkSession session = 0;
  const Name other("OTHER");
  EXPECT_EQ(SendStationDatagram(other.bytes, "x", 1), LINK_NO_NAME);
  EXPECT_EQ(ReceiveStationDatagram(data, 4, &length, nullptr), LINK_NO_NAME);
  EXPECT_EQ(CallStation(other.bytes, 10, &session), LINK_NO_NAME);
  EXPECT_EQ(ReceiveOnSession(1, data, 4, &length, 0), LINK_BAD_SESSION);
}

}  // namespace
