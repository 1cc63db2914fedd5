// The web-link application inside Hopwire, and the bridge libraries' export.
#pragma once

#include <cstdint>

// What every bridge library exports as "LinkTo": hands a link and its target
// frame to the browser; nonzero when the browser took it. `window` is the
// plug-in window the viewer runs in (0 on the desktop).
using LinkToFunction = std::int16_t (*)(const char* url, const char* target, std::uintptr_t window);
constexpr const char LINK_TO_EXPORT[] = "LinkTo";

// Commands of the application's handler.
constexpr std::int32_t WEB_LINK_OPEN = 0;  // argument: {url, target}
constexpr std::int32_t WEB_LINK_BIND = 1;  // argument 1 desktop (ORVNET), 0 plug-in (ORVNP)

// The library's initialisation: registers "linkto" and the application.
// 0 accepts the load, -1 refuses it, having taken back what it registered.
std::int16_t StartWebLink();
// The library's exit: removes "linkto" and frees the bridge. Returns 0.
std::int16_t StopWebLink();

// The handler of "linkto" (url, target, integer) -> integer: takes its
// arguments from the script value stack and pushes its result.
void ScriptLinkTo();

// The application's handler.
std::int32_t WebLinkHandler(std::int32_t command, std::intptr_t argument);
