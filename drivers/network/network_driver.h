// The network driver "NetBios" (class 8): links up to 32 viewers that run one
// world. Station 0 is the master, the others are slaves. The open runs the
// handshake in which the master waits for every slave while both sides show a
// countdown, then sets up a session between the master and each slave; once
// per frame the exchange hands the master every station's events and sends
// the combined table back, so all stations dispatch the same events in the
// same order.
//
// A station that stops answering is dropped from the link: from then on its
// entry in the table is empty and the others go on together. A link with no
// one left to talk to goes offline and runs the frames with the local events
// only, saying so on the view; it never reconnects.
#pragma once

#include <cstdint>

#include "driver_records.h"
#include "world_event.h"

void FillNetworkDriverTable(DriverTable* table);

DriverWord NetworkOpen(DriverWord initRecord);     // 0: DriverInitRecord (its settings: NetworkSettings) or null
DriverWord NetworkSetParameters(DriverWord pair);  // 1: two u32 words, or null -> the stored pair
DriverWord NetworkClose(DriverWord);               // 2
DriverWord NetworkExchange(DriverWord request);    // 3: NetworkExchangeRequest -> frame table
DriverWord NetworkControl(DriverWord);             // 4

// The 16-byte name (15 characters and a 0) station `station` registers.
void StationName(int station, char out[16]);

// Whether the link is open and whether it runs offline (for tests).
bool NetworkLinkOpen();
bool NetworkLinkOffline();
