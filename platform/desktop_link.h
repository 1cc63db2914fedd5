// Handing a web link to the desktop's browser.
#pragma once

// True when the link may be handed on for a world: its scheme is http,
// https, mailto or ftp (any case) followed by ':', it holds no control
// characters, and a mailto link names no attachment (no header whose name,
// its %XX escapes decoded, holds "attach": mail programs take those as files
// of this computer to send).
bool IsAllowedLinkScheme(const char* url);

// Starts the desktop's opener ("xdg-open", or the program that the environment
// variable ORVANE_LINK_OPENER names) with the link as its one argument. No
// shell is involved, so nothing in the link is ever run as a command. Returns
// false, starting nothing, for a link of another scheme or with control
// characters, or when the opener could not be started.
bool OpenLinkOnDesktop(const char* url);
