// The window messages between the viewer in plug-in mode and the plug-in
// window. The same numbers travel both ways; the receiving window decides
// what they mean.
#pragma once

#include <cstdint>

#include "platform/window_message.h"

// To the viewer's frame, all posted with both parameters 0.
constexpr std::uint32_t PLUGIN_MSG_REPAINT = 0x400;  // after the hello and on every paint
constexpr std::uint32_t PLUGIN_MSG_FIT = 0x401;      // on every size change of the plug-in window
constexpr std::uint32_t PLUGIN_MSG_QUIT = 0x402;     // accepted by the viewer, never sent

// To the plug-in window.
// The viewer's text for the browser's status line (platform/window_message.h).
constexpr std::uint32_t PLUGIN_MSG_STATUS = PLUGIN_MSG_STATUS_TEXT;
// A link to open, with the frame to open it in (platform/window_message.h).
constexpr std::uint32_t PLUGIN_MSG_GETURL = PLUGIN_MSG_URL_REQUEST;
// Posted once at the end of the viewer's start-up, the world loaded: the
// first parameter is the viewer's frame window.
constexpr std::uint32_t PLUGIN_MSG_HELLO = 0x402;

// Plain window messages the plug-in sends to the viewer's frame: WM_CLOSE to
// stop it, and the space key's down and up with their own parameters.
constexpr std::uint32_t WINDOW_MESSAGE_CLOSE = 0x0010;
constexpr std::uint32_t WINDOW_MESSAGE_KEYDOWN = 0x0100;
constexpr std::uint32_t WINDOW_MESSAGE_KEYUP = 0x0101;
constexpr std::uintptr_t VIRTUAL_KEY_SPACE = 0x20;

// The switch of the viewer's command line that names the plug-in window,
// followed by its handle in decimal.
constexpr char PLUGIN_WINDOW_SWITCH[] = "/plugin:";
