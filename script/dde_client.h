// The scripts' DDE client: conversations (channels) with other programs by
// application and topic, one-off requests, pokes and hot links whose new data
// lands in script buffers. The viewer's main frame is the client window. The
// server's acknowledgement of an initiation, advised data and terminations
// arrive unasked and go through the viewer's DDE filter, which works on the
// same two tables; the built-ins wait for the answers to their own requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int DDE_CHANNEL_COUNT = 32;
constexpr int DDE_LINK_COUNT = 256;
constexpr std::int16_t DDE_NO_LINK = -1;

enum DdeChannelState : std::uint16_t {
  DDE_CHANNEL_FREE = 0,
  DDE_CHANNEL_INITIATING = 1,  // waiting for the server's acknowledgement
  DDE_CHANNEL_CONNECTED = 2,
};
constexpr std::uint16_t DDE_LINK_IN_USE = 2;

struct DdeChannelEntry {
  std::uint16_t state;
  std::int16_t firstLink;     // DDE_NO_LINK: none
  std::uintptr_t server;      // the server's window, from its acknowledgement
  std::uint32_t application;  // the script's strings, by 32-bit address
  std::uint32_t topic;
};

struct DdeLinkEntry {
  std::uint16_t state;
  std::int16_t next;        // the channel's next link, DDE_NO_LINK at the end
  std::uint32_t newData;    // nonzero: data arrived since `ddenew?` last asked
  std::uint32_t unused;
  std::uint32_t buffer;     // the script's target buffer, by address
  std::uint32_t size;
  std::uint32_t item;       // the script's item name, by address
};

extern DdeChannelEntry DdeChannel[DDE_CHANNEL_COUNT];
extern DdeLinkEntry DdeLink[DDE_LINK_COUNT];

// What the client needs of the shell: its window, and the filter that the
// messages of an initiation go through while `ddeopen` waits for them.
struct DdeClientServices {
  std::uintptr_t (*clientWindow)();
  int (*filter)(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam);
};
extern DdeClientServices DdeClient;

// The built-ins (opcodes 0x2C0 to 0x2C6).
void HandleDdeOpen();
void HandleDdeClose();
void HandleDdeGet();
void HandleDdeSend();
void HandleDdeLink();
void HandleDdeUnlink();
void HandleDdeNew();

// Start-up: every channel and link free.
void ClearDdeTables();
// World set-up: every channel closed with `ddeclose`, then both tables free.
void ResetDdeClient();

// The first free link, put at the head of the channel's list (state in use),
// or -1 when all are in use.
int AllocateDdeLink(int channel);
// Takes the link off the channel's list and frees it; -1 when it is not on it.
int FreeDdeLink(int channel, int link);
// Frees the channel and every link on its list (the server ended the
// conversation).
void FreeDdeChannel(int channel);

// A script string of at most 255 characters, read only where scripts may read
// (empty for address 0 or text that leaves script memory).
std::string ReadDdeName(std::uint32_t address);
// A data block of a server: its header's flags and its text.
struct DdeData {
  std::uint16_t flags;
  std::vector<std::uint8_t> text;
};
// Reads block `handle` of `server`; false when there is none.
bool ReadDdeBlock(std::uintptr_t server, std::uint32_t handle, DdeData* out);
// After the data is taken: the positive acknowledgement (from `client`) when
// the block asks for one, and the block's release when it asks for that.
void FinishDdeBlock(std::uintptr_t server, std::uint32_t handle, std::uint32_t item, std::uintptr_t client,
                    std::uint16_t flags);

// Copies a text into a link's buffer as strncpy does (at most the link's
// size; padded with NULs); false when the buffer is not script memory.
bool FillDdeBuffer(const DdeLinkEntry& link, const std::uint8_t* text, std::size_t length);
