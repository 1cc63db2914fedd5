// The viewer's DDE filter: every queued message of the user-interface thread
// passes it before it is dispatched. As a server it answers the initiation of
// a starting viewer for the application "WYIS"; as a client it completes the
// scripts' conversations: acknowledgements of their initiations,
// terminations, and the data their hot links advise.
#pragma once

#include <cstdint>

#include "platform/window_message.h"

// The application the viewer answers to.
constexpr char DDE_HELLO_APP[] = "WYIS";

// Set when another window acknowledged an initiation (the single-instance
// check reads them).
extern int HelloAnswered;
extern WindowHandle HelloAnswerWindow;

// Nonzero when the message was a DDE message the filter handled and must go
// no further.
int FilterDdeMessage(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam);
