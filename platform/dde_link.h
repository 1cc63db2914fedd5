// Dynamic data exchange between programs of the system, over X11.
//
// A conversation is a sequence of window messages (WM_DDE_*) between two
// windows, sent as the client messages of platform/window_message.h. Names
// (application, topic, item) travel as X11 atoms, which are server-wide like
// global atoms. The blocks of data that DDE hands over as shared memory travel
// as window properties on the sending window: a data handle is the atom of
// the property's name, and the receiver reads and deletes the property.
// Windows that take part set the property "_ORVANE_DDE" on themselves, so an
// initiation is broadcast to exactly those top-level windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_message.h"

constexpr std::uint32_t WM_DDE_FIRST = 0x3E0;
constexpr std::uint32_t WM_DDE_INITIATE = 0x3E0;
constexpr std::uint32_t WM_DDE_TERMINATE = 0x3E1;
constexpr std::uint32_t WM_DDE_ADVISE = 0x3E2;
constexpr std::uint32_t WM_DDE_UNADVISE = 0x3E3;
constexpr std::uint32_t WM_DDE_ACK = 0x3E4;
constexpr std::uint32_t WM_DDE_DATA = 0x3E5;
constexpr std::uint32_t WM_DDE_REQUEST = 0x3E6;
constexpr std::uint32_t WM_DDE_POKE = 0x3E7;
constexpr std::uint32_t WM_DDE_EXECUTE = 0x3E8;
constexpr std::uint32_t WM_DDE_LAST = 0x3E8;

constexpr std::uint16_t CF_TEXT = 1;

// The flags word that heads a data block (DDEDATA, DDEPOKE, DDEADVISE) and
// the status word of an acknowledgement.
constexpr std::uint16_t DDE_ACK_REQUESTED = 0x8000;  // fAckReq
constexpr std::uint16_t DDE_DEFER_UPDATE = 0x4000;   // fDeferUpd
constexpr std::uint16_t DDE_RELEASE = 0x2000;        // fRelease
constexpr std::uint16_t DDE_RESPONSE = 0x1000;       // fResponse
constexpr std::uint16_t DDE_ACK_POSITIVE = 0x8000;   // fAck

// A pair of 32-bit values in one message parameter (low, high).
constexpr std::uintptr_t PackDdeParameter(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::uintptr_t>(low) | (static_cast<std::uintptr_t>(high) << 32);
}
constexpr std::uint32_t DdeParameterLow(std::uintptr_t p) { return static_cast<std::uint32_t>(p); }
constexpr std::uint32_t DdeParameterHigh(std::uintptr_t p) { return static_cast<std::uint32_t>(p >> 32); }

// The atom of `name` (created when new; 0 for null or an empty name or no
// display), and the name of an atom ("" for 0 or an unknown atom), cut to
// `limit` characters.
std::uint32_t DdeAddAtom(const char* name);
std::string DdeAtomName(std::uint32_t atom, std::size_t limit = 255);

// Conversations begun are paced where their initiations arrive: a client
// window begins at most DDE_INITIATIONS_PER_CLIENT a second, and all clients
// together at most DDE_INITIATIONS_PER_SECOND. Any program of the display can
// send initiations, as fast as it likes and naming any client window; those
// beyond the bounds are dropped before anything is read, answered or queued
// for them, so a flood costs the receiver next to nothing and its frames go
// on. A starting viewer sends one, a script one per channel it opens.
constexpr int DDE_INITIATIONS_PER_CLIENT = 8;
constexpr int DDE_INITIATIONS_PER_SECOND = 64;
// Whether an initiation from `client` that arrived at `now` (a tick count in
// milliseconds) is taken; a taken one counts against both bounds for a
// second.
bool TakeDdeInitiation(WindowHandle client, std::uint32_t now);

// Marks `window` as one that DDE initiations reach.
bool EnableDdeWindow(WindowHandle window);
// Sends WM_DDE_INITIATE from `client` with the two atoms to every DDE
// window; the number of windows it reached.
int BroadcastDdeInitiate(WindowHandle client, std::uint32_t application, std::uint32_t topic);

// A block of data from `owner`: stored as a property of `owner`, answered as
// its handle (0 when it could not be stored).
std::uint32_t DdeStoreData(WindowHandle owner, const std::uint8_t* bytes, std::size_t size);
// The block `handle` of `owner`; false when there is none.
bool DdeReadData(WindowHandle owner, std::uint32_t handle, std::vector<std::uint8_t>* out);
void DdeFreeData(WindowHandle owner, std::uint32_t handle);
