/*
 * Joins two or more stations into a link on which each frame's events are gathered by the master,
 * station 0, and handed to all. NetworkOpen registers the station's name, runs the datagram
 * handshake and then sets up one session between the master and each slave. NetworkExchange has
 * the master poll the slaves, build the frame table in g_buffer2 and send it, while a slave waits
 * for the poll, sends its events and receives the table in g_buffer1. g_link holds the state
 * throughout; while it is offline, an exchange answers a table of the station's own events alone.
 */
#include "drivers/network/network_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "drivers/display/display_driver.h"
#include "drivers/network/network_messages.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/dialog.h"
#include "platform/input_state.h"
#include "platform/station_link.h"
#include "platform/tick.h"

namespace {

constexpr char kMasterName[16] = "__MASTER_WORLD_";
// Waits from the settings are cut to whole units: a connection wait of 1700 ms becomes 3 units, or
// 1500 ms.
constexpr std::uint32_t kUnitMs = 500;
constexpr std::uint32_t kCountdownMs = 60000;
constexpr std::uint32_t kMasterStepMs = 1000;
constexpr std::uint32_t kSlaveStepMs = 50;
constexpr std::uint32_t kReplyWaitMs = 50;
constexpr int kSendAttempts = 7;
constexpr std::uint32_t kSessionPollMs = 20;

// Commands as the error reports name them.
constexpr std::uint32_t kCommandCall = 0x10;
constexpr std::uint32_t kCommandAddName = 0x30;
constexpr std::uint32_t kCommandSend = 0x14;
constexpr std::uint32_t kCommandReceive = 0x15;
constexpr std::uint32_t kCommandDatagram = 0x20;
constexpr std::uint32_t kCommandListen = 0x91;

// The order carries meaning: HandleSlaveReply takes a new state only when its value is higher, so
// a slave moves from kWaiting through kAnswered and kReady to kStarted.
enum StationState : std::uint8_t { kRefused, kIdle, kWaiting, kAnswered, kReady, kStarted };

// Dialog controls.
constexpr int kGiveUp = 2;
constexpr int kCountdownText = 1000;
constexpr int kFirstIcon = 1001;
constexpr int kMessageLine = 1035;
constexpr std::intptr_t kCompleted = 1;
constexpr std::intptr_t kGivenUp = 0;

// The state of this station's link. open means that the name is registered, offline that no
// exchange goes over the sessions, and a link can be both. The master fills sessions from 1 up, a
// slave only sessions[0], and 0 marks no session.
struct Link {
  bool open = false;
  bool offline = true;
  NetworkSettings settings{};
  int station = 0;
  int users = 1;
  std::uint32_t waitUnits = 0;
  std::uint32_t timeOutUnits = 1;
  LinkSession sessions[NETWORK_STATION_LIMIT]{};
  StationState state[NETWORK_STATION_LIMIT]{};
  bool dropped[NETWORK_STATION_LIMIT]{};
};

Link g_link;
DriverDescriptor g_descriptor{DRIVER_STATUS_OK, 1, "NetBios", "EDIT_NETWORK"};
std::uint32_t g_parameters[2];
// Buffer 1 takes what comes in, buffer 2 what goes out; the viewer reads the
// frame table where it was built, until the next exchange.
alignas(8) std::uint8_t g_buffer1[NETWORK_BUFFER_SIZE];
alignas(8) std::uint8_t g_buffer2[NETWORK_BUFFER_SIZE];
std::uint8_t g_offline_table[NETWORK_TABLE_HEAD + NETWORK_TABLE_ENTRY];

std::uint32_t TimeOutMs() { return g_link.timeOutUnits * kUnitMs; }
bool IsMaster() { return g_link.station == 0; }
// The signed difference works across the wrap of the tick count: with a deadline of 0x10 and a
// tick count of 0xFFFFFFF8 it is -24, so not expired. Deadlines must lie less than 2^31 ms ahead.
bool Expired(std::uint32_t deadline) { return static_cast<std::int32_t>(TickCount() - deadline) >= 0; }

void ReportError(std::uint32_t command, std::uint32_t code) {
  using ErrorCallback = void (*)(std::uint32_t, std::uint32_t);
  if (g_link.settings.errorCallback == 0) return;
  reinterpret_cast<ErrorCallback>(PointerFrom32(g_link.settings.errorCallback))(command, code);
}

// --- The handshake ----------------------------------------------------------

struct Handshake {
  // Stays null where no dialog runs; every use of it has to test for that.
  Dialog* dialog = nullptr;
  std::uint32_t start = 0;
  long shownSeconds = -1;
  bool blinkShown = true;
  bool ended = false;
  std::intptr_t result = kGivenUp;
};

void ShowLine(Handshake& h, const char* text) {
  if (h.dialog != nullptr) SetDialogItemText(*h.dialog, kMessageLine, text);
}

void ShowNetError(Handshake& h, std::uint32_t command, std::uint32_t code) {
  char text[64];
  std::snprintf(text, sizeof text, "Net command %x error %x", command, code);
  ShowLine(h, text);
}

void End(Handshake& h, std::intptr_t result) {
  h.ended = true;
  h.result = result;
}

void UpdateCountdown(Handshake& h, std::uint32_t elapsed) {
  // Elapsed time is capped at the whole countdown, so the subtraction cannot wrap; 1500 ms elapsed
  // shows 58.
  const long seconds = static_cast<long>((kCountdownMs - std::min(elapsed, kCountdownMs)) / 1000);
  if (seconds == h.shownSeconds) return;
  h.shownSeconds = seconds;
  char text[32];
  std::snprintf(text, sizeof text, "%ld Seconds", seconds);
  if (h.dialog != nullptr) SetDialogItemText(*h.dialog, kCountdownText, text);
}

void Send(Handshake& h, const char* to, const char* text) {
  const std::uint8_t code = SendStationDatagram(to, text, static_cast<int>(std::strlen(text)) + 1);
  if (code != LINK_OK) ShowNetError(h, kCommandDatagram, code);
}

// "sh", "ss" or "sa" and a slave's number move that slave on; a number
// outside the link changes nothing.
void HandleSlaveReply(const char* reply) {
  StationState next;
  if (std::strncmp(reply, "sh", 2) == 0) {
    next = kAnswered;
  } else if (std::strncmp(reply, "ss", 2) == 0) {
    next = kReady;
  } else if (std::strncmp(reply, "sa", 2) == 0) {
    next = kStarted;
  } else {
    return;
  }
  // The station's number in decimal; a reply without one names no station.
  int station = 0;
  int digits = 0;
  // Stops at the first character that is no digit, so "sh12:0" names station 12; three digits at
  // most keep the number small.
  for (const char* c = reply + 2; *c >= '0' && *c <= '9' && digits < 3; ++c, ++digits) station = station * 10 + (*c - '0');
  if (digits == 0) return;
  // A reply that comes late or twice (an answer to a repeated call) never
  // takes a slave back: else a slow slave could fall from ready to answered
  // at every step and the link would never start.
  if (station >= 1 && station < g_link.users && next > g_link.state[station]) g_link.state[station] = next;
}

// Takes the replies that come within the wait; once one has come, every
// other that is already there is taken too, so that replies never queue up
// behind each other (or behind datagrams nobody asked for) from step to step.
bool ReceiveReply(std::uint32_t waitMs) {
  const std::uint32_t start = TickCount();
  bool replied = false;
  for (;;) {
    // Cleared before each receive, which may fill all but the last byte, so the text always ends
    // in a null.
    std::memset(g_buffer1, 0, sizeof g_buffer1);
    int length = 0;
    const std::uint8_t code = ReceiveStationDatagram(g_buffer1, NETWORK_BUFFER_SIZE - 1, &length, nullptr);
    if (code == LINK_OK || code == LINK_INCOMPLETE) {
      HandleSlaveReply(reinterpret_cast<const char*>(g_buffer1));
      replied = true;
      continue;
    }
    std::memset(g_buffer1, 0, sizeof g_buffer1);
    if (replied) return true;
    // The wait counts only while nothing has come; after a first datagram the loop ends as soon as
    // a receive brings none.
    if (TickCount() - start >= waitMs) return false;
    SleepMilliseconds(2);
  }
}

void SendToSlave(Handshake& h, const char* text, int station) {
  char name[16];
  StationName(station, name);
  // Up to 7 sends with 50 ms of waiting after each, so a silent slave holds the master for about
  // 350 ms. A failed send ends the attempts at once.
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    const std::uint8_t code = SendStationDatagram(name, text, static_cast<int>(std::strlen(text)) + 1);
    if (code != LINK_OK) {
      ShowNetError(h, kCommandDatagram, code);
      return;
    }
    if (ReceiveReply(kReplyWaitMs)) return;
  }
}

void ShowIcon(Handshake& h, int station, bool shown, bool enabled = true) {
  if (h.dialog == nullptr) return;
  ShowDialogItem(*h.dialog, kFirstIcon + station, shown);
  EnableDialogItem(*h.dialog, kFirstIcon + station, enabled);
}

void MasterStep(Handshake& h) {
  // Each step sends every slave the message for its own stage: "mi" until it answers, "mb" until
  // it is ready. The replies taken inside SendToSlave raise g_link.state of whichever slave they
  // name, and the next look at that slave picks the following message.
  const std::uint32_t elapsed = TickCount() - h.start;
  if (elapsed > kCountdownMs) {
    End(h, kGivenUp);
    return;
  }
  UpdateCountdown(h, elapsed);
  h.blinkShown = !h.blinkShown;
  int ready = 0;
  for (int i = 1; i < g_link.users; ++i) {
    switch (g_link.state[i]) {
      case kWaiting:
      case kIdle:
        SendToSlave(h, "mi", i);
        ShowIcon(h, i, h.blinkShown);
        break;
      case kRefused:
        ShowIcon(h, i, true, false);
        break;
      case kAnswered:
        SendToSlave(h, "mb", i);
        ShowIcon(h, i, true);
        break;
      case kReady:
        ++ready;
        ShowIcon(h, i, true);
        break;
      case kStarted:
        break;
    }
  }
  // The master counts itself: with 3 users both slaves must be found ready in the same step before
  // "ms" goes out.
  if (ready + 1 == g_link.users) {
    for (int i = 1; i < g_link.users; ++i) SendToSlave(h, "ms", i);
    End(h, kCompleted);
  }
}

// The slave's answer to a message of the master's; a started slave answers
// nothing more.
void AnswerMaster(Handshake& h, const char* message) {
  StationState& own = g_link.state[g_link.station];
  if (own == kStarted) return;
  char reply[32];
  if (std::strcmp(message, "mi") == 0) {
    own = kAnswered;
    std::snprintf(reply, sizeof reply, "sh%d:%ld", g_link.station, 0L);
  } else if (std::strcmp(message, "mb") == 0) {
    own = kReady;
    std::snprintf(reply, sizeof reply, "ss%d", g_link.station);
  } else if (std::strcmp(message, "ms") == 0) {
    own = kStarted;
    std::snprintf(reply, sizeof reply, "sa%d", g_link.station);
  } else {
    // HandleSlaveReply ignores "sw", but ReceiveReply still counts it as a reply, which stops the
    // resending.
    std::snprintf(reply, sizeof reply, "sw%d", g_link.station);
  }
  Send(h, kMasterName, reply);
}

void SlaveStep(Handshake& h) {
  const std::uint32_t elapsed = TickCount() - h.start;
  if (elapsed > kCountdownMs) {
    End(h, kGivenUp);
    return;
  }
  UpdateCountdown(h, elapsed);
  // Empties the queue in one step, so several messages of the master's are answered in the order
  // they are received; the state is looked at only after the last.
  for (;;) {
    std::memset(g_buffer1, 0, sizeof g_buffer1);
    int length = 0;
    char from[16];
    const std::uint8_t code = ReceiveStationDatagram(g_buffer1, NETWORK_BUFFER_SIZE - 1, &length, from);
    if (code == LINK_PENDING) break;
    if (code != LINK_OK && code != LINK_INCOMPLETE) {
      ShowNetError(h, kCommandDatagram, code);
      break;
    }
    // Only the master leads the handshake.
    if (std::memcmp(from, kMasterName, sizeof from) != 0) continue;
    const char* message = reinterpret_cast<const char*>(g_buffer1);
    ShowLine(h, message);
    AnswerMaster(h, message);
  }
  std::memset(g_buffer1, 0, sizeof g_buffer1);
  if (g_link.state[g_link.station] == kStarted) End(h, kCompleted);
}

void HandshakeProc(Dialog& dialog, DialogEvent event, int controlId) {
  auto* h = static_cast<Handshake*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    SetDialogItemFixedFont(dialog, kCountdownText);
    for (int i = 1; i < NETWORK_STATION_LIMIT; ++i) ShowDialogItem(dialog, kFirstIcon + i, false);
    return;
  }
  if (event == DialogEvent::Command && (controlId == kGiveUp || controlId == DIALOG_ID_CANCEL)) End(*h, kGivenUp);
}

// The icons stand in two rows of 16: icon 17 lies at x = 12 + 1 * 13 = 25 in the row at y = 32.
// Their ids run from 1001 to 1032 and must stay clear of kMessageLine, 1035.
constexpr DialogControl MasterControls[] = {
    {kGiveUp, DialogControlKind::PushButton, "&Give Up", 170, 74, 50, 14},
    {0, DialogControlKind::Group, "Users", 7, 4, 213, 46},
#define ICON(i) {kFirstIcon + (i), DialogControlKind::StaticText, #i, \
                 static_cast<std::int16_t>(12 + ((i) % 16) * 13), static_cast<std::int16_t>((i) < 16 ? 16 : 32), 12, 10}
    ICON(0), ICON(1), ICON(2), ICON(3), ICON(4), ICON(5), ICON(6), ICON(7),
    ICON(8), ICON(9), ICON(10), ICON(11), ICON(12), ICON(13), ICON(14), ICON(15),
    ICON(16), ICON(17), ICON(18), ICON(19), ICON(20), ICON(21), ICON(22), ICON(23),
    ICON(24), ICON(25), ICON(26), ICON(27), ICON(28), ICON(29), ICON(30), ICON(31),
#undef ICON
    {0, DialogControlKind::Group, "Timeout", 7, 52, 156, 40},
    {kCountdownText, DialogControlKind::StaticText, "60", 14, 64, 60, 10},
    {kMessageLine, DialogControlKind::StaticText, "", 14, 77, 144, 10},
};
constexpr DialogTemplate MasterTemplate{101, "Network Master Initialisation", "MS Sans Serif", 8, 227, 96,
                                        MasterControls, std::size(MasterControls)};

constexpr DialogControl SlaveControls[] = {
    {kGiveUp, DialogControlKind::PushButton, "&Give Up", 170, 30, 50, 14},
    {0, DialogControlKind::Group, "Timeout", 7, 4, 156, 40},
    {kCountdownText, DialogControlKind::StaticText, "60", 14, 16, 60, 10},
    {kMessageLine, DialogControlKind::StaticText, "", 14, 29, 144, 10},
};
constexpr DialogTemplate SlaveTemplate{102, "Network Slave Initialisation", "MS Sans Serif", 8, 227, 50,
                                       SlaveControls, std::size(SlaveControls)};

// Runs the handshake, in its dialog where a display is there; true when it
// completed.
bool RunHandshake() {
  // The dialog holds the address of this local, so it has to be destroyed before the function
  // returns.
  Handshake h;
  h.start = TickCount();
  for (int i = 0; i < NETWORK_STATION_LIMIT; ++i) g_link.state[i] = kWaiting;
  std::memset(g_buffer1, 0, sizeof g_buffer1);
  const bool master = IsMaster();
  if (DialogDisplayAvailable()) {
    h.dialog = CreateModelessDialog(master ? MasterTemplate : SlaveTemplate, HandshakeProc, &h, MainDialogOwner());
  }
  const std::uint32_t period = master ? kMasterStepMs : kSlaveStepMs;
  std::uint32_t next = TickCount();
  while (!h.ended) {
    if (!Expired(next)) {
      const std::uint32_t wait = next - TickCount();
      if (h.dialog != nullptr) {
        // Events are handled between steps, and the loop then tests h.ended, so Give Up takes
        // effect without another step.
        PumpDialogEvents(std::min<std::uint32_t>(wait, period));
      } else {
        SleepMilliseconds(std::min<std::uint32_t>(wait, period));
      }
      continue;
    }
    // Counted from now rather than from the last due time, so a step that ran long, as a master's
    // resending can, is not followed by a burst of late steps.
    next = TickCount() + period;
    if (master) {
      MasterStep(h);
    } else {
      SlaveStep(h);
    }
  }
  if (h.dialog != nullptr) DestroyModelessDialog(h.dialog);
  return h.result == kCompleted;
}

// --- Sessions ---------------------------------------------------------------

bool ListenForMaster() {
  if (ListenForStation(kMasterName) != LINK_OK) return false;
  const std::uint32_t deadline = TickCount() + g_link.waitUnits * kUnitMs;
  for (;;) {
    LinkSession session = 0;
    const std::uint8_t code = PollListen(&session);
    if (code == LINK_OK) {
      g_link.sessions[0] = session;
      return true;
    }
    if (code != LINK_PENDING) {
      ReportError(kCommandListen, code);
      break;
    }
    // Both shift keys let the user give up early; neither that nor the deadline is reported to the
    // callback.
    if (BothShiftKeysDown() || Expired(deadline)) break;
    SleepMilliseconds(5);
  }
  CancelListen();
  return false;
}

bool CallSlaves() {
  // One deadline serves all slaves together. A slave that times out or does not answer yet is
  // called again until then, while another code ends the calls at once. Sessions already made are
  // hung up by NetworkOpen.
  const std::uint32_t deadline = TickCount() + g_link.waitUnits * kUnitMs;
  for (int i = 1; i < g_link.users; ++i) {
    char name[16];
    StationName(i, name);
    for (;;) {
      LinkSession session = 0;
      const std::uint8_t code = CallStation(name, TimeOutMs(), &session);
      if (code == LINK_OK) {
        g_link.sessions[i] = session;
        break;
      }
      if ((code != LINK_TIMED_OUT && code != LINK_NO_ANSWER) || Expired(deadline)) {
        ReportError(kCommandCall, code);
        return false;
      }
    }
  }
  return true;
}

void HangUpAll() {
  for (LinkSession& s : g_link.sessions) {
    if (s != 0) HangUpSession(s);
    // Zero marks the session as gone, so a later call does not hang it up twice.
    s = 0;
  }
}

// --- The exchange -----------------------------------------------------------

// Said once on the view, where it then shows at every present.
bool g_offline_shown = false;

void GoOffline() {
  // NetworkExchange comes here again at every offline frame; the flag keeps the message to one per
  // open.
  if (!g_offline_shown) SetStatusText("Network has gone offline!");
  g_offline_shown = true;
  g_link.offline = true;
  HangUpAll();
}

// A slave that failed the exchange leaves the link; the master goes on with
// the others, and alone goes offline.
void DropSlave(int station, std::uint32_t command, std::uint8_t code) {
  ReportError(command, code);
  if (g_link.sessions[station] != 0) HangUpSession(g_link.sessions[station]);
  g_link.sessions[station] = 0;
  g_link.dropped[station] = true;
  // One slave still linked keeps the master online; with 3 users, losing slave 1 leaves slave 2,
  // and losing both leads to GoOffline.
  for (int i = 1; i < g_link.users; ++i) {
    if (!g_link.dropped[i]) return;
  }
  GoOffline();
}

const WorldEvent* RequestEvents(const NetworkExchangeRequest& request, int* count) {
  *count = request.byteCount / static_cast<int>(sizeof(WorldEvent));
  if (*count == 0) return nullptr;
  const auto* events = static_cast<const WorldEvent*>(PointerFrom32(request.events));
  if (events == nullptr) *count = 0;
  return events;
}

DriverWord OfflineTable(const NetworkExchangeRequest& request) {
  int count = 0;
  const WorldEvent* events = RequestEvents(request, &count);
  count = std::min<int>(count, NETWORK_BUFFER_SIZE / static_cast<int>(sizeof(WorldEvent)));
  // The events are copied because the table refers to them by address, and so they stay readable
  // until the buffer is used again.
  if (count > 0) std::memcpy(g_buffer1, events, static_cast<std::size_t>(count) * sizeof(WorldEvent));
  std::uint32_t address = 0;
  // The table holds 32-bit addresses; when the buffer has none, the entry keeps a count of 0.
  if (!TryAddress32(g_buffer1, &address)) count = 0;
  WriteU16LE(g_offline_table, 1);
  const NetworkStationEvents entry{0, static_cast<std::uint16_t>(count * sizeof(WorldEvent)), address};
  std::memcpy(g_offline_table + 2, &entry, sizeof entry);
  return reinterpret_cast<DriverWord>(g_offline_table);
}

// The master's poll of one slave: its events of this frame, or false when it
// did not answer within the time-out.
bool PollSlave(int station, StationEventList* list) {
  // One deadline covers repeated polls: a message that ReadStationEvents does not accept leads to
  // another "mf", and the slave is dropped when the time runs out.
  const std::uint32_t deadline = TickCount() + TimeOutMs();
  static constexpr char kPoll[3] = {'m', 'f', 0};
  for (;;) {
    std::uint8_t code = SendOnSession(g_link.sessions[station], kPoll, sizeof kPoll, TimeOutMs());
    if (code != LINK_OK) {
      DropSlave(station, kCommandSend, code);
      return false;
    }
    int length = 0;
    const std::uint32_t left = Expired(deadline) ? 0 : deadline - TickCount();
    code = ReceiveOnSession(g_link.sessions[station], g_buffer1, NETWORK_BUFFER_SIZE, &length, std::max(left, 1u));
    if (code != LINK_OK && code != LINK_INCOMPLETE) {
      DropSlave(station, kCommandReceive, code);
      return false;
    }
    if (ReadStationEvents(g_buffer1, length, list)) return true;
    if (Expired(deadline)) {
      DropSlave(station, kCommandReceive, LINK_TIMED_OUT);
      return false;
    }
  }
}

DriverWord MasterExchange(const NetworkExchangeRequest& request) {
  FrameTableWriter table(g_buffer2, NETWORK_BUFFER_SIZE, g_link.users);
  int count = 0;
  const WorldEvent* own = RequestEvents(request, &count);
  table.Add(0, own, count);
  for (int i = 1; i < g_link.users; ++i) {
    StationEventList list;
    // A dropped or silent slave still gets its entry, with no events, so the table keeps one entry
    // per user. The list is added before the next poll reuses g_buffer1.
    if (g_link.dropped[i] || !PollSlave(i, &list)) list.count = 0;
    table.Add(i, list.events, list.count);
  }
  const int length = table.length();
  for (int j = 1; j < g_link.users; ++j) {
    if (g_link.dropped[j]) continue;
    std::uint8_t code = SendOnSession(g_link.sessions[j], g_buffer2, length, TimeOutMs());
    int got = 0;
    std::uint8_t ack[3];
    // The arrival of the acknowledgement is what counts; its bytes are not compared.
    if (code == LINK_OK) code = ReceiveOnSession(g_link.sessions[j], ack, sizeof ack, &got, TimeOutMs());
    if (code != LINK_OK && code != LINK_INCOMPLETE) DropSlave(j, code == LINK_OK ? kCommandSend : kCommandReceive, code);
  }
  // The master reads its table through the same function as the slaves, even in a frame in which
  // its last slave was dropped.
  std::uint8_t* result = ReadFrameTable(g_buffer2, length, g_link.users);
  return result != nullptr ? reinterpret_cast<DriverWord>(result) : OfflineTable(request);
}

// Waits for the master's poll; false when the link has to go offline.
bool AwaitPoll() {
  const std::uint32_t deadline = TickCount() + TimeOutMs();
  for (;;) {
    int length = 0;
    // Received in slices of 20 ms so that the shift keys and the deadline are looked at between
    // them; a slice that times out is no error, and a message other than "mf" is passed over.
    const std::uint8_t code =
        ReceiveOnSession(g_link.sessions[0], g_buffer1, NETWORK_BUFFER_SIZE, &length, kSessionPollMs);
    if (code == LINK_OK && length >= 2 && g_buffer1[0] == 'm' && g_buffer1[1] == 'f') return true;
    if (code != LINK_OK && code != LINK_TIMED_OUT && code != LINK_INCOMPLETE) {
      ReportError(kCommandReceive, code);
      return false;
    }
    if (BothShiftKeysDown() || Expired(deadline)) {
      ReportError(kCommandReceive, LINK_TIMED_OUT);
      return false;
    }
  }
}

DriverWord SlaveExchange(const NetworkExchangeRequest& request) {
  if (!AwaitPoll()) {
    // A slave has only the session with the master, so one failed step takes it offline, where a
    // master would only drop the slave.
    GoOffline();
    return OfflineTable(request);
  }
  int count = 0;
  const WorldEvent* own = RequestEvents(request, &count);
  // A list longer than the others take is sent whole: the master makes it
  // the one zero event, as every station then sees.
  count = std::min(count, (NETWORK_BUFFER_SIZE - NETWORK_STATION_EVENTS_HEAD) / 6);
  const int length = BuildStationEvents(g_buffer2, NETWORK_BUFFER_SIZE, g_link.station, own, count);
  std::uint8_t code = SendOnSession(g_link.sessions[0], g_buffer2, length, TimeOutMs());
  int got = 0;
  if (code == LINK_OK) code = ReceiveOnSession(g_link.sessions[0], g_buffer1, NETWORK_BUFFER_SIZE, &got, TimeOutMs());
  static constexpr char kAcknowledge[3] = {'s', 'a', 0};
  // Sent before the table is read, since the master waits for it before it serves the next slave;
  // the result of this send is not looked at.
  if (code == LINK_OK) SendOnSession(g_link.sessions[0], kAcknowledge, sizeof kAcknowledge, TimeOutMs());
  std::uint8_t* table = code == LINK_OK ? ReadFrameTable(g_buffer1, got, g_link.users) : nullptr;
  if (table == nullptr) {
    ReportError(kCommandReceive, code);
    GoOffline();
    return OfflineTable(request);
  }
  return reinterpret_cast<DriverWord>(table);
}

}  // namespace

void StationName(int station, char out[16]) {
  char text[32];
  if (station == 0) {
    std::snprintf(text, sizeof text, "%s", kMasterName);
  } else {
    // Names are cut to 15 characters: 7 gives _SLAVE_WORLD_7_ and 12 gives _SLAVE_WORLD_12. From
    // 100 on the last digit would be lost and names would repeat, so numbers must stay at two
    // digits.
    std::snprintf(text, sizeof text, "_SLAVE_WORLD_%d____", station);
  }
  std::memset(out, 0, 16);
  std::memcpy(out, text, std::min<std::size_t>(std::strlen(text), 15));
}

bool NetworkLinkOpen() { return g_link.open; }
bool NetworkLinkOffline() { return g_link.offline; }

DriverWord NetworkOpen(DriverWord initRecord) {
  if (initRecord == 0) return reinterpret_cast<DriverWord>(&g_descriptor);
  const auto* init = reinterpret_cast<const DriverInitRecord*>(initRecord);
  const auto* settings = static_cast<const NetworkSettings*>(PointerFrom32(init->settings));
  if (g_link.open) NetworkClose(0);
  for (StationState& s : g_link.state) s = kIdle;
  std::fill(std::begin(g_link.dropped), std::end(g_link.dropped), false);
  g_link.settings = settings != nullptr ? *settings : NetworkSettings{};
  g_link.station = g_link.settings.station;
  g_link.users = g_link.settings.userCount;
  g_link.waitUnits = g_link.settings.connectionWait / kUnitMs;
  // A time-out below one unit would give no station time to answer.
  g_link.timeOutUnits = std::max<std::uint32_t>(g_link.settings.timeOut / kUnitMs, 1);
  g_link.offline = true;
  g_offline_shown = false;
  g_descriptor.status = DRIVER_STATUS_FAILED;
  // A link needs at least two users, and the station's number must lie below their count, since it
  // indexes the arrays of g_link.
  if (g_link.users < 2 || g_link.users > NETWORK_STATION_LIMIT || g_link.station >= g_link.users) {
    return reinterpret_cast<DriverWord>(&g_descriptor);
  }
  char name[16];
  StationName(g_link.station, name);
  // The user learns at once why the world runs alone (the port may be held
  // by another program, or the system refused the sockets), not only at exit.
  const std::uint8_t code = AddStationName(name);
  if (code != LINK_OK) {
    ReportError(kCommandAddName, code);
    // Over the view too, where the user looks: a shared world without its
    // key runs alone rather than let anyone on the network in.
    if (code == LINK_NO_KEY) SetStatusText("No network key set: this station runs alone");
    return reinterpret_cast<DriverWord>(&g_descriptor);
  }
  g_link.open = true;
  // The status is OK from here on, even if the handshake or the sessions fail: the link then stays
  // open but offline, and exchanges answer the station's own events.
  g_descriptor.status = DRIVER_STATUS_OK;
  // The handshake has to complete first: it brings the slaves to the point of listening when the
  // master calls, and CallSlaves repeats a call that comes too early.
  if (RunHandshake() && (IsMaster() ? CallSlaves() : ListenForMaster())) {
    g_link.offline = false;
  } else {
    HangUpAll();
  }
  return reinterpret_cast<DriverWord>(&g_descriptor);
}

DriverWord NetworkSetParameters(DriverWord pair) {
  if (pair != 0) std::memcpy(g_parameters, reinterpret_cast<const void*>(pair), sizeof g_parameters);
  return reinterpret_cast<DriverWord>(g_parameters);
}

DriverWord NetworkClose(DriverWord) {
  if (!g_link.open) return 0;
  HangUpAll();
  DeleteStationName();
  g_link.open = false;
  g_link.offline = true;
  return 0;
}

DriverWord NetworkExchange(DriverWord argument) {
  // Zeroed first, so a null argument counts as a request without events.
  NetworkExchangeRequest request{};
  if (argument != 0) std::memcpy(&request, reinterpret_cast<const void*>(argument), sizeof request);
  if (!g_link.open || g_link.offline) {
    // An open whose handshake failed is already offline without a word; this shows the message at
    // its first exchange.
    if (g_link.open) GoOffline();
    return OfflineTable(request);
  }
  return IsMaster() ? MasterExchange(request) : SlaveExchange(request);
}

DriverWord NetworkControl(DriverWord) { return 0; }

void FillNetworkDriverTable(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = NetworkOpen;
  table->slot[NETWORK_SLOT_SET_PARAMETERS] = NetworkSetParameters;
  table->slot[DRIVER_SLOT_CLOSE] = NetworkClose;
  table->slot[NETWORK_SLOT_EXCHANGE] = NetworkExchange;
  table->slot[NETWORK_SLOT_CONTROL] = NetworkControl;
}
