// What the station link remembers of the stations it hears and sends to: the
// tickets that keep a datagram someone recorded from being taken again.
//
// A station gives every run of another station that it hears from a fresh
// random number of its own, that run's ticket. The run's datagrams and calls
// carry it back and are taken only with it, each once and only after those
// before it; the first one taken from a run ends every other run of that
// sender, so a sender that started again is never heard in its old run. A
// station that starts again has new tickets for everyone: nothing recorded
// before it started carries one of them. A run that wants a ticket must ask
// for it and hear the answer, which only a live station can do.
//
// Only the station link includes this; it holds tables, no sockets. Both
// tables are bounded: a full one forgets what was used least lately, runs
// whose ticket never came back first.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/station_link.h"

// A run of a station that this one has heard from.
struct HeardRun {
  char name[STATION_NAME_SIZE]{};
  std::uint8_t run[LINK_RUN_SIZE]{};
  std::uint8_t ticket[LINK_TICKET_SIZE]{};  // this station's, for that run
  bool taken = false;                        // a datagram came back with it
  std::uint32_t counter = 0;                 // the number of the last one taken
  std::uint64_t used = 0;
};

// A text that waits for a station's ticket; `again` when it is one that the
// station refused and goes a second (and last) time.
struct WaitingText {
  std::vector<std::uint8_t> bytes;
  bool again = false;
};

// A station that this one sends to.
struct PeerStation {
  char name[STATION_NAME_SIZE]{};
  bool hasTicket = false;
  std::uint8_t ticket[LINK_TICKET_SIZE]{};  // that station's, for this run
  std::uint32_t ticketSince = 0;          // this run's datagram number when it came
  bool runKnown = false;
  std::uint8_t run[LINK_RUN_SIZE]{};        // its run, as last heard
  bool asking = false;                       // a ticket has been asked for
  std::uint8_t ask[LINK_TICKET_SIZE]{};     // the number its answer echoes
  std::uint32_t askedAt = 0;
  std::vector<WaitingText> waiting;
  // The last text sent to it, while it may yet be refused.
  std::uint32_t lastCounter = 0;
  WaitingText last;
  std::uint64_t used = 0;
};

// What became of a datagram or call of a sender's run.
enum class RunVerdict {
  TAKEN,       // fresh: its number is now the run's last
  REPEATED,    // the run's ticket, but a number already taken or older
  NOT_TICKET,  // no ticket of this station's run for that run (refused aloud)
};

// The run of `name`, or null when none is remembered.
HeardRun* FindHeardRun(const char* name, const std::uint8_t* run);
// The run of `name`, remembered with a fresh ticket when it was not; null
// when no random number could be had.
HeardRun* HearRun(const char* name, const std::uint8_t* run);
// Judges a datagram or call of `name`'s `run` that carries `ticket` and
// `counter`; a run's first one taken forgets every other run of `name`.
RunVerdict TakeFromRun(const char* name, const std::uint8_t* run, const std::uint8_t* ticket, std::uint32_t counter);

// The station called `name`, or null.
PeerStation* FindPeerStation(const char* name);
// The station called `name`, remembered when it was not.
PeerStation& PeerStationNamed(const char* name);

// Forgets every run and station (a station name is given up or taken anew).
void ForgetStations();
