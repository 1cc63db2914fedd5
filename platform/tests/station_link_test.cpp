// Two stations of the link, each a process of its own as on the network: this
// test and a child it forks.
#include "platform/station_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/link_port.h"
#include "platform/testing/wait_until.h"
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
    port_ = PrivateLinkPort();
    WriteTextFile(folder_ + "/Orvane.INI", LinkSettings(port_));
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
  // result is the child's exit code. `settings`, when given, are the
  // child's own link settings.
  void StartStation(const char* name, const std::function<int()>& station, const std::string& settings = "") {
    child_ = fork();
    if (child_ == 0) {
      if (!settings.empty()) {
        const std::string own = folder_ + "/other";
        std::filesystem::create_directories(own);
        WriteTextFile(own + "/Orvane.INI", settings);
        setenv("ORVANE_WINDOWS_DIR", own.c_str(), 1);
      }
      // A station this process had named before is the parent's, not the
      // child's.
      DeleteStationName();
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
  int port_ = 0;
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

// Without the session's key, or with one too short to stand, a station opens
// nothing at all.
TEST_F(StationLinkTest, WithoutTheKeyTheLinkStaysClosed) {
  const Name own("ALONE");
  for (const std::string& key : {std::string(), std::string("seven77")}) {
    WriteTextFile(folder_ + "/Orvane.INI", LinkSettings(port_, key));
    EXPECT_EQ(AddStationName(own.bytes), LINK_NO_KEY) << key;
    char data[4];
    int length = 0;
    EXPECT_EQ(ReceiveStationDatagram(data, 4, &length, nullptr), LINK_NO_NAME) << key;
  }
}

// A station of another session (another key) on the same port: none of its
// datagrams or calls reach this station, and this station's call gets no
// answer from it.
TEST_F(StationLinkTest, AStationWithAnotherKeyIsNeitherHeardNorAnswered) {
  StartStation(
      "ROGUE",
      [] {
        const Name asker("ASKER");
        if (ListenForStation(asker.bytes) != LINK_OK) return 1;
        const std::uint32_t start = TickCount();
        while (TickCount() - start < 2500) {
          SendStationDatagram(asker.bytes, "exit", 5);
          LinkSession session = 0;
          if (PollListen(&session) != LINK_PENDING) return 2;
          CallStation(asker.bytes, 50, &session);
          SleepMilliseconds(20);
        }
        return 0;
      },
      LinkSettings(port_, "another session's key"));
  const Name own("ASKER"), rogue("ROGUE");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  ASSERT_EQ(ListenForStation(rogue.bytes), LINK_OK);
  char data[16];
  int length = 0;
  EXPECT_EQ(AwaitDatagram(data, sizeof data, &length, nullptr, 1000), LINK_PENDING);
  LinkSession session = 0;
  EXPECT_EQ(PollListen(&session), LINK_PENDING);
  EXPECT_EQ(CallStation(rogue.bytes, 1000, &session), LINK_TIMED_OUT);
  EXPECT_EQ(StationResult(), 0);
}

// Waits up to `ms` for the datagram whose text is `text`, passing over
// others; LINK_OK when it came.
std::uint8_t AwaitText(const std::string& text, std::uint32_t ms) {
  const std::uint32_t start = TickCount();
  for (;;) {
    char data[64] = {};
    int length = 0;
    const std::uint8_t code = AwaitDatagram(data, sizeof data, &length, nullptr, ms);
    if (code != LINK_OK) return code;
    if (std::string(data, static_cast<std::size_t>(length)) == text) return LINK_OK;
    if (TickCount() - start > ms) return LINK_TIMED_OUT;
  }
}

std::uint8_t SendText(const char* to, const std::string& text) {
  const Name station(to);
  return SendStationDatagram(station.bytes, text.data(), static_cast<int>(text.size()));
}

// A station that says "ready" to ASKER, then answers each text of its with
// "re:" and the text, until "bye"; "later" it answers a moment later, with
// "late".
int Teller() {
  if (SendText("ASKER", "ready") != LINK_OK) return 1;
  const std::uint32_t start = TickCount();
  while (TickCount() - start < 30000) {
    char data[64];
    int length = 0;
    if (AwaitDatagram(data, sizeof data, &length, nullptr, 100) != LINK_OK) continue;
    const std::string text(data, static_cast<std::size_t>(length));
    if (text == "bye") return 0;
    if (text == "later") SleepMilliseconds(300);
    SendText("ASKER", text == "later" ? "late" : "re:" + text);
  }
  return 2;
}

// A station that starts again has given nobody a ticket: the first text of
// a live sender that still carries an old one is refused, and the sender
// asks anew and sends it again, so it is heard all the same, once.
TEST_F(StationLinkTest, AStationThatStartedAgainStillHearsALiveSender) {
  const Name own("ASKER");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  StartStation("TELLER", Teller);
  ASSERT_EQ(AwaitText("ready", 5000), LINK_OK);
  ASSERT_EQ(SendText("TELLER", "later"), LINK_OK);
  DeleteStationName();
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  EXPECT_EQ(AwaitText("late", 5000), LINK_OK);
  char data[64];
  int length = 0;
  EXPECT_EQ(AwaitDatagram(data, sizeof data, &length, nullptr, 500), LINK_PENDING) << "heard twice";
  ASSERT_EQ(SendText("TELLER", "bye"), LINK_OK);
  for (int i = 0; i < 100 && waitpid(child_, nullptr, WNOHANG) == 0; ++i) {
    AwaitDatagram(data, sizeof data, &length, nullptr, 20);
  }
}

// Someone on the network records what a station sends in two of its runs and
// sends it again: the recordings are never taken, one after the other or
// each in turn, whole or with its number raised, nor after the receiver
// starts again; the live run is heard all the while.
TEST_F(StationLinkTest, RecordingsOfASendersTwoRunsAreRefusedWhileItsLiveRunIsHeard) {
  LinkEar ear(port_);
  ASSERT_TRUE(ear.open());
  const Name own("ASKER");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  // The teller's first run answers once and goes; its second stays.
  for (const char* text : {"one", "two"}) {
    StartStation("TELLER", Teller);
    ASSERT_EQ(AwaitText("ready", 5000), LINK_OK) << text;
    ASSERT_EQ(SendText("TELLER", text), LINK_OK);
    ASSERT_EQ(AwaitText(std::string("re:") + text, 5000), LINK_OK) << text;
    if (std::string(text) == "one") {
      ASSERT_EQ(SendText("TELLER", "bye"), LINK_OK);
      EXPECT_EQ(StationResult(), 0);
    }
  }
  const std::vector<LinkEar::Datagram> heard = ear.Heard();
  const LinkEar::Datagram first = LinkEar::TextFrom(heard, "TELLER", "re:one");
  const LinkEar::Datagram second = LinkEar::TextFrom(heard, "TELLER", "re:two");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ASSERT_NE(std::memcmp(first.data() + LINK_RUN_AT, second.data() + LINK_RUN_AT, LINK_RUN_SIZE), 0)
      << "two runs";
  // The second run's recording with its number raised, as a forger would.
  LinkEar::Datagram raised = second;
  raised[LINK_COUNTER_AT] += 100;
  const std::vector<const LinkEar::Datagram*> replays{&first, &second, &first, &second, &first, &raised};

  char data[64];
  int length = 0;
  for (const std::string phase : {"running", "started again"}) {
    for (const LinkEar::Datagram* d : replays) {
      ASSERT_TRUE(ear.Send(*d)) << phase;
    }
    EXPECT_EQ(AwaitDatagram(data, sizeof data, &length, nullptr, 1000), LINK_PENDING)
        << phase << ": " << std::string(data, static_cast<std::size_t>(std::max(length, 0)));
    // The live run is heard, and its answer is taken.
    const std::string fresh = "fresh " + phase;
    ASSERT_EQ(SendText("TELLER", fresh), LINK_OK) << phase;
    EXPECT_EQ(AwaitText("re:" + fresh, 5000), LINK_OK) << phase;
    // This station starts again, as after a crash: it has kept nothing.
    DeleteStationName();
    ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  }
  ASSERT_EQ(SendText("TELLER", "bye"), LINK_OK);
  for (int i = 0; i < 100 && waitpid(child_, nullptr, WNOHANG) == 0; ++i) {
    AwaitDatagram(data, sizeof data, &length, nullptr, 20);
  }
}

// The descriptors process `pid` holds; -1 when they cannot be counted.
int OpenDescriptors(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
  if (error) return -1;
  int count = 0;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return -1;
    ++count;
  }
  return count;
}

// Someone on the network hears a call, connects to the port it names, as
// many times as it likes, and says nothing. The caller holds only a few of
// those connections at once and each only a short while: every one is
// closed while the call still waits, and the station called, which answers
// only after that, still gets its session.
TEST_F(StationLinkTest, ACallerHoldsSilentConnectionsFewAndBriefly) {
  LinkEar ear(port_);
  ASSERT_TRUE(ear.open());
  const std::string go = folder_ + "/go";
  const pid_t caller = getpid();
  const pid_t stranger = fork();
  if (stranger == 0) {
    // The call's port, from the first call heard for SLAVE.
    int port = 0;
    const Name slave("SLAVE");
    for (int wait = 0; wait < 4000 && port == 0; ++wait) {
      for (const LinkEar::Datagram& d : ear.Heard()) {
        if (d.size() > LINK_HEAD_SIZE + 2 && d[LINK_KIND_AT] == LINK_CALL &&
            std::memcmp(d.data() + LINK_TO_AT, slave.bytes, STATION_NAME_SIZE) == 0) {
          port = d[LINK_HEAD_SIZE] | (d[LINK_HEAD_SIZE + 1] << 8);
        }
      }
      SleepMilliseconds(5);
    }
    if (port == 0) _exit(1);
    const int before = OpenDescriptors(caller);
    if (before < 0) _exit(2);
    std::vector<int> silent;
    for (int n = 0; n < 5 * LINK_UNPROVEN_LIMIT; ++n) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<std::uint16_t>(port));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      silent.push_back(fd);
    }
    // Until the caller has closed every one (or 20 s have gone).
    int mostHeld = 0;
    std::vector<bool> closed(silent.size(), false);
    const std::uint32_t start = TickCount();
    while (std::count(closed.begin(), closed.end(), true) < static_cast<long>(silent.size()) &&
           TickCount() - start < 20000) {
      mostHeld = std::max(mostHeld, OpenDescriptors(caller) - before);
      for (std::size_t i = 0; i < silent.size(); ++i) {
        pollfd p{silent[i], POLLIN, 0};
        char byte = 0;
        if (!closed[i] && poll(&p, 1, 0) > 0 && recv(silent[i], &byte, 1, MSG_DONTWAIT) <= 0) closed[i] = true;
      }
      SleepMilliseconds(5);
    }
    const bool allClosed = std::count(closed.begin(), closed.end(), true) == static_cast<long>(silent.size());
    WriteTextFile(go, "go");
    _exit(!allClosed ? 3 : mostHeld > LINK_UNPROVEN_LIMIT ? 4 : 0);
  }
  StartStation("SLAVE", [go] {
    // Asks are answered meanwhile, so that the call can go; the call is
    // answered only once the stranger is done.
    const std::uint32_t start = TickCount();
    while (!std::filesystem::exists(go) && TickCount() - start < 30000) {
      char data[16];
      int length = 0;
      ReceiveStationDatagram(data, sizeof data, &length, nullptr);
      SleepMilliseconds(5);
    }
    const Name master("MASTER");
    if (ListenForStation(master.bytes) != LINK_OK) return 1;
    LinkSession session = 0;
    std::uint8_t code;
    while ((code = PollListen(&session)) == LINK_PENDING && TickCount() - start < 40000) SleepMilliseconds(2);
    return code == LINK_OK ? 0 : 2;
  });
  const Name own("MASTER"), slave("SLAVE");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  LinkSession session = 0;
  EXPECT_EQ(CallStation(slave.bytes, 40000, &session), LINK_OK);
  int status = 0;
  ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no call heard, 2: cannot count, 3: held past its time, 4: too many held";
  EXPECT_EQ(StationResult(), 0);
}

// Someone floods the link's port with datagrams for this station, each with
// a made-up tag, as fast as it can: reading the datagrams, or listening for
// a call, still comes back while the flood goes on.
TEST_F(StationLinkTest, AFloodOfDatagramsDoesNotHoldTheStation) {
  const Name own("ASKER");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  LinkEar ear(port_);
  ASSERT_TRUE(ear.open());
  // Several senders, so that the flood comes faster than one station reads.
  std::vector<pid_t> flooders;
  for (int n = 0; n < 4; ++n) {
    const pid_t flooder = fork();
    if (flooder != 0) {
      flooders.push_back(flooder);
      continue;
    }
    LinkEar::Datagram forged(LINK_HEAD_SIZE + 2 + 1000 + LINK_TAG_SIZE, 0x5A);
    std::memcpy(forged.data(), "YLNK", 4);
    forged[LINK_KIND_AT] = LINK_TEXT;
    std::memcpy(forged.data() + LINK_TO_AT, own.bytes, STATION_NAME_SIZE);
    forged[LINK_HEAD_SIZE] = 1000 & 0xFF;
    forged[LINK_HEAD_SIZE + 1] = 1000 >> 8;
    // It goes on until the test has done and ends it, however slowly a busy
    // machine runs the test; a station the flood holds comes back only once
    // the flood gives up, two minutes on, and the test sees it had ended.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::uint32_t start = TickCount();
    for (std::uint32_t number = 0; TickCount() - start < 120000; ++number) {
      std::memcpy(forged.data() + LINK_COUNTER_AT, &number, sizeof number);
      ear.Send(forged);
    }
    _exit(0);
  }
  // The flood has begun once another ear on the port hears it.
  std::size_t heard = 0;
  testwait::WaitUntil([&] { return (heard += ear.Heard().size()) >= 1000; });
  ASSERT_GE(heard, 1000u);
  const Name caller("CALLER");
  ASSERT_EQ(ListenForStation(caller.bytes), LINK_OK);
  for (int pass = 0; pass < 200; ++pass) {
    char data[16];
    int length = 0;
    LinkSession session = 0;
    ASSERT_EQ(ReceiveStationDatagram(data, sizeof data, &length, nullptr), LINK_PENDING);
    ASSERT_EQ(PollListen(&session), LINK_PENDING);
  }
  for (const pid_t flooder : flooders) {
    EXPECT_EQ(waitpid(flooder, nullptr, WNOHANG), 0) << "the flood had ended";
    kill(flooder, SIGKILL);
    waitpid(flooder, nullptr, 0);
  }
}

// Someone records a call that led to a session and sends it again, whole or
// with its number raised, while the station called still listens for that
// caller: no session comes of it.
TEST_F(StationLinkTest, ARecordedCallSentAgainGetsNoSession) {
  LinkEar ear(port_);
  ASSERT_TRUE(ear.open());
  const std::string replayed = folder_ + "/replayed";
  StartStation("SLAVE", [replayed] {
    const Name master("MASTER");
    LinkSession session = 0;
    std::uint8_t code = LINK_PENDING;
    const std::uint32_t start = TickCount();
    if (ListenForStation(master.bytes) != LINK_OK) return 1;
    while ((code = PollListen(&session)) == LINK_PENDING && TickCount() - start < 10000) SleepMilliseconds(2);
    if (code != LINK_OK) return 2;
    HangUpSession(session);
    // Listening again for the same caller, until the replays are done.
    if (ListenForStation(master.bytes) != LINK_OK) return 3;
    while (!std::filesystem::exists(replayed) && TickCount() - start < 30000) {
      if (PollListen(&session) != LINK_PENDING) return 4;
      SleepMilliseconds(2);
    }
    for (int pass = 0; pass < 100; ++pass) {
      if (PollListen(&session) != LINK_PENDING) return 4;
      SleepMilliseconds(2);
    }
    return 0;
  });
  const Name own("MASTER"), slave("SLAVE");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  LinkSession session = 0;
  ASSERT_EQ(CallStation(slave.bytes, 10000, &session), LINK_OK);
  HangUpSession(session);
  std::vector<LinkEar::Datagram> calls;
  for (const LinkEar::Datagram& d : ear.Heard()) {
    if (d.size() > LINK_HEAD_SIZE && d[LINK_KIND_AT] == LINK_CALL) calls.push_back(d);
  }
  ASSERT_FALSE(calls.empty());
  // The caller is gone.
  DeleteStationName();
  for (const LinkEar::Datagram& call : calls) {
    LinkEar::Datagram raised = call;
    raised[LINK_COUNTER_AT + 3] = 0x7F;
    ASSERT_TRUE(ear.Send(call));
    ASSERT_TRUE(ear.Send(raised));
  }
  WriteTextFile(replayed, "done");
  EXPECT_EQ(StationResult(), 0) << "4: the replayed call got a session";
}

// A datagram of a live sender as someone on the network changes it before
// this station reads it: cut short (by a byte, by its tag, at its text), a
// byte longer, its count of the text raised or lowered. None is taken; the
// datagram as sent is, once.
TEST_F(StationLinkTest, ADatagramCutOrLengthenedIsNotTaken) {
  LinkEar ear(port_);
  ASSERT_TRUE(ear.open());
  const Name own("ASKER");
  ASSERT_EQ(AddStationName(own.bytes), LINK_OK);
  StartStation("TELLER", Teller);
  ASSERT_EQ(AwaitText("ready", 5000), LINK_OK);
  ASSERT_EQ(SendText("TELLER", "abcdef"), LINK_OK);
  // Heard by the ear; this station has not read it yet.
  LinkEar::Datagram sent;
  for (int wait = 0; wait < 1000 && sent.empty(); ++wait) {
    sent = LinkEar::TextFrom(ear.Heard(), "TELLER", "re:abcdef");
    if (sent.empty()) SleepMilliseconds(5);
  }
  ASSERT_FALSE(sent.empty());
  const std::size_t size = sent.size();
  auto cut = [&sent](std::size_t n) { return LinkEar::Datagram(sent.begin(), sent.begin() + static_cast<long>(n)); };
  LinkEar::Datagram longer = sent;
  longer.push_back(0);
  LinkEar::Datagram countUp = sent;
  ++countUp[LINK_HEAD_SIZE];
  LinkEar::Datagram countDown = sent;
  --countDown[LINK_HEAD_SIZE];
  const struct {
    const char* what;
    LinkEar::Datagram bytes;
  } cases[] = {
      {"a byte short", cut(size - 1)},
      {"without its tag", cut(size - LINK_TAG_SIZE)},
      {"cut after its count", cut(LINK_HEAD_SIZE + 2)},
      {"cut in its head", cut(LINK_HEAD_SIZE - 1)},
      {"a byte longer", longer},
      {"its count raised", countUp},
      {"its count lowered", countDown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OfferStationDatagram(c.bytes.data(), static_cast<int>(c.bytes.size())), 0) << c.what;
  }
  EXPECT_EQ(OfferStationDatagram(sent.data(), static_cast<int>(size)), static_cast<int>(size - LINK_TAG_SIZE));
  EXPECT_EQ(OfferStationDatagram(sent.data(), static_cast<int>(size)), 0) << "taken twice";
  ASSERT_EQ(SendText("TELLER", "bye"), LINK_OK);
  char data[64];
  int length = 0;
  for (int i = 0; i < 100 && waitpid(child_, nullptr, WNOHANG) == 0; ++i) {
    AwaitDatagram(data, sizeof data, &length, nullptr, 20);
  }
}

}  // namespace
