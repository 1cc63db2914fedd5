// Window messages between processes and to windows of other toolkits.
//
// A window handle is an X11 window id. A message travels as an X11 client
// message of type "_ORVANE_WINDOW_MESSAGE" whose 32-bit data words are the
// message number, the first parameter and the second parameter's low and
// high halves (the DDE messages pack two values into it); the receiving
// side's message queue turns it back into a message.
#pragma once

#include <cstdint>

using WindowHandle = std::uintptr_t;

constexpr std::uint32_t WINDOW_MESSAGE_QUIT = 0x0012;  // ends the receiver's main loop

// The message to the plug-in window with a link to open; the link text lies in
// the window property named by the message's second parameter.
constexpr std::uint32_t PLUGIN_MSG_URL_REQUEST = 0x401;

// Posts a message to a window. False when there is no display, the window
// does not exist or the first parameter does not fit 32 bits.
bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                       std::uintptr_t lparam);

// Stores a link and its target frame on the plug-in window (the property
// "_ORVANE_URL_REQUEST", the two texts each ended by NUL) and posts
// PLUGIN_MSG_URL_REQUEST with the property's atom as its second parameter.
bool SendUrlToPluginWindow(WindowHandle window, const char* url, const char* target);

// The message to the plug-in window with a status text for the browser's
// status line; the text lies in the window property named by the message's
// second parameter.
constexpr std::uint32_t PLUGIN_MSG_STATUS_TEXT = 0x400;

// Stores a status text on the plug-in window (the property
// "_ORVANE_STATUS_TEXT", ended by NUL) and posts PLUGIN_MSG_STATUS_TEXT with
// the property's atom as its second parameter. A property rather than an atom
// named after the text, so texts never pile up in the server.
bool SendStatusToPluginWindow(WindowHandle window, const char* text);

// The X11 atom names used above, for the receiving side.
constexpr const char WINDOW_MESSAGE_ATOM[] = "_ORVANE_WINDOW_MESSAGE";
constexpr const char URL_REQUEST_PROPERTY[] = "_ORVANE_URL_REQUEST";
constexpr const char STATUS_TEXT_PROPERTY[] = "_ORVANE_STATUS_TEXT";
