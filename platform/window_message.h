// Window messages between processes and to windows of other toolkits.
//
// A window handle is an X11 window id. A message travels as an X11 client
// message of type "_ORVANE_WINDOW_MESSAGE" whose 32-bit data words are the
// message number, the first parameter and the second parameter's low and
// high halves (the DDE messages pack two values into it); the receiving
// side's message queue turns it back into a message.
//
// A client message cannot show who sent it: any program on the display can
// send any window any message. So the messages between the viewer and the
// plug-in that started it carry a secret made for that run (a sealed
// message): its parameters are 32 bits each, and the last two data words,
// which an ordinary message leaves as the second parameter's high half and
// 0, hold the secret. Texts that travel in window properties carry a proof
// of the secret in the message's first parameter, since any program can
// change a property.
#pragma once

#include <cstdint>
#include <string>

using WindowHandle = std::uintptr_t;

// A run's secret; 0 is none. Its high half is never 0, so an ordinary
// message never passes for a sealed one.
using LinkSecret = std::uint64_t;

// The secret of this process: the one the plug-in handed the viewer, or one
// made at start. Libraries loaded into the viewer share it with the program
// (the program exports the record), so what they send carries it too.
extern "C" __attribute__((visibility("default"))) LinkSecret OrvaneLinkSecret;

// A new secret from the system's random source; 0 when it gave none.
LinkSecret MakeLinkSecret();
// This process's secret, made now when it has none yet.
LinkSecret ProcessLinkSecret();

// The environment variable that names the descriptor on which a started
// viewer finds its secret: an inherited pipe, read once and closed, so the
// secret shows neither on the command line nor in the environment.
constexpr char LINK_SECRET_DESCRIPTOR_VARIABLE[] = "ORVANE_LINK_FD";
// Takes the secret handed over that way as this process's secret, once, at
// start-up; false when none was handed over.
bool TakeInheritedLinkSecret();
// The secret as it goes through the pipe (16 hex digits) and back.
std::string LinkSecretText(LinkSecret secret);
LinkSecret ParseLinkSecret(const char* text);

constexpr std::uint32_t WINDOW_MESSAGE_QUIT = 0x0012;  // ends the receiver's main loop

// The message to the plug-in window with a link to open; the link text lies in
// the window property named by the message's second parameter.
constexpr std::uint32_t PLUGIN_MSG_URL_REQUEST = 0x401;

// Posts a message to a window. False when there is no display, the window
// does not exist or the first parameter does not fit 32 bits.
bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                       std::uintptr_t lparam);

// Posts a sealed message: both parameters of 32 bits, and the secret.
bool PostSealedWindowMessage(WindowHandle window, std::uint32_t message, std::uint32_t wparam,
                             std::uint32_t lparam, LinkSecret secret);

// A client message of ours as it arrived: its number and its parameters as
// an ordinary message carries them, and the words a sealed one keeps its
// secret in. `words` are the message's five 32-bit data words.
struct ReceivedWindowMessage {
  std::uint32_t message;
  std::uintptr_t wparam;
  std::uintptr_t lparam;
  std::uint64_t seal;
};
ReceivedWindowMessage ReadWindowMessage(const long words[5]);
// Whether the message is sealed with `secret` (never for secret 0); a sealed
// message's second parameter is the low half of `lparam`.
bool IsSealedWith(const ReceivedWindowMessage& received, LinkSecret secret);

// The proof of `secret` that a text in a window property carries in its
// message's first parameter: the first 32 bits of an HMAC-SHA-256 under the
// secret over the message number and the text.
std::uint32_t LinkTextTag(LinkSecret secret, std::uint32_t message, const std::string& text);

// Stores a link and its target frame on the plug-in window (the property
// "_ORVANE_URL_REQUEST", the two texts each ended by NUL) and posts
// PLUGIN_MSG_URL_REQUEST, sealed with `secret`, with the texts' tag as its
// first parameter and the property's atom as its second.
bool SendUrlToPluginWindow(WindowHandle window, const char* url, const char* target, LinkSecret secret);

// The message to the plug-in window with a status text for the browser's
// status line; the text lies in the window property named by the message's
// second parameter.
constexpr std::uint32_t PLUGIN_MSG_STATUS_TEXT = 0x400;

// Stores a status text on the plug-in window (the property
// "_ORVANE_STATUS_TEXT", ended by NUL) and posts PLUGIN_MSG_STATUS_TEXT,
// sealed, with the text's tag and the property's atom as its parameters. A
// property rather than an atom named after the text, so texts never pile up
// in the server.
bool SendStatusToPluginWindow(WindowHandle window, const char* text, LinkSecret secret);

// The X11 atom names used above, for the receiving side.
constexpr const char WINDOW_MESSAGE_ATOM[] = "_ORVANE_WINDOW_MESSAGE";
constexpr const char URL_REQUEST_PROPERTY[] = "_ORVANE_URL_REQUEST";
constexpr const char STATUS_TEXT_PROPERTY[] = "_ORVANE_STATUS_TEXT";
