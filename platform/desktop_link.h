// Handing a web link to the desktop's browser.
#pragma once

// True when the link's scheme is one a browser may be asked to open for a
// world: http, https, mailto or ftp (any case), followed by ':', and the link
// holds no control characters.
bool IsAllowedLinkScheme(const char* url);

// Starts the desktop's opener ("xdg-open", or the program that the environment
// variable ORVANE_LINK_OPENER names) with the link as its one argument. No
// shell is involved, so nothing in the link is ever run as a command. Returns
// false, starting nothing, for a link of another scheme or with control
// characters, or when the opener could not be started.
bool OpenLinkOnDesktop(const char* url);
