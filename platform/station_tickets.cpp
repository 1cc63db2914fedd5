/*
 * Two vectors hold the runs heard and the stations sent to, and both are searched from the front
 * by the whole 16-byte name. One shared counter, g_use, stamps an entry whenever a lookup finds
 * it, so the smallest stamp marks the one idle longest. HearRun must have stored a run before
 * TakeFromRun can accept its numbers. Pointers and references returned lead into the vectors, so a
 * later insertion or removal can invalidate them.
 */
#include "platform/station_tickets.h"

#include <algorithm>
#include <cstring>

#include "platform/message_auth.h"

namespace {

constexpr std::size_t kRunLimit = 64;
constexpr std::size_t kPeerLimit = 64;

std::vector<HeardRun> g_runs;
std::vector<PeerStation> g_peers;
std::uint64_t g_use = 0;

bool SameName(const char* a, const char* b) { return std::memcmp(a, b, STATION_NAME_SIZE) == 0; }

// Someone replaying the asks of many old runs fills the table with tickets
// that never come back; those go first, so a run that is heard stays.
void MakeRoomForRun() {
  if (g_runs.size() < kRunLimit) return;
  auto oldest = g_runs.end();
  // With stamps 5 (taken), 9 and 7 (both not taken), the scan moves from 5 to 9, then to 7, which
  // is erased.
  for (auto r = g_runs.begin(); r != g_runs.end(); ++r) {
    if (oldest == g_runs.end() || (oldest->taken && !r->taken) ||
        (oldest->taken == r->taken && r->used < oldest->used)) {
      oldest = r;
    }
  }
  g_runs.erase(oldest);
}

}  // namespace

HeardRun* FindHeardRun(const char* name, const std::uint8_t* run) {
  for (HeardRun& r : g_runs) {
    if (SameName(r.name, name) && std::memcmp(r.run, run, LINK_RUN_SIZE) == 0) {
      r.used = ++g_use;
      return &r;
    }
  }
  return nullptr;
}

HeardRun* HearRun(const char* name, const std::uint8_t* run) {
  if (HeardRun* known = FindHeardRun(name, run)) return known;
  HeardRun fresh;
  std::memcpy(fresh.name, name, STATION_NAME_SIZE);
  std::memcpy(fresh.run, run, LINK_RUN_SIZE);
  // Drawn before room is made, so a failure leaves the table as it was.
  if (!FillSecretRandom(fresh.ticket, sizeof fresh.ticket)) return nullptr;
  fresh.used = ++g_use;
  MakeRoomForRun();
  g_runs.push_back(fresh);
  return &g_runs.back();
}

RunVerdict TakeFromRun(const char* name, const std::uint8_t* run, const std::uint8_t* ticket, std::uint32_t counter) {
  HeardRun* heard = FindHeardRun(name, run);
  if (heard == nullptr || !SameBytes(heard->ticket, ticket, LINK_TICKET_SIZE)) return RunVerdict::NOT_TICKET;
  // The stored number starts at 0, so a run's first must be at least 1; after 7, a late 6 is
  // REPEATED.
  if (counter <= heard->counter) return RunVerdict::REPEATED;
  heard->counter = counter;
  if (!heard->taken) {
    // Set before the erase, which can shift entries and leave `heard` invalid.
    heard->taken = true;
    // Only a live run can have brought its ticket back: the sender's other
    // runs are over.
    std::erase_if(g_runs, [name, run](const HeardRun& r) {
      return SameName(r.name, name) && std::memcmp(r.run, run, LINK_RUN_SIZE) != 0;
    });
  }
  return RunVerdict::TAKEN;
}

PeerStation* FindPeerStation(const char* name) {
  for (PeerStation& p : g_peers) {
    if (SameName(p.name, name)) {
      p.used = ++g_use;
      return &p;
    }
  }
  return nullptr;
}

PeerStation& PeerStationNamed(const char* name) {
  if (PeerStation* known = FindPeerStation(name)) return *known;
  if (g_peers.size() >= kPeerLimit) {
    // The erased station's ticket and waiting texts go with it.
    g_peers.erase(std::min_element(g_peers.begin(), g_peers.end(),
                                   [](const PeerStation& a, const PeerStation& b) { return a.used < b.used; }));
  }
  PeerStation fresh;
  std::memcpy(fresh.name, name, STATION_NAME_SIZE);
  fresh.used = ++g_use;
  g_peers.push_back(std::move(fresh));
  return g_peers.back();
}

void ForgetStations() {
  g_runs.clear();
  g_peers.clear();
}
