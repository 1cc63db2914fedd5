// The network driver: its messages, read as hostile input, and whole links of
// stations, each a process of its own that runs this test program as one
// station (NetworkStationProcess, which does nothing unless started so).
#include "drivers/network/network_driver.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/network/network_messages.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/station_link.h"
#include "platform/testing/link_port.h"
#include "platform/tick.h"

extern char** environ;

namespace {

// --- Messages -----------------------------------------------------------------

TEST(NetworkMessages, StationNamesAreCutToFifteenCharacters) {
  const std::pair<int, const char*> cases[] = {
      {0, "__MASTER_WORLD_"}, {1, "_SLAVE_WORLD_1_"}, {12, "_SLAVE_WORLD_12"}, {31, "_SLAVE_WORLD_31"}};
  for (const auto& [station, expected] : cases) {
    char name[16];
    std::memset(name, 'x', sizeof name);
    StationName(station, name);
    EXPECT_EQ(std::string(name), expected);
    EXPECT_EQ(name[15], 0);
  }
}

TEST(NetworkMessages, StationEventsCarryTheNumberTheCountAndTheEvents) {
  const WorldEvent events[2] = {{0x46000008, 3}, {0, 0}};
  std::uint8_t out[64];
  ASSERT_EQ(BuildStationEvents(out, sizeof out, 12, events, 2), 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "sf12");
  EXPECT_EQ(ReadU16LE(out + 4), 2);
  EXPECT_EQ(ReadU32LE(out + 8), 0x46000008u);
  EXPECT_EQ(ReadU16LE(out + 12), 3);
  StationEventList list;
  ASSERT_TRUE(ReadStationEvents(out, 20, &list));
  EXPECT_EQ(list.station, 12);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.events[0].code, 0x46000008u);
  EXPECT_EQ(list.events[0].parameter, 3);
  EXPECT_EQ(BuildStationEvents(out, 19, 1, events, 2), 0);  // does not fit
}

// A count the master cannot take becomes one zero event; a message that is
// not a station's events is not taken at all.
TEST(NetworkMessages, AStationEventCountThatLiesBecomesOneZeroEvent) {
  struct Case {
    const char* what;
    int count;
    int eventsSent;
    bool taken;
    int countTaken;
  };
  const Case cases[] = {
      {"as many as sent", 3, 3, true, 3},       {"none", 0, 0, true, 0},
      {"the limit", 20, 20, true, 20},          {"above the limit", 21, 21, true, 1},
      {"negative", -1, 2, true, 1},             {"more than the message holds", 9, 2, true, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> message(8 + 6 * c.eventsSent, 0x46);
    std::memcpy(message.data(), "sf1\0", 4);
    WriteU16LE(message.data() + 4, static_cast<std::uint16_t>(c.count));
    StationEventList list;
    EXPECT_EQ(ReadStationEvents(message.data(), static_cast<int>(message.size()), &list), c.taken) << c.what;
    EXPECT_EQ(list.count, c.countTaken) << c.what;
    if (c.countTaken == 1 && c.count != 1) {
      EXPECT_EQ(list.events[0].code, 0u) << c.what;
      EXPECT_EQ(list.events[0].parameter, 0) << c.what;
    }
  }
  StationEventList list;
  const std::uint8_t poll[8] = {'m', 'f', 0};
  EXPECT_FALSE(ReadStationEvents(poll, 8, &list));
  EXPECT_FALSE(ReadStationEvents(reinterpret_cast<const std::uint8_t*>("sf1"), 4, &list));
}

// A frame table's offsets become addresses of its own events, and the table
// the viewer reads starts at its station count.
TEST(NetworkMessages, AFrameTableIsReadWhereItWasWritten) {
  static std::uint8_t buffer[NETWORK_BUFFER_SIZE];
  const WorldEvent own[1] = {{0x46000050, 7}};
  const WorldEvent second[2] = {{0x46000008, 1}, {0, 0}};
  WorldEvent many[21] = {};
  FrameTableWriter writer(buffer, sizeof buffer, 3);
  ASSERT_TRUE(writer.Add(0, own, 1));
  ASSERT_TRUE(writer.Add(1, second, 2));
  ASSERT_TRUE(writer.Add(2, many, 21));
  EXPECT_FALSE(writer.Add(3, own, 1));
  EXPECT_EQ(writer.length(), 6 + 3 * 8 + 6 * 4);
  std::uint8_t* table = ReadFrameTable(buffer, writer.length(), 3);
  ASSERT_EQ(table, buffer + 4);
  EXPECT_EQ(ReadU16LE(table), 3);
  NetworkStationEvents entries[3];
  std::memcpy(entries, table + 2, sizeof entries);
  EXPECT_EQ(entries[1].station, 1);
  EXPECT_EQ(entries[1].byteCount, 12);
  const auto* events = static_cast<const WorldEvent*>(PointerFrom32(entries[1].events));
  EXPECT_EQ(events[0].code, 0x46000008u);
  EXPECT_EQ(entries[2].byteCount, 6);  // 21 events: the one zero event
}

TEST(NetworkMessages, AFrameTableWhoseCountsLieIsRefusedWhole) {
  static std::uint8_t good[NETWORK_BUFFER_SIZE];
  const WorldEvent events[2] = {{1, 1}, {2, 2}};
  FrameTableWriter writer(good, sizeof good, 2);
  writer.Add(0, events, 2);
  writer.Add(1, events, 1);
  const int length = writer.length();
  struct Case {
    const char* what;
    int at;           // byte to change, -1 none
    std::uint16_t value;
    int length;
    int stations;
  };
  const Case cases[] = {
      {"another station count than the link's", -1, 0, length, 3},
      {"a station count above the link's", 4, 40, length, 2},
      {"a station count of 0", 4, 0, length, 2},
      {"cut in its entries", -1, 0, 12, 2},
      {"events past its end", 8, 60, length, 2},
      {"half an event", 8, 7, length, 2},
      {"an offset past its end", 10, 4000, length, 2},
      {"an offset into its entries", 10, 2, length, 2},
      {"a station index past the limit", 6, 99, length, 2},
      {"not a frame table", 0, 0x666D, length, 2},
  };
  for (const Case& c : cases) {
    static std::uint8_t message[NETWORK_BUFFER_SIZE];
    static std::uint8_t sent[NETWORK_BUFFER_SIZE];
    std::memcpy(message, good, sizeof message);
    if (c.at >= 0) WriteU16LE(message + c.at, c.value);
    std::memcpy(sent, message, sizeof sent);
    EXPECT_EQ(ReadFrameTable(message, c.length, c.stations), nullptr) << c.what;
    EXPECT_EQ(std::memcmp(message, sent, sizeof sent), 0) << c.what << ": changed although refused";
  }
}

// --- Whole links ------------------------------------------------------------

// One station's part in a link test, set by the environment of its process:
// ORVANE_TEST_STATION (its number), ORVANE_TEST_USERS, ORVANE_TEST_FRAMES,
// ORVANE_TEST_DIE_AFTER (a frame after which it dies at once, or -1) and
// ORVANE_TEST_OUT (where it writes one line per frame: the table it got).
NetworkSettings g_settings;
DriverInitRecord g_init;
WorldEvent g_events[2];
NetworkExchangeRequest g_request;
std::vector<std::string> g_errors;
void NoteError(std::uint32_t command, std::uint32_t code) {
  g_errors.push_back(std::to_string(command) + "/" + std::to_string(code));
}

int EnvNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

std::string TableText(DriverWord result) {
  const auto* table = reinterpret_cast<const std::uint8_t*>(result);
  std::ostringstream out;
  const int count = ReadU16LE(table);
  for (int s = 0; s < count; ++s) {
    NetworkStationEvents entry;
    std::memcpy(&entry, table + 2 + 8 * s, sizeof entry);
    out << " " << entry.station << ":";
    const auto* events = static_cast<const WorldEvent*>(PointerFrom32(entry.events));
    for (int n = 0; n < entry.byteCount / 6; ++n) out << std::hex << events[n].code << "." << std::dec << events[n].parameter << ",";
  }
  return out.str();
}

TEST(NetworkStationProcess, Runs) {
  const int station = EnvNumber("ORVANE_TEST_STATION", -1);
  if (station < 0) GTEST_SKIP() << "a station of the link tests, started by them";
  const int frames = EnvNumber("ORVANE_TEST_FRAMES", 10);
  const int dieAfter = EnvNumber("ORVANE_TEST_DIE_AFTER", -1);
  std::ofstream out(std::getenv("ORVANE_TEST_OUT"));
  g_settings = NetworkSettings{};
  g_settings.station = static_cast<std::uint16_t>(station);
  g_settings.userCount = static_cast<std::uint16_t>(EnvNumber("ORVANE_TEST_USERS", 3));
  g_settings.connectionWait = 20000;
  g_settings.timeOut = 3000;
  g_settings.errorCallback = Address32(reinterpret_cast<const void*>(NoteError));
  g_init = DriverInitRecord{0, 0, 0, Address32(&g_settings)};
  const auto* d = reinterpret_cast<const DriverDescriptor*>(NetworkOpen(reinterpret_cast<DriverWord>(&g_init)));
  out << "open " << d->status << (NetworkLinkOffline() ? " offline" : " online") << std::endl;
  for (int f = 0; f < frames; ++f) {
    g_events[0] = WorldEvent{0x46000100u + static_cast<std::uint32_t>(station), static_cast<std::uint16_t>(f)};
    g_events[1] = WorldEvent{0, 0};
    g_request = NetworkExchangeRequest{static_cast<std::uint16_t>(station), 12, Address32(g_events)};
    const DriverWord table = NetworkExchange(reinterpret_cast<DriverWord>(&g_request));
    out << f << TableText(table) << (NetworkLinkOffline() ? " offline" : "") << std::endl;
    if (f == dieAfter) raise(SIGKILL);
  }
  for (const std::string& e : g_errors) out << "error " << e << std::endl;
  NetworkClose(0);
  EXPECT_FALSE(NetworkLinkOpen());
}

struct StationPlan {
  int frames = 10;
  int dieAfter = -1;
};

// A station that this test program plays itself, as a peer that breaks the
// rules; it is handed the link's folder and the real stations' processes.
using FakePeer = std::function<void(const std::vector<pid_t>&)>;
constexpr int kNoFake = -1;

// Runs one process per plan as stations 0, 1, ... and answers each one's
// lines.
// With `noise`, this test program itself shouts at the stations while they
// meet: late and repeated replies of every kind for the master, replies from
// stations the link does not have, calls from a stranger and datagrams whose
// length lies.
// With `fake`, station `fakeStation` is no process: this program plays it
// through `fake` once the others have started.
std::vector<std::vector<std::string>> RunLink(const std::vector<StationPlan>& plans, bool noise = false,
                                              int fakeStation = kNoFake, const FakePeer& fake = {}) {
  const std::string folder = "/tmp/orvane-link-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Orvane.INI") << LinkSettings(PrivateLinkPort());
  std::vector<pid_t> pids;
  for (std::size_t s = 0; s < plans.size(); ++s) {
    if (static_cast<int>(s) == fakeStation) continue;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "ORVANE_WINDOWS_DIR=", 19) != 0) env.emplace_back(*e);
    }
    env.push_back("ORVANE_WINDOWS_DIR=" + folder);
    env.push_back("ORVANE_TEST_STATION=" + std::to_string(s));
    env.push_back("ORVANE_TEST_USERS=" + std::to_string(plans.size()));
    env.push_back("ORVANE_TEST_FRAMES=" + std::to_string(plans[s].frames));
    env.push_back("ORVANE_TEST_DIE_AFTER=" + std::to_string(plans[s].dieAfter));
    env.push_back("ORVANE_TEST_OUT=" + folder + "/station" + std::to_string(s));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=NetworkStationProcess.Runs";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // The stations' own test reports are not this test's.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), &files, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    pids.push_back(pid);
  }
  if (noise) {
    setenv("ORVANE_WINDOWS_DIR", folder.c_str(), 1);
    char own[STATION_NAME_SIZE] = "NOISE";
    EXPECT_EQ(AddStationName(own), LINK_OK);
    unsetenv("ORVANE_WINDOWS_DIR");
    char master[16], slave1[16];
    StationName(0, master);
    StationName(1, slave1);
    const char* shouts[] = {"sh1:0", "sh2:0", "sh7:0", "ss9", "sa-1", "sh", "xx", "mi"};
    bool running = true;
    for (int round = 0; running; ++round) {
      for (const char* text : shouts) SendStationDatagram(master, text, static_cast<int>(std::strlen(text)) + 1);
      SendStationDatagram(slave1, "mq", 3);
      LinkSession session = 0;
      if (round % 10 == 0) CallStation(slave1, 1, &session);
      SleepMilliseconds(20);
      // The stations' tickets come as datagrams; with them the noise goes.
      char heard[64];
      int length = 0;
      for (std::uint8_t code = LINK_OK; code == LINK_OK || code == LINK_INCOMPLETE;) {
        code = ReceiveStationDatagram(heard, sizeof heard, &length, nullptr);
      }
      running = false;
      for (pid_t pid : pids) running = running || waitpid(pid, nullptr, WNOHANG) == 0;
    }
    DeleteStationName();
  }
  if (fake) {
    setenv("ORVANE_WINDOWS_DIR", folder.c_str(), 1);
    fake(pids);
    unsetenv("ORVANE_WINDOWS_DIR");
  }
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  std::vector<std::vector<std::string>> lines(plans.size());
  for (std::size_t s = 0; s < plans.size(); ++s) {
    std::ifstream in(folder + "/station" + std::to_string(s));
    for (std::string line; std::getline(in, line);) lines[s].push_back(line);
  }
  std::filesystem::remove_all(folder);
  return lines;
}

std::string Frame(int f, const char* s0, const char* s1, const char* s2) {
  return std::to_string(f) + " 0:" + s0 + " 1:" + s1 + " 2:" + s2;
}

TEST(NetworkLink, ThreeStationsGetTheSameEventsInTheSameOrder) {
  const auto lines = RunLink({{4, -1}, {4, -1}, {4, -1}});
  ASSERT_EQ(lines.size(), 3u);
  for (int s = 0; s < 3; ++s) {
    ASSERT_EQ(lines[s].size(), 5u) << s;
    EXPECT_EQ(lines[s][0], "open 0 online") << s;
    for (int f = 0; f < 4; ++f) {
      const std::string p = std::to_string(f);
      EXPECT_EQ(lines[s][1 + f], Frame(f, ("46000100." + p + ",0.0,").c_str(), ("46000101." + p + ",0.0,").c_str(),
                                       ("46000102." + p + ",0.0,").c_str()))
          << "station " << s;
    }
  }
}

// Replies that come late, twice, from stations the link does not have, or
// from nobody at all do not keep the stations from meeting and exchanging.
TEST(NetworkLink, NoiseDuringTheHandshakeChangesNothing) {
  const auto lines = RunLink({{3, -1}, {3, -1}, {3, -1}}, true);
  for (int s = 0; s < 3; ++s) {
    ASSERT_EQ(lines[s].size(), 4u) << s;
    EXPECT_EQ(lines[s][0], "open 0 online") << s;
    EXPECT_EQ(lines[s][3], Frame(2, "46000100.2,0.0,", "46000101.2,0.0,", "46000102.2,0.0,")) << s;
  }
}

// Station 2 dies in the middle of the session: the other two drop it and go
// on together, and neither goes offline.
TEST(NetworkLink, AStationThatDiesIsDroppedAndTheOthersGoOn) {
  const auto lines = RunLink({{8, -1}, {8, -1}, {8, 2}});
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[2].size(), 4u);  // opened, three frames, then gone
  for (int s = 0; s < 2; ++s) {
    ASSERT_GE(lines[s].size(), 9u) << s;
    for (int f = 3; f < 8; ++f) {
      const std::string p = std::to_string(f);
      EXPECT_EQ(lines[s][1 + f], Frame(f, ("46000100." + p + ",0.0,").c_str(), ("46000101." + p + ",0.0,").c_str(), ""))
          << "station " << s;
    }
  }
  // The master said why it dropped the station.
  ASSERT_EQ(lines[0].size(), 10u);
  EXPECT_EQ(lines[0][9].rfind("error ", 0), 0u);
}

// The master is gone before the first frame: a slave waits no longer than
// its time-out and then runs alone, with its own events.
TEST(NetworkLink, ASlaveWhoseMasterIsGoneRunsAlone) {
  const auto lines = RunLink({{0, 0}, {2, -1}});
  ASSERT_EQ(lines[1].size(), 4u);
  EXPECT_EQ(lines[1][0], "open 0 online");
  EXPECT_EQ(lines[1][1], "0 0:46000101.0,0.0, offline");
  EXPECT_EQ(lines[1][2], "1 0:46000101.1,0.0, offline");
}

// --- Peers that break the rules -----------------------------------------------

// Waits up to `waitMs` for a session message that starts with `head`; other
// messages are passed over.
bool AwaitSessionMessage(LinkSession session, const char* head, std::uint8_t* buffer, int capacity, int* length,
                         std::uint32_t waitMs) {
  const std::uint32_t start = TickCount();
  while (TickCount() - start < waitMs) {
    const std::uint8_t code = ReceiveOnSession(session, buffer, capacity, length, 50);
    if (code == LINK_OK && *length >= 2 && std::memcmp(buffer, head, 2) == 0) return true;
    if (code != LINK_OK && code != LINK_TIMED_OUT && code != LINK_PENDING && code != LINK_INCOMPLETE) return false;
  }
  return false;
}

// Slave 1 as a faulty station: the master's first call is lost, every reply
// goes out twice, and then, frame by frame, it answers honestly, with an
// event count that lies, under a station number the link does not have, and
// at the fourth poll it dies without an answer.
void LyingSlave(const std::vector<pid_t>&) {
  char own[16], master[16];
  StationName(1, own);
  StationName(0, master);
  ASSERT_EQ(AddStationName(own), LINK_OK);
  std::uint8_t buffer[NETWORK_BUFFER_SIZE];
  bool firstCallLost = false;
  bool started = false;
  const std::uint32_t start = TickCount();
  while (!started && TickCount() - start < 60000) {
    int length = 0;
    char from[16];
    std::memset(buffer, 0, sizeof buffer);
    const std::uint8_t code = ReceiveStationDatagram(buffer, sizeof buffer - 1, &length, from);
    if (code == LINK_PENDING) {
      SleepMilliseconds(2);
      continue;
    }
    if (std::memcmp(from, master, sizeof from) != 0) continue;
    const char* text = reinterpret_cast<const char*>(buffer);
    const char* reply = nullptr;
    if (std::strcmp(text, "mi") == 0) {
      if (!firstCallLost) {
        firstCallLost = true;
        continue;
      }
      reply = "sh1:0";
    } else if (std::strcmp(text, "mb") == 0) {
      reply = "ss1";
    } else if (std::strcmp(text, "ms") == 0) {
      reply = "sa1";
      started = true;
    }
    if (reply == nullptr) continue;
    for (int copy = 0; copy < 2; ++copy) SendStationDatagram(master, reply, static_cast<int>(std::strlen(reply)) + 1);
  }
  ASSERT_TRUE(started) << "the master never started the link";
  ASSERT_EQ(ListenForStation(master), LINK_OK);
  LinkSession session = 0;
  std::uint8_t code = LINK_PENDING;
  for (const std::uint32_t listening = TickCount(); code == LINK_PENDING && TickCount() - listening < 30000;) {
    code = PollListen(&session);
    SleepMilliseconds(2);
  }
  ASSERT_EQ(code, LINK_OK) << "the master never called";
  for (int f = 0;; ++f) {
    int length = 0;
    ASSERT_TRUE(AwaitSessionMessage(session, "mf", buffer, sizeof buffer, &length, 30000)) << "frame " << f;
    if (f == 3) break;
    const WorldEvent event{0x46000101u, static_cast<std::uint16_t>(f)};
    length = BuildStationEvents(buffer, sizeof buffer, f == 2 ? 9 : 1, &event, 1);
    if (f == 1) WriteU16LE(buffer + 4, 500);
    ASSERT_EQ(SendOnSession(session, buffer, length, 5000), LINK_OK);
    ASSERT_TRUE(AwaitSessionMessage(session, "mn", buffer, sizeof buffer, &length, 30000)) << "frame " << f;
    SendOnSession(session, "sa", 3, 5000);
  }
  DeleteStationName();
}

// The master as a faulty station: every datagram of the meeting goes out
// twice; the first frame's table is sound, the second one's entry claims more
// events than the message holds.
void LyingMaster(const std::vector<pid_t>& pids) {
  char own[16], slave[16];
  StationName(0, own);
  StationName(1, slave);
  ASSERT_EQ(AddStationName(own), LINK_OK);
  std::uint8_t buffer[NETWORK_BUFFER_SIZE];
  struct Step {
    const char* say;
    const char* answer;
  };
  for (const Step step : {Step{"mi", "sh1"}, Step{"mb", "ss1"}, Step{"ms", "sa1"}}) {
    bool answered = false;
    for (const std::uint32_t start = TickCount(); !answered && TickCount() - start < 60000;) {
      for (int copy = 0; copy < 2; ++copy) SendStationDatagram(slave, step.say, 3);
      for (const std::uint32_t asked = TickCount(); !answered && TickCount() - asked < 200;) {
        int length = 0;
        std::memset(buffer, 0, sizeof buffer);
        if (ReceiveStationDatagram(buffer, sizeof buffer - 1, &length, nullptr) != LINK_OK) {
          SleepMilliseconds(2);
          continue;
        }
        answered = std::strncmp(reinterpret_cast<const char*>(buffer), step.answer, 3) == 0;
      }
    }
    ASSERT_TRUE(answered) << step.say;
  }
  LinkSession session = 0;
  std::uint8_t code = LINK_TIMED_OUT;
  for (const std::uint32_t start = TickCount(); code != LINK_OK && TickCount() - start < 30000;) {
    code = CallStation(slave, 1000, &session);
  }
  ASSERT_EQ(code, LINK_OK) << "the slave never answered the call";
  for (int f = 0; f < 2; ++f) {
    int length = 0;
    ASSERT_EQ(SendOnSession(session, "mf", 3, 5000), LINK_OK);
    ASSERT_TRUE(AwaitSessionMessage(session, "sf", buffer, sizeof buffer, &length, 30000)) << "frame " << f;
    StationEventList slaveEvents;
    ASSERT_TRUE(ReadStationEvents(buffer, length, &slaveEvents));
    const WorldEvent own{0x46000100u, static_cast<std::uint16_t>(f)};
    FrameTableWriter table(buffer, sizeof buffer, 2);
    table.Add(0, &own, 1);
    table.Add(1, slaveEvents.events, slaveEvents.count);
    length = table.length();
    // Station 1's entry: six events more than the message holds.
    if (f == 1) WriteU16LE(buffer + NETWORK_TABLE_HEAD + NETWORK_TABLE_ENTRY + 2, 6 * (slaveEvents.count + 6));
    ASSERT_EQ(SendOnSession(session, buffer, length, 5000), LINK_OK);
    AwaitSessionMessage(session, "sa", buffer, sizeof buffer, &length, 5000);
  }
  // The slave has gone offline and no longer waits for this master.
  for (pid_t pid : pids) {
    for (const std::uint32_t start = TickCount(); waitpid(pid, nullptr, WNOHANG) == 0 && TickCount() - start < 60000;) {
      SleepMilliseconds(20);
    }
  }
  DeleteStationName();
}

// A slave whose messages lie and which then dies waiting for nothing: the
// master takes what can be read, drops it at the broken session, and it and
// the honest slave go on together, seeing the same tables.
TEST(NetworkLink, AFaultySlaveNeverStopsTheOthers) {
  const auto lines = RunLink({{6, -1}, {0, -1}, {6, -1}}, false, 1, LyingSlave);
  const std::string own0 = "46000100.", own2 = "46000102.";
  const char* slave1[] = {"46000101.0,", "0.0,", "46000101.2,", "", "", ""};
  for (int s : {0, 2}) {
    ASSERT_GE(lines[s].size(), 7u) << s;
    EXPECT_EQ(lines[s][0], "open 0 online") << s;
    for (int f = 0; f < 6; ++f) {
      const std::string p = std::to_string(f);
      EXPECT_EQ(lines[s][1 + f], Frame(f, (own0 + p + ",0.0,").c_str(), slave1[f], (own2 + p + ",0.0,").c_str()))
          << "station " << s << " frame " << f;
    }
  }
  ASSERT_EQ(lines[0].size(), 8u);
  EXPECT_EQ(lines[0][7].rfind("error ", 0), 0u) << "the master said nothing of the dropped station";
}

// A frame table that claims more events than it carries is never read: the
// slave goes offline at that frame, runs its frames alone and closes.
TEST(NetworkLink, AFrameTableWhoseCountsLieSendsTheSlaveOffline) {
  const auto lines = RunLink({{0, -1}, {4, -1}}, false, 0, LyingMaster);
  ASSERT_GE(lines[1].size(), 5u);
  EXPECT_EQ(lines[1][0], "open 0 online");
  EXPECT_EQ(lines[1][1], "0 0:46000100.0, 1:46000101.0,0.0,");
  for (int f = 1; f < 4; ++f) {
    const std::string p = std::to_string(f);
    EXPECT_EQ(lines[1][1 + f], p + " 0:46000101." + p + ",0.0, offline") << "frame " << f;
  }
}

// Another program holds the link's port: the open fails, says so through the
// error callback (add name, the system's refusal), and the link stays closed.
TEST(NetworkLink, APortHeldByAnotherProgramIsReportedAndTheLinkStaysClosed) {
  const std::string folder = "/tmp/orvane-link-held-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const int port = PrivateLinkPort();
  std::ofstream(folder + "/Orvane.INI") << LinkSettings(port);
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  setenv("ORVANE_WINDOWS_DIR", folder.c_str(), 1);
  g_errors.clear();
  g_settings = NetworkSettings{};
  g_settings.station = 1;
  g_settings.userCount = 2;
  g_settings.connectionWait = 1000;
  g_settings.timeOut = 1000;
  g_settings.errorCallback = Address32(reinterpret_cast<const void*>(NoteError));
  g_init = DriverInitRecord{0, 0, 0, Address32(&g_settings)};
  const auto* d = reinterpret_cast<const DriverDescriptor*>(NetworkOpen(reinterpret_cast<DriverWord>(&g_init)));
  unsetenv("ORVANE_WINDOWS_DIR");
  close(holder);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(d->status, DRIVER_STATUS_FAILED);
  EXPECT_FALSE(NetworkLinkOpen());
  EXPECT_EQ(g_errors, std::vector<std::string>{"48/" + std::to_string(LINK_NOT_AVAILABLE)});
}

}  // namespace
