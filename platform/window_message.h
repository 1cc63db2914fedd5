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
// plug-in that started it are sealed (platform/window_seal.h): each carries
// a proof, made with a secret of that run, of what it says, whom it is for
// and that it is new, and never the secret itself. Texts travel in window
// properties, which any program can change; the seal of the message that
// names the property covers the text too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window_seal.h"

using WindowHandle = std::uintptr_t;

// This process's end of its link: the viewer's, with the secret the plug-in
// handed it or one made at start. Libraries loaded into the viewer share it
// with the program (the program exports the record), so what they seal
// carries the program's numbers too.
extern "C" __attribute__((visibility("default"))) SealedLink OrvaneLink;

// A new secret from the system's random source; 0 when it gave none.
LinkSecret MakeLinkSecret();
// This process's link, with a secret made now when it has none yet.
SealedLink& ProcessLink();

// The environment variable that names the descriptor on which a started
// viewer finds its secret: an inherited pipe, read once and closed, so the
// secret shows neither on the command line nor in the environment.
constexpr char LINK_SECRET_DESCRIPTOR_VARIABLE[] = "ORVANE_LINK_FD";
// Takes the secret handed over that way for this process's link, once, at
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
// does not exist or the first parameter does not fit 32 bits. Every message
// of the process goes through one display connection, kept open.
bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                       std::uintptr_t lparam);

// Posts a message sealed with `link`'s next number: both parameters of 32
// bits, the kind of 16.
bool PostSealedWindowMessage(WindowHandle window, std::uint32_t message, std::uint32_t wparam,
                             std::uint32_t lparam, SealedLink& link);
// Posts five words as they are (a sealed message made with MakeSeal).
bool PostWindowWords(WindowHandle window, const std::uint32_t words[5]);

// A client message of ours as it arrived: its number and its parameters as
// an ordinary message carries them (the second parameter's halves in the
// third and fourth of its five 32-bit data words).
struct ReceivedWindowMessage {
  std::uint32_t message;
  std::uintptr_t wparam;
  std::uintptr_t lparam;
};
ReceivedWindowMessage ReadWindowMessage(const long words[5]);

// The five data words of a client message, as 32-bit words.
void TakeWindowWords(const long data[5], std::uint32_t words[5]);
// Opens the seal of a client message that arrived at `destination` (see
// OpenSeal).
bool OpenSealedWindowMessage(SealedLink& link, WindowHandle destination, const long data[5], const std::string& text,
                             SealedMessage* out);

// The kinds of sealed message to the plug-in window that carry a text, the
// property it lies in and the most bytes it may hold.
struct SealedTextKind {
  std::uint32_t message;
  const char* property;
  std::size_t limit;
};
// The text kind of `message`, or null for a message without a text.
const SealedTextKind* FindSealedTextKind(std::uint32_t message);

// Stores a link and its target frame on the plug-in window (the property
// "_ORVANE_URL_REQUEST", the two texts each ended by NUL) and posts
// PLUGIN_MSG_URL_REQUEST, sealed over the texts, with the property's atom as
// its second parameter.
bool SendUrlToPluginWindow(WindowHandle window, const char* url, const char* target, SealedLink& link);

// The message to the plug-in window with a status text for the browser's
// status line; the text lies in the window property named by the message's
// second parameter.
constexpr std::uint32_t PLUGIN_MSG_STATUS_TEXT = 0x400;

// Stores a status text on the plug-in window (the property
// "_ORVANE_STATUS_TEXT", ended by NUL) and posts PLUGIN_MSG_STATUS_TEXT,
// sealed over the text, with the property's atom as its second parameter. A
// property rather than an atom named after the text, so texts never pile up
// in the server.
bool SendStatusToPluginWindow(WindowHandle window, const char* text, SealedLink& link);

// The X11 atom names used above, for the receiving side.
constexpr const char WINDOW_MESSAGE_ATOM[] = "_ORVANE_WINDOW_MESSAGE";
constexpr const char URL_REQUEST_PROPERTY[] = "_ORVANE_URL_REQUEST";
constexpr const char STATUS_TEXT_PROPERTY[] = "_ORVANE_STATUS_TEXT";
